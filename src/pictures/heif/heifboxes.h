#pragma once

#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QSize>

#include <optional>

// What a HEIF file's meta box says of its items, read as far as showing the
// primary image tile by tile needs: the items' types, where their data
// lies, which tiles a grid is made of, and the properties of each item. Every
// offset and count is checked against the file, and the items are at most
// MaxHeifItems (a 200 MP phone photo has under a thousand).
constexpr int MaxHeifItems = 100'000;

struct HeifNclx
{
    int primaries = 2; // unspecified
    int transfer = 2;
    int matrix = 2;
    bool fullRange = true;
};

// A stretch of an item's data: in the file, or in the meta box's item
// data box (small items, such as a grid's description).
struct HeifExtent
{
    qint64 offset = 0;
    qint64 length = 0;
    bool inMeta = false;
};

struct HeifItem
{
    quint32 type = 0; // four characters, big-endian
    QList<HeifExtent> extents;     // its data, in order
    QList<quint32> tiles;          // of a grid: the tiles, row by row
    QList<quint32> auxiliaries;    // items that are auxiliary to this one (alpha, depth)
    QByteArrayView auxType;        // auxC: what an auxiliary item is
    QByteArrayView hvcC;           // the HEVC decoder configuration
    QSize ispe;                    // the stated size
    int quarters = 0;              // irot: anticlockwise quarter turns
    int mirror = -1;               // imir: 0 top to bottom, 1 left to right
    bool rotateFirst = true;       // irot comes before imir
    bool cropped = false;          // clap: a clean aperture to cut out
    std::optional<HeifNclx> nclx;
    QByteArrayView icc;            // colr prof or rICC: an ICC profile
};

struct HeifMeta
{
    QByteArray box; // the meta box, which the items' properties point into
    QByteArrayView itemData; // its idat box
    quint32 primary = 0;
    QHash<quint32, HeifItem> items;
};

// The most a meta box may hold (a phone's has some tens of KB).
constexpr qint64 MaxHeifMetaBytes = 16 << 20;

constexpr quint32 fourCc(const char (&text)[5])
{
    return quint32(quint8(text[0])) << 24 | quint32(quint8(text[1])) << 16 | quint32(quint8(text[2])) << 8
         | quint32(quint8(text[3]));
}

class HeifSource;

// The meta box of the file, read alone; none when the file is no HEIF this
// reader follows.
std::optional<HeifMeta> readHeifMeta(const HeifSource &file);

// An item's data joined, read from the file; empty when it is more than
// maxBytes or cannot be read.
QByteArray itemData(const HeifMeta &meta, const HeifItem &item, const HeifSource &file, qint64 maxBytes);
