#include "pictureloader.h"

#include "bytesource.h"
#include "colour/colourprofile.h"
#include "heldsize.h"
#include "scaledcache.h"
#include "dibdecoder.h"
#include "jpegdecoder.h"
#include "jxl/jxldecoder.h"
#include "metafile/metafilepicture.h"
#include "picturelimits.h"
#include "gif/gifdecoder.h"
#include "heif/avifdecoder.h"
#include "heif/heifdecoder.h"
#include "png/pngdecoder.h"
#include "tiff/tiffdecoder.h"
#include "webp/webpdecoder.h"
#include "rasterpicture.h"
#include "animation/animatedpicture.h"
#include "gif/gifframes.h"
#include "png/apngframes.h"
#include "webp/webpframes.h"
#include "wholefile.h"

namespace {

ScaledDecodeResult decodeJpegPicture(const QString &path, QSize cover, const CancelFlag &cancel)
{
    JpegDecoded decoded = decodeJpegFile(path, cover, cancel);
    ScaledDecodeResult result{std::move(decoded.image), decoded.naturalSize, std::move(decoded.error)};
    result.colourProfile = std::move(decoded.colourProfile);
    return result;
}

ScaledDecodeResult decodeBmpPicture(const QString &path, QSize cover, const CancelFlag &cancel)
{
    FileByteSource file(path);
    if (!file.ok())
        return ScaledDecodeResult::failure(file.error());
    return decodeBmp(file, cover, cancel);
}

using RasterDecoder = ScaledDecodeResult (*)(const QString &path, QSize cover, const CancelFlag &cancel);

// The picture decoded, shrunk, then its colours converted to the screen's:
// the conversion costs what the screen's pixels cost. A decoder may hand
// over more than the frame needs (a JPEG's DCT scaling covers it by up to
// twice); a picture to convert is first brought to the frame's size, as
// preparing it for the frame would.
ScaledDecodeResult decodeInScreenColours(RasterDecoder decode, const QString &path, QSize cover,
                                         const CancelFlag &cancel)
{
    ScaledDecodeResult decoded = decode(path, cover, cancel);
    if (!decoded.ok() || !convertsColours(decoded.colourProfile))
        return decoded;
    const QSize fitted = sizeToHold(decoded.naturalSize, cover);
    if (decoded.image.width() > fitted.width() && decoded.image.height() > fitted.height())
        decoded.image = smoothlyScaled(decoded.image, fitted);
    convertToScreen(decoded.image, decoded.colourProfile);
    return decoded;
}

OpenFrames gifFrames(const QString &path)
{
    return [path] {
        return openGifFrames([path]() -> std::unique_ptr<ByteSource> {
            auto file = std::make_unique<FileByteSource>(path);
            if (!file->ok())
                return nullptr;
            return file;
        });
    };
}

OpenFrames apngFrames(const QString &path)
{
    return [path] {
        QString why;
        return openApngFrames(readWholeFile(path, MaxAnimatedPngFileBytes, &why));
    };
}

OpenFrames webpFrames(const QString &path)
{
    return [path] {
        QString why;
        return openWebPFrames(readWholeFile(path, MaxWebPFileBytes, &why));
    };
}

// A photo or a bitmap is read as it is decoded, at the size the largest
// frame needs, and read again if a larger frame ever needs more. An
// animation small enough to play is that picture as its first frame, with
// its frames to play.
LoadResult loadRaster(RasterDecoder decode, const QString &path, QSize largestFrame, const CancelFlag &cancel,
                      const OpenFrames &frames = {})
{
    ScaledDecodeResult decoded = decodeInScreenColours(decode, path, largestFrame, cancel);
    if (!decoded.ok())
        return LoadResult::failure(decoded.error);
    auto reload = [decode, path](QSize cover, const CancelFlag &flag) {
        return decodeInScreenColours(decode, path, cover, flag);
    };
    auto still =
        std::make_shared<const RasterPicture>(std::move(decoded.image), decoded.naturalSize, std::move(reload));
    const QSize natural = decoded.naturalSize;
    if (decoded.animated && frames && qint64(natural.width()) * natural.height() <= MaxAnimationCanvasPixels)
        return {std::make_shared<const AnimatedPicture>(std::move(still), frames, decoded.colourProfile), {}};
    return {std::move(still), {}};
}

} // namespace

PictureKind pictureKindForName(const QString &fileName)
{
    return pictureKindOfName(fileName.utf16(), size_t(fileName.size()));
}

LoadResult loadPictureFile(const QString &path, QSize largestFrame, const CancelFlag &cancel)
{
    switch (pictureKindForName(path)) {
    case PictureKind::Jpeg:
        return loadRaster(decodeJpegPicture, path, largestFrame, cancel);
    case PictureKind::Bitmap:
        return loadRaster(decodeBmpPicture, path, largestFrame, cancel);
    case PictureKind::Metafile:
        return loadMetafileFile(path, 96, cancel);
    case PictureKind::Png:
        return loadRaster(decodePngFile, path, largestFrame, cancel, apngFrames(path));
    case PictureKind::Gif:
        return loadRaster(decodeGifFile, path, largestFrame, cancel, gifFrames(path));
    case PictureKind::WebP:
        return loadRaster(decodeWebPFile, path, largestFrame, cancel, webpFrames(path));
    case PictureKind::Tiff:
        return loadRaster(decodeTiffFile, path, largestFrame, cancel);
    case PictureKind::Heif:
        return loadRaster(decodeHeifFile, path, largestFrame, cancel);
    case PictureKind::Avif:
        return loadRaster(decodeAvifFile, path, largestFrame, cancel);
    case PictureKind::JpegXl:
        return loadRaster(decodeJxlFile, path, largestFrame, cancel);
    case PictureKind::Unknown:
        break;
    }
    return LoadResult::failure(QStringLiteral("the extension names no picture format we read"));
}
