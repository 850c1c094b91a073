#include "clipregion.h"

#include "drawingbudget.h"

#include "metafilelimits.h"

#include <cmath>

namespace {

// What "no clip region" stands for when a mode needs it as an area: more
// than any drawing can reach.
QRectF everything()
{
    return QRectF(-2 * MaxDrawingCoordinate, -2 * MaxDrawingCoordinate,
                  4 * MaxDrawingCoordinate, 4 * MaxDrawingCoordinate);
}

QPainterPath rectPath(const QRectF &rect)
{
    QPainterPath path;
    path.addRect(rect);
    return path;
}

constexpr qint64 ScaledLimit = qint64(MaxRegionCoordinate) * ClipRegion::RegionScale;

QRect scaledRect(const QRectF &rect)
{
    const qreal s = ClipRegion::RegionScale;
    auto clamp = [](qreal v) { return int(std::lround(qBound<qreal>(-ScaledLimit, v, ScaledLimit))); };
    return QRect(QPoint(clamp(rect.left() * s), clamp(rect.top() * s)),
                 QPoint(clamp(rect.right() * s) - 1, clamp(rect.bottom() * s) - 1));
}

// True when rects are already in the form QRegion keeps: sorted in bands
// from the top, each band's rectangles of one height, left to right,
// neither overlapping nor touching.
bool banded(const QList<QRect> &rects)
{
    for (qsizetype i = 1; i < rects.size(); ++i) {
        const QRect &a = rects[i - 1], &b = rects[i];
        const bool sameBand = a.top() == b.top();
        if (sameBand ? (a.bottom() != b.bottom() || b.left() <= a.right() + 1) : b.top() <= a.bottom())
            return false;
    }
    return true;
}

// The union of rects[from, to), halving: each union is of two regions of
// similar size, which keeps the whole near n log n.
QRegion unite(const QList<QRect> &rects, qsizetype from, qsizetype to)
{
    if (to - from == 1)
        return QRegion(rects[from]);
    const qsizetype middle = from + (to - from) / 2;
    return unite(rects, from, middle).united(unite(rects, middle, to));
}

} // namespace

QRect regionRect(qint64 left, qint64 top, qint64 right, qint64 bottom)
{
    const qint64 limit = MaxRegionCoordinate;
    auto edge = [limit](qint64 v) { return qint32(qBound(-limit, v, limit)); };
    const qint32 x1 = edge(std::min(left, right)), x2 = edge(std::max(left, right));
    const qint32 y1 = edge(std::min(top, bottom)), y2 = edge(std::max(top, bottom));
    return QRect(QPoint(x1, y1), QPoint(x2 - 1, y2 - 1));
}

QRegion regionFromRects(QList<QRect> rects)
{
    rects.removeIf([](const QRect &rect) { return rect.isEmpty(); });
    if (rects.isEmpty())
        return {};
    if (!banded(rects))
        return unite(rects, 0, rects.size());
    QRegion region;
    region.setRects(rects.constData(), int(rects.size()));
    return region;
}

// The corners are compared with the path's own extremes, not with a
// QRectF's right and bottom, which are sums and may round differently.
bool axisAlignedRect(const QPainterPath &path, QRectF &rect)
{
    const int count = path.elementCount();
    if (count < 4 || count > 5)
        return false;
    qreal left = path.elementAt(0).x, right = left, top = path.elementAt(0).y, bottom = top;
    for (int i = 1; i < count; ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (!e.isLineTo())
            return false;
        left = std::min(left, e.x), right = std::max(right, e.x);
        top = std::min(top, e.y), bottom = std::max(bottom, e.y);
    }
    for (int i = 0; i < count; ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if ((e.x != left && e.x != right) || (e.y != top && e.y != bottom))
            return false;
        if (i > 0) {
            const QPainterPath::Element previous = path.elementAt(i - 1);
            if (previous.x != e.x && previous.y != e.y)
                return false;
        }
    }
    rect = QRectF(QPointF(left, top), QPointF(right, bottom));
    return true;
}

QRegion ClipRegion::scaledRegion() const
{
    switch (m_kind) {
    case Kind::None:
        return QRegion(scaledRect(everything()));
    case Kind::Rect:
        return QRegion(scaledRect(m_rect));
    default:
        return m_region;
    }
}

QPainterPath ClipRegion::path() const
{
    switch (m_kind) {
    case Kind::None:
        return rectPath(everything());
    case Kind::Rect:
        return rectPath(m_rect);
    case Kind::Region: {
        QPainterPath path;
        path.addRegion(m_region);
        return QTransform::fromScale(1.0 / RegionScale, 1.0 / RegionScale).map(path);
    }
    case Kind::Path:
        break;
    }
    return m_path;
}

QRectF ClipRegion::boundingRect() const
{
    switch (m_kind) {
    case Kind::None:
        return everything();
    case Kind::Rect:
        return m_rect;
    case Kind::Region: {
        const QRectF r = m_region.boundingRect();
        return QRectF(r.left() / RegionScale, r.top() / RegionScale, (r.width()) / RegionScale,
                      (r.height()) / RegionScale);
    }
    case Kind::Path:
        break;
    }
    return m_path.boundingRect();
}

void ClipRegion::setPath(const QPainterPath &path)
{
    m_kind = Kind::Path;
    m_path = path;
    m_path.setFillRule(Qt::WindingFill);
    m_rect = QRectF();
    m_region = QRegion();
}

void ClipRegion::combineRegion(const QRegion &scaled, RegionMode mode)
{
    const QRegion current = scaledRegion();
    switch (mode) {
    case RegionMode::Copy:
        m_region = scaled;
        break;
    case RegionMode::And:
        m_region = isNone() ? scaled : current.intersected(scaled);
        break;
    case RegionMode::Or:
        if (isNone())
            return;
        m_region = current.united(scaled);
        break;
    case RegionMode::Xor:
        m_region = current.xored(scaled);
        break;
    case RegionMode::Diff:
        m_region = current.subtracted(scaled);
        break;
    case RegionMode::Complement:
        m_region = scaled.subtracted(current);
        break;
    }
    m_kind = Kind::Region;
    m_rect = QRectF();
}

void ClipRegion::combine(const QRectF &area, RegionMode mode)
{
    const QRectF r = area.normalized();
    if (mode == RegionMode::Copy || (mode == RegionMode::And && isNone())) {
        m_kind = Kind::Rect;
        m_rect = r;
        m_region = QRegion();
        m_path = QPainterPath();
        return;
    }
    if (mode == RegionMode::And && isRect()) {
        m_rect = m_rect.intersected(r);
        return;
    }
    if (m_kind != Kind::Path)
        combineRegion(QRegion(scaledRect(r)), mode);
    else
        combinePath(rectPath(r), mode);
}

void ClipRegion::combine(const QRegion &area, RegionMode mode)
{
    if (m_kind == Kind::Path) {
        QPainterPath path;
        path.addRegion(area);
        combinePath(path, mode);
        return;
    }
    QList<QRect> scaled;
    for (const QRect &rect : area)
        scaled.append(scaledRect(QRectF(QPointF(rect.left(), rect.top()), QPointF(rect.right() + 1.0, rect.bottom() + 1.0))));
    combineRegion(regionFromRects(scaled), mode);
}

qint64 ClipRegion::combineCost(const QPainterPath &area, RegionMode mode) const
{
    QRectF rect;
    if (mode == RegionMode::Copy || (m_kind != Kind::Path && axisAlignedRect(area, rect)))
        return 0;
    return pathOperationCost(path(), area) * (mode == RegionMode::Xor ? 3 : 1);
}

void ClipRegion::combine(const QPainterPath &area, RegionMode mode)
{
    QRectF rect;
    if (axisAlignedRect(area, rect))
        combine(rect, mode);
    else
        combinePath(area, mode);
}

void ClipRegion::combinePath(const QPainterPath &area, RegionMode mode)
{
    switch (mode) {
    case RegionMode::Copy:
        setPath(area);
        return;
    case RegionMode::And:
        setPath(isNone() ? area : path().intersected(area));
        return;
    case RegionMode::Or:
        if (!isNone())
            setPath(path().united(area));
        return;
    case RegionMode::Xor: {
        const QPainterPath current = path();
        setPath(current.subtracted(area).united(area.subtracted(current)));
        return;
    }
    case RegionMode::Diff:
        setPath(path().subtracted(area));
        return;
    case RegionMode::Complement:
        setPath(area.subtracted(path()));
        return;
    }
}

void ClipRegion::offset(const QPointF &delta)
{
    if (m_kind == Kind::Rect)
        m_rect.translate(delta);
    else if (m_kind == Kind::Region) {
        // Far moves are cut short, and what lands past the limit dropped,
        // so that every edge still fits an int.
        auto step = [](qreal v) { return int(std::lround(qBound<qreal>(-ScaledLimit, v * RegionScale, ScaledLimit))); };
        m_region.translate(step(delta.x()), step(delta.y()));
        const int limit = int(ScaledLimit);
        m_region &= QRect(QPoint(-limit, -limit), QPoint(limit, limit));
    }
    else if (m_kind == Kind::Path)
        m_path.translate(delta);
}
