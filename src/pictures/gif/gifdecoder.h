#pragma once

#include "cancelflag.h"
#include "decoderesult.h"

#include <QSize>
#include <QString>

class ByteSource;

// Decodes a GIF's first frame with giflib, on its canvas (the logical
// screen; what the frame leaves uncovered is transparent, as browsers show
// it), shrunk row by row to what the frame `cover` needs (empty: full size).
// An interlaced frame is held as one byte a pixel before its rows are put in
// order. Any giflib error fails the picture. A frame following
// the first makes it an animation.
ScaledDecodeResult decodeGif(ByteSource &input, QSize cover, const CancelFlag &cancel = CancelFlag::never());
ScaledDecodeResult decodeGifFile(const QString &path, QSize cover, const CancelFlag &cancel = CancelFlag::never());
