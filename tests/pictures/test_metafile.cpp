#include "testmetafile.h"

#include "corpus.h"

#include "drawingbudget.h"
#include "heldsize.h"
#include "hostilemetafiles.h"
#include "metafilelimits.h"
#include "metafilepicture.h"
#include "paintprobe.h"
#include "pictureloader.h"
#include "qpaintercanvas.h"
#include "testhelpers.h"

#include <QBuffer>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

void TestMetafile::cleanupTestCase()
{
    m_corpus.print("metafile");
}

void TestMetafile::corpus_data()
{
    if (!addCorpusRows({"metafile"}))
        QSKIP("the shared corpus has no INVENTORY.tsv");
}

// SHOW must load and draw, FAIL must fail, DAMAGED may do either; nothing
// may crash (the sanitizer build checks the reads). Whatever loads is drawn
// fitted into a 1920 x 1080 screen, as the slideshow would, well within the
// drawing budget.
void TestMetafile::corpus()
{
    checkCorpusRow(m_corpus, [](const Picture &picture) {
        QImage screen(sizeToHold(picture.naturalSize(), QSize(1920, 1080)), QImage::Format_RGB32);
        const PlayStats stats = static_cast<const MetafilePicture &>(picture).render(screen);
        QVERIFY2(stats.cost < ProgramDrawingCostPerPlay / 4 && !stats.truncated, qPrintable(QString::number(stats.cost)));
    });
}

void TestMetafile::loadingRules_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("loads");

    const QByteArray emf = EmfBuilder().add(Rectangle, {0, 0, 10, 10}).finish();
    const QByteArray wmf = WmfBuilder().add(0x041B, {10, 10, 0, 0}).finish(QRect(0, 0, 100, 100), 1440);
    QTest::newRow("emf as .emf") << emf << "a.emf" << true;
    QTest::newRow("emf named .wmf") << emf << "a.wmf" << true;
    QTest::newRow("placeable wmf as .WMF") << wmf << "a.WMF" << true;
    QTest::newRow("placeable wmf named .emf") << wmf << "a.emf" << true;
    QTest::newRow("plain wmf (no placeable header)") << wmf.mid(22) << "a.wmf" << false;

    QByteArray flipped = wmf;
    flipped[20] = char(flipped[20] ^ 0x01);
    QTest::newRow("placeable wmf, checksum flipped") << flipped << "a.wmf" << false;
    QByteArray noSize = wmf;
    noSize[14] = noSize[15] = 0; // units per inch
    QTest::newRow("placeable wmf, no units per inch") << noSize << "a.wmf" << false;

    QByteArray signature = emf;
    signature[41] = 'X';
    QTest::newRow("emf, signature wrong") << signature << "a.emf" << false;
    QTest::newRow("emf cut inside a record") << emf.left(emf.size() - 30) << "a.emf" << false;
    QByteArray oddSize = emf;
    oddSize[88 + 4] = 26; // the rectangle record's size, not a multiple of 4
    QTest::newRow("emf record size not a multiple of 4") << oddSize << "a.emf" << false;
    QByteArray noDevice = emf;
    noDevice[80] = noDevice[81] = 0; // reference device millimetres
    QTest::newRow("emf without reference device") << noDevice << "a.emf" << false;
    QTest::newRow("empty file") << QByteArray() << "a.emf" << false;
    QTest::newRow("emf content as .bmp") << emf << "a.bmp" << false;

    const QByteArray plain = readCorpusFile(QStringLiteral("wmf/libwmf/examples/text.wmf"));
    if (!plain.isEmpty())
        QTest::newRow("corpus plain wmf") << plain << "text.wmf" << false;
}

void TestMetafile::loadingRules()
{
    QFETCH(QByteArray, contents);
    QFETCH(QString, name);
    QFETCH(bool, loads);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeFile(dir.filePath(name), contents));
    const LoadResult result = loadPictureFile(dir.filePath(name));
    QVERIFY2(result.ok() == loads, qPrintable(result.error));
}

void TestMetafile::naturalSize_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<qreal>("dpi");
    QTest::addColumn<QSize>("size");

    // 100 x 50 mm on a device of 10 pixels a millimetre.
    const QByteArray emf = EmfBuilder().finish(QRect(QPoint(0, 0), QPoint(10000, 5000)));
    QTest::newRow("emf at its device's resolution") << emf << qreal(96) << QSize(1000, 500);
    QTest::newRow("emf ignores the screen") << emf << qreal(192) << QSize(1000, 500);
    // The same frame on a 300 dpi printer (3543 pixels on 300 mm).
    const QByteArray printer = EmfBuilder().finish(QRect(QPoint(0, 0), QPoint(2540, 2540)),
                                                   QSize(3543, 3543), QSize(300, 300));
    QTest::newRow("emf of a printer") << printer << qreal(96) << QSize(300, 300);
    // One inch by half an inch at 1440 units an inch.
    const QByteArray wmf = WmfBuilder().finish(QRect(100, 200, 1440, 720), 1440);
    QTest::newRow("wmf at 96 dpi") << wmf << qreal(96) << QSize(96, 48);
    QTest::newRow("wmf at 192 dpi") << wmf << qreal(192) << QSize(192, 96);
}

void TestMetafile::naturalSize()
{
    QFETCH(QByteArray, contents);
    QFETCH(qreal, dpi);
    QFETCH(QSize, size);

    const LoadResult result = loadMetafile(contents, dpi);
    QVERIFY2(result.ok(), qPrintable(result.error));
    QCOMPARE(result.picture->naturalSize(), size);
}

void TestMetafile::declaredBytes_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<qint64>("bytes");

    QByteArray emf = EmfBuilder().add(Rectangle, {0, 0, 10, 10}).finish();
    qToLittleEndian<quint32>(1234, emf.data() + 48);
    QTest::newRow("emf") << emf.left(MetafileHeadBytes) << qint64(1234);
    const QByteArray wmf = WmfBuilder().add(0x041B, {10, 10, 0, 0}).finish(QRect(0, 0, 100, 100), 1440);
    QTest::newRow("placeable wmf") << wmf.left(MetafileHeadBytes) << qint64(wmf.size());
    QByteArray flipped = wmf;
    flipped[20] = char(flipped[20] ^ 0x01);
    QTest::newRow("placeable wmf, checksum flipped") << flipped.left(MetafileHeadBytes) << qint64(-1);
    QTest::newRow("plain wmf") << wmf.mid(22, MetafileHeadBytes) << qint64(-1);
    QTest::newRow("placeable wmf cut in its header") << wmf.left(30) << qint64(-1);
    QTest::newRow("emf cut in its header") << emf.left(60) << qint64(-1);
}

void TestMetafile::declaredBytes()
{
    QFETCH(QByteArray, head);
    QFETCH(qint64, bytes);
    QCOMPARE(metafileDeclaredBytes(head), bytes);
}

// Records asking for absurd amounts of work: each must be refused or cut
// down so that drawing the file ends at once and within its memory caps.
void TestMetafile::hostileRecordsStayBounded()
{
    EmfBuilder builder;
    for (int i = 0; i < 5000; ++i) // deeper than any save stack we keep
        builder.add(SaveDc);
    // A dashed geometric pen two billion units wide, a line across the
    // whole coordinate space, a rectangle as large.
    builder.add(ExtCreatePen, {1, 0, 0, 0, 0, 0x10001, 0x7FFFFFFF, 0, rgb(255, 0, 0), 0, 0})
        .add(SelectObject, {1})
        .add(MoveToEx, {-0x7FFFFFFF, -0x7FFFFFFF})
        .add(LineTo, {0x7FFFFFFF, 0x7FFFFFFF})
        .add(Rectangle, {-0x7FFFFFFF, -0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF})
        .add(SetMapMode, {8})
        .add(SetViewportExtEx, {0x7FFFFFFF, 0x7FFFFFFF})
        .add(Rectangle, {0, 0, 100, 100})
        .addRaw(ExtCreateFontIndirectW, fontRecordBody(2, -0x7FFFFFFF, QStringLiteral("Arial")))
        .add(SelectObject, {2})
        .addRaw(ExtTextOutW, textRecordBody(QPoint(0, 0), QStringLiteral("huge"), {}));
    // A bitmap header asking for 100,000 x 100,000 pixels.
    QByteArray body(80, '\0');
    QByteArray info;
    for (const quint32 v : {40u, 100000u, 100000u})
        appendLe32(info, v);
    appendLe16(info, 1);
    appendLe16(info, 32);
    info.append(QByteArray(24, '\0'));
    qToLittleEndian<quint32>(80, body.data() + 40);
    qToLittleEndian<quint32>(quint32(info.size()), body.data() + 44);
    qToLittleEndian<quint32>(quint32(80 + info.size()), body.data() + 48);
    qToLittleEndian<quint32>(0xCC0020, body.data() + 60);
    qToLittleEndian<quint32>(100, body.data() + 64);
    qToLittleEndian<quint32>(100, body.data() + 68);
    builder.addRaw(StretchDiBits, body + info);

    const LoadResult loaded = loadMetafile(builder.finish());
    QVERIFY(loaded.ok());
    QImage image(200, 200, QImage::Format_RGB32);
    const PlayStats stats = static_cast<const MetafilePicture *>(loaded.picture.get())->render(image);
    QVERIFY(stats.skipped >= 5000 - 4096 + 1); // the saves past the cap and the bitmap

    // A frame a million times taller than wide squeezes glyphs out of all
    // shape when drawn into a screen-shaped target (found by fuzzing:
    // their bitmaps were too large to allocate).
    const QByteArray squeezed = EmfBuilder()
                                    .addRaw(ExtCreateFontIndirectW, fontRecordBody(1, -480, QStringLiteral("Times New Roman")))
                                    .add(SelectObject, {1})
                                    .addRaw(ExtTextOutW, textRecordBody(QPoint(0, 0), QStringLiteral("L"), {}))
                                    .finish(QRect(QPoint(0, 0), QPoint(100, 100'000'000)));
    const LoadResult tall = loadMetafile(squeezed);
    QVERIFY(tall.ok());
    QImage screen(160, 120, QImage::Format_RGB32);
    QPainter painter(&screen);
    drawPrepared(*tall.picture, painter, QRect(0, 0, 40, 30));
    drawPrepared(*tall.picture, painter, screen.rect());
}

namespace {

// count points near the corners of the 32-bit plane, scattered the same
// way every run, as x, y pairs.
QList<qint32> farPoints(int count)
{
    QList<qint32> xy;
    quint32 seed = 1;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 12;
    };
    for (int i = 0; i < 2 * count; ++i) {
        const qint32 offset = qint32(next());
        xy.append(next() & 1 ? 0x7FFFFFFF - offset : qint32(0x80000000) + offset);
    }
    return xy;
}

// A point-list record: bounds, count, points.
QList<qint32> pointList(const QList<qint32> &xy)
{
    return QList<qint32>{0, 0, 0, 0, qint32(xy.size() / 2)} + xy;
}

} // namespace

// Shapes, lines, clip paths, images and text that reach far past the
// picture: whatever the rasteriser is handed stays near the target (the
// rasteriser's time grows with the extent it walks: a polygon of 209
// points near 2^31 took minutes).
void TestMetafile::farGeometryIsCut_data()
{
    QTest::addColumn<QByteArray>("contents");

    const QList<qint32> far = farPoints(209);
    QTest::newRow("polygon of 209 points near 2^31")
        << EmfBuilder().add(PolyPolygon, QList<qint32>{0, 0, 0, 0, 1, 209, 209} + far).finish();
    QTest::newRow("wide dashed pen")
        << EmfBuilder()
               .add(ExtCreatePen, {1, 0, 0, 0, 0, 0x10001, 50, 0, rgb(255, 0, 0), 0, 0})
               .add(SelectObject, {1})
               .add(Polyline, pointList(QList<qint32>{qint32(0x80000001), 500, 0x7FFFFFFF, 500} + far))
               .finish();
    QTest::newRow("clip path")
        << EmfBuilder()
               .add(BeginPath).add(Polygon, pointList(far)).add(EndPath)
               .add(SelectClipPath, {5})
               .add(Rectangle, {0, 0, 100, 100})
               .finish();
    // Turned a little, so that it is no rectangle on the target.
    QTest::newRow("turned bitmap")
        << EmfBuilder()
               .add(SetWorldTransform, {floatBits(0.866f), floatBits(0.5f), floatBits(-0.5f), floatBits(0.866f), 0, 0})
               .addRaw(StretchDiBits, stretchDiBitsBody(QRect(-1'250'000, -1'250'000, 2'500'000, 2'500'000)))
               .finish();
    QByteArray underlined = fontRecordBody(1, -100, QStringLiteral("Arial"));
    underlined[25] = 1;
    QTest::newRow("underlined text with far advances")
        << EmfBuilder()
               .addRaw(ExtCreateFontIndirectW, underlined)
               .add(SelectObject, {1})
               .addRaw(ExtTextOutW, textRecordBody(QPoint(10, 10), QStringLiteral("far"), {0x40000000, 0x40000000, 0}))
               .finish();
    // A one-unit box stretched onto the picture: 16-bit coordinates become
    // millions of pixels.
    QTest::newRow("wmf polygon magnified by its box")
        << WmfBuilder().add(0x0324, {4, -32767, -32767, 32767, -30000, -30000, 32767, 1, 1}).finish(QRect(0, 0, 1, 1), 1);
}

void TestMetafile::farGeometryIsCut()
{
    QFETCH(QByteArray, contents);

    const MetafileDocument document = readDocument(contents);
    const QRectF target(0, 0, 400, 300);
    PaintProbe probe(QSize(400, 300));
    {
        QPainter painter(&probe);
        QPainterCanvas canvas(painter, document.frame, target);
        MetafilePlayer player(document, canvas);
        player.play();
    }
    QVERIFY(probe.calls() > 0);
    const QRectF reach = probe.reach(), near = target.adjusted(-800, -800, 800, 800);
    QVERIFY2(reach.left() >= near.left() && reach.right() <= near.right() && reach.top() >= near.top()
                 && reach.bottom() <= near.bottom(),
             qPrintable(QStringLiteral("reach %1,%2 %3x%4").arg(reach.x()).arg(reach.y()).arg(reach.width()).arg(reach.height())));
}

void TestMetafile::pixels()
{
    // A red square filling the middle of a 100 x 100 unit frame, black
    // outline; and a WMF with a blue ellipse.
    const QByteArray emf = EmfBuilder()
                               .add(CreateBrushIndirect, {1, 0, rgb(255, 0, 0), 0})
                               .add(SelectObject, {1})
                               .add(Rectangle, {25, 25, 75, 75})
                               .finish(QRect(QPoint(0, 0), QPoint(1000, 1000)));
    const LoadResult loaded = loadMetafile(emf);
    QVERIFY(loaded.ok());
    QImage image(200, 200, QImage::Format_RGB32);
    static_cast<const MetafilePicture *>(loaded.picture.get())->render(image);
    QCOMPARE(image.pixel(100, 100), qRgb(255, 0, 0));
    QCOMPARE(image.pixel(10, 10), qRgb(255, 255, 255));
    // The one-pixel outline at 25 of 100 straddles two rows.
    QVERIFY(qGray(image.pixel(100, 49)) + qGray(image.pixel(100, 50)) < 300);

    const QByteArray wmf = WmfBuilder()
                               .add(0x02FC, {0, 0, 255, 0})  // solid blue brush
                               .add(0x012D, {0})
                               .add(0x0418, {1440, 1440, 0, 0}) // ellipse over the whole box
                               .finish(QRect(0, 0, 1440, 1440), 1440);
    const LoadResult placeable = loadMetafile(wmf);
    QVERIFY(placeable.ok());
    QImage round(96, 96, QImage::Format_RGB32);
    static_cast<const MetafilePicture *>(placeable.picture.get())->render(round);
    QCOMPARE(round.pixel(48, 48), qRgb(0, 0, 255));
    QCOMPARE(round.pixel(2, 2), qRgb(255, 255, 255));

    // A triangle reaching far past the picture covers it, cut or not; two
    // of them under the alternate fill rule cover it twice, which is bare.
    const QList<qint32> triangle{-0x40000000, -0x40000000, 0x40000000, 0, -0x40000000, 0x40000000};
    auto farFill = [&](int copies) {
        QList<qint32> fields{0, 0, 0, 0, copies, 3 * copies};
        for (int i = 0; i < copies; ++i)
            fields.append(3);
        for (int i = 0; i < copies; ++i)
            fields += triangle;
        const LoadResult loaded = loadMetafile(EmfBuilder()
                                                   .add(CreateBrushIndirect, {1, 0, rgb(255, 0, 0), 0})
                                                   .add(SelectObject, {1})
                                                   .add(SelectObject, {NullPen})
                                                   .add(PolyPolygon, fields)
                                                   .finish());
        QImage image(50, 50, QImage::Format_RGB32);
        static_cast<const MetafilePicture *>(loaded.picture.get())->render(image);
        return image.pixel(25, 25);
    };
    QCOMPARE(farFill(1), qRgb(255, 0, 0));
    QCOMPARE(farFill(2), qRgb(255, 255, 255));
}

// A DIB whose bits are a JPEG or PNG file, as printers' metafiles hold them.
void TestMetafile::compressedDibs_data()
{
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<quint32>("compression");
    QTest::newRow("PNG") << QByteArray("PNG") << 5u;
    QTest::newRow("JPEG") << QByteArray("JPEG") << 4u;
}

void TestMetafile::compressedDibs()
{
    QFETCH(QByteArray, format);
    QFETCH(quint32, compression);
    QImage picture(16, 16, QImage::Format_RGB32);
    picture.fill(qRgb(220, 0, 0));
    for (int y = 0; y < 16; ++y)
        for (int x = 8; x < 16; ++x)
            picture.setPixel(x, y, qRgb(0, 0, 220));
    QByteArray bits;
    QBuffer buffer(&bits);
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(picture.save(&buffer, format.constData()));
    while (bits.size() % 4)
        bits.append('\0');

    QByteArray info;
    for (const quint32 v : {40u, 16u, quint32(-16)})
        appendLe32(info, v);
    appendLe16(info, 1);
    appendLe16(info, 0); // bits a pixel: given by the picture
    appendLe32(info, compression);
    appendLe32(info, quint32(bits.size()));
    for (int i = 0; i < 4; ++i)
        appendLe32(info, 0);
    QByteArray body;
    for (const qint32 v : {0, 0, 0, 0, 0, 0, 0, 0, 16, 16})
        appendLe32(body, quint32(v)); // bounds, destination, source
    for (const quint32 v : {80u, quint32(info.size()), quint32(80 + info.size()), quint32(bits.size()), 0u,
                            0x00CC0020u, 100u, 100u})
        appendLe32(body, v);
    const LoadResult loaded = loadMetafile(EmfBuilder().addRaw(StretchDiBits, body + info + bits)
                                               .finish(QRect(QPoint(0, 0), QPoint(1000, 1000))));
    QVERIFY(loaded.ok());
    QImage image(100, 100, QImage::Format_RGB32);
    const PlayStats stats = static_cast<const MetafilePicture *>(loaded.picture.get())->render(image);
    QCOMPARE(stats.skipped, 0);
    const QRgb left = image.pixel(25, 50), right = image.pixel(75, 50);
    QVERIFY2(qRed(left) > 180 && qBlue(left) < 40, qPrintable(QString::number(left, 16)));
    QVERIFY2(qBlue(right) > 180 && qRed(right) < 40, qPrintable(QString::number(right, 16)));
}

void TestMetafile::bitmapRowsAndColours()
{
    const QByteArray body = stretchDiBitsBody(QRect(0, 0, 100, 100));
    const LoadResult loaded = loadMetafile(EmfBuilder().addRaw(StretchDiBits, body)
                                               .finish(QRect(QPoint(0, 0), QPoint(1000, 1000))));
    QVERIFY(loaded.ok());
    QImage image(100, 100, QImage::Format_RGB32);
    static_cast<const MetafilePicture *>(loaded.picture.get())->render(image);
    QCOMPARE(image.pixel(10, 90), qRgb(255, 0, 0));
    QCOMPARE(image.pixel(90, 90), qRgb(0, 255, 0));
    QCOMPARE(image.pixel(10, 10), qRgb(0, 0, 255));
    QCOMPARE(image.pixel(90, 10), qRgb(255, 255, 255));
}

void TestMetafile::dibSourceRows_data()
{
    QTest::addColumn<bool>("wmf");
    QTest::addColumn<bool>("topDown");
    QTest::addColumn<QRgb>("expected");
    QTest::newRow("EMF StretchDIBits, bottom-up") << false << false << qRgb(0, 0, 255);
    QTest::newRow("EMF StretchDIBits, top-down") << false << true << qRgb(255, 0, 0);
    QTest::newRow("WMF StretchDIB, bottom-up") << true << false << qRgb(0, 0, 255);
    QTest::newRow("WMF StretchDIB, top-down") << true << true << qRgb(255, 0, 0);
}

// The source rectangle of a DIB record counts its rows from the bottom of
// a bottom-up DIB and from the top of a top-down one: row 0 of a bitmap
// red above blue is blue, or red.
void TestMetafile::dibSourceRows()
{
    QFETCH(bool, wmf);
    QFETCH(bool, topDown);
    QByteArray dib;
    for (const qint32 v : {40, 1, topDown ? -2 : 2})
        appendLe32(dib, quint32(v));
    appendLe16(dib, 1);
    appendLe16(dib, 24);
    dib.append(24, '\0');
    const QByteArray red("\0\0\xff\0", 4), blue("\xff\0\0\0", 4);
    dib += topDown ? red + blue : blue + red;

    QByteArray file;
    if (wmf) {
        // rop, colour use, source height, width, y, x, then the target's.
        QList<qint16> params{0x0020, 0x00CC, 0, 1, 1, 0, 0, 100, 100, 0, 0};
        for (qsizetype i = 0; i < dib.size(); i += 2)
            params.append(qFromLittleEndian<qint16>(dib.constData() + i));
        file = WmfBuilder().add(0x0F43, params).finish(QRect(0, 0, 100, 100), 1440);
    } else {
        QByteArray body;
        // bounds, target, source (x, y, width, height), then where the DIB is.
        for (const qint32 v : {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 80, 40, 120, 8, 0, 0x00CC0020, 100, 100})
            appendLe32(body, quint32(v));
        file = EmfBuilder().addRaw(StretchDiBits, body + dib).finish(QRect(QPoint(0, 0), QPoint(1000, 1000)));
    }
    const LoadResult loaded = loadMetafile(file);
    QVERIFY2(loaded.ok(), qPrintable(loaded.error));
    QImage image(100, 100, QImage::Format_RGB32);
    const PlayStats stats = static_cast<const MetafilePicture *>(loaded.picture.get())->render(image);
    QCOMPARE(stats.skipped, 0);
    QFETCH(QRgb, expected);
    QCOMPARE(image.pixel(50, 50), expected);
}

// Text comes out the same whatever the units of the file's device: a
// picture whose whole page is one device pixel, its em a fraction of one,
// draws its letters as one of a thousand pixels does.
void TestMetafile::textInTinyDeviceUnits()
{
    auto picture = [](int devicePixels) {
        return EmfBuilder()
            .add(SetMapMode, {8})
            .add(SetWindowExtEx, {1000, 1000})
            .add(SetViewportExtEx, {devicePixels, devicePixels})
            .add(SetBkMode, {1})
            .addRaw(ExtCreateFontIndirectW, fontRecordBody(1, -400, QStringLiteral("Arial")))
            .add(SelectObject, {1})
            .addRaw(ExtTextOutW, textRecordBody(QPoint(100, 200), QStringLiteral("HI"), {}))
            .finish(QRect(QPoint(0, 0), QPoint(10000, 10000)), QSize(devicePixels, devicePixels));
    };
    QImage images[2];
    for (const int devicePixels : {1000, 1}) {
        const LoadResult loaded = loadMetafile(picture(devicePixels));
        QVERIFY(loaded.ok());
        QImage &image = images[devicePixels == 1];
        image = QImage(100, 100, QImage::Format_RGB32);
        static_cast<const MetafilePicture *>(loaded.picture.get())->render(image);
    }
    int inked = 0, differing = 0;
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 100; ++x) {
            inked += qGray(images[0].pixel(x, y)) < 128;
            differing += std::abs(qGray(images[0].pixel(x, y)) - qGray(images[1].pixel(x, y))) > 64;
        }
    }
    QVERIFY2(inked > 200, qPrintable(QString::number(inked)));
    QVERIFY2(differing < inked / 20, qPrintable(QStringLiteral("%1 of %2").arg(differing).arg(inked)));
}

void TestMetafile::drawnAtEachSize()
{
    // A black left half: wherever the picture is drawn and at whatever
    // size, its left edge is black and its right edge white.
    const QByteArray emf = EmfBuilder()
                               .add(SelectObject, {qint32(0x80000004)}) // BLACK_BRUSH
                               .add(SelectObject, {NullPen})
                               .add(Rectangle, {0, 0, 50, 101})
                               .finish(QRect(QPoint(0, 0), QPoint(1000, 1000)));
    const LoadResult loaded = loadMetafile(emf);
    QVERIFY(loaded.ok());
    for (const QSize size : {QSize(40, 40), QSize(40, 40), QSize(300, 300), QSize(7, 7), QSize(40, 40)}) {
        QImage canvas(320, 320, QImage::Format_RGB32);
        canvas.fill(Qt::gray);
        QPainter painter(&canvas);
        drawPrepared(*loaded.picture, painter, QRect(QPoint(10, 10), size));
        painter.end();
        const int midY = 10 + size.height() / 2;
        QCOMPARE(canvas.pixel(10, midY), qRgb(0, 0, 0));
        QCOMPARE(canvas.pixel(10 + size.width() - 1, midY), qRgb(255, 255, 255));
        QCOMPARE(canvas.pixel(10 + size.width(), midY), QColor(Qt::gray).rgb());
    }
}

// A three-colour triangle blends its corners' colours; a flood fill fills
// the area inside a border as drawn so far, and no further.
void TestMetafile::triangleGradientsAndFloodFills()
{
    QList<qint32> gradient{0, 0, 0, 0, 3, 1, 2}; // bounds, vertices, triangles, GRADIENT_FILL_TRIANGLE
    const QList<QList<qint32>> corners{{0, 0, 0xFF00, 0, 0}, {100, 0, 0, 0xFF00, 0}, {0, 100, 0, 0, 0xFF00}};
    for (const QList<qint32> &c : corners)
        gradient += QList<qint32>{c[0], c[1], c[2] | c[3] << 16, c[4]};
    gradient += QList<qint32>{0, 1, 2};
    const LoadResult blend = loadMetafile(EmfBuilder().add(118, gradient).finish(QRect(QPoint(0, 0), QPoint(1000, 1000))));
    QVERIFY(blend.ok());
    QImage image(100, 100, QImage::Format_RGB32);
    static_cast<const MetafilePicture *>(blend.picture.get())->render(image);
    const QRgb nearRed = image.pixel(3, 3), middle = image.pixel(33, 33);
    QVERIFY2(qRed(nearRed) > 220 && qGreen(nearRed) < 30 && qBlue(nearRed) < 30, qPrintable(QColor(nearRed).name()));
    for (const int channel : {qRed(middle), qGreen(middle), qBlue(middle)})
        QVERIFY2(qAbs(channel - 85) < 12, qPrintable(QColor(middle).name()));

    // A black square's outline, then a red fill from its middle up to black.
    const LoadResult fill = loadMetafile(EmfBuilder()
                                             .add(SelectObject, {NullBrush})
                                             .add(Rectangle, {20, 20, 80, 80})
                                             .add(CreateBrushIndirect, {1, 0, rgb(255, 0, 0), 0})
                                             .add(SelectObject, {1})
                                             .add(53, {50, 50, 0, 0}) // ExtFloodFill, FLOODFILLBORDER
                                             .finish(QRect(QPoint(0, 0), QPoint(1000, 1000))));
    QVERIFY(fill.ok());
    static_cast<const MetafilePicture *>(fill.picture.get())->render(image);
    QCOMPARE(image.pixel(50, 50), qRgb(255, 0, 0));
    QCOMPARE(image.pixel(25, 70), qRgb(255, 0, 0));
    QCOMPARE(image.pixel(10, 10), qRgb(255, 255, 255));
}

void TestMetafile::drawingIsBudgeted_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("truncated"); // else drawn whole, within the budget
    QTest::addColumn<bool>("shows");     // something other than the white page

    // Cheap to draw once the rows many edges cross lose their
    // antialiasing: drawn whole.
    QTest::newRow("a polygon of 2,000 points scattered over the picture")
        << hostile::scatteredPolygon(2000, true) << false << true;
    // Each ellipse costs a full frame of pattern: some are drawn.
    QTest::newRow("1,000 full-frame hatched ellipses") << hostile::hatchedEllipses(1000) << true << true;
    QTest::newRow("the same, WMF") << hostile::hatchedEllipsesWmf(1000) << true << true;
    // A pen wider than its ellipse covers it whole: each is a full-frame fill.
    QTest::newRow("2,000 ellipses with a pen three pictures wide") << hostile::ellipsesWithAHugePen(2000) << true << true;
    // Each XOR costs three operations on paths.
    QTest::newRow("1,000 ellipses XOR-ed into the clip path, then a fill") << hostile::clipPathOfXoredEllipses(1000) << true << false;
    QTest::newRow("a million single pixels") << hostile::singlePixels(1'000'000) << true << true;
    QTest::newRow("an EMF+ path of 100,000 points filled 10 times")
        << hostile::emfPlusPathFilledAgain(100'000, 10) << true << true;
}

// What drawing costs is counted, whatever kind of work it is, and past the
// budget the rest is not drawn: what was drawn shows.
void TestMetafile::drawingIsBudgeted()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, truncated);
    QFETCH(bool, shows);
    const LoadResult loaded = loadMetafile(file);
    QVERIFY2(loaded.ok(), qPrintable(loaded.error));
    QImage screen(1920, 1080, QImage::Format_RGB32);
    const PlayStats stats = static_cast<const MetafilePicture &>(*loaded.picture).render(screen);
    QCOMPARE(stats.truncated, truncated);
    QVERIFY(stats.cost <= MaxDrawingCostPerPlay);
    QVERIFY(!stats.cancelled);
    bool drawn = false;
    for (int y = 0; y < screen.height() && !drawn; y += 7) {
        const auto *line = reinterpret_cast<const QRgb *>(screen.constScanLine(y));
        drawn = std::any_of(line, line + screen.width(), [](QRgb p) { return (p & 0xffffff) != 0xffffff; });
    }
    QCOMPARE(drawn, shows);
}

// A fill that costs much is drawn in bands of rows, each paid for before it
// is drawn: a budget spent in the middle of one record stops it there.
void TestMetafile::longFillStopsBetweenBands()
{
    QImage page(1000, 1000, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    QPainterCanvas canvas(painter, QRectF(0, 0, 1000, 1000), QRectF(0, 0, 1000, 1000));
    DrawingBudget budget(60'000'000);
    canvas.setBudget(&budget);
    QPainterPath spread; // every row crossed by about a thousand edges
    for (int i = 0; i < 3000; ++i)
        spread.lineTo(QPointF((i * 7919) % 1000, (i * 104729) % 1000));
    spread.closeSubpath();
    CanvasBrush black;
    black.colour = Qt::black;
    canvas.fillPath(spread, black);
    painter.end();

    QVERIFY(budget.spentOut());
    const auto inked = [&](int row) {
        const auto *line = reinterpret_cast<const QRgb *>(page.constScanLine(row));
        return std::any_of(line, line + page.width(), [](QRgb p) { return qGray(p) < 128; });
    };
    QVERIFY(inked(5));
    QVERIFY(!inked(995));
}

// A bitmap is decoded to the size its record draws it at: 64 million
// pixels in a kilobyte cost what the screen shows of them.
void TestMetafile::bitmapsAreDecodedAsDrawn()
{
    [[maybe_unused]] const qint64 peakBefore = peakResidentMib();
    const LoadResult loaded = loadMetafile(hostile::stretchedEmptyRleBitmap());
    QVERIFY2(loaded.ok(), qPrintable(loaded.error));
    QImage screen(1920, 1080, QImage::Format_RGB32);
    const PlayStats stats = static_cast<const MetafilePicture &>(*loaded.picture).render(screen);
    QCOMPARE(stats.skipped, 0);
#ifndef __SANITIZE_ADDRESS__
    QVERIFY2(peakResidentMib() - peakBefore < 45, qPrintable(QString::number(peakResidentMib() - peakBefore)));
#endif

    // Shrunk, the bitmap keeps its colours and where they are.
    QImage colours(400, 300, QImage::Format_RGB32);
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x)
            colours.setPixel(x, y, x < 200 ? qRgb(255, 0, 0) : qRgb(0, 0, 255));
    const LoadResult small =
        loadMetafile(EmfBuilder().addRaw(StretchDiBits, stretchDiBitsBody(colours, QRect(0, 0, 1000, 1000))).finish());
    QVERIFY(small.ok());
    QImage page(40, 40, QImage::Format_RGB32);
    static_cast<const MetafilePicture &>(*small.picture).render(page);
    QCOMPARE(page.pixel(1, 20), qRgb(255, 0, 0));
    QCOMPARE(page.pixel(18, 20), qRgb(255, 0, 0));
    QCOMPARE(page.pixel(21, 20), qRgb(0, 0, 255));
    QCOMPARE(page.pixel(38, 20), qRgb(0, 0, 255));
}

// A metafile read from its file is read as it is played: the pixels of a
// large bitmap record come from the file as they are decoded, and a file
// of 256 MB costs what its records need.
void TestMetafile::largeFilesAreReadAsPlayed()
{
    QTemporaryDir dir;
    QImage gradient(1200, 1000, QImage::Format_RGB32); // 3.6 MB of pixels: read in part
    for (int y = 0; y < gradient.height(); ++y)
        for (int x = 0; x < gradient.width(); ++x)
            gradient.setPixel(x, y, qRgb(x * 255 / 1200, y * 255 / 1000, 90));
    const QByteArray emf = EmfBuilder().addRaw(StretchDiBits, stretchDiBitsBody(gradient, QRect(0, 0, 1000, 1000))).finish();
    const QString path = dir.filePath("large.emf");
    QVERIFY(writeFile(path, emf));
    const LoadResult fromFile = loadPictureFile(path);
    const LoadResult inMemory = loadMetafile(emf);
    QVERIFY2(fromFile.ok(), qPrintable(fromFile.error));
    QImage a(300, 300, QImage::Format_RGB32), b(300, 300, QImage::Format_RGB32);
    const PlayStats stats = static_cast<const MetafilePicture &>(*fromFile.picture).render(a);
    static_cast<const MetafilePicture &>(*inMemory.picture).render(b);
    QCOMPARE(stats.skipped, 0);
    QCOMPARE(a, b);
    QVERIFY(a.pixel(150, 150) != qRgb(255, 255, 255));

    // AlphaBlend of 8000 x 8000 pixels, a hole in the file: neither the
    // file nor the bitmap is held, and reading it costs more than the
    // drawing may.
    qint64 size = 0;
    const QByteArray start = hostile::alphaBlendOfHugeBitmap(&size);
    const QString huge = dir.filePath("huge.emf");
    QVERIFY(writeFile(huge, start, size));
    [[maybe_unused]] const qint64 peakBefore = peakResidentMib();
    const LoadResult blend = loadPictureFile(huge);
    QVERIFY2(blend.ok(), qPrintable(blend.error));
    QImage screen(1920, 1080, QImage::Format_RGB32);
    QVERIFY(static_cast<const MetafilePicture &>(*blend.picture).render(screen).truncated);
#ifndef __SANITIZE_ADDRESS__
    QVERIFY2(peakResidentMib() - peakBefore < 45, qPrintable(QString::number(peakResidentMib() - peakBefore)));
#endif
}

// Another thread's cancel flag: a load fails, a playing stops within the
// record being played, and a cancelled preparation keeps no drawing.
void TestMetafile::cancelled()
{
    EmfBuilder builder;
    builder.add(SelectObject, {NullPen});
    for (int i = 0; i < 10; ++i)
        builder.add(Rectangle, {0, 10 * i, 1000, 10 * i + 10});
    const QByteArray emf = builder.finish();
    const QByteArray wmf = WmfBuilder().add(0x041B, {10, 10, 0, 0}).finish(QRect(0, 0, 100, 100), 1440);

    CancelFlag set;
    set.cancel();
    QVERIFY(!loadMetafile(emf, 96, set).ok());
    QVERIFY(!loadMetafile(wmf, 96, set).ok());
    QVERIFY(loadMetafile(wmf, 96, CancelFlag::never()).ok());

    struct CancellingCanvas : RecordingCanvas
    {
        CancelFlag flag;
        void fillPath(const QPainterPath &path, const CanvasBrush &brush) override
        {
            RecordingCanvas::fillPath(path, brush);
            if (callsOf(CanvasCall::Fill).size() == 3)
                flag.cancel();
        }
    } canvas;
    const MetafileDocument document = readDocument(emf);
    MetafilePlayer player(document, canvas, canvas.flag);
    player.play();
    QCOMPARE(canvas.callsOf(CanvasCall::Fill).size(), 3);
    QCOMPARE(player.stats().played, 4);
    QVERIFY(player.stats().cancelled);

    // Cancelled before a record is played, the preparation would be a
    // white picture; the next drawing at that size plays it whole instead.
    const LoadResult black = loadMetafile(EmfBuilder()
                                              .add(SelectObject, {qint32(0x80000004)}) // BLACK_BRUSH
                                              .add(Rectangle, {0, 0, 1000, 1000})
                                              .finish(QRect(QPoint(0, 0), QPoint(1000, 1000))));
    QVERIFY(black.ok());
    black.picture->prepare(QSize(40, 40), set);
    QImage image(40, 40, QImage::Format_RGB32);
    QPainter painter(&image);
    drawPrepared(*black.picture, painter, image.rect());
    painter.end();
    QCOMPARE(image.pixel(20, 20), qRgb(0, 0, 0));
}

QTEST_MAIN(TestMetafile)
