#include "buttonfaces.h"

#include "texts.h"

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QIconEngine>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <array>
#include <cmath>
#include <functional>

namespace {

// The normal and hot faces say what the button does or shows now; the grey
// ones name the command, since a disabled Play button has no state to show.
struct FaceTexts
{
    TextId normal;
    TextId greyed;
};

constexpr std::array<FaceTexts, ButtonFaceCount> Labels = {{
    {TextId::FaceOpen, TextId::FaceOpen},
    {TextId::FaceBye, TextId::FaceBye},
    {TextId::FacePrev, TextId::FacePrev},
    {TextId::FaceNext, TextId::FaceNext},
    {TextId::FaceSubDir, TextId::FaceSubDirGreyed},
    {TextId::FaceRand, TextId::FaceRandGreyed},
    {TextId::FaceFullScr, TextId::FaceFullScr},
    {TextId::FacePlaying, TextId::FacePlayGreyed},
    {TextId::FacePaused, TextId::FacePlayGreyed},
}};

// Each button has its own colour family, so a button is found by colour
// before its label is read. The gradient runs from the first colour on the
// left to the second on the right.
struct FaceColours
{
    QRgb left;
    QRgb right;
};

constexpr std::array<FaceColours, ButtonFaceCount> Colours = {{
    {0xffffa000, 0xffe64a19}, // Open: amber to burnt orange
    {0xffff4f6d, 0xffb0123e}, // Bye: rose to crimson
    {0xff1fc8d4, 0xff00796b}, // Prev: cyan to teal
    {0xff40a8ff, 0xff1a47c2}, // Next: sky to royal blue
    {0xff9ccc2a, 0xff2e8b2e}, // SubDir: lime to leaf green
    {0xffee55c8, 0xff8e1fa8}, // Rand: pink to purple
    {0xff8c7dff, 0xff3a2a9c}, // FullScr: lavender to indigo
    {0xff2fd68a, 0xff00796b}, // Playing: mint to deep teal
    {0xfff5b400, 0xffd35400}, // Paused: gold to pumpkin
}};

constexpr qreal FaceWidth = ButtonFaceSize.width();
constexpr qreal FaceHeight = ButtonFaceSize.height();
constexpr qreal BarRadius = 9.0;
constexpr qreal LetterHeight = 15.0;   // pixel size of the lettering when it fits
constexpr qreal LetterMargin = 6.0;    // free space left and right of the lettering

bool validIndex(int index)
{
    return index >= 0 && index < ButtonFaceCount;
}

QFont letterFont(bool chinese)
{
    QFont font;
    // The English faces name no CJK font: a CJK font file is some 20 MB,
    // which an English start need not open. The style hint covers machines
    // without any of these.
    if (chinese)
        font.setFamilies({QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Source Han Sans SC"),
                          QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Droid Sans Fallback")});
    else
        font.setFamilies({QStringLiteral("Noto Sans"), QStringLiteral("Liberation Sans"),
                          QStringLiteral("DejaVu Sans")});
    font.setStyleHint(QFont::SansSerif);
    font.setWeight(QFont::Bold);
    return font;
}

// The label as an outline centred on the face: an outline scales exactly,
// so the lettering has the same shape at every ratio, and the hot face can
// stroke the very shape it fills.
QPainterPath letterPath(const QString &text, bool chinese)
{
    constexpr qreal reference = 100.0;
    QFont font = letterFont(chinese);
    font.setPixelSize(int(reference));
    const QFontMetricsF metrics(font);

    QPainterPath path;
    path.addText(0, 0, font, text);
    const qreal advance = metrics.horizontalAdvance(text);
    if (advance <= 0)
        return path;

    const qreal scale = std::min(LetterHeight / reference, (FaceWidth - 2 * LetterMargin) / advance);
    // Latin is centred on its capitals so descenders hang below; ideographs
    // fill their square, so their ink is centred.
    const QRectF ink = path.boundingRect();
    const qreal top = chinese ? ink.top() : -metrics.capHeight();
    const qreal bottom = chinese ? ink.bottom() : 0.0;

    QTransform toFace;
    toFace.translate(FaceWidth / 2, FaceHeight / 2);
    toFace.scale(scale, scale);
    toFace.translate(-advance / 2, -(top + bottom) / 2);
    return toFace.map(path);
}

QPainterPath barPath(const QRectF &bar)
{
    QPainterPath path;
    path.addRoundedRect(bar, BarRadius, BarRadius);
    return path;
}

// A gloss across the upper half makes the bar read as a raised, rounded rod.
void drawGloss(QPainter *painter, const QRectF &bar, qreal strength)
{
    const QRectF upper(bar.left() + 3, bar.top() + 1.5, bar.width() - 6, bar.height() * 0.48);
    QLinearGradient gloss(upper.topLeft(), upper.bottomLeft());
    gloss.setColorAt(0, QColor(255, 255, 255, int(200 * strength)));
    gloss.setColorAt(1, QColor(255, 255, 255, int(25 * strength)));
    painter->setPen(Qt::NoPen);
    painter->setBrush(gloss);
    painter->drawRoundedRect(upper, BarRadius - 2.5, BarRadius - 4);
}

void drawColouredBar(QPainter *painter, const QRectF &bar, const FaceColours &colours, bool hot)
{
    QColor left = QColor::fromRgb(colours.left);
    QColor right = QColor::fromRgb(colours.right);
    if (hot) {
        left = left.lighter(118);
        right = right.lighter(125);
    }
    const QPainterPath shape = barPath(bar);

    QLinearGradient hue(bar.topLeft(), bar.topRight());
    hue.setColorAt(0, left);
    hue.setColorAt(1, right);
    painter->fillPath(shape, hue);

    // Darker toward the bottom edge, so the white lettering keeps its contrast
    // on the lightest colours.
    QLinearGradient shade(bar.topLeft(), bar.bottomLeft());
    shade.setColorAt(0.45, QColor(0, 0, 0, 0));
    shade.setColorAt(1, QColor(0, 0, 0, 70));
    painter->fillPath(shape, shade);

    drawGloss(painter, bar, hot ? 0.85 : 0.7);

    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(right.darker(150), 1.0));
    painter->drawPath(shape);
}

void drawGreyBar(QPainter *painter, const QRectF &bar)
{
    const QPainterPath shape = barPath(bar);
    QLinearGradient grey(bar.topLeft(), bar.bottomLeft());
    grey.setColorAt(0, QColor(0xf2, 0xf2, 0xf2));
    grey.setColorAt(1, QColor(0xc9, 0xc9, 0xc9));
    painter->fillPath(shape, grey);
    drawGloss(painter, bar, 0.4);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(QColor(0xa4, 0xa4, 0xa4), 1.0));
    painter->drawPath(shape);
}

void drawFaceInFaceUnits(QPainter *painter, int index, FaceStyle style, bool chinese)
{
    const FaceColours &colours = Colours[index];
    const QPainterPath letters = letterPath(buttonFaceLabel(index, style, chinese), chinese);

    switch (style) {
    case FaceStyle::Normal: {
        drawColouredBar(painter, QRectF(1.5, 1.5, FaceWidth - 3, FaceHeight - 3), colours, false);
        painter->fillPath(letters.translated(0, 1.0), QColor(0, 0, 0, 95));
        painter->fillPath(letters, Qt::white);
        break;
    }
    case FaceStyle::Hot: {
        // A golden halo round a brighter bar and outlined lettering: the face
        // lights up under the mouse without moving. Ideographs are denser
        // than Latin letters, so their outline is finer.
        const QRectF bar(2.0, 2.0, FaceWidth - 4, FaceHeight - 4);
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(QColor(255, 193, 7, 150), 3.6));
        painter->drawPath(barPath(bar));
        drawColouredBar(painter, bar, colours, true);
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(QColor(255, 224, 102), 1.6));
        painter->drawPath(barPath(bar.adjusted(0.6, 0.6, -0.6, -0.6)));

        const QColor outline = QColor::fromRgb(colours.right).darker(180);
        painter->setPen(QPen(outline, chinese ? 1.5 : 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter->drawPath(letters);
        painter->fillPath(letters, QColor(255, 250, 205));
        break;
    }
    case FaceStyle::Disabled: {
        drawGreyBar(painter, QRectF(1.5, 1.5, FaceWidth - 3, FaceHeight - 3));
        // Engraved lettering, the look every toolkit gives a grey command.
        painter->fillPath(letters.translated(0.7, 0.9), QColor(255, 255, 255, 220));
        painter->fillPath(letters, QColor(0x8e, 0x8e, 0x8e));
        break;
    }
    }
}

// Paints a picture of a fixed logical size at whatever size and ratio a
// widget asks for, and keeps what it painted: a tool bar asks again on every
// repaint.
class PaintedIconEngine : public QIconEngine
{
public:
    using Painter = std::function<void(QPainter *, const QRectF &, QIcon::Mode)>;

    PaintedIconEngine(QSize logicalSize, Painter painter, QList<QSize> sizes = {})
        : m_logicalSize(logicalSize), m_painter(std::move(painter)), m_sizes(std::move(sizes))
    {
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        const QSize fitted = actualSize(rect.size(), mode, QIcon::Off);
        QRectF target(QPointF(), fitted);
        target.moveCenter(QRectF(rect).center());
        m_painter(painter, target, mode);
    }

    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override
    {
        return m_logicalSize.scaled(size, Qt::KeepAspectRatio);
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    // size is in device pixels; scale is the ratio the pixmap is shown at.
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State, qreal scale) override
    {
        const QSize fitted = actualSize(size, mode, QIcon::Off);
        if (fitted.isEmpty())
            return QPixmap();
        // The ratio is part of the key and set before the pixmap is kept, so
        // that handing it out again never detaches a copy.
        const quint64 key = (quint64(fitted.width()) << 40) | (quint64(fitted.height()) << 16)
                            | (quint64(std::lround(scale * 16)) << 4) | quint64(mode);
        QPixmap pixmap = m_cache.value(key);
        if (pixmap.isNull()) {
            pixmap = QPixmap(fitted);
            pixmap.fill(Qt::transparent);
            QPainter painter(&pixmap);
            m_painter(&painter, QRectF(QPointF(), fitted), mode);
            painter.end();
            pixmap.setDevicePixelRatio(scale);
            m_cache.insert(key, pixmap);
        }
        return pixmap;
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        return m_sizes;
    }

    QIconEngine *clone() const override
    {
        return new PaintedIconEngine(*this);
    }

    QString key() const override
    {
        return QStringLiteral("VistrelPaintedIcon");
    }

private:
    QSize m_logicalSize;
    Painter m_painter;
    QList<QSize> m_sizes;
    QHash<quint64, QPixmap> m_cache;
};

} // namespace

QString buttonFaceLabel(int index, FaceStyle style, bool chinese)
{
    if (!validIndex(index))
        return QString();
    const FaceTexts &label = Labels[index];
    return text(style == FaceStyle::Disabled ? label.greyed : label.normal, chinese);
}

void drawButtonFace(QPainter *painter, const QRectF &target, int index, FaceStyle style, bool chinese)
{
    if (!validIndex(index) || target.isEmpty())
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->translate(target.topLeft());
    painter->scale(target.width() / FaceWidth, target.height() / FaceHeight);
    drawFaceInFaceUnits(painter, index, style, chinese);
    painter->restore();
}

QPixmap paintButtonFace(int index, FaceStyle style, bool chinese, qreal devicePixelRatio)
{
    if (!validIndex(index) || !(devicePixelRatio > 0))
        return QPixmap();
    QPixmap pixmap(std::ceil(FaceWidth * devicePixelRatio), std::ceil(FaceHeight * devicePixelRatio));
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    drawButtonFace(&painter, QRectF(0, 0, FaceWidth, FaceHeight), index, style, chinese);
    return pixmap;
}

QIcon buttonFaceIcon(int index, bool chinese)
{
    if (!validIndex(index))
        return QIcon();
    auto paint = [index, chinese](QPainter *painter, const QRectF &target, QIcon::Mode mode) {
        const FaceStyle style = mode == QIcon::Disabled ? FaceStyle::Disabled
                                : mode == QIcon::Active ? FaceStyle::Hot
                                                        : FaceStyle::Normal;
        drawButtonFace(painter, target, index, style, chinese);
    };
    return QIcon(new PaintedIconEngine(ButtonFaceSize, paint));
}

void drawEmblem(QPainter *painter, const QRectF &target)
{
    if (target.isEmpty())
        return;
    // Below about 32 device pixels the details turn to mush: the small
    // emblem drops the sun and the shadow and enlarges the badge.
    const bool small = target.width() * painter->deviceTransform().m11() < 30;

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->translate(target.topLeft());
    painter->scale(target.width() / 256.0, target.height() / 256.0);
    painter->setPen(Qt::NoPen);

    // The tile.
    QLinearGradient tile(0, 0, 256, 256);
    tile.setColorAt(0, QColor(0x00, 0xc2, 0xe0));
    tile.setColorAt(0.55, QColor(0x3d, 0x5a, 0xfe));
    tile.setColorAt(1, QColor(0x7b, 0x1f, 0xd6));
    painter->setBrush(tile);
    painter->drawRoundedRect(small ? QRectF(0, 0, 256, 256) : QRectF(8, 8, 240, 240), 52, 52);

    // The slide: a white mount round a picture.
    const QRectF mount = small ? QRectF(24, 40, 200, 156) : QRectF(32, 44, 184, 148);
    if (!small) {
        painter->setBrush(QColor(0, 0, 0, 60));
        painter->drawRoundedRect(mount.translated(4, 8), 14, 14);
    }
    painter->setBrush(Qt::white);
    painter->drawRoundedRect(mount, 14, 14);

    const QRectF picture = mount.adjusted(18, 18, -18, -18);
    painter->save();
    QPainterPath window;
    window.addRoundedRect(picture, 5, 5);
    painter->setClipPath(window);
    QLinearGradient sky(picture.topLeft(), picture.bottomLeft());
    sky.setColorAt(0, QColor(0x4f, 0xc3, 0xf7));
    sky.setColorAt(1, QColor(0xb3, 0xe5, 0xfc));
    painter->fillRect(picture, sky);
    if (!small) {
        painter->setBrush(QColor(0xff, 0xd5, 0x4f));
        painter->drawEllipse(QPointF(86, 96), 17, 17);
    }
    const qreal ground = picture.bottom();
    QPainterPath farHill;
    farHill.moveTo(picture.left(), ground);
    farHill.lineTo(picture.left(), 150);
    farHill.lineTo(110, 104);
    farHill.lineTo(160, 150);
    farHill.lineTo(160, ground);
    painter->setBrush(QColor(0x66, 0xbb, 0x6a));
    painter->drawPath(farHill);
    QPainterPath nearHill;
    nearHill.moveTo(90, ground);
    nearHill.lineTo(150, 118);
    nearHill.lineTo(picture.right(), 160);
    nearHill.lineTo(picture.right(), ground);
    painter->setBrush(QColor(0x2e, 0x7d, 0x32));
    painter->drawPath(nearHill);
    painter->restore();

    // The play badge, overlapping the slide's corner.
    const QPointF centre = small ? QPointF(184, 184) : QPointF(188, 184);
    const qreal radius = small ? 56 : 45;
    painter->setBrush(Qt::white);
    painter->drawEllipse(centre, radius + 9, radius + 9);
    QRadialGradient badge(centre - QPointF(14, 16), radius + 17);
    badge.setColorAt(0, QColor(0xff, 0xb3, 0x00));
    badge.setColorAt(1, QColor(0xf4, 0x43, 0x1e));
    painter->setBrush(badge);
    painter->drawEllipse(centre, radius, radius);
    // A near-equilateral triangle, centred on its centroid rather than its box,
    // which is where the eye puts the middle of a play sign.
    const qreal half = radius * 0.58;
    QPainterPath play;
    play.moveTo(centre + QPointF(-0.6 * half, -half));
    play.lineTo(centre + QPointF(1.1 * half, 0));
    play.lineTo(centre + QPointF(-0.6 * half, half));
    play.closeSubpath();
    painter->setBrush(Qt::white);
    painter->setPen(QPen(Qt::white, 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter->drawPath(play);

    painter->restore();
}

QPixmap paintEmblem(int size, qreal devicePixelRatio)
{
    if (size <= 0 || !(devicePixelRatio > 0))
        return QPixmap();
    const int pixels = int(std::ceil(size * devicePixelRatio));
    QPixmap pixmap(pixels, pixels);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    drawEmblem(&painter, QRectF(0, 0, size, size));
    return pixmap;
}

QIcon programIcon()
{
    // Window managers take the icon in the sizes it offers; the engine paints
    // any other size on demand.
    const QList<QSize> sizes = {{16, 16}, {24, 24}, {32, 32}, {48, 48}, {64, 64}, {128, 128}, {256, 256}};
    auto paint = [](QPainter *painter, const QRectF &target, QIcon::Mode) { drawEmblem(painter, target); };
    return QIcon(new PaintedIconEngine(QSize(256, 256), paint, sizes));
}
