#include "dibformat.h"

#include "picturelimits.h"

#include <QtEndian>

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

// BITMAPCOREHEADER (OS/2 1.x), OS/2 2.x cut short and in full, INFO, the
// unofficial V2 and V3 (52 and 56 bytes: INFO plus the masks), V4 and V5.
constexpr quint32 CoreHeaderSize = 12;
constexpr quint32 InfoHeaderSize = 40;
constexpr quint32 Os2HeaderSize = 64;
constexpr quint32 V2HeaderSize = 52;
constexpr std::array<quint32, 8> KnownHeaderSizes{12, 16, 40, 52, 56, 64, 108, 124};
constexpr quint32 LargestHeaderSize = 124;

// What OS/2 2.x means by biCompression 3 and 4.
constexpr quint32 Os2Huffman = 3;
constexpr quint32 Os2Rle24 = 4;

DibFormat failed(const QString &why)
{
    DibFormat format;
    format.error = why;
    return format;
}

quint16 u16(const uchar *p) { return qFromLittleEndian<quint16>(p); }
quint32 u32(const uchar *p) { return qFromLittleEndian<quint32>(p); }
qint32 i32(const uchar *p) { return qFromLittleEndian<qint32>(p); }

bool bitCountFits(int bitCount, DibCompression compression)
{
    switch (compression) {
    case DibCompression::Rgb:
        return bitCount == 1 || bitCount == 2 || bitCount == 4 || bitCount == 8
            || bitCount == 16 || bitCount == 24 || bitCount == 32;
    case DibCompression::Rle8:
        return bitCount == 8;
    case DibCompression::Rle4:
        return bitCount == 4;
    case DibCompression::BitFields:
    case DibCompression::AlphaBitFields:
        return bitCount == 16 || bitCount == 32;
    default:
        return false;
    }
}

// Each mask must be one run of bits inside the pixel, apart from the others.
QString checkMasks(const std::array<quint32, 4> &masks, int bitCount)
{
    quint32 seen = 0;
    for (const quint32 mask : masks) {
        if (bitCount == 16 && mask > 0xffff)
            return QStringLiteral("a colour mask reaches past the 16-bit pixel");
        if (mask & seen)
            return QStringLiteral("two colour masks overlap");
        seen |= mask;
        if (mask == 0)
            continue;
        const quint32 run = mask >> qCountTrailingZeroBits(mask);
        if (run & (run + 1))
            return QStringLiteral("a colour mask is not one run of bits");
    }
    return {};
}

} // namespace

DibFormat readDibFormat(QByteArrayView info)
{
    const auto *data = reinterpret_cast<const uchar *>(info.data());
    if (info.size() < 4)
        return failed(QStringLiteral("the bitmap header is cut short"));
    const quint32 headerSize = u32(data);
    if (std::find(KnownHeaderSizes.begin(), KnownHeaderSizes.end(), headerSize)
        == KnownHeaderSizes.end())
        return failed(QStringLiteral("a header of %1 bytes is no bitmap header").arg(headerSize));
    if (headerSize > quint64(info.size()))
        return failed(QStringLiteral("the bitmap header runs into the pixel data"));

    // A field past the end of a shorter header reads as 0, which is its
    // default; OS/2 2.x writers may end the header after any field.
    std::array<uchar, LargestHeaderSize> h{};
    std::memcpy(h.data(), data, headerSize);
    const bool core = headerSize == CoreHeaderSize;

    DibFormat format;
    qint64 width = 0;
    qint64 height = 0;
    int planes = 0;
    quint32 compression = 0;
    quint32 colourCount = 0;
    if (core) {
        width = u16(&h[4]);
        height = u16(&h[6]);
        planes = u16(&h[8]);
        format.bitCount = u16(&h[10]);
    } else {
        width = i32(&h[4]);
        height = i32(&h[8]);
        planes = u16(&h[12]);
        format.bitCount = u16(&h[14]);
        compression = u32(&h[16]);
        colourCount = u32(&h[32]);
    }

    // 1. The geometry.
    if (planes != 1)
        return failed(QStringLiteral("the plane count is %1, not 1").arg(planes));
    if (width <= 0)
        return failed(QStringLiteral("the width is zero or negative"));
    if (height == 0)
        return failed(QStringLiteral("the height is zero"));
    if (height == INT_MIN)
        return failed(QStringLiteral("the height is INT_MIN, which has no top-down size"));
    format.topDown = height < 0;
    height = qAbs(height);

    // 2. The pixel form.
    if (headerSize == Os2HeaderSize && (compression == Os2Huffman || compression == Os2Rle24))
        return failed(QStringLiteral("OS/2 Huffman and RLE24 bitmaps are not supported"));
    format.compression = DibCompression(compression);
    if (format.compression == DibCompression::Jpeg || format.compression == DibCompression::Png)
        return failed(QStringLiteral("bitmaps holding a JPEG or PNG picture are not supported"));
    if (!bitCountFits(format.bitCount, format.compression))
        return failed(QStringLiteral("%1 bits a pixel with compression %2 is no bitmap form")
                          .arg(format.bitCount)
                          .arg(compression));
    const bool rle = format.compression == DibCompression::Rle8
        || format.compression == DibCompression::Rle4;
    if (rle && format.topDown)
        return failed(QStringLiteral("a run-length coded bitmap cannot be top-down"));

    // 3. The size, before anything is allocated for it.
    if (width * height > MaxPicturePixels)
        return failed(QStringLiteral("%1 x %2 pixels is more than we decode").arg(width).arg(height));
    if (width > MaxBitmapRowPixels)
        return failed(QStringLiteral("rows of %1 pixels are more than we decode").arg(width));
    format.width = int(width);
    format.height = int(height);
    format.stride = (width * format.bitCount + 31) / 32 * 4;

    // 4. The masks: after an INFO header, inside the later ones.
    qint64 tableOffset = headerSize;
    if (format.compression == DibCompression::BitFields
        || format.compression == DibCompression::AlphaBitFields) {
        if (headerSize == InfoHeaderSize) {
            const int maskCount = format.compression == DibCompression::AlphaBitFields ? 4 : 3;
            if (info.size() < tableOffset + 4 * maskCount)
                return failed(QStringLiteral("the colour masks run into the pixel data"));
            for (int i = 0; i < maskCount; ++i)
                format.masks[i] = u32(data + tableOffset + 4 * i);
            tableOffset += 4 * maskCount;
        } else if (headerSize >= V2HeaderSize && headerSize != Os2HeaderSize) {
            for (int i = 0; i < 4; ++i)
                format.masks[i] = u32(&h[40 + 4 * i]); // alpha reads 0 from a V2 header
        } else {
            return failed(QStringLiteral("a header of %1 bytes has no colour masks").arg(headerSize));
        }
        const QString maskError = checkMasks(format.masks, format.bitCount);
        if (!maskError.isEmpty())
            return failed(maskError);
    } else if (format.bitCount == 16) {
        format.masks = {0x7c00, 0x03e0, 0x001f, 0};
    } else if (format.bitCount == 32) {
        format.masks = {0xff0000, 0xff00, 0xff, 0};
    }

    // 5. The colour table, of RGBTRIPLEs after a core header, RGBQUADs
    //    (blue, green, red, unused) after the others.
    if (format.bitCount <= 8) {
        const int entrySize = core ? 3 : 4;
        const qint64 available = (info.size() - tableOffset) / entrySize;
        const qint64 full = qint64(1) << format.bitCount;
        qint64 count = 0;
        if (core) {
            // A core header has no count: writers of a short table let the
            // pixel data offset say where it ends.
            count = std::min(full, available);
        } else {
            count = colourCount == 0 ? full : colourCount;
            if (count > available)
                return failed(QStringLiteral("the colour table of %1 entries runs into the pixel data")
                                  .arg(count));
        }
        format.colours.fill(qRgb(0, 0, 0));
        const uchar *entry = data + tableOffset;
        for (qint64 i = 0; i < std::min<qint64>(count, 256); ++i, entry += entrySize)
            format.colours[i] = qRgb(entry[2], entry[1], entry[0]);
    }
    return format;
}
