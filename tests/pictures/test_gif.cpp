// GIF: the first frame on its canvas, its rows in order (the corpus checks
// the rest). The fixtures were made with ImageMagick.

#include "testpictures.h"

#include "gif/gifdecoder.h"

#include <QTest>

namespace {

QString fixture(const char *name)
{
    return QStringLiteral(VISTREL_FIXTURES "/gif/") + QLatin1String(name);
}

} // namespace

// An interlaced frame stores its rows by passes: put in order, it is the
// same picture as the plain one; and shrunk, as the plain one shrunk.
void TestPictures::gifInterlacedRowsInOrder()
{
    for (const QSize cover : {QSize(), QSize(12, 10)}) {
        const ScaledDecodeResult plain = decodeGifFile(fixture("stripes-plain.gif"), cover);
        const ScaledDecodeResult interlaced = decodeGifFile(fixture("stripes-interlaced.gif"), cover);
        QVERIFY2(plain.ok() && interlaced.ok(), qPrintable(plain.error + interlaced.error));
        QCOMPARE(interlaced.naturalSize, QSize(24, 20));
        QCOMPARE(interlaced.image.size(), cover.isEmpty() ? QSize(24, 20) : QSize(12, 10));
        QCOMPARE(interlaced.image.convertToFormat(QImage::Format_RGB32),
                 plain.image.convertToFormat(QImage::Format_RGB32));
    }
    // Red at the top, blue at the bottom: the rows are not shuffled.
    const QImage whole = decodeGifFile(fixture("stripes-interlaced.gif"), QSize()).image;
    QVERIFY(qRed(whole.pixel(5, 0)) > qBlue(whole.pixel(5, 0)));
    QVERIFY(qBlue(whole.pixel(5, 19)) > qRed(whole.pixel(5, 19)));
}

// A frame smaller than its canvas sits where it says; the canvas around it
// is transparent.
void TestPictures::gifFrameOnItsCanvas()
{
    const ScaledDecodeResult decoded = decodeGifFile(fixture("frame-in-canvas.gif"), QSize());
    QVERIFY2(decoded.ok(), qPrintable(decoded.error));
    QCOMPARE(decoded.naturalSize, QSize(30, 20));
    const QImage image = decoded.image.convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(image.pixel(15, 8), qRgb(255, 0, 0));
    QCOMPARE(qAlpha(image.pixel(2, 2)), 0);
    QCOMPARE(qAlpha(image.pixel(25, 15)), 0);
    QCOMPARE(qAlpha(image.pixel(9, 8)), 0);
    QCOMPARE(image.pixel(10, 5), qRgb(255, 0, 0));
}
