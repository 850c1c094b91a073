// Parsing of the EMF+ brushes (solid, hatch, texture, linear and path
// gradients with their blends) and pens (with their custom caps).

#include "emfplusobjects.h"

#include "drawingbudget.h"
#include "emfplusdata.h"

#include <algorithm>
#include <cmath>

namespace {

enum BrushDataFlag : quint32 {
    BrushPath = 0x01, BrushTransform = 0x02, BrushPresetColors = 0x04, BrushBlendFactorsH = 0x08,
    BrushBlendFactorsV = 0x10, BrushFocusScales = 0x40,
};

// Lists a file gives with a count: no real object holds more.
constexpr quint32 MaxListEntries = 65'536;

QColor mix(const QColor &from, const QColor &to, qreal t)
{
    t = qBound<qreal>(0, t, 1);
    auto channel = [t](int a, int b) { return int(std::lround(a + (b - a) * t)); };
    return QColor(channel(from.red(), to.red()), channel(from.green(), to.green()),
                  channel(from.blue(), to.blue()), channel(from.alpha(), to.alpha()));
}

// A blend: a count, the positions, then a colour for each, read by
// colourAt (BlendColors: ARGB colours; BlendFactors: how far from one
// colour to another). reversed: positions count from the far end (path
// gradients count from the boundary).
template<typename ColourAt>
bool readBlend(EmfPlusReader &r, bool reversed, QGradientStops &stops, ColourAt colourAt)
{
    const quint32 count = r.u32();
    if (count > MaxListEntries || !r.fits(count, 8))
        return false;
    QList<qreal> positions;
    for (quint32 i = 0; i < count; ++i)
        positions.append(qBound<qreal>(0, r.f32(), 1));
    stops.clear();
    for (quint32 i = 0; i < count; ++i) {
        const QColor colour = colourAt();
        stops.append({reversed ? 1 - positions[i] : positions[i], colour});
    }
    std::sort(stops.begin(), stops.end(), [](const QGradientStop &a, const QGradientStop &b) { return a.first < b.first; });
    return !r.bad();
}

bool presetColours(EmfPlusReader &r, bool reversed, QGradientStops &stops)
{
    return readBlend(r, reversed, stops, [&r] { return r.argb(); });
}

bool blendFactors(EmfPlusReader &r, const QColor &first, const QColor &second, bool reversed, QGradientStops &stops)
{
    return readBlend(r, reversed, stops, [&] { return mix(first, second, r.f32()); });
}

bool skipBlend(EmfPlusReader &r)
{
    const quint32 count = r.u32();
    if (count > MaxListEntries || !r.fits(count, 8))
        return false;
    r.skip(qint64(count) * 8);
    return true;
}

// The optional fields both gradients go on with, as flags say: a
// transform, then preset colours or blend factors from one colour to the
// other. reversed as for readBlend.
bool gradientTail(EmfPlusReader &r, quint32 flags, const QColor &from, const QColor &to, bool reversed,
                  EmfPlusBrush &brush)
{
    if (flags & BrushTransform)
        brush.transform = r.transform();
    if ((flags & BrushPresetColors) && !presetColours(r, reversed, brush.stops))
        return false;
    if ((flags & BrushBlendFactorsH) && !blendFactors(r, from, to, reversed, brush.stops))
        return false;
    return !r.bad();
}

bool parseLinearGradient(EmfPlusReader &r, EmfPlusBrush &brush)
{
    const quint32 flags = r.u32();
    brush.wrap = r.i32();
    brush.rect = r.rectF();
    const QColor start = r.argb(), end = r.argb();
    r.skip(8);
    brush.colour = mix(start, end, 0.5);
    brush.stops = {{0, start}, {1, end}};
    if (!gradientTail(r, flags, start, end, false, brush))
        return false;
    if ((flags & BrushBlendFactorsV) && !skipBlend(r))
        return false;
    return !r.bad();
}

// A path gradient whose boundary points have colours of their own, drawn
// over its boundary's bounds: each triangle of the centre and two
// neighbouring points blends its three colours linearly, as GDI+ does;
// outside the boundary the texture is transparent. It is at most
// MaxGradientSide pixels a side, and its work (the pixels the triangles'
// bounds cover) is paid from the drawing budget; a boundary of more than
// MaxGradientTriangles points, or one the budget cannot pay for, is drawn
// in one blended colour instead (an empty texture).
constexpr int MaxGradientSide = 128;
constexpr qsizetype MaxGradientTriangles = 512;
constexpr qint64 GradientPixelNs = 4;

QImage pathGradientTexture(const EmfPlusBrush &brush, const QColor &centreColour, const QList<QColor> &colours,
                           const EmfPlusParseContext &context, QTransform &pixelsToBrush)
{
    const QPolygonF &outline = brush.outline;
    const QRectF bounds = outline.boundingRect().united(QRectF(brush.centre, QSizeF(0, 0)));
    const qsizetype n = outline.size();
    if (n < 3 || n > MaxGradientTriangles || colours.size() < n || !(bounds.width() > 0) || !(bounds.height() > 0))
        return {};
    const qreal scale = MaxGradientSide / std::max(bounds.width(), bounds.height());
    const int width = std::clamp(int(std::ceil(bounds.width() * scale)), 1, MaxGradientSide);
    const int height = std::clamp(int(std::ceil(bounds.height() * scale)), 1, MaxGradientSide);
    pixelsToBrush = QTransform::fromScale(bounds.width() / width, bounds.height() / height)
                    * QTransform::fromTranslate(bounds.left(), bounds.top());
    const QTransform toPixels = pixelsToBrush.inverted();
    const QPointF c = toPixels.map(brush.centre);

    // What the triangles' bounds cover, paid for before any is drawn.
    qint64 visits = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const QRectF box = QPolygonF{c, toPixels.map(outline[i]), toPixels.map(outline[(i + 1) % n])}.boundingRect();
        visits += qint64(box.width() + 2) * qint64(box.height() + 2);
    }
    if (context.budget && !context.budget->spend(visits * GradientPixelNs))
        return {};

    QImage texture(width, height, QImage::Format_ARGB32);
    if (texture.isNull())
        return texture;
    texture.fill(Qt::transparent);
    for (qsizetype i = 0; i < n; ++i) {
        const QPointF p = toPixels.map(outline[i]), q = toPixels.map(outline[(i + 1) % n]);
        const QColor &cp = colours[i], &cq = colours[(i + 1) % n];
        const qreal det = (p.x() - c.x()) * (q.y() - c.y()) - (q.x() - c.x()) * (p.y() - c.y());
        if (std::abs(det) < 1e-9)
            continue;
        const QRectF box = QPolygonF{c, p, q}.boundingRect();
        const int x0 = std::max(0, int(std::floor(box.left()))), x1 = std::min(width - 1, int(std::ceil(box.right())));
        const int y0 = std::max(0, int(std::floor(box.top()))), y1 = std::min(height - 1, int(std::ceil(box.bottom())));
        for (int y = y0; y <= y1; ++y) {
            auto *line = reinterpret_cast<QRgb *>(texture.scanLine(y));
            for (int x = x0; x <= x1; ++x) {
                const qreal sx = x + 0.5 - c.x(), sy = y + 0.5 - c.y();
                const qreal wp = (sx * (q.y() - c.y()) - (q.x() - c.x()) * sy) / det;
                const qreal wq = ((p.x() - c.x()) * sy - sx * (p.y() - c.y())) / det;
                const qreal wc = 1 - wp - wq;
                constexpr qreal Edge = -1e-6;
                if (wp < Edge || wq < Edge || wc < Edge)
                    continue;
                const auto blend = [&](int centre, int a, int b) {
                    return std::clamp(int(std::lround(wc * centre + wp * a + wq * b)), 0, 255);
                };
                line[x] = qRgba(blend(centreColour.red(), cp.red(), cq.red()),
                                blend(centreColour.green(), cp.green(), cq.green()),
                                blend(centreColour.blue(), cp.blue(), cq.blue()),
                                blend(centreColour.alpha(), cp.alpha(), cq.alpha()));
            }
        }
    }
    return texture;
}

bool parsePathGradient(EmfPlusReader &r, EmfPlusBrush &brush, const EmfPlusParseContext &context)
{
    const quint32 flags = r.u32();
    brush.wrap = r.i32();
    const QColor centre = r.argb();
    brush.centre = r.pointF();
    const quint32 surrounding = r.u32();
    if (surrounding > MaxListEntries || !r.fits(surrounding, 4))
        return false;
    // The colours around the edge; where one is needed, their mean.
    qint64 sums[4] = {0, 0, 0, 0};
    QList<QColor> colours;
    for (quint32 i = 0; i < surrounding; ++i) {
        const QColor c = r.argb();
        sums[0] += c.red(), sums[1] += c.green(), sums[2] += c.blue(), sums[3] += c.alpha();
        colours.append(c);
    }
    const qint64 n = std::max<qint64>(1, surrounding);
    const QColor edge = surrounding ? QColor(int(sums[0] / n), int(sums[1] / n), int(sums[2] / n), int(sums[3] / n))
                                    : centre;
    if (flags & BrushPath) {
        const qint32 size = r.i32();
        if (size < 0 || !r.fits(size, 1))
            return false;
        EmfPlusReader pathReader(r.bytes(size));
        QPainterPath boundary;
        if (!parseEmfPlusPath(pathReader, boundary))
            return false;
        brush.boundary = boundary.boundingRect();
        brush.outline = boundary.toFillPolygon();
    } else {
        const qint32 count = r.i32();
        QPolygonF points;
        if (count < 0 || !takeParsePoints(context, count) || !r.points(count, false, false, points))
            return false;
        brush.boundary = points.boundingRect();
        brush.outline = points;
    }
    // Colours that differ around the edge are drawn point by point (a list
    // shorter than the points repeats its last colour); one colour is the
    // plain radial gradient.
    if (std::any_of(colours.cbegin(), colours.cend(), [&](const QColor &c) { return c != colours.first(); })) {
        while (colours.size() < brush.outline.size())
            colours.append(colours.last());
        brush.outlineTexture = pathGradientTexture(brush, centre, colours, context, brush.texturePixelsToBrush);
    }
    if (brush.outlineTexture.isNull())
        brush.outline.clear();
    brush.colour = centre;
    brush.stops = {{0, centre}, {1, edge}};
    return gradientTail(r, flags, edge, centre, true, brush);
}

bool parseCustomCap(EmfPlusReader &r, EmfPlusCapShape &cap, const EmfPlusParseContext &context)
{
    r.u32(); // version
    const qint32 type = r.i32();
    if (type == 1) { // an adjustable arrow
        const qreal width = r.f32(), height = r.f32(), middleInset = r.f32();
        const bool filled = r.u32() != 0;
        r.skip(12);
        r.f32(); // miter limit
        const qreal scale = r.f32();
        if (r.bad())
            return false;
        QPainterPath arrow;
        arrow.moveTo(-width / 2 * scale, -height * scale);
        arrow.lineTo(0, 0);
        arrow.lineTo(width / 2 * scale, -height * scale);
        if (filled) {
            arrow.lineTo(0, (-height + middleInset) * scale);
            arrow.closeSubpath();
            cap.fill = arrow;
        } else {
            cap.stroke = arrow;
        }
        cap.inset = filled ? (height - middleInset) * scale : 0;
        return true;
    }
    const quint32 flags = r.u32();
    r.u32(); // base cap
    const qreal inset = r.f32();
    r.skip(12);
    r.f32(); // miter limit
    const qreal scale = r.f32();
    r.skip(16); // hot spots
    for (const quint32 part : {1u, 2u}) {
        if (!(flags & part))
            continue;
        const qint32 size = r.i32();
        if (size < 0 || !r.fits(size, 1))
            return false;
        EmfPlusReader pathReader(r.bytes(size));
        QPainterPath path;
        if (!parseEmfPlusPath(pathReader, path) || !takeParsePoints(context, path.elementCount()))
            return false;
        (part == 1 ? cap.fill : cap.stroke) = QTransform::fromScale(scale, scale).map(path);
    }
    cap.inset = inset * scale;
    return !r.bad();
}

} // namespace

bool parseEmfPlusPen(EmfPlusReader &r, EmfPlusPen &pen, const EmfPlusParseContext &context)
{
    r.u32(); // version
    r.u32(); // type
    const quint32 flags = r.u32();
    pen.unit = r.u32();
    pen.width = std::abs(r.f32());
    if (flags & 0x01)
        pen.transform = r.transform();
    if (flags & 0x02)
        pen.startCap = r.i32();
    if (flags & 0x04)
        pen.endCap = r.i32();
    if (flags & 0x08)
        pen.join = r.u32();
    if (flags & 0x10)
        pen.miterLimit = qBound<qreal>(1, r.f32(), 1000);
    if (flags & 0x20)
        pen.lineStyle = r.i32();
    if (flags & 0x40)
        pen.dashCap = r.i32();
    if (flags & 0x80)
        pen.dashOffset = r.f32();
    for (const quint32 list : {0x100u, 0x400u}) {
        if (!(flags & list)) {
            if (list == 0x100 && (flags & 0x200))
                r.i32(); // alignment, drawn centred
            continue;
        }
        const quint32 count = r.u32();
        if (count > 1024 || !r.fits(count, 4))
            return false;
        QList<qreal> &values = list == 0x100 ? pen.dashes : pen.compound;
        for (quint32 i = 0; i < count; ++i)
            values.append(std::abs(r.f32()));
        if (list == 0x100 && (flags & 0x200))
            r.i32();
    }
    // Dash lengths without a line style: some writers leave the style out,
    // and the lengths are the custom dashes it would name.
    if ((flags & 0x100) && !(flags & 0x20))
        pen.lineStyle = 5;
    for (const quint32 capFlag : {0x800u, 0x1000u}) {
        if (!(flags & capFlag))
            continue;
        const quint32 size = r.u32();
        if (!r.fits(size, 1))
            return false;
        EmfPlusReader capReader(r.bytes(size));
        EmfPlusCapShape cap;
        if (parseCustomCap(capReader, cap, context))
            (capFlag == 0x800 ? pen.customStart : pen.customEnd) = cap;
    }
    return !r.bad() && parseEmfPlusBrush(r, pen.brush, context);
}


bool parseEmfPlusBrush(EmfPlusReader &r, EmfPlusBrush &brush, const EmfPlusParseContext &context)
{
    r.u32(); // version
    const quint32 type = r.u32();
    switch (type) {
    case 0:
        brush.kind = EmfPlusBrush::Solid;
        brush.colour = r.argb();
        return !r.bad();
    case 1:
        brush.kind = EmfPlusBrush::Hatch;
        brush.hatch = r.u32();
        brush.colour = r.argb();
        brush.background = r.argb();
        return !r.bad();
    case 2: {
        brush.kind = EmfPlusBrush::Texture;
        const quint32 flags = r.u32();
        brush.wrap = r.i32();
        if (flags & BrushTransform)
            brush.transform = r.transform();
        EmfPlusImage image;
        if (r.bad() || !parseEmfPlusImage(r, image, context) || image.bitmap.isNull())
            return false;
        brush.texture = image.bitmap;
        brush.colour = QColor(image.bitmap.scaled(1, 1, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).pixel(0, 0));
        return true;
    }
    case 3:
        brush.kind = EmfPlusBrush::PathGradient;
        return parsePathGradient(r, brush, context);
    case 4:
        brush.kind = EmfPlusBrush::LinearGradient;
        return parseLinearGradient(r, brush);
    default:
        return false;
    }
}

