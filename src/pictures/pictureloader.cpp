#include "pictureloader.h"

#include "bytesource.h"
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

namespace {

ScaledDecodeResult decodeJpegPicture(const QString &path, QSize cover, const CancelFlag &cancel)
{
    JpegDecoded decoded = decodeJpegFile(path, cover, cancel);
    return {std::move(decoded.image), decoded.naturalSize, std::move(decoded.error)};
}

ScaledDecodeResult decodeBmpPicture(const QString &path, QSize cover, const CancelFlag &cancel)
{
    FileByteSource file(path);
    if (!file.ok())
        return ScaledDecodeResult::failure(file.error());
    return decodeBmp(file, cover, cancel);
}

using RasterDecoder = ScaledDecodeResult (*)(const QString &path, QSize cover, const CancelFlag &cancel);

// A photo or a bitmap is read as it is decoded, at the size the largest
// frame needs, and read again if a larger frame ever needs more.
LoadResult loadRaster(RasterDecoder decode, const QString &path, QSize largestFrame, const CancelFlag &cancel)
{
    ScaledDecodeResult decoded = decode(path, largestFrame, cancel);
    if (!decoded.ok())
        return LoadResult::failure(decoded.error);
    auto reload = [decode, path](QSize cover, const CancelFlag &flag) { return decode(path, cover, flag); };
    return {std::make_shared<const RasterPicture>(std::move(decoded.image), decoded.naturalSize, std::move(reload)),
            {}};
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
        return loadRaster(decodePngFile, path, largestFrame, cancel);
    case PictureKind::Gif:
        return loadRaster(decodeGifFile, path, largestFrame, cancel);
    case PictureKind::WebP:
        return loadRaster(decodeWebPFile, path, largestFrame, cancel);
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
