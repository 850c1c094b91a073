#pragma once

#include "metafiledocument.h"
#include "metafilelimits.h"

#include <QByteArray>
#include <QColor>
#include <QGradient>
#include <QImage>
#include <QList>
#include <QPainterPath>
#include <QString>
#include <QTransform>

#include <memory>
#include <optional>
#include <variant>

// The objects an EMF+ file defines and later names by index, as the
// player keeps them: parsed and checked, still in the file's terms (world
// units, GDI+ styles).

struct EmfPlusBrush
{
    enum Kind { Solid, Hatch, Texture, PathGradient, LinearGradient };
    Kind kind = Solid;
    QColor colour = Qt::black;  // solid; hatch foreground; a path gradient's centre
    QColor background;          // hatch background
    quint32 hatch = 0;          // HatchStyle
    QImage texture;
    qint32 wrap = 0;            // WrapMode: tile, flip x, flip y, flip both, clamp
    QTransform transform;       // brush space to world space
    QRectF rect;                // linear: the gradient runs from its left edge to its right
    QGradientStops stops;       // linear: along rect; path: from centre (0) to boundary (1)
    QPointF centre;             // path gradient
    QRectF boundary;            // path gradient: its boundary's bounds
    // A path gradient whose boundary points have colours of their own: its
    // boundary as a polygon, and its colours drawn over the boundary's
    // bounds (transparent outside it), with the map from the texture's
    // pixels to brush space.
    QPolygonF outline;
    QImage outlineTexture;
    QTransform texturePixelsToBrush;
};

// A line cap drawn as a shape: GDI+'s anchor caps and custom caps. Shapes
// are in pen widths, the line's end at the origin, y pointing back along
// the line.
struct EmfPlusCapShape
{
    QPainterPath fill;
    QPainterPath stroke;
    qreal inset = 0; // pen widths the line stops short of its end
};

struct EmfPlusPen
{
    qreal width = 1;
    quint32 unit = 0;           // UnitType of width
    QTransform transform;
    qint32 startCap = 0, endCap = 0, dashCap = 0; // LineCapType / DashedLineCapType
    quint32 join = 0;           // LineJoinType
    qreal miterLimit = 10;
    qint32 lineStyle = 0;       // LineStyle
    qreal dashOffset = 0;
    QList<qreal> dashes;        // custom pattern, pen widths
    QList<qreal> compound;      // CompoundLineData
    std::optional<EmfPlusCapShape> customStart, customEnd;
    EmfPlusBrush brush;
};

struct EmfPlusPath
{
    QPainterPath path; // world units
};

// A region, evaluated from its tree of nodes into world-space geometry;
// infinite stands for the whole plane, which no path can hold.
struct EmfPlusRegion
{
    QPainterPath path;
    bool infinite = false;
};

struct EmfPlusImage
{
    QImage bitmap;
    // An embedded metafile, drawn from its own records (at most a few
    // levels deep); the drawing is kept once made.
    std::shared_ptr<MetafileDocument> metafile;
    QSizeF size;             // pixels of a bitmap; a metafile's natural size
    // A WMF that came without its placeable header: its extent is only
    // guessed from its records, so it is drawn whole, whatever source
    // rectangle a record names.
    bool drawnWhole = false;
    mutable QImage rendered;
};

struct EmfPlusFont
{
    qreal emSize = 12;
    quint32 unit = 0;        // UnitType
    qint32 style = 0;        // bold 1, italic 2, underline 4, strikeout 8
    QString family;
};

struct EmfPlusStringFormat
{
    quint32 flags = 0;       // StringFormatFlags
    quint32 alignment = 0;   // near, centre, far, along the line
    quint32 lineAlignment = 0; // the same across the lines
    qint32 hotkeyPrefix = 0; // none, show, hide
    qreal leadingMargin = 1.0 / 6; // ems before and after each line
    qreal trailingMargin = 1.0 / 6;
    qreal tracking = 1;
    QList<qreal> tabStops;
    qreal firstTabOffset = 0;
};

struct EmfPlusImageAttributes
{
    qint32 wrap = 0;
    QColor clamp;
};

using EmfPlusObject = std::variant<std::monostate, EmfPlusBrush, EmfPlusPen, EmfPlusPath, EmfPlusRegion,
                                   EmfPlusImage, EmfPlusFont, EmfPlusStringFormat, EmfPlusImageAttributes>;

// What parsing an object needs from the player: the nesting depth of the
// file (embedded metafiles go only so deep) and the bitmap pixel budget.
class DrawingBudget;

struct EmfPlusParseContext
{
    int nesting = 0;
    qint64 *bitmapPixelsLeft = nullptr;
    qint64 *pointsLeft = nullptr;
    // Pays for the operations on paths a region is made of.
    DrawingBudget *budget = nullptr;
};

// Parses one object's data (Version first); an empty object when the data
// is damaged or of no known kind.
EmfPlusObject parseEmfPlusObject(quint32 type, QByteArrayView data, const EmfPlusParseContext &context);

// Counts points of a parsed object against the per-play cap.
inline bool takeParsePoints(const EmfPlusParseContext &context, qint64 count)
{
    if (count > MaxPointsPerRecord || (context.pointsLeft && count > *context.pointsLeft))
        return false;
    if (context.pointsLeft)
        *context.pointsLeft -= count;
    return true;
}

// Parts shared by several objects.
bool parseEmfPlusPen(class EmfPlusReader &reader, EmfPlusPen &pen, const EmfPlusParseContext &context);
bool parseEmfPlusBrush(class EmfPlusReader &reader, EmfPlusBrush &brush, const EmfPlusParseContext &context);
bool parseEmfPlusPath(class EmfPlusReader &reader, QPainterPath &path);
bool parseEmfPlusImage(class EmfPlusReader &reader, EmfPlusImage &image, const EmfPlusParseContext &context);

// The 64 slots of the object table, and the objects that arrive split over
// several records (the continuation flag): their parts are gathered until
// the last one, within a size cap.
class EmfPlusObjectTable
{
public:
    static constexpr int Slots = 64;

    // One EmfPlusObject record; false when it is damaged.
    bool add(quint16 flags, QByteArrayView data, const EmfPlusParseContext &context);
    const EmfPlusObject *at(quint32 index) const;

private:
    EmfPlusObject m_objects[Slots];
    QByteArray m_pending;
    int m_pendingId = -1;
    quint32 m_pendingType = 0;
    qint64 m_pendingTotal = 0;
};
