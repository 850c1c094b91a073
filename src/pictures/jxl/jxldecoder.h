#pragma once

#include "cancelflag.h"
#include "decoderesult.h"

#include <QByteArrayView>
#include <QSize>
#include <QString>

// Decodes a JPEG XL's first frame with libjxl, which turns it upright by
// its own orientation. libjxl 0.7 keeps the whole picture in its own
// buffers however its output is taken: the picture is held once, as 8-bit
// RGBA, and shrunk to what the frame `cover` needs, so one over
// MaxJxlPixels fails by its header. cancel is looked at between the
// decoder's steps.
ScaledDecodeResult decodeJxl(QByteArrayView file, QSize cover, const CancelFlag &cancel = CancelFlag::never());
ScaledDecodeResult decodeJxlFile(const QString &path, QSize cover, const CancelFlag &cancel = CancelFlag::never());

inline constexpr qint64 MaxJxlPixels = 64'000'000;
