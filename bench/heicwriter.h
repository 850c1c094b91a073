#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// HEIC files made with libheif's HEVC encoder (x265), for the benchmarks.

// A picture (Format_RGB888) as one HEVC image; empty on failure.
QByteArray encodeHeic(const QImage &picture, int quality);

// A picture as a phone stores a large one: a grid of tile x tile HEVC
// images (the last row and column padded), each encoded on its own, with
// the grid as the primary item. Returns an empty string or why it failed.
QString writeHeicGrid(const QImage &picture, int tile, int quality, const QString &path);
