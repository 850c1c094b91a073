#include "dibrle.h"

#include "dibformat.h"

namespace {

// The escape codes that follow a zero count.
constexpr uint EndOfLine = 0;
constexpr uint EndOfBitmap = 1;
constexpr uint Delta = 2;

} // namespace

DecodeResult expandDibRle(const DibFormat &format, QByteArrayView bits)
{
    QImage image(format.width, format.height, QImage::Format_RGB32);
    if (image.isNull())
        return DecodeResult::failure(QStringLiteral("not enough memory for the picture"));
    image.fill(format.colours[0]);

    const bool rle4 = format.bitCount == 4;
    const auto *p = reinterpret_cast<const uchar *>(bits.data());
    const auto *const end = p + bits.size();
    const auto endsEarly = [] {
        return DecodeResult::failure(QStringLiteral("the RLE data ends before its end-of-bitmap code"));
    };
    const auto pastRow = [] {
        return DecodeResult::failure(QStringLiteral("an RLE run passes the end of a row"));
    };

    // x and y count from the bottom left corner; y may pass the top row by
    // end-of-line codes, but no pixel may be written there.
    qint64 x = 0;
    qint64 y = 0;
    const auto row = [&] {
        return reinterpret_cast<QRgb *>(image.scanLine(format.height - 1 - int(y)));
    };
    for (;;) {
        if (end - p < 2)
            return endsEarly();
        const uint count = p[0];
        const uint value = p[1];
        p += 2;

        if (count > 0) {
            // An encoded run: one index, or two alternating in RLE4.
            if (y >= format.height || x + count > format.width)
                return pastRow();
            QRgb *out = row() + x;
            for (uint i = 0; i < count; ++i)
                out[i] = format.colours[rle4 ? (i % 2 ? value & 0xf : value >> 4) : value];
            x += count;
            continue;
        }

        switch (value) {
        case EndOfLine:
            x = 0;
            ++y;
            break;
        case EndOfBitmap:
            return {image, {}};
        case Delta:
            if (end - p < 2)
                return endsEarly();
            x += p[0];
            y += p[1];
            p += 2;
            if (x > format.width || y > format.height)
                return DecodeResult::failure(QStringLiteral("an RLE move leaves the picture"));
            break;
        default: {
            // An absolute run of value indexes, padded to a 16-bit boundary.
            const qint64 bytes = rle4 ? (value + 1) / 2 : value;
            const qint64 padded = (bytes + 1) & ~qint64(1);
            if (end - p < padded)
                return endsEarly();
            if (y >= format.height || x + value > format.width)
                return pastRow();
            QRgb *out = row() + x;
            for (uint i = 0; i < value; ++i)
                out[i] = format.colours[rle4 ? (i % 2 ? p[i / 2] & 0xf : p[i / 2] >> 4) : p[i]];
            p += padded;
            x += value;
            break;
        }
        }
    }
}
