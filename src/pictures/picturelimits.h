#pragma once

#include <QtGlobal>

// The most pixels a decoder will produce from one file. No camera the
// collections come from gets near it, and at 32 bits a pixel it is already
// 1.2 GB; a header asking for more fails before anything is allocated.
constexpr qint64 MaxPicturePixels = 300'000'000;

// The largest file we read: room for the biggest picture the pixel cap lets
// through as a bitmap without compression (32 bits a pixel) and its headers.
// A larger file is refused before a byte of it is read.
constexpr qint64 MaxPictureFileBytes = MaxPicturePixels * 4 + (qint64(1) << 20);
