// HEIF and AVIF: shrinking and the files' own rotation and mirroring. The
// fixtures, made with heif-enc and avifenc from a 40 x 20 gradient (red at
// the top, blue at the bottom) and from a picture red on its left half and
// blue on its right: the gradient as HEIC and AVIF, turned a quarter
// anticlockwise (irot 1), and the halves mirrored left to right (imir 1).
// grid-2x1.heic is bench/make_heic_grid's 600 x 300 photo at quality 30:
// two 512 x 512 tiles, cut to the picture.

#include "testpictures.h"

#include "heif/avifdecoder.h"
#include "heif/heifdecoder.h"
#include "heif/heifsource.h"
#include "heif/heiftiles.h"
#include "heldsize.h"

#include <libheif/heif.h>

#include <QTest>

namespace {

QString fixture(const char *name)
{
    return QStringLiteral(VISTREL_FIXTURES "/heif/") + QLatin1String(name);
}

bool reddish(QRgb p)
{
    return qRed(p) > 180 && qBlue(p) < 80;
}

bool bluish(QRgb p)
{
    return qBlue(p) > 180 && qRed(p) < 80;
}

// The primary image as libheif decodes it whole, as RGB.
QImage libheifPicture(const QByteArray &file)
{
    QImage picture;
    heif_context *context = heif_context_alloc();
    heif_image_handle *handle = nullptr;
    heif_image *image = nullptr;
    if (heif_context_read_from_memory_without_copy(context, file.constData(), size_t(file.size()), nullptr).code
            == heif_error_Ok
        && heif_context_get_primary_image_handle(context, &handle).code == heif_error_Ok
        && heif_decode_image(handle, &image, heif_colorspace_RGB, heif_chroma_interleaved_RGB, nullptr).code
               == heif_error_Ok) {
        int stride = 0;
        const uint8_t *plane = heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
        picture = QImage(plane, heif_image_get_width(image, heif_channel_interleaved),
                         heif_image_get_height(image, heif_channel_interleaved), stride, QImage::Format_RGB888)
                      .convertToFormat(QImage::Format_RGB32);
    }
    if (image)
        heif_image_release(image);
    if (handle)
        heif_image_handle_release(handle);
    heif_context_free(context);
    return picture;
}

double meanDifference(const QImage &a, const QImage &b)
{
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * a.width() * a.height());
}

} // namespace

// HEVC pictures decoded tile by tile come out as libheif decodes them
// whole: grids (the last row and column cut to the picture), grids turned by
// the file, and single images; BT.601 where the file names no matrix.
void TestPictures::heicTilesMatchLibheif_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("grid 2 x 1, cut") << fixture("grid-2x1.heic");
    QTest::newRow("single image") << fixture("gradient.heic");
    for (const char *name : {"heic/exif-samples/IMG_5195.HEIC", "heic/exif-samples/HMD_Nokia_8.3_5G_hdr.heif",
                             "heic/libheif/example.heic"}) {
        if (QFile::exists(corpusPath(QString::fromLatin1(name))))
            QTest::newRow(name) << corpusPath(QString::fromLatin1(name));
    }
}

void TestPictures::heicTilesMatchLibheif()
{
    QFETCH(QString, path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const std::optional<ScaledDecodeResult> tiled = decodeHeicTiles(MemoryHeifSource(bytes), QSize(), CancelFlag::never());
    QVERIFY(tiled);
    QVERIFY2(tiled->ok(), qPrintable(tiled->error));
    const QImage reference = libheifPicture(bytes);
    QVERIFY(!reference.isNull());
    QCOMPARE(tiled->naturalSize, reference.size());
    QCOMPARE(tiled->image.size(), reference.size());
    const double difference = meanDifference(tiled->image.convertToFormat(QImage::Format_RGB32), reference);
    QVERIFY2(difference < 1.0, qPrintable(QString::number(difference)));
}

// Shrunk as the tiles come, to what the frame needs (turned pictures by
// their upright size); a cancelled decode fails; an alpha plane or a crop
// leaves the picture to libheif.
void TestPictures::heicTilesShrinkOrLeaveItToLibheif()
{
    QFile grid(fixture("grid-2x1.heic"));
    QVERIFY(grid.open(QIODevice::ReadOnly));
    const QByteArray bytes = grid.readAll();
    const std::optional<ScaledDecodeResult> shrunk = decodeHeicTiles(MemoryHeifSource(bytes), QSize(200, 200), CancelFlag::never());
    QVERIFY(shrunk && shrunk->ok());
    QCOMPARE(shrunk->naturalSize, QSize(600, 300));
    QCOMPARE(shrunk->image.size(), QSize(200, 100));
    CancelFlag cancelled;
    cancelled.cancel();
    const std::optional<ScaledDecodeResult> stopped = decodeHeicTiles(MemoryHeifSource(bytes), QSize(200, 200), cancelled);
    QVERIFY(stopped && !stopped->ok());

    const QString turned = corpusPath(QStringLiteral("heic/exif-samples/IMG_5195.HEIC"));
    if (QFile::exists(turned)) {
        const ScaledDecodeResult upright = decodeHeifFile(turned, QSize(800, 600));
        QVERIFY2(upright.ok(), qPrintable(upright.error));
        QCOMPARE(upright.naturalSize, QSize(2566, 3313));
        QCOMPARE(upright.image.size(), sizeToHold(QSize(2566, 3313), QSize(800, 600)));
    }
    for (const char *name : {"heic/libheif/colors-with-alpha.heic", "heic/libheif/hevc32.heif"}) {
        QFile file(corpusPath(QString::fromLatin1(name)));
        if (file.open(QIODevice::ReadOnly))
            QVERIFY2(!decodeHeicTiles(MemoryHeifSource(file.readAll()), QSize(), CancelFlag::never()), name);
    }
}

void TestPictures::heifAndAvifShrink()
{
    const ScaledDecodeResult heic = decodeHeifFile(fixture("gradient.heic"), QSize(20, 20));
    const ScaledDecodeResult avif = decodeAvifFile(fixture("gradient.avif"), QSize(20, 20));
    for (const ScaledDecodeResult *decoded : {&heic, &avif}) {
        QVERIFY2(decoded->ok(), qPrintable(decoded->error));
        QCOMPARE(decoded->naturalSize, QSize(40, 20));
        QCOMPARE(decoded->image.size(), QSize(20, 10));
        QVERIFY(reddish(decoded->image.pixel(10, 0)));
        QVERIFY(bluish(decoded->image.pixel(10, 9)));
    }
}

void TestPictures::avifTurnsAndMirrors()
{
    // A quarter anticlockwise: 20 x 40, the top (red) on the left.
    const ScaledDecodeResult turned = decodeAvifFile(fixture("gradient-irot1.avif"), QSize());
    QVERIFY2(turned.ok(), qPrintable(turned.error));
    QCOMPARE(turned.naturalSize, QSize(20, 40));
    QCOMPARE(turned.image.size(), QSize(20, 40));
    QVERIFY(reddish(turned.image.pixel(0, 20)));
    QVERIFY(bluish(turned.image.pixel(19, 20)));

    // Left and right exchanged: blue on the left.
    const ScaledDecodeResult mirrored = decodeAvifFile(fixture("halves-imir1.avif"), QSize());
    QVERIFY2(mirrored.ok(), qPrintable(mirrored.error));
    QCOMPARE(mirrored.image.size(), QSize(40, 20));
    QVERIFY(bluish(mirrored.image.pixel(5, 10)));
    QVERIFY(reddish(mirrored.image.pixel(34, 10)));
}
