#include "dibdecoder.h"

#include "dibformat.h"
#include "dibrle.h"

#include <QtEndian>

#include <vector>

namespace {

constexpr qsizetype FileHeaderSize = 14;

// Scales one channel of a 16 or 32-bit pixel to 8 bits by its mask, so
// that the whitest value is 255 whatever the channel's width (bit
// replication would leave 5 bits at 248). A channel wider than 16 bits is
// cut to its top 16 first, which keeps the table small.
class ChannelReader
{
public:
    ChannelReader(quint32 mask, uchar absent)
        : m_mask(mask), m_absent(absent)
    {
        if (mask == 0)
            return;
        m_shift = qCountTrailingZeroBits(mask);
        const int bits = qPopulationCount(mask);
        m_drop = bits > 16 ? bits - 16 : 0;
        const quint32 top = (quint32(1) << (bits - m_drop)) - 1;
        m_table.resize(top + 1);
        for (quint32 v = 0; v <= top; ++v)
            m_table[v] = uchar((v * 255 + top / 2) / top);
    }

    bool present() const { return m_mask != 0; }

    uchar operator()(quint32 pixel) const
    {
        if (m_mask == 0)
            return m_absent;
        return m_table[((pixel & m_mask) >> m_shift) >> m_drop];
    }

private:
    quint32 m_mask;
    uchar m_absent;
    int m_shift = 0;
    int m_drop = 0;
    std::vector<uchar> m_table;
};

void unpackIndexed(const uchar *in, QRgb *out, const DibFormat &format)
{
    // Pixels are packed from the top bit of each byte down.
    const int bitCount = format.bitCount;
    const int perByte = 8 / bitCount;
    const uint mask = (1u << bitCount) - 1;
    for (int x = 0; x < format.width; ++x) {
        const int shift = 8 - bitCount * (x % perByte + 1);
        out[x] = format.colours[(in[x / perByte] >> shift) & mask];
    }
}

void unpackBgr(const uchar *in, QRgb *out, int width)
{
    for (int x = 0; x < width; ++x, in += 3)
        out[x] = qRgb(in[2], in[1], in[0]);
}

// Unpacks the rows of a picture without compression. Returns the image, or
// a null one if there was no memory for it.
QImage unpackRows(const DibFormat &format, const uchar *bits)
{
    const ChannelReader red(format.masks[0], 0);
    const ChannelReader green(format.masks[1], 0);
    const ChannelReader blue(format.masks[2], 0);
    const ChannelReader alpha(format.masks[3], 255);

    QImage image(format.width, format.height,
                 alpha.present() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (image.isNull())
        return image;

    bool anyAlpha = false;
    for (int row = 0; row < format.height; ++row) {
        const uchar *in = bits + row * format.stride;
        const int line = format.topDown ? row : format.height - 1 - row;
        auto *out = reinterpret_cast<QRgb *>(image.scanLine(line));
        switch (format.bitCount) {
        case 24:
            unpackBgr(in, out, format.width);
            break;
        case 16:
        case 32:
            for (int x = 0; x < format.width; ++x) {
                const quint32 pixel = format.bitCount == 16 ? qFromLittleEndian<quint16>(in + 2 * x)
                                                            : qFromLittleEndian<quint32>(in + 4 * x);
                const uchar a = alpha(pixel);
                anyAlpha = anyAlpha || a != 0;
                out[x] = qRgba(red(pixel), green(pixel), blue(pixel), a);
            }
            break;
        default:
            unpackIndexed(in, out, format);
            break;
        }
    }

    // Many writers declare an alpha mask and leave it all zero: taken at its
    // word, the picture would be invisible.
    if (alpha.present() && !anyAlpha) {
        for (int y = 0; y < image.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                line[x] |= 0xff000000;
        }
        image.reinterpretAsFormat(QImage::Format_RGB32);
    }
    return image;
}

} // namespace

DecodeResult decodeDib(QByteArrayView info, QByteArrayView bits)
{
    const DibFormat format = readDibFormat(info);
    if (!format.ok())
        return DecodeResult::failure(format.error);

    if (format.compression == DibCompression::Rle8 || format.compression == DibCompression::Rle4)
        return expandDibRle(format, bits);

    // The size field of the header is often wrong or 0; the rows decide.
    if (format.stride * format.height > bits.size())
        return DecodeResult::failure(QStringLiteral("the pixel data is cut short"));
    QImage image = unpackRows(format, reinterpret_cast<const uchar *>(bits.data()));
    if (image.isNull())
        return DecodeResult::failure(QStringLiteral("not enough memory for the picture"));
    return {image, {}};
}

DecodeResult decodeDibBlock(QByteArrayView block, qsizetype bitsOffset)
{
    if (bitsOffset < 0 || bitsOffset > block.size())
        return DecodeResult::failure(QStringLiteral("the pixel data starts past the end"));
    return decodeDib(block.first(bitsOffset), block.sliced(bitsOffset));
}

DecodeResult decodeBmpFile(QByteArrayView file)
{
    // BITMAPFILEHEADER: "BM", bfSize, two reserved words, bfOffBits. bfSize
    // decides nothing: OS/2 writers put the size of the headers there, and
    // the data is checked against the real length anyway.
    if (file.size() < FileHeaderSize || file[0] != 'B' || file[1] != 'M')
        return DecodeResult::failure(QStringLiteral("the file does not begin with \"BM\""));
    const quint32 bitsOffset = qFromLittleEndian<quint32>(file.data() + 10);
    if (bitsOffset > quint64(file.size()))
        return DecodeResult::failure(QStringLiteral("the pixel data starts past the end of the file"));
    if (bitsOffset < FileHeaderSize)
        return DecodeResult::failure(QStringLiteral("the pixel data starts inside the file header"));
    return decodeDibBlock(file.sliced(FileHeaderSize), bitsOffset - FileHeaderSize);
}
