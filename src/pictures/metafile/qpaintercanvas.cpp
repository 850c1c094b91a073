#include "qpaintercanvas.h"

#include "drawingbudget.h"
#include "fillcost.h"
#include "metafilelimits.h"
#include "visiblegeometry.h"

#include <QGlyphRun>
#include <QPainterPathStroker>

#include <cmath>

namespace {

// What drawing costs, in nanoseconds, as measured with Qt 6.4's raster
// engine here. A call of any kind, and a pixel filled: solid, antialiased
// or not, translucent, or a pattern, a gradient or a texture (raster
// operations read the page too).
constexpr double CallNs = 500;
constexpr double SolidPixelNs = 0.6;
constexpr double BlendedPixelNs = 2.3;
constexpr double PatternPixelNs = 4;
constexpr double RasterOpPixelNs = 1.5;
// Setting up a fill with anything but a plain colour (Qt hands large ones to
// its thread pool, which costs the process as much again), and stroking
// with a pen wider than an eighth of the picture, whose outline Qt works
// out in many pieces.
constexpr double PatternFillNs = 250e3;
constexpr double WideStrokeNs = 300e3;
// A pixel of an image drawn, of its source read, of a flood fill looked
// at; a glyph put down, and each pixel of its em square; a unit of a
// cosmetic line's length; a rectangle of a clip region.
constexpr double ImagePixelNs = 3;
constexpr double SourcePixelNs = 0.5;
constexpr double FloodPixelNs = 15;
constexpr double GlyphNs = 300;
constexpr double GlyphPixelNs = 0.5;
constexpr double LinePixelNs = 1.5;
constexpr double PathElementNs = 20;
// Our own work on a path: an element cut to the target's neighbourhood;
// turned into the polygons the cost is worked out from; walked again for
// each window of bands of a banded fill; a point of a band's part. A window
// is cut for at most this many points.
constexpr double CutElementNs = 60;
constexpr double FillElementNs = 80;
constexpr double BandElementNs = 40;
constexpr double BandPointNs = 40;
constexpr double MaxWindowPoints = 1.5e5;
// A line that crosses a row more often than this is stroked as an outline.
constexpr double CrowdedLineCrossings = 16;
// The antialiasing rasteriser keeps a band's cells in a pool of its own;
// past it, it walks the whole outline again for each part of the band that
// fits, so a band's cost grows with its height times its crossings.
constexpr double MaxBandCells = 4096;
constexpr double RegionRectNs = 100;

// A fill that costs more is drawn in bands that cost about this much.
constexpr double BandNs = 4e6;
// An antialiased fill whose rows would cost more than this, and four
// times what they cost without antialiasing, is drawn without.
constexpr double AntialiasingLimitNs = 20e6;

// The pixel size fonts of a TextRun are made at (see playertext.cpp).
constexpr qreal FontReferencePixels = 100;

// Pixels past the target where a cut shape's new edges lie: out of sight,
// antialiasing included.
constexpr qreal CutMargin = 4;

bool isRasterOp(QPainter::CompositionMode mode)
{
    return mode >= QPainter::RasterOp_SourceOrDestination;
}

} // namespace

QPainterCanvas::QPainterCanvas(QPainter &painter, const QRectF &frame, const QRectF &target)
    : m_painter(painter), m_target(target)
{
    const qreal sx = frame.width() > 0 ? target.width() / frame.width() : 1;
    const qreal sy = frame.height() > 0 ? target.height() / frame.height() : 1;
    m_base = QTransform::fromTranslate(-frame.left(), -frame.top()) * QTransform::fromScale(sx, sy)
             * QTransform::fromTranslate(target.left(), target.top());
    bool invertible = false;
    m_inverse = m_base.inverted(&invertible);
    m_scale = std::sqrt(std::abs(sx * sy));
    m_targetSide = std::max(target.width(), target.height());
    m_painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform
                             | QPainter::TextAntialiasing);
    m_painter.setTransform(m_base);
}

QRectF QPainterCanvas::pixelArea(qreal margin) const
{
    return m_target.adjusted(-margin, -margin, margin, margin);
}

QRectF QPainterCanvas::deviceArea(qreal margin) const
{
    return m_inverse.mapRect(pixelArea(margin));
}

QPainterPath QPainterCanvas::visibleFill(const QPainterPath &path) const
{
    // Up to a target's size past each side the rasteriser is quick, and
    // curves stay curves.
    if (insideArea(path, deviceArea(m_targetSide)))
        return path;
    return m_inverse.map(clipFilledPath(m_base.map(path), pixelArea(CutMargin)));
}

QPainterPath QPainterCanvas::visibleStroke(const QPainterPath &path, qreal reach) const
{
    if (insideArea(path, deviceArea(m_targetSide + reach)))
        return path;
    return m_inverse.map(clipStrokedPath(m_base.map(path), pixelArea(reach + CutMargin)));
}

bool QPainterCanvas::pay(double cost)
{
    return !m_budget || m_budget->spend(qint64(std::min(cost, 1e15)));
}

double QPainterCanvas::pixelCost(const QBrush &brush) const
{
    double cost = SolidPixelNs;
    if (brush.style() != Qt::SolidPattern)
        cost = PatternPixelNs;
    else if (brush.color().alpha() < 255)
        cost = BlendedPixelNs;
    return isRasterOp(m_painter.compositionMode()) ? cost + RasterOpPixelNs : cost;
}

double QPainterCanvas::pixelsOnTarget(const QRectF &deviceRect) const
{
    const QRectF pixels = m_base.mapRect(deviceRect).intersected(m_target);
    return pixels.isValid() ? pixels.width() * pixels.height() : 0;
}

void QPainterCanvas::fillVisible(const QPainterPath &path, const QList<QBrush> &brushes)
{
    if (path.isEmpty() || brushes.isEmpty() || !pay(CallNs + path.elementCount() * FillElementNs))
        return;
    const QRect target = m_target.toAlignedRect();
    const QList<QPolygonF> outline = path.toSubpathPolygons(m_base);
    const QRectF bounds = m_base.mapRect(path.boundingRect()).intersected(QRectF(target));
    if (!bounds.isValid() || bounds.isEmpty())
        return;
    const FillCost cost(outline, target);
    const int first = std::clamp(int(std::floor(bounds.top())) - target.top(), 0, target.height() - 1);
    const int last = std::clamp(int(std::ceil(bounds.bottom())) - target.top(), 0, target.height() - 1);
    double perPixel = 0;
    double setUp = 0;
    for (const QBrush &brush : brushes) {
        perPixel += pixelCost(brush);
        setUp += brush.style() == Qt::SolidPattern ? 0 : PatternFillNs;
    }
    const bool antialiased = m_painter.testRenderHint(QPainter::Antialiasing);
    const double withAntialiasing = cost.antialiased(first, last), without = cost.plain(first, last);
    const bool dropAntialiasing = antialiased && withAntialiasing > AntialiasingLimitNs && withAntialiasing > 4 * without;
    const bool smooth = antialiased && !dropAntialiasing;
    const double total = setUp + (smooth ? withAntialiasing : without) * brushes.size()
                         + perPixel * bounds.width() * bounds.height();

    if (dropAntialiasing)
        m_painter.setRenderHint(QPainter::Antialiasing, false);
    if (total <= BandNs) {
        if (pay(total)) {
            for (const QBrush &brush : brushes)
                m_painter.fillPath(path, brush);
        }
    } else {
        // Bands of whole rows, each costing about BandNs, cut from the
        // outline (which keeps every point's winding number inside the
        // band) a window of them at a time, and each paid for before it is
        // drawn.
        QList<qreal> edges{qreal(target.top() + first)};
        QList<double> costs;
        QList<double> points;
        const double rowArea = perPixel * bounds.width();
        for (int top = first; top <= last;) {
            double band = CallNs + setUp;
            double cells = 0;
            int bottom = top;
            do { // at least a row
                band += (smooth ? cost.antialiased(bottom, bottom) : cost.plain(bottom, bottom)) * brushes.size() + rowArea;
                cells += smooth ? cost.cells(bottom, bottom) : 0;
            } while (++bottom <= last && band < BandNs && cells < MaxBandCells);
            edges.append(target.top() + bottom);
            costs.append(band + cost.crossings(top, bottom - 1) * 2 * BandPointNs);
            points.append(cost.crossings(top, bottom - 1) * 2);
            top = bottom;
        }
        bool paid = true;
        for (qsizetype window = 0; paid && window < costs.size();) {
            // As many bands as make a few hundred thousand points, the
            // outline walked once for them.
            qsizetype end = window;
            double windowPoints = 0;
            do
                windowPoints += points[end];
            while (++end < costs.size() && windowPoints + points[end] < MaxWindowPoints);
            if (!pay(path.elementCount() * BandElementNs))
                break;
            const QList<QPainterPath> pieces = cutIntoBands(outline, path.fillRule(), edges, window, end - 1);
            // The parts are in target pixels: drawn so, the brushes
            // placed as they are on the page.
            m_painter.setTransform(QTransform());
            for (qsizetype k = window; k < end; ++k) {
                if (!(paid = pay(costs[k])))
                    break;
                for (QBrush brush : brushes) {
                    brush.setTransform(brush.transform() * m_base);
                    m_painter.fillPath(pieces[k - window], brush);
                }
            }
            m_painter.setTransform(m_base);
            window = end;
        }
    }
    if (dropAntialiasing)
        m_painter.setRenderHint(QPainter::Antialiasing, true);
}

void QPainterCanvas::setClip(const ClipRegion &clip)
{
    // A clip path is rasterised into spans as a fill would be; a region
    // costs its rectangles.
    double cost = CallNs;
    if (clip.isRegion())
        cost += double(clip.region().rectCount()) * RegionRectNs;
    else if (!clip.isNone() && !clip.isRect()) {
        const QRect target = m_target.toAlignedRect();
        const FillCost fill(visibleFill(clip.path()).toSubpathPolygons(m_base), target);
        cost += fill.antialiased(0, target.height() - 1) + SolidPixelNs * target.width() * target.height();
    }
    if (!pay(cost))
        return;
    m_painter.setTransform(m_base);
    if (clip.isNone()) {
        m_painter.setClipping(false);
    } else if (clip.isRect()) {
        m_painter.setClipRect(clip.rect().intersected(deviceArea(CutMargin)));
    } else if (clip.isRegion()) {
        // Only the part near the target: Qt maps a region's rectangles to
        // whole pixels, which a far one would overflow.
        const qreal s = ClipRegion::RegionScale;
        const qreal limit = 1 << 28;
        const QRectF area = deviceArea(CutMargin);
        const QRect near(QPoint(int(qBound(-limit, std::floor(area.left() * s), limit)),
                                int(qBound(-limit, std::floor(area.top() * s), limit))),
                         QPoint(int(qBound(-limit, std::ceil(area.right() * s), limit)),
                                int(qBound(-limit, std::ceil(area.bottom() * s), limit))));
        m_painter.setTransform(QTransform::fromScale(1 / s, 1 / s) * m_base);
        m_painter.setClipRegion(clip.region().intersected(near));
        m_painter.setTransform(m_base);
    } else {
        m_painter.setClipPath(visibleFill(clip.path()));
    }
}

void QPainterCanvas::setCompositionMode(QPainter::CompositionMode mode)
{
    m_painter.setCompositionMode(mode);
    // Blended edges under XOR and the like leave seams where GDI leaves none.
    m_painter.setRenderHint(QPainter::Antialiasing, m_antialias && !isRasterOp(mode));
}

void QPainterCanvas::setQuality(bool antialias, bool smoothImages)
{
    m_antialias = antialias;
    m_painter.setRenderHint(QPainter::Antialiasing, antialias && !isRasterOp(m_painter.compositionMode()));
    m_painter.setRenderHint(QPainter::SmoothPixmapTransform, smoothImages);
}

QBrush QPainterCanvas::qbrush(const CanvasBrush &brush) const
{
    QBrush result(brush.colour);
    switch (brush.style) {
    case Qt::SolidPattern:
        break;
    case Qt::TexturePattern:
        result = QBrush(brush.texture);
        result.setTransform(brush.pixelPattern ? m_inverse
                                               : QTransform::fromTranslate(brush.origin.x(), brush.origin.y()) * brush.transform);
        break;
    case Qt::LinearGradientPattern:
    case Qt::RadialGradientPattern: {
        QLinearGradient linear(brush.start, brush.end);
        QRadialGradient radial(brush.start, brush.radius);
        QGradient &gradient = brush.style == Qt::LinearGradientPattern ? static_cast<QGradient &>(linear)
                                                                        : static_cast<QGradient &>(radial);
        gradient.setStops(brush.stops);
        gradient.setSpread(brush.spread);
        // Each channel on its own, alpha apart, as GDI+ blends: a gradient
        // from translucent red to blue passes through purple, not blue.
        gradient.setInterpolationMode(QGradient::ComponentInterpolation);
        result = QBrush(gradient);
        result.setTransform(brush.transform);
        break;
    }
    default:
        // Hatches keep their spacing in output pixels, as on a screen.
        result.setStyle(brush.style);
        result.setTransform(m_inverse);
        break;
    }
    return result;
}

// A rectangle of a pixel or more with its edges moved to whole output
// pixels, as GDI fills: rectangles that meet then tile without the seam
// that two half-covered edge pixels leave, where the colour beneath shows
// through. Smaller ones keep their fractions, so that a picture made of
// single pixels and drawn smaller keeps its mean colours.
QRectF QPainterCanvas::onWholePixels(const QRectF &rect) const
{
    const QRectF pixels = m_base.mapRect(rect);
    if (pixels.width() < 1 || pixels.height() < 1 || m_painter.worldTransform() != m_base)
        return rect;
    return m_inverse.mapRect(QRectF(QPointF(std::round(pixels.left()), std::round(pixels.top())),
                                    QPointF(std::round(pixels.right()), std::round(pixels.bottom()))));
}

void QPainterCanvas::fillPath(const QPainterPath &path, const CanvasBrush &brush)
{
    QRectF rect;
    if (brush.style == Qt::SolidPattern && axisAlignedRect(path, rect)) {
        // Rectangles (and the single pixels some files are made of) are
        // filled without the path rasteriser.
        rect = rect.intersected(deviceArea(CutMargin));
        if (!rect.isEmpty() && pay(CallNs + pixelCost(QBrush(brush.colour)) * pixelsOnTarget(rect)))
            m_painter.fillRect(onWholePixels(rect), brush.colour);
        return;
    }
    if (!pay(path.elementCount() * CutElementNs))
        return;
    const QPainterPath visible = visibleFill(path);
    if (visible.isEmpty())
        return;
    if (brush.hatchBackground.isValid())
        fillVisible(visible, {QBrush(brush.hatchBackground), qbrush(brush)});
    else
        fillVisible(visible, {qbrush(brush)});
}

void QPainterCanvas::strokePath(const QPainterPath &path, const CanvasPen &pen)
{
    QPen qpen(pen.colour);
    if (pen.brush)
        qpen.setBrush(qbrush(*pen.brush));
    const qreal outputWidth = pen.width * m_scale;
    const bool cosmetic = outputWidth < 1;
    qreal pixels = 1;
    if (cosmetic) {
        qpen.setCosmetic(true);
        qpen.setWidthF(1);
    } else {
        pixels = std::min(outputWidth, MaxPenWidthPerPictureSide * m_targetSide);
        qpen.setWidthF(pixels / m_scale);
    }
    qpen.setCapStyle(pen.cap);
    qpen.setJoinStyle(pen.join);
    // A miter reaches miterLimit pen widths from its corner; no further
    // than the widest pen does.
    const bool mitred = !cosmetic && (pen.join == Qt::MiterJoin || pen.join == Qt::SvgMiterJoin);
    const qreal miterLimit = std::min(pen.miterLimit, std::max<qreal>(1, MaxPenWidthPerPictureSide * m_targetSide / pixels));
    qpen.setMiterLimit(miterLimit);
    const qreal reach = pixels * (mitred ? std::max<qreal>(miterLimit, 1) : 1) + 1;

    if (!pay(path.elementCount() * CutElementNs))
        return;
    const QPainterPath visible = visibleStroke(path, reach);
    if (visible.isEmpty())
        return;
    if (!pen.dashes.isEmpty()) {
        // Dashes in pen widths; a pattern too fine for its line is drawn solid.
        QList<qreal> pattern;
        qreal patternWidths = 0;
        const qreal unit = cosmetic ? 1 : pen.width;
        for (const qreal dash : pen.dashes) {
            pattern.append(std::max<qreal>(dash / std::max<qreal>(unit, 1e-6), 0.01));
            patternWidths += pattern.last();
        }
        const qreal lengthPixels = visible.length() * m_scale;
        if (lengthPixels < MaxDashesPerStroke * patternWidths * pixels) {
            qpen.setDashPattern(pattern);
            qpen.setDashOffset(pen.dashOffset / std::max<qreal>(unit, 1e-6));
        }
    }
    // A line one pixel wide costs its length; a wider one is the outline
    // it fills, which costs what any fill does: a small one is stroked at
    // once, a large or busy one filled as its outline, in bands.
    const double elements = visible.elementCount();
    const double lengthPixels = visible.length() * m_scale;
    if (cosmetic) {
        if (pay(CallNs + elements * PathElementNs + lengthPixels * LinePixelNs))
            m_painter.strokePath(visible, qpen);
        return;
    }
    const QRectF reachRect = m_base.mapRect(visible.boundingRect()).adjusted(-reach, -reach, reach, reach);
    const QRectF covered = reachRect.intersected(m_target);
    const double area = std::min(lengthPixels * pixels, covered.isValid() ? covered.width() * covered.height() : 0.0);
    const bool wide = pixels > m_targetSide / 8;
    const double estimate = CallNs + elements * PathElementNs + area * pixelCost(qpen.brush()) + (wide ? WideStrokeNs : 0);
    // A wide pen's outline can cross itself many times a row (round a
    // tight curve), and so can any pen's along a line that crosses a row
    // many times: neither shows in the area, so such a line is filled as
    // its outline, whose crossings are counted.
    const auto crowded = [&] {
        const FillCost centre(visible.toSubpathPolygons(m_base), m_target.toAlignedRect());
        return centre.crossings(0, centre.rows() - 1) > CrowdedLineCrossings;
    };
    if (elements < 200 && estimate < BandNs && !wide && !crowded()) {
        if (pay(estimate))
            m_painter.strokePath(visible, qpen);
        return;
    }
    if (!pay(CallNs + elements * PathElementNs + (wide ? WideStrokeNs : 0)))
        return;
    QPainterPathStroker stroker(qpen);
    fillVisible(visibleFill(stroker.createStroke(visible)), {qpen.brush()});
}

void QPainterCanvas::drawText(const TextRun &run)
{
    const qsizetype count = run.text.size();
    if (count == 0 || run.positions.size() != count || run.glyphs.size() != count
        || (!run.rises.isEmpty() && run.rises.size() != count))
        return;
    const QTransform line = QTransform::fromScale(run.xScale, 1) * QTransform().rotate(-run.angle)
                            * QTransform::fromTranslate(run.origin.x(), run.origin.y()) * m_base;
    const QTransform lineToDevice = line * m_inverse;

    // The em square's size on the target. Glyphs are rasterised as bitmaps
    // at that size: past a few hundred pixels, or squeezed far out of
    // shape, they are filled as outlines instead, which costs no glyph
    // bitmap of absurd size; too small to see, they are left out.
    const qreal across = std::hypot(line.m11(), line.m12()) * run.pixelSize;
    const qreal down = std::hypot(line.m21(), line.m22()) * run.pixelSize;
    if (!(std::max(across, down) >= 0.3))
        return;
    const bool outlines = std::max(across, down) > 256 || across > 8 * down || down > 8 * across;
    // A glyph whose pen position is further from the target than two ems
    // draws nothing on it.
    const QRectF near = pixelArea(2 * std::max(across, down) + CutMargin);
    auto placed = [&](qsizetype i) {
        return QPointF(run.positions[i] / run.xScale, run.rises.isEmpty() ? 0 : run.rises[i]);
    };
    auto nearTarget = [&](qsizetype i) { return near.contains(line.map(placed(i))); };

    QRawFont raw = run.rawFont;
    QList<quint32> glyphs;
    QList<QPointF> positions;
    qsizetype fallbacks = 0;
    for (qsizetype i = 0; i < count; ++i) {
        if (!nearTarget(i))
            continue;
        if (run.glyphs[i] != 0) {
            glyphs.append(run.glyphs[i]);
            positions.append(placed(i));
        } else {
            ++fallbacks;
        }
    }
    // Outlines are paid for as fills.
    const qreal em = std::max(across, down);
    if (!outlines && !pay(CallNs + double(glyphs.size() + fallbacks) * (GlyphNs + em * em * GlyphPixelNs)))
        return;
    if (raw.isValid() && !glyphs.isEmpty()) {
        // The font at the size its em has on the target, the line's units
        // scaled to match: a file's em may be a tiny or a huge number of
        // its units, and a glyph rasterised at that size and then scaled
        // costs time and memory out of all proportion, or loses its shape.
        const qreal onTarget = std::max(across, down);
        const qreal k = run.pixelSize / onTarget;
        const QTransform unit = QTransform::fromScale(k, k);
        raw.setPixelSize(onTarget);
        for (QPointF &position : positions)
            position /= k;
        if (outlines) {
            QPainterPath path;
            for (qsizetype i = 0; i < glyphs.size(); ++i)
                path.addPath(raw.pathForGlyph(glyphs[i]).translated(positions[i]));
            fillVisible(visibleFill((unit * lineToDevice).map(path)), {QBrush(run.colour)});
        } else {
            QGlyphRun glyphRun;
            glyphRun.setRawFont(raw);
            glyphRun.setGlyphIndexes(glyphs);
            glyphRun.setPositions(positions);
            m_painter.setTransform(unit * line);
            m_painter.setPen(run.colour);
            m_painter.drawGlyphRun(QPointF(0, 0), glyphRun);
            m_painter.setTransform(m_base);
        }
    }

    // Characters the font lacks go through QPainter, which finds another
    // font that has them.
    if (fallbacks > 0) {
        const qreal s = run.pixelSize / FontReferencePixels;
        const QTransform scaled = QTransform::fromScale(s, s) * line;
        m_painter.setFont(run.font);
        m_painter.setPen(run.colour);
        for (qsizetype i = 0; i < count; ++i) {
            const QChar c = run.text.at(i);
            if (run.glyphs[i] != 0 || c.unicode() <= 0x20 || c.isSpace() || c.isLowSurrogate() || !nearTarget(i))
                continue;
            const bool pair = c.isHighSurrogate() && i + 1 < count && run.text.at(i + 1).isLowSurrogate();
            if (c.isHighSurrogate() && !pair)
                continue;
            const QString character = run.text.mid(i, pair ? 2 : 1);
            const QPointF at = placed(i) / s;
            if (outlines) {
                QPainterPath path;
                path.addText(at, run.font, character);
                fillVisible(visibleFill((scaled * m_inverse).map(path)), {QBrush(run.colour)});
            } else {
                m_painter.setTransform(scaled);
                m_painter.drawText(at, character);
                m_painter.setTransform(m_base);
            }
        }
    }

    if (run.underline || run.strikeOut) {
        const qreal thickness = std::max<qreal>(run.pixelSize / 14, 1 / m_scale);
        const qreal width = run.width / run.xScale;
        QPainterPath lines;
        if (run.underline)
            lines.addRect(QRectF(0, run.pixelSize * 0.1, width, thickness));
        if (run.strikeOut)
            lines.addRect(QRectF(0, -run.pixelSize * 0.27, width, thickness));
        fillVisible(visibleFill(lineToDevice.map(lines)), {QBrush(run.colour)});
    }
}

void QPainterCanvas::drawImage(const QImage &image, const QRectF &source, const QRectF &target,
                               const QTransform &toDevice)
{
    if (image.isNull() || source.width() == 0 || source.height() == 0 || target.width() == 0
        || target.height() == 0)
        return;
    // Image pixels to target pixels.
    const QTransform placement = QTransform::fromTranslate(-source.left(), -source.top())
                                 * QTransform::fromScale(target.width() / source.width(),
                                                         target.height() / source.height())
                                 * QTransform::fromTranslate(target.left(), target.top()) * toDevice * m_base;
    const QRectF reach = placement.mapRect(source);
    if (!reach.intersects(m_target))
        return;
    const QRectF covered = reach.intersected(m_target);
    if (!pay(CallNs + covered.width() * covered.height() * ImagePixelNs
             + double(image.width()) * image.height() * SourcePixelNs))
        return;
    if (insideArea(reach, pixelArea(m_targetSide))) {
        m_painter.setTransform(placement);
        m_painter.drawImage(source.topLeft(), image, source);
        m_painter.setTransform(m_base);
        return;
    }
    // Spread far past the target: only its part near the target is filled,
    // with the image as the texture.
    QPainterPath shape;
    shape.addPolygon(placement.map(QPolygonF(source)));
    shape.closeSubpath();
    const QPainterPath visible = clipFilledPath(shape, pixelArea(CutMargin));
    if (visible.isEmpty())
        return;
    QBrush texture(image);
    texture.setTransform(placement);
    m_painter.setTransform(QTransform());
    m_painter.fillPath(visible, texture);
    m_painter.setTransform(m_base);
}

void QPainterCanvas::floodFill(const QPointF &point, const QColor &colour, bool surface, const CanvasBrush &brush)
{
    // Only a page of 32-bit pixels can be read back.
    QPaintDevice *device = m_painter.device();
    if (!device || device->devType() != QInternal::Image)
        return;
    const QImage &page = *static_cast<const QImage *>(device);
    if (page.depth() != 32)
        return;
    const QRect area = m_target.toAlignedRect().intersected(page.rect());
    if (!pay(CallNs + double(area.width()) * area.height() * FloodPixelNs))
        return;
    const QPointF at = m_base.map(point);
    // Compared as numbers first: a point far off the page is no int.
    if (area.isEmpty() || !(at.x() >= area.left() && at.x() < area.right() + 1 && at.y() >= area.top()
                            && at.y() < area.bottom() + 1))
        return;
    // Edges here are antialiased: a border line leaves pixels of every
    // shade between it and what lies beside it, which a fill up to the
    // border's exact colour would leak through. So a fill spreads over the
    // pixels near the starting point's colour (a surface fill: near the
    // surface's colour), and stops at any other.
    const QRgb key = colour.rgb();
    const QPoint seed(int(std::floor(at.x())), int(std::floor(at.y())));
    const QRgb start = reinterpret_cast<const QRgb *>(page.constScanLine(seed.y()))[seed.x()];
    auto distance = [](QRgb a, QRgb b) {
        return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
    };
    QImage filled(area.size(), QImage::Format_ARGB32_Premultiplied);
    if (filled.isNull())
        return;
    filled.fill(Qt::transparent);
    const QRgb paint = 0xFFFFFFFF; // marks the pixels to fill
    auto fillable = [&](int x, int y) {
        const QRgb pixel = reinterpret_cast<const QRgb *>(page.constScanLine(y))[x];
        const bool within = surface ? distance(pixel, key) < 48 : distance(pixel, start) < 48 && distance(pixel, key) >= 48;
        return within && reinterpret_cast<const QRgb *>(filled.constScanLine(y - area.top()))[x - area.left()] == 0;
    };
    // Line by line: each span found pushes the spans above and below it.
    std::vector<QPoint> pending{seed};
    while (!pending.empty()) {
        const QPoint p = pending.back();
        pending.pop_back();
        if (!fillable(p.x(), p.y()))
            continue;
        int left = p.x(), right = p.x();
        while (left > area.left() && fillable(left - 1, p.y()))
            --left;
        while (right < area.right() && fillable(right + 1, p.y()))
            ++right;
        auto *row = reinterpret_cast<QRgb *>(filled.scanLine(p.y() - area.top()));
        for (int x = left; x <= right; ++x)
            row[x - area.left()] = paint;
        for (const int y : {p.y() - 1, p.y() + 1}) {
            if (y < area.top() || y > area.bottom())
                continue;
            for (int x = left; x <= right; ++x) {
                if (fillable(x, y) && (x == left || !fillable(x - 1, y)))
                    pending.push_back(QPoint(x, y));
            }
        }
    }
    // The brush, pattern and all, kept where the marks are.
    QImage painted(area.size(), QImage::Format_ARGB32_Premultiplied);
    painted.fill(Qt::transparent);
    {
        QPainter paint(&painted);
        paint.setTransform(m_base * QTransform::fromTranslate(-area.left(), -area.top()));
        const QRectF everywhere = m_inverse.mapRect(QRectF(area));
        if (brush.hatchBackground.isValid())
            paint.fillRect(everywhere, brush.hatchBackground);
        paint.fillRect(everywhere, qbrush(brush));
        paint.setTransform(QTransform());
        paint.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        paint.drawImage(0, 0, filled);
    }
    m_painter.setTransform(QTransform());
    m_painter.drawImage(area.topLeft(), painted);
    m_painter.setTransform(m_base);
}
