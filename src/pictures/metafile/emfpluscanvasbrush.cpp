// EMF+ brushes as the canvas draws them: hatches as 8 x 8 textures in
// output pixels, textures with their wrap modes, gradients with their
// transforms and spreads.

#include "emfplusplayer.h"

#include <QPainter>

#include <cmath>

namespace {

// The 8 x 8 patterns of the hatch styles, a byte a row, the top bit the
// left pixel: set bits are drawn in the foreground colour.
constexpr quint8 HatchPatterns[][8] = {
    {0xFF, 0, 0, 0, 0, 0, 0, 0},                          // horizontal
    {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80},     // vertical
    {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01},     // forward diagonal
    {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},     // backward diagonal
    {0xFF, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80},     // large grid
    {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81},     // diagonal cross
    {0x80, 0, 0, 0, 0x08, 0, 0, 0},                       // 5 %
    {0x80, 0, 0x08, 0, 0x80, 0, 0x08, 0},                 // 10 %
    {0x88, 0, 0x22, 0, 0x88, 0, 0x22, 0},                 // 20 %
    {0x88, 0x22, 0x88, 0x22, 0x88, 0x22, 0x88, 0x22},     // 25 %
    {0xAA, 0x44, 0xAA, 0x11, 0xAA, 0x44, 0xAA, 0x11},     // 30 %
    {0xAA, 0x55, 0xAA, 0x51, 0xAA, 0x55, 0xAA, 0x15},     // 40 %
    {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55},     // 50 %
    {0xAE, 0x55, 0xEA, 0x55, 0xAE, 0x55, 0xEA, 0x55},     // 60 %
    {0xEE, 0x55, 0xBB, 0x55, 0xEE, 0x55, 0xBB, 0x55},     // 70 %
    {0xEE, 0xBB, 0xEE, 0xBB, 0xEE, 0xBB, 0xEE, 0xBB},     // 75 %
    {0xF7, 0xFF, 0x7F, 0xFF, 0xF7, 0xFF, 0x7F, 0xFF},     // 80 %
    {0xF7, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF},     // 90 %
    {0x88, 0x44, 0x22, 0x11, 0x88, 0x44, 0x22, 0x11},     // light downward diagonal
    {0x11, 0x22, 0x44, 0x88, 0x11, 0x22, 0x44, 0x88},     // light upward diagonal
    {0xCC, 0x66, 0x33, 0x99, 0xCC, 0x66, 0x33, 0x99},     // dark downward diagonal
    {0x33, 0x66, 0xCC, 0x99, 0x33, 0x66, 0xCC, 0x99},     // dark upward diagonal
    {0xC1, 0xE0, 0x70, 0x38, 0x1C, 0x0E, 0x07, 0x83},     // wide downward diagonal
    {0x83, 0x07, 0x0E, 0x1C, 0x38, 0x70, 0xE0, 0xC1},     // wide upward diagonal
    {0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88},     // light vertical
    {0xFF, 0, 0, 0, 0xFF, 0, 0, 0},                       // light horizontal
    {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA},     // narrow vertical
    {0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0},                 // narrow horizontal
    {0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC},     // dark vertical
    {0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0},                 // dark horizontal
    {0, 0, 0x88, 0x44, 0x22, 0x11, 0, 0},                 // dashed downward diagonal
    {0, 0, 0x11, 0x22, 0x44, 0x88, 0, 0},                 // dashed upward diagonal
    {0xF0, 0, 0, 0, 0x0F, 0, 0, 0},                       // dashed horizontal
    {0x80, 0x80, 0x80, 0x80, 0x08, 0x08, 0x08, 0x08},     // dashed vertical
    {0x80, 0x08, 0x40, 0x02, 0x10, 0x01, 0x20, 0x04},     // small confetti
    {0xB1, 0x30, 0x03, 0x1B, 0xD8, 0xC0, 0x0C, 0x8D},     // large confetti
    {0x81, 0x42, 0x24, 0x18, 0x81, 0x42, 0x24, 0x18},     // zig-zag
    {0, 0x18, 0xA4, 0x03, 0, 0x18, 0xA4, 0x03},           // wave
    {0x01, 0x02, 0x04, 0x08, 0x18, 0x24, 0x42, 0x81},     // diagonal brick
    {0xFF, 0x80, 0x80, 0x80, 0xFF, 0x08, 0x08, 0x08},     // horizontal brick
    {0x88, 0x54, 0x22, 0x45, 0x88, 0x14, 0x22, 0x51},     // weave
    {0xAA, 0x55, 0xAA, 0x55, 0xF0, 0xF0, 0xF0, 0xF0},     // plaid
    {0x80, 0x40, 0x80, 0, 0x08, 0x04, 0x08, 0},           // divot
    {0xAA, 0, 0x80, 0, 0x80, 0, 0x80, 0},                 // dotted grid
    {0x80, 0, 0x22, 0, 0x08, 0, 0x22, 0},                 // dotted diamond
    {0x03, 0x84, 0x48, 0x30, 0x0C, 0x02, 0x01, 0x01},     // shingle
    {0xFF, 0x66, 0xFF, 0x99, 0xFF, 0x66, 0xFF, 0x99},     // trellis
    {0x77, 0x89, 0x8F, 0x8F, 0x77, 0x98, 0xF8, 0xF8},     // sphere
    {0xFF, 0x88, 0x88, 0x88, 0xFF, 0x88, 0x88, 0x88},     // small grid
    {0x99, 0x66, 0x66, 0x99, 0x99, 0x66, 0x66, 0x99},     // small checker board
    {0xF0, 0xF0, 0xF0, 0xF0, 0x0F, 0x0F, 0x0F, 0x0F},     // large checker board
    {0x82, 0x44, 0x28, 0x10, 0x28, 0x44, 0x82, 0x01},     // outlined diamond
    {0x10, 0x38, 0x7C, 0xFE, 0x7C, 0x38, 0x10, 0},        // solid diamond
};

QImage hatchTexture(quint32 style, const QColor &foreground, const QColor &background)
{
    const quint8 *rows = HatchPatterns[style < std::size(HatchPatterns) ? style : 0];
    QImage texture(8, 8, QImage::Format_ARGB32);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x)
            texture.setPixel(x, y, ((rows[y] >> (7 - x)) & 1 ? foreground : background).rgba());
    }
    return texture;
}

// The flip wrap modes as a texture twice as large, mirrored.
QImage flippedTexture(const QImage &texture, qint32 wrap)
{
    const bool x = wrap == 1 || wrap == 3, y = wrap == 2 || wrap == 3;
    if (!x && !y)
        return texture;
    QImage result(texture.width() * (x ? 2 : 1), texture.height() * (y ? 2 : 1), QImage::Format_ARGB32);
    QPainter painter(&result);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(0, 0, texture);
    if (x)
        painter.drawImage(texture.width(), 0, texture.mirrored(true, false));
    if (y)
        painter.drawImage(0, texture.height(), texture.mirrored(false, true));
    if (x && y)
        painter.drawImage(texture.width(), texture.height(), texture.mirrored(true, true));
    return result;
}

// A linear gradient changes along its x axis only: flipping its tiles
// upside down (TileFlipY) leaves them as they are.
QGradient::Spread spreadFor(qint32 wrap)
{
    switch (wrap) {
    case 0: case 2:
        return QGradient::RepeatSpread;
    case 1: case 3:
        return QGradient::ReflectSpread;
    default:
        return QGradient::PadSpread;
    }
}

} // namespace

CanvasBrush EmfPlusPlayer::canvasBrush(const EmfPlusBrush &brush, const QTransform &toDevice) const
{
    CanvasBrush result;
    result.colour = brush.colour;
    switch (brush.kind) {
    case EmfPlusBrush::Solid:
        break;
    case EmfPlusBrush::Hatch:
        // Hatches keep their spacing in output pixels, as on a screen.
        result.style = Qt::TexturePattern;
        result.texture = hatchTexture(brush.hatch, brush.colour, brush.background);
        result.pixelPattern = true;
        break;
    case EmfPlusBrush::Texture:
        result.style = Qt::TexturePattern;
        result.texture = flippedTexture(brush.texture, brush.wrap);
        result.transform = brush.transform * toDevice;
        break;
    case EmfPlusBrush::LinearGradient:
        result.style = Qt::LinearGradientPattern;
        result.start = brush.rect.topLeft();
        result.end = brush.rect.topRight();
        result.stops = brush.stops;
        result.spread = spreadFor(brush.wrap);
        result.transform = brush.transform * toDevice;
        break;
    case EmfPlusBrush::PathGradient: {
        if (!brush.outlineTexture.isNull()) {
            result.style = Qt::TexturePattern;
            result.texture = brush.outlineTexture;
            result.transform = brush.texturePixelsToBrush * brush.transform * toDevice;
            break;
        }
        // From the centre out to the boundary, as an ellipse through the
        // boundary's farthest extent.
        const QRectF &b = brush.boundary;
        const QPointF c = brush.centre;
        const qreal rx = std::max({c.x() - b.left(), b.right() - c.x(), 1e-6});
        const qreal ry = std::max({c.y() - b.top(), b.bottom() - c.y(), 1e-6});
        result.style = Qt::RadialGradientPattern;
        result.start = QPointF(0, 0);
        result.radius = 1;
        result.stops = brush.stops;
        result.transform = QTransform::fromScale(rx, ry) * QTransform::fromTranslate(c.x(), c.y()) * brush.transform
                           * toDevice;
        break;
    }
    }
    if (result.stops.size() == 1)
        result.stops.append({1, result.stops.first().second});
    return result;
}
