#pragma once

#include "cancelflag.h"
#include "decoderesult.h"

#include <QByteArrayView>
#include <QSize>
#include <QString>

// Decodes a TIFF's first page with libtiff's RGBA interface (strips or
// tiles; 1 to 16 bits a sample; grey, palette, RGB, CMYK, YCbCr, Lab; with
// or without alpha), a band of strips or tiles at a time, shrunk to what the
// frame `cover` needs (empty: full size) as the bands arrive. A strip taller
// than MaxTiffBandRows (a page is often one strip) is read a row at a time.
// The orientation tag is applied. libtiff's allocations are capped; any
// error fails the picture.
ScaledDecodeResult decodeTiff(QByteArrayView file, QSize cover, const CancelFlag &cancel = CancelFlag::never());
ScaledDecodeResult decodeTiffFile(const QString &path, QSize cover, const CancelFlag &cancel = CancelFlag::never());

inline constexpr int MaxTiffBandRows = 1024;
