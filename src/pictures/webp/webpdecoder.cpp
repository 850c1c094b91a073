/*
 * Reads the rest of a WebP into memory, checks its header's size, and decodes it at the size cover
 * needs. A still picture is shrunk by libwebp as it decodes; an animation gives only its first
 * frame, shrunk likewise and placed on a transparent canvas. The EXIF orientation decides whether
 * cover is turned before the target size is chosen and is applied to the result. The demuxer also
 * supplies the colour profile and the frame count.
 */
#include "webpdecoder.h"

#include "bytesource.h"
#include "exif.h"
#include "heldsize.h"
#include "picturelimits.h"
#include "webpexif.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <QPainter>

#include <cmath>
#include <memory>

namespace {

struct DemuxCloser
{
    void operator()(WebPDemuxer *demux) const { WebPDemuxDelete(demux); }
};

// A still picture (or an animation frame's bitstream), shrunk by libwebp to
// target as it decodes, with straight alpha; null on any error.
QImage decodeShrunk(const uint8_t *data, size_t size, QSize stored, QSize target)
{
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config))
        return {};
    QImage image(target, QImage::Format_ARGB32);
    if (image.isNull())
        return image;
    // Scaling is asked for only when the size differs, so a full-size decode takes libwebp's plain
    // path.
    if (target != stored) {
        config.options.use_scaling = 1;
        config.options.scaled_width = target.width();
        config.options.scaled_height = target.height();
    }
    config.output.colorspace = MODE_BGRA; // QRgb's order in memory
    // libwebp writes straight into the QImage's own rows, using its stride and byte count.
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = image.bits();
    config.output.u.RGBA.stride = int(image.bytesPerLine());
    config.output.u.RGBA.size = size_t(image.sizeInBytes());
    const VP8StatusCode status = WebPDecode(data, size, &config);
    WebPFreeDecBuffer(&config.output);
    // On any failing status the part-filled image is dropped.
    return status == VP8_STATUS_OK ? image : QImage();
}

// An animation's first frame: its own bitstream, shrunk by the canvas's
// scale, at its place on a transparent canvas of the target's size (the
// first frame blends onto nothing). The canvas is never held at full size,
// whatever it claims.
QImage decodeFirstFrame(WebPDemuxer *demux, QSize stored, QSize target)
{
    WebPIterator frame;
    if (!demux || !WebPDemuxGetFrame(demux, 1, &frame))
        return {};
    const QRect place(frame.x_offset, frame.y_offset, frame.width, frame.height);
    const WebPData bitstream = frame.fragment;
    WebPDemuxReleaseIterator(&frame);
    // A frame that is empty or reaches outside the canvas fails the picture.
    if (place.isEmpty() || !QRect(QPoint(), stored).contains(place))
        return {};
    const qreal sx = qreal(target.width()) / stored.width(), sy = qreal(target.height()) / stored.height();
    // Left and top are floored, right and bottom ceiled, so every target pixel the frame touches
    // is covered. Canvas 1000x800 to 500x400 (0.5 each way), frame at 101,51 sized 200x100: left
    // 50, top 25, right ceil(150.5)-1 = 150, bottom ceil(75.5)-1 = 75, giving 101x51.
    const QRect shrunk = QRect(QPoint(int(place.left() * sx), int(place.top() * sy)),
                               QPoint(int(std::ceil((place.right() + 1) * sx)) - 1,
                                      int(std::ceil((place.bottom() + 1) * sy)) - 1))
                             .intersected(QRect(QPoint(), target));
    // At least 1x1, and never larger than the frame itself, so it is only shrunk.
    const QImage pixels =
        decodeShrunk(bitstream.bytes, bitstream.size, place.size(), shrunk.size().expandedTo(QSize(1, 1)).boundedTo(place.size()));
    if (pixels.isNull())
        return {};
    QImage canvas(target, QImage::Format_ARGB32_Premultiplied);
    if (canvas.isNull())
        return canvas;
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    // The frame's pixels replace the canvas's rather than blending onto them.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(shrunk.topLeft(), pixels);
    return canvas;
}

} // namespace

ScaledDecodeResult decodeWebP(ByteSource &input, QSize cover, const CancelFlag &cancel)
{
    // Counts from the source's current position, so bytes already read are left out.
    const qint64 size = input.size() - input.position();
    if (size <= 0)
        return ScaledDecodeResult::failure(QStringLiteral("the file is empty"));
    // Checked before the whole file is allocated.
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
    // Also bounds the pixel count, so the target image stays within the picture limits.
    if (stored.isEmpty() || qint64(stored.width()) * stored.height() > MaxPicturePixels)
        return ScaledDecodeResult::failure(QStringLiteral("the picture has no sensible size"));

    const WebPData data{reinterpret_cast<const uint8_t *>(file.constData()), size_t(file.size())};
    const std::unique_ptr<WebPDemuxer, DemuxCloser> demux(WebPDemux(&data));
    // Without a demuxer the orientation is 1, and webpProfile gives an empty profile.
    const int orientation = demux ? webpOrientation(demux.get()) : 1;
    if (cancel.cancelled())
        return ScaledDecodeResult::failure(QStringLiteral("cancelled"));

    // A turned picture, e.g. orientation 6, fits its stored size to the transposed cover: cover
    // 400x800 makes the stored picture fit 800x400.
    const QSize target = sizeToHold(stored, orientationSwapsAxes(orientation) ? cover.transposed() : cover);
    QImage image;
    if (features.has_animation)
        image = decodeFirstFrame(demux.get(), stored, target);
    else if (QImage still = decodeShrunk(data.bytes, data.size, stored, target); !still.isNull())
        image = features.has_alpha ? still.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                                   : still.convertToFormat(QImage::Format_RGB32);
    if (image.isNull())
        return ScaledDecodeResult::failure(QStringLiteral("damaged data"));
    ScaledDecodeResult result{applyOrientation(image, orientation), orientedSize(stored, orientation), {}};
    // A one-frame animation is decoded as above but not marked animated.
    result.animated = features.has_animation && demux && WebPDemuxGetI(demux.get(), WEBP_FF_FRAME_COUNT) > 1;
    result.colourProfile = webpProfile(demux.get());
    return result;
}

ScaledDecodeResult decodeWebPFile(const QString &path, QSize cover, const CancelFlag &cancel)
{
    FileByteSource file(path);
    if (!file.ok())
        return ScaledDecodeResult::failure(file.error());
    return decodeWebP(file, cover, cancel);
}
