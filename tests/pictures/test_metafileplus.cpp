// EMF+ record sequences played on a recording canvas: the graphics-state
// rules that are easy to get wrong, checked on the calls the player makes.

#include "bmpfixture.h"
#include "metafilepicture.h"
#include "testmetafile.h"

#include <QImage>

#include <QTest>

namespace {

enum : quint16 {
    PlusObject = 0x4008, PlusFillRects = 0x400A, PlusFillPath = 0x4014, PlusSave = 0x4025, PlusRestore = 0x4026,
    PlusBeginContainer = 0x4027, PlusBeginContainerNoParams = 0x4028, PlusEndContainer = 0x4029,
    PlusTranslate = 0x402D, PlusScale = 0x402E, PlusSetPageTransform = 0x4030, PlusSetClipRect = 0x4032,
    PlusGetDc = 0x4004, PlusDrawImage = 0x401A, PlusDrawPath = 0x4015,
};
constexpr quint16 SolidColour = 0x8000;
constexpr quint32 Red = 0xFFFF0000, Blue = 0xFF0000FF;

QByteArray u32s(const QList<quint32> &values)
{
    QByteArray data;
    for (const quint32 v : values)
        appendLe32(data, v);
    return data;
}

QByteArray floats(const QList<float> &values)
{
    QByteArray data;
    for (const float v : values)
        appendF32(data, v);
    return data;
}

QByteArray emfWith(const EmfPlusBuilder &plus)
{
    return EmfBuilder().addRaw(70, plus.comment()).finish();
}

QList<QRectF> fills(const Played &played)
{
    QList<QRectF> result;
    for (const CanvasCall &call : played.canvas.callsOf(CanvasCall::Fill))
        result.append(call.bounds);
    return result;
}

// A 40 x 40 page drawn from EMF+ records that start with a red fill of the
// page, then draw image (an image object) through draw (DrawImage data);
// null when the file does not load.
QImage imageOverRed(const QByteArray &image, const QByteArray &draw, quint16 compositingMode = 0)
{
    const LoadResult loaded = loadMetafile(EmfBuilder()
                                               .addRaw(70, EmfPlusBuilder().header(false)
                                                               .add(PlusFillRects, SolidColour, plusFillRect(Red, QRectF(0, 0, 40, 40)))
                                                               .add(0x4023, compositingMode) // SetCompositingMode
                                                               .add(PlusObject, 5 << 8, image)
                                                               .add(PlusDrawImage, 0, draw)
                                                               .comment())
                                               .finish(QRect(QPoint(0, 0), QPoint(400, 400))));
    if (!loaded.ok())
        return {};
    QImage page(40, 40, QImage::Format_RGB32);
    static_cast<const MetafilePicture *>(loaded.picture.get())->render(page);
    return page;
}

// A path object of a square from (0, 0) to (10, 10), as floats.
QByteArray squarePath()
{
    QByteArray data = u32s({0xDBC01002, 4, 0});
    data += floats({0, 0, 10, 0, 10, 10, 0, 10});
    data += QByteArray::fromHex("00010181");
    return data;
}

} // namespace

// World and page transforms, containers and saved states: each row fills
// the world rectangle (0, 0, 10, 10) at points of a sequence.
void TestMetafile::emfPlusTransforms_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QList<QRectF>>("filled");
    QTest::addColumn<int>("skipped");

    const QByteArray square = plusFillRect(Red, QRectF(0, 0, 10, 10));
    QTest::newRow("page unit: inches at 96 dots")
        << emfWith(EmfPlusBuilder().header(false).add(PlusSetPageTransform, 4, floats({1})).add(PlusFillRects, SolidColour, square))
        << QList<QRectF>{QRectF(0, 0, 960, 960)} << 0;
    QTest::newRow("page unit: millimetres, scale 0.5")
        << emfWith(EmfPlusBuilder().header(false).add(PlusSetPageTransform, 6, floats({0.5f})).add(PlusFillRects, SolidColour, square))
        << QList<QRectF>{QRectF(0, 0, 480 / 25.4, 480 / 25.4)} << 0;
    // A container maps its source rectangle onto its destination, within
    // the space it opens in; ending it puts that space back.
    QTest::newRow("containers nested")
        << emfWith(EmfPlusBuilder().header(false)
                       .add(PlusBeginContainerNoParams, 0, u32s({1}))
                       .add(PlusScale, 0, floats({2, 2}))
                       .add(PlusBeginContainer, 2 << 8, floats({10, 10, 100, 100, 0, 0, 50, 50}) + u32s({2}))
                       .add(PlusFillRects, SolidColour, square)
                       .add(PlusEndContainer, 0, u32s({2}))
                       .add(PlusFillRects, SolidColour, square)
                       .add(PlusEndContainer, 0, u32s({1}))
                       .add(PlusFillRects, SolidColour, square))
        << QList<QRectF>{QRectF(20, 20, 40, 40), QRectF(0, 0, 20, 20), QRectF(0, 0, 10, 10)} << 0;
    // Restoring a state drops every one saved after it.
    QTest::newRow("restore drops later saves")
        << emfWith(EmfPlusBuilder().header(false)
                       .add(PlusSave, 0, u32s({1}))
                       .add(PlusTranslate, 0, floats({5, 5}))
                       .add(PlusSave, 0, u32s({2}))
                       .add(PlusTranslate, 0, floats({5, 5}))
                       .add(PlusRestore, 0, u32s({1}))
                       .add(PlusFillRects, SolidColour, square)
                       .add(PlusRestore, 0, u32s({2}))
                       .add(PlusFillRects, SolidColour, square))
        << QList<QRectF>{QRectF(0, 0, 10, 10), QRectF(0, 0, 10, 10)} << 1;
}

void TestMetafile::emfPlusTransforms()
{
    QFETCH(QByteArray, contents);
    QFETCH(QList<QRectF>, filled);
    QFETCH(int, skipped);

    const Played played = play(contents);
    const QList<QRectF> got = fills(played);
    QCOMPARE(got.size(), filled.size());
    for (qsizetype i = 0; i < got.size(); ++i) {
        QVERIFY2(qAbs(got[i].left() - filled[i].left()) < 1e-3 && qAbs(got[i].top() - filled[i].top()) < 1e-3
                     && qAbs(got[i].width() - filled[i].width()) < 1e-3
                     && qAbs(got[i].height() - filled[i].height()) < 1e-3,
                 qPrintable(QStringLiteral("fill %1: %2,%3 %4x%5").arg(i).arg(got[i].left()).arg(got[i].top())
                                .arg(got[i].width()).arg(got[i].height())));
    }
    QCOMPARE(played.stats.skipped, skipped);
}

// A clip rectangle (0, 0, 100, 100), then (50, 50, 100, 100) combined with
// it by each combine mode.
void TestMetafile::emfPlusClipModes_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("isRect");
    QTest::addColumn<QRectF>("bounds");

    QTest::newRow("replace") << 0 << true << QRectF(50, 50, 100, 100);
    QTest::newRow("intersect") << 1 << true << QRectF(50, 50, 50, 50);
    QTest::newRow("union") << 2 << false << QRectF(0, 0, 150, 150);
    QTest::newRow("xor") << 3 << false << QRectF(0, 0, 150, 150);
    QTest::newRow("exclude") << 4 << false << QRectF(0, 0, 100, 100);
    QTest::newRow("complement") << 5 << false << QRectF(50, 50, 100, 100);
}

void TestMetafile::emfPlusClipModes()
{
    QFETCH(int, mode);
    QFETCH(bool, isRect);
    QFETCH(QRectF, bounds);

    const Played played = play(emfWith(EmfPlusBuilder().header(false)
                                           .add(PlusSetClipRect, 0, floats({0, 0, 100, 100}))
                                           .add(PlusSetClipRect, quint16(mode << 8), floats({50, 50, 100, 100}))
                                           .add(PlusFillRects, SolidColour, plusFillRect(Red, QRectF(0, 0, 500, 500)))));
    const QList<CanvasCall> clips = played.canvas.callsOf(CanvasCall::Clip);
    QVERIFY(!clips.isEmpty());
    QCOMPARE(clips.last().clipNone, false);
    QCOMPARE(clips.last().clipRect, isRect);
    QCOMPARE(clips.last().bounds, bounds);
}

// An object may come in parts, each in its own record: the first parts
// carry the continuation flag and the whole size, the last has no flag.
void TestMetafile::emfPlusContinuedObjects_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<int>("fills");

    const QByteArray path = squarePath();
    const quint16 pathObject = 3 << 8; // object 0, a path
    auto part = [&path](qsizetype from, qsizetype length) {
        return u32s({quint32(path.size())}) + path.mid(from, length);
    };
    const QByteArray fill = u32s({Blue});
    QTest::newRow("in one record")
        << emfWith(EmfPlusBuilder().header(false).add(PlusObject, pathObject, path).add(PlusFillPath, SolidColour, fill))
        << 1;
    QTest::newRow("in three records")
        << emfWith(EmfPlusBuilder().header(false)
                       .add(PlusObject, pathObject | 0x8000, part(0, 12))
                       .add(PlusObject, pathObject | 0x8000, part(12, 20))
                       .add(PlusObject, pathObject, path.mid(32))
                       .add(PlusFillPath, SolidColour, fill))
        << 1;
    QTest::newRow("its last part missing")
        << emfWith(EmfPlusBuilder().header(false)
                       .add(PlusObject, pathObject | 0x8000, part(0, 12))
                       .add(PlusObject, pathObject | 0x8000, part(12, 20))
                       .add(PlusFillPath, SolidColour, fill))
        << 0;
}

void TestMetafile::emfPlusContinuedObjects()
{
    QFETCH(QByteArray, contents);
    QFETCH(int, fills);

    const Played played = play(contents);
    const QList<CanvasCall> drawn = played.canvas.callsOf(CanvasCall::Fill);
    QCOMPARE(drawn.size(), fills);
    if (fills)
        QCOMPARE(drawn.first().bounds, QRectF(0, 0, 10, 10));
}

// A dual file draws from its EMF+ records, or from its EMF ones when told
// to; EMF records after a GetDC are drawn either way.
void TestMetafile::emfPlusDualFiles()
{
    const QByteArray file = EmfBuilder()
                                .addRaw(70, EmfPlusBuilder().header(true)
                                                .add(PlusFillRects, SolidColour, plusFillRect(Red, QRectF(0, 0, 10, 10)))
                                                .comment())
                                .add(CreateBrushIndirect, {1, 0, rgb(0, 255, 0), 0})
                                .add(SelectObject, {1})
                                .add(SelectObject, {NullPen})
                                .add(Rectangle, {0, 0, 10, 10})
                                .addRaw(70, EmfPlusBuilder().add(PlusGetDc, 0).comment())
                                .add(Rectangle, {20, 20, 30, 30})
                                .finish();
    const QList<CanvasCall> plus = play(file).canvas.callsOf(CanvasCall::Fill);
    QCOMPARE(plus.size(), 2);
    QCOMPARE(plus[0].colour, QColor(Qt::red));
    QCOMPARE(plus[1].bounds, QRectF(20, 20, 10, 10));
    const QList<CanvasCall> gdi = play(file, false).canvas.callsOf(CanvasCall::Fill);
    QCOMPARE(gdi.size(), 2);
    QCOMPARE(gdi[0].colour, QColor(Qt::green));
}

// A linear gradient brush tiles past its rectangle: mirrored where its
// wrap mode flips along x, repeated otherwise (flipping a gradient that
// changes along x upside down changes nothing). Colours blend channel by
// channel with alpha apart: translucent red to blue passes through purple.
void TestMetafile::emfPlusGradientTiles_data()
{
    QTest::addColumn<int>("wrap");
    QTest::addColumn<bool>("mirrored");
    QTest::newRow("tile") << 0 << false;
    QTest::newRow("flip x") << 1 << true;
    QTest::newRow("flip y") << 2 << false;
    QTest::newRow("flip both") << 3 << true;
}

void TestMetafile::emfPlusGradientTiles()
{
    QFETCH(int, wrap);
    QFETCH(bool, mirrored);

    const quint32 translucentRed = 0x64FF0000;
    QByteArray brush = u32s({0xDBC01002, 4, 0, quint32(wrap)});
    brush += floats({0, 0, 10, 10});
    brush += u32s({translucentRed, Blue, 0, 0});
    const QByteArray fill = u32s({0, 1}) + floats({0, 0, 40, 10});
    const QByteArray file = EmfBuilder()
                                .addRaw(70, EmfPlusBuilder().header(false)
                                                .add(PlusObject, 1 << 8, brush)
                                                .add(PlusFillRects, 0, fill)
                                                .comment())
                                .finish(QRect(QPoint(0, 0), QPoint(400, 100)));
    const LoadResult loaded = loadMetafile(file);
    QVERIFY(loaded.ok());
    QImage image(400, 100, QImage::Format_RGB32);
    static_cast<const MetafilePicture *>(loaded.picture.get())->render(image);

    const QRgb middle = image.pixel(50, 50), nextTile = image.pixel(103, 50);
    QVERIFY2(qAbs(qRed(middle) - qBlue(middle)) < 16 && qRed(middle) > 140, qPrintable(QColor(middle).name()));
    if (mirrored)
        QVERIFY2(qBlue(nextTile) > 230 && qRed(nextTile) < 40, qPrintable(QColor(nextTile).name()));
    else
        QVERIFY2(qRed(nextTile) > 230 && qBlue(nextTile) < 180, qPrintable(QColor(nextTile).name()));
}

// An embedded WMF cut a few bytes short inside its bitmap, whose last bytes
// are the right end of its top row: that row is completed from the row
// beneath, not drawn as a dark bar.
void TestMetafile::emfPlusCutEmbeddedBitmap()
{
    BmpFixture white;
    white.width = 4;
    white.height = 4;
    white.pixels = QByteArray(4 * 12, char(0xFF));
    const QByteArray dib = white.info() + white.pixels;
    // DIBSTRETCHBLT, SRCCOPY: the 4 x 4 bitmap onto (0, 0, 40, 40).
    QList<qint16> blt{0x0020, 0x00CC, 4, 4, 0, 0, 40, 40, 0, 0};
    for (qsizetype i = 0; i + 1 < dib.size(); i += 2)
        blt.append(qFromLittleEndian<qint16>(dib.constData() + i));
    QByteArray wmf = WmfBuilder().add(0x0B41, blt).finish(QRect(0, 0, 40, 40), 96);
    wmf.chop(6 + 6); // the EOF record, and half the top row

    const QByteArray image = u32s({0xDBC01002, 2, 2, quint32(wmf.size())}) + wmf;
    const QByteArray draw = u32s({0, 2}) + floats({0, 0, 40, 40, 0, 0, 40, 40});
    const LoadResult loaded = loadMetafile(EmfBuilder()
                                               .addRaw(70, EmfPlusBuilder().header(false)
                                                               .add(PlusObject, 5 << 8, image)
                                                               .add(PlusDrawImage, 0, draw)
                                                               .comment())
                                               .finish(QRect(QPoint(0, 0), QPoint(400, 400))));
    QVERIFY(loaded.ok());
    QImage canvas(40, 40, QImage::Format_RGB32);
    canvas.fill(Qt::blue);
    static_cast<const MetafilePicture *>(loaded.picture.get())->render(canvas);
    QCOMPARE(canvas.pixel(20, 20), qRgb(255, 255, 255));
    QCOMPARE(canvas.pixel(36, 3), qRgb(255, 255, 255));
}

// An image's transparent pixels show what lies beneath, in either
// compositing mode: on a page without alpha, copying them would show them
// black.
void TestMetafile::emfPlusImagesKeepTheirTransparency()
{
    // 2 x 2, 32 bits of ARGB a pixel: three transparent, one half-covering blue.
    const QByteArray image = u32s({0xDBC01002, 1, 2, 2, 8, 0x0026200A, 0}) + u32s({0, 0, 0, 0x800000FF});
    const QByteArray draw = u32s({0, 2}) + floats({0, 0, 2, 2, 0, 0, 40, 40});
    for (const quint16 mode : {0, 1}) {
        const QImage page = imageOverRed(image, draw, mode);
        QVERIFY(!page.isNull());
        QCOMPARE(page.pixel(5, 5), qRgb(255, 0, 0));
        QCOMPARE(page.pixel(35, 5), qRgb(255, 0, 0));
        const QRgb blended = page.pixel(35, 35);
        QVERIFY2(qRed(blended) > 100 && qBlue(blended) > 100 && qGreen(blended) < 20, qPrintable(QString::number(blended, 16)));
    }
}

// An embedded WMF without its placeable header takes its extent from its
// window origin and extent, and fills the place it is drawn at.
void TestMetafile::emfPlusEmbeddedWmfWithoutPlaceableHeader()
{
    QByteArray wmf = WmfBuilder()
                         .add(0x020B, {-50, 10})          // window origin (y, x)
                         .add(0x020C, {100, 200})         // window extent (y, x)
                         .add(0x02FC, {0, 0, 255, 0})     // solid blue brush
                         .add(0x012D, {0})
                         .add(0x041B, {50, 210, -50, 10}) // the whole extent
                         .finish(QRect(0, 0, 1, 1), 1440);
    wmf.remove(0, 22);
    const QByteArray image = u32s({0xDBC01002, 2, 1, quint32(wmf.size())}) + wmf;
    const QByteArray draw = u32s({0, 2}) + floats({0, 0, 1, 1, 0, 0, 40, 20});
    const QImage page = imageOverRed(image, draw);
    QVERIFY(!page.isNull());
    QCOMPARE(page.pixel(20, 10), qRgb(0, 0, 255));
    QCOMPARE(page.pixel(4, 6), qRgb(0, 0, 255));
    QCOMPARE(page.pixel(20, 30), qRgb(255, 0, 0));
}

// A path gradient whose boundary points have colours of their own blends
// them towards its centre's colour, and paints inside its boundary only.
void TestMetafile::emfPlusPathGradientColoursEachPoint()
{
    // The square (5, 5)..(35, 35): red, green, blue, yellow corners around a
    // white centre.
    const QByteArray brush = u32s({0xDBC01002, 3, 0, 0, 0xFFFFFFFF}) + floats({20, 20})
                             + u32s({4, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 4})
                             + floats({5, 5, 35, 5, 35, 35, 5, 35});
    const LoadResult loaded = loadMetafile(EmfBuilder()
                                               .addRaw(70, EmfPlusBuilder().header(false)
                                                               .add(PlusFillRects, SolidColour, plusFillRect(Blue & 0xFF000000, QRectF(0, 0, 40, 40)))
                                                               .add(PlusObject, 1 << 8, brush)
                                                               .add(PlusFillRects, 0, u32s({0, 1}) + floats({0, 0, 40, 40}))
                                                               .comment())
                                               .finish(QRect(QPoint(0, 0), QPoint(400, 400))));
    QVERIFY(loaded.ok());
    QImage page(40, 40, QImage::Format_RGB32);
    static_cast<const MetafilePicture *>(loaded.picture.get())->render(page);
    const auto near = [](QRgb pixel, QRgb wanted) {
        return std::abs(qRed(pixel) - qRed(wanted)) < 60 && std::abs(qGreen(pixel) - qGreen(wanted)) < 60
               && std::abs(qBlue(pixel) - qBlue(wanted)) < 60;
    };
    const struct { QPoint at; QRgb colour; } expected[] = {
        {{7, 7}, qRgb(255, 0, 0)},   {{32, 7}, qRgb(0, 255, 0)}, {{32, 32}, qRgb(0, 0, 255)},
        {{7, 32}, qRgb(255, 255, 0)}, {{20, 20}, qRgb(255, 255, 255)},
        {{2, 20}, qRgb(0, 0, 0)},    {{38, 38}, qRgb(0, 0, 0)}, // outside: left as it was
    };
    for (const auto &[at, colour] : expected)
        QVERIFY2(near(page.pixel(at), colour), qPrintable(QStringLiteral("(%1, %2): %3").arg(at.x()).arg(at.y()).arg(page.pixel(at), 0, 16)));
}

// A dual file's text in glyph numbers of a font whose glyph order is not
// known is drawn from the EMF records that follow it, which carry it as
// characters; glyphs that are known are drawn from the EMF+ record alone.
void TestMetafile::emfPlusUnknownGlyphsFallToTheEmfText()
{
    const auto drawnTexts = [](const QString &family) {
        QByteArray font = u32s({0xDBC01002}) + floats({12}) + u32s({2, 0, 0, quint32(family.size())});
        for (const QChar c : family)
            appendLe16(font, c.unicode());
        // "Hi" as glyph numbers: H and i in the standard glyph order.
        const QByteArray driverString = u32s({0xFF000000, 0, 0, 2}) + QByteArray::fromHex("2b004c00")
                                        + floats({10, 20, 18, 20});
        const Played played = play(EmfBuilder()
                                       .addRaw(70, EmfPlusBuilder().header(true)
                                                       .add(PlusObject, 6 << 8, font)
                                                       .add(0x4036, SolidColour, driverString)
                                                       .comment())
                                       .addRaw(ExtTextOutW, textRecordBody(QPoint(10, 20), QStringLiteral("Hi"), {}))
                                       .finish());
        QStringList texts;
        for (const CanvasCall &call : played.canvas.callsOf(CanvasCall::Text))
            texts << call.text;
        return texts;
    };
    QCOMPARE(drawnTexts("Calibri"), QStringList{"Hi"});
    QCOMPARE(drawnTexts("Arial").size(), 1);
}

// Rectangles that meet on a fraction of an output pixel tile without a
// seam: no pixel along their common edge shows the colour beneath.
void TestMetafile::adjacentRectanglesLeaveNoSeam()
{
    const LoadResult loaded = loadMetafile(EmfBuilder()
                                               .addRaw(70, EmfPlusBuilder().header(false)
                                                               .add(PlusFillRects, SolidColour, plusFillRect(Blue, QRectF(0, 0, 30, 30)))
                                                               .add(PlusFillRects, SolidColour, plusFillRect(Red, QRectF(0, 0, 16, 30)))
                                                               .add(PlusFillRects, SolidColour, plusFillRect(Red, QRectF(16, 0, 14, 30)))
                                                               .comment())
                                               .finish(QRect(QPoint(0, 0), QPoint(300, 300))));
    QVERIFY(loaded.ok());
    QImage image(40, 40, QImage::Format_RGB32);
    static_cast<const MetafilePicture *>(loaded.picture.get())->render(image);
    for (int x = 18; x <= 24; ++x)
        QCOMPARE(image.pixel(x, 20), qRgb(255, 0, 0));
}

// Pens: dash lengths given without a line style dash the line; a compound
// line across the whole width is a plain pen, dashes and all; a compound
// line of two bands is filled as their outline.
void TestMetafile::emfPlusPenDashes_data()
{
    QTest::addColumn<quint32>("flags");
    QTest::addColumn<QList<float>>("compound");
    QTest::addColumn<bool>("stroked");
    QTest::addColumn<QList<qreal>>("dashes");

    QTest::newRow("dash lengths without a style") << 0x100u << QList<float>{} << true << QList<qreal>{6, 2};
    QTest::newRow("whole-width compound line") << 0x500u << QList<float>{0, 1} << true << QList<qreal>{6, 2};
    QTest::newRow("two-band compound line") << 0x500u << QList<float>{0, 0.3f, 0.7f, 1} << false << QList<qreal>{};
}

void TestMetafile::emfPlusPenDashes()
{
    QFETCH(quint32, flags);
    QFETCH(QList<float>, compound);
    QFETCH(bool, stroked);
    QFETCH(QList<qreal>, dashes);

    QByteArray pen = u32s({0xDBC01002, 0, flags, 2}) + floats({2}); // pixels, 2 wide
    pen += u32s({2}) + floats({3, 1});
    if (flags & 0x400)
        pen += u32s({quint32(compound.size())}) + floats(compound);
    pen += u32s({0xDBC01002, 0, Blue});
    const Played played = play(emfWith(EmfPlusBuilder().header(false)
                                           .add(PlusObject, 3 << 8, squarePath())
                                           .add(PlusObject, (2 << 8) | 1, pen)
                                           .add(PlusDrawPath, 0, u32s({1}))));
    const QList<CanvasCall> strokes = played.canvas.callsOf(CanvasCall::Stroke);
    QCOMPARE(strokes.size(), stroked ? 1 : 0);
    if (stroked)
        QCOMPARE(strokes.first().dashes, dashes);
    else
        QCOMPARE(played.canvas.callsOf(CanvasCall::Fill).size(), 1);
}
