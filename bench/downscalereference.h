#pragma once

#include <QImage>

// Yardsticks for a downscale. Every function takes and gives RGB32 pictures.

// Lanczos-3, separable, in floating point on the pixel values as stored:
// the reference a smooth downscale is measured against.
QImage lanczosDownscale(const QImage &source, QSize size);

// Each target pixel takes the source pixel under its centre: what a viewer
// that does not filter shows.
QImage nearestDownscale(const QImage &source, QSize size);

// Peak signal-to-noise ratio over R, G and B, in dB; infinite when equal.
double psnr(const QImage &a, const QImage &b);
