#include "clipregion.h"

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

QRect scaledRect(const QRectF &rect)
{
    const qreal s = ClipRegion::RegionScale;
    const qreal limit = 4 * MaxDrawingCoordinate;
    auto clamp = [limit](qreal v) { return int(std::lround(qBound(-limit, v, limit))); };
    return QRect(QPoint(clamp(rect.left() * s), clamp(rect.top() * s)),
                 QPoint(clamp(rect.right() * s) - 1, clamp(rect.bottom() * s) - 1));
}

} // namespace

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
    QRegion scaled;
    for (const QRect &rect : area)
        scaled += scaledRect(QRectF(rect));
    combineRegion(scaled, mode);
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
    }
}

void ClipRegion::offset(const QPointF &delta)
{
    if (m_kind == Kind::Rect)
        m_rect.translate(delta);
    else if (m_kind == Kind::Region)
        m_region.translate(int(std::lround(delta.x() * RegionScale)), int(std::lround(delta.y() * RegionScale)));
    else if (m_kind == Kind::Path)
        m_path.translate(delta);
}
