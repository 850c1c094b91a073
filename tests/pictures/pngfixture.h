#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QtEndian>

#include <array>

// PNG files made in tests: what Qt writes, with chunks put in after the
// header (IHDR) where a test needs them.

inline quint32 pngCrc(QByteArrayView bytes)
{
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    quint32 c = 0xFFFFFFFFu;
    for (const char b : bytes)
        c = table[(c ^ quint8(b)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

inline QByteArray pngChunk(const char type[4], const QByteArray &data)
{
    QByteArray chunk(4, '\0');
    qToBigEndian(quint32(data.size()), chunk.data());
    const QByteArray body = QByteArray(type, 4) + data;
    chunk += body;
    QByteArray crc(4, '\0');
    qToBigEndian(pngCrc(body), crc.data());
    return chunk + crc;
}

inline QByteArray pngOf(const QImage &image, const QByteArray &chunksAfterHeader = {})
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    constexpr qsizetype AfterHeader = 8 + 25; // the signature, then IHDR
    return png.left(AfterHeader) + chunksAfterHeader + png.mid(AfterHeader);
}

// An eXIf chunk whose only tag is the orientation.
inline QByteArray exifChunk(int orientation)
{
    QByteArray tiff("MM\0*\0\0\0\x08", 8);
    tiff += QByteArray("\0\x01\x01\x12\0\x03\0\0\0\x01", 10);
    tiff += char(0), tiff += char(orientation), tiff += QByteArray(2, '\0');
    tiff += QByteArray(4, '\0'); // no next IFD
    return pngChunk("eXIf", tiff);
}
