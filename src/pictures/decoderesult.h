#pragma once

#include <QImage>
#include <QString>

// What a raster decoder gives back: the decoded pixels, or why there are none.
struct DecodeResult
{
    QImage image;
    QString error;

    bool ok() const { return !image.isNull(); }
    static DecodeResult failure(const QString &why) { return {QImage(), why}; }
};

// A picture decoded to be shown: it may hold fewer pixels than its natural
// size, the size placement works with.
struct ScaledDecodeResult
{
    QImage image;
    QSize naturalSize;
    QString error;
    // The file holds more frames than the one decoded: an animation.
    bool animated = false;
    // The pixels' colours as the file describes them (see colourprofile.h);
    // empty: sRGB.
    QByteArray colourProfile = {};

    bool ok() const { return !image.isNull(); }
    static ScaledDecodeResult failure(const QString &why) { return {QImage(), QSize(), why, false, {}}; }
};
