#pragma once

#include <QByteArrayView>
#include <QImage>
#include <QSize>

// The orientation a camera records in a JPEG's EXIF data (TIFF tag 0x0112):
// 1 is upright; 2 to 8 are the mirrorings and quarter turns that make the
// stored pixels stand upright.
int exifOrientation(QByteArrayView app1Payload);

// Whether the orientation swaps width and height (5 to 8).
bool orientationSwapsAxes(int orientation);

// The stored size as the picture stands upright.
QSize orientedSize(QSize stored, int orientation);

// The stored pixels turned upright.
QImage applyOrientation(const QImage &stored, int orientation);

// Whether the EXIF data says the picture is in Adobe RGB the way cameras
// do: ColorSpace (0xA001) "uncalibrated" (0xFFFF) with the interoperability
// index "R03".
bool exifSaysAdobeRgb(QByteArrayView app1Payload);
