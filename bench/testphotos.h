#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>

#include <vector>

// Photo-like pictures made at bench time, so that no photo has to ship with
// the sources. A flat or purely smooth picture would flatter every decoder
// and every filter: these mix what a camera gives, each at its own scale:
// lighting gradients, large soft shapes, sharp-edged regions, patches of
// fine texture (foliage, fabric) next to plain ones (sky), colour that
// varies slowly, and sensor grain.

// The pixels, three bytes a pixel (R, G, B), row after row. The same size
// and seed always give the same picture.
std::vector<unsigned char> makePhotoPixels(QSize size, unsigned seed);

// Writes rgb (as made above) as a JPEG the way a camera does: YCbCr with
// 4:2:0 chroma, the standard tables at the given quality; progressive with
// libjpeg's usual scan script; with an ICC profile embedded when one is
// given. Returns an empty string or why it failed.
QString writePhotoJpeg(const QString &path, const std::vector<unsigned char> &rgb, QSize size, bool progressive,
                       int quality = 90, const QByteArray &profile = {});
