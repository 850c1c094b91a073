#include "gifframes.h"

#include "bytesource.h"
#include "giffile.h"

#include <QRect>

#include <cstring>
#include <vector>

namespace {

// The looping extension: an application block naming itself, then a
// sub-block with 1 and the count of times round after the first.
bool isLoopingExtension(const GifByteType *block)
{
    return block && block[0] == 11
        && (std::memcmp(block + 1, "NETSCAPE2.0", 11) == 0 || std::memcmp(block + 1, "ANIMEXTS1.0", 11) == 0);
}

class GifFrames : public FrameSource
{
public:
    explicit GifFrames(OpenBytes open) : m_open(std::move(open)) {}

    // Opens the file at its first frame; false when it is no GIF to play.
    bool start()
    {
        m_gif.reset();
        m_input = m_open ? m_open() : nullptr;
        if (!m_input)
            return false;
        QString why;
        m_gif = openGif(*m_input, why);
        if (!m_gif)
            return false;
        const QSize size(m_gif->SWidth, m_gif->SHeight);
        if (size.isEmpty() || qint64(size.width()) * size.height() > MaxAnimationCanvasPixels)
            return false;
        if (m_canvas.size() != size) {
            m_canvas = QImage(size, QImage::Format_ARGB32);
            if (m_canvas.isNull())
                return false;
        }
        m_canvas.fill(Qt::transparent);
        m_dispose = {};
        m_framesThisRound = 0;
        return true;
    }

    std::optional<Frame> next(const CancelFlag &cancel) override
    {
        for (;;) {
            if (cancel.cancelled())
                return std::nullopt;
            GifRecordType type = UNDEFINED_RECORD_TYPE;
            if (DGifGetRecordType(m_gif.get(), &type) == GIF_ERROR)
                return std::nullopt;
            if (type == TERMINATE_RECORD_TYPE) {
                if (!startAnotherRound())
                    return std::nullopt;
                continue;
            }
            if (type == EXTENSION_RECORD_TYPE) {
                if (!readExtension())
                    return std::nullopt;
                continue;
            }
            if (type != IMAGE_DESC_RECORD_TYPE)
                continue;
            if (!drawFrame(cancel))
                return std::nullopt;
            ++m_framesThisRound;
            const int duration = frameDurationMs(m_control.delayCs * 10);
            m_control = {};
            return Frame{m_canvas, duration};
        }
    }

private:
    bool startAnotherRound()
    {
        // A single frame is a still picture: nothing plays.
        if (m_framesThisRound < 2)
            return false;
        if (!m_loops)
            return false;
        if (*m_loops > 0 && --*m_loops == 0)
            m_loops.reset();
        const std::optional<int> loops = m_loops;
        if (!start())
            return false;
        m_loops = loops;
        m_loopsRead = true;
        return true;
    }

    bool readExtension()
    {
        int code = 0;
        GifByteType *block = nullptr;
        if (DGifGetExtension(m_gif.get(), &code, &block) == GIF_ERROR)
            return false;
        if (code == GRAPHICS_EXT_FUNC_CODE)
            m_control = gifControl(block);
        const bool looping = code == APPLICATION_EXT_FUNC_CODE && isLoopingExtension(block);
        while (block) {
            if (DGifGetExtensionNext(m_gif.get(), &block) == GIF_ERROR)
                return false;
            if (looping && !m_loopsRead && block && block[0] >= 3 && block[1] == 1) {
                const int count = block[2] | (block[3] << 8);
                m_loops = count; // 0: for ever
                m_loopsRead = true;
            }
        }
        return true;
    }

    // What the frame before asked to be done with its part once shown.
    void disposePrevious()
    {
        if (m_dispose.mode == DISPOSE_BACKGROUND) {
            // Cleared to transparent, as browsers do, not to the
            // background colour.
            for (int y = m_dispose.place.top(); y <= m_dispose.place.bottom(); ++y) {
                auto *row = reinterpret_cast<QRgb *>(m_canvas.scanLine(y));
                std::fill(row + m_dispose.place.left(), row + m_dispose.place.right() + 1, QRgb(0));
            }
        } else if (m_dispose.mode == DISPOSE_PREVIOUS && !m_saved.isNull()) {
            m_canvas = m_saved;
        }
        m_saved = QImage();
        m_dispose = {};
    }

    bool drawFrame(const CancelFlag &cancel)
    {
        if (DGifGetImageDesc(m_gif.get()) == GIF_ERROR)
            return false;
        const GifImageDesc &desc = m_gif->Image;
        // A frame larger than any canvas played would cost its decoding
        // time for pixels never seen.
        if (desc.Width <= 0 || desc.Height <= 0 || qint64(desc.Width) * desc.Height > MaxAnimationCanvasPixels)
            return false;
        const GifColours palette = frameColours(m_gif.get(), m_control.transparent);
        if (!palette.ok)
            return false;
        disposePrevious();
        const QRect frame(desc.Left, desc.Top, desc.Width, desc.Height);
        const QRect place = frame.intersected(m_canvas.rect());
        if (m_control.disposal == DISPOSE_PREVIOUS)
            m_saved = m_canvas.copy();
        m_dispose = {m_control.disposal, place};

        // An interlaced frame's rows come in four passes; each goes straight
        // to its row of the canvas.
        std::vector<int> rows;
        rows.reserve(size_t(desc.Height));
        if (desc.Interlace) {
            for (const auto &[first, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}})
                for (int y = first; y < desc.Height; y += step)
                    rows.push_back(y);
        } else {
            for (int y = 0; y < desc.Height; ++y)
                rows.push_back(y);
        }
        std::vector<GifPixelType> line(size_t(desc.Width));
        for (const int y : rows) {
            if (cancel.cancelled())
                return false;
            if (DGifGetLine(m_gif.get(), line.data(), desc.Width) == GIF_ERROR)
                return false;
            const int canvasY = desc.Top + y;
            if (canvasY < place.top() || canvasY > place.bottom())
                continue;
            auto *out = reinterpret_cast<QRgb *>(m_canvas.scanLine(canvasY));
            for (int x = place.left(); x <= place.right(); ++x) {
                const GifPixelType index = line[size_t(x - desc.Left)];
                if (index != m_control.transparent)
                    out[x] = palette.colours[index];
            }
        }
        return true;
    }

    struct Disposal
    {
        int mode = DISPOSAL_UNSPECIFIED;
        QRect place;
    };

    OpenBytes m_open;
    std::unique_ptr<ByteSource> m_input;
    GifFile m_gif;
    QImage m_canvas;
    QImage m_saved;    // the canvas before a frame that restores it
    GifControl m_control; // of the frame to come
    Disposal m_dispose;   // of the frame shown
    int m_framesThisRound = 0;
    std::optional<int> m_loops; // times round still to go; none: once
    bool m_loopsRead = false;
};

} // namespace

std::unique_ptr<FrameSource> openGifFrames(OpenBytes open)
{
    auto frames = std::make_unique<GifFrames>(std::move(open));
    if (!frames->start())
        return nullptr;
    return frames;
}
