// Photos as they are shown: upright by their EXIF orientation, decoded at
// the scale the largest frame needs, finer again when a larger frame asks.

#include "corpus.h"
#include "jpegdecoder.h"
#include "pictureloader.h"
#include "rasterpicture.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Mean absolute difference per channel, 0 to 255.
double meanDifference(const QImage &a, const QImage &b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const QRgb *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const QRgb *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col)
            sum += std::abs(qRed(p[col]) - qRed(q[col])) + std::abs(qGreen(p[col]) - qGreen(q[col]))
                 + std::abs(qBlue(p[col]) - qBlue(q[col]));
    }
    return sum / (3.0 * x.width() * x.height());
}

// What a picture shows when drawn into a size-sized canvas.
QImage drawn(const Picture &picture, QSize size)
{
    QImage canvas(size, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    QPainter painter(&canvas);
    drawPrepared(picture, painter, canvas.rect());
    return canvas;
}

} // namespace

class TestJpegScaling : public QObject
{
    Q_OBJECT

private slots:
    void denominator_data();
    void denominator();
    void orientation_data();
    void orientation();
    void decodedAtTheFramesScale();
};

void TestJpegScaling::denominator_data()
{
    QTest::addColumn<QSize>("natural");
    QTest::addColumn<QSize>("cover");
    QTest::addColumn<int>("denominator");

    QTest::newRow("24 MP into full HD") << QSize(6000, 4000) << QSize(1920, 1080) << 2;
    QTest::newRow("48 MP 4:3 into full HD") << QSize(8000, 6000) << QSize(1920, 1080) << 4;
    QTest::newRow("portrait into full HD") << QSize(4000, 6000) << QSize(1920, 1080) << 4;
    QTest::newRow("exactly four times") << QSize(7680, 4320) << QSize(1920, 1080) << 4;
    QTest::newRow("under eight times") << QSize(15000, 8000) << QSize(1920, 1080) << 4;
    QTest::newRow("rounding up covers a pixel") << QSize(15359, 8640) << QSize(1920, 1080) << 8;
    QTest::newRow("eight times") << QSize(15360, 8640) << QSize(1920, 1080) << 8;
    QTest::newRow("fits already") << QSize(400, 300) << QSize(1920, 1080) << 1;
    QTest::newRow("a little too large") << QSize(2000, 1000) << QSize(1920, 1080) << 1;
    QTest::newRow("no frame given") << QSize(8000, 6000) << QSize() << 1;
    QTest::newRow("odd size rounds up") << QSize(3841, 2161) << QSize(960, 540) << 4;
}

void TestJpegScaling::denominator()
{
    QFETCH(QSize, natural);
    QFETCH(QSize, cover);
    QTEST(jpegScaleDenominator(natural, cover), "denominator");
}

void TestJpegScaling::orientation_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("orientation");
    for (const char *kind : {"Landscape", "Portrait"})
        for (int orientation = 2; orientation <= 8; ++orientation)
            QTest::addRow("%s %d", kind, orientation) << QString::fromLatin1(kind) << orientation;
}

// Each example file holds the same photo stored turned or mirrored, with the
// tag that puts it right: upright, they all match the untransformed one.
void TestJpegScaling::orientation()
{
    QFETCH(QString, kind);
    QFETCH(int, orientation);
    const QString dir = QStringLiteral("jpeg/exif-orientation-examples/");
    const LoadResult upright = loadPictureFile(corpusPath(dir + kind + "_1.jpg"));
    if (!upright.ok())
        QSKIP("the shared corpus is not there");
    const LoadResult turned = loadPictureFile(corpusPath(dir + QStringLiteral("%1_%2.jpg").arg(kind).arg(orientation)));
    QVERIFY2(turned.ok(), qPrintable(turned.error));
    QCOMPARE(turned.picture->naturalSize(), upright.picture->naturalSize());

    const QSize size = upright.picture->naturalSize();
    const double difference = meanDifference(drawn(*turned.picture, size), drawn(*upright.picture, size));
    // The same photo, recompressed: a few levels apart. A wrong turn is
    // tens of levels apart.
    QVERIFY2(difference < 6, qPrintable(QString::number(difference)));
}

void TestJpegScaling::decodedAtTheFramesScale()
{
    // A 4000 x 3000 photo of soft gradients, written by Qt's own encoder.
    QImage photo(4000, 3000, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y) {
        QRgb *row = reinterpret_cast<QRgb *>(photo.scanLine(y));
        for (int x = 0; x < photo.width(); ++x)
            row[x] = qRgb(x * 255 / 4000, y * 255 / 3000, 128);
    }
    QTemporaryDir dir;
    const QString path = dir.filePath("photo.jpg");
    QImageWriter writer(path, "jpeg");
    if (!writer.canWrite())
        QSKIP("no JPEG writer in this Qt");
    QVERIFY(writer.write(photo));

    const LoadResult loaded = loadPictureFile(path, QSize(1000, 1000));
    QVERIFY2(loaded.ok(), qPrintable(loaded.error));
    const auto &jpeg = static_cast<const RasterPicture &>(*loaded.picture);
    QCOMPARE(jpeg.naturalSize(), QSize(4000, 3000));
    QCOMPARE(jpeg.heldSize(), QSize(1000, 750));

    // Drawn smaller: smooth, and true to the photo.
    const QImage small = drawn(jpeg, QSize(800, 600));
    QVERIFY(meanDifference(small, photo.scaled(800, 600, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)) < 3);

    // A larger frame asks for more: decoded again at 1/2.
    const QImage large = drawn(jpeg, QSize(2000, 1500));
    QCOMPARE(jpeg.heldSize(), QSize(2000, 1500));
    QVERIFY(meanDifference(large, photo.scaled(2000, 1500, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)) < 3);

    // A size the scale does not divide: the padding row and column libjpeg
    // rounds up to are cut off rather than stretched into the picture.
    const QString odd = dir.filePath("odd.jpg");
    QVERIFY(photo.copy(0, 0, 1001, 601).save(odd, "jpeg"));
    const LoadResult cut = loadPictureFile(odd, QSize(250, 150));
    QCOMPARE(static_cast<const RasterPicture &>(*cut.picture).heldSize(), QSize(250, 150));
    QCOMPARE(cut.picture->naturalSize(), QSize(1001, 601));

    // Without a frame, full size.
    const LoadResult full = loadPictureFile(path);
    QCOMPARE(static_cast<const RasterPicture &>(*full.picture).heldSize(), QSize(4000, 3000));
}

QTEST_GUILESS_MAIN(TestJpegScaling)
#include "test_jpegscaling.moc"
