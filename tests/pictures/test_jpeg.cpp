#include "testpictures.h"

#include "jpegdecoder.h"

#include <QTest>
#include <QtEndian>

void TestPictures::jpegMatchesReference_data()
{
    QTest::addColumn<QString>("jpeg");
    QTest::addColumn<QString>("reference");

    QTest::newRow("testorig") << "libjpeg-turbo/testorig.jpg" << "libjpeg-turbo/testorig.ppm";
    // ycck.jpg carries a CMYK profile, which its reference ignores: see
    // cmykGoesThroughItsProfile.
    const char *const names[] = {"rgb", "mozilla/jpg-cmyk-1", "mozilla/jpg-cmyk-2",
                                 "mozilla/jpg-gray", "mozilla/jpg-progressive", "restarts"};
    for (const char *name : names)
        QTest::newRow(name) << QStringLiteral("jpeg-decoder/reftest/%1.jpg").arg(QLatin1String(name))
                            << QStringLiteral("jpeg-decoder/reftest/%1.png").arg(QLatin1String(name));
}

void TestPictures::jpegMatchesReference()
{
    QFETCH(QString, jpeg);
    QFETCH(QString, reference);

    const QImage expected(corpusPath(QStringLiteral("reference/jpeg/") + reference));
    if (expected.isNull())
        QSKIP("the shared corpus is not there");
    const DecodeResult decoded = decodeJpeg(readCorpusFile(QStringLiteral("jpeg/") + jpeg));
    QVERIFY2(decoded.ok(), qPrintable(decoded.error));
    QCOMPARE(decoded.image.size(), expected.size());
    // The references come from other IDCTs and CMYK roundings: a few levels
    // apart at worst. A colour-space mistake is off by a hundred.
    const Difference d = compare(decoded.image, expected);
    QVERIFY2(d.largest <= 3 && d.mean <= 0.25,
             qPrintable(QStringLiteral("largest %1, mean %2").arg(d.largest).arg(d.mean)));
}

void TestPictures::jpegEndingEarlyShows()
{
    const QByteArray whole = readCorpusFile(QStringLiteral("jpeg/libjpeg-turbo/testorig.jpg"));
    if (whole.isEmpty())
        QSKIP("the shared corpus is not there");
    const DecodeResult full = decodeJpeg(whole);
    QVERIFY(full.ok());

    const DecodeResult cut = decodeJpeg(QByteArrayView(whole).first(whole.size() / 2));
    QVERIFY2(cut.ok(), qPrintable(cut.error));
    QCOMPARE(cut.image.size(), full.image.size());
    // The top rows were decoded in full.
    QCOMPARE(cut.image.copy(0, 0, cut.image.width(), 8), full.image.copy(0, 0, full.image.width(), 8));
}

void TestPictures::jpegClaimingAbsurdSizeFails()
{
    QByteArray jpeg = readCorpusFile(QStringLiteral("jpeg/libjpeg-turbo/testorig.jpg"));
    if (jpeg.isEmpty())
        QSKIP("the shared corpus is not there");
    // SOF0: FF C0, length, precision, then height and width, big-endian.
    const qsizetype sof = jpeg.indexOf("\xff\xc0");
    QVERIFY(sof > 0);
    qToBigEndian<quint16>(65500, jpeg.data() + sof + 5);
    qToBigEndian<quint16>(65500, jpeg.data() + sof + 7);

    const DecodeResult decoded = decodeJpeg(jpeg);
    QVERIFY(!decoded.ok());
    QVERIFY2(decoded.error.contains(QLatin1String("more than we decode")), qPrintable(decoded.error));
}

void TestPictures::jpegWithEndlessScansFails()
{
    QByteArray jpeg = readCorpusFile(QStringLiteral("jpeg/jpeg-decoder/reftest/mozilla/jpg-progressive.jpg"));
    if (jpeg.isEmpty())
        QSKIP("the shared corpus is not there");
    QVERIFY(decodeJpeg(jpeg).ok());

    // The last scan repeated a thousand times: each repeat is only a warning
    // to libjpeg, and each is a pass over the whole picture. (An 0xff in the
    // entropy data is always stuffed, so the last FF DA is the last scan.)
    const qsizetype lastScan = jpeg.lastIndexOf("\xff\xda");
    const qsizetype end = jpeg.lastIndexOf("\xff\xd9");
    QVERIFY(lastScan > 0 && end > lastScan);
    jpeg.insert(end, jpeg.mid(lastScan, end - lastScan).repeated(1000));

    const DecodeResult decoded = decodeJpeg(jpeg);
    QVERIFY(!decoded.ok());
    QVERIFY2(decoded.error.contains(QLatin1String("scans")), qPrintable(decoded.error));
}

void TestPictures::jpegNeedingHugeBuffersFails()
{
    QByteArray jpeg = readCorpusFile(QStringLiteral("jpeg/jpeg-decoder/reftest/mozilla/jpg-progressive.jpg"));
    if (jpeg.isEmpty())
        QSKIP("the shared corpus is not there");
    // SOF2: FF C2, length, precision, height, width, component count, then
    // per component its id and sampling. 17000 x 17000 is under the pixel
    // cap, but three full-size components of progressive coefficients need
    // 1.7 GB: libjpeg must refuse them rather than allocate.
    const qsizetype sof = jpeg.indexOf("\xff\xc2");
    QVERIFY(sof > 0);
    qToBigEndian<quint16>(17000, jpeg.data() + sof + 5);
    qToBigEndian<quint16>(17000, jpeg.data() + sof + 7);
    QCOMPARE(int(jpeg[sof + 9]), 3);
    jpeg[sof + 11] = 0x11;

    const DecodeResult decoded = decodeJpeg(jpeg);
    QVERIFY(!decoded.ok());
    QVERIFY2(decoded.error.contains(QLatin1String("MiB")), qPrintable(decoded.error));
}

void TestPictures::brokenJpeg_data()
{
    QTest::addColumn<QByteArray>("data");

    QTest::newRow("empty") << QByteArray();
    QTest::newRow("not a JPEG") << QByteArray("BM not a jpeg at all");
    QTest::newRow("start of image only") << QByteArray("\xff\xd8", 2);
    QTest::newRow("start and end only") << QByteArray("\xff\xd8\xff\xd9", 4);
}

void TestPictures::brokenJpeg()
{
    QFETCH(QByteArray, data);
    const DecodeResult decoded = decodeJpeg(data);
    QVERIFY(!decoded.ok());
    QVERIFY(!decoded.error.isEmpty());
}
