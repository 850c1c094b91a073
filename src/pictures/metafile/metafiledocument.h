#pragma once

#include <QByteArray>
#include <QList>
#include <QRectF>
#include <QString>
#include <QSizeF>

enum class MetafileFormat { Emf, Wmf };

// A metafile walked and checked at load: where its records are (its bytes
// in memory, or its file, read again as it is played) and what the header
// says about size and resolution. Drawing needs nothing else.
struct MetafileDocument
{
    MetafileFormat format = MetafileFormat::Emf;
    // The metafile's bytes, where it is held in memory (one inside
    // another, or one given as bytes); empty for one read from its file.
    QByteArray data;
    // The file of one read as it is played.
    QString path;
    // Where the first record after the header starts, and the bytes of
    // the whole metafile; how many records it has, the header and the end
    // record left out.
    qint64 recordsStart = 0;
    qint64 size = 0;
    qsizetype recordCount = 0;

    // The picture's area in device units: what is drawn into the target.
    QRectF frame;
    // The natural size in pixels, before rounding.
    QSizeF naturalSize;
    // Device pixels per millimetre of the reference device (EMF), used by
    // the metric mapping modes; for WMF the pixels of the natural size.
    QSizeF pixelsPerMillimetre;
    // Object table size the header asks for.
    quint32 handles = 0;
    // WMF only: the bounding box the placeable header gives, in logical
    // units, which the player maps onto the frame.
    QRectF wmfBounds;
    // How deep inside other metafiles this one is embedded (EMF+ images).
    int nesting = 0;
};
