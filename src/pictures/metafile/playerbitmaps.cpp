// Bitmaps, block transfers and gradients of the metafile player.

#include "metafileplayer.h"

#include "bytesource.h"
#include "dibdecoder.h"
#include "dibformat.h"
#include "jpegdecoder.h"
#include "metafilelimits.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// The pixel count a BITMAPINFO header asks for, read before decoding so
// that the caps apply before anything is allocated; -1 if unreadable.
qint64 dibPixels(QByteArrayView info)
{
    // Reads the header's size at offset 0. A 12-byte header holds 16-bit width and height at 4 and
    // 6; larger ones hold signed 32-bit values at 4 and 8, taken absolute because a negative
    // height only flips the row order. For example, width 640 and height -480 give 307200.
    const RecordData header(info);
    const quint32 size = header.u32(0);
    qint64 width = 0, height = 0;
    if (size == 12) {
        width = header.u16(4);
        height = header.u16(6);
    } else {
        width = std::llabs(qint64(header.i32(4)));
        height = std::llabs(qint64(header.i32(8)));
    }
    // bad() is tested once, after every read, so any failed read among them makes the result -1.
    return header.bad() ? -1 : width * height;
}

// Pixels whose source is set (light) or clear (dark), in the brush's
// colour, the others transparent: what the mask raster operations that
// paint a pattern through a monochrome bitmap leave on the page.
QImage maskedPattern(const QImage &source, const QColor &colour, bool whereSet)
{
    // QImage is null when the size is empty or the allocation fails; the caller then gets a null
    // image.
    QImage result(source.size(), QImage::Format_ARGB32_Premultiplied);
    if (result.isNull())
        return result;
    // The pixels that are painted get the opaque brush colour. The others get 0, which in a
    // premultiplied format is fully transparent.
    const QRgb paint = colour.rgb() | 0xFF000000;
    // Converting to RGB32 lets any source format, monochrome indexed included, be read as one QRgb
    // per pixel.
    const QImage grey = source.convertToFormat(QImage::Format_RGB32);
    // A pixel counts as set when its grey level is 128 or more. A white pixel (grey 255) with
    // whereSet true takes the brush colour; a black one stays transparent.
    for (int y = 0; y < grey.height(); ++y) {
        const auto *in = reinterpret_cast<const QRgb *>(grey.constScanLine(y));
        auto *out = reinterpret_cast<QRgb *>(result.scanLine(y));
        for (int x = 0; x < grey.width(); ++x)
            out[x] = ((qGray(in[x]) >= 128) == whereSet) ? paint : 0;
    }
    return result;
}

// A DIB whose bits are a whole JPEG or PNG file (the BI_JPEG and BI_PNG
// compressions printers' metafiles use), decoded by its own kind: a JPEG to
// the fraction of its size it is drawn at, a PNG whole, so at most 16
// million pixels of it. Its rectangles count in the DIB header's size; a
// PNG larger than the header claims is refused, as its pixels were not
// paid for.
constexpr quint32 BiJpeg = 4, BiPng = 5;
// 64 << 20 is 64 MiB, the most bytes of an embedded PNG that are read into memory at once.
constexpr qint64 MaxEmbeddedPictureBytes = 64 << 20;
constexpr qint64 MaxEmbeddedPngPixels = 16'000'000;

// Takes its natural size from the DIB header's width and height. The decoded target is
// ceil(natural × fraction), at least 1 pixel on each side: a 1000×600 header at fraction 0.25 asks
// for 250×150.
RecordBitmap embeddedPicture(quint32 compression, const RecordData &header, ByteSource &bits, qreal fraction,
                             const CancelFlag &cancel)
{
    const qint64 width = std::llabs(qint64(header.i32(4))), height = std::llabs(qint64(header.i32(8)));
    // Sides above 1 << 20 (1048576) are refused, which keeps the int conversions below in range.
    if (width <= 0 || height <= 0 || width > (1 << 20) || height > (1 << 20))
        return {};
    const QSize natural{int(width), int(height)};
    const QSize target(std::max(1, int(std::ceil(natural.width() * fraction))),
                       std::max(1, int(std::ceil(natural.height() * fraction))));
    QImage image;
    if (compression == BiJpeg) {
        // The JPEG is decoded from the byte source itself, with the target size and the cancel
        // flag.
        image = decodeJpegStream(bits, target, cancel).image;
    } else {
        // The PNG is every byte left in the source from its current position.
        const qint64 size = bits.size() - bits.position();
        if (size <= 0 || size > MaxEmbeddedPictureBytes)
            return {};
        QByteArray data(size, Qt::Uninitialized);
        // Keeps only what read() returned; a negative result leaves no bytes, and the reader then
        // fails.
        data.truncate(std::max<qint64>(0, bits.read(data.data(), size)));
        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "png");
        // QImageReader::size() reads only the PNG header, so the pixel checks below come before
        // any pixels are allocated.
        const QSize own = reader.size();
        const qint64 pixels = qint64(own.width()) * own.height();
        // decodeBitmap charged the budget for the header's width × height. A header of 100×100
        // (10000 pixels) holding a 200×200 PNG (40000) is refused.
        if (own.isEmpty() || pixels > width * height || pixels > MaxEmbeddedPngPixels)
            return {};
        image = reader.read();
    }
    if (image.isNull())
        return {};
    // The natural size is the header's, while the image may be smaller. A positive header height
    // marks the rows as bottom-up.
    return {std::move(image), natural, header.i32(8) > 0};
}

} // namespace

// Maps a rectangle in natural pixels onto the decoded image. With natural 1000×600 and image
// 250×150, both factors are 0.25, so (100,60,400,300) becomes (25,15,100,75).
QRectF RecordBitmap::scaled(const QRectF &source) const
{
    // No scaling is needed when the natural size is unknown or the image was decoded at full size.
    if (natural.isEmpty() || image.size() == natural)
        return source;
    const qreal sx = qreal(image.width()) / natural.width(), sy = qreal(image.height()) / natural.height();
    return QRectF(source.left() * sx, source.top() * sy, source.width() * sx, source.height() * sy);
}

// For a bottom-up bitmap the rectangle's rows are flipped first: with natural height 600, a source
// at top 0 and height 100 moves to top 500. It is then scaled like any other.
QRectF RecordBitmap::scaledDibSource(QRectF source) const
{
    if (bottomUp)
        source.moveTop(natural.height() - source.top() - source.height());
    return scaled(source);
}

// Wraps the bytes in a MemoryByteSource, so bits in memory and bits on file take the same decoding
// path.
RecordBitmap MetafilePlayer::decodeBitmap(QByteArrayView info, QByteArrayView bits, qreal fraction, bool withAlpha)
{
    MemoryByteSource source(bits);
    return decodeBitmap(info, source, fraction, withAlpha);
}

// The order is the pixel caps, the remaining pixel budget, the cost paid, and only then a decode
// by compression.
RecordBitmap MetafilePlayer::decodeBitmap(QByteArrayView info, ByteSource &bits, qreal fraction, bool withAlpha)
{
    const qint64 pixels = dibPixels(info);
    // A header that cannot be read, or a bitmap above the per-bitmap cap, gives up the record
    // through skipRecord.
    if (pixels < 0 || pixels > MaxMetafileBitmapPixels) {
        skipRecord();
        return {};
    }
    // Over the remaining budget, the picture is marked truncated and the budget is left untouched.
    if (pixels > m_bitmapPixelsLeft) {
        m_stats.truncated = true;
        return {};
    }
    // The pixels are deducted before decoding, so a decode that fails still uses up its share.
    m_bitmapPixelsLeft -= pixels;
    // Every pixel is read and shrunk, whatever is kept.
    if (!pay(qint64(BitmapPixelCost * double(pixels) + BitmapByteCost * double(bits.size() - bits.position()))))
        return {};
    // The clamp means a bitmap is never decoded larger than its natural size. A fraction of 0
    // still yields a 1-pixel target through the max(1, …) below.
    fraction = std::clamp<qreal>(fraction, 0, 1);
    const RecordData header(info);
    // The compression field at offset 16 exists only in headers of 40 bytes or more. Smaller
    // headers count as uncompressed (0).
    const quint32 compression = header.u32(0) >= 40 ? header.u32(16) : 0;
    if (compression == BiJpeg || compression == BiPng) {
        RecordBitmap picture = embeddedPicture(compression, header, bits, fraction, m_cancel);
        if (picture.isNull())
            skipRecord();
        return picture;
    }
    // The natural size comes from readDibFormat. An invalid or empty format gives up the record.
    const DibFormat format = readDibFormat(info);
    const QSize natural = format.ok() ? QSize(format.width, format.height) : QSize();
    if (natural.isEmpty()) {
        skipRecord();
        return {};
    }
    // The same target rule as embeddedPicture: ceil(natural × fraction), at least 1.
    const QSize target(std::max(1, int(std::ceil(natural.width() * fraction))),
                       std::max(1, int(std::ceil(natural.height() * fraction))));
    DecodeResult decoded = decodeDib(info, bits, target, withAlpha, m_cancel);
    if (!decoded.ok()) {
        skipRecord();
        return {};
    }
    // The row order is taken from the format's topDown flag, not from the sign read here.
    return {std::move(decoded.image), natural, !format.topDown};
}

// The BITMAPINFO must lie inside the bytes held for the record. The pixels may lie there too or,
// in a large record, only in its file.
RecordBitmap MetafilePlayer::decodeRecordBitmap(const RecordData &record, qint64 infoOffset, qint64 infoSize,
                                                qint64 bitsOffset, qint64 bitsSize, qreal fraction, bool withAlpha)
{
    const QByteArrayView info = record.bytes(infoOffset, infoSize);
    if (record.bad() || info.isEmpty()) {
        skipRecord();
        return {};
    }
    // Bits held in memory are decoded straight from the record.
    if (record.has(bitsOffset, bitsSize))
        return decodeBitmap(info, record.bytes(bitsOffset, bitsSize), fraction, withAlpha);
    // Pixels past the part of a large record that was read: from its file,
    // as they are decoded.
    const RecordData::FilePart *part = record.onFile();
    // The range is checked against the whole record's size. It is written as bitsSize > recordSize
    // - bitsOffset so no sum can overflow: with recordSize 100 and bitsOffset 40, a bitsSize of 70
    // exceeds 60 and the record is skipped.
    if (!part || bitsOffset < 0 || bitsSize < 0 || bitsOffset > part->recordSize
        || bitsSize > part->recordSize - bitsOffset) {
        skipRecord();
        return {};
    }
    // The metafile's file is opened anew for each such bitmap and moved to the pixels' absolute
    // offset, the record's start plus bitsOffset.
    FileByteSource file(*part->path);
    if (!file.ok() || !file.skip(part->recordOffset + bitsOffset)) {
        skipRecord();
        return {};
    }
    // PartByteSource is given bitsSize, the length of the pixel bytes from the position just
    // reached.
    PartByteSource bits(file, bitsSize);
    return decodeBitmap(info, bits, fraction, withAlpha);
}

// Gives the share of the source's pixels that the target covers on the canvas. A 1000×500 source
// drawn over 200×50 device pixels gives 0.2 across and 0.1 down. The larger, 0.2, is used, so a
// 200×100 decode loses no detail on either axis.
qreal MetafilePlayer::bitmapFraction(const QSizeF &source, const QRectF &target) const
{
    const qreal scale = m_canvas.pixelsPerDeviceUnit();
    // !(scale > 0) also catches a NaN scale. Either way, the bitmap is decoded whole.
    if (!(scale > 0) || source.isEmpty())
        return 1;
    const QRectF device = m_state.toDevice().mapRect(target.normalized());
    const qreal across = device.width() * scale / std::abs(source.width());
    const qreal down = device.height() * scale / std::abs(source.height());
    const qreal fraction = std::max(across, down);
    // A zero-width source or an infinite device size would make the ratio non-finite. Such cases
    // also decode whole.
    return std::isfinite(fraction) ? std::clamp<qreal>(fraction, 0, 1) : 1;
}

// The ternary raster operation is bits 16–23 of the record's raster-op value: SRCCOPY, 0x00CC0020,
// gives 0xCC. Nothing is drawn while a path is being recorded.
void MetafilePlayer::drawBitmap(const QImage &image, const QRectF &source, const QRectF &target, quint32 rop)
{
    if (image.isNull() || m_state.pathOpen)
        return;
    const quint32 rop3 = (rop >> 16) & 0xFF;
    QImage drawn = image;
    QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver;
    switch (rop3) {
    case 0xCC: // SRCCOPY
    case 0xC0: // MERGECOPY, drawn as a copy
        break;
    case 0x88: // SRCAND
        mode = QPainter::RasterOp_SourceAndDestination;
        break;
    case 0xEE: // SRCPAINT
        mode = QPainter::RasterOp_SourceOrDestination;
        break;
    case 0x66: // SRCINVERT
        mode = QPainter::RasterOp_SourceXorDestination;
        break;
    case 0x44: // SRCERASE
        mode = QPainter::RasterOp_SourceAndNotDestination;
        break;
    case 0x33: // NOTSRCCOPY
        mode = QPainter::RasterOp_NotSource;
        break;
    case 0x11: // NOTSRCERASE
        mode = QPainter::RasterOp_NotSourceAndNotDestination;
        break;
    case 0xBB: // MERGEPAINT
        mode = QPainter::RasterOp_NotSourceOrDestination;
        break;
    // Both mask operations paint the brush colour through the bitmap with ordinary source-over
    // blending.
    case 0xE2: // DSPDxax: the pattern where the source is set
    case 0xB8: // PSDPxax: the pattern where the source is clear
        drawn = maskedPattern(image, m_state.brush.colour, rop3 == 0xE2);
        break;
    // These operations ignore the source bitmap, so they go to patternBlt with the full raster-op
    // value.
    case 0x00: // BLACKNESS
    case 0xFF: // WHITENESS
    case 0x55: // DSTINVERT
    case 0xF0: // PATCOPY
    case 0x5A: // PATINVERT
    case 0xAA: // the destination unchanged
        patternBlt(target, rop);
        return;
    // Any other operation draws the bitmap as a plain copy.
    default:
        break;
    }
    // The clip and composition mode must be current before the canvas draws.
    updateClip();
    setCanvasMode(mode);
    m_canvas.drawImage(drawn, source, target, m_state.toDevice());
}

// Fills the target with the brush, or with a fixed colour or operation chosen by the ternary
// raster operation. Like drawBitmap, it does nothing while a path is open.
void MetafilePlayer::patternBlt(const QRectF &target, quint32 rop)
{
    if (m_state.pathOpen)
        return;
    const quint32 rop3 = (rop >> 16) & 0xFF;
    CanvasBrush brush = canvasBrush(m_state.brush);
    QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver;
    switch (rop3) {
    // 0xAA keeps the destination as it is.
    case 0xAA:
        return;
    case 0x00:
        brush = CanvasBrush();
        brush.colour = Qt::black;
        break;
    case 0xFF:
        brush = CanvasBrush();
        brush.colour = Qt::white;
        break;
    // DSTINVERT uses a fresh brush with RasterOp_NotDestination, which inverts whatever lies under
    // the rectangle.
    case 0x55:
        brush = CanvasBrush();
        mode = QPainter::RasterOp_NotDestination;
        break;
    case 0x5A: // PATINVERT
        mode = QPainter::RasterOp_SourceXorDestination;
        break;
    // With a null brush there is no pattern to copy, so nothing is drawn.
    default: // PATCOPY and the rest
        if (m_state.brush.kind == GdiBrush::Null)
            return;
        break;
    }
    updateClip();
    setCanvasMode(mode);
    QPainterPath area;
    area.addRect(target.normalized());
    // The rectangle is mapped as a path, so a rotated or sheared transform fills the matching
    // parallelogram.
    m_canvas.fillPath(m_state.toDevice().map(area), brush);
}

// The gradient's ends come from the box as given, so a box whose right lies left of its left runs
// from `from` at its left edge. Only the filled area is normalised.
void MetafilePlayer::gradientRect(const QRectF &box, const QColor &from, const QColor &to, bool vertical)
{
    if (m_state.pathOpen || !prepareDrawing())
        return;
    const QRectF area = box.normalized();
    const QTransform toDevice = m_state.toDevice();
    CanvasBrush brush;
    brush.style = Qt::LinearGradientPattern;
    brush.stops = {{0.0, from}, {1.0, to}};
    brush.start = toDevice.map(box.topLeft());
    brush.end = toDevice.map(vertical ? QPointF(box.left(), box.bottom()) : QPointF(box.right(), box.top()));
    QPainterPath path;
    path.addRect(area);
    m_canvas.fillPath(toDevice.map(path), brush);
}

// Each channel c is found by solving g·e1 = d1 and g·e2 = d2 for the gradient g across the page.
// For corners (0,0), (10,0), (0,10) with reds 0, 255, 0, the determinant is 100 and g is (25.5,
// 0). The red ramp then runs from (0,0), where red is 0, to (10,0), where it is 255.
void MetafilePlayer::gradientTriangle(const QPolygonF &triangle, const QColor colours[3])
{
    if (m_state.pathOpen || !prepareDrawing())
        return;
    // Each channel of a three-colour blend is linear over the triangle: a
    // linear gradient along its own direction. The triangle is made black,
    // then the three channels are added onto it.
    const QPolygonF device = m_state.toDevice().map(triangle);
    QPainterPath path;
    path.addPolygon(device);
    path.closeSubpath();
    CanvasBrush black;
    black.colour = Qt::black;
    m_canvas.fillPath(path, black);
    const QPointF p0 = device[0], e1 = device[1] - p0, e2 = device[2] - p0;
    const qreal determinant = e1.x() * e2.y() - e1.y() * e2.x();
    // A triangle whose corners are in a line stays black.
    if (std::abs(determinant) < 1e-12)
        return;
    // Plus mode adds each channel's ramp onto the black, so the three results sum to the blended
    // colour.
    setCanvasMode(QPainter::CompositionMode_Plus);
    for (int channel = 0; channel < 3; ++channel) {
        auto value = [&](int i) {
            return qreal(channel == 0 ? colours[i].red() : channel == 1 ? colours[i].green() : colours[i].blue());
        };
        const qreal f0 = value(0), d1 = value(1) - f0, d2 = value(2) - f0;
        // The gradient of the channel over the page.
        const QPointF g((d1 * e2.y() - d2 * e1.y()) / determinant, (d2 * e1.x() - d1 * e2.x()) / determinant);
        const qreal g2 = g.x() * g.x() + g.y() * g.y();
        QColor full(channel == 0 ? 255 : 0, channel == 1 ? 255 : 0, channel == 2 ? 255 : 0);
        CanvasBrush brush;
        // A channel with no gradient is a solid colour: its value f0 placed in its own channel.
        if (g2 < 1e-18) {
            brush.colour = QColor(int(full.red() * f0 / 255), int(full.green() * f0 / 255), int(full.blue() * f0 / 255));
        } else {
            brush.style = Qt::LinearGradientPattern;
            // The value at p0 + t·g is f0 + t·|g|². So t = -f0/|g|² reaches 0 and t = (255 -
            // f0)/|g|² reaches 255, matching the black-to-full stops.
            brush.start = p0 - g * (f0 / g2);
            brush.end = p0 + g * ((255 - f0) / g2);
            brush.stops = {{0, Qt::black}, {1, full}};
        }
        m_canvas.fillPath(path, brush);
    }
}

// corners[0] receives the source's top-left, corners[1] its top-right and corners[2] its
// bottom-left. onto carries the source's width onto `across` and its height onto `down`; shift
// then moves the source's top-left onto corners[0].
void MetafilePlayer::drawBitmapOnto(const QImage &image, const QRectF &source, const QPolygonF &corners)
{
    // Zero source sides would divide by zero in onto.
    if (image.isNull() || m_state.pathOpen || corners.size() != 3 || source.width() == 0 || source.height() == 0)
        return;
    const QPointF across = corners[1] - corners[0], down = corners[2] - corners[0];
    const QTransform onto(across.x() / source.width(), across.y() / source.width(), down.x() / source.height(),
                          down.y() / source.height(), 0, 0);
    const QPointF shift = corners[0] - onto.map(source.topLeft());
    updateClip();
    setCanvasMode(QPainter::CompositionMode_SourceOver);
    // Qt composes transforms left to right: onto first, then shift, then the device transform.
    // Source (0,0,100,50) with corners (10,10), (110,10), (10,60) gives a unit onto and a shift of
    // (10,10).
    m_canvas.drawImage(image, source, source, onto * QTransform::fromTranslate(shift.x(), shift.y()) * m_state.toDevice());
}

// A null brush has nothing to flood with, so the call draws nothing.
void MetafilePlayer::floodFill(const QPointF &point, const QColor &colour, bool surface)
{
    if (m_state.pathOpen || m_state.brush.kind == GdiBrush::Null || !prepareDrawing())
        return;
    m_canvas.floodFill(m_state.toDevice().map(point), colour, surface, canvasBrush(m_state.brush));
}
