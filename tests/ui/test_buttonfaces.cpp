/*
 * Checks the painted tool bar button faces and the program emblem. Every face index, in every
 * style, language and pixel ratio, must come out at the fixed logical size with a non-empty label,
 * drawn as an opaque bar with clear corners. Faces must differ between styles, languages and
 * neighbouring indices, while the disabled Playing and Paused faces must match. The icon wrapper
 * must match paintButtonFace pixel for pixel in each icon mode and on repeated requests, and
 * out-of-range indices must give nothing. The emblem and program icon must fill every size they
 * offer.
 */
#include "buttonfaces.h"

#include <QIcon>
#include <QImage>
#include <QTest>

#include <cmath>

namespace {

// Converting to one fixed format lets two faces be compared with QImage equality, whichever format
// each pixmap was stored in.
QImage faceImage(int index, FaceStyle style, bool chinese, qreal ratio)
{
    return paintButtonFace(index, style, chinese, ratio).toImage().convertToFormat(QImage::Format_ARGB32);
}

// Names a style for the data row titles; the fallback after the switch is reached only for values
// outside the three enumerators.
const char *styleName(FaceStyle style)
{
    switch (style) {
    case FaceStyle::Normal: return "normal";
    case FaceStyle::Hot: return "hot";
    case FaceStyle::Disabled: return "disabled";
    }
    return "?";
}

} // namespace

class TestButtonFaces : public QObject
{
    Q_OBJECT

private slots:
    void everyFaceIsPainted_data();
    void everyFaceIsPainted();
    void facesTellStylesAndLanguagesApart_data();
    void facesTellStylesAndLanguagesApart();
    void iconModesShowTheStyles_data();
    void iconModesShowTheStyles();
    void indexOutOfRangeGivesNothing_data();
    void indexOutOfRangeGivesNothing();
    void emblem();
};

void TestButtonFaces::everyFaceIsPainted_data()
{
    QTest::addColumn<FaceStyle>("style");
    QTest::addColumn<bool>("chinese");
    QTest::addColumn<qreal>("ratio");
    // Eighteen rows: three styles by two languages by three ratios, titled for example "hot zh
    // @1.5".
    for (FaceStyle style : {FaceStyle::Normal, FaceStyle::Hot, FaceStyle::Disabled})
        for (bool chinese : {false, true})
            for (qreal ratio : {1.0, 1.5, 2.0})
                QTest::addRow("%s %s @%g", styleName(style), chinese ? "zh" : "en", ratio)
                    << style << chinese << ratio;
}

void TestButtonFaces::everyFaceIsPainted()
{
    QFETCH(FaceStyle, style);
    QFETCH(bool, chinese);
    QFETCH(qreal, ratio);
    // Device pixels are the 80 by 30 logical face scaled by the ratio and rounded up, so at ratio
    // 1.5 the pixmap must be 120 by 45.
    const QSize devicePixels(std::ceil(80 * ratio), std::ceil(30 * ratio));

    for (int index = 0; index < ButtonFaceCount; ++index) {
        const QPixmap face = paintButtonFace(index, style, chinese, ratio);
        QCOMPARE(face.size(), devicePixels);
        QCOMPARE(face.deviceIndependentSize(), QSizeF(ButtonFaceSize));
        QVERIFY(!buttonFaceLabel(index, style, chinese).isEmpty());

        // A rounded bar: solid in the middle, clear in the corners, so the
        // tool bar shows between the buttons.
        const QImage image = face.toImage();
        // At ratio 2 the probes are the centre (80, 30) and the corners (0, 0) and (159, 59).
        QCOMPARE(qAlpha(image.pixel(devicePixels.width() / 2, devicePixels.height() / 2)), 255);
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
        QCOMPARE(qAlpha(image.pixel(devicePixels.width() - 1, devicePixels.height() - 1)), 0);
    }
}

void TestButtonFaces::facesTellStylesAndLanguagesApart_data()
{
    QTest::addColumn<qreal>("ratio");
    QTest::newRow("@1") << 1.0;
    QTest::newRow("@2") << 2.0;
}

void TestButtonFaces::facesTellStylesAndLanguagesApart()
{
    QFETCH(qreal, ratio);
    for (bool chinese : {false, true}) {
        for (int index = 0; index < ButtonFaceCount; ++index) {
            const QImage normal = faceImage(index, FaceStyle::Normal, chinese, ratio);
            // Each failure message carries the face index, so the faulty face can be found.
            QVERIFY2(normal != faceImage(index, FaceStyle::Hot, chinese, ratio), qPrintable(QString::number(index)));
            QVERIFY2(normal != faceImage(index, FaceStyle::Disabled, chinese, ratio), qPrintable(QString::number(index)));
            QVERIFY2(normal != faceImage(index, FaceStyle::Normal, !chinese, ratio), qPrintable(QString::number(index)));
            // Neighbours are told apart by colour before they are read.
            if (index > 0)
                QVERIFY(normal != faceImage(index - 1, FaceStyle::Normal, chinese, ratio));
        }
        // A disabled Play button looks the same whatever state it was left in.
        QCOMPARE(faceImage(FacePlaying, FaceStyle::Disabled, chinese, ratio),
                 faceImage(FacePaused, FaceStyle::Disabled, chinese, ratio));
    }
}

void TestButtonFaces::iconModesShowTheStyles_data()
{
    QTest::addColumn<QIcon::Mode>("mode");
    QTest::addColumn<FaceStyle>("style");
    QTest::addColumn<qreal>("ratio");
    QTest::newRow("normal @1") << QIcon::Normal << FaceStyle::Normal << 1.0;
    QTest::newRow("active @1") << QIcon::Active << FaceStyle::Hot << 1.0;
    QTest::newRow("disabled @1") << QIcon::Disabled << FaceStyle::Disabled << 1.0;
    QTest::newRow("normal @2") << QIcon::Normal << FaceStyle::Normal << 2.0;
    QTest::newRow("active @2") << QIcon::Active << FaceStyle::Hot << 2.0;
    QTest::newRow("disabled @2") << QIcon::Disabled << FaceStyle::Disabled << 2.0;
}

void TestButtonFaces::iconModesShowTheStyles()
{
    QFETCH(QIcon::Mode, mode);
    QFETCH(FaceStyle, style);
    QFETCH(qreal, ratio);
    for (bool chinese : {false, true}) {
        // One face index is enough here; the icon is built once per language and must give, for
        // each mode, exactly what paintButtonFace draws for the matching style.
        const QIcon icon = buttonFaceIcon(FaceRand, chinese);
        const QPixmap pixmap = icon.pixmap(ButtonFaceSize, ratio, mode);
        QCOMPARE(pixmap.deviceIndependentSize(), QSizeF(ButtonFaceSize));
        QCOMPARE(pixmap.devicePixelRatio(), ratio);
        QCOMPARE(pixmap.toImage().convertToFormat(QImage::Format_ARGB32),
                 faceImage(FaceRand, style, chinese, ratio));
        // Asked again (every repaint asks), the icon gives the same face.
        QCOMPARE(icon.pixmap(ButtonFaceSize, ratio, mode).toImage().convertToFormat(QImage::Format_ARGB32),
                 faceImage(FaceRand, style, chinese, ratio));
    }

    // A square request keeps the face's proportions instead of squashing it.
    const QPixmap square = buttonFaceIcon(FaceOpen, false).pixmap(QSize(40, 40), ratio, mode);
    // The 40 by 40 request is met by width and the height follows the face's 80:30 proportion: 40
    // × 30 / 80 = 15.
    QCOMPARE(square.deviceIndependentSize(), QSizeF(40, 15));
}

void TestButtonFaces::indexOutOfRangeGivesNothing_data()
{
    QTest::addColumn<int>("index");
    QTest::newRow("-1") << -1;
    // One below zero and one past the last index, so both ends of the range are checked.
    QTest::newRow("count") << int(ButtonFaceCount);
}

void TestButtonFaces::indexOutOfRangeGivesNothing()
{
    QFETCH(int, index);
    QVERIFY(paintButtonFace(index, FaceStyle::Normal, false, 1.0).isNull());
    QVERIFY(buttonFaceLabel(index, FaceStyle::Disabled, true).isEmpty());
    QVERIFY(buttonFaceIcon(index, false).isNull());
}

void TestButtonFaces::emblem()
{
    for (int size : {16, 32, 256}) {
        const QImage image = paintEmblem(size, 2.0).toImage();
        // At ratio 2 the emblem holds twice the asked size in device pixels, so size 16 gives 32
        // by 32 and its centre (16, 16) must be opaque.
        QCOMPARE(image.size(), QSize(2 * size, 2 * size));
        QCOMPARE(qAlpha(image.pixel(size, size)), 255);
    }

    // Window managers pick from the offered sizes; each must come out whole.
    const QIcon icon = programIcon();
    const QList<QSize> sizes = icon.availableSizes();
    QVERIFY(sizes.contains(QSize(16, 16)));
    QVERIFY(sizes.contains(QSize(256, 256)));
    // Each offered size, asked for at ratio 1, must come back at exactly that size.
    for (const QSize &size : sizes)
        QCOMPARE(icon.pixmap(size, 1.0).size(), size);
}

QTEST_MAIN(TestButtonFaces)
#include "test_buttonfaces.moc"
