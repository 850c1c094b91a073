#include "dibdecoder.h"

#include "bytesource.h"
#include "colour/colourprofile.h"
#include "dibformat.h"
#include "dibrle.h"
#include "heldsize.h"
#include "picturerows.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr qsizetype FileHeaderSize = 14;
// The most of a BITMAPINFO read: the largest header, four masks and a
// colour table of 65536 entries (only 256 are ever used, but writers may
// declare more, and the table must fit before the pixel data). A gap after
// it, up to the pixel data, is skipped unread.
constexpr qsizetype MaxInfoBytes = 124 + 4 * 4 + 65536 * 4;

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

// Pixels of Bits bits, packed from the top bit of each byte down: a byte at
// a time, its pixels unrolled (a picture of 300 megapixels has them all
// unpacked).
template<int Bits>
void unpackPacked(const uchar *in, QRgb *out, int width, const QRgb *colours)
{
    constexpr int PerByte = 8 / Bits;
    constexpr uint Mask = (1u << Bits) - 1;
    const int whole = width / PerByte;
    for (int i = 0; i < whole; ++i, out += PerByte) {
        const uint byte = in[i];
        for (int k = 0; k < PerByte; ++k)
            out[k] = colours[(byte >> (8 - Bits * (k + 1))) & Mask];
    }
    const int rest = width - whole * PerByte;
    for (int k = 0; k < rest; ++k)
        out[k] = colours[(in[whole] >> (8 - Bits * (k + 1))) & Mask];
}

void unpackIndexed(const uchar *in, QRgb *out, const DibFormat &format)
{
    switch (format.bitCount) {
    case 1:
        return unpackPacked<1>(in, out, format.width, format.colours.data());
    case 2:
        return unpackPacked<2>(in, out, format.width, format.colours.data());
    case 4:
        return unpackPacked<4>(in, out, format.width, format.colours.data());
    default:
        return unpackPacked<8>(in, out, format.width, format.colours.data());
    }
}

// Premultiplied pixels made straight, as the rows are taken. A colour
// brighter than its alpha cannot be premultiplied: it is cut to the alpha.
// Where alpha is 0 the colour stays, for a bitmap whose alpha is empty,
// which shows opaque.
void straightenAlpha(QRgb *row, int width)
{
    for (int x = 0; x < width; ++x) {
        const int a = qAlpha(row[x]);
        if (a > 0 && a < 255)
            row[x] = qUnpremultiply(qRgba(std::min(qRed(row[x]), a), std::min(qGreen(row[x]), a),
                                          std::min(qBlue(row[x]), a), a));
    }
}

void unpackBgr(const uchar *in, QRgb *out, int width)
{
    for (int x = 0; x < width; ++x, in += 3)
        out[x] = qRgb(in[2], in[1], in[0]);
}

// Unpacks the rows of a picture without compression, as they come. A row
// the same as the one before is not unpacked again, only counted: large
// plain areas, and files that are mostly zeros, cost little more than
// reading them.
QString unpackRows(const DibFormat &format, ByteSource &bits, PictureRows &rows, const CancelFlag &cancel)
{
    const ChannelReader red(format.masks[0], 0);
    const ChannelReader green(format.masks[1], 0);
    const ChannelReader blue(format.masks[2], 0);
    const ChannelReader alpha(format.masks[3], 255);

    const qsizetype stride = qsizetype(format.stride);
    std::vector<uchar> raw(static_cast<size_t>(format.stride));
    std::vector<uchar> previous(raw.size());
    qint64 unwritten = 0; // rows read but not yet handed on: the last one unpacked and its repeats
    for (int row = 0; row < format.height; ++row) {
        if (cancel.cancelled())
            return QStringLiteral("cancelled");
        if (bits.read(reinterpret_cast<char *>(raw.data()), stride) != stride)
            return QStringLiteral("the pixel data is cut short");
        if (unwritten > 0 && raw == previous) {
            ++unwritten;
            continue;
        }
        rows.commit(unwritten);
        unwritten = 1;
        std::swap(raw, previous);

        const uchar *in = previous.data();
        QRgb *out = rows.row();
        switch (format.bitCount) {
        case 24:
            unpackBgr(in, out, format.width);
            break;
        case 16:
        case 32:
            for (int x = 0; x < format.width; ++x) {
                const quint32 pixel = format.bitCount == 16 ? qFromLittleEndian<quint16>(in + 2 * x)
                                                            : qFromLittleEndian<quint32>(in + 4 * x);
                out[x] = qRgba(red(pixel), green(pixel), blue(pixel), alpha(pixel));
            }
            if (format.premultiplied)
                straightenAlpha(out, format.width);
            break;
        default:
            unpackIndexed(in, out, format);
            break;
        }
    }
    rows.commit(unwritten);
    return {};
}

// The pixel data of a checked format into a picture of the target size.
DecodeResult decodeRows(const DibFormat &format, ByteSource &bits, QSize target, const CancelFlag &cancel)
{
    const bool rle = format.compression == DibCompression::Rle8 || format.compression == DibCompression::Rle4;
    // The size field of the header is often wrong or 0; the rows decide.
    if (!rle && format.stride * format.height > bits.size() - bits.position())
        return DecodeResult::failure(QStringLiteral("the pixel data is cut short"));

    if (cancel.cancelled())
        return DecodeResult::failure(QStringLiteral("cancelled"));
    const QSize size(format.width, format.height);
    PictureRows rows(size, format.width, target, {.alpha = format.masks[3] != 0, .bottomUp = !format.topDown});
    if (!rows.ok())
        return DecodeResult::failure(QStringLiteral("not enough memory for the picture"));
    const QString error = rle ? expandDibRle(format, bits, rows, cancel) : unpackRows(format, bits, rows, cancel);
    if (!error.isEmpty())
        return DecodeResult::failure(error);
    return {rows.take(), {}};
}

} // namespace

DecodeResult decodeDib(QByteArrayView info, QByteArrayView bits)
{
    const DibFormat format = readDibFormat(info);
    if (!format.ok())
        return DecodeResult::failure(format.error);
    MemoryByteSource source(bits);
    return decodeRows(format, source, QSize(format.width, format.height), CancelFlag::never());
}

DecodeResult decodeDib(QByteArrayView info, ByteSource &bits, QSize target, bool premultipliedAlpha,
                       const CancelFlag &cancel)
{
    DibFormat format = readDibFormat(info);
    if (!format.ok())
        return DecodeResult::failure(format.error);
    if (premultipliedAlpha && format.bitCount == 32 && format.compression == DibCompression::Rgb) {
        format.masks[3] = 0xff000000;
        format.premultiplied = true;
    }
    const QSize natural(format.width, format.height);
    return decodeRows(format, bits, target.isEmpty() ? natural : target.boundedTo(natural), cancel);
}


DecodeResult decodeDibBlock(QByteArrayView block, qsizetype bitsOffset)
{
    if (bitsOffset < 0 || bitsOffset > block.size())
        return DecodeResult::failure(QStringLiteral("the pixel data starts past the end"));
    return decodeDib(block.first(bitsOffset), block.sliced(bitsOffset));
}

DecodeResult decodeBmpFile(QByteArrayView file)
{
    MemoryByteSource source(file);
    ScaledDecodeResult decoded = decodeBmp(source, QSize());
    return {std::move(decoded.image), std::move(decoded.error)};
}

namespace {

// The colours a V4 or V5 header describes: calibrated endpoints and gammas,
// or (V5) a profile embedded at an offset from the header's start, read
// from info when it lies there, or from the file past the pixels. A linked
// profile names a file elsewhere, which is never opened.
QByteArray bmpColourProfile(QByteArrayView info, ByteSource &file)
{
    const auto u32 = [&info](qsizetype at) { return qFromLittleEndian<quint32>(info.data() + at); };
    if (info.size() < 108 || u32(0) < 108)
        return {};
    const quint32 type = u32(56);
    if (type == 0) { // calibrated RGB
        double xyz[9];
        for (int i = 0; i < 9; ++i)
            xyz[i] = double(u32(60 + 4 * i)) / double(1 << 30);
        const double gamma[3] = {u32(96) / 65536.0, u32(100) / 65536.0, u32(104) / 65536.0};
        return rgbProfileFromXyz(xyz, xyz + 3, xyz + 6, gamma);
    }
    if (type != 0x4D424544 || info.size() < 124 || u32(0) < 124) // "MBED"
        return {};
    const qint64 at = FileHeaderSize + qint64(u32(112));
    const qint64 size = u32(116);
    if (size <= 0 || size > MaxProfileBytes)
        return {};
    if (at + size <= FileHeaderSize + info.size())
        return info.sliced(at - FileHeaderSize, size).toByteArray();
    if (at < file.position() || !file.skip(at - file.position()))
        return {};
    QByteArray profile(size, Qt::Uninitialized);
    return file.read(profile.data(), size) == size ? profile : QByteArray();
}

} // namespace

ScaledDecodeResult decodeBmp(ByteSource &file, QSize cover, const CancelFlag &cancel)
{
    // BITMAPFILEHEADER: "BM", bfSize, two reserved words, bfOffBits. bfSize
    // decides nothing: OS/2 writers put the size of the headers there, and
    // the data is checked against the real length anyway.
    uchar header[FileHeaderSize];
    if (file.read(reinterpret_cast<char *>(header), FileHeaderSize) != FileHeaderSize || header[0] != 'B'
        || header[1] != 'M')
        return ScaledDecodeResult::failure(QStringLiteral("the file does not begin with \"BM\""));
    const quint32 bitsOffset = qFromLittleEndian<quint32>(header + 10);
    if (bitsOffset > quint64(file.size()))
        return ScaledDecodeResult::failure(QStringLiteral("the pixel data starts past the end of the file"));
    if (bitsOffset < FileHeaderSize)
        return ScaledDecodeResult::failure(QStringLiteral("the pixel data starts inside the file header"));

    // The BITMAPINFO ends where the pixel data begins.
    QByteArray info(std::min<qsizetype>(bitsOffset - FileHeaderSize, MaxInfoBytes), Qt::Uninitialized);
    info.truncate(file.read(info.data(), info.size()));
    const DibFormat format = readDibFormat(info);
    if (!format.ok())
        return ScaledDecodeResult::failure(format.error);
    if (!file.skip(bitsOffset - FileHeaderSize - info.size()))
        return ScaledDecodeResult::failure(QStringLiteral("the pixel data starts past the end of the file"));

    const QSize natural(format.width, format.height);
    DecodeResult decoded = decodeRows(format, file, sizeToHold(natural, cover), cancel);
    if (!decoded.ok())
        return ScaledDecodeResult::failure(decoded.error);
    ScaledDecodeResult result{std::move(decoded.image), natural, {}};
    result.colourProfile = bmpColourProfile(info, file);
    return result;
}
