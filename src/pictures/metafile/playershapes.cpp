// Lines, shapes, paths and clipping of the metafile player.

#include "metafileplayer.h"

#include <QPainterPathStroker>

#include <algorithm>
#include <cmath>

namespace {

// The parametric angle, in degrees, at which the ray from the box's centre
// through point meets the ellipse inscribed in the box; QPainterPath's arcs
// are measured that way, GDI gives the ray.
qreal ellipseAngle(const QRectF &box, const QPointF &point)
{
    // Dividing the offsets by the radii turns the ray into the parametric angle; y is negated
    // because page y points down. In box (0,0,200,100), point (200,0) gives 45°, while the ray
    // itself lies at about 26.6°.
    const QPointF centre = box.center();
    const qreal rx = box.width() / 2, ry = box.height() / 2;
    // A flat box has no ellipse; 0° is returned.
    if (rx <= 0 || ry <= 0)
        return 0;
    return std::atan2(-(point.y() - centre.y()) / ry, (point.x() - centre.x()) / rx) * 180 / M_PI;
}

QPainterPath polygonPath(const QPolygonF &points, bool close)
{
    QPainterPath path;
    path.addPolygon(points);
    if (close)
        path.closeSubpath();
    return path;
}

} // namespace

// Inside an open path the shape joins the path, not the canvas. figureOpen is cleared so the next
// line begins a new figure at the current position. Otherwise the shape is filled with the current
// fill rule and then, if asked, outlined.
void MetafilePlayer::drawShape(const QPainterPath &logicalPath, bool outline)
{
    const QPainterPath device = m_state.toDevice().map(logicalPath);
    if (m_state.pathOpen) {
        m_state.path.addPath(device);
        m_state.figureOpen = false;
        return;
    }
    QPainterPath filled = device;
    filled.setFillRule(m_state.windingFill ? Qt::WindingFill : Qt::OddEvenFill);
    fillDevicePath(filled, m_state.brush);
    if (outline)
        strokeDevicePath(device);
}

// The same as drawShape for strokes only: added to an open path, otherwise stroked.
void MetafilePlayer::drawOpenPath(const QPainterPath &logicalPath)
{
    const QPainterPath device = m_state.toDevice().map(logicalPath);
    if (m_state.pathOpen) {
        m_state.path.addPath(device);
        m_state.figureOpen = false;
        return;
    }
    strokeDevicePath(device);
}

// The current position is kept in logical units. Inside a path a move also begins a figure.
void MetafilePlayer::moveTo(const QPointF &point)
{
    m_state.currentPosition = point;
    if (m_state.pathOpen) {
        m_state.path.moveTo(m_state.toDevice().map(point));
        m_state.figureOpen = true;
    }
}

void MetafilePlayer::lineTo(const QPointF &point)
{
    polylineTo(QPolygonF{point});
}

// In a path with no open figure, a move to the current position comes first, so the lines start
// where GDI's would. Outside a path the stroke runs from the current position through each point.
// The current position ends at the last point.
void MetafilePlayer::polylineTo(const QPolygonF &points)
{
    if (points.isEmpty())
        return;
    const QTransform toDevice = m_state.toDevice();
    if (m_state.pathOpen) {
        if (!m_state.figureOpen)
            m_state.path.moveTo(toDevice.map(m_state.currentPosition));
        for (const QPointF &point : points)
            m_state.path.lineTo(toDevice.map(point));
        m_state.figureOpen = true;
    } else {
        QPolygonF line{m_state.currentPosition};
        line += points;
        strokeDevicePath(polygonPath(toDevice.map(line), false));
    }
    m_state.currentPosition = points.last();
}

void MetafilePlayer::polyline(const QPolygonF &points)
{
    if (points.size() >= 2)
        drawOpenPath(polygonPath(points, false));
}

// After the start point, each curve takes three points: six points make one curve, and the last
// two are unused.
void MetafilePlayer::polyBezier(const QPolygonF &points)
{
    if (points.size() < 4)
        return;
    QPainterPath path(points.first());
    for (qsizetype i = 1; i + 2 < points.size(); i += 3)
        path.cubicTo(points[i], points[i + 1], points[i + 2]);
    drawOpenPath(path);
}

// Curves start at the current position, three points each. With seven points the loop ends at i =
// 6, so the position becomes points[5], and the seventh point is unused.
void MetafilePlayer::polyBezierTo(const QPolygonF &points)
{
    if (points.size() < 3)
        return;
    const QTransform toDevice = m_state.toDevice();
    QPainterPath bezier(m_state.currentPosition);
    qsizetype i = 0;
    for (; i + 2 < points.size(); i += 3)
        bezier.cubicTo(points[i], points[i + 1], points[i + 2]);
    m_state.currentPosition = points[i - 1];
    if (m_state.pathOpen) {
        // The curves go on from the figure's last point; where no figure is
        // open they start one at the current position. (Joining them as a
        // path would turn their first point into a line from wherever the
        // path's last figure ended.)
        if (!m_state.figureOpen)
            m_state.path.moveTo(toDevice.map(bezier.elementAt(0)));
        // Element 0 is the start. Each cubic then occupies three elements (the curveTo and two
        // data elements), each mapped to the device on its own.
        for (int e = 1; e + 2 < bezier.elementCount(); e += 3)
            m_state.path.cubicTo(toDevice.map(QPointF(bezier.elementAt(e))), toDevice.map(QPointF(bezier.elementAt(e + 1))),
                                 toDevice.map(QPointF(bezier.elementAt(e + 2))));
        m_state.figureOpen = true;
    } else {
        strokeDevicePath(toDevice.map(bezier));
    }
}

void MetafilePlayer::polygon(const QPolygonF &points)
{
    if (points.size() >= 2)
        drawShape(polygonPath(points, true));
}

// All polygons go into one path, so the fill rule acts across them: with odd-even filling, an
// inner polygon makes a hole. Polygons of fewer than two points are left out.
void MetafilePlayer::polyPolygon(const QList<QPolygonF> &polygons)
{
    QPainterPath path;
    for (const QPolygonF &points : polygons) {
        if (points.size() >= 2) {
            path.addPolygon(points);
            path.closeSubpath();
        }
    }
    drawShape(path);
}

// addPolygon begins a new subpath for each polyline, so they are not joined.
void MetafilePlayer::polyPolyline(const QList<QPolygonF> &polylines)
{
    QPainterPath path;
    for (const QPolygonF &points : polylines)
        path.addPolygon(points);
    drawOpenPath(path);
}

// Drawing starts at the current position. With types {6, 2, 3}, the first point moves, the second
// draws a line and the third draws a line and closes the figure. A Bézier type with fewer than
// three points left is drawn as a line. The close bit is read on the last point the step used, and
// the current position follows each point.
void MetafilePlayer::polyDraw(const QPolygonF &points, const QList<quint8> &types)
{
    // PT_MOVETO 6, PT_LINETO 2, PT_BEZIERTO 4, each may carry PT_CLOSEFIGURE 1.
    QPainterPath path(m_state.currentPosition);
    for (qsizetype i = 0; i < points.size() && i < types.size(); ++i) {
        const quint8 type = types[i] & ~1;
        if (type == 6) {
            path.moveTo(points[i]);
        } else if (type == 4 && i + 2 < points.size()) {
            path.cubicTo(points[i], points[i + 1], points[i + 2]);
            i += 2;
        } else {
            path.lineTo(points[i]);
        }
        if (types[i] & 1)
            path.closeSubpath();
        m_state.currentPosition = points[i];
    }
    drawOpenPath(path);
}

void MetafilePlayer::rectangle(const QRectF &box)
{
    QPainterPath path;
    path.addRect(box.normalized());
    drawShape(path);
}

// The corner size is the corner ellipse's width and height; halving gives the radii addRoundedRect
// takes.
void MetafilePlayer::roundRect(const QRectF &box, const QSizeF &corner)
{
    QPainterPath path;
    path.addRoundedRect(box.normalized(), std::abs(corner.width()) / 2, std::abs(corner.height()) / 2);
    drawShape(path);
}

void MetafilePlayer::ellipse(const QRectF &box)
{
    const QRectF normal = box.normalized();
    QPainterPath path;
    path.addEllipse(normal);
    // A solid pen at least as wide as the ellipse covers it whole, as GDI
    // draws it; stroked, its inner edge would turn inside out and leave a
    // hole in the middle.
    const GdiPen &pen = m_state.pen;
    // In a 10×10 box, a solid pen of width 12 covers the ellipse. It is then filled without an
    // outline and overlaid with an ellipse grown by half the pen width on each side, here 22×22
    // about the same centre.
    const bool covering = !m_state.pathOpen && !pen.cosmetic && pen.lineStyle() == 0
                          && pen.width >= std::min(normal.width(), normal.height());
    if (!covering) {
        drawShape(path);
        return;
    }
    drawShape(path, false);
    GdiBrush cover;
    cover.colour = pen.colour;
    QPainterPath outer;
    outer.addEllipse(normal.adjusted(-pen.width / 2, -pen.width / 2, pen.width / 2, pen.width / 2));
    fillDevicePath(m_state.toDevice().map(outer), cover);
}

// A sweep counterclockwise lies in (0, 360], a clockwise one in [-360, 0), and equal angles make a
// full turn. From 45° to 0° counterclockwise, -45 becomes 315.
QPainterPath MetafilePlayer::arcPath(const QRectF &rawBox, const QPointF &start, const QPointF &end,
                                     ArcKind kind) const
{
    const QRectF box = rawBox.normalized();
    const qreal from = ellipseAngle(box, start);
    qreal sweep = ellipseAngle(box, end) - from;
    // Counterclockwise by default; equal ends make a whole ellipse.
    if (m_state.arcClockwise) {
        while (sweep >= 0)
            sweep -= 360;
    } else {
        while (sweep <= 0)
            sweep += 360;
    }
    QPainterPath path;
    // A pie runs from the centre to the arc and closes back to the centre.
    if (kind == ArcKind::Pie) {
        path.moveTo(box.center());
        path.arcTo(box, from, sweep);
        path.closeSubpath();
        return path;
    }
    path.arcMoveTo(box, from);
    // ArcTo rebuilds the path to start at the current position with a line to the arc's start.
    if (kind == ArcKind::ArcTo) {
        const QPointF arcStart = path.currentPosition();
        path = QPainterPath(m_state.currentPosition);
        path.lineTo(arcStart);
    }
    path.arcTo(box, from, sweep);
    if (kind == ArcKind::Chord)
        path.closeSubpath();
    return path;
}

// Chords and pies are filled and outlined. ArcTo moves the current position to the arc's end.
void MetafilePlayer::arc(const QRectF &box, const QPointF &start, const QPointF &end, ArcKind kind)
{
    const QPainterPath path = arcPath(box, start, end, kind);
    if (kind == ArcKind::Chord || kind == ArcKind::Pie) {
        drawShape(path);
        return;
    }
    if (kind == ArcKind::ArcTo)
        m_state.currentPosition = path.currentPosition();
    drawOpenPath(path);
}

// Non-finite angles give up the record. fmod keeps the sweep under ten turns while preserving its
// sign. On a circle the given angles need no conversion. A line joins the current position to the
// arc's start, and the current position ends at the arc's end.
void MetafilePlayer::angleArc(const QPointF &centre, qreal radius, qreal startAngle, qreal sweepAngle)
{
    if (!std::isfinite(startAngle) || !std::isfinite(sweepAngle))
        return skipRecord();
    const QRectF box(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    QPainterPath path(m_state.currentPosition);
    QPainterPath arcStart;
    arcStart.arcMoveTo(box, startAngle);
    path.lineTo(arcStart.currentPosition());
    path.arcTo(box, startAngle, std::fmod(sweepAngle, 3600.0));
    m_state.currentPosition = path.currentPosition();
    drawOpenPath(path);
}

// The point is snapped down to the device pixel that contains it, and that one-pixel square is
// filled.
void MetafilePlayer::setPixel(const QPointF &point, const QColor &colour)
{
    const QPointF device = m_state.toDevice().map(point);
    QPainterPath path;
    path.addRect(QRectF(std::floor(device.x()), std::floor(device.y()), 1, 1));
    GdiBrush brush;
    brush.colour = colour;
    fillDevicePath(path, brush);
}

// Starting a path discards any path held before.
void MetafilePlayer::beginPath()
{
    m_state.pathOpen = true;
    m_state.figureOpen = false;
    m_state.path = QPainterPath();
}

void MetafilePlayer::abortPath()
{
    m_state.pathOpen = false;
    m_state.path = QPainterPath();
}

void MetafilePlayer::closeFigure()
{
    if (m_state.pathOpen) {
        m_state.path.closeSubpath();
        m_state.figureOpen = false;
    }
}

// The fill rule is read at fill time, not at beginPath. The path is discarded afterwards, as after
// every path operation below.
void MetafilePlayer::fillPath()
{
    QPainterPath path = m_state.path;
    path.setFillRule(m_state.windingFill ? Qt::WindingFill : Qt::OddEvenFill);
    fillDevicePath(path, m_state.brush);
    abortPath();
}

void MetafilePlayer::strokePath()
{
    strokeDevicePath(m_state.path);
    abortPath();
}

// The fill goes first, so the outline lies on top of it.
void MetafilePlayer::strokeAndFillPath()
{
    QPainterPath path = m_state.path;
    path.setFillRule(m_state.windingFill ? Qt::WindingFill : Qt::OddEvenFill);
    fillDevicePath(path, m_state.brush);
    strokeDevicePath(m_state.path);
    abortPath();
}

// Replaces the path with the area its stroke would cover, at least 1 unit wide. It does nothing
// while the path is still being recorded.
void MetafilePlayer::widenPath()
{
    if (m_state.pathOpen)
        return;
    const CanvasPen pen = canvasPen();
    QPainterPathStroker stroker;
    stroker.setWidth(std::max<qreal>(pen.width, 1));
    stroker.setCapStyle(pen.cap);
    stroker.setJoinStyle(pen.join);
    m_state.path = stroker.createStroke(m_state.path);
}

// toSubpathPolygons breaks curves into line segments. Figures of more than two points whose ends
// meet are closed again.
void MetafilePlayer::flattenPath()
{
    // Each curve becomes the lines that follow it; figures keep their
    // closing.
    QPainterPath flat;
    flat.setFillRule(m_state.path.fillRule());
    for (const QPolygonF &figure : m_state.path.toSubpathPolygons()) {
        flat.addPolygon(figure);
        if (figure.size() > 2 && figure.isClosed())
            flat.closeSubpath();
    }
    m_state.path = flat;
}

void MetafilePlayer::selectClipPath(RegionMode mode)
{
    QPainterPath path = m_state.path;
    path.setFillRule(m_state.windingFill ? Qt::WindingFill : Qt::OddEvenFill);
    selectClipRegion(path, mode);
    abortPath();
}

void MetafilePlayer::combineClipRect(const QRectF &box, RegionMode mode)
{
    const QTransform toDevice = m_state.toDevice();
    const QPainterPath area = toDevice.map(polygonPath(QPolygonF(box.normalized()), true));
    if (!payToCombine(m_state.clip, area, mode))
        return;
    // A rectangle that stays one keeps the clip a cheap rectangle or region.
    if (toDevice.type() <= QTransform::TxScale)
        m_state.clip.combine(toDevice.mapRect(box.normalized()), mode);
    else
        m_state.clip.combine(area, mode);
    touchClip();
}

// Only the page transform's diagonal scales the offset. With m11 = 2 and m22 = -1, an offset of
// (5, 3) becomes (10, -3) in device units.
void MetafilePlayer::offsetClip(const QPointF &logicalOffset)
{
    const QTransform page = m_state.pageTransform();
    m_state.clip.offset(QPointF(logicalOffset.x() * page.m11(), logicalOffset.y() * page.m22()));
    touchClip();
}

void MetafilePlayer::selectClipRegion(const QPainterPath &deviceRegion, RegionMode mode)
{
    if (!payToCombine(m_state.clip, deviceRegion, mode))
        return;
    m_state.clip.combine(deviceRegion, mode);
    touchClip();
}

// Rectangles combined with a rectangle, a region or no clip keep the clip a region. The cost is
// paid only when the clip is already a general path.
void MetafilePlayer::selectClipRects(const QRegion &deviceRects, RegionMode mode)
{
    if (!m_state.clip.isNone() && !m_state.clip.isRect() && !m_state.clip.isRegion()) {
        QPainterPath area;
        area.addRegion(deviceRects);
        if (!payToCombine(m_state.clip, area, mode))
            return;
    }
    m_state.clip.combine(deviceRects, mode);
    touchClip();
}

void MetafilePlayer::resetClip()
{
    m_state.clip.reset();
    touchClip();
}

void MetafilePlayer::fillRegion(const QPainterPath &logicalRegion, const GdiBrush &brush)
{
    fillDevicePath(m_state.toDevice().map(logicalRegion), brush);
}

// The stroke is twice the frame width, so its inner half, kept by the intersection, is exactly the
// frame. A width of 3 under m11 = 2 gives a 12-unit stroke and a 6-unit frame. Only the size's
// width is used, and miter joins keep the corners square.
void MetafilePlayer::frameRegion(const QPainterPath &logicalRegion, const GdiBrush &brush, const QSizeF &size)
{
    // The frame is the region less the region shrunk by the frame's size.
    const QPainterPath device = m_state.toDevice().map(logicalRegion);
    QPainterPathStroker stroker;
    const QTransform toDevice = m_state.toDevice();
    stroker.setWidth(2 * std::max<qreal>(1, std::abs(size.width() * toDevice.m11())));
    stroker.setJoinStyle(Qt::MiterJoin);
    fillDevicePath(stroker.createStroke(device).intersected(device), brush);
}

void MetafilePlayer::invertRegion(const QPainterPath &logicalRegion)
{
    if (!prepareDrawing())
        return;
    // The mode is set on the canvas directly and then restored to m_canvasMode, so the player's
    // recorded mode still matches the canvas.
    m_canvas.setCompositionMode(QPainter::RasterOp_NotDestination);
    CanvasBrush black;
    black.colour = Qt::black;
    m_canvas.fillPath(m_state.toDevice().map(logicalRegion), black);
    m_canvas.setCompositionMode(m_canvasMode);
}
