#pragma once

#include <QPainterPath>
#include <QRectF>
#include <QList>
#include <QRegion>

// True, with rect set, when path is a rectangle with its edges on the axes.
bool axisAlignedRect(const QPainterPath &path, QRectF &rect);

// A region's rectangle from a file's edges (right and bottom outside it,
// either order), each pulled in to MaxRegionCoordinate; empty when it
// covers nothing.
QRect regionRect(qint64 left, qint64 top, qint64 right, qint64 bottom);

// The union of rects (made by regionRect), in whatever order and overlap a
// file gives them.
QRegion regionFromRects(QList<QRect> rects);

// GDI region combination modes (RGN_*), as clip records name them.
// Complement (the new area less the current one) is GDI+'s.
enum class RegionMode { And = 1, Or = 2, Xor = 3, Diff = 4, Copy = 5, Complement = 6 };

// The clip region of a device context, in device units. "None" is GDI's
// absent clip region: everything is drawn. Most clips are rectangles, or
// unions and differences of them (a file may exclude a thousand
// rectangles one by one): those are kept as a plain rectangle or as a
// QRegion, whose arithmetic stays fast; only curves and slanted edges
// make a path.
class ClipRegion
{
public:
    // QRegion is integer; it counts in these fractions of a device unit so
    // that a clip drawn much larger than the device keeps its edges.
    static constexpr int RegionScale = 16;

    bool isNone() const { return m_kind == Kind::None; }
    bool isRect() const { return m_kind == Kind::Rect; }
    bool isRegion() const { return m_kind == Kind::Region; }
    QRectF rect() const { return m_rect; }
    // In 1 / RegionScale device units.
    const QRegion &region() const { return m_region; }
    QPainterPath path() const;
    QRectF boundingRect() const;

    void reset() { *this = ClipRegion(); }
    void combine(const QPainterPath &area, RegionMode mode);
    // What combining with area costs (see pathOperationCost): nothing
    // much unless it takes an operation on paths, which grows with the
    // square of their elements.
    qint64 combineCost(const QPainterPath &area, RegionMode mode) const;
    void combine(const QRectF &area, RegionMode mode);
    // Rectangles in whole device units.
    void combine(const QRegion &area, RegionMode mode);
    void offset(const QPointF &delta);

private:
    enum class Kind { None, Rect, Region, Path };
    void setPath(const QPainterPath &path);
    void combineRegion(const QRegion &scaled, RegionMode mode);
    void combinePath(const QPainterPath &area, RegionMode mode);
    QRegion scaledRegion() const;

    Kind m_kind = Kind::None;
    QRectF m_rect;
    QRegion m_region;
    QPainterPath m_path;
};
