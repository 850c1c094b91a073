#pragma once

#include "decoderesult.h"

#include <QByteArrayView>

// Our own decoder of device-independent bitmaps, for .bmp files and for the
// bitmaps metafiles carry. It reads every header version (OS/2 1.x core,
// OS/2 2.x, INFO, V4, V5), 1, 2, 4, 8, 16, 24 and 32 bits a pixel, bit-field
// masks and RLE8 / RLE4. Embedded JPEG or PNG data is a failure. Every
// field is checked before it is used; nothing throws.

// info holds the BITMAPINFO (header, masks, colour table), bits the pixel
// data, as metafile records give them apart.
DecodeResult decodeDib(QByteArrayView info, QByteArrayView bits);

// The same, both in one block: the pixel data starts bitsOffset bytes in,
// and the BITMAPINFO must end there.
DecodeResult decodeDibBlock(QByteArrayView block, qsizetype bitsOffset);

// A .bmp file: "BM", the file header, then the DIB, its pixel data where the
// file header says.
DecodeResult decodeBmpFile(QByteArrayView file);
