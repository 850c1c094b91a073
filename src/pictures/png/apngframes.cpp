/*
 * Plays an animated PNG by turning each frame into a PNG of its own and drawing it onto a canvas
 * kept across calls. openApngFrames checks the signature and the chunks before the first IDAT for
 * the canvas size and play count, then start gathers the header and the palette and transparency
 * chunks every frame reuses. Each next has findFrame move the shared ChunkReader to the following
 * fcTL, starting a new round when one ends, then collects that frame's data chunks, decodes them
 * and composites the result. The reader's position, the canvas and the pending disposal carry from
 * one next to the following one, so frames only come in order.
 */
#include "apngframes.h"

#include <png.h>
#include <zlib.h>

#include <QPainter>
#include <QRect>

#include <cstring>

namespace {

constexpr char Signature[] = "\x89PNG\r\n\x1a\n";
// Chunks start right after this many leading bytes; ChunkReader and openApngFrames both begin
// there.
constexpr qsizetype SignatureBytes = 8;

quint32 bigEndian32(const char *bytes)
{
    const auto *b = reinterpret_cast<const unsigned char *>(bytes);
    // Bytes are widened through unsigned char so a byte of 0x80 or more does not sign-extend into
    // the upper bits.
    return quint32(b[0]) << 24 | quint32(b[1]) << 16 | quint32(b[2]) << 8 | quint32(b[3]);
}

quint16 bigEndian16(const char *bytes)
{
    const auto *b = reinterpret_cast<const unsigned char *>(bytes);
    return quint16(b[0] << 8 | b[1]);
}

void appendBigEndian32(QByteArray &out, quint32 value)
{
    const char bytes[4] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
    out.append(bytes, 4);
}

// A chunk of its type and data, with its length and checksum.
void appendChunk(QByteArray &out, const char *type, QByteArrayView data)
{
    appendBigEndian32(out, quint32(data.size()));
    // The checksum covers the type and the data but not the length, so it is computed from the
    // type's offset onward.
    const qsizetype start = out.size();
    out.append(type, 4);
    out.append(data);
    const auto *checked = reinterpret_cast<const Bytef *>(out.constData() + start);
    appendBigEndian32(out, quint32(crc32(0, checked, uInt(out.size() - start))));
}

struct Chunk
{
    QByteArrayView type;
    QByteArrayView data;
    QByteArrayView whole; // length, type, data and checksum
};

// The chunks of a PNG file, front to back; stops at a chunk the file cuts
// short.
class ChunkReader
{
public:
    explicit ChunkReader(QByteArrayView file) : m_file(file) {}
    void rewind(qsizetype at) { m_at = at; }
    qsizetype position() const { return m_at; }

    bool next(Chunk &chunk)
    {
        // Every chunk takes at least 12 bytes (length, type, checksum), so fewer left means the
        // file ends here.
        if (m_file.size() - m_at < 12)
            return false;
        const quint32 length = bigEndian32(m_file.data() + m_at);
        // Compared against what remains after the 12 fixed bytes rather than adding to m_at, so a
        // huge claimed length cannot overflow; with 32 bytes left, a length above 20 stops the
        // reader.
        if (length > quint32(m_file.size() - m_at - 12))
            return false;
        chunk.type = m_file.sliced(m_at + 4, 4);
        chunk.data = m_file.sliced(m_at + 8, length);
        chunk.whole = m_file.sliced(m_at, 12 + qsizetype(length));
        m_at += 12 + qsizetype(length);
        return true;
    }

private:
    QByteArrayView m_file;
    // Starts past the signature, so a fresh reader's first chunk is IHDR.
    qsizetype m_at = SignatureBytes;
};

// A frame control chunk: where the frame goes, how long it stays, what is
// done with it after, and how it is put down.
struct FrameControl
{
    QRect place;
    int durationMs = 0;
    int dispose = 0; // 0 none, 1 to transparent, 2 to the canvas before
    int blend = 0;   // 0 replaces, 1 over
};

bool readFrameControl(QByteArrayView data, FrameControl &control)
{
    if (data.size() < 26)
        return false;
    const char *d = data.data();
    // The four bytes at the start are the sequence number, which is skipped; every field read here
    // is big-endian as the format lays it out.
    const quint32 width = bigEndian32(d + 4), height = bigEndian32(d + 8);
    const quint32 x = bigEndian32(d + 12), y = bigEndian32(d + 16);
    // The bound of 65536 keeps each value well inside int; findFrame also requires the place to
    // fit the canvas.
    if (width == 0 || height == 0 || width > 1u << 16 || height > 1u << 16 || x > 1u << 16 || y > 1u << 16)
        return false;
    control.place = QRect(int(x), int(y), int(width), int(height));
    const int numerator = bigEndian16(d + 20);
    // A zero denominator counts as 100, so a delay of 7/0 becomes 70 ms before frameDurationMs; a
    // delay of 1/10 becomes 100 ms.
    const int denominator = bigEndian16(d + 22) ? bigEndian16(d + 22) : 100;
    control.durationMs = frameDurationMs(numerator * 1000 / denominator);
    control.dispose = static_cast<unsigned char>(d[24]);
    control.blend = static_cast<unsigned char>(d[25]);
    // Dispose and blend values outside the known ones make the frame unreadable, which ends the
    // animation.
    return control.dispose <= 2 && control.blend <= 1;
}

class ApngFrames : public FrameSource
{
public:
    ApngFrames(QByteArray file, QSize canvas, int plays, qsizetype firstChunk)
        : m_file(std::move(file)), m_chunks(m_file), m_canvasSize(canvas), m_firstChunk(firstChunk)
    {
        // A play count of 0 leaves m_playsLeft empty, which findFrame treats as playing for ever.
        if (plays > 0)
            m_playsLeft = plays;
    }

    // The chunks every frame's PNG takes from the file.
    bool start()
    {
        m_chunks.rewind(SignatureBytes);
        Chunk chunk;
        while (m_chunks.next(chunk)) {
            // Only the chunks before the first IDAT or IEND are gathered, so a PLTE or tRNS after
            // the picture data is never shared with frames.
            if (chunk.type == "IHDR")
                m_header = chunk.data;
            else if (chunk.type == "PLTE" || chunk.type == "tRNS")
                m_shared.append(chunk.whole);
            else if (chunk.type == "IDAT" || chunk.type == "IEND")
                break;
        }
        m_canvas = QImage(m_canvasSize, QImage::Format_ARGB32_Premultiplied);
        // The 13-byte check also guarantees that next can slice the 5 bytes after width and height
        // from m_header.
        if (m_header.size() != 13 || m_canvas.isNull())
            return false;
        startRound();
        return true;
    }

    std::optional<Frame> next(const CancelFlag &cancel) override
    {
        FrameControl control;
        if (!findFrame(control, cancel))
            return std::nullopt;
        // The frame's data: IDAT for the first frame when the picture is
        // one, fdAT (after a sequence number) for the others.
        QByteArray png(Signature, SignatureBytes);
        QByteArray header;
        appendBigEndian32(header, quint32(control.place.width()));
        appendBigEndian32(header, quint32(control.place.height()));
        // Each frame's IHDR keeps the file's bit depth, colour type and other fields but takes the
        // frame's own width and height.
        header.append(m_header.sliced(8));
        appendChunk(png, "IHDR", header);
        for (const QByteArrayView shared : m_shared)
            png.append(shared);
        Chunk chunk;
        // The position before each chunk is kept so the fcTL or IEND that ends this frame can be
        // read again by findFrame on the next call.
        qsizetype before = m_chunks.position();
        while (m_chunks.next(chunk)) {
            if (cancel.cancelled())
                return std::nullopt;
            if (chunk.type == "IDAT")
                m_seenIdat = true;
            // A plain IDAT belongs to the frame only when an fcTL came before the picture's data;
            // otherwise it is the still image and is skipped.
            if (chunk.type == "IDAT" && m_idatIsFrame)
                png.append(chunk.whole);
            else if (chunk.type == "fdAT" && chunk.data.size() > 4)
                appendChunk(png, "IDAT", chunk.data.sliced(4));
            else if (chunk.type == "fcTL" || chunk.type == "IEND") {
                m_chunks.rewind(before); // the next frame starts here
                break;
            }
            before = m_chunks.position();
        }
        appendChunk(png, "IEND", {});
        const QImage pixels = decodePng(png, control.place.size());
        if (pixels.isNull())
            return std::nullopt;

        // The previous frame's disposal is applied only now, after the new frame decoded, so a
        // frame that fails to decode leaves the canvas as it was.
        dispose();
        if (control.dispose == 2 && m_framesThisRound > 0)
            m_saved = m_canvas.copy(control.place);
        // A first frame asking to restore has nothing before it to restore, so it is cleared to
        // transparent instead.
        m_disposal = {control.place, m_framesThisRound == 0 && control.dispose == 2 ? 1 : control.dispose};
        QPainter painter(&m_canvas);
        // Blend 0 copies the frame's pixels, alpha included, over the area; blend 1 draws them
        // over what is there.
        painter.setCompositionMode(control.blend == 0 ? QPainter::CompositionMode_Source
                                                      : QPainter::CompositionMode_SourceOver);
        painter.drawImage(control.place.topLeft(), pixels);
        painter.end();
        ++m_framesThisRound;
        return Frame{m_canvas, control.durationMs};
    }

private:
    void startRound()
    {
        m_chunks.rewind(m_firstChunk);
        m_canvas.fill(Qt::transparent);
        m_framesThisRound = 0;
        m_disposal = {};
        m_saved = QImage();
        m_idatIsFrame = false;
        m_seenIdat = false;
    }

    // Moves to the next frame control chunk, round again at the end when
    // the file asks; false when the animation ends.
    bool findFrame(FrameControl &control, const CancelFlag &cancel)
    {
        Chunk chunk;
        for (;;) {
            if (cancel.cancelled())
                return false;
            // The end of a round is the end of the chunks or IEND, whichever comes first.
            if (!m_chunks.next(chunk) || chunk.type == "IEND") {
                // A single frame is a still picture: nothing plays.
                if (m_framesThisRound < 2 || (m_playsLeft && --*m_playsLeft == 0))
                    return false;
                startRound();
                continue;
            }
            if (chunk.type == "IDAT")
                m_seenIdat = true;
            if (chunk.type != "fcTL")
                continue;
            // A frame placed outside the canvas stops the animation rather than being clipped.
            if (!readFrameControl(chunk.data, control) || !QRect(QPoint(), m_canvasSize).contains(control.place))
                return false;
            // A frame control before the picture's data makes the picture
            // the first frame.
            m_idatIsFrame = !m_seenIdat;
            return true;
        }
    }

    // What the frame before asked to be done with its part once shown.
    void dispose()
    {
        // Mode 0 leaves the canvas as the frame left it.
        if (m_disposal.mode == 0)
            return;
        QPainter painter(&m_canvas);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        if (m_disposal.mode == 1)
            painter.fillRect(m_disposal.place, Qt::transparent);
        else if (!m_saved.isNull())
            painter.drawImage(m_disposal.place.topLeft(), m_saved);
        painter.end();
        m_saved = QImage();
        m_disposal = {};
    }

    static QImage decodePng(const QByteArray &png, QSize size)
    {
        png_image image;
        std::memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_memory(&image, png.constData(), size_t(png.size())))
            return {};
        image.format = PNG_FORMAT_BGRA; // QRgb's order in memory
        QImage pixels;
        // A frame whose decoded size differs from its fcTL's size is refused, so the pixels always
        // match the place they are drawn to.
        if (QSize(int(image.width), int(image.height)) == size)
            pixels = QImage(size, QImage::Format_ARGB32);
        if (pixels.isNull()) {
            png_image_free(&image);
            return {};
        }
        if (!png_image_finish_read(&image, nullptr, pixels.bits(), png_int_32(pixels.bytesPerLine()), nullptr))
            return {};
        return pixels.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }

    struct Disposal
    {
        QRect place;
        int mode = 0;
    };

    // Every QByteArrayView in this class points into m_file, so it must outlive them and must not
    // be changed.
    QByteArray m_file;
    ChunkReader m_chunks;
    QSize m_canvasSize;
    qsizetype m_firstChunk;
    QByteArrayView m_header;
    QList<QByteArrayView> m_shared;
    QImage m_canvas;
    QImage m_saved; // the part a frame that restores the canvas covers
    Disposal m_disposal;
    int m_framesThisRound = 0;
    bool m_idatIsFrame = false;
    bool m_seenIdat = false;
    std::optional<int> m_playsLeft; // none: for ever
};

} // namespace

std::unique_ptr<FrameSource> openApngFrames(QByteArray file)
{
    if (file.size() < SignatureBytes || std::memcmp(file.constData(), Signature, SignatureBytes) != 0)
        return nullptr;
    ChunkReader chunks(file);
    Chunk chunk;
    QSize canvas;
    int plays = -1;
    // Only chunks before the first IDAT are read, as IHDR and acTL must come before the picture's
    // data.
    while (chunks.next(chunk) && chunk.type != "IDAT") {
        if (chunk.type == "IHDR" && chunk.data.size() == 13)
            canvas = QSize(int(qMin<quint32>(bigEndian32(chunk.data.data()), 1u << 20)),
                           int(qMin<quint32>(bigEndian32(chunk.data.data() + 4), 1u << 20)));
        else if (chunk.type == "acTL" && chunk.data.size() == 8)
            plays = int(qMin<quint32>(bigEndian32(chunk.data.data() + 4), 1'000'000));
    }
    // An empty canvas, a missing acTL or a canvas above MaxAnimationCanvasPixels gives null, as
    // does a start that fails.
    if (plays < 0 || canvas.isEmpty() || qint64(canvas.width()) * canvas.height() > MaxAnimationCanvasPixels)
        return nullptr;
    auto frames = std::make_unique<ApngFrames>(std::move(file), canvas, plays, SignatureBytes);
    if (!frames->start())
        return nullptr;
    return frames;
}
