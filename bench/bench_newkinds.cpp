// The newer kinds from file to screen: a 24 MP photo-like picture as PNG
// and as WebP (lossy, quality 90), and a 12 MP one as HEIC (libheif's
// encoder, quality 80), each loaded as the show loads it (decoded for the
// largest screen, 1920 x 1080, and drawn fitted), best of the runs; and the
// next picture once it was loaded ahead, as a tick shows it (drawing what
// was prepared). Prints figures; never fails.
//
// Usage: bench_newkinds [runs]   (default 3)

#include "picture.h"
#include "pictureloader.h"
#include "placement.h"
#include "scaledcache.h"
#include "colour/colourprofile.h"
#include "heicwriter.h"
#include "heldsize.h"
#include "jpegdecoder.h"
#include "testphotos.h"
#include "timing.h"

#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>

#include <webp/encode.h>

#include <cstdio>
#include <memory>

namespace {

const QSize Screen(1920, 1080);

QImage photo(QSize size, unsigned seed)
{
    const std::vector<unsigned char> rgb = makePhotoPixels(size, seed);
    QImage image(size, QImage::Format_RGB888);
    for (int y = 0; y < size.height(); ++y)
        std::memcpy(image.scanLine(y), rgb.data() + size_t(y) * size_t(size.width()) * 3, size_t(size.width()) * 3);
    return image;
}

bool writeWebP(const QImage &image, const QString &path)
{
    uint8_t *output = nullptr;
    const size_t size = WebPEncodeRGB(image.constBits(), image.width(), image.height(), int(image.bytesPerLine()),
                                      90, &output);
    QFile file(path);
    const bool ok = size > 0 && file.open(QIODevice::WriteOnly)
                    && file.write(reinterpret_cast<const char *>(output), qint64(size)) == qint64(size);
    WebPFree(output);
    return ok;
}

bool writeHeic(const QImage &image, const QString &path)
{
    const QByteArray bytes = encodeHeic(image, 80);
    QFile file(path);
    return !bytes.isEmpty() && file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A 24 MP camera JPEG whose colours are Display P3 (its profile embedded)
// from file to screen, against the same without a profile; and the
// conversion alone, on the picture as shrunk for the screen.
void measureColourShare(const QTemporaryDir &folder, int runs)
{
    const QSize size(6000, 4000);
    const std::vector<unsigned char> rgb = makePhotoPixels(size, 24);
    const QString tagged = folder.filePath(QStringLiteral("24mp-p3.jpg")), plain = folder.filePath(QStringLiteral("24mp.jpg"));
    const QByteArray p3 = codedSpaceProfile(12, 13);
    if (!writePhotoJpeg(tagged, rgb, size, false, 90, p3).isEmpty() || !writePhotoJpeg(plain, rgb, size, false).isEmpty()) {
        std::printf("  the colour pictures could not be made here\n");
        return;
    }
    Timing withProfile, without, conversion;
    for (int run = 0; run < runs; ++run) {
        withProfile.measure([&] { loadPictureFile(tagged, Screen).picture->prepare(Screen, CancelFlag::never()); });
        without.measure([&] { loadPictureFile(plain, Screen).picture->prepare(Screen, CancelFlag::never()); });
        const JpegDecoded decoded = decodeJpegFile(tagged, Screen);
        QImage shrunk = smoothlyScaled(decoded.image, sizeToHold(decoded.naturalSize, Screen));
        conversion.measure([&] { convertToScreen(shrunk, p3); });
    }
    std::printf("\ncolour profiles, 24 MP JPEG fitted into 1920 x 1080, best of %d (wall ms / processor ms):\n", runs);
    std::printf("  Display P3 profile %7.1f / %7.1f   none %7.1f / %7.1f   the conversion alone %5.2f / %5.2f "
                "(%.1f %% of start to picture, wall)\n",
                withProfile.bestWall(), withProfile.bestCpu(), without.bestWall(), without.bestCpu(),
                conversion.bestWall(), conversion.bestCpu(), 100.0 * conversion.bestWall() / withProfile.bestWall());
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int runs = std::max(1, app.arguments().value(1, QStringLiteral("3")).toInt());
    QTemporaryDir folder;
    if (!folder.isValid())
        return 1;

    std::printf("making the pictures (photo-like, seeds 24 and 12)...\n");
    const QImage large = photo(QSize(6000, 4000), 24);
    const QImage twelve = photo(QSize(4000, 3000), 12);
    struct Kind
    {
        const char *name;
        QString path;
        bool made;
    };
    const QString png = folder.filePath(QStringLiteral("24mp.png")), webp = folder.filePath(QStringLiteral("24mp.webp")),
                  heic = folder.filePath(QStringLiteral("12mp.heic"));
    const Kind kinds[] = {
        {"24 MP PNG", png, QImageWriter(png, "png").write(large)},
        {"24 MP WebP", webp, writeWebP(large, webp)},
        {"12 MP HEIC", heic, writeHeic(twelve, heic)},
    };

    QImage screen(Screen, QImage::Format_RGB32);
    std::printf("\nfrom file to the screen, fitted into 1920 x 1080, best of %d (wall ms / processor ms):\n", runs);
    for (const Kind &kind : kinds) {
        if (!kind.made) {
            std::printf("  %-11s could not be made here\n", kind.name);
            continue;
        }
        Timing load, tick;
        bool ok = true;
        for (int run = 0; run < runs; ++run) {
            PicturePtr picture;
            load.measure([&] {
                const LoadResult loaded = loadPictureFile(kind.path, Screen);
                ok = ok && loaded.ok();
                if (!loaded.ok())
                    return;
                picture = loaded.picture;
                picture->prepare(Screen, CancelFlag::never());
            });
            if (!picture)
                break;
            // The next picture, loaded and prepared ahead: what the tick
            // itself costs is drawing it.
            tick.measure([&] {
                QPainter painter(&screen);
                drawPrepared(*picture, painter, placePicture(picture->naturalSize(), Screen));
            });
        }
        if (!ok) {
            std::printf("  %-11s FAILED to load\n", kind.name);
            continue;
        }
        std::printf("  %-11s start to picture %7.1f / %7.1f   next picture, loaded ahead %5.2f / %5.2f\n", kind.name,
                    load.bestWall(), load.bestCpu(), tick.bestWall(), tick.bestCpu());
    }
    measureColourShare(folder, runs);
    return 0;
}
