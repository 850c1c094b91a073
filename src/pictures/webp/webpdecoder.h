#pragma once

#include "cancelflag.h"
#include "decoderesult.h"

#include <QSize>
#include <QString>

class ByteSource;

// Decodes a WebP with libwebp: a still picture at the size the frame
// `cover` needs (libwebp shrinks as it decodes; empty: full size), an
// animation's first frame at its place on its canvas, shrunk alike. The file
// is held whole while it is decoded (a WebP file is a fraction of its
// pixels' size). The EXIF orientation is applied.
ScaledDecodeResult decodeWebP(ByteSource &input, QSize cover, const CancelFlag &cancel = CancelFlag::never());
ScaledDecodeResult decodeWebPFile(const QString &path, QSize cover, const CancelFlag &cancel = CancelFlag::never());
