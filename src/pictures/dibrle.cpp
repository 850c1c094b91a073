#include "dibrle.h"

#include "bytesource.h"
#include "dibformat.h"
#include "picturerows.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// The escape codes that follow a zero count.
constexpr uint EndOfLine = 0;
constexpr uint EndOfBitmap = 1;
constexpr uint Delta = 2;

// Serves the stream a few bytes at a time from chunks of the source.
class ChunkReader
{
public:
    explicit ChunkReader(ByteSource &source) : m_source(source) {}

    // The next count bytes (at most 256), or null if the data ends first.
    const uchar *take(qsizetype count)
    {
        if (m_end - m_next < count) {
            std::memmove(m_chunk.data(), m_chunk.data() + m_next, size_t(m_end - m_next));
            m_end -= m_next;
            m_next = 0;
            m_end += m_source.read(reinterpret_cast<char *>(m_chunk.data()) + m_end, qint64(m_chunk.size()) - m_end);
            if (m_end < count)
                return nullptr;
        }
        const uchar *bytes = m_chunk.data() + m_next;
        m_next += count;
        return bytes;
    }

private:
    ByteSource &m_source;
    std::array<uchar, 64 * 1024> m_chunk;
    qsizetype m_next = 0;
    qsizetype m_end = 0;
};

// The rows as the stream builds them, bottom first. Rows the stream
// leaves untouched are not built one by one but handed on together.
class RleRows
{
public:
    RleRows(const DibFormat &format, PictureRows &rows)
        : m_rows(rows), m_width(format.width), m_height(format.height), m_background(format.colours[0])
    {
    }

    bool complete() const { return m_y >= m_height; }
    qint64 y() const { return m_y; }

    // The current row, to write pixels into.
    QRgb *row()
    {
        if (!m_touched) {
            flushUntouched();
            std::fill_n(m_rows.row(), m_width, m_background);
            m_touched = true;
        }
        return m_rows.row();
    }

    // Moves up by count rows; the current one is done.
    void moveUp(qint64 count)
    {
        count = std::min(count, m_height - m_y);
        if (m_touched) {
            m_rows.commit(1);
            m_touched = false;
            ++m_y;
            --count;
        }
        m_untouched += count;
        m_y += count;
    }

    // Every row not yet handed on, the current one included.
    void finish() { moveUp(m_height - m_y); flushUntouched(); }

private:
    void flushUntouched()
    {
        if (m_untouched == 0)
            return;
        std::fill_n(m_rows.row(), m_width, m_background);
        m_rows.commit(m_untouched);
        m_untouched = 0;
    }

    PictureRows &m_rows;
    qint64 m_width;
    qint64 m_height;
    QRgb m_background;
    qint64 m_y = 0;          // counted from the bottom
    qint64 m_untouched = 0;  // rows below m_y not yet handed on
    bool m_touched = false;  // whether the row at m_y has been started
};

} // namespace

QString expandDibRle(const DibFormat &format, ByteSource &bits, PictureRows &rows, const CancelFlag &cancel)
{
    const bool rle4 = format.bitCount == 4;
    ChunkReader in(bits);
    RleRows out(format, rows);
    const QString endsEarly = QStringLiteral("the RLE data ends before its end-of-bitmap code");
    const QString pastRow = QStringLiteral("an RLE run passes the end of a row");

    qint64 x = 0;
    while (!out.complete()) {
        const uchar *code = in.take(2);
        if (!code)
            return endsEarly;
        const uint count = code[0];
        const uint value = code[1];

        if (count > 0) {
            // An encoded run: one index, or two alternating in RLE4.
            if (x + count > format.width)
                return pastRow;
            QRgb *pixels = out.row() + x;
            for (uint i = 0; i < count; ++i)
                pixels[i] = format.colours[rle4 ? (i % 2 ? value & 0xf : value >> 4) : value];
            x += count;
            continue;
        }

        switch (value) {
        case EndOfLine:
            if (cancel.cancelled())
                return QStringLiteral("cancelled");
            x = 0;
            out.moveUp(1);
            break;
        case EndOfBitmap:
            out.finish();
            return {};
        case Delta: {
            const uchar *move = in.take(2);
            if (!move)
                return endsEarly;
            x += move[0];
            if (x > format.width || out.y() + move[1] > format.height)
                return QStringLiteral("an RLE move leaves the picture");
            if (move[1] > 0) {
                if (cancel.cancelled())
                    return QStringLiteral("cancelled");
                out.moveUp(move[1]);
            }
            break;
        }
        default: {
            // An absolute run of value indexes, padded to a 16-bit boundary.
            const qint64 bytes = rle4 ? (value + 1) / 2 : value;
            const uchar *indexes = in.take((bytes + 1) & ~qint64(1));
            if (!indexes)
                return endsEarly;
            if (x + value > format.width)
                return pastRow;
            QRgb *pixels = out.row() + x;
            for (uint i = 0; i < value; ++i)
                pixels[i] = format.colours[rle4 ? (i % 2 ? indexes[i / 2] & 0xf : indexes[i / 2] >> 4) : indexes[i]];
            x += value;
            break;
        }
        }
    }
    // The moves passed the top row: nothing after can land in the picture.
    out.finish();
    return {};
}
