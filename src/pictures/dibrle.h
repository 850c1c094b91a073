#pragma once

#include "decoderesult.h"

#include <QByteArrayView>

struct DibFormat;

// Expands RLE8 or RLE4 pixel data (always bottom-up). Pixels the stream
// skips over keep colour 0 of the table. A run or a move past the picture's
// edge, or data ending before the end-of-bitmap code, is a failure.
DecodeResult expandDibRle(const DibFormat &format, QByteArrayView bits);
