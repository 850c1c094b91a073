#include "gifdecoder.h"

#include "bytesource.h"
#include "heldsize.h"
#include "lazybuffer.h"
#include "picturelimits.h"
#include "picturerows.h"

#include <gif_lib.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// The most bytes an interlaced frame is held in (one a pixel) while its
// rows are put in order.
constexpr qint64 MaxInterlacedFrameBytes = 64 << 20;

struct GifCloser
{
    void operator()(GifFileType *gif) const
    {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};
using GifFile = std::unique_ptr<GifFileType, GifCloser>;

int readGif(GifFileType *gif, GifByteType *into, int count)
{
    auto *input = static_cast<ByteSource *>(gif->UserData);
    return int(input->read(reinterpret_cast<char *>(into), count));
}

ScaledDecodeResult failure(const GifFileType *gif)
{
    const char *why = gif ? GifErrorString(gif->Error) : nullptr;
    return ScaledDecodeResult::failure(why ? QString::fromUtf8(why) : QStringLiteral("damaged data"));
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
    int openError = 0;
    GifFile gif(DGifOpen(&input, readGif, &openError));
    if (!gif) {
        const char *why = GifErrorString(openError);
        return ScaledDecodeResult::failure(why ? QString::fromUtf8(why) : QStringLiteral("not a GIF"));
    }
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
            if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4)
                transparent = (block[1] & 1) ? block[4] : -1;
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
        const ColorMapObject *map = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
        if (!map || !map->Colors || map->ColorCount <= 0)
            return ScaledDecodeResult::failure(QStringLiteral("the picture has no colours"));
        if (frame.Width <= 0 || frame.Height <= 0 || qint64(frame.Width) * frame.Height > MaxPicturePixels)
            return ScaledDecodeResult::failure(QStringLiteral("the picture's frame has no sensible size"));
        std::vector<QRgb> colours(256, 0);
        for (int i = 0; i < std::min(map->ColorCount, 256); ++i)
            colours[size_t(i)] = qRgb(map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue);
        if (transparent >= 0)
            colours[size_t(transparent)] = 0;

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
        return {std::move(image), canvas, {}};
    }
}

ScaledDecodeResult decodeGifFile(const QString &path, QSize cover, const CancelFlag &cancel)
{
    FileByteSource file(path);
    if (!file.ok())
        return ScaledDecodeResult::failure(file.error());
    return decodeGif(file, cover, cancel);
}
