#pragma once

#include <QImage>

// A HEIF image's own transformations: quarters anticlockwise quarter turns
// (irot) and a mirroring (imir: 0 top to bottom, 1 left to right, -1
// none), in the order the file lists them.
QImage applyHeifTransforms(const QImage &image, int quarters, int mirror, bool rotateFirst = true);
