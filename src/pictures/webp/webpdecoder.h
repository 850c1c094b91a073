#pragma once

#include "cancelflag.h"
#include "decoderesult.h"

#include <QSize>
#include <QString>

class ByteSource;

// The largest WebP file read: far past any real one (a 16383 x 16383
// picture, the format's largest, is a few hundred MB only when lossless).
constexpr qint64 MaxWebPFileBytes = qint64(512) << 20;

// Decodes a WebP with libwebp: a still picture at the size the frame
// `cover` needs (libwebp shrinks as it decodes; empty: full size), an
// animation's first frame at its place on its canvas, shrunk alike. The file
// is held whole while it is decoded (a WebP file is a fraction of its
// pixels' size). The EXIF orientation is applied. An animation of
// more than one frame is said to be one.
ScaledDecodeResult decodeWebP(ByteSource &input, QSize cover, const CancelFlag &cancel = CancelFlag::never());
ScaledDecodeResult decodeWebPFile(const QString &path, QSize cover, const CancelFlag &cancel = CancelFlag::never());
