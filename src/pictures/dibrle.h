#pragma once

#include "cancelflag.h"

#include <QString>

class ByteSource;
class PictureRows;
struct DibFormat;

// Expands RLE8 or RLE4 pixel data (always bottom-up) from bits into rows,
// row by row. Pixels the stream skips keep colour 0 of the table. A run or a
// move past the picture's edge, or data ending before the end-of-bitmap
// code, is a failure; so is a set cancel flag. Once the moves pass the top
// row, the picture is complete and nothing more is read. Returns why it
// failed, or nothing.
QString expandDibRle(const DibFormat &format, ByteSource &bits, PictureRows &rows, const CancelFlag &cancel);
