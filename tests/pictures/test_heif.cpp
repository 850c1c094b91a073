// HEIF and AVIF: shrinking and the files' own rotation and mirroring. The
// fixtures, made with heif-enc and avifenc from a 40 x 20 gradient (red at
// the top, blue at the bottom) and from a picture red on its left half and
// blue on its right: the gradient as HEIC and AVIF, turned a quarter
// anticlockwise (irot 1), and the halves mirrored left to right (imir 1).

#include "testpictures.h"

#include "heif/avifdecoder.h"
#include "heif/heifdecoder.h"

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

} // namespace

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
