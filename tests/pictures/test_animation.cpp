// Animations: frames composed as GIF's disposal and transparency say,
// played round as often as the file asks, ended on the last good frame;
// the corpus's animated GIFs, WebPs and PNGs play every frame.

#include "corpus.h"

#include "animation/animatedpicture.h"
#include "bytesource.h"
#include "colour/colourprofile.h"
#include "gif/gifframes.h"
#include "pictureloader.h"

#include <gif_lib.h>

#include <QFile>
#include <QPainter>
#include <QRegularExpression>
#include <QTest>

#include <vector>

namespace {

int appendGif(GifFileType *gif, const GifByteType *data, int count)
{
    static_cast<QByteArray *>(gif->UserData)->append(reinterpret_cast<const char *>(data), count);
    return count;
}

struct TestFrame
{
    QRect place;
    int colour;      // palette index filling the frame
    int disposal;    // what is done with the frame's part once shown
    int delayCs;     // hundredths of a second
    int transparent; // palette index left clear, or -1
    QPoint clearPixel; // a pixel of the frame given the transparent index
};

// A 4 x 4 GIF of the frames, palette: 0 black, 1 red, 2 green, 3 blue,
// looping `loops` times round after the first.
QByteArray buildGif(const std::vector<TestFrame> &frames, int loops)
{
    QByteArray bytes;
    int error = 0;
    GifFileType *gif = EGifOpen(&bytes, appendGif, &error);
    const GifColorType colours[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    ColorMapObject *map = GifMakeMapObject(4, colours);
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, 4, 4, 2, 0, map);
    GifByteType app[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    GifByteType loop[] = {1, GifByteType(loops & 0xff), GifByteType(loops >> 8)};
    EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE);
    EGifPutExtensionBlock(gif, sizeof app, app);
    EGifPutExtensionBlock(gif, sizeof loop, loop);
    EGifPutExtensionTrailer(gif);
    for (const TestFrame &frame : frames) {
        GraphicsControlBlock control{frame.disposal, false, frame.delayCs, frame.transparent};
        GifByteType block[4];
        const size_t length = EGifGCBToExtension(&control, block);
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(length), block);
        EGifPutImageDesc(gif, frame.place.x(), frame.place.y(), frame.place.width(), frame.place.height(), false,
                         nullptr);
        for (int y = 0; y < frame.place.height(); ++y) {
            std::vector<GifPixelType> line(size_t(frame.place.width()), GifPixelType(frame.colour));
            if (frame.transparent >= 0 && frame.clearPixel.y() == y)
                line[size_t(frame.clearPixel.x())] = GifPixelType(frame.transparent);
            EGifPutLine(gif, line.data(), frame.place.width());
        }
    }
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return bytes;
}

// Red everywhere; green over the top left, cleared once shown; blue over
// the bottom right with one pixel see-through, the canvas restored after
// it; a last frame of one green pixel at the top right.
const std::vector<TestFrame> disposalFrames{
    {QRect(0, 0, 4, 4), 1, DISPOSE_DO_NOT, 0, -1, {}},
    {QRect(0, 0, 2, 2), 2, DISPOSE_BACKGROUND, 5, -1, {}},
    {QRect(2, 2, 2, 2), 3, DISPOSE_PREVIOUS, 7, 0, QPoint(1, 1)},
    {QRect(3, 0, 1, 1), 2, DISPOSE_DO_NOT, 200, -1, {}},
};

OpenBytes memoryBytes(const QByteArray &bytes)
{
    return [bytes]() -> std::unique_ptr<ByteSource> { return std::make_unique<MemoryByteSource>(bytes); };
}

// The canvas as rows of letters: r g b, and . for transparent.
QStringList letters(const QImage &canvas)
{
    QStringList rows;
    const QImage image = canvas.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        QString row;
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            row += qAlpha(pixel) == 0  ? '.'
                 : qRed(pixel) == 255  ? 'r'
                 : qGreen(pixel) == 255 ? 'g'
                 : qBlue(pixel) == 255  ? 'b'
                                         : '?';
        }
        rows << row;
    }
    return rows;
}

} // namespace

class TestAnimation : public QObject
{
    Q_OBJECT

private slots:
    void gifFramesCompose();
    void gifEndsOnItsLastGoodFrame();
    void corpusAnimationsPlay_data();
    void corpusAnimationsPlay();
    void pictureSwapsPreparedFrames();
    void framesTakeTheFilesColours();
};

// Each frame over what the one before left, after that one's disposal; a
// frame's time as it says (under 20 ms: a tenth of a second); round twice
// for a loop count of 1, then the end.
void TestAnimation::gifFramesCompose()
{
    const auto frames = openGifFrames(memoryBytes(buildGif(disposalFrames, 1)));
    QVERIFY(frames);
    const QList<QStringList> expected{
        {"rrrr", "rrrr", "rrrr", "rrrr"},
        {"ggrr", "ggrr", "rrrr", "rrrr"},
        {"..rr", "..rr", "rrbb", "rrbr"},
        {"..rg", "..rr", "rrrr", "rrrr"},
    };
    const QList<int> durations{100, 50, 70, 2000};
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < expected.size(); ++i) {
            const auto frame = frames->next(CancelFlag::never());
            QVERIFY2(frame, qPrintable(QStringLiteral("round %1, frame %2").arg(round).arg(i)));
            QCOMPARE(letters(frame->canvas), expected[i]);
            QCOMPARE(frame->durationMs, durations[i]);
        }
    }
    QVERIFY(!frames->next(CancelFlag::never()));
}

// A file cut inside its third frame plays its first two, then ends; a GIF
// of one frame is no animation to play.
void TestAnimation::gifEndsOnItsLastGoodFrame()
{
    const QByteArray whole = buildGif(disposalFrames, 0);
    const auto cut = openGifFrames(memoryBytes(whole.left(whole.size() - 30)));
    QVERIFY(cut);
    QVERIFY(cut->next(CancelFlag::never()));
    QVERIFY(cut->next(CancelFlag::never()));
    QVERIFY(!cut->next(CancelFlag::never()));

    const auto single = openGifFrames(memoryBytes(buildGif({disposalFrames[0]}, 0)));
    QVERIFY(single);
    QVERIFY(single->next(CancelFlag::never()));
    QVERIFY(!single->next(CancelFlag::never()));
}

// Every animated GIF, WebP and PNG the corpus must show loads as an animation
// whose every frame is made ready, at a size smaller than its canvas too;
// the longer ones visibly change.
void TestAnimation::corpusAnimationsPlay_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("frameCount");
    QFile inventory(corpusPath(QStringLiteral("INVENTORY-modern.tsv")));
    if (!inventory.open(QIODevice::ReadOnly | QIODevice::Text))
        QSKIP("the corpus is not there");
    static const QRegularExpression animated(QStringLiteral("(?:animated|APNG) (\\d+) frames"));
    while (!inventory.atEnd()) {
        const QStringList fields = QString::fromUtf8(inventory.readLine()).split('\t');
        if (fields.size() < 6 || fields[4] != QLatin1String("SHOW")
            || !QStringList{"gif", "webp", "apng"}.contains(fields[3]))
            continue;
        const QRegularExpressionMatch match = animated.match(fields[5]);
        if (match.hasMatch())
            QTest::newRow(qPrintable(fields[0])) << fields[0] << match.captured(1).toInt();
    }
}

void TestAnimation::corpusAnimationsPlay()
{
    QFETCH(QString, path);
    QFETCH(int, frameCount);
    const LoadResult loaded = loadPictureFile(corpusPath(path));
    QVERIFY2(loaded.ok(), qPrintable(loaded.error));
    const PicturePtr picture = loaded.picture;
    QVERIFY(picture->animates());
    const QSize natural = picture->naturalSize();
    const QSize pixels = natural.width() > 8 ? natural / 2 : natural;
    QImage first;
    int changed = 0;
    for (int i = 0; i < frameCount; ++i) {
        QVERIFY2(picture->prepareNextFrame(pixels, CancelFlag::never()), qPrintable(QString::number(i)));
        picture->showNextFrame();
        QVERIFY(picture->frameDuration() >= 20);
        QImage drawn(pixels, QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
        QPainter painter(&drawn);
        picture->draw(painter, drawn.rect());
        painter.end();
        if (first.isNull())
            first = drawn;
        else if (drawn != first)
            ++changed;
    }
    if (frameCount >= 5)
        QVERIFY(changed > 0);
}

namespace {

// Frames of one colour each, the n-th staying n * 10 + 20 ms.
class ColourFrames : public FrameSource
{
public:
    explicit ColourFrames(QList<QColor> colours) : m_colours(std::move(colours)) {}
    std::optional<Frame> next(const CancelFlag &) override
    {
        if (m_next >= m_colours.size())
            return std::nullopt;
        QImage canvas(8, 8, QImage::Format_ARGB32);
        canvas.fill(m_colours[m_next]);
        const int duration = m_next * 10 + 20;
        ++m_next;
        return Frame{canvas, duration};
    }

private:
    QList<QColor> m_colours;
    int m_next = 0;
};

QColor drawnColour(const Picture &picture)
{
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    picture.draw(painter, image.rect());
    painter.end();
    return image.pixelColor(2, 2);
}

} // namespace

// Drawn as its first frame until a frame is shown; a prepared frame shows
// only once it is put on show, at the size it was prepared for; past the
// last frame nothing more is prepared and the last one stays.
void TestAnimation::pictureSwapsPreparedFrames()
{
    QImage still(8, 8, QImage::Format_RGB32);
    still.fill(Qt::white);
    const AnimatedPicture picture(std::make_shared<const RasterPicture>(still),
                                  [] { return std::make_unique<ColourFrames>(QList<QColor>{Qt::red, Qt::blue}); });
    QCOMPARE(drawnColour(picture), QColor(Qt::white));
    QVERIFY(picture.prepareNextFrame(QSize(4, 4), CancelFlag::never()));
    QCOMPARE(drawnColour(picture), QColor(Qt::white));
    picture.showNextFrame();
    QCOMPARE(drawnColour(picture), QColor(Qt::red));
    QCOMPARE(picture.frameDuration(), 20);
    QVERIFY(picture.prepareNextFrame(QSize(4, 4), CancelFlag::never()));
    picture.showNextFrame();
    QCOMPARE(drawnColour(picture), QColor(Qt::blue));
    QCOMPARE(picture.frameDuration(), 30);
    QVERIFY(!picture.prepareNextFrame(QSize(4, 4), CancelFlag::never()));
    picture.showNextFrame();
    QCOMPARE(drawnColour(picture), QColor(Qt::blue));
}

// Frames are converted by the file's colour profile, as its first frame was.
void TestAnimation::framesTakeTheFilesColours()
{
    QImage still(8, 8, QImage::Format_RGB32);
    still.fill(Qt::white);
    const AnimatedPicture picture(std::make_shared<const RasterPicture>(still),
                                  [] { return std::make_unique<ColourFrames>(QList<QColor>{QColor(200, 40, 40)}); },
                                  adobeRgbProfile());
    QVERIFY(picture.prepareNextFrame(QSize(4, 4), CancelFlag::never()));
    picture.showNextFrame();
    QImage expected(1, 1, QImage::Format_RGB32);
    expected.fill(QColor(200, 40, 40));
    convertToScreen(expected, adobeRgbProfile());
    QVERIFY(expected.pixelColor(0, 0) != QColor(200, 40, 40));
    QCOMPARE(drawnColour(picture), expected.pixelColor(0, 0));
}

QTEST_GUILESS_MAIN(TestAnimation)
#include "test_animation.moc"
