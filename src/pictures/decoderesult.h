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
