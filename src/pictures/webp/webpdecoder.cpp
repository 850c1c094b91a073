#include "webpdecoder.h"

#include "bytesource.h"
#include "exiforientation.h"
#include "heldsize.h"
#include "picturelimits.h"
#include "picturerows.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <cstring>
#include <memory>

namespace {

// The largest WebP file read: far past any real one (a 16383 x 16383
// picture, the format's largest, is a few hundred MB only when lossless).
constexpr qint64 MaxWebPFileBytes = qint64(512) << 20;

struct DemuxCloser
{
    void operator()(WebPDemuxer *demux) const { WebPDemuxDelete(demux); }
};
struct AnimationCloser
{
    void operator()(WebPAnimDecoder *decoder) const { WebPAnimDecoderDelete(decoder); }
};

// The orientation of an EXIF chunk, which writers give with or without
// JPEG's "Exif\0\0" before the TIFF data.
int orientationOf(WebPDemuxer *demux)
{
    WebPChunkIterator chunk;
    if (!WebPDemuxGetChunk(demux, "EXIF", 1, &chunk))
        return 1;
    QByteArray exif(reinterpret_cast<const char *>(chunk.chunk.bytes), qsizetype(chunk.chunk.size));
    WebPDemuxReleaseChunkIterator(&chunk);
    if (!exif.startsWith(QByteArrayLiteral("Exif\0\0")))
        exif.prepend(QByteArrayLiteral("Exif\0\0"));
    return exifOrientation(exif);
}

// A still picture, shrunk by libwebp to target as it decodes.
QImage decodeStill(const QByteArray &file, QSize stored, QSize target, bool alpha)
{
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config))
        return {};
    QImage image(target, QImage::Format_ARGB32);
    if (image.isNull())
        return image;
    if (target != stored) {
        config.options.use_scaling = 1;
        config.options.scaled_width = target.width();
        config.options.scaled_height = target.height();
    }
    config.output.colorspace = MODE_BGRA; // QRgb's order in memory
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = image.bits();
    config.output.u.RGBA.stride = int(image.bytesPerLine());
    config.output.u.RGBA.size = size_t(image.sizeInBytes());
    const VP8StatusCode status =
        WebPDecode(reinterpret_cast<const uint8_t *>(file.constData()), size_t(file.size()), &config);
    WebPFreeDecBuffer(&config.output);
    if (status != VP8_STATUS_OK)
        return {};
    return alpha ? image.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                 : image.convertToFormat(QImage::Format_RGB32);
}

// An animation's first frame, composed on its canvas by libwebp, then
// shrunk to target.
QImage decodeFirstFrame(const QByteArray &file, QSize stored, QSize target)
{
    if (qint64(stored.width()) * stored.height() > MaxWebPAnimationPixels)
        return {};
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options))
        return {};
    options.color_mode = MODE_BGRA;
    options.use_threads = 0;
    const WebPData data{reinterpret_cast<const uint8_t *>(file.constData()), size_t(file.size())};
    const std::unique_ptr<WebPAnimDecoder, AnimationCloser> decoder(WebPAnimDecoderNew(&data, &options));
    WebPAnimInfo info;
    if (!decoder || !WebPAnimDecoderGetInfo(decoder.get(), &info)
        || QSize(int(info.canvas_width), int(info.canvas_height)) != stored)
        return {};
    uint8_t *canvas = nullptr;
    int timestamp = 0;
    if (!WebPAnimDecoderGetNext(decoder.get(), &canvas, &timestamp) || !canvas)
        return {};
    PictureRows rows(stored, stored.width(), target, {.alpha = true, .bottomUp = false});
    if (!rows.ok())
        return {};
    for (int y = 0; y < stored.height(); ++y) {
        std::memcpy(rows.row(), canvas + size_t(y) * size_t(stored.width()) * 4, size_t(stored.width()) * 4);
        rows.commit();
    }
    return rows.take();
}

} // namespace

ScaledDecodeResult decodeWebP(ByteSource &input, QSize cover, const CancelFlag &cancel)
{
    const qint64 size = input.size() - input.position();
    if (size <= 0)
        return ScaledDecodeResult::failure(QStringLiteral("the file is empty"));
    if (size > MaxWebPFileBytes)
        return ScaledDecodeResult::failure(QStringLiteral("the file is larger than any WebP we read"));
    QByteArray file(size, Qt::Uninitialized);
    if (input.read(file.data(), size) != size)
        return ScaledDecodeResult::failure(QStringLiteral("the file could not be read whole"));

    WebPBitstreamFeatures features;
    if (WebPGetFeatures(reinterpret_cast<const uint8_t *>(file.constData()), size_t(file.size()), &features)
        != VP8_STATUS_OK)
        return ScaledDecodeResult::failure(QStringLiteral("not a WebP picture"));
    const QSize stored(features.width, features.height);
    if (stored.isEmpty() || qint64(stored.width()) * stored.height() > MaxPicturePixels)
        return ScaledDecodeResult::failure(QStringLiteral("the picture has no sensible size"));

    const WebPData data{reinterpret_cast<const uint8_t *>(file.constData()), size_t(file.size())};
    int orientation = 1;
    {
        const std::unique_ptr<WebPDemuxer, DemuxCloser> demux(WebPDemux(&data));
        if (demux)
            orientation = orientationOf(demux.get());
    }
    if (cancel.cancelled())
        return ScaledDecodeResult::failure(QStringLiteral("cancelled"));

    const QSize target = sizeToHold(stored, orientationSwapsAxes(orientation) ? cover.transposed() : cover);
    const QImage image = features.has_animation ? decodeFirstFrame(file, stored, target)
                                                : decodeStill(file, stored, target, features.has_alpha);
    if (image.isNull())
        return ScaledDecodeResult::failure(features.has_animation && qint64(stored.width()) * stored.height()
                                                   > MaxWebPAnimationPixels
                                               ? QStringLiteral("the animation is larger than any we decode")
                                               : QStringLiteral("damaged data"));
    return {applyOrientation(image, orientation), orientedSize(stored, orientation), {}};
}

ScaledDecodeResult decodeWebPFile(const QString &path, QSize cover, const CancelFlag &cancel)
{
    FileByteSource file(path);
    if (!file.ok())
        return ScaledDecodeResult::failure(file.error());
    return decodeWebP(file, cover, cancel);
}
