#pragma once

#include "cancelflag.h"
#include "decoderesult.h"

#include <QByteArrayView>
#include <QSize>

class ByteSource;

// Our own decoder of device-independent bitmaps, for .bmp files and for the
// bitmaps metafiles carry. It reads every header version (OS/2 1.x core,
// OS/2 2.x, INFO, V4, V5), 1, 2, 4, 8, 16, 24 and 32 bits a pixel, bit-field
// masks and RLE8 / RLE4. Embedded JPEG or PNG data is a failure. Every
// field is checked before it is used; nothing throws.

// info holds the BITMAPINFO (header, masks, colour table), bits the pixel
// data, as metafile records give them apart.
DecodeResult decodeDib(QByteArrayView info, QByteArrayView bits);

// The same, the pixel data read from a source and the rows shrunk as they
// are decoded to target (no larger than the bitmap; empty: full size).
// premultipliedAlpha: the fourth byte of 32-bit pixels without masks is
// alpha, by which the colours are premultiplied (AlphaBlend's pixels); a
// bitmap whose alpha is 0 everywhere is opaque.
DecodeResult decodeDib(QByteArrayView info, ByteSource &bits, QSize target, bool premultipliedAlpha,
                       const CancelFlag &cancel = CancelFlag::never());

// The same, both in one block: the pixel data starts bitsOffset bytes in,
// and the BITMAPINFO must end there.
DecodeResult decodeDibBlock(QByteArrayView block, qsizetype bitsOffset);

// A .bmp file in memory, at full size: "BM", the file header, then the
// DIB, its pixel data where the file header says.
DecodeResult decodeBmpFile(QByteArrayView file);

// A .bmp file to be shown, read from the source front to back: the headers
// are checked before any pixel data is read, and the rows are shrunk as they
// are decoded to the size the picture has when fitted into cover (in device
// pixels; an empty cover keeps the full size), so that no more pixels are
// held than that needs. Stops, failing, when cancel is set.
ScaledDecodeResult decodeBmp(ByteSource &file, QSize cover, const CancelFlag &cancel = CancelFlag::never());
