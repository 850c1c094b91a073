#include "visiblegeometry.h"

#include <QList>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace {

bool isFinite(const QPointF &point)
{
    return std::isfinite(point.x()) && std::isfinite(point.y());
}

bool allFinite(const QPolygonF &polygon)
{
    for (const QPointF &point : polygon) {
        if (!isFinite(point))
            return false;
    }
    return true;
}

// The figures of path one by one, each with its own elements.
QList<QPainterPath> figures(const QPainterPath &path)
{
    QList<QPainterPath> result;
    QPainterPath figure;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.isMoveTo()) {
            if (figure.elementCount() > 1)
                result.append(figure);
            figure = QPainterPath(e);
        } else if (e.isLineTo()) {
            figure.lineTo(e);
        } else if (e.isCurveTo() && i + 2 < path.elementCount()) {
            figure.cubicTo(e, path.elementAt(i + 1), path.elementAt(i + 2));
            i += 2;
        }
    }
    if (figure.elementCount() > 1)
        result.append(figure);
    return result;
}

// One edge of the clipping rectangle: which side of it is inside, and where
// a segment crosses it.
struct ClipEdge
{
    enum Side { Left, Right, Top, Bottom } side;
    qreal at;

    bool inside(const QPointF &p) const
    {
        switch (side) {
        case Left:
            return p.x() >= at;
        case Right:
            return p.x() <= at;
        case Top:
            return p.y() >= at;
        default:
            return p.y() <= at;
        }
    }

    QPointF crossing(const QPointF &a, const QPointF &b) const
    {
        if (side == Left || side == Right) {
            const qreal t = (at - a.x()) / (b.x() - a.x());
            return QPointF(at, a.y() + t * (b.y() - a.y()));
        }
        const qreal t = (at - a.y()) / (b.y() - a.y());
        return QPointF(a.x() + t * (b.x() - a.x()), at);
    }
};

QPolygonF clipPolygon(QPolygonF polygon, const QRectF &area)
{
    const ClipEdge edges[] = {{ClipEdge::Left, area.left()}, {ClipEdge::Right, area.right()},
                              {ClipEdge::Top, area.top()}, {ClipEdge::Bottom, area.bottom()}};
    for (const ClipEdge &edge : edges) {
        if (polygon.isEmpty())
            break;
        QPolygonF cut;
        cut.reserve(2 * polygon.size() + 4);
        // Read only: a shared polygon is not copied.
        QPointF previous = std::as_const(polygon).last();
        for (const QPointF &point : std::as_const(polygon)) {
            if (edge.inside(point)) {
                if (!edge.inside(previous))
                    cut.append(edge.crossing(previous, point));
                cut.append(point);
            } else if (edge.inside(previous)) {
                cut.append(edge.crossing(previous, point));
            }
            previous = point;
        }
        polygon = cut;
    }
    return polygon;
}

// The part of segment a-b inside area, as the parameters t0 <= t1 along it;
// false when none of it is.
bool clipSegment(const QPointF &a, const QPointF &b, const QRectF &area, qreal &t0, qreal &t1)
{
    t0 = 0;
    t1 = 1;
    const qreal dx = b.x() - a.x(), dy = b.y() - a.y();
    const qreal p[4] = {-dx, dx, -dy, dy};
    const qreal q[4] = {a.x() - area.left(), area.right() - a.x(), a.y() - area.top(), area.bottom() - a.y()};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0)
                return false;
            continue;
        }
        const qreal t = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1)
            return false;
    }
    return true;
}

void addPolyline(QPainterPath &path, const QPolygonF &line)
{
    if (line.size() < 2)
        return;
    path.moveTo(line.first());
    for (qsizetype i = 1; i < line.size(); ++i)
        path.lineTo(line[i]);
}

} // namespace

bool insideArea(const QRectF &reach, const QRectF &area)
{
    return reach.left() >= area.left() && reach.right() <= area.right() && reach.top() >= area.top()
           && reach.bottom() <= area.bottom();
}

bool insideArea(const QPainterPath &path, const QRectF &area)
{
    return insideArea(path.controlPointRect(), area);
}

QPainterPath clipFilledPath(const QPainterPath &path, const QRectF &area)
{
    QPainterPath result;
    result.setFillRule(path.fillRule());
    for (const QPolygonF &polygon : path.toSubpathPolygons()) {
        if (!allFinite(polygon))
            continue;
        const QPolygonF cut = clipPolygon(polygon, area);
        if (cut.size() >= 3) {
            result.addPolygon(cut);
            result.closeSubpath();
        }
    }
    return result;
}

QList<QPainterPath> cutIntoBands(const QList<QPolygonF> &outline, Qt::FillRule rule, const QList<qreal> &bandEdges,
                                 qsizetype firstBand, qsizetype lastBand)
{
    firstBand = std::max<qsizetype>(firstBand, 0);
    lastBand = std::min<qsizetype>(lastBand, bandEdges.size() - 2);
    const qsizetype bands = std::max<qsizetype>(0, lastBand - firstBand + 1);
    QList<QPainterPath> result(bands);
    for (QPainterPath &band : result)
        band.setFillRule(rule);
    if (bands == 0)
        return result;
    const qreal top = bandEdges[firstBand], bottom = bandEdges[lastBand + 1];
    std::vector<QPolygonF> parts(static_cast<size_t>(bands));
    const auto add = [](QPolygonF &part, const QPointF &point) {
        if (part.isEmpty() || part.constLast() != point)
            part.append(point);
    };
    for (const QPolygonF &polygon : outline) {
        if (polygon.size() < 3 || !allFinite(polygon))
            continue;
        for (QPolygonF &part : parts)
            part.clear();
        const qsizetype n = polygon.size();
        for (qsizetype i = 0; i < n; ++i) {
            const QPointF a = polygon[i], b = polygon[(i + 1) % n];
            const qreal low = std::min(a.y(), b.y()), high = std::max(a.y(), b.y());
            if (high < top || low > bottom)
                continue;
            // The bands the edge reaches, found by the lines around it.
            const qsizetype from = std::clamp<qsizetype>(
                std::upper_bound(bandEdges.cbegin() + firstBand, bandEdges.cbegin() + lastBand + 2, low)
                    - bandEdges.cbegin() - 1,
                firstBand, lastBand);
            for (qsizetype k = from; k <= lastBand && bandEdges[k] <= high; ++k) {
                const qreal bandTop = bandEdges[k], bandBottom = bandEdges[k + 1];
                QPolygonF &part = parts[size_t(k - firstBand)];
                if (a.y() == b.y()) {
                    add(part, a);
                    add(part, b);
                    continue;
                }
                // The stretch of the edge between the band's lines, in the
                // edge's own direction.
                qreal s0 = (bandTop - a.y()) / (b.y() - a.y()), s1 = (bandBottom - a.y()) / (b.y() - a.y());
                if (s0 > s1)
                    std::swap(s0, s1);
                s0 = std::clamp<qreal>(s0, 0, 1);
                s1 = std::clamp<qreal>(s1, 0, 1);
                const auto at = [&](qreal s) {
                    return QPointF(a.x() + (b.x() - a.x()) * s, std::clamp(a.y() + (b.y() - a.y()) * s, bandTop, bandBottom));
                };
                add(part, at(s0));
                add(part, at(s1));
            }
        }
        for (qsizetype k = 0; k < bands; ++k) {
            if (parts[size_t(k)].size() >= 3)
                result[k].addPolygon(parts[size_t(k)]);
        }
    }
    for (QPainterPath &band : result)
        band.closeSubpath();
    return result;
}

QPainterPath clipStrokedPath(const QPainterPath &path, const QRectF &area)
{
    QPainterPath result;
    for (const QPainterPath &figure : figures(path)) {
        if (insideArea(figure, area)) {
            result.addPath(figure);
            continue;
        }
        for (const QPolygonF &line : figure.toSubpathPolygons()) {
            if (!allFinite(line))
                continue;
            QPolygonF piece;
            for (qsizetype i = 1; i < line.size(); ++i) {
                qreal t0, t1;
                if (!clipSegment(line[i - 1], line[i], area, t0, t1)) {
                    addPolyline(result, piece);
                    piece.clear();
                    continue;
                }
                const QPointF a = line[i - 1], d = line[i] - a;
                // A piece goes on while its segments run on inside the area.
                if (t0 > 0 || piece.isEmpty()) {
                    addPolyline(result, piece);
                    piece = QPolygonF{t0 > 0 ? a + d * t0 : a};
                }
                piece.append(t1 < 1 ? a + d * t1 : line[i]);
                if (t1 < 1) {
                    addPolyline(result, piece);
                    piece.clear();
                }
            }
            addPolyline(result, piece);
        }
    }
    return result;
}
