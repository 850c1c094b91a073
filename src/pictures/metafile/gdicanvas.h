#pragma once

#include "clipregion.h"

#include <QColor>
#include <QFont>
#include <QGradient>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QString>
#include <QTransform>

#include <optional>

// What the player draws through. Every call is in device units of the
// metafile: the player has already applied the mapping mode, the world
// transform and the GDI rules (pen widths, text alignment, raster
// operations); a canvas only puts pixels down, or, in tests, records what
// it was asked to draw.

struct CanvasBrush
{
    Qt::BrushStyle style = Qt::SolidPattern; // solid, a hatch, a texture, a gradient
    QColor colour = Qt::white;
    QGradientStops stops;    // a linear gradient from start to end
    QPointF start, end;
    QColor hatchBackground;  // behind a hatch; invalid leaves it clear
    QImage texture;
    QPointF origin;          // where the pattern's tiling starts
    bool pixelPattern = false; // the texture tiles in output pixels (a hatch)
    qreal radius = 0;        // a radial gradient's, around start
    QGradient::Spread spread = QGradient::PadSpread;
    QTransform transform;    // brush space to device units
};

struct CanvasPen
{
    QColor colour = Qt::black;
    qreal width = 0;         // device units; 0 draws one output pixel wide
    QList<qreal> dashes;     // on, off, ... in device units; empty is solid
    Qt::PenCapStyle cap = Qt::RoundCap;
    Qt::PenJoinStyle join = Qt::RoundJoin;
    qreal miterLimit = 10;
    qreal dashOffset = 0;    // device units into the pattern
    std::optional<CanvasBrush> brush; // what the line is filled with, when not its colour
};

// One string placed glyph by glyph. The player has resolved the font,
// measured the string and applied the alignment: origin is the start of
// the baseline and each glyph's pen position is given along it.
struct TextRun
{
    QString text;
    QFont font;              // for glyphs the raw font lacks
    QRawFont rawFont;        // at pixelSize
    QList<quint32> glyphs;   // one a character; 0 where rawFont has none
    QList<qreal> positions;  // one a character, along the baseline
    QList<qreal> rises;      // one a character, below the baseline (negative: above); may be empty
    qreal width = 0;         // advance of the whole string
    qreal pixelSize = 0;     // em height, device units
    qreal xScale = 1;        // horizontal stretch of the glyphs
    qreal angle = 0;         // degrees, counterclockwise
    QPointF origin;
    QColor colour = Qt::black;
    bool underline = false;
    bool strikeOut = false;
};

class DrawingBudget;

class GdiCanvas
{
public:
    virtual ~GdiCanvas() = default;

    // What drawing may cost: a canvas that puts pixels down takes from it
    // what each call costs, and draws nothing once it is spent.
    virtual void setBudget(DrawingBudget *budget) { Q_UNUSED(budget); }
    // How many output pixels a device unit takes; 0 where that is not known
    // (bitmaps are then decoded whole).
    virtual qreal pixelsPerDeviceUnit() const { return 0; }

    virtual void setClip(const ClipRegion &clip) = 0;
    virtual void setCompositionMode(QPainter::CompositionMode mode) = 0;
    // Antialiased edges, and smooth scaling of images (else nearest pixel).
    virtual void setQuality(bool antialias, bool smoothImages) = 0;

    virtual void fillPath(const QPainterPath &path, const CanvasBrush &brush) = 0;
    virtual void strokePath(const QPainterPath &path, const CanvasPen &pen) = 0;
    virtual void drawText(const TextRun &run) = 0;
    // Draws the source part of image onto the logical rectangle target
    // (either side may be negative, which mirrors), mapped by toDevice.
    virtual void drawImage(const QImage &image, const QRectF &source, const QRectF &target,
                           const QTransform &toDevice) = 0;
    // Fills with brush the area around point that has colour (surface), or
    // that reaches up to a border of colour (not surface), as it stands
    // on the page so far.
    virtual void floodFill(const QPointF &point, const QColor &colour, bool surface, const CanvasBrush &brush) = 0;
};
