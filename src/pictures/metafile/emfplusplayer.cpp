// The EMF+ player: state, clipping, fills and images. Pens are in
// emfpluspens.cpp, text in emfplustext.cpp.

#include "emfplusplayer.h"

#include "drawingbudget.h"

#include "emfplusdata.h"
#include "metafilelimits.h"
#include "qpaintercanvas.h"

#include <cmath>

namespace {

// Maps a record's combine mode to the canvas's; 0 and any unknown value become Copy, which
// replaces the clip.
RegionMode regionMode(quint32 combineMode)
{
    switch (combineMode) {
    case 1:
        return RegionMode::And;
    case 2:
        return RegionMode::Or;
    case 3:
        return RegionMode::Xor;
    case 4:
        return RegionMode::Diff;
    case 5:
        return RegionMode::Complement;
    default:
        return RegionMode::Copy;
    }
}

} // namespace

EmfPlusPlayer::EmfPlusPlayer(EmfPlusHost &host, bool dualFromEmfPlus)
    : m_host(host), m_dualFromEmfPlus(dualFromEmfPlus)
{
    // The context holds pointers to the host's budgets, so every object parsed from any record
    // draws down the same counters.
    m_context.nesting = host.document().nesting;
    m_context.bitmapPixelsLeft = host.bitmapPixelBudget();
    m_context.pointsLeft = host.pointBudget();
    m_context.budget = &host.budget();
}

// Walks records with a 12-byte header (type, flags, size, data size). The return value is true
// when the last record walked has type 0x4004, or when text was left out while playing a dual
// file.
bool EmfPlusPlayer::play(QByteArrayView records)
{
    const RecordData all(records);
    bool getDc = false;
    m_textLeftOut = false;
    qint64 at = 0;
    while (at + 12 <= records.size() && !m_finished) {
        const quint16 type = all.u16(at), flags = all.u16(at + 2);
        const quint32 size = all.u32(at + 4), dataSize = all.u32(at + 8);
        // Written as a subtraction so that a huge size cannot overflow; a size this bad ends the
        // walk, since the next record cannot be found.
        if (size < 12 || size > records.size() - at) {
            skipRecord();
            break;
        }
        // The data is held within the record's own size, however large the stated data size is.
        const RecordData data(records.sliced(at + 12, std::min<qint64>(dataSize, size - 12)));
        // Until m_started is set, every record except type 0x4001 is passed over.
        if (m_started || type == 0x4001)
            playEmfPlusRecord(*this, type, flags, data);
        // This reflects only the last record, since each later record resets it.
        getDc = type == 0x4004;
        at += size;
    }
    return getDc || (m_textLeftOut && m_dual);
}

void EmfPlusPlayer::skipRecord()
{
    m_host.skipRecord();
}

void EmfPlusPlayer::unsupportedRecord()
{
    m_host.unsupportedRecord();
}

bool EmfPlusPlayer::takePoints(qint64 count)
{
    return m_host.takePoints(count);
}

void EmfPlusPlayer::start(bool dual, qreal dpiX, qreal dpiY, bool videoDisplay)
{
    m_started = true;
    m_dual = dual;
    // A dual file not marked for playing from its EMF+ part stops the walk right after this
    // record.
    m_finished = dual && !m_dualFromEmfPlus;
    // A resolution no device has is a damaged header: the screen's is the
    // likeliest.
    m_dpiX = dpiX >= 1 && dpiX <= 100'000 ? dpiX : 96;
    m_dpiY = dpiY >= 1 && dpiY <= 100'000 ? dpiY : 96;
    m_videoDisplay = videoDisplay;
}

void EmfPlusPlayer::addObject(quint16 flags, QByteArrayView data)
{
    if (!m_objects.add(flags, data, m_context))
        skipRecord();
}

const EmfPlusBrush *EmfPlusPlayer::brush(bool solid, quint32 value)
{
    if (!solid)
        return object<EmfPlusBrush>(value);
    // A colour given inline is packed as ARGB: 0x80FF0000 is red at alpha 128. The brush is reset
    // on each call, and the pointer refers to one thread-local brush that the next inline colour
    // on the thread overwrites.
    static thread_local EmfPlusBrush colour;
    colour = EmfPlusBrush();
    colour.colour = QColor(int((value >> 16) & 0xFF), int((value >> 8) & 0xFF), int(value & 0xFF), int(value >> 24));
    return &colour;
}

QTransform EmfPlusPlayer::toDevice() const
{
    const qreal sx = emfPlusUnitPixels(m_state.pageUnit, m_dpiX, m_videoDisplay) * m_state.pageScale;
    const qreal sy = emfPlusUnitPixels(m_state.pageUnit, m_dpiY, m_videoDisplay) * m_state.pageScale;
    // Qt applies the left transform first: a point goes through the world transform, then is
    // scaled by the page unit's pixels times the page scale.
    return m_state.world * QTransform::fromScale(sx, sy);
}

qreal EmfPlusPlayer::worldLength(qreal length, quint32 unit) const
{
    // Measured against the page unit only: the page scale enlarges a font
    // or a pen in its own units as it does the drawing.
    if (unit == UnitWorld)
        return length;
    const qreal page = emfPlusUnitPixels(m_state.pageUnit, m_dpiX, m_videoDisplay);
    // This uses the ratio of the two units' pixel sizes: if unit is twice the page unit's pixels,
    // length 3 becomes 6. With a zero page size the length is returned unchanged.
    return page > 0 ? length * emfPlusUnitPixels(unit, m_dpiX, m_videoDisplay) / page : length;
}

void EmfPlusPlayer::setPageTransform(quint32 unit, qreal scale)
{
    // Written as !(scale > 0) so that a NaN scale is rejected as well.
    if (unit > UnitMillimeter || !(scale > 0)) {
        skipRecord();
        return;
    }
    m_state.pageUnit = unit;
    m_state.pageScale = scale;
}

void EmfPlusPlayer::multiplyWorld(const QTransform &transform, bool append)
{
    // Appended, the new transform acts after the existing world transform; prepended, before it.
    m_state.world = append ? m_state.world * transform : transform * m_state.world;
}

void EmfPlusPlayer::save(quint32 index)
{
    if (!m_stack.push(index, m_state))
        skipRecord();
}

void EmfPlusPlayer::restore(quint32 index)
{
    if (!m_stack.pop(index, m_state))
        skipRecord();
}

void EmfPlusPlayer::beginContainer(const QRectF &destination, const QRectF &source, quint32 unit, quint32 index)
{
    // The state is pushed before the world changes, so endContainer restores it. Source (0, 0,
    // 100, 50) onto target (10, 20, 200, 100) scales by 2, then shifts: (100, 50) becomes (210,
    // 120).
    if (!m_stack.push(index, m_state)) {
        skipRecord();
        return;
    }
    // The container's source rectangle is drawn onto its destination,
    // which is in unit, within the space the container opens in.
    if (source.width() == 0 || source.height() == 0)
        return;
    // The destination is converted from its unit into world units, with world units treated as
    // pixels.
    const qreal scale = worldLength(1, unit == UnitWorld ? UnitPixel : unit);
    const QRectF target(destination.topLeft() * scale, destination.size() * scale);
    const QTransform map = QTransform::fromTranslate(-source.left(), -source.top())
                           * QTransform::fromScale(target.width() / source.width(), target.height() / source.height())
                           * QTransform::fromTranslate(target.left(), target.top());
    m_state.world = map * m_state.world;
}

void EmfPlusPlayer::beginContainer(quint32 index)
{
    if (!m_stack.push(index, m_state))
        skipRecord();
}

void EmfPlusPlayer::endContainer(quint32 index)
{
    restore(index);
}

void EmfPlusPlayer::combineClip(const QPainterPath &device, quint32 mode)
{
    if (!m_host.payToCombine(m_state.clip, device, regionMode(mode)))
        return;
    m_state.clip.combine(device, regionMode(mode));
    m_state.clipSerial = m_host.newClipSerial();
}

void EmfPlusPlayer::setClip(const QPainterPath &world, quint32 mode)
{
    combineClip(toDevice().map(world), mode);
}

void EmfPlusPlayer::setClip(const EmfPlusRegion &region, quint32 mode)
{
    if (!region.infinite) {
        setClip(region.path, mode);
        return;
    }
    // The whole plane: more than any drawing reaches.
    const qreal far = 4 * MaxDrawingCoordinate;
    QPainterPath everywhere;
    everywhere.addRect(QRectF(-far, -far, 2 * far, 2 * far));
    if (mode == 0)
        resetClip();
    else
        combineClip(everywhere, mode);
}

void EmfPlusPlayer::resetClip()
{
    m_state.clip.reset();
    m_state.clipSerial = m_host.newClipSerial();
}

void EmfPlusPlayer::offsetClip(const QPointF &world)
{
    const QTransform device = toDevice();
    // Only the linear part of the device transform applies to an offset, so the origin's image is
    // subtracted.
    m_state.clip.offset(device.map(world) - device.map(QPointF(0, 0)));
    m_state.clipSerial = m_host.newClipSerial();
}

// Each drawing call needs this first: it pushes the clip, composition mode and quality to the host
// every time, and draws nothing before the header has started playback.
bool EmfPlusPlayer::prepare()
{
    if (!m_started)
        return false;
    m_host.applyClip(m_state.clip, m_state.clipSerial);
    m_host.applyMode(m_state.sourceCopy ? QPainter::CompositionMode_Source : QPainter::CompositionMode_SourceOver);
    m_host.applyQuality(m_state.antialias, m_state.smoothImages);
    return true;
}

void EmfPlusPlayer::clear(const QColor &colour)
{
    if (!prepare())
        return;
    CanvasBrush brush;
    brush.colour = colour;
    QPainterPath everywhere;
    everywhere.addRect(m_host.document().frame.adjusted(-1, -1, 1, 1));
    m_host.canvas().fillPath(everywhere, brush);
}

void EmfPlusPlayer::fillPath(const QPainterPath &world, const EmfPlusBrush &brush)
{
    if (!prepare())
        return;
    const QTransform device = toDevice();
    QPainterPath filled = device.map(world);
    // Brush space goes to world space through brush.transform and then to device space. If the
    // budget for the intersection runs out, the whole playback is truncated.
    if (!brush.outlineTexture.isNull()) {
        // A path gradient paints inside its boundary only (its texture
        // would tile past it).
        QPainterPath boundary;
        boundary.addPolygon(brush.transform.map(brush.outline));
        boundary.closeSubpath();
        boundary = device.map(boundary);
        if (!m_host.budget().spend(pathOperationCost(filled, boundary)))
            return m_host.truncate();
        filled = filled.intersected(boundary);
    }
    m_host.canvas().fillPath(filled, canvasBrush(brush, device));
}

QImage EmfPlusPlayer::imagePixels(const EmfPlusImage &image, const QSizeF &deviceSize)
{
    if (!image.metafile)
        return image.bitmap;
    // An embedded metafile is drawn once, at about twice the size it
    // covers on the reference device, within the bitmap budget, and then
    // placed as a picture.
    if (image.rendered.isNull()) {
        // A 1500 by 500 area asks for 3000 by 1000; the longer side is capped at 2048, which gives
        // 2048 by 683. The result is kept in image.rendered and reused at any later size.
        QSizeF size = deviceSize * 2;
        const qreal side = std::max(size.width(), size.height());
        if (side > 2048)
            size *= 2048 / side;
        const QSize pixels = size.toSize().expandedTo(QSize(1, 1));
        const qint64 count = qint64(pixels.width()) * pixels.height();
        // A render the pixel budget cannot pay for truncates playback instead of drawing this
        // image.
        if (count > *m_context.bitmapPixelsLeft) {
            m_host.truncate();
            return {};
        }
        *m_context.bitmapPixelsLeft -= count;
        QImage rendered(pixels, QImage::Format_ARGB32_Premultiplied);
        if (rendered.isNull())
            return {};
        // On white, as a page: the raster operations of the embedded
        // records (masks drawn with AND and OR) need a page to work on.
        rendered.fill(Qt::white);
        QPainter painter(&rendered);
        QPainterCanvas canvas(painter, image.metafile->frame, QRectF(QPointF(0, 0), QSizeF(pixels)));
        m_host.playEmbedded(*image.metafile, canvas);
        image.rendered = rendered;
    }
    return image.rendered;
}

void EmfPlusPlayer::drawImage(const EmfPlusImage &image, const QRectF &source, quint32 sourceUnit,
                              const QPolygonF &destination)
{
    if (destination.size() != 3 || source.width() == 0 || source.height() == 0 || !prepare())
        return;
    const QTransform device = toDevice();
    // The three destination points are the upper-left, upper-right and lower-left corners of a
    // parallelogram; the picture is rendered at its sides' lengths in device pixels.
    const QPointF ul = destination[0], across = destination[1] - ul, down = destination[2] - ul;
    auto deviceLength = [&device](const QPointF &v) {
        const QPointF d = device.map(v) - device.map(QPointF());
        return std::hypot(d.x(), d.y());
    };
    QImage pixels = imagePixels(image, QSizeF(deviceLength(across), deviceLength(down)));
    if (pixels.isNull())
        return;
    // The source rectangle in the picture's pixels.
    const qreal unitPixels = sourceUnit == UnitPixel || sourceUnit == UnitWorld ? 1 : emfPlusUnitPixels(sourceUnit, 96, true);
    QRectF src(source.topLeft() * unitPixels, source.size() * unitPixels);
    if (image.drawnWhole) {
        src = QRectF(QPointF(0, 0), QSizeF(pixels.size()));
    } else if (image.metafile) {
        // A metafile's source rectangle is in its own units: a placeable
        // WMF's bounding box, an EMF's device units.
        const MetafileDocument &inner = *image.metafile;
        const QRectF bounds = inner.format == MetafileFormat::Wmf ? inner.wmfBounds.normalized() : inner.frame;
        if (bounds.width() <= 0 || bounds.height() <= 0)
            return;
        // Maps the source rectangle from the metafile's units to rendered pixels: with bounds (0,
        // 0, 1000, 500) and 200 by 100 pixels, (100, 100, 500, 250) becomes (20, 20, 100, 50).
        const qreal sx = pixels.width() / bounds.width(), sy = pixels.height() / bounds.height();
        src = QRectF((src.left() - bounds.left()) * sx, (src.top() - bounds.top()) * sy, src.width() * sx,
                     src.height() * sy);
    }
    // The source rectangle onto the parallelogram.
    const QTransform onto(across.x() / src.width(), across.y() / src.width(), down.x() / src.height(),
                          down.y() / src.height(), 0, 0);
    // onto sends the source's width along across and its height along down; the shift then puts
    // the source's top-left corner on ul before the device transform.
    const QPointF shift = ul - onto.map(src.topLeft());
    const QTransform placement = onto * QTransform::fromTranslate(shift.x(), shift.y()) * device;
    // An image's transparency is kept in source-copy mode too: the page has
    // no alpha, and copied, the transparent pixels would show black.
    if (m_state.sourceCopy && pixels.hasAlphaChannel())
        m_host.applyMode(QPainter::CompositionMode_SourceOver);
    m_host.canvas().drawImage(pixels, src, src, placement);
}
