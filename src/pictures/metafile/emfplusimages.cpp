// EMF+ images: bitmaps as raw pixels in the GDI+ pixel formats, or as a
// compressed file (JPEG through our decoder, a BMP through our DIB
// decoder, PNG and GIF through Qt), and embedded metafiles.

#include "emfplusobjects.h"

#include "dibdecoder.h"
#include "emfplusdata.h"
#include "emfreader.h"
#include "jpegdecoder.h"
#include "metafilelimits.h"
#include "wmfreader.h"

#include <QBuffer>
#include <QImageReader>

#include <optional>

namespace {

// Embedded metafiles inside embedded metafiles go this deep at most.
constexpr int MaxMetafileNesting = 3;

bool takePixels(const EmfPlusParseContext &context, qint64 pixels)
{
    if (pixels <= 0 || pixels > MaxMetafileBitmapPixels
        || (context.bitmapPixelsLeft && pixels > *context.bitmapPixelsLeft))
        return false;
    if (context.bitmapPixelsLeft)
        *context.bitmapPixelsLeft -= pixels;
    return true;
}

// The size a compressed picture's own header gives, read before anything
// is decoded; empty when no reader knows it.
QSize headerSize(QByteArrayView data)
{
    QByteArray bytes = data.toByteArray();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return reader.size();
}

QImage decodeCompressed(QByteArrayView data, const EmfPlusParseContext &context)
{
    if (data.size() >= 2 && data.startsWith("BM")) {
        const RecordData header(data);
        const qint64 pixels = std::llabs(qint64(header.i32(18))) * std::llabs(qint64(header.i32(22)));
        if (header.bad() || !takePixels(context, pixels))
            return {};
        return decodeBmpFile(data).image;
    }
    const QSize size = headerSize(data);
    if (size.isEmpty() || !takePixels(context, qint64(size.width()) * size.height()))
        return {};
    if (data.size() >= 3 && uchar(data[0]) == 0xFF && uchar(data[1]) == 0xD8)
        return decodeJpeg(data).image;
    // PNG, GIF and the other kinds Qt reads.
    QImage image;
    image.loadFromData(data);
    return image;
}

// The GDI+ pixel formats: bits a pixel in bits 8..15; indexed ones carry a
// palette first.
QImage decodePixels(EmfPlusReader &r, qint32 width, qint32 height, qint32 stride, quint32 format,
                    const EmfPlusParseContext &context)
{
    const int bits = (format >> 8) & 0xFF;
    const bool indexed = format & 0x00010000;
    if (width <= 0 || height <= 0 || stride <= 0 || bits == 0 || qint64(stride) * 8 < qint64(width) * bits
        || (indexed && bits != 1 && bits != 2 && bits != 4 && bits != 8)
        || !takePixels(context, qint64(width) * height))
        return {};
    QList<QRgb> palette;
    if (indexed) {
        r.u32(); // palette flags
        const quint32 count = r.u32();
        if (count > 256 || !r.fits(count, 4))
            return {};
        for (quint32 i = 0; i < count; ++i)
            palette.append(r.argb().rgba());
    }
    if (!r.fits(height, stride))
        return {};
    const QByteArrayView pixels = r.bytes(qint64(height) * stride);
    QImage image(width, height, QImage::Format_ARGB32);
    if (image.isNull())
        return image;
    const bool alpha = format & 0x00040000;
    for (int y = 0; y < height; ++y) {
        const auto *row = reinterpret_cast<const uchar *>(pixels.data()) + qint64(y) * stride;
        auto *out = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            QRgb pixel = qRgb(0, 0, 0);
            if (indexed) {
                const int index = (row[x * bits / 8] >> (8 - bits - (x * bits) % 8)) & ((1 << bits) - 1);
                pixel = index < palette.size() ? palette[index] : qRgb(0, 0, 0);
            } else if (format == 0x00101004) { // 16-bit grey
                pixel = qRgb(row[2 * x + 1], row[2 * x + 1], row[2 * x + 1]);
            } else if (bits == 16) {
                const quint16 v = quint16(row[2 * x] | row[2 * x + 1] << 8);
                const bool rgb565 = (format & 0xFF) == 0x06;
                const int r5 = rgb565 ? v >> 11 : (v >> 10) & 0x1F;
                const int g = rgb565 ? ((v >> 5) & 0x3F) * 255 / 63 : ((v >> 5) & 0x1F) * 255 / 31;
                pixel = qRgba(r5 * 255 / 31, g, (v & 0x1F) * 255 / 31, (format & 0xFF) == 0x07 && !(v & 0x8000) ? 0 : 255);
            } else if (bits == 24 || bits == 32) {
                const uchar *p = row + qint64(x) * (bits / 8);
                pixel = qRgba(p[2], p[1], p[0], bits == 32 && alpha ? p[3] : 255);
                if ((format & 0xFF) == 0x0B && p[3]) // premultiplied
                    pixel = qRgba(std::min(255, p[2] * 255 / p[3]), std::min(255, p[1] * 255 / p[3]),
                                  std::min(255, p[0] * 255 / p[3]), p[3]);
            } else if (bits == 48 || bits == 64) {
                const uchar *p = row + qint64(x) * (bits / 8);
                pixel = qRgba(p[5], p[3], p[1], bits == 64 && alpha ? p[7] : 255);
            } else {
                return {};
            }
            out[x] = pixel;
        }
    }
    return image;
}

// Where a WMF record's packed bitmap starts, for the records that carry
// one; -1 for the others.
qint64 packedBitmapOffset(quint16 function)
{
    switch (function) {
    case 0x0940: return 22; // DIBBITBLT
    case 0x0B41: return 26; // DIBSTRETCHBLT
    case 0x0D33: return 24; // SETDIBTODEV
    case 0x0F43: return 28; // STRETCHDIB
    default: return -1;
    }
}

// The bytes of one row of a packed bitmap's uncompressed pixels, or 0.
qint64 packedBitmapStride(const RecordData &record, qint64 bitmap)
{
    const qint64 width = record.i32(bitmap + 4);
    const quint16 bitCount = record.u16(bitmap + 14);
    const quint32 compression = record.u32(bitmap + 16);
    if (record.bad() || record.u32(bitmap) < 40 || width <= 0 || width > (1 << 20) || bitCount == 0
        || bitCount > 32 || (compression != 0 && compression != 3))
        return 0;
    return (width * bitCount + 31) / 32 * 4;
}

// Some writers cut an embedded WMF a few bytes short, inside its last
// record (a bitmap's last row, which is the top row of a bottom-up
// bitmap): the record is completed with the row beneath, or with zeros
// where it holds no bitmap, so that the missing bytes draw no bar of the
// bitmap's first colour across the picture.
void completeLastWmfRecord(QByteArray &bytes)
{
    constexpr qint64 FirstRecord = 22 + 18;
    constexpr qint64 MaxMissing = 4096;
    qint64 at = FirstRecord;
    while (at + 6 <= bytes.size()) {
        const RecordData record(QByteArrayView(bytes).sliced(at));
        const qint64 size = 2 * qint64(record.u32(0));
        if (size < 6)
            return;
        if (at + size > bytes.size()) {
            const qint64 missing = at + size - bytes.size();
            if (missing > MaxMissing)
                return;
            const qint64 bitmap = packedBitmapOffset(record.u16(4));
            const qint64 stride = bitmap < 0 ? 0 : packedBitmapStride(record, bitmap);
            const qint64 firstRow = at + bitmap + 40;
            const qint64 end = bytes.size();
            bytes.append(QByteArray(missing, '\0'));
            if (stride > 0 && end - stride >= firstRow) {
                for (qint64 i = end; i < bytes.size(); ++i)
                    bytes[i] = bytes[i - stride];
            }
            return;
        }
        at += size;
    }
}

// A WMF without a placeable header gives its picture's extent only in its
// records: the first window origin and extent it sets become the bounding
// box of a placeable header put before it (in twips: only the proportions
// matter to an embedded picture, which fills the place it is drawn at).
// Empty when it sets neither.
QByteArray withPlaceableHeader(const QByteArray &wmf)
{
    constexpr qint64 MetaHeader = 18;
    const RecordData header(wmf);
    if (wmf.size() < MetaHeader || (header.u16(0) != 1 && header.u16(0) != 2) || header.u16(2) != 9)
        return {};
    std::optional<QPoint> origin, extent;
    for (qint64 at = MetaHeader; at + 6 <= wmf.size() && !(origin && extent);) {
        const RecordData record(QByteArrayView(wmf).sliced(at));
        const qint64 size = 2 * qint64(record.u32(0));
        if (size < 6)
            break;
        const quint16 function = record.u16(4);
        if (function == 0x020B && !origin && record.has(6, 4)) // SETWINDOWORG: y, x
            origin = QPoint(record.i16(8), record.i16(6));
        else if (function == 0x020C && !extent && record.has(6, 4)) // SETWINDOWEXT: y, x
            extent = QPoint(record.i16(8), record.i16(6));
        at += size;
    }
    if (!extent || extent->x() == 0 || extent->y() == 0)
        return {};
    const QPoint from = origin.value_or(QPoint()), to = from + *extent;
    if (std::abs(to.x()) > 32767 || std::abs(to.y()) > 32767)
        return {};
    QByteArray placeable(22, '\0');
    const auto put16 = [&placeable](int at, int value) {
        placeable[at] = char(value & 0xFF);
        placeable[at + 1] = char((value >> 8) & 0xFF);
    };
    put16(0, 0xCDD7);
    put16(2, 0x9AC6);
    put16(6, std::min(from.x(), to.x()));
    put16(8, std::min(from.y(), to.y()));
    put16(10, std::max(from.x(), to.x()));
    put16(12, std::max(from.y(), to.y()));
    put16(14, 1440);
    quint16 checksum = 0;
    for (int i = 0; i < 20; i += 2)
        checksum ^= quint16(uchar(placeable[i]) | uchar(placeable[i + 1]) << 8);
    put16(20, checksum);
    return placeable + wmf;
}

std::shared_ptr<MetafileDocument> embeddedMetafile(quint32 type, QByteArrayView data, const EmfPlusParseContext &context)
{
    if (context.nesting >= MaxMetafileNesting)
        return nullptr;
    auto document = std::make_shared<MetafileDocument>();
    QByteArray bytes = data.toByteArray();
    if (type == 1) { // a WMF without its placeable header
        bytes = withPlaceableHeader(bytes);
        type = 2;
    }
    // GDI+ pads the 22-byte placeable header to 24 bytes.
    const RecordData head(bytes);
    if (type == 2 && bytes.size() > 30 && head.u16(22) == 0 && head.u16(26) == 9 && head.u16(24) <= 2)
        bytes.remove(22, 2);
    if (type == 2)
        completeLastWmfRecord(bytes);
    QString error;
    if (type == 2) // a placeable WMF
        error = readPlaceableWmf(bytes, 96, *document);
    else if (type >= 3 && type <= 5) // EMF, EMF+ only, EMF+ dual
        error = readEmf(bytes, *document);
    else
        error = QStringLiteral("not a metafile kind EMF+ embeds");
    if (!error.isEmpty())
        return nullptr;
    document->nesting = context.nesting + 1;
    return document;
}

} // namespace

bool parseEmfPlusImage(EmfPlusReader &r, EmfPlusImage &image, const EmfPlusParseContext &context)
{
    r.u32(); // version
    const quint32 type = r.u32();
    if (type == 1) { // bitmap
        const qint32 width = r.i32(), height = r.i32(), stride = r.i32();
        const quint32 format = r.u32(), compressed = r.u32();
        if (r.bad())
            return false;
        image.bitmap = compressed ? decodeCompressed(r.bytes(), context)
                                  : decodePixels(r, width, height, stride, format, context);
        image.size = image.bitmap.size();
        return !image.bitmap.isNull();
    }
    if (type == 2) { // metafile
        const quint32 metafileType = r.u32();
        const quint32 size = r.u32();
        if (r.bad() || !r.fits(size, 1))
            return false;
        image.metafile = embeddedMetafile(metafileType, r.bytes(size), context);
        if (!image.metafile)
            return false;
        image.drawnWhole = metafileType == 1;
        image.size = image.metafile->naturalSize;
        return true;
    }
    return false;
}
