#pragma once

#include <QtGlobal>

// The most pixels a decoder will produce from one file, or a bitmap may
// claim. No camera the collections come from gets near it, and at 32 bits
// a pixel it is already 1.2 GB; a header asking for more fails before
// anything is allocated. Pictures shown on a screen hold far fewer: they are
// shrunk as they are decoded.
constexpr qint64 MaxPicturePixels = 300'000'000;

// The widest bitmap row we decode: a row is held whole while it is
// decoded, and no real bitmap comes near a million pixels across.
constexpr qint64 MaxBitmapRowPixels = 1 << 20;

// The largest metafile we read (it is parsed in memory): a hundred times
// the largest we have met, which carries several full-page scans.
constexpr qint64 MaxMetafileFileBytes = qint64(256) << 20;
