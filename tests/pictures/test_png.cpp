// PNG: the libpng decoder's own rules (the corpus checks the rest).

#include "testpictures.h"

#include "bytesource.h"
#include "png/pngdecoder.h"
#include "pngfixture.h"

#include <QTest>

namespace {

// A picture whose every pixel says where it is: red across, green down.
QImage gradient(QSize size, bool alpha = false)
{
    QImage image(size, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgba(255 * x / size.width(), 255 * y / size.height(), 128, alpha ? 128 : 255));
    return image;
}

ScaledDecodeResult decode(const QByteArray &png, QSize cover)
{
    MemoryByteSource source(png);
    return decodePng(source, cover);
}

// The largest difference of a channel between two pictures of one size.
int largestDifference(const QImage &a, const QImage &b)
{
    int largest = 0;
    const QImage x = a.convertToFormat(QImage::Format_ARGB32), y = b.convertToFormat(QImage::Format_ARGB32);
    for (int row = 0; row < x.height(); ++row)
        for (int column = 0; column < x.width(); ++column) {
            const QRgb p = x.pixel(column, row), q = y.pixel(column, row);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return largest;
}

} // namespace

// A large PNG is shrunk as its rows arrive: the picture held is the size
// the frame needs, and it is the picture shrunk smoothly.
void TestPictures::pngShrinksAsItDecodes()
{
    for (const bool alpha : {false, true}) {
        const QImage source = gradient(QSize(1200, 800), alpha);
        const ScaledDecodeResult decoded = decode(pngOf(source), QSize(300, 300));
        QVERIFY2(decoded.ok(), qPrintable(decoded.error));
        QCOMPARE(decoded.naturalSize, QSize(1200, 800));
        QCOMPARE(decoded.image.size(), QSize(300, 200));
        QCOMPARE(decoded.image.hasAlphaChannel(), alpha);
        const QImage expected = source.scaled(300, 200, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QVERIFY(largestDifference(decoded.image, expected) <= 3);
    }
}

// An interlaced picture much larger than its frame is made of its last
// pass: every other row, whole. Shrunk, it differs little from the whole.
void TestPictures::pngInterlacedFromItsLastPass()
{
    const QString path = corpusPath(QStringLiteral("png/libpng/ibasn2c08.png"));
    if (!QFile::exists(path))
        QSKIP("the shared corpus is not there");
    const ScaledDecodeResult whole = decodePngFile(path, QSize());
    const ScaledDecodeResult fromLastPass = decodePngFile(path, QSize(8, 8));
    QVERIFY(whole.ok() && fromLastPass.ok());
    QCOMPARE(whole.image.size(), QSize(32, 32));
    QCOMPARE(fromLastPass.image.size(), QSize(8, 8));
    const QImage expected = whole.image.scaled(8, 8, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QVERIFY2(largestDifference(fromLastPass.image, expected) <= 24,
             qPrintable(QString::number(largestDifference(fromLastPass.image, expected))));
}

// The orientation of an eXIf chunk is applied: the size and the pixels
// stand upright.
void TestPictures::pngOrientation_data()
{
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QSize>("upright");
    QTest::addColumn<QPoint>("topLeftFrom"); // where the upright top-left pixel was stored
    QTest::newRow("1: as stored") << 1 << QSize(40, 20) << QPoint(0, 0);
    QTest::newRow("3: half a turn") << 3 << QSize(40, 20) << QPoint(39, 19);
    QTest::newRow("6: a quarter turn clockwise") << 6 << QSize(20, 40) << QPoint(0, 19);
    QTest::newRow("8: a quarter turn back") << 8 << QSize(20, 40) << QPoint(39, 0);
}

void TestPictures::pngOrientation()
{
    QFETCH(int, orientation);
    QFETCH(QSize, upright);
    QFETCH(QPoint, topLeftFrom);
    const QImage stored = gradient(QSize(40, 20));
    const ScaledDecodeResult decoded = decode(pngOf(stored, exifChunk(orientation)), QSize());
    QVERIFY2(decoded.ok(), qPrintable(decoded.error));
    QCOMPARE(decoded.naturalSize, upright);
    QCOMPARE(decoded.image.size(), upright);
    QCOMPARE(decoded.image.pixel(0, 0), stored.pixel(topLeftFrom));
}

// A header asking for more pixels than any picture we decode fails before
// anything is allocated.
void TestPictures::pngClaimingAbsurdSizeFails()
{
    QByteArray png = pngOf(gradient(QSize(2, 2)));
    // IHDR's width and height: a million by a million.
    QByteArray header = png.mid(12, 17);
    qToBigEndian(quint32(1'000'000), header.data() + 4);
    qToBigEndian(quint32(1'000'000), header.data() + 8);
    QByteArray crc(4, '\0');
    qToBigEndian(pngCrc(header), crc.data());
    png.replace(12, 17, header);
    png.replace(29, 4, crc);
    const ScaledDecodeResult decoded = decode(png, QSize(100, 100));
    QVERIFY(!decoded.ok());
    QVERIFY(!decoded.error.isEmpty());
}
