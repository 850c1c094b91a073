// WebP: shrinking and orientation (the corpus checks the rest). The
// fixtures: a 40 x 20 gradient, red at the top, blue at the bottom, made
// with ImageMagick, and the same with an EXIF chunk saying orientation 6.

#include "testpictures.h"

#include "webp/webpdecoder.h"

#include <QTest>

namespace {

QString fixture(const char *name)
{
    return QStringLiteral(VISTREL_FIXTURES "/webp/") + QLatin1String(name);
}

} // namespace

void TestPictures::webpShrinksAndStandsUpright()
{
    const ScaledDecodeResult whole = decodeWebPFile(fixture("gradient.webp"), QSize());
    QVERIFY2(whole.ok(), qPrintable(whole.error));
    QCOMPARE(whole.image.size(), QSize(40, 20));

    const ScaledDecodeResult shrunk = decodeWebPFile(fixture("gradient.webp"), QSize(20, 20));
    QVERIFY2(shrunk.ok(), qPrintable(shrunk.error));
    QCOMPARE(shrunk.naturalSize, QSize(40, 20));
    QCOMPARE(shrunk.image.size(), QSize(20, 10));
    QVERIFY(qRed(shrunk.image.pixel(10, 0)) > qBlue(shrunk.image.pixel(10, 0)));
    QVERIFY(qBlue(shrunk.image.pixel(10, 9)) > qRed(shrunk.image.pixel(10, 9)));

    // Turned a quarter clockwise: 20 x 40, the top (red) now on the right.
    const ScaledDecodeResult upright = decodeWebPFile(fixture("gradient-orientation-6.webp"), QSize(10, 20));
    QVERIFY2(upright.ok(), qPrintable(upright.error));
    QCOMPARE(upright.naturalSize, QSize(20, 40));
    QCOMPARE(upright.image.size(), QSize(10, 20));
    QVERIFY(qRed(upright.image.pixel(9, 10)) > qBlue(upright.image.pixel(9, 10)));
    QVERIFY(qBlue(upright.image.pixel(0, 10)) > qRed(upright.image.pixel(0, 10)));
}
