/*
 * Applies a HEIF image's quarter turns and mirroring to a QImage in either order, each step
 * returning the image unchanged when it has nothing to do.
 */
#include "heiftransform.h"

#include <QTransform>

namespace {

QImage mirrored(const QImage &image, int mirror)
{
    if (mirror == 0)
        return image.mirrored(false, true);
    if (mirror == 1)
        return image.mirrored(true, false);
    return image;
}

QImage rotated(const QImage &image, int quarters)
{
    // Qt's y axis points down, so a negative angle turns anticlockwise on screen: quarters 1 gives
    // 90 degrees anticlockwise.
    return quarters ? image.transformed(QTransform().rotate(-90.0 * quarters)) : image;
}

} // namespace

QImage applyHeifTransforms(const QImage &image, int quarters, int mirror, bool rotateFirst)
{
    return rotateFirst ? mirrored(rotated(image, quarters), mirror) : rotated(mirrored(image, mirror), quarters);
}
