// Lines of the EMF+ player: pen widths, dashes, joins, caps (the simple
// ones through the canvas, anchors and custom caps as shapes) and
// compound lines.

#include "emfplusplayer.h"


#include <QPainterPathStroker>

#include <cmath>

namespace {

enum LineCap : qint32 {
    FlatCap = 0, SquareCap = 1, RoundCap = 2, TriangleCap = 3, SquareAnchor = 0x11, RoundAnchor = 0x12,
    DiamondAnchor = 0x13, ArrowAnchor = 0x14, CustomCap = 0xFF,
};

// A cap's shape in pen widths: the line's end at the origin, y pointing
// out past the end.
EmfPlusCapShape builtInCap(qint32 cap)
{
    EmfPlusCapShape shape;
    QPainterPath &p = shape.fill;
    switch (cap) {
    case SquareCap:
        p.addRect(QRectF(-0.5, 0, 1, 0.5));
        break;
    case RoundCap:
        p.addEllipse(QPointF(0, 0), 0.5, 0.5);
        break;
    case TriangleCap:
        p.addPolygon(QPolygonF{{-0.5, 0}, {0, 0.5}, {0.5, 0}});
        p.closeSubpath();
        break;
    case SquareAnchor:
        p.addRect(QRectF(-1, -1, 2, 2));
        break;
    case RoundAnchor:
        p.addEllipse(QPointF(0, 0), 1, 1);
        break;
    case DiamondAnchor:
        p.addPolygon(QPolygonF{{0, -1}, {1, 0}, {0, 1}, {-1, 0}});
        p.closeSubpath();
        break;
    case ArrowAnchor:
        p.addPolygon(QPolygonF{{-1, -2}, {0, 0}, {1, -2}});
        p.closeSubpath();
        shape.inset = 1;
        break;
    default:
        break;
    }
    return shape;
}

// A figure's end: the point and the way out of the line there.
struct LineEnd
{
    int element;
    QPointF point;
    QPointF outward; // unit vector
};

// Where each open figure of path starts and ends.
QList<std::pair<LineEnd, LineEnd>> openEnds(const QPainterPath &path)
{
    QList<std::pair<LineEnd, LineEnd>> ends;
    int first = 0;
    auto finish = [&](int last) {
        if (last - first < 1)
            return;
        const QPointF a = path.elementAt(first), z = path.elementAt(last);
        if (a == z)
            return; // closed: joined, no caps
        auto away = [&](int from, int step, int stop) {
            const QPointF end = path.elementAt(from);
            for (int i = from + step; i != stop + step; i += step) {
                const QPointF d = end - QPointF(path.elementAt(i));
                const qreal length = std::hypot(d.x(), d.y());
                if (length > 0)
                    return d / length;
            }
            return QPointF();
        };
        ends.append({{first, a, away(first, 1, last)}, {last, z, away(last, -1, first)}});
    };
    for (int i = 1; i < path.elementCount(); ++i) {
        if (path.elementAt(i).isMoveTo()) {
            finish(i - 1);
            first = i;
        }
    }
    finish(path.elementCount() - 1);
    return ends;
}

} // namespace

void EmfPlusPlayer::strokeCaps(const QPainterPath &device, const EmfPlusPen &pen, qreal width, const CanvasPen &canvasPen)
{
    const bool startShape = pen.startCap != FlatCap && !(pen.startCap == pen.endCap && pen.startCap <= RoundCap);
    const bool endShape = pen.endCap != FlatCap && !(pen.startCap == pen.endCap && pen.endCap <= RoundCap);
    QPainterPath line = device;
    QPainterPath filled, outlined;
    const qreal w = std::max<qreal>(width, 1);
    for (const auto &[start, end] : openEnds(device)) {
        for (const bool atStart : {true, false}) {
            if (!(atStart ? startShape : endShape))
                continue;
            const LineEnd &e = atStart ? start : end;
            if (e.outward.isNull())
                continue;
            const qint32 cap = atStart ? pen.startCap : pen.endCap;
            const std::optional<EmfPlusCapShape> &custom = atStart ? pen.customStart : pen.customEnd;
            const EmfPlusCapShape shape = cap == CustomCap && custom ? *custom : builtInCap(cap);
            // Cap space: x across the line, y out past its end, in pen widths.
            const QPointF across(-e.outward.y(), e.outward.x());
            const QTransform place(across.x() * w, across.y() * w, e.outward.x() * w, e.outward.y() * w, e.point.x(),
                                   e.point.y());
            filled.addPath(place.map(shape.fill));
            outlined.addPath(place.map(shape.stroke));
            if (shape.inset > 0)
                line.setElementPositionAt(e.element, e.point.x() - e.outward.x() * shape.inset * w,
                                          e.point.y() - e.outward.y() * shape.inset * w);
        }
    }
    GdiCanvas &canvas = m_host.canvas();
    canvas.strokePath(line, canvasPen);
    if (!filled.isEmpty()) {
        CanvasBrush brush = canvasPen.brush ? *canvasPen.brush : CanvasBrush();
        if (!canvasPen.brush)
            brush.colour = canvasPen.colour;
        filled.setFillRule(Qt::WindingFill);
        canvas.fillPath(filled, brush);
    }
    if (!outlined.isEmpty()) {
        CanvasPen thin = canvasPen;
        thin.dashes.clear();
        canvas.strokePath(outlined, thin);
    }
}

void EmfPlusPlayer::drawPath(const QPainterPath &world, const EmfPlusPen &pen)
{
    if (!prepare())
        return;
    const QTransform device = toDevice();
    const qreal scale = std::sqrt(std::abs((pen.transform * device).determinant()));
    const qreal width = worldLength(pen.width, pen.unit) * scale;

    CanvasPen canvasPen;
    canvasPen.width = width;
    canvasPen.colour = pen.brush.colour;
    if (pen.brush.kind != EmfPlusBrush::Solid)
        canvasPen.brush = canvasBrush(pen.brush, device);
    // Dashes are in pen widths, a pixel at least.
    static const QList<qreal> Styles[] = {{}, {3, 1}, {1, 1}, {3, 1, 1, 1}, {3, 1, 1, 1, 1, 1}};
    const QList<qreal> &pattern = pen.lineStyle >= 1 && pen.lineStyle <= 4 ? Styles[pen.lineStyle]
                                  : pen.lineStyle == 5                      ? pen.dashes
                                                                            : Styles[0];
    const qreal unit = std::max<qreal>(width, 1);
    for (const qreal dash : pattern)
        canvasPen.dashes.append(std::max<qreal>(dash, 0.01) * unit);
    if (canvasPen.dashes.size() % 2)
        canvasPen.dashes.append(canvasPen.dashes);
    canvasPen.dashOffset = pen.dashOffset * unit;
    const bool sameSimpleCaps = pen.startCap == pen.endCap && pen.startCap <= RoundCap;
    const qint32 cap = canvasPen.dashes.isEmpty() ? (sameSimpleCaps ? pen.startCap : FlatCap) : pen.dashCap;
    canvasPen.cap = cap == SquareCap ? Qt::SquareCap : cap == RoundCap ? Qt::RoundCap : Qt::FlatCap;
    canvasPen.join = pen.join == 1 ? Qt::BevelJoin : pen.join == 2 ? Qt::RoundJoin
                     : pen.join == 3 ? Qt::MiterJoin : Qt::SvgMiterJoin;
    canvasPen.miterLimit = pen.miterLimit;

    const QPainterPath line = device.map(world);
    // One line across the whole width is a plain pen.
    const bool wholeWidth = pen.compound.size() == 2 && pen.compound[0] <= 0 && pen.compound[1] >= 1;
    if (pen.compound.size() >= 2 && !wholeWidth && width > 0) {
        // Parallel lines across the pen's width: each pair of entries is
        // one, as fractions from one side to the other. Drawn as the bands
        // of strokes of the widths the lines' edges lie at (a band either
        // straddles the middle or has its mirror image), dashed alike.
        QPainterPath bands;
        QPainterPathStroker stroker;
        stroker.setCapStyle(canvasPen.cap);
        stroker.setJoinStyle(canvasPen.join);
        stroker.setMiterLimit(canvasPen.miterLimit);
        auto strokeOfWidth = [&](qreal bandWidth) {
            stroker.setWidth(bandWidth);
            if (!canvasPen.dashes.isEmpty()) {
                // The stroker's dashes are in its own width.
                QList<qreal> pattern;
                for (const qreal dash : canvasPen.dashes)
                    pattern.append(dash / bandWidth);
                stroker.setDashPattern(pattern);
                stroker.setDashOffset(canvasPen.dashOffset / bandWidth);
            }
            return stroker.createStroke(line);
        };
        for (qsizetype i = 0; i + 1 < pen.compound.size(); i += 2) {
            const qreal a = std::abs(pen.compound[i] - 0.5), b = std::abs(pen.compound[i + 1] - 0.5);
            const bool straddles = (pen.compound[i] - 0.5) * (pen.compound[i + 1] - 0.5) <= 0;
            if (!(std::max(a, b) > 0))
                continue;
            QPainterPath band = strokeOfWidth(2 * std::max(a, b) * width);
            if (!straddles && std::min(a, b) > 0)
                band = band.subtracted(strokeOfWidth(2 * std::min(a, b) * width));
            bands.addPath(band);
        }
        CanvasBrush brush = canvasPen.brush ? *canvasPen.brush : CanvasBrush();
        if (!canvasPen.brush)
            brush.colour = canvasPen.colour;
        bands.setFillRule(Qt::WindingFill);
        m_host.canvas().fillPath(bands, brush);
        return;
    }
    strokeCaps(line, pen, width, canvasPen);
}
