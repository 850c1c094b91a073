#include "gifdecoder.h"

#include "bytesource.h"
#include "heldsize.h"
#include "lazybuffer.h"
#include "picturelimits.h"
#include "picturerows.h"
#include "giffile.h"


#include <algorithm>
#include <memory>
#include <vector>

namespace {

// The most bytes an interlaced frame is held in (one a pixel) while its
// rows are put in order.
constexpr qint64 MaxInterlacedFrameBytes = 64 << 20;

ScaledDecodeResult failure(const GifFileType *gif)
{
    return ScaledDecodeResult::failure(gifError(gif));
}

// Whether another frame follows the one read: an animation. A damaged
// rest leaves the picture a still one.
bool anotherFrameFollows(GifFileType *gif)
{
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR || type == TERMINATE_RECORD_TYPE)
            return false;
        if (type == IMAGE_DESC_RECORD_TYPE)
            return true;
        if (type != EXTENSION_RECORD_TYPE)
            continue;
        int code = 0;
        GifByteType *block = nullptr;
        if (DGifGetExtension(gif, &code, &block) == GIF_ERROR)
            return false;
        while (block) {
            if (DGifGetExtensionNext(gif, &block) == GIF_ERROR)
                return false;
        }
    }
}

// The rows of the interlaced passes, in the order they are stored.
std::vector<int> interlacedOrder(int height)
{
    std::vector<int> order;
    order.reserve(size_t(height));
    for (const auto &[start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}})
        for (int y = start; y < height; y += step)
            order.push_back(y);
    return order;
}

} // namespace

ScaledDecodeResult decodeGif(ByteSource &input, QSize cover, const CancelFlag &cancel)
{
    QString why;
    const GifFile gif = openGif(input, why);
    if (!gif)
        return ScaledDecodeResult::failure(why);
    const QSize canvas(gif->SWidth, gif->SHeight);
    if (canvas.isEmpty())
        return ScaledDecodeResult::failure(QStringLiteral("the picture has no size"));
    if (qint64(canvas.width()) * canvas.height() > MaxPicturePixels)
        return ScaledDecodeResult::failure(QStringLiteral("the picture is larger than any we decode"));

    int transparent = -1;
    for (;;) {
        if (cancel.cancelled())
            return ScaledDecodeResult::failure(QStringLiteral("cancelled"));
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR)
            return failure(gif.get());
        if (type == TERMINATE_RECORD_TYPE)
            return ScaledDecodeResult::failure(QStringLiteral("the file holds no picture"));
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType *block = nullptr;
            if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR)
                return failure(gif.get());
            // A graphic control block: flags, delay, then the transparent index.
            if (code == GRAPHICS_EXT_FUNC_CODE)
                transparent = gifControl(block).transparent;
            while (block) {
                if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR)
                    return failure(gif.get());
            }
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE)
            continue;

        if (DGifGetImageDesc(gif.get()) == GIF_ERROR)
            return failure(gif.get());
        const GifImageDesc &frame = gif->Image;
        const GifColours palette = frameColours(gif.get(), transparent);
        if (!palette.ok)
            return ScaledDecodeResult::failure(QStringLiteral("the picture has no colours"));
        const auto &colours = palette.colours;
        if (frame.Width <= 0 || frame.Height <= 0 || qint64(frame.Width) * frame.Height > MaxPicturePixels)
            return ScaledDecodeResult::failure(QStringLiteral("the picture's frame has no sensible size"));

        // The frame's part of the canvas; the rest is transparent.
        const QRect covered = QRect(frame.Left, frame.Top, frame.Width, frame.Height).intersected(QRect(QPoint(), canvas));
        const bool alpha = transparent >= 0 || covered != QRect(QPoint(), canvas);
        const QSize target = sizeToHold(canvas, cover);
        PictureRows rows(canvas, canvas.width(), target, {.alpha = alpha, .bottomUp = false});
        if (!rows.ok())
            return ScaledDecodeResult::failure(QStringLiteral("not enough memory for the picture"));

        std::vector<GifPixelType> line(size_t(frame.Width));
        std::unique_ptr<GifPixelType[]> held;
        std::vector<int> order;
        if (frame.Interlace) {
            if (qint64(frame.Width) * frame.Height > MaxInterlacedFrameBytes)
                return ScaledDecodeResult::failure(QStringLiteral("the interlaced picture is larger than any we decode"));
            held = lazyBuffer<GifPixelType>(size_t(frame.Width) * size_t(frame.Height));
            if (!held)
                return ScaledDecodeResult::failure(QStringLiteral("not enough memory for the picture"));
            order = interlacedOrder(frame.Height);
            for (const int y : order) {
                if (cancel.cancelled())
                    return ScaledDecodeResult::failure(QStringLiteral("cancelled"));
                if (DGifGetLine(gif.get(), held.get() + size_t(y) * size_t(frame.Width), frame.Width) == GIF_ERROR)
                    return failure(gif.get());
            }
        }

        // Rows above and below the frame, then the frame's rows: its pixels
        // within the canvas, transparent around them.
        if (covered.top() > 0) {
            std::fill_n(rows.row(), canvas.width(), 0);
            rows.commit(covered.top());
        }
        for (int y = 0; y < frame.Height; ++y) {
            if (cancel.cancelled())
                return ScaledDecodeResult::failure(QStringLiteral("cancelled"));
            const GifPixelType *pixels = line.data();
            if (frame.Interlace)
                pixels = held.get() + size_t(y) * size_t(frame.Width);
            else if (DGifGetLine(gif.get(), line.data(), frame.Width) == GIF_ERROR)
                return failure(gif.get());
            const int canvasY = frame.Top + y;
            if (canvasY < covered.top() || canvasY > covered.bottom())
                continue;
            QRgb *out = rows.row();
            std::fill_n(out, canvas.width(), 0);
            for (int x = covered.left(); x <= covered.right(); ++x)
                out[x] = colours[pixels[x - frame.Left]];
            rows.commit();
        }
        if (covered.bottom() + 1 < canvas.height()) {
            std::fill_n(rows.row(), canvas.width(), 0);
            rows.commit(canvas.height() - 1 - covered.bottom());
        }
        QImage image = rows.take();
        if (image.isNull())
            return ScaledDecodeResult::failure(QStringLiteral("not enough memory for the picture"));
        ScaledDecodeResult result{std::move(image), canvas, {}};
        result.animated = anotherFrameFollows(gif.get());
        return result;
    }
}

ScaledDecodeResult decodeGifFile(const QString &path, QSize cover, const CancelFlag &cancel)
{
    FileByteSource file(path);
    if (!file.ok())
        return ScaledDecodeResult::failure(file.error());
    return decodeGif(file, cover, cancel);
}
