// Record sequences played on a recording canvas: the device-context rules
// that are easy to get wrong, checked on the calls the player makes.

#include "testmetafile.h"

#include "metafilepicture.h"

#include <QRawFont>
#include <QTest>

#include <cmath>

void TestMetafile::mappingModes_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QRectF>("filled");

    // Each row sets up a mapping, then fills the logical rectangle
    // (0, 0)-(100, 100) without an outline; the device is 10 pixels a mm.
    auto rectangleAfter = [](EmfBuilder builder) {
        return builder.add(SelectObject, {NullPen}).add(Rectangle, {0, 0, 100, 100}).finish();
    };
    QTest::newRow("text") << rectangleAfter(EmfBuilder()) << QRectF(0, 0, 100, 100);
    QTest::newRow("text ignores extents")
        << rectangleAfter(EmfBuilder().add(SetMapMode, {1}).add(SetWindowExtEx, {200, 200}).add(SetViewportExtEx, {100, 100}))
        << QRectF(0, 0, 100, 100);
    QTest::newRow("anisotropic")
        << rectangleAfter(EmfBuilder().add(SetMapMode, {8}).add(SetWindowExtEx, {200, 100}).add(SetViewportExtEx, {100, 100}))
        << QRectF(0, 0, 50, 100);
    QTest::newRow("isotropic takes the smaller scale")
        << rectangleAfter(EmfBuilder().add(SetMapMode, {7}).add(SetWindowExtEx, {200, 100}).add(SetViewportExtEx, {100, 100}))
        << QRectF(0, 0, 50, 50);
    QTest::newRow("origins")
        << rectangleAfter(EmfBuilder().add(SetMapMode, {8}).add(SetWindowOrgEx, {50, 50}).add(SetViewportOrgEx, {10, 20}))
        << QRectF(-40, -30, 100, 100);
    QTest::newRow("zero extent refused")
        << rectangleAfter(EmfBuilder().add(SetMapMode, {8}).add(SetWindowExtEx, {0, 100}))
        << QRectF(0, 0, 100, 100);
    QTest::newRow("lometric: 0.1 mm, y up")
        << rectangleAfter(EmfBuilder().add(SetMapMode, {2})) << QRectF(0, -100, 100, 100);
    QTest::newRow("himetric: 0.01 mm, y up")
        << rectangleAfter(EmfBuilder().add(SetMapMode, {3})) << QRectF(0, -10, 10, 10);
    QTest::newRow("twips: 1/1440 inch")
        << rectangleAfter(EmfBuilder().add(SetMapMode, {6})) << QRectF(0, -100 * 254.0 / 1440, 100 * 254.0 / 1440, 100 * 254.0 / 1440);
    QTest::newRow("anisotropic after lometric keeps its extents")
        << rectangleAfter(EmfBuilder().add(SetMapMode, {2}).add(SetMapMode, {8})) << QRectF(0, -100, 100, 100);
    QTest::newRow("scaled viewport")
        << rectangleAfter(EmfBuilder().add(SetMapMode, {8}).add(SetWindowExtEx, {100, 100})
                              .add(SetViewportExtEx, {100, 100}).add(ScaleViewportExtEx, {1, 2, 1, 4}))
        << QRectF(0, 0, 50, 25);
    QTest::newRow("world transform, then the page")
        << rectangleAfter(EmfBuilder().add(SetWorldTransform, {floatBits(2), 0, 0, floatBits(2), floatBits(5), 0})
                              .add(SetMapMode, {8}).add(SetWindowExtEx, {2, 2}).add(SetViewportExtEx, {1, 1}))
        << QRectF(2.5, 0, 100, 100);
}

void TestMetafile::mappingModes()
{
    QFETCH(QByteArray, contents);
    QFETCH(QRectF, filled);

    const Played played = play(contents);
    const QList<CanvasCall> fills = played.canvas.callsOf(CanvasCall::Fill);
    QCOMPARE(fills.size(), 1);
    const QRectF got = fills.first().bounds;
    QVERIFY2(qAbs(got.left() - filled.left()) < 1e-6 && qAbs(got.top() - filled.top()) < 1e-6
                 && qAbs(got.width() - filled.width()) < 1e-6 && qAbs(got.height() - filled.height()) < 1e-6,
             qPrintable(QStringLiteral("filled %1,%2 %3x%4").arg(got.left()).arg(got.top()).arg(got.width()).arg(got.height())));
}

void TestMetafile::saveAndRestore_data()
{
    QTest::addColumn<qint32>("index");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<int>("skipped");

    // Red is selected and saved, green selected and saved, blue selected.
    QTest::newRow("-1: the last save") << -1 << QColor(Qt::green) << 0;
    QTest::newRow("-2: two saves back") << -2 << QColor(Qt::red) << 0;
    QTest::newRow("1: the first save") << 1 << QColor(Qt::red) << 0;
    QTest::newRow("2: the second save") << 2 << QColor(Qt::green) << 0;
    QTest::newRow("-3: deeper than saved") << -3 << QColor(Qt::blue) << 1;
    QTest::newRow("3: beyond the saves") << 3 << QColor(Qt::blue) << 1;
    QTest::newRow("0: names nothing") << 0 << QColor(Qt::blue) << 1;
}

void TestMetafile::saveAndRestore()
{
    QFETCH(qint32, index);
    QFETCH(QColor, colour);
    QFETCH(int, skipped);

    const Played played = play(EmfBuilder()
                                   .add(CreatePen, {1, 0, 1, 0, rgb(255, 0, 0)})
                                   .add(CreatePen, {2, 0, 1, 0, rgb(0, 255, 0)})
                                   .add(CreatePen, {3, 0, 1, 0, rgb(0, 0, 255)})
                                   .add(SelectObject, {1}).add(SaveDc)
                                   .add(SelectObject, {2}).add(SaveDc)
                                   .add(SelectObject, {3})
                                   .add(RestoreDc, {index})
                                   .add(LineTo, {10, 10})
                                   .finish());
    const QList<CanvasCall> strokes = played.canvas.callsOf(CanvasCall::Stroke);
    QCOMPARE(strokes.size(), 1);
    QCOMPARE(strokes.first().colour, colour);
    QCOMPARE(played.stats.skipped, skipped);
}

void TestMetafile::deletedObjectStaysSelected()
{
    // GDI keeps drawing with a selected object whose handle was deleted;
    // selecting the handle again fails and changes nothing.
    const Played played = play(EmfBuilder()
                                   .add(CreatePen, {1, 0, 1, 0, rgb(255, 0, 0)})
                                   .add(SelectObject, {1})
                                   .add(DeleteObject, {1})
                                   .add(LineTo, {10, 10})
                                   .add(SelectObject, {1})
                                   .add(SelectObject, {200}) // past the table
                                   .add(LineTo, {20, 20})
                                   .finish());
    const QList<CanvasCall> strokes = played.canvas.callsOf(CanvasCall::Stroke);
    QCOMPARE(strokes.size(), 2);
    QCOMPARE(strokes[0].colour, QColor(Qt::red));
    QCOMPARE(strokes[1].colour, QColor(Qt::red));
    QCOMPARE(played.stats.skipped, 2);
}

void TestMetafile::stockNullObjectsDrawNothing()
{
    const Played played = play(EmfBuilder()
                                   .add(SelectObject, {NullBrush})
                                   .add(Rectangle, {0, 0, 10, 10})
                                   .add(SelectObject, {NullPen})
                                   .add(CreateBrushIndirect, {1, 0, rgb(0, 0, 255), 0})
                                   .add(SelectObject, {1})
                                   .add(Rectangle, {0, 0, 10, 10})
                                   .finish());
    QCOMPARE(played.canvas.callsOf(CanvasCall::Stroke).size(), 1);
    const QList<CanvasCall> fills = played.canvas.callsOf(CanvasCall::Fill);
    QCOMPARE(fills.size(), 1);
    QCOMPARE(fills.first().colour, QColor(Qt::blue));
}

void TestMetafile::wmfTakesLowestFreeSlot()
{
    auto pen = [](QColor c) {
        return QList<qint16>{0, 1, 0, qint16(c.red() | c.green() << 8), qint16(c.blue())};
    };
    const Played played = play(WmfBuilder()
                                   .add(0x02FA, pen(Qt::red))   // slot 0
                                   .add(0x02FA, pen(Qt::green)) // slot 1
                                   .add(0x02FA, pen(Qt::blue))  // slot 2
                                   .add(0x01F0, {1})            // frees slot 1
                                   .add(0x02FA, pen(Qt::black)) // takes slot 1 again
                                   .add(0x012D, {1})
                                   .add(0x0213, {10, 10})
                                   .add(0x012D, {2})
                                   .add(0x0213, {20, 20})
                                   .finish(QRect(0, 0, 100, 100), 96));
    const QList<CanvasCall> strokes = played.canvas.callsOf(CanvasCall::Stroke);
    QCOMPARE(strokes.size(), 2);
    QCOMPARE(strokes[0].colour, QColor(Qt::black));
    QCOMPARE(strokes[1].colour, QColor(Qt::blue));
}

void TestMetafile::textAlignment_data()
{
    QTest::addColumn<qint32>("align");
    QTest::addColumn<qreal>("left");
    QTest::addColumn<qreal>("baselineLow");
    QTest::addColumn<qreal>("baselineHigh");

    // "Hi" at (500, 500), 100 units high (em), advances 60 and 40. Liberation
    // Sans rises 0.905 em above its baseline and falls 0.212 below.
    QTest::newRow("left top") << 0 << qreal(500) << qreal(585) << qreal(595);
    QTest::newRow("left baseline") << 24 << qreal(500) << qreal(500) << qreal(500);
    QTest::newRow("left bottom") << 8 << qreal(500) << qreal(475) << qreal(485);
    QTest::newRow("right baseline") << 24 + 2 << qreal(400) << qreal(500) << qreal(500);
    QTest::newRow("centre baseline") << 24 + 6 << qreal(450) << qreal(500) << qreal(500);
}

void TestMetafile::textAlignment()
{
    QFETCH(qint32, align);
    QFETCH(qreal, left);
    QFETCH(qreal, baselineLow);
    QFETCH(qreal, baselineHigh);

    const Played played = play(EmfBuilder()
                                   .addRaw(ExtCreateFontIndirectW, fontRecordBody(1, -100, QStringLiteral("Arial")))
                                   .add(SelectObject, {1})
                                   .add(SetBkMode, {1})
                                   .add(SetTextAlign, {align})
                                   .addRaw(ExtTextOutW, textRecordBody(QPoint(500, 500), QStringLiteral("Hi"), {60, 40}))
                                   .finish());
    const QList<CanvasCall> texts = played.canvas.callsOf(CanvasCall::Text);
    QCOMPARE(texts.size(), 1);
    const CanvasCall &text = texts.first();
    QCOMPARE(text.text, QStringLiteral("Hi"));
    QCOMPARE(text.textHeight, qreal(100));
    QCOMPARE(text.bounds.width(), qreal(100));
    QCOMPARE(text.bounds.left(), left);
    QVERIFY2(text.bounds.top() >= baselineLow && text.bounds.top() <= baselineHigh,
             qPrintable(QString::number(text.bounds.top())));
    QCOMPARE(played.canvas.callsOf(CanvasCall::Fill).size(), 0); // transparent background
}

void TestMetafile::textUpdatesCurrentPosition()
{
    // With TA_UPDATECP the reference point is ignored: each string starts
    // where the last ended.
    const Played played = play(EmfBuilder()
                                   .addRaw(ExtCreateFontIndirectW, fontRecordBody(1, -100, QStringLiteral("Arial")))
                                   .add(SelectObject, {1})
                                   .add(SetTextAlign, {24 + 1})
                                   .add(MoveToEx, {200, 300})
                                   .addRaw(ExtTextOutW, textRecordBody(QPoint(0, 0), QStringLiteral("ab"), {30, 30}))
                                   .addRaw(ExtTextOutW, textRecordBody(QPoint(0, 0), QStringLiteral("cd"), {30, 30}))
                                   .finish());
    const QList<CanvasCall> texts = played.canvas.callsOf(CanvasCall::Text);
    QCOMPARE(texts.size(), 2);
    QCOMPARE(texts[0].bounds.topLeft(), QPointF(200, 300));
    QCOMPARE(texts[1].bounds.topLeft(), QPointF(260, 300));
    // The opaque background mode fills each string's cells first.
    QCOMPARE(played.canvas.callsOf(CanvasCall::Fill).size(), 2);
}

// SetTextJustification spreads its extra space over the spaces of the
// text drawn after it: "a b c" with 2 breaks and 100 units moves "b" by 50
// and "c" by 100; a string with its own advances keeps them.
void TestMetafile::textJustification()
{
    const auto glyphs = [](bool justified) {
        WmfBuilder wmf;
        if (justified)
            wmf.add(0x020A, {2, 100});
        // TextOut: length, "a b c" padded, y, x.
        wmf.add(0x0521, {5, qint16('a' | ' ' << 8), qint16('b' | ' ' << 8), qint16('c'), 100, 100});
        const Played played = play(wmf.finish(QRect(0, 0, 1000, 1000), 1440));
        const QList<CanvasCall> texts = played.canvas.callsOf(CanvasCall::Text);
        return texts.isEmpty() ? QList<QPointF>() : texts[0].glyphs;
    };
    const QList<QPointF> plain = glyphs(false), justified = glyphs(true);
    QCOMPARE(plain.size(), 5);
    QCOMPARE(justified.size(), 5);
    const qreal b = justified[2].x() - plain[2].x(), c = justified[4].x() - plain[4].x();
    QCOMPARE(justified[0].x(), plain[0].x());
    QVERIFY(b > 0);
    QCOMPARE(c, 2 * b);
}

// Hebrew is drawn as it reads, right to left: the last letter leftmost.
void TestMetafile::rightToLeftText()
{
    const QString shalom = QStringLiteral("\u05E9\u05DC\u05D5\u05DD");
    const Played played = play(EmfBuilder()
                                   .addRaw(ExtCreateFontIndirectW, fontRecordBody(1, -100, QStringLiteral("Arial")))
                                   .add(SelectObject, {1})
                                   .addRaw(ExtTextOutW, textRecordBody(QPoint(0, 0), shalom, {}))
                                   .finish());
    const QList<CanvasCall> texts = played.canvas.callsOf(CanvasCall::Text);
    QCOMPARE(texts.size(), 1);
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(100);
    const QList<quint32> letters = QRawFont::fromFont(font).glyphIndexesForString(shalom);
    const CanvasCall &text = texts.first();
    QCOMPARE(text.glyphIds.size(), 4);
    auto xOf = [&text](quint32 glyph) { return text.glyphs.at(text.glyphIds.indexOf(glyph)).x(); };
    for (const quint32 letter : letters)
        QVERIFY(text.glyphIds.contains(letter));
    QVERIFY(xOf(letters[3]) < xOf(letters[2]) && xOf(letters[2]) < xOf(letters[1]) && xOf(letters[1]) < xOf(letters[0]));
}

// A symbol font's codes are drawn as the pictures they stand for, given
// as codes or in the private-use block.
void TestMetafile::symbolFonts_data()
{
    QTest::addColumn<QString>("face");
    QTest::addColumn<QString>("codes");
    QTest::addColumn<QString>("drawn");

    QTest::newRow("wingdings check mark") << "Wingdings" << QString(QChar(0xFC)) << QStringLiteral("\u2713");
    QTest::newRow("wingdings bullet, private use") << "Wingdings" << QString(QChar(0xF09F)) << QStringLiteral("\u2022");
    QTest::newRow("wingdings folder") << "WINGDINGS" << QStringLiteral("0") << QString::fromUcs4(U"\U0001F5C0");
    QTest::newRow("wingdings circled one") << "Wingdings" << QString(QChar(0x81)) << QStringLiteral("\u2780");
    QTest::newRow("wingdings 2 pen, light check, checked box")
        << "Wingdings 2" << QStringLiteral("!PR") << QString::fromUcs4(U"\U0001F58A\U0001F5F8\u2611");
    QTest::newRow("wingdings 2 asterism, the last code") << "Wingdings 2" << QString(QChar(0xF9)) << QStringLiteral("\u2042");
    QTest::newRow("wingdings 3 triangle, arrow") << "Wingdings 3" << QStringLiteral("u!") << QStringLiteral("\u25B6\u2B60");
    QTest::newRow("webdings spider, check, dove")
        << "@Webdings" << QString::fromUcs4(U"!a\u00FF") << QString::fromUcs4(U"\U0001F577\u2714\U0001F54A");
    QTest::newRow("an empty code is a space") << "Wingdings 2" << QString(QChar(0x7F)) << QStringLiteral(" ");
    QTest::newRow("plain font keeps its text") << "Arial" << QString(QChar(0xFC)) << QString(QChar(0xFC));
}

void TestMetafile::symbolFonts()
{
    QFETCH(QString, face);
    QFETCH(QString, codes);
    QFETCH(QString, drawn);

    const Played played = play(EmfBuilder()
                                   .addRaw(ExtCreateFontIndirectW, fontRecordBody(1, -100, face))
                                   .add(SelectObject, {1})
                                   .addRaw(ExtTextOutW, textRecordBody(QPoint(0, 0), codes, {}))
                                   .finish());
    const QList<CanvasCall> texts = played.canvas.callsOf(CanvasCall::Text);
    QCOMPARE(texts.size(), 1);
    QCOMPARE(texts.first().text, drawn);
}

namespace {

// The text calls of an ExtTextOutW whose string is glyph numbers
// (ETO_GLYPH_INDEX) in face, 100 units high.
QList<CanvasCall> textOfGlyphNumbers(const QString &face, const QString &numbers)
{
    QByteArray text = textRecordBody(QPoint(0, 0), numbers, {});
    qToLittleEndian<quint32>(0x10, text.data() + 44);
    const Played played = play(EmfBuilder()
                                   .addRaw(ExtCreateFontIndirectW, fontRecordBody(1, -100, face))
                                   .add(SelectObject, {1})
                                   .addRaw(ExtTextOutW, text)
                                   .finish());
    return played.canvas.callsOf(CanvasCall::Text);
}

} // namespace

// Glyph numbers (ETO_GLYPH_INDEX) name glyphs of the file's font: drawn as
// the characters they stand for where the font's glyph order is known
// (the standard Macintosh order of Arial, Times New Roman and Courier New),
// left out elsewhere rather than drawn as other letters.
void TestMetafile::glyphNumbers_data()
{
    QTest::addColumn<QString>("face");
    QTest::addColumn<QString>("numbers");
    QTest::addColumn<QString>("drawn"); // empty: nothing drawn

    QTest::newRow("arial letters") << "Arial" << QStringLiteral("\x24\x25\x03") << QStringLiteral("AB ");
    QTest::newRow("courier new accents") << "Courier New" << QStringLiteral("\x70\x89") << QStringLiteral("\u00E9\u00DF");
    // Glyph text is in the order it is seen: dalet, gimel reads gimel-dalet.
    QTest::newRow("arial hebrew") << "Arial" << QStringLiteral("\u02A3\u02A2\u02BA") << QStringLiteral("\u05D3\u05D2\u05EA");
    QTest::newRow("hebrew numbers of another face") << "Times New Roman" << QStringLiteral("\u02A3\u02A2") << QString();
    QTest::newRow("segoe ui") << "Segoe UI" << QStringLiteral("\x24\x25") << QString();
}

void TestMetafile::glyphNumbers()
{
    QFETCH(QString, face);
    QFETCH(QString, numbers);
    QFETCH(QString, drawn);

    const QList<CanvasCall> texts = textOfGlyphNumbers(face, numbers);
    QCOMPARE(texts.size(), drawn.isEmpty() ? 0 : 1);
    if (!drawn.isEmpty())
        QCOMPARE(texts.first().text, drawn);
}

// With ETO_PDY the advances come as pairs, across and up: each character
// is placed after the one before it by both.
// A face installed under the name the file gives draws its glyph numbers
// from its own glyph table, whatever characters they stand for.
void TestMetafile::glyphNumbersOfAnInstalledFace()
{
    QFont dejaVu(QStringLiteral("DejaVu Sans"));
    dejaVu.setPixelSize(100);
    const QRawFont raw = QRawFont::fromFont(dejaVu);
    if (raw.familyName() != QLatin1String("DejaVu Sans"))
        QSKIP("DejaVu Sans is not installed");
    const QList<quint32> glyphs = raw.glyphIndexesForString(QStringLiteral("\u05D0Z"));
    QVERIFY(!glyphs.contains(0u));
    QString numbers;
    for (const quint32 glyph : glyphs)
        numbers.append(QChar(char16_t(glyph)));
    const QList<CanvasCall> texts = textOfGlyphNumbers(QStringLiteral("DejaVu Sans"), numbers);
    QCOMPARE(texts.size(), 1);
    QCOMPARE(texts.first().glyphIds, glyphs);
    QVERIFY(texts.first().bounds.width() > 100); // advanced by the glyphs' own widths
}

void TestMetafile::textRises_data()
{
    QTest::addColumn<QByteArray>("contents");

    QByteArray emfText = textRecordBody(QPoint(0, 0), QStringLiteral("AB"), {30, 5, 30, 5});
    qToLittleEndian<quint32>(0x2000, emfText.data() + 44);
    QTest::newRow("emf") << EmfBuilder().addRaw(ExtTextOutW, emfText).finish();
    // y, x, length, options, "AB", then the pairs.
    QTest::newRow("wmf") << WmfBuilder().add(0x0A32, {0, 0, 2, 0x2000, 0x4241, 30, 5, 30, 5}).finish(QRect(0, 0, 1000, 1000), 96);
}

void TestMetafile::textRises()
{
    QFETCH(QByteArray, contents);

    const Played played = play(contents);
    const QList<CanvasCall> texts = played.canvas.callsOf(CanvasCall::Text);
    QCOMPARE(texts.size(), 1);
    QCOMPARE(texts.first().glyphs, (QList<QPointF>{QPointF(0, 0), QPointF(30, -5)}));
    QCOMPARE(texts.first().bounds.width(), qreal(60));
}

// Curves added to a path by PolyBezierTo go on from the open figure, or
// start a figure of their own at the current position: never a line from
// where the last figure was closed.
void TestMetafile::bezierToFigures_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<int>("figures");
    QTest::addColumn<int>("elements");

    const QList<qint32> curve{0, 0, 0, 0, 3, 150, 100, 150, 150, 100, 150};
    QTest::newRow("after a closed figure")
        << EmfBuilder().add(BeginPath).add(MoveToEx, {0, 0}).add(LineTo, {100, 0}).add(LineTo, {100, 100})
               .add(CloseFigure).add(PolyBezierTo, curve).add(EndPath).add(StrokePath).finish()
        << 2 << 8;
    QTest::newRow("continuing an open figure")
        << EmfBuilder().add(BeginPath).add(MoveToEx, {100, 0}).add(LineTo, {100, 100})
               .add(PolyBezierTo, curve).add(EndPath).add(StrokePath).finish()
        << 1 << 5;
}

void TestMetafile::bezierToFigures()
{
    QFETCH(QByteArray, contents);
    QFETCH(int, figures);
    QFETCH(int, elements);

    const Played played = play(contents);
    const QList<CanvasCall> strokes = played.canvas.callsOf(CanvasCall::Stroke);
    QCOMPARE(strokes.size(), 1);
    const QPainterPath &path = strokes.first().path;
    int moves = 0;
    for (int i = 0; i < path.elementCount(); ++i)
        moves += path.elementAt(i).isMoveTo();
    QCOMPARE(moves, figures);
    QCOMPARE(path.elementCount(), elements);
}

// FlattenPath turns a path's curves into lines; PlgBlt puts a bitmap on
// a parallelogram.
void TestMetafile::flattenedPathsAndParallelograms()
{
    const Played flat = play(EmfBuilder()
                                 .add(BeginPath)
                                 .add(2, {0, 0, 0, 0, 4, 0, 0, 100, 0, 100, 100, 0, 100}) // PolyBezier
                                 .add(EndPath)
                                 .add(65) // FlattenPath
                                 .add(StrokePath)
                                 .finish());
    const QList<CanvasCall> strokes = flat.canvas.callsOf(CanvasCall::Stroke);
    QCOMPARE(strokes.size(), 1);
    const QPainterPath &path = strokes.first().path;
    QVERIFY(path.elementCount() > 4);
    for (int i = 0; i < path.elementCount(); ++i)
        QVERIFY(!path.elementAt(i).isCurveTo());

    // The 2 x 2 bitmap of stretchDiBitsBody onto (10, 10), (110, 30), (0, 60).
    const QByteArray dib = stretchDiBitsBody(QRect(0, 0, 1, 1)).mid(72);
    QByteArray plg;
    for (const qint32 v : {0, 0, 0, 0, 10, 10, 110, 30, 0, 60, 0, 0, 2, 2}) // bounds, corners, source
        appendLe32(plg, quint32(v));
    for (const float v : {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f})
        appendF32(plg, v);
    for (const qint32 v : {0, 0, 140, 40, 180, 16, 0, 0, 0, 0, 0, 0, 0})
        appendLe32(plg, quint32(v));
    const Played bitmap = play(EmfBuilder().addRaw(79, plg + dib).finish());
    const QList<CanvasCall> images = bitmap.canvas.callsOf(CanvasCall::Image);
    QCOMPARE(images.size(), 1);
    QCOMPARE(images.first().bounds, QRectF(0, 10, 110, 70));
}

void TestMetafile::clipCombination_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<bool>("none");
    QTest::addColumn<bool>("isRect");
    QTest::addColumn<QRectF>("bounds");

    auto fillAfter = [](EmfBuilder builder) {
        return builder.add(SelectObject, {NullPen}).add(Rectangle, {0, 0, 1000, 1000}).finish();
    };
    QTest::newRow("intersect twice")
        << fillAfter(EmfBuilder().add(IntersectClipRect, {0, 0, 100, 100}).add(IntersectClipRect, {50, 50, 200, 200}))
        << false << true << QRectF(50, 50, 50, 50);
    QTest::newRow("intersect follows the mapping")
        << fillAfter(EmfBuilder().add(SetMapMode, {8}).add(SetWindowExtEx, {2, 2}).add(SetViewportExtEx, {1, 1})
                         .add(IntersectClipRect, {0, 0, 100, 100}))
        << false << true << QRectF(0, 0, 50, 50);
    QTest::newRow("exclude from no clip")
        << fillAfter(EmfBuilder().add(ExcludeClipRect, {0, 0, 10, 10})) << false << false << QRectF();
    QTest::newRow("offset")
        << fillAfter(EmfBuilder().add(IntersectClipRect, {0, 0, 100, 100}).add(OffsetClipRgn, {10, 20}))
        << false << true << QRectF(10, 20, 100, 100);
    QTest::newRow("restored with the saved state")
        << fillAfter(EmfBuilder().add(SaveDc).add(IntersectClipRect, {0, 0, 100, 100}).add(RestoreDc, {-1}))
        << true << false << QRectF();
    auto selectRegion = [](qint32 left, qint32 top, qint32 right, qint32 bottom) {
        QByteArray select;
        appendLe32(select, 32 + 16);
        appendLe32(select, 5); // RGN_COPY
        return select + rectRegion(left, top, right, bottom);
    };
    QByteArray reset;
    appendLe32(reset, 0);
    appendLe32(reset, 5);
    QTest::newRow("region copied")
        << fillAfter(EmfBuilder().addRaw(ExtSelectClipRgn, selectRegion(10, 10, 30, 30))) << false << false
        << QRectF(10, 10, 20, 20);
    // Edges at the ends of the 32-bit range are pulled in (widths formed
    // from them would overflow).
    const qreal limit = 1 << 25;
    QTest::newRow("region of the whole 32-bit plane")
        << fillAfter(EmfBuilder().addRaw(ExtSelectClipRgn, selectRegion(INT_MIN, INT_MIN, INT_MAX, INT_MAX)))
        << false << false << QRectF(-limit, -limit, 2 * limit, 2 * limit);
    QTest::newRow("empty region copied resets")
        << fillAfter(EmfBuilder().add(IntersectClipRect, {0, 0, 100, 100}).addRaw(ExtSelectClipRgn, reset))
        << true << false << QRectF();
}

void TestMetafile::clipCombination()
{
    QFETCH(QByteArray, contents);
    QFETCH(bool, none);
    QFETCH(bool, isRect);
    QFETCH(QRectF, bounds);

    const Played played = play(contents);
    const QList<CanvasCall> &calls = played.canvas.calls;
    const qsizetype fill = std::find_if(calls.begin(), calls.end(),
                                        [](const CanvasCall &c) { return c.kind == CanvasCall::Fill; })
                           - calls.begin();
    QVERIFY(fill < calls.size());
    CanvasCall clip;
    clip.clipNone = true;
    for (qsizetype i = 0; i < fill; ++i) {
        if (calls[i].kind == CanvasCall::Clip)
            clip = calls[i];
    }
    QCOMPARE(clip.clipNone, none);
    if (!none) {
        QCOMPARE(clip.clipRect, isRect);
        if (!bounds.isNull())
            QCOMPARE(clip.bounds, bounds);
    }
}

// The colours brushes fill with: the hatch styles past the six line
// patterns are plain fills (solid or dithered, in the brush's, the text's or
// the background's colour), drawn solid as on a true-colour screen; an old
// monochrome pattern brush draws its 0 bits in the text colour and its 1 bits
// in the background colour of the moment.
void TestMetafile::brushColours_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QRgb>("colour");
    constexpr quint32 SetTextColor = 24, SetBkColor = 25;
    const QRgb colours[] = {qRgb(255, 0, 0), qRgb(0, 160, 0), qRgb(0, 0, 255)};
    const char *names[] = {"brush colour", "text colour", "background colour"};
    for (quint32 hatch = 6; hatch <= 11; ++hatch) {
        const QByteArray emf = EmfBuilder()
                                   .add(SetTextColor, {rgb(0, 160, 0)})
                                   .add(SetBkColor, {rgb(0, 0, 255)})
                                   .add(CreateBrushIndirect, {1, 2, rgb(255, 0, 0), qint32(hatch)})
                                   .add(SelectObject, {1})
                                   .add(SelectObject, {NullPen})
                                   .add(Rectangle, {0, 0, 100, 100})
                                   .finish(QRect(QPoint(0, 0), QPoint(1000, 1000)));
        QTest::addRow("hatch %u, %s %s", hatch, hatch % 2 ? "dithered" : "solid", names[(hatch - 6) / 2])
            << emf << colours[(hatch - 6) / 2];
    }
    for (const qint16 bits : {qint16(0), qint16(-1)}) {
        // Bitmap16: type, 8 x 8, 2 bytes a row, one plane of one bit, its
        // bits pointer; 18 reserved bytes; the rows.
        QList<qint16> patternBrush{0, 8, 8, 2, 0x0101, 0, 0};
        patternBrush += QList<qint16>(9, 0);
        patternBrush += QList<qint16>(8, bits);
        const QByteArray wmf = WmfBuilder()
                                   .add(0x0209, {qint16(0xA000), 0}) // text colour
                                   .add(0x0201, {0, 255})            // background colour
                                   .add(0x02FA, {5, 0, 0, 0, 0})     // null pen
                                   .add(0x012D, {0})
                                   .add(0x01F9, patternBrush)
                                   .add(0x012D, {1})
                                   .add(0x041B, {1440, 1440, 0, 0})
                                   .finish(QRect(0, 0, 1440, 1440), 1440);
        QTest::addRow("monochrome pattern of %s", bits ? "ones" : "zeros") << wmf << colours[bits ? 2 : 1];
    }
}

void TestMetafile::brushColours()
{
    QFETCH(QByteArray, contents);
    const LoadResult loaded = loadMetafile(contents);
    QVERIFY(loaded.ok());
    QImage image(40, 40, QImage::Format_RGB32);
    static_cast<const MetafilePicture *>(loaded.picture.get())->render(image);
    for (const QPoint point : {QPoint(5, 5), QPoint(20, 21), QPoint(33, 30)})
        QTEST(image.pixel(point), "colour");
}

// A pen wider than its ellipse covers the ellipse whole, as GDI draws it,
// with no hole where a stroke's inner edge would turn inside out.
void TestMetafile::widePenCoversEllipse()
{
    for (const qint32 width : {30, 8}) {
        const LoadResult loaded = loadMetafile(EmfBuilder()
                                                   .add(CreatePen, {1, 0, width, 0, rgb(255, 0, 0)})
                                                   .add(SelectObject, {1})
                                                   .add(SelectObject, {NullBrush})
                                                   .add(42, {40, 40, 60, 60}) // Ellipse
                                                   .finish(QRect(QPoint(0, 0), QPoint(1000, 1000))));
        QVERIFY(loaded.ok());
        QImage image(100, 100, QImage::Format_RGB32);
        static_cast<const MetafilePicture *>(loaded.picture.get())->render(image);
        // Covered, or a ring around a bare middle; bare outside either way.
        QCOMPARE(image.pixel(50, 50), width > 20 ? qRgb(255, 0, 0) : qRgb(255, 255, 255));
        QCOMPARE(image.pixel(50, 40), qRgb(255, 0, 0));
        QCOMPARE(image.pixel(50, 20), qRgb(255, 255, 255));
    }
}

// A WMF region selected as the clip moves with OffsetClipRgn; a region
// record too short for its header makes no region, so selecting it leaves
// the clip alone, and its slot stays taken for the objects after it.
void TestMetafile::wmfRegionClip_data()
{
    QTest::addColumn<bool>("wellFormed");
    QTest::addColumn<qint16>("offset");
    QTest::addColumn<bool>("clipped");
    QTest::addColumn<QRectF>("bounds");

    QTest::newRow("region") << true << qint16(0) << true << QRectF(100, 100, 200, 200);
    QTest::newRow("region moved") << true << qint16(300) << true << QRectF(400, 100, 200, 200);
    QTest::newRow("short record: no region") << false << qint16(300) << false << QRectF();
}

void TestMetafile::wmfRegionClip()
{
    QFETCH(bool, wellFormed);
    QFETCH(qint16, offset);
    QFETCH(bool, clipped);
    QFETCH(QRectF, bounds);

    WmfBuilder wmf;
    // nextInChain, type, count (2 words), size, scans, max scan, bounds
    // (left, top, right, bottom), then the scan: count, top, bottom, its
    // left and right, count again.
    if (wellFormed)
        wmf.add(0x06FF, {0, 6, 0, 0, 32, 1, 4, 100, 100, 300, 300, 2, 100, 300, 100, 300, 2});
    else
        wmf.add(0x06FF, {300, 300, 100, 100});
    wmf.add(0x012C, {0})                   // SelectClipRegion
        .add(0x0220, {0, offset})          // OffsetClipRgn: y, x
        .add(0x02FA, {0, 1, 0, 0, 0})      // CreatePenIndirect: slot 1
        .add(0x012D, {1})                  // SelectObject
        .add(0x0214, {0, 0})               // MoveTo
        .add(0x0213, {1000, 1000});        // LineTo
    const Played played = play(wmf.finish(QRect(0, 0, 1000, 1000), 96));
    QCOMPARE(played.canvas.callsOf(CanvasCall::Stroke).size(), 1);
    CanvasCall clip;
    clip.clipNone = true;
    for (const CanvasCall &call : played.canvas.calls) {
        if (call.kind == CanvasCall::Clip)
            clip = call;
        if (call.kind == CanvasCall::Stroke)
            break;
    }
    QCOMPARE(!clip.clipNone, clipped);
    if (clipped)
        QCOMPARE(clip.bounds, bounds);
    QCOMPARE(played.stats.skipped, wellFormed ? 0 : 2); // the short record, and selecting it
}

// Text clipped to its rectangle fills its opaque cells within it too; the
// clip is the file's own again afterwards, so an ExcludeClipRect that
// follows applies to what is drawn next.
void TestMetafile::clippedTextThenExclude()
{
    QByteArray text = textRecordBody(QPoint(10, 10), QStringLiteral("abc"), {});
    qToLittleEndian<quint32>(0x4, text.data() + 44); // ETO_CLIPPED
    for (const int at : {56, 60})                     // rectangle (0, 0)-(50, 50)
        qToLittleEndian<qint32>(50, text.data() + at);
    const Played played = play(EmfBuilder()
                                   .addRaw(ExtCreateFontIndirectW, fontRecordBody(1, -20, QStringLiteral("Arial")))
                                   .add(SelectObject, {1})
                                   .addRaw(ExtTextOutW, text)
                                   .add(ExcludeClipRect, {0, 0, 100, 100})
                                   .add(SelectObject, {NullPen})
                                   .add(Rectangle, {0, 0, 1000, 1000})
                                   .finish());
    QList<CanvasCall> clipsAtFills;
    CanvasCall clip;
    clip.clipNone = true;
    for (const CanvasCall &call : played.canvas.calls) {
        if (call.kind == CanvasCall::Clip)
            clip = call;
        if (call.kind == CanvasCall::Fill)
            clipsAtFills.append(clip);
    }
    QCOMPARE(clipsAtFills.size(), 2); // the text's cells, the rectangle
    QVERIFY(clipsAtFills[0].clipRect);
    QCOMPARE(clipsAtFills[0].bounds, QRectF(0, 0, 50, 50));
    QVERIFY(!clipsAtFills[1].clipNone && !clipsAtFills[1].clipRect);
    QVERIFY(clipsAtFills[1].bounds.contains(QRectF(0, 0, 1000, 1000)));
}

// A pen's width is measured along the logical x axis, whatever the y
// axis's scale.
void TestMetafile::penWidthAlongX_data()
{
    QTest::addColumn<QSize>("viewport");
    QTest::addColumn<qreal>("width");

    // Window 100 x 100; a pen 10 units wide.
    QTest::newRow("same scales") << QSize(200, 200) << qreal(20);
    QTest::newRow("stretched wide") << QSize(400, 100) << qreal(40);
    QTest::newRow("stretched tall") << QSize(100, 400) << qreal(10);
    QTest::newRow("x turned round") << QSize(-400, 100) << qreal(40);
}

void TestMetafile::penWidthAlongX()
{
    QFETCH(QSize, viewport);
    QFETCH(qreal, width);

    const Played played = play(EmfBuilder()
                                   .add(SetMapMode, {8})
                                   .add(SetWindowExtEx, {100, 100})
                                   .add(SetViewportExtEx, {viewport.width(), viewport.height()})
                                   .add(CreatePen, {1, 0, 10, 0, rgb(0, 0, 0)})
                                   .add(SelectObject, {1})
                                   .add(MoveToEx, {0, 0})
                                   .add(LineTo, {50, 50})
                                   .finish());
    const QList<CanvasCall> strokes = played.canvas.callsOf(CanvasCall::Stroke);
    QCOMPARE(strokes.size(), 1);
    QCOMPARE(strokes.first().penWidth, width);
}

// A font's asked width is measured against the lowercase letters' weighted
// average: Arial's is 904 units of its 2048 em, so 904 at a 2048 em is its
// own width, and Liberation Sans draws "a" 1139 units wide. Escapement turns
// text counterclockwise on the page, clockwise where the mapping turns the
// y axis upward.
void TestMetafile::fontWidthAndEscapement_data()
{
    QTest::addColumn<qint32>("width");
    QTest::addColumn<qint32>("escapement");
    QTest::addColumn<bool>("yUp");
    QTest::addColumn<qreal>("secondGlyph");
    QTest::addColumn<qreal>("angle");

    QTest::newRow("the font's own width") << 0 << 0 << false << qreal(1139) << qreal(0);
    QTest::newRow("its average asked") << 904 << 0 << false << qreal(1139) << qreal(0);
    QTest::newRow("twice its average") << 1808 << 0 << false << qreal(2278) << qreal(0);
    QTest::newRow("turned up") << 0 << 900 << false << qreal(1139) << qreal(90);
    QTest::newRow("y up: turned down") << 0 << 900 << true << qreal(1139) << qreal(-90);
    QTest::newRow("y up: 270 reads upward") << 0 << 2700 << true << qreal(1139) << qreal(-270);
}

void TestMetafile::fontWidthAndEscapement()
{
    QFETCH(qint32, width);
    QFETCH(qint32, escapement);
    QFETCH(bool, yUp);
    QFETCH(qreal, secondGlyph);
    QFETCH(qreal, angle);

    EmfBuilder emf;
    if (yUp)
        emf.add(SetMapMode, {8}).add(SetWindowExtEx, {1000, -1000}).add(SetViewportExtEx, {1000, 1000});
    const Played played = play(emf.addRaw(ExtCreateFontIndirectW,
                                          fontRecordBody(1, -2048, QStringLiteral("Arial"), width, escapement))
                                   .add(SelectObject, {1})
                                   .addRaw(ExtTextOutW, textRecordBody(QPoint(0, 0), QStringLiteral("ab"), {}))
                                   .finish());
    const QList<CanvasCall> texts = played.canvas.callsOf(CanvasCall::Text);
    QCOMPARE(texts.size(), 1);
    const CanvasCall &text = texts.first();
    QCOMPARE(text.glyphs.size(), 2);
    QVERIFY2(qAbs(text.glyphs[1].x() - secondGlyph) < 2, qPrintable(QString::number(text.glyphs[1].x())));
    QVERIFY2(qAbs(std::remainder(text.textAngle - angle, 360)) < 1e-6, qPrintable(QString::number(text.textAngle)));
}

void TestMetafile::damagedRecordsAreCounted()
{
    QByteArray badRegion;
    appendLe32(badRegion, 1000); // more region bytes than the record holds
    appendLe32(badRegion, 1);
    const Played played = play(EmfBuilder()
                                   .add(LineTo, {10})               // too short
                                   .add(86, {0, 0, 0, 0, 1000, 0})  // Polygon16 claiming 1000 points
                                   .addRaw(ExtSelectClipRgn, badRegion)
                                   .add(LineTo, {10, 10})
                                   .finish());
    QCOMPARE(played.stats.skipped, 3);
    QCOMPARE(played.canvas.callsOf(CanvasCall::Stroke).size(), 1);
}
