// Pictures shrunk as they are decoded, and files that claim more than they
// hold: memory follows the screen, and the work follows the file's real
// content, never its claims.

#include "areadownscaler.h"
#include "bmpfixture.h"
#include "countingsource.h"
#include "dibdecoder.h"
#include "hostilejpeg.h"
#include "jpegdecoder.h"
#include "pictureloader.h"
#include "rasterpicture.h"
#include "testhelpers.h"
#include "testimages.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

namespace {

QImage noise(QSize size, bool alpha, quint32 seed)
{
    QRandomGenerator random(seed);
    QImage image(size, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = alpha ? random.generate() : (random.generate() | 0xff000000);
    }
    return image;
}

QImage shrunk(const QImage &source, QSize target, bool bottomUp = false)
{
    AreaDownscaler downscaler(source.size(), target, {.alpha = source.hasAlphaChannel(), .bottomUp = bottomUp});
    for (int i = 0; i < source.height(); ++i) {
        const int y = bottomUp ? source.height() - 1 - i : i;
        downscaler.addRow(reinterpret_cast<const QRgb *>(source.constScanLine(y)));
    }
    return downscaler.take();
}


// A photo-like picture: smooth gradients with some detail.
QImage photo(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = qRgb(x * 255 / size.width(), y * 255 / size.height(), (x * y) % 251);
    }
    return image;
}

// The header of a JPEG, up to where its entropy data would begin, claiming
// another size.
QByteArray jpegHeaderClaiming(const QByteArray &jpeg, int width, int height)
{
    QByteArray header = jpeg;
    qsizetype sof = header.indexOf("\xff\xc0");
    if (sof < 0)
        sof = header.indexOf("\xff\xc2");
    qToBigEndian<quint16>(quint16(height), header.data() + sof + 5);
    qToBigEndian<quint16>(quint16(width), header.data() + sof + 7);
    const qsizetype sos = header.indexOf("\xff\xda");
    return header.first(sos + 2 + qFromBigEndian<quint16>(header.constData() + sos + 2));
}

} // namespace

class TestShrinking : public QObject
{
    Q_OBJECT

private slots:
    void downscaleMatchesQtSmooth_data();
    void downscaleMatchesQtSmooth();
    void downscaleRowOrderAndRepeats();
    void downscaleAlpha();

    void jpegClaimingHugeSizeHoldsTheScreen_data();
    void jpegClaimingHugeSizeHoldsTheScreen();
    void jpegEndingEarlyRepeatsOnlyGreyRows_data();
    void jpegEndingEarlyRepeatsOnlyGreyRows();
    void jpegTailIsReadOnlyToTheLimit_data();
    void jpegTailIsReadOnlyToTheLimit();
    void jpegCancelled();
    void jpegWorkFollowsTheData_data();
    void jpegWorkFollowsTheData();

    void bitmapShrunkMatchesQtSmooth();
    void bitmapClaimingHugeSizeHoldsTheScreen();
    void bitmapPassingTheTopIsComplete();
    void bitmapCancelled();
    void sparseFilesLoadAtTheScreensSize();
};

void TestShrinking::downscaleMatchesQtSmooth_data()
{
    QTest::addColumn<QSize>("source");
    QTest::addColumn<QSize>("target");

    QTest::newRow("by three") << QSize(300, 210) << QSize(100, 70);
    QTest::newRow("by a fraction") << QSize(317, 211) << QSize(240, 160);
    QTest::newRow("wide and low") << QSize(1000, 10) << QSize(7, 3);
    QTest::newRow("to one pixel") << QSize(37, 23) << QSize(1, 1);
    QTest::newRow("width only") << QSize(64, 48) << QSize(20, 48);
}

// The same filter as QImage's smooth transformation: a few levels apart at
// most on noise, where every rounding shows.
void TestShrinking::downscaleMatchesQtSmooth()
{
    QFETCH(QSize, source);
    QFETCH(QSize, target);
    const QImage image = noise(source, false, 7);
    const QImage ours = shrunk(image, target);
    QCOMPARE(ours.size(), target);
    const Difference d = compare(ours, image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    QVERIFY2(d.largest <= 3 && d.mean <= 0.6, qPrintable(QStringLiteral("%1 %2").arg(d.largest).arg(d.mean)));
}

void TestShrinking::downscaleRowOrderAndRepeats()
{
    const QImage image = noise(QSize(90, 61), false, 11);
    const QImage topDown = shrunk(image, QSize(40, 27));
    QCOMPARE(shrunk(image, QSize(40, 27), true), topDown);

    // Rows given once with a count are the rows given one by one.
    QImage striped(50, 40, QImage::Format_RGB32);
    AreaDownscaler counted(striped.size(), QSize(15, 11), RowLayout{});
    QRandomGenerator random(3);
    for (int y = 0; y < striped.height();) {
        const int run = 1 + int(random.bounded(9));
        const QRgb colour = random.generate() | 0xff000000;
        for (int i = 0; i < run && y + i < striped.height(); ++i)
            striped.scanLine(y + i)[0] = 0, std::fill_n(reinterpret_cast<QRgb *>(striped.scanLine(y + i)), 50, colour);
        counted.addRow(reinterpret_cast<const QRgb *>(striped.constScanLine(y)), run);
        y += run;
    }
    QCOMPARE(counted.take(), shrunk(striped, QSize(15, 11)));
}

void TestShrinking::downscaleAlpha()
{
    // Straight alpha in, premultiplied out, as Qt averages it.
    const QImage translucent = noise(QSize(120, 90), true, 5);
    const QImage ours = shrunk(translucent, QSize(50, 37));
    QCOMPARE(ours.format(), QImage::Format_ARGB32_Premultiplied);
    const Difference d =
        compare(ours, translucent.scaled(QSize(50, 37), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    QVERIFY2(d.largest <= 3, qPrintable(QString::number(d.largest)));

    // An alpha channel that is empty everywhere means an opaque picture,
    // even where the alpha first shows up late, or never.
    QImage empty = noise(QSize(60, 40), true, 9);
    for (int y = 0; y < empty.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(empty.scanLine(y));
        for (int x = 0; x < empty.width(); ++x)
            line[x] &= 0x00ffffff;
    }
    const QImage opaque = shrunk(empty, QSize(20, 10));
    QCOMPARE(opaque.format(), QImage::Format_RGB32);
    QImage asOpaque = empty;
    asOpaque.reinterpretAsFormat(QImage::Format_RGB32);
    QVERIFY(compare(opaque, shrunk(asOpaque.convertToFormat(QImage::Format_RGB32), QSize(20, 10))).largest == 0);

    QImage lateAlpha = empty;
    lateAlpha.setPixel(59, 39, qRgba(255, 255, 255, 255));
    const QImage mostlyClear = shrunk(lateAlpha, QSize(20, 10));
    QCOMPARE(mostlyClear.format(), QImage::Format_ARGB32_Premultiplied);
    QCOMPARE(mostlyClear.pixel(0, 0), qRgba(0, 0, 0, 0));
    QVERIFY(qAlpha(mostlyClear.pixel(19, 9)) > 0);
}

void TestShrinking::jpegClaimingHugeSizeHoldsTheScreen_data()
{
    QTest::addColumn<bool>("progressive");
    QTest::addColumn<int>("side");
    // At 1/8 the baseline one would still be 8125 x 8125, a quarter of a
    // gigabyte; the progressive one needs 870 MB of coefficients, which
    // libjpeg would zero, block by block, for a header of 240 bytes.
    QTest::newRow("baseline") << false << 65000;
    QTest::newRow("progressive") << true << 17000;
}

void TestShrinking::jpegClaimingHugeSizeHoldsTheScreen()
{
    QFETCH(bool, progressive);
    QFETCH(int, side);
    const QByteArray jpeg = jpegOf(photo(QSize(64, 48)), progressive);
    if (jpeg.isEmpty())
        QSKIP("no JPEG writer in this Qt");
    [[maybe_unused]] const qint64 peakBefore = peakResidentMib();
    const JpegDecoded decoded = decodeJpegScaled(jpegHeaderClaiming(jpeg, side, side), QSize(1920, 1080));
    QVERIFY2(decoded.ok(), qPrintable(decoded.error));
#ifndef __SANITIZE_ADDRESS__ // the sanitizer's own bookkeeping grows with what is allocated
    QVERIFY2(peakResidentMib() - peakBefore < 100, qPrintable(QString::number(peakResidentMib() - peakBefore)));
#endif
    QCOMPARE(decoded.naturalSize, QSize(side, side));
    QCOMPARE(decoded.image.size(), QSize(1080, 1080));
    // No data: flat grey, as libjpeg fills it (the first blocks may take
    // something from the bits that pad the end).
    QCOMPARE(decoded.image.pixel(0, 540), qRgb(128, 128, 128));
    QCOMPARE(decoded.image.pixel(1079, 1079), qRgb(128, 128, 128));
}

void TestShrinking::jpegEndingEarlyRepeatsOnlyGreyRows_data()
{
    QTest::addColumn<int>("percent");
    QTest::addColumn<bool>("progressive");
    QTest::addColumn<bool>("byMarker"); // a marker where the data goes on, instead of the end
    for (const bool progressive : {false, true}) {
        for (const int percent : {1, 3, 20, 55, 90})
            QTest::addRow("%s, cut at %d%%", progressive ? "progressive" : "baseline", percent)
                << percent << progressive << false;
    }
    for (const int percent : {3, 40})
        QTest::addRow("baseline, a marker at %d%%", percent) << percent << false << true;
}

// A stream that ends early is decoded only up to a little past its end,
// and the flat rows after it repeated: the result must be exactly the one a
// decode of every row gives (here Qt's own JPEG reader, on the same libjpeg).
void TestShrinking::jpegEndingEarlyRepeatsOnlyGreyRows()
{
    QFETCH(int, percent);
    QFETCH(bool, progressive);
    QFETCH(bool, byMarker);
    const QByteArray jpeg = jpegOf(photo(QSize(640, 480)), progressive);
    if (jpeg.isEmpty())
        QSKIP("no JPEG writer in this Qt");
    // A comment marker in the middle of the data stops the scan there; the
    // rest of the data is then read as garbage before the end marker.
    const qsizetype at = jpeg.size() * percent / 100;
    const QByteArray cut = byMarker ? jpeg.first(at) + QByteArray("\xff\xfe\x00\x02", 4) + jpeg.sliced(at)
                                    : jpeg.first(at);
    const QImage reference = QImage::fromData(cut, "JPEG").convertToFormat(QImage::Format_RGB32);
    QVERIFY(!reference.isNull());
    const DecodeResult ours = decodeJpeg(cut);
    QVERIFY2(ours.ok(), qPrintable(ours.error));
    QCOMPARE(ours.image.convertToFormat(QImage::Format_RGB32), reference);
}

void TestShrinking::jpegTailIsReadOnlyToTheLimit_data()
{
    QTest::addColumn<bool>("progressive");
    QTest::newRow("baseline") << false;
    QTest::newRow("progressive") << true;
}

// Entropy data followed by zeros and no end marker: libjpeg would read
// every zero looking for one, up to the stream's limit (here 12 MB). A
// megabyte of them where a marker must come ends the stream, and the
// picture shows.
void TestShrinking::jpegTailIsReadOnlyToTheLimit()
{
    QFETCH(bool, progressive);
    QByteArray jpeg = jpegOf(photo(QSize(1000, 750)), progressive);
    if (jpeg.isEmpty())
        QSKIP("no JPEG writer in this Qt");
    QVERIFY(jpeg.endsWith("\xff\xd9"));
    jpeg.chop(2);
    const qint64 data = jpeg.size();
    jpeg.append(QByteArray(jpegByteLimit(1000, 750) * 2, '\0'));

    CountingSource source(jpeg);
    const JpegDecoded decoded = decodeJpegStream(source, QSize(1920, 1080));
    QVERIFY2(decoded.ok(), qPrintable(decoded.error));
    QCOMPARE(decoded.image.size(), QSize(1000, 750));
    QVERIFY2(source.reached() <= data + (1 << 20) + 128 * 1024, qPrintable(QString::number(source.reached())));
}

void TestShrinking::jpegCancelled()
{
    const QByteArray jpeg = jpegOf(photo(QSize(800, 600)), false);
    if (jpeg.isEmpty())
        QSKIP("no JPEG writer in this Qt");
    // Cancelled halfway through the stream, by the source itself.
    CountingSource source(jpeg, jpeg.size() / 2);
    const JpegDecoded decoded = decodeJpegStream(source, QSize(), source.cancel);
    QVERIFY(!decoded.ok());
    QCOMPARE(decoded.error, QStringLiteral("cancelled"));
    QVERIFY(source.reached() < jpeg.size());
}

void TestShrinking::jpegWorkFollowsTheData_data()
{
    QTest::addColumn<QByteArray>("jpeg");
    QTest::addColumn<bool>("shows"); // flat, as a stream whose data ended; else it fails as asking too much

    // Arithmetic coding after its data ends decodes zeros block by block,
    // which show nothing: flat grey, as Huffman coding is.
    QTest::newRow("arithmetic header claiming 65500 x 65500")
        << arithmeticHeaderClaiming(QSize(65500, 65500), 1) << true;
    QTest::newRow("arithmetic CMYK header claiming 20000 x 20000, then its end")
        << arithmeticHeaderClaiming(QSize(20000, 20000), 4) + QByteArray("\xff\xd9", 2) << true;
    // Scans that walk every block without data to pay for it.
    QTest::newRow("499 arithmetic scans without data, 8000 x 8000")
        << arithmeticScansWithoutData(QSize(8000, 8000), 499) << false;
    QTest::newRow("499 refinement scans of end-of-band runs, 2000 x 1500")
        << refinementScansOfEndOfBandRuns(QSize(2000, 1500), 499) << false;
    // A few hundred bytes reaching a coefficient buffer of 1.3 GB.
    QTest::newRow("a first scan of end-of-band runs, 21000 x 21000")
        << firstScanOfEndOfBandRuns(QSize(21000, 21000)) << false;
    // Complete and valid, but every one of its 67 million blocks costs two
    // bits: work a screen's picture never needs.
    QTest::newRow("two-bit blocks, 65500 x 65500")
        << twoBitBlocksHeader(QSize(65500, 65500), 1) + QByteArray(twoBitBlocksDataBytes(QSize(65500, 65500), 1), '\0')
               + QByteArray("\xff\xd9", 2)
        << false;
}

// The work a stream makes the decoder do follows the bytes it brings, not
// the frame or the scans it declares: where the data ends, the rest is
// flat; where the scans would visit more blocks, or reach more
// coefficients, than the bytes read pay for, the stream fails early.
void TestShrinking::jpegWorkFollowsTheData()
{
    QFETCH(QByteArray, jpeg);
    QFETCH(bool, shows);
    [[maybe_unused]] const qint64 peakBefore = peakResidentMib();
    CountingSource source(jpeg);
    const JpegDecoded decoded = decodeJpegStream(source, QSize(1920, 1080));
#ifndef __SANITIZE_ADDRESS__
    QVERIFY2(peakResidentMib() - peakBefore < 45, qPrintable(QString::number(peakResidentMib() - peakBefore)));
#endif
    if (!shows) {
        QVERIFY(!decoded.ok());
        QCOMPARE(decoded.error, QStringLiteral("the stream asks for more work than its data pays for"));
        QVERIFY2(source.reached() < 4 << 20, qPrintable(QString::number(source.reached())));
        return;
    }
    QVERIFY2(decoded.ok(), qPrintable(decoded.error));
    QCOMPARE(decoded.image.size(), QSize(1080, 1080));
    // Past the first row or two, where the padding bits of the end show.
    const QRgb flat = decoded.image.pixel(540, 540);
    for (const QPoint p : {QPoint(0, 540), QPoint(1079, 8), QPoint(0, 1079), QPoint(1079, 1079)})
        QCOMPARE(decoded.image.pixel(p), flat);
}

void TestShrinking::bitmapShrunkMatchesQtSmooth()
{
    // Bottom-up 24-bit rows, shrunk while decoded to fit 100 x 100.
    BmpFixture bmp;
    const QImage image = noise(QSize(250, 170), false, 21);
    bmp.width = image.width();
    bmp.height = image.height();
    for (int y = image.height() - 1; y >= 0; --y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            bmp.pixels.append(char(qBlue(p))).append(char(qGreen(p))).append(char(qRed(p)));
        }
        while (bmp.pixels.size() % 4)
            bmp.pixels.append('\0');
    }
    const QByteArray file = bmp.file();
    QCOMPARE(decodeBmpFile(file).image, image);
    MemoryByteSource source(file);
    const ScaledDecodeResult decoded = decodeBmp(source, QSize(100, 100));
    QVERIFY2(decoded.ok(), qPrintable(decoded.error));
    QCOMPARE(decoded.naturalSize, QSize(250, 170));
    QCOMPARE(decoded.image.size(), QSize(100, 68));
    const Difference d = compare(decoded.image, image.scaled(100, 68, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    QVERIFY2(d.largest <= 3, qPrintable(QString::number(d.largest)));
}

// A kilobyte of RLE claiming 300 megapixels: decoded straight to the
// screen's size.
void TestShrinking::bitmapClaimingHugeSizeHoldsTheScreen()
{
    BmpFixture bmp;
    bmp.width = bmp.height = 17320;
    bmp.bitCount = 8;
    bmp.compression = 1;
    bmp.colourCount = 2;
    bmp.palette = {qRgb(0, 0, 0), qRgb(255, 255, 255)};
    // A white run, then move up 255 rows at a time to the top, then the end.
    bmp.pixels = QByteArray("\xff\x01", 2);
    for (int i = 0; i < 17320 / 255; ++i)
        bmp.pixels.append(QByteArray("\x00\x02\x00\xff", 4));
    bmp.pixels.append(QByteArray("\x00\x01", 2));
    QVERIFY(bmp.pixels.size() < 1024);

    const QByteArray file = bmp.file();
    CountingSource source(file);
    const ScaledDecodeResult decoded = decodeBmp(source, QSize(1920, 1080));
    QVERIFY2(decoded.ok(), qPrintable(decoded.error));
    QCOMPARE(decoded.naturalSize, QSize(17320, 17320));
    QCOMPARE(decoded.image.size(), QSize(1080, 1080));
    // The white run covers 255 / 17320 of the bottom row.
    QVERIFY(qRed(decoded.image.pixel(0, 1079)) > 0);
    QCOMPARE(decoded.image.pixel(1079, 0), qRgb(0, 0, 0));
}

// End-of-line codes past the top row: the picture is complete, and
// whatever follows is never read.
void TestShrinking::bitmapPassingTheTopIsComplete()
{
    BmpFixture bmp;
    bmp.width = 4;
    bmp.height = 2;
    bmp.bitCount = 8;
    bmp.compression = 1;
    bmp.colourCount = 2;
    bmp.palette = {qRgb(0, 0, 0), qRgb(255, 255, 255)};
    bmp.pixels = QByteArray("\x04\x01\x00\x00\x04\x01\x00\x00", 8) + QByteArray(1 << 20, '\0');
    const QByteArray file = bmp.file();
    CountingSource source(file);
    const ScaledDecodeResult decoded = decodeBmp(source, QSize());
    QVERIFY2(decoded.ok(), qPrintable(decoded.error));
    QCOMPARE(decoded.image.pixel(3, 0), qRgb(255, 255, 255));
    QVERIFY(source.reached() < 128 * 1024);
}

void TestShrinking::bitmapCancelled()
{
    BmpFixture bmp;
    bmp.width = 300;
    bmp.height = 400;
    bmp.pixels = QByteArray(900 * 400, '\x40');
    const QByteArray file = bmp.file();
    CountingSource source(file, file.size() / 3);
    const ScaledDecodeResult decoded = decodeBmp(source, QSize(), source.cancel);
    QVERIFY(!decoded.ok());
    QCOMPARE(decoded.error, QStringLiteral("cancelled"));
}

// Sparse files: gigabytes that cost no disk. An 8-bit bitmap of 300
// megapixels of zeros, and a photo with 3 GiB of zeros where its end should
// be: both load, at the screen's size.
void TestShrinking::sparseFilesLoadAtTheScreensSize()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const auto sparse = [&](const QString &name, const QByteArray &start, qint64 size) {
        return writeFile(dir.filePath(name), start, size) ? dir.filePath(name) : QString();
    };

    BmpFixture bmp;
    bmp.width = 20000;
    bmp.height = 15000;
    bmp.bitCount = 8;
    bmp.colourCount = 1;
    bmp.palette = {qRgb(10, 20, 30)};
    const QString bitmap = sparse("huge.bmp", bmp.file(), bmp.file().size() + qint64(20000) * 15000);
    QVERIFY(!bitmap.isEmpty());
    const LoadResult big = loadPictureFile(bitmap, QSize(1920, 1080));
    QVERIFY2(big.ok(), qPrintable(big.error));
    QCOMPARE(big.picture->naturalSize(), QSize(20000, 15000));
    QCOMPARE(static_cast<const RasterPicture &>(*big.picture).heldSize(), QSize(1440, 1080));

    QByteArray jpeg = jpegOf(photo(QSize(640, 480)), false);
    if (jpeg.isEmpty())
        QSKIP("no JPEG writer in this Qt");
    jpeg.chop(2);
    const QString tail = sparse("tail.jpg", jpeg, qint64(3) << 30);
    const LoadResult photo = loadPictureFile(tail, QSize(1920, 1080));
    QVERIFY2(photo.ok(), qPrintable(photo.error));
    QCOMPARE(photo.picture->naturalSize(), QSize(640, 480));
}

QTEST_MAIN(TestShrinking)
#include "test_shrinking.moc"
