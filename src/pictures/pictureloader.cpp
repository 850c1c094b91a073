#include "pictureloader.h"

#include "bytesource.h"
#include "dibdecoder.h"
#include "jpegdecoder.h"
#include "metafile/metafilepicture.h"
#include "picturelimits.h"
#include "rasterpicture.h"

namespace {

struct Extension
{
    QLatin1String name;
    PictureKind kind;
};

constexpr Extension Extensions[] = {
    {QLatin1String("jpg"), PictureKind::Jpeg},
    {QLatin1String("jpeg"), PictureKind::Jpeg},
    {QLatin1String("bmp"), PictureKind::Bitmap},
    {QLatin1String("emf"), PictureKind::Metafile},
    {QLatin1String("wmf"), PictureKind::Metafile},
};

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
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || dot < fileName.lastIndexOf(QLatin1Char('/')))
        return PictureKind::Unknown;
    const QStringView extension = QStringView(fileName).sliced(dot + 1);
    for (const Extension &known : Extensions) {
        if (extension.compare(known.name, Qt::CaseInsensitive) == 0)
            return known.kind;
    }
    return PictureKind::Unknown;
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
    case PictureKind::Unknown:
        break;
    }
    return LoadResult::failure(QStringLiteral("the extension names no picture format we read"));
}
