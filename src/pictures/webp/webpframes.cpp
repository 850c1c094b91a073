#include "webpframes.h"

#include "exif.h"
#include "webpexif.h"

#include <webp/demux.h>

namespace {

struct AnimDecoderCloser
{
    void operator()(WebPAnimDecoder *decoder) const { WebPAnimDecoderDelete(decoder); }
};
using AnimDecoder = std::unique_ptr<WebPAnimDecoder, AnimDecoderCloser>;

class WebPFrames : public FrameSource
{
public:
    WebPFrames(QByteArray file, AnimDecoder decoder, WebPAnimInfo info)
        : m_file(std::move(file)), m_decoder(std::move(decoder)), m_info(info)
    {
        m_orientation = webpOrientation(WebPAnimDecoderGetDemuxer(m_decoder.get()));
        if (m_info.loop_count > 0)
            m_roundsLeft = int(qMin<uint32_t>(m_info.loop_count, 1'000'000));
    }

    std::optional<Frame> next(const CancelFlag &cancel) override
    {
        if (cancel.cancelled())
            return std::nullopt;
        if (!WebPAnimDecoderHasMoreFrames(m_decoder.get())) {
            // A single frame is a still picture: nothing plays.
            if (m_info.frame_count < 2 || (m_roundsLeft && --*m_roundsLeft == 0))
                return std::nullopt;
            WebPAnimDecoderReset(m_decoder.get());
            m_lastTimestamp = 0;
        }
        uint8_t *pixels = nullptr;
        int timestamp = 0;
        if (!WebPAnimDecoderGetNext(m_decoder.get(), &pixels, &timestamp) || !pixels)
            return std::nullopt;
        const QImage canvas(pixels, int(m_info.canvas_width), int(m_info.canvas_height),
                            int(m_info.canvas_width) * 4, QImage::Format_ARGB32);
        // The decoder keeps its canvas; the frame is a copy.
        QImage frame = applyOrientation(canvas.copy(), m_orientation);
        const int duration = frameDurationMs(timestamp - m_lastTimestamp);
        m_lastTimestamp = timestamp;
        if (frame.isNull())
            return std::nullopt;
        return Frame{std::move(frame), duration};
    }

private:
    QByteArray m_file; // read by the decoder as it goes
    AnimDecoder m_decoder;
    WebPAnimInfo m_info;
    int m_orientation = 1;
    std::optional<int> m_roundsLeft; // none: for ever
    int m_lastTimestamp = 0;
};

} // namespace

std::unique_ptr<FrameSource> openWebPFrames(QByteArray file)
{
    if (file.isEmpty())
        return nullptr;
    const WebPData data{reinterpret_cast<const uint8_t *>(file.constData()), size_t(file.size())};
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options))
        return nullptr;
    options.color_mode = MODE_BGRA; // QRgb's order in memory
    options.use_threads = 0;
    // The decoder allocates its two canvases as it is made: their claimed
    // size is checked first.
    WebPBitstreamFeatures features;
    if (WebPGetFeatures(data.bytes, data.size, &features) != VP8_STATUS_OK || !features.has_animation
        || qint64(features.width) * features.height > MaxAnimationCanvasPixels)
        return nullptr;
    AnimDecoder decoder(WebPAnimDecoderNew(&data, &options));
    WebPAnimInfo info;
    if (!decoder || !WebPAnimDecoderGetInfo(decoder.get(), &info))
        return nullptr;
    if (info.canvas_width == 0 || info.canvas_height == 0
        || qint64(info.canvas_width) * info.canvas_height > MaxAnimationCanvasPixels)
        return nullptr;
    // The decoder reads the bytes where they are: they move with the
    // array's data, which a move leaves in place.
    return std::make_unique<WebPFrames>(std::move(file), std::move(decoder), info);
}
