#pragma once

#include "cancelflag.h"
#include "decoderesult.h"

#include <QSize>
#include <QString>

class ByteSource;

// Decodes a PNG (an APNG shows its default image) with libpng, a row at a
// time, into a picture that covers the frame `cover` at most (empty: full
// size): rows are shrunk as they arrive, so memory follows the frame, not
// the file. Palettes, low bit depths and transparency become 32-bit pixels
// with straight alpha made premultiplied; 16-bit samples are cut to 8. The
// orientation of an eXIf chunk before the pixels is applied. An interlaced
// picture much larger than the frame is made of its last pass (every other
// row, whole); a smaller one is decoded whole, at most four frames' worth.
// Any libpng error fails the picture.
ScaledDecodeResult decodePng(ByteSource &input, QSize cover, const CancelFlag &cancel = CancelFlag::never());
ScaledDecodeResult decodePngFile(const QString &path, QSize cover, const CancelFlag &cancel = CancelFlag::never());
