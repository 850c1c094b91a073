// JPEG XL: shrinking, and the file's own orientation (libjxl applies it).
// The fixture, made with cjxl: a 40 x 20 gradient, red at the top, blue at
// the bottom.

#include "testpictures.h"

#include "jxl/jxldecoder.h"

#include <QTest>

void TestPictures::jxlShrinksAndStandsUpright()
{
    const ScaledDecodeResult shrunk = decodeJxlFile(QStringLiteral(VISTREL_FIXTURES "/jxl/gradient.jxl"), QSize(20, 20));
    QVERIFY2(shrunk.ok(), qPrintable(shrunk.error));
    QCOMPARE(shrunk.naturalSize, QSize(40, 20));
    QCOMPARE(shrunk.image.size(), QSize(20, 10));
    const QRgb top = shrunk.image.pixel(10, 0), bottom = shrunk.image.pixel(10, 9);
    QVERIFY(qRed(top) > 180 && qBlue(top) < 80);
    QVERIFY(qBlue(bottom) > 180 && qRed(bottom) < 80);

    // Stored 500 x 606 with orientation 5 (transposed): upright 606 x 500,
    // as the reference decoder writes it.
    const QString oriented = corpusPath(QStringLiteral("jxl/jxl-conformance/bench_oriented_brg.jxl"));
    if (!QFile::exists(oriented))
        QSKIP("the shared corpus is not there");
    const ScaledDecodeResult upright = decodeJxlFile(oriented, QSize());
    QVERIFY2(upright.ok(), qPrintable(upright.error));
    QCOMPARE(upright.naturalSize, QSize(606, 500));
    QCOMPARE(upright.image.size(), QSize(606, 500));
}
