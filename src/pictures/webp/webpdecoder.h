#pragma once

#include "cancelflag.h"
#include "decoderesult.h"

#include <QSize>
#include <QString>

class ByteSource;

// Decodes a WebP with libwebp: a still picture at the size the frame
// `cover` needs (libwebp shrinks as it decodes; empty: full size), an
// animation's first frame composed on its canvas. The file is held whole
// while it is decoded (a WebP file is a fraction of its pixels' size), an
// animation's canvas too, so at most MaxWebPAnimationPixels. The EXIF
// orientation is applied.
ScaledDecodeResult decodeWebP(ByteSource &input, QSize cover, const CancelFlag &cancel = CancelFlag::never());
ScaledDecodeResult decodeWebPFile(const QString &path, QSize cover, const CancelFlag &cancel = CancelFlag::never());

// The largest animation canvas decoded (a full-size picture of 4 bytes a
// pixel): 16 million pixels, 64 MB.
inline constexpr qint64 MaxWebPAnimationPixels = 16'000'000;
