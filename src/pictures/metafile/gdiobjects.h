#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QPainterPath>
#include <QString>

#include <variant>

// The GDI objects a metafile creates, selects and deletes, as the player
// keeps them: still in the file's terms (logical units, GDI styles), turned
// into drawing terms only when something is drawn with them.

struct GdiPen
{
    quint32 style = 0;     // PS_* style, end cap, join and type bits
    qreal width = 0;       // logical units; 0 means one device pixel
    QColor colour = Qt::black;
    bool cosmetic = true;  // one device pixel whatever the mapping
    QList<qreal> userDashes; // PS_USERSTYLE entries, logical units

    quint32 lineStyle() const { return style & 0xF; }
    bool isNull() const { return lineStyle() == 5; }
};

struct GdiBrush
{
    enum Kind { Solid, Null, Hatched, Pattern };
    Kind kind = Solid;
    QColor colour = Qt::white;
    quint32 hatch = 0; // HS_* for hatched brushes
    QImage pattern;    // for pattern brushes
    // A monochrome pattern (a two-entry colour table) whose 0 bits are drawn
    // in the text colour and 1 bits in the background colour of the moment.
    bool monochrome = false;
};

struct GdiFont
{
    qint32 height = 0;
    qint32 width = 0;
    qint32 escapement = 0; // tenths of a degree, counterclockwise
    qint32 orientation = 0;
    qint32 weight = 400;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    quint8 charSet = 0;
    quint8 pitchAndFamily = 0;
    QString faceName;
};

// A region kept as a path in the units it was made in (WMF regions are
// logical; EMF regions arrive with each record instead).
struct GdiRegion
{
    QPainterPath path;
};

struct GdiPalette
{
    QList<QRgb> colours;
};

using GdiObject = std::variant<std::monostate, GdiPen, GdiBrush, GdiFont, GdiRegion, GdiPalette>;

// What a device context starts with and what stock objects give.
namespace StockObjects {
GdiPen blackPen();
GdiBrush whiteBrush();
GdiFont systemFont();
// The stock object a SelectObject index with the high bit set names, or an
// empty object for an unknown one.
GdiObject stockObject(quint32 index);
}
