#include "testpictures.h"

#include "bytesource.h"
#include "filename.h"
#include "picturelimits.h"
#include "pictureloader.h"
#include "rasterpicture.h"
#include "writefile.h"

#include <QDir>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <sys/stat.h>

void TestPictures::cleanupTestCase()
{
    m_corpus.print("picture");
}

void TestPictures::kindForName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<PictureKind>("kind");

    QTest::newRow("jpg") << "a.jpg" << PictureKind::Jpeg;
    QTest::newRow("jpeg") << "a.jpeg" << PictureKind::Jpeg;
    QTest::newRow("upper case JPG") << "A.JPG" << PictureKind::Jpeg;
    QTest::newRow("mixed case JpEg") << "a.JpEg" << PictureKind::Jpeg;
    QTest::newRow("bmp") << "a.bmp" << PictureKind::Bitmap;
    QTest::newRow("upper case BMP") << "a.BMP" << PictureKind::Bitmap;
    QTest::newRow("emf") << "a.emf" << PictureKind::Metafile;
    QTest::newRow("upper case WMF") << "/pics/a.WMF" << PictureKind::Metafile;
    QTest::newRow("last extension counts") << "a.bmp.jpg" << PictureKind::Jpeg;
    QTest::newRow("earlier extension ignored") << "a.jpg.txt" << PictureKind::Unknown;
    QTest::newRow("png") << "a.PNG" << PictureKind::Png;
    QTest::newRow("a dot and four letters, not an extension") << "a.xpng" << PictureKind::Unknown;
    QTest::newRow("jpe is not jpeg") << "a.jpe" << PictureKind::Unknown;
    QTest::newRow("no extension") << "jpg" << PictureKind::Unknown;
    QTest::newRow("trailing dot") << "a.jpg." << PictureKind::Unknown;
    QTest::newRow("dot in directory only") << "/pics.jpg/a" << PictureKind::Unknown;
}

void TestPictures::kindForName()
{
    QFETCH(QString, name);
    QFETCH(PictureKind, kind);
    QCOMPARE(pictureKindForName(name), kind);
}

void TestPictures::extensionDecides_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("loads");

    const QString jpeg = QStringLiteral("jpeg/libjpeg-turbo/testorig.jpg");
    const QString bmp = QStringLiteral("bmp/good/rgb24.bmp");
    QTest::newRow("jpeg as .JPG") << jpeg << "photo.JPG" << true;
    QTest::newRow("jpeg as .jpeg") << jpeg << "photo.jpeg" << true;
    QTest::newRow("bitmap as .Bmp") << bmp << "picture.Bmp" << true;
    QTest::newRow("jpeg named .bmp") << jpeg << "jpeg-named.bmp" << false;
    QTest::newRow("bitmap named .jpg") << bmp << "bitmap-named.jpg" << false;
    QTest::newRow("jpeg named .png") << jpeg << "jpeg-named.png" << false;
}

void TestPictures::extensionDecides()
{
    QFETCH(QString, source);
    QFETCH(QString, name);
    QFETCH(bool, loads);

    const QByteArray contents = readCorpusFile(source);
    if (contents.isEmpty())
        QSKIP("the shared corpus is not there");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeFile(dir.filePath(name), contents));

    const LoadResult result = loadPictureFile(dir.filePath(name));
    QVERIFY2(result.ok() == loads, qPrintable(result.error));
}

void TestPictures::onlyRegularFilesAreRead()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());

    // A FIFO would block a reader that opened it plainly: the test would hang.
    const QString fifo = dir.filePath(QStringLiteral("fifo.jpg"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QVERIFY(!loadPictureFile(fifo).ok());

    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder.bmp")));
    QVERIFY(!loadPictureFile(dir.filePath(QStringLiteral("folder.bmp"))).ok());

    QVERIFY(!loadPictureFile(dir.filePath(QStringLiteral("missing.jpg"))).ok());

    // Sparse files: they cost no disk, and are refused by their headers
    // without being read (a read of gigabytes would take seconds).
    const auto sparse = [&](const QString &name, const QByteArray &header, qint64 size) {
        if (!writeFile(dir.filePath(name), header, size))
            return QStringLiteral("cannot make %1").arg(name);
        const LoadResult result = loadPictureFile(dir.filePath(name));
        return result.ok() ? QStringLiteral("loaded") : result.error;
    };
    QVERIFY(sparse("broken.bmp", QByteArray(), qint64(3) << 30).contains(QLatin1String("\"BM\"")));
    QByteArray emfHeader(88, '\0');
    qToLittleEndian<quint32>(1, emfHeader.data());
    qToLittleEndian<quint32>(88, emfHeader.data() + 4);
    qToLittleEndian<quint32>(0x464d4520, emfHeader.data() + 40);
    QVERIFY(sparse("huge.emf", emfHeader, MaxMetafileFileBytes + 1).contains(QLatin1String("larger")));
}

// A sparse file's holes read as zeros without the system filling pages for
// them; what lies around them reads as written, in reads of any size and
// after skips.
void TestPictures::holesReadAsZeros()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("holes.bin"));
    QByteArray expected(3 << 20, '\0');
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        for (const qint64 at : {qint64(0), qint64(1 << 20) + 5, qint64(3 << 20) - 7}) {
            const QByteArray bytes("written", 7);
            QVERIFY(file.seek(at) && file.write(bytes) == bytes.size());
            expected.replace(at, bytes.size(), bytes);
        }
        QVERIFY(file.resize(expected.size()));
    }
    for (const qint64 chunk : {qint64(1), qint64(4093), qint64(64 * 1024), qint64(1 << 20) + 11}) {
        FileByteSource source(path);
        QVERIFY(source.ok());
        QByteArray read(expected.size(), 'x');
        qint64 at = 0;
        while (at < read.size()) {
            // Now and then a stretch skipped, then read again from where it stops.
            if (at % (3 * chunk) == chunk && at + chunk < read.size()) {
                QVERIFY(source.skip(chunk));
                read.replace(at, chunk, expected.mid(at, chunk));
                at += chunk;
                continue;
            }
            const qint64 n = source.read(read.data() + at, std::min(chunk, read.size() - at));
            QVERIFY(n > 0);
            at += n;
        }
        QCOMPARE(source.read(read.data(), 1), qint64(0));
        QVERIFY2(read == expected, qPrintable(QString::number(chunk)));
    }
}

void TestPictures::fileNames_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("utf8");

    QTest::newRow("ASCII") << QByteArray("/pics/a.jpg") << true;
    QTest::newRow("Chinese") << QByteArray("/\xe5\x9b\xbe\xe7\x89\x87.jpg") << true;
    QTest::newRow("four bytes") << QByteArray("\xf0\x9f\x98\x80.jpg") << true;
    // U+10080: its low surrogate, DC80, is also the first escape.
    QTest::newRow("a low surrogate in the escape range") << QByteArray("\xf0\x90\x82\x80.bmp") << true;
    QTest::newRow("Latin-1") << QByteArray("caf\xe9/bad-\xff.jpg") << false;
    QTest::newRow("overlong slash") << QByteArray("a\xc0\xaf.jpg") << false;
    QTest::newRow("encoded surrogate") << QByteArray("\xed\xa0\x80.jpg") << false;
    QTest::newRow("cut short at the end") << QByteArray("a.jpg\xe5\x9b") << false;
    QTest::newRow("past U+10FFFF") << QByteArray("\xf4\x90\x80\x80") << false;
}

// Every name decodes to a text that encodes to the same bytes; a valid
// name decodes as Qt decodes it.
void TestPictures::fileNames()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, utf8);

    const QString decoded = decodeFileName(bytes);
    QCOMPARE(encodeFileName(decoded), bytes);
    if (utf8)
        QCOMPARE(decoded, QString::fromUtf8(bytes));
    else
        QVERIFY(!decoded.contains(QChar::ReplacementCharacter));
}

void TestPictures::corpus_data()
{
    if (!addCorpusRows({"jpeg", "bmp"}, {"png", "apng", "gif", "webp", "tiff", "heic", "avif", "jxl"}))
        QSKIP("the shared corpus has no INVENTORY.tsv");
}

// SHOW must load, FAIL must fail, DAMAGED may do either but must not crash
// (the sanitizer build is what catches a bad read there). Whatever loads is
// also drawn, scaled down and up.
void TestPictures::corpus()
{
    checkCorpusRow(m_corpus, [](const Picture &picture) {
        QImage canvas(80, 60, QImage::Format_RGB32);
        QPainter painter(&canvas);
        drawPrepared(picture, painter, QRect(0, 0, 80, 60));
        drawPrepared(picture, painter, QRect(10, 10, 3, 2));
    });
}

void TestPictures::drawStretchesIntoTarget()
{
    QImage source(2, 1, QImage::Format_RGB32);
    source.setPixel(0, 0, qRgb(255, 0, 0));
    source.setPixel(1, 0, qRgb(0, 0, 255));
    const RasterPicture picture(source);
    QCOMPARE(picture.naturalSize(), QSize(2, 1));

    // The same picture at changing sizes: a kept result must never be
    // drawn at a size it was not made for.
    for (const QSize size : {QSize(40, 20), QSize(40, 20), QSize(8, 30), QSize(2, 1), QSize(40, 20)}) {
        QImage canvas(60, 40, QImage::Format_RGB32);
        canvas.fill(Qt::white);
        {
            QPainter painter(&canvas);
            drawPrepared(picture, painter, QRect(QPoint(5, 5), size));
        }
        const int midY = 5 + size.height() / 2;
        QCOMPARE(canvas.pixel(5, midY), qRgb(255, 0, 0));
        QCOMPARE(canvas.pixel(5 + size.width() - 1, midY), qRgb(0, 0, 255));
        QCOMPARE(canvas.pixel(5 + size.width(), midY), qRgb(255, 255, 255));
        QCOMPARE(canvas.pixel(5, 5 + size.height()), qRgb(255, 255, 255));
    }
}

QTEST_MAIN(TestPictures)
