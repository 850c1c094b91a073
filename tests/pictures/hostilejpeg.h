#pragma once

// JPEG streams built segment by segment, for the tests, fuzz seeds and
// benchmarks of streams whose claims outrun their data: headers claiming
// huge frames, scans of end-of-band runs that cover millions of blocks in
// a few bytes, hundreds of scans without data, and complete streams whose
// every block costs two bits.

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QtEndian>

class JpegStream
{
public:
    JpegStream() { m_bytes = QByteArray("\xff\xd8", 2); }

    JpegStream &segment(quint8 marker, const QByteArray &payload)
    {
        m_bytes.append(char(0xff));
        m_bytes.append(char(marker));
        char length[2];
        qToBigEndian<quint16>(quint16(payload.size() + 2), length);
        m_bytes.append(length, 2);
        m_bytes.append(payload);
        return *this;
    }

    // Quantisation table 0, every step 1.
    JpegStream &quantTable() { return segment(0xdb, QByteArray(1, '\0') + QByteArray(64, '\1')); }

    // A frame (marker SOF0, SOF2, SOF9, SOF10, ...) of 8-bit components,
    // each sampled 1 x 1 with table 0.
    JpegStream &frame(quint8 marker, QSize size, int components)
    {
        QByteArray payload(1, '\x08');
        char dimensions[4];
        qToBigEndian<quint16>(quint16(size.height()), dimensions);
        qToBigEndian<quint16>(quint16(size.width()), dimensions + 2);
        payload.append(dimensions, 4);
        payload.append(char(components));
        for (int c = 1; c <= components; ++c)
            payload.append(char(c)).append('\x11').append('\0');
        return segment(marker, payload);
    }

    // Huffman table 0 of a class (0 DC, 1 AC) with one code, the one-bit
    // "0", for symbol.
    JpegStream &oneCodeTable(int tableClass, quint8 symbol)
    {
        QByteArray payload(1, char(tableClass << 4));
        payload.append('\1').append(QByteArray(15, '\0')).append(char(symbol));
        return segment(0xc4, payload);
    }

    // A scan header: components 1 .. count, tables 0, spectral selection
    // start .. end, successive approximation high and low.
    JpegStream &scan(int components, int start, int end, int high, int low)
    {
        QByteArray payload(1, char(components));
        for (int c = 1; c <= components; ++c)
            payload.append(char(c)).append('\0');
        payload.append(char(start)).append(char(end)).append(char(high << 4 | low));
        return segment(0xda, payload);
    }

    JpegStream &data(const QByteArray &bytes)
    {
        m_bytes.append(bytes);
        return *this;
    }

    QByteArray end() const { return m_bytes + QByteArray("\xff\xd9", 2); }
    const QByteArray &bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
};

// Entropy-coded data of end-of-band runs over blocks (in an AC scan whose
// table codes EOBRUN 2^14 as "0"): fifteen bits a run of up to 32767
// blocks, padded with ones.
inline QByteArray endOfBandRuns(qint64 blocks)
{
    QByteArray out;
    quint32 pending = 0;
    int bits = 0;
    const auto put = [&](quint32 value, int count) {
        pending = (pending << count) | value;
        bits += count;
        while (bits >= 8) {
            const auto byte = char((pending >> (bits - 8)) & 0xff);
            out.append(byte);
            if (byte == char(0xff))
                out.append('\0');
            bits -= 8;
        }
    };
    for (qint64 left = blocks; left > 0; left -= 32767)
        put(0x3fff, 15); // "0", then 2^14 + 16383
    if (bits)
        put((1u << (8 - bits)) - 1, 8 - bits);
    return out;
}

// The header of an arithmetic-coded stream (SOF9) of 1 or 4 components
// claiming size, with nothing after its scan header.
inline QByteArray arithmeticHeaderClaiming(QSize size, int components)
{
    return JpegStream().quantTable().frame(0xc9, size, components).scan(components, 0, 63, 0, 0).bytes();
}

// An arithmetic-coded progressive stream (SOF10) of size with scans
// headers one after the other, none of them with data.
inline QByteArray arithmeticScansWithoutData(QSize size, int scans)
{
    JpegStream stream;
    stream.quantTable().frame(0xca, size, 1).scan(1, 0, 0, 0, 0);
    for (int i = 1; i < scans; ++i)
        stream.scan(1, 1, 63, 0, 0);
    return stream.end();
}

// A progressive grey stream of size: a DC scan of one bit a block, a first
// AC scan and then refinement scans up to scans in all, each of end-of-band
// runs over the whole picture.
inline QByteArray refinementScansOfEndOfBandRuns(QSize size, int scans)
{
    const qint64 blocks = qint64((size.width() + 7) / 8) * ((size.height() + 7) / 8);
    JpegStream stream;
    stream.quantTable().frame(0xc2, size, 1).oneCodeTable(0, 0x00).oneCodeTable(1, 0xe0);
    stream.scan(1, 0, 0, 0, 0).data(QByteArray((blocks + 7) / 8, '\0'));
    stream.scan(1, 1, 63, 0, 1).data(endOfBandRuns(blocks));
    for (int i = 2; i < scans; ++i)
        stream.scan(1, 1, 63, 1, 0).data(endOfBandRuns(blocks));
    return stream.end();
}

// A progressive grey stream of size whose first scan is an AC scan of
// end-of-band runs: a few hundred bytes that reach every block.
inline QByteArray firstScanOfEndOfBandRuns(QSize size)
{
    const qint64 blocks = qint64((size.width() + 7) / 8) * ((size.height() + 7) / 8);
    return JpegStream()
        .quantTable()
        .frame(0xc2, size, 1)
        .oneCodeTable(1, 0xe0)
        .scan(1, 1, 63, 0, 0)
        .data(endOfBandRuns(blocks))
        .end();
}

// The start of a complete baseline stream of size whose every block costs
// two bits, all of them zero: "no change" and "end of block". The zeros
// (a quarter of a byte a block for each component) and the end are the
// caller's, who may write them as a hole in a file.
inline QByteArray twoBitBlocksHeader(QSize size, int components)
{
    return JpegStream()
        .quantTable()
        .frame(0xc0, size, components)
        .oneCodeTable(0, 0x00)
        .oneCodeTable(1, 0x00)
        .scan(components, 0, 63, 0, 0)
        .bytes();
}

inline qint64 twoBitBlocksDataBytes(QSize size, int components)
{
    const qint64 blocks = qint64((size.width() + 7) / 8) * ((size.height() + 7) / 8) * components;
    return (blocks * 2 + 7) / 8;
}
