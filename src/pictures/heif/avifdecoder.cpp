#include "avifdecoder.h"

#include "heiftransform.h"
#include "colour/colourprofile.h"
#include "heifdecoder.h"
#include "heldsize.h"
#include "picturerows.h"
#include "wholefile.h"

#include <avif/avif.h>


#include <cmath>
#include <cstring>
#include <memory>

namespace {

struct DecoderDestroy
{
    void operator()(avifDecoder *decoder) const { avifDecoderDestroy(decoder); }
};

struct RgbPixels
{
    avifRGBImage rgb{};
    ~RgbPixels() { avifRGBImageFreePixels(&rgb); }
};

ScaledDecodeResult failure(avifResult result)
{
    return ScaledDecodeResult::failure(QString::fromUtf8(avifResultToString(result)));
}

} // namespace

ScaledDecodeResult decodeAvif(QByteArrayView file, QSize cover, const CancelFlag &cancel)
{
    const std::unique_ptr<avifDecoder, DecoderDestroy> decoder(avifDecoderCreate());
    if (!decoder)
        return ScaledDecodeResult::failure(QStringLiteral("not enough memory to read the picture"));
    decoder->maxThreads = 1;
    decoder->imageSizeLimit = uint32_t(MaxHeifPixels);
    decoder->strictFlags = AVIF_STRICT_DISABLED;
    avifResult result = avifDecoderSetIOMemory(decoder.get(), reinterpret_cast<const uint8_t *>(file.data()),
                                               size_t(file.size()));
    if (result == AVIF_RESULT_OK)
        result = avifDecoderParse(decoder.get());
    if (result != AVIF_RESULT_OK)
        return failure(result);
    if (cancel.cancelled())
        return ScaledDecodeResult::failure(QStringLiteral("cancelled"));
    result = avifDecoderNextImage(decoder.get());
    if (result != AVIF_RESULT_OK)
        return failure(result);
    const avifImage *image = decoder->image;
    const QSize stored(int(image->width), int(image->height));
    if (stored.isEmpty() || qint64(image->width) * image->height > MaxHeifPixels)
        return ScaledDecodeResult::failure(QStringLiteral("the picture has no sensible size"));
    if (cancel.cancelled())
        return ScaledDecodeResult::failure(QStringLiteral("cancelled"));

    RgbPixels pixels;
    avifRGBImageSetDefaults(&pixels.rgb, image);
    pixels.rgb.format = AVIF_RGB_FORMAT_BGRA; // QRgb's order in memory
    pixels.rgb.depth = 8;
    avifRGBImageAllocatePixels(&pixels.rgb);
    if (!pixels.rgb.pixels)
        return ScaledDecodeResult::failure(QStringLiteral("not enough memory for the picture"));
    result = avifImageYUVToRGB(image, &pixels.rgb);
    if (result != AVIF_RESULT_OK)
        return failure(result);

    // The file's quarter turns (anticlockwise) and mirroring, applied to the
    // shrunk picture.
    const int quarters = (image->transformFlags & AVIF_TRANSFORM_IROT) ? image->irot.angle % 4 : 0;
    const int mirror = (image->transformFlags & AVIF_TRANSFORM_IMIR) ? image->imir.mode : -1;
    const bool swaps = quarters % 2 == 1;
    const bool alpha = image->alphaPlane != nullptr;
    PictureRows rows(stored, stored.width(), sizeToHold(stored, swaps ? cover.transposed() : cover),
                     {.alpha = alpha, .bottomUp = false});
    if (!rows.ok())
        return ScaledDecodeResult::failure(QStringLiteral("not enough memory for the picture"));
    for (int y = 0; y < stored.height(); ++y) {
        std::memcpy(rows.row(), pixels.rgb.pixels + qint64(y) * pixels.rgb.rowBytes, size_t(stored.width()) * 4);
        rows.commit();
    }
    QImage picture = rows.take();
    if (picture.isNull())
        return ScaledDecodeResult::failure(QStringLiteral("not enough memory for the picture"));
    picture = applyHeifTransforms(picture, quarters, mirror);
    ScaledDecodeResult decoded{std::move(picture), swaps ? stored.transposed() : stored, {}};
    if (image->icc.size > 0 && image->icc.size <= size_t(MaxProfileBytes))
        decoded.colourProfile = QByteArray(reinterpret_cast<const char *>(image->icc.data), qsizetype(image->icc.size));
    else
        decoded.colourProfile = codedSpaceProfile(image->colorPrimaries, image->transferCharacteristics);
    return decoded;
}

ScaledDecodeResult decodeAvifFile(const QString &path, QSize cover, const CancelFlag &cancel)
{
    QString error;
    const QByteArray bytes = readWholeFile(path, MaxHeifFileBytes, &error);
    if (!error.isEmpty())
        return ScaledDecodeResult::failure(error);
    return decodeAvif(bytes, cover, cancel);
}
