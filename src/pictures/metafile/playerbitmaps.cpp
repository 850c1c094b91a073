// Bitmaps, block transfers and gradients of the metafile player.

#include "metafileplayer.h"

#include "dibdecoder.h"
#include "metafilelimits.h"

#include <cstdlib>

namespace {

// The pixel count a BITMAPINFO header asks for, read before decoding so
// that the caps apply before anything is allocated; -1 if unreadable.
qint64 dibPixels(QByteArrayView info)
{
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
    return header.bad() ? -1 : width * height;
}

// Pixels whose source is set (light) or clear (dark), in the brush's
// colour, the others transparent: what the mask raster operations that
// paint a pattern through a monochrome bitmap leave on the page.
QImage maskedPattern(const QImage &source, const QColor &colour, bool whereSet)
{
    QImage result(source.size(), QImage::Format_ARGB32_Premultiplied);
    if (result.isNull())
        return result;
    const QRgb paint = colour.rgb() | 0xFF000000;
    const QImage grey = source.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < grey.height(); ++y) {
        const auto *in = reinterpret_cast<const QRgb *>(grey.constScanLine(y));
        auto *out = reinterpret_cast<QRgb *>(result.scanLine(y));
        for (int x = 0; x < grey.width(); ++x)
            out[x] = ((qGray(in[x]) >= 128) == whereSet) ? paint : 0;
    }
    return result;
}

} // namespace

QImage MetafilePlayer::decodeBitmap(QByteArrayView info, QByteArrayView bits, bool withAlpha)
{
    const qint64 pixels = dibPixels(info);
    if (pixels < 0 || pixels > MaxMetafileBitmapPixels) {
        skipRecord();
        return {};
    }
    if (pixels > m_bitmapPixelsLeft) {
        m_stats.truncated = true;
        return {};
    }
    m_bitmapPixelsLeft -= pixels;
    const DecodeResult decoded = decodeDib(info, bits);
    if (!decoded.ok()) {
        skipRecord();
        return {};
    }
    QImage image = decoded.image;

    // 32-bit pixels without masks: the decoder drops the fourth byte, as
    // it must for a DIB; AlphaBlend means it as premultiplied alpha.
    const RecordData header(info);
    const quint32 headerSize = header.u32(0);
    const quint16 bitCount = header.u16(14);
    const quint32 compression = header.u32(16);
    if (withAlpha && headerSize >= 40 && bitCount == 32 && compression == 0 && !header.bad()) {
        const int width = image.width(), height = image.height();
        const qint64 stride = qint64(width) * 4;
        if (bits.size() >= stride * height) {
            const bool topDown = header.i32(8) < 0;
            QImage alpha(width, height, QImage::Format_ARGB32_Premultiplied);
            if (alpha.isNull())
                return image;
            bool anyAlpha = false;
            for (int row = 0; row < height; ++row) {
                const auto *in = reinterpret_cast<const uchar *>(bits.data()) + row * stride;
                auto *out = reinterpret_cast<QRgb *>(alpha.scanLine(topDown ? row : height - 1 - row));
                for (int x = 0; x < width; ++x, in += 4) {
                    const uchar a = in[3];
                    anyAlpha = anyAlpha || a != 0;
                    out[x] = qRgba(qMin(in[2], a), qMin(in[1], a), qMin(in[0], a), a);
                }
            }
            if (anyAlpha)
                image = alpha;
        }
    }
    return image;
}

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
    case 0xE2: // DSPDxax: the pattern where the source is set
    case 0xB8: // PSDPxax: the pattern where the source is clear
        drawn = maskedPattern(image, m_state.brush.colour, rop3 == 0xE2);
        break;
    case 0x00: // BLACKNESS
    case 0xFF: // WHITENESS
    case 0x55: // DSTINVERT
    case 0xF0: // PATCOPY
    case 0x5A: // PATINVERT
    case 0xAA: // the destination unchanged
        patternBlt(target, rop);
        return;
    default:
        break;
    }
    updateClip();
    setCanvasMode(mode);
    m_canvas.drawImage(drawn, source, target, m_state.toDevice());
}

void MetafilePlayer::patternBlt(const QRectF &target, quint32 rop)
{
    if (m_state.pathOpen)
        return;
    const quint32 rop3 = (rop >> 16) & 0xFF;
    CanvasBrush brush = canvasBrush(m_state.brush);
    QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver;
    switch (rop3) {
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
    case 0x55:
        brush = CanvasBrush();
        mode = QPainter::RasterOp_NotDestination;
        break;
    case 0x5A: // PATINVERT
        mode = QPainter::RasterOp_SourceXorDestination;
        break;
    default: // PATCOPY and the rest
        if (m_state.brush.kind == GdiBrush::Null)
            return;
        break;
    }
    updateClip();
    setCanvasMode(mode);
    QPainterPath area;
    area.addRect(target.normalized());
    m_canvas.fillPath(m_state.toDevice().map(area), brush);
}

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

void MetafilePlayer::gradientTriangle(const QPolygonF &triangle, const QColor colours[3])
{
    if (m_state.pathOpen || !prepareDrawing())
        return;
    // A three-colour blend has no QPainter brush; its mean colour is what
    // it looks like from a distance.
    CanvasBrush brush;
    brush.colour = QColor((colours[0].red() + colours[1].red() + colours[2].red()) / 3,
                          (colours[0].green() + colours[1].green() + colours[2].green()) / 3,
                          (colours[0].blue() + colours[1].blue() + colours[2].blue()) / 3);
    QPainterPath path;
    path.addPolygon(triangle);
    path.closeSubpath();
    m_canvas.fillPath(m_state.toDevice().map(path), brush);
}
