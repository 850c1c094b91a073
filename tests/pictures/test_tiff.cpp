// TIFF: strips, tiles, depths and colour spaces give one picture, shrunk
// as it decodes and standing upright. The fixtures, made with ImageMagick:
// a 40 x 20 gradient, red at the top, blue at the bottom, in LZW strips, in
// 16 x 16 tiles, at 16 bits (Deflate), as CMYK, and with orientation 6.

#include "testpictures.h"

#include "tiff/tiffdecoder.h"

#include <QTest>

namespace {

QString fixture(const char *name)
{
    return QStringLiteral(VISTREL_FIXTURES "/tiff/") + QLatin1String(name);
}

// Red at the top and blue at the bottom of a column.
bool redAboveBlue(const QImage &image, int x)
{
    const QRgb top = image.pixel(x, 0), bottom = image.pixel(x, image.height() - 1);
    return qRed(top) > 200 && qBlue(top) < 60 && qBlue(bottom) > 200 && qRed(bottom) < 60;
}

} // namespace

void TestPictures::tiffLayoutsGiveOnePicture()
{
    const ScaledDecodeResult strips = decodeTiffFile(fixture("strips.tif"), QSize());
    QVERIFY2(strips.ok(), qPrintable(strips.error));
    QCOMPARE(strips.image.size(), QSize(40, 20));
    QVERIFY(redAboveBlue(strips.image, 20));
    const QImage reference = strips.image.convertToFormat(QImage::Format_RGB32);
    for (const char *name : {"tiled.tif", "deep16.tif", "cmyk.tif"}) {
        const ScaledDecodeResult other = decodeTiffFile(fixture(name), QSize());
        QVERIFY2(other.ok(), qPrintable(QString::fromLatin1(name) + other.error));
        QCOMPARE(other.image.size(), QSize(40, 20));
        int largest = 0;
        const QImage image = other.image.convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 40; ++x)
                largest = std::max({largest, std::abs(qRed(image.pixel(x, y)) - qRed(reference.pixel(x, y))),
                                    std::abs(qBlue(image.pixel(x, y)) - qBlue(reference.pixel(x, y)))});
        QVERIFY2(largest <= 6, name);
    }
    // Shrunk as it decodes.
    const ScaledDecodeResult shrunk = decodeTiffFile(fixture("tiled.tif"), QSize(20, 20));
    QVERIFY2(shrunk.ok(), qPrintable(shrunk.error));
    QCOMPARE(shrunk.naturalSize, QSize(40, 20));
    QCOMPARE(shrunk.image.size(), QSize(20, 10));
    QVERIFY(redAboveBlue(shrunk.image, 10));
}

// Orientation 6: turned a quarter clockwise, so 20 x 40 with the stored
// top (red) on the right.
void TestPictures::tiffOrientation()
{
    const ScaledDecodeResult upright = decodeTiffFile(fixture("oriented-6.tif"), QSize());
    QVERIFY2(upright.ok(), qPrintable(upright.error));
    QCOMPARE(upright.naturalSize, QSize(20, 40));
    QCOMPARE(upright.image.size(), QSize(20, 40));
    const QRgb left = upright.image.pixel(0, 20), right = upright.image.pixel(19, 20);
    QVERIFY(qBlue(left) > 200 && qRed(left) < 60);
    QVERIFY(qRed(right) > 200 && qBlue(right) < 60);
}
