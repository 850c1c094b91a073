/*
 * Tests of the bitmap decoder that belong to the TestPictures class. They check corpus bitmaps
 * against reference PNGs, bottom-up and top-down row order, palettes shorter than their indices, a
 * DIB decoded from header and bits passed separately, and files the decoder must refuse with a
 * reason. bgrRows and indexRows lay out pixel rows padded to four bytes. A BmpFixture takes those
 * rows and builds, through file(), the bytes handed to decodeBmpFile. The broken cases each start
 * from one good fixture and change a single field, so a failure points to that one check.
 */
#include "testpictures.h"

#include "bmpfixture.h"
#include "dibdecoder.h"

#include <QTest>

#include <climits>

namespace {

// Rows of 24-bit pixels, each padded to four bytes, in the order given.
QByteArray bgrRows(const QList<QList<QRgb>> &rows)
{
    QByteArray out;
    for (const auto &row : rows) {
        for (const QRgb pixel : row) {
            out.append(char(qBlue(pixel)));
            out.append(char(qGreen(pixel)));
            out.append(char(qRed(pixel)));
        }
        // Padding the whole buffer works as row padding only because each row starts on a
        // four-byte boundary. For example, three pixels make 9 bytes, padded to 12.
        while (out.size() % 4)
            out.append('\0');
    }
    return out;
}

// Rows of one-byte palette indices, padded to four bytes like bgrRows, so three indices take four
// bytes.
QByteArray indexRows(const QList<QByteArray> &rows)
{
    QByteArray out;
    for (const auto &row : rows) {
        out += row;
        while (out.size() % 4)
            out.append('\0');
    }
    return out;
}

} // namespace

void TestPictures::bmpMatchesReference_data()
{
    QTest::addColumn<QString>("bitmap");
    QTest::addColumn<QString>("reference");

    // bmpsuite's own renderings, paired as its bmpsuite.html pairs them.
    // Pixels an RLE stream skips take colour 0: the "-0" renderings.
    const char *const pairs[][2] = {
        {"good/pal1.bmp", "pal1.png"},
        {"good/pal1wb.bmp", "pal1.png"},
        {"good/pal1bg.bmp", "pal1bg.png"},
        {"questionable/pal1p1.bmp", "pal1p1.png"},
        {"questionable/pal2color.bmp", "pal2color.png"},
        {"good/pal4.bmp", "pal4.png"},
        {"good/pal4rle.bmp", "pal4.png"},
        {"questionable/pal4rletrns.bmp", "pal4rletrns-0.png"},
        {"questionable/pal4rlecut.bmp", "pal4rlecut-0.png"},
        {"good/pal8.bmp", "pal8.png"},
        {"good/pal8-0.bmp", "pal8.png"},
        {"good/pal8rle.bmp", "pal8.png"},
        {"questionable/pal8rletrns.bmp", "pal8rletrns-0.png"},
        {"good/pal8topdown.bmp", "pal8.png"},
        {"good/pal8w125.bmp", "pal8w125.png"},
        {"good/pal8w126.bmp", "pal8w126.png"},
        {"good/pal8os2.bmp", "pal8.png"},
        {"questionable/pal8os2sp.bmp", "pal8.png"},
        {"questionable/pal8os2v2-16.bmp", "pal8.png"},
        {"good/pal8v5.bmp", "pal8.png"},
        {"questionable/pal8oversizepal.bmp", "pal8.png"},
        {"good/rgb16.bmp", "rgb16.png"},
        {"good/rgb16-565pal.bmp", "rgb16-565.png"},
        {"questionable/rgb16-231.bmp", "rgb16-231.png"},
        {"good/rgb24.bmp", "rgb24.png"},
        {"good/rgb32.bmp", "rgb24.png"},
        {"good/rgb32bf.bmp", "rgb24.png"},
        {"questionable/rgb32-xbgr.bmp", "rgb24.png"},
        {"questionable/rgb32-7187.bmp", "rgb32-7187.png"},
        {"questionable/rgba32-2.bmp", "rgba32.png"},
        {"questionable/rgba32abf.bmp", "rgba32.png"},
        {"questionable/rgba16-1924.bmp", "rgba16-1924.png"},
        {"questionable/rgba32-1010102.bmp", "rgba32-1010102.png"},
    };
    // Each row is named by the bitmap's path, so a failure names the file. Several bitmaps share
    // one rendering when only their encoding differs.
    for (const auto &pair : pairs)
        QTest::newRow(pair[0]) << QString::fromLatin1(pair[0]) << QString::fromLatin1(pair[1]);
}

void TestPictures::bmpMatchesReference()
{
    QFETCH(QString, bitmap);
    QFETCH(QString, reference);

    // The reference is loaded first, so a missing corpus skips the test instead of failing to
    // decode.
    const QImage expected(corpusPath(QStringLiteral("reference/bmp/") + reference));
    if (expected.isNull())
        QSKIP("the shared corpus is not there");
    // The file is read whole and decoded from memory, which exercises the byte-array entry point
    // rather than a file path.
    const DecodeResult decoded = decodeBmpFile(readCorpusFile(QStringLiteral("bmp/") + bitmap));
    QVERIFY2(decoded.ok(), qPrintable(decoded.error));
    QCOMPARE(decoded.image.size(), expected.size());
    // Exact, channel scaling included: 5 bits of white are 255, not 248.
    QCOMPARE(compare(decoded.image, expected).largest, 0);
}

void TestPictures::rowOrder_data()
{
    QTest::addColumn<QByteArray>("file");

    // Three pixels a row, so the 24-bit rows carry padding.
    const QList<QRgb> top = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)};
    const QList<QRgb> bottom = {qRgb(255, 255, 255), qRgb(0, 0, 0), qRgb(128, 128, 128)};

    BmpFixture bmp;
    bmp.width = 3;
    bmp.height = 2;
    // Height 2 means bottom-up storage, so the bottom row is written first. All four rows must
    // decode to the same picture.
    bmp.pixels = bgrRows({bottom, top});
    QTest::newRow("24-bit bottom-up") << bmp.file();
    // A negative height means top-down, so here the rows are given top first.
    bmp.height = -2;
    bmp.pixels = bgrRows({top, bottom});
    QTest::newRow("24-bit top-down") << bmp.file();

    BmpFixture indexed;
    indexed.width = 3;
    indexed.height = 2;
    indexed.bitCount = 8;
    // The six palette entries are the top row's colours at indices 0 to 2 and the bottom row's at
    // 3 to 5.
    indexed.colourCount = 6;
    indexed.palette = top + bottom;
    // The first stored row of a bottom-up bitmap is the bottom one, indices 3, 4 and 5.
    indexed.pixels = indexRows({QByteArray("\3\4\5", 3), QByteArray("\0\1\2", 3)});
    QTest::newRow("8-bit bottom-up") << indexed.file();
    indexed.height = -2;
    indexed.pixels = indexRows({QByteArray("\0\1\2", 3), QByteArray("\3\4\5", 3)});
    QTest::newRow("8-bit top-down") << indexed.file();
}

void TestPictures::rowOrder()
{
    QFETCH(QByteArray, file);

    const DecodeResult decoded = decodeBmpFile(file);
    QVERIFY2(decoded.ok(), qPrintable(decoded.error));
    QCOMPARE(decoded.image.size(), QSize(3, 2));
    QCOMPARE(decoded.image.pixel(0, 0), qRgb(255, 0, 0));
    QCOMPARE(decoded.image.pixel(2, 0), qRgb(0, 0, 255));
    QCOMPARE(decoded.image.pixel(0, 1), qRgb(255, 255, 255));
    QCOMPARE(decoded.image.pixel(2, 1), qRgb(128, 128, 128));
}

void TestPictures::shortPalette()
{
    // Two colours given; an index past them is black, not a read past the table.
    BmpFixture bmp;
    bmp.width = 3;
    bmp.height = 1;
    bmp.bitCount = 8;
    bmp.colourCount = 2;
    bmp.palette = {qRgb(255, 0, 0), qRgb(0, 255, 0)};
    // Index 0xff lies far past the two entries. Indices 1 and 0 check that the first two are read
    // in order.
    bmp.pixels = indexRows({QByteArray("\1\0\xff", 3)});

    const DecodeResult decoded = decodeBmpFile(bmp.file());
    QVERIFY2(decoded.ok(), qPrintable(decoded.error));
    QCOMPARE(decoded.image.pixel(0, 0), qRgb(0, 255, 0));
    QCOMPARE(decoded.image.pixel(1, 0), qRgb(255, 0, 0));
    QCOMPARE(decoded.image.pixel(2, 0), qRgb(0, 0, 0));
}

// What a metafile record holds: the BITMAPINFO and the bits apart.
void TestPictures::separateSpans()
{
    const QByteArray file = readCorpusFile(QStringLiteral("bmp/good/pal4.bmp"));
    if (file.isEmpty())
        QSKIP("the shared corpus is not there");
    // The little-endian word at byte 10 of the file header holds where the pixel bits start.
    const qsizetype bitsOffset = qFromLittleEndian<quint32>(file.constData() + 10);
    const DecodeResult whole = decodeBmpFile(file);
    // Skipping the 14-byte file header leaves the info header and palette, from byte 14 up to the
    // bits offset, and then the bits. Both must decode to the same image as the whole file.
    const DecodeResult apart = decodeDib(QByteArrayView(file).sliced(14, bitsOffset - 14),
                                         QByteArrayView(file).sliced(bitsOffset));
    QVERIFY2(apart.ok(), qPrintable(apart.error));
    QCOMPARE(apart.image, whole.image);
}

void TestPictures::brokenBitmap_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("reason");

    BmpFixture good;
    good.pixels = bgrRows({{qRgb(1, 2, 3), qRgb(4, 5, 6)}, {qRgb(7, 8, 9), qRgb(1, 2, 3)}});
    // The fixture is checked to decode before it is broken, so each refusal below comes from the
    // one field a row changes.
    QVERIFY(decodeBmpFile(good.file()).ok());

    // Each row breaks one field of the good fixture.
    auto row = [&](const char *name, const char *reason, auto &&breakIt) {
        // Each row copies the good fixture, so the changes never pile up from one row to the next.
        BmpFixture bmp = good;
        breakIt(bmp);
        QTest::newRow(name) << bmp.file() << QString::fromLatin1(reason);
    };
    row("no BM signature", "\"BM\"", [](BmpFixture &b) { b.signature = "BA"; });
    row("zero width", "width", [](BmpFixture &b) { b.width = 0; });
    row("negative width", "width", [](BmpFixture &b) { b.width = -2; });
    row("zero height", "height is zero", [](BmpFixture &b) { b.height = 0; });
    // INT_MIN has no positive counterpart, so negating it to get a top-down height would overflow.
    // It needs its own message.
    row("INT_MIN height", "INT_MIN", [](BmpFixture &b) { b.height = INT_MIN; });
    row("two planes", "plane", [](BmpFixture &b) { b.planes = 2; });
    row("3 bits a pixel", "bits a pixel", [](BmpFixture &b) { b.bitCount = 3; });
    row("unknown header size", "no bitmap header", [](BmpFixture &b) { b.headerSize = 66; });
    // 124 is the size of a V5 header, longer than the fixture's bits offset leaves room for.
    row("header claims V5 size", "runs into the pixel data", [](BmpFixture &b) { b.headerSize = 124; });
    row("pixel offset inside the header", "runs into the pixel data",
        [](BmpFixture &b) { b.bitsOffset = 30; });
    // A bits offset of 6 points inside the 14-byte file header itself.
    row("pixel offset inside the file header", "file header", [](BmpFixture &b) { b.bitsOffset = 6; });
    row("pixel offset past the end", "past the end", [](BmpFixture &b) { b.bitsOffset = 1000; });
    row("pixel data cut short", "cut short", [](BmpFixture &b) { b.pixels.chop(1); });
    row("palette past the pixel offset", "colour table", [](BmpFixture &b) {
        b.bitCount = 8;
        b.colourCount = 300;
        b.palette = {qRgb(0, 0, 0), qRgb(255, 255, 255)};
    });
    row("100000 x 100000", "more than we decode", [](BmpFixture &b) { b.width = b.height = 100000; });
    // 65536 x 65536 is 2^32 pixels, which wraps to zero in 32 bits, so the size cap must not be
    // computed in 32-bit arithmetic.
    row("65536 x 65536 (0 in 32 bits)", "more than we decode",
        [](BmpFixture &b) { b.width = b.height = 65536; });
    row("INT_MAX x -INT_MAX", "more than we decode",
        [](BmpFixture &b) {
            b.width = INT_MAX;
            b.height = -INT_MAX;
        });
    row("embedded JPEG", "JPEG or PNG", [](BmpFixture &b) { b.compression = 4; });
    // An 8-bit RLE bitmap of one black colour, and its stream.
    auto rle8 = [](BmpFixture &b, const QByteArray &stream) {
        b.bitCount = 8;
        b.compression = 1;
        b.colourCount = 1;
        b.palette = {qRgb(0, 0, 0)};
        b.pixels = stream;
    };
    // The fixture's 24-bit bytes are reused as the stream. The negative height is what gets
    // caught, since RLE bitmaps are stored bottom-up.
    row("RLE top-down", "top-down", [&](BmpFixture &b) {
        rle8(b, b.pixels);
        b.height = -2;
    });
    // The pair 03 00 asks for three pixels of index 0, more than the fixture's two-pixel row
    // holds. The pair 00 01 then ends the bitmap, so the overrun is the only fault.
    row("RLE run past the row", "end of a row",
        [&](BmpFixture &b) { rle8(b, QByteArray("\x03\x00\x00\x01", 4)); });
    // A run of two with no 00 01 escape after it, so the stream ends without its end-of-bitmap
    // marker.
    row("RLE without end-of-bitmap", "end-of-bitmap", [&](BmpFixture &b) { rle8(b, QByteArray("\x02\x00", 2)); });
}

void TestPictures::brokenBitmap()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, reason);

    // The reason shows which check caught it: an absurd size must fail by
    // the cap, before any allocation, not by an allocation that failed.
    const DecodeResult decoded = decodeBmpFile(file);
    // A file counts as refused only if decoding fails and its error contains the row's reason
    // text.
    QVERIFY(!decoded.ok());
    QVERIFY2(decoded.error.contains(reason), qPrintable(decoded.error));
}
