#include "qpaintercanvas.h"

#include "metafilelimits.h"

#include <QGlyphRun>

#include <cmath>

namespace {

// The pixel size fonts of a TextRun are made at (see playertext.cpp).
constexpr qreal FontReferencePixels = 100;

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
    m_scale = std::sqrt(std::abs(sx * sy));
    m_targetSide = std::max(target.width(), target.height());
    m_painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform
                             | QPainter::TextAntialiasing);
    m_painter.setTransform(m_base);
    m_painter.setClipRect(target, Qt::ReplaceClip);
    m_painter.setClipping(false);
}

void QPainterCanvas::setClip(const ClipRegion &clip)
{
    m_painter.setTransform(m_base);
    if (clip.isNone())
        m_painter.setClipping(false);
    else if (clip.isRect())
        m_painter.setClipRect(clip.rect());
    else if (clip.isRegion()) {
        const qreal s = 1.0 / ClipRegion::RegionScale;
        m_painter.setTransform(QTransform::fromScale(s, s) * m_base);
        m_painter.setClipRegion(clip.region());
        m_painter.setTransform(m_base);
    } else
        m_painter.setClipPath(clip.path());
}

void QPainterCanvas::setCompositionMode(QPainter::CompositionMode mode)
{
    m_painter.setCompositionMode(mode);
    // Blended edges under XOR and the like leave seams where GDI leaves none.
    m_painter.setRenderHint(QPainter::Antialiasing, !isRasterOp(mode));
}

QPainterPath QPainterCanvas::safePath(const QPainterPath &path, QTransform &transform) const
{
    transform = m_base;
    const QRectF reach = m_base.mapRect(path.controlPointRect());
    const qreal limit = MaxDrawingCoordinate;
    if (reach.left() >= -limit && reach.top() >= -limit && reach.right() <= limit && reach.bottom() <= limit)
        return path;
    // Far outside any picture: draw in target pixels with every point
    // pulled in, which keeps the shape where it can be seen.
    QPainterPath pulled = m_base.map(path);
    for (int i = 0; i < pulled.elementCount(); ++i) {
        const QPainterPath::Element e = pulled.elementAt(i);
        pulled.setElementPositionAt(i, std::isfinite(e.x) ? qBound(-limit, e.x, limit) : 0,
                                    std::isfinite(e.y) ? qBound(-limit, e.y, limit) : 0);
    }
    transform = QTransform();
    return pulled;
}

void QPainterCanvas::fillPath(const QPainterPath &path, const CanvasBrush &brush)
{
    QTransform transform;
    const QPainterPath safe = safePath(path, transform);
    m_painter.setTransform(transform);
    QBrush qbrush(brush.colour);
    QRectF rect;
    switch (brush.style) {
    case Qt::SolidPattern:
        // Rectangles (and the single pixels some files are made of) are
        // filled without the path rasteriser.
        if (axisAlignedRect(safe, rect)) {
            m_painter.fillRect(rect, brush.colour);
            m_painter.setTransform(m_base);
            return;
        }
        break;
    case Qt::TexturePattern:
        qbrush = QBrush(brush.texture);
        qbrush.setTransform(QTransform::fromTranslate(brush.origin.x(), brush.origin.y()));
        break;
    case Qt::LinearGradientPattern: {
        QLinearGradient gradient(brush.start, brush.end);
        gradient.setStops(brush.stops);
        qbrush = QBrush(gradient);
        break;
    }
    default:
        // Hatches keep their spacing in output pixels, as on a screen.
        if (brush.hatchBackground.isValid())
            m_painter.fillPath(safe, brush.hatchBackground);
        qbrush.setStyle(brush.style);
        qbrush.setTransform(transform.inverted());
        break;
    }
    m_painter.fillPath(safe, qbrush);
    m_painter.setTransform(m_base);
}

void QPainterCanvas::strokePath(const QPainterPath &path, const CanvasPen &pen)
{
    QTransform transform;
    const QPainterPath safe = safePath(path, transform);
    // Pen widths are in device units, or target pixels for a pulled-in path.
    const qreal perUnit = transform.isIdentity() ? 1 : m_scale;
    m_painter.setTransform(transform);

    QPen qpen(pen.colour);
    const qreal outputWidth = pen.width * m_scale;
    const bool cosmetic = outputWidth < 1;
    if (cosmetic) {
        qpen.setCosmetic(true);
        qpen.setWidthF(1);
    } else {
        qpen.setWidthF(std::min(outputWidth, MaxPenWidthPerPictureSide * m_targetSide) / perUnit);
    }
    qpen.setCapStyle(pen.cap);
    qpen.setJoinStyle(pen.join);
    qpen.setMiterLimit(pen.miterLimit);

    // A dash pattern is walked along the whole line, also where nothing
    // can be seen: one reaching far past the picture is drawn solid.
    const QRectF reach = transform.mapRect(safe.controlPointRect());
    const bool nearby = reach.width() < 16 * m_targetSide && reach.height() < 16 * m_targetSide;
    if (!pen.dashes.isEmpty() && nearby) {
        QList<qreal> pattern;
        const qreal unit = cosmetic ? 1 : pen.width;
        for (const qreal dash : pen.dashes)
            pattern.append(std::max<qreal>(dash / std::max<qreal>(unit, 1e-6), 0.01));
        qpen.setDashPattern(pattern);
    }
    m_painter.strokePath(safe, qpen);
    m_painter.setTransform(m_base);
}

void QPainterCanvas::drawText(const TextRun &run)
{
    const qsizetype count = run.text.size();
    if (count == 0 || run.positions.size() != count || run.glyphs.size() != count)
        return;
    const QPointF origin = m_base.map(run.origin);
    if (std::abs(origin.x()) > MaxDrawingCoordinate || std::abs(origin.y()) > MaxDrawingCoordinate)
        return;
    const QTransform line = QTransform::fromScale(run.xScale, 1) * QTransform().rotate(-run.angle)
                            * QTransform::fromTranslate(run.origin.x(), run.origin.y()) * m_base;
    m_painter.setTransform(line);
    m_painter.setPen(run.colour);

    // The em square's size on the target. Glyphs are rasterised as bitmaps
    // at that size: past a few hundred pixels, or squeezed far out of
    // shape, they are filled as outlines instead, which costs no glyph
    // bitmap of absurd size; too small to see, they are left out.
    const qreal across = std::hypot(line.m11(), line.m12()) * run.pixelSize;
    const qreal down = std::hypot(line.m21(), line.m22()) * run.pixelSize;
    if (std::max(across, down) < 0.3) {
        m_painter.setTransform(m_base);
        return;
    }
    const bool outlines = std::max(across, down) > 256 || across > 8 * down || down > 8 * across;

    QRawFont raw = run.rawFont;
    QList<quint32> glyphs;
    QList<QPointF> positions;
    for (qsizetype i = 0; i < count; ++i) {
        if (run.glyphs[i] != 0) {
            glyphs.append(run.glyphs[i]);
            positions.append(QPointF(run.positions[i] / run.xScale, 0));
        }
    }
    if (raw.isValid() && !glyphs.isEmpty()) {
        raw.setPixelSize(run.pixelSize);
        if (outlines) {
            QPainterPath path;
            for (qsizetype i = 0; i < glyphs.size(); ++i)
                path.addPath(raw.pathForGlyph(glyphs[i]).translated(positions[i]));
            m_painter.fillPath(path, run.colour);
        } else {
            QGlyphRun glyphRun;
            glyphRun.setRawFont(raw);
            glyphRun.setGlyphIndexes(glyphs);
            glyphRun.setPositions(positions);
            m_painter.drawGlyphRun(QPointF(0, 0), glyphRun);
        }
    }

    // Characters the font lacks go through QPainter, which finds another
    // font that has them.
    if (glyphs.size() < count) {
        const qreal s = run.pixelSize / FontReferencePixels;
        m_painter.setTransform(QTransform::fromScale(s, s) * line);
        m_painter.setFont(run.font);
        for (qsizetype i = 0; i < count; ++i) {
            const QChar c = run.text.at(i);
            if (run.glyphs[i] != 0 || c.unicode() <= 0x20 || c.isSpace() || c.isSurrogate())
                continue;
            const QPointF at(run.positions[i] / run.xScale / s, 0);
            if (outlines) {
                QPainterPath path;
                path.addText(at, run.font, QString(c));
                m_painter.fillPath(path, run.colour);
            } else {
                m_painter.drawText(at, QString(c));
            }
        }
        m_painter.setTransform(line);
    }

    if (run.underline || run.strikeOut) {
        const qreal thickness = std::max<qreal>(run.pixelSize / 14, 1 / m_scale);
        const qreal width = run.width / run.xScale;
        if (run.underline)
            m_painter.fillRect(QRectF(0, run.pixelSize * 0.1, width, thickness), run.colour);
        if (run.strikeOut)
            m_painter.fillRect(QRectF(0, -run.pixelSize * 0.27, width, thickness), run.colour);
    }
    m_painter.setTransform(m_base);
}

void QPainterCanvas::drawImage(const QImage &image, const QRectF &source, const QRectF &target,
                               const QTransform &toDevice)
{
    if (image.isNull() || source.width() == 0 || source.height() == 0 || target.width() == 0
        || target.height() == 0)
        return;
    const QTransform placement = QTransform::fromTranslate(-source.left(), -source.top())
                                 * QTransform::fromScale(target.width() / source.width(),
                                                         target.height() / source.height())
                                 * QTransform::fromTranslate(target.left(), target.top()) * toDevice * m_base;
    const QRectF reach = placement.mapRect(source);
    if (!reach.intersects(m_target) || reach.width() > MaxDrawingCoordinate || reach.height() > MaxDrawingCoordinate)
        return;
    m_painter.setTransform(placement);
    m_painter.drawImage(source.topLeft(), image, source);
    m_painter.setTransform(m_base);
}
