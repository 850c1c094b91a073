#pragma once

#include "picture.h"
#include "scaledcache.h"

#include <QImage>

// A picture held as pixels, drawn smoothly scaled. The scaled results are
// kept for the last two sizes, so repainting costs only the blit.
class RasterPicture : public Picture
{
public:
    explicit RasterPicture(QImage image);

    QSize naturalSize() const override;
    void draw(QPainter &painter, const QRect &target) const override;
    void prepare(QSize devicePixels, const CancelFlag &cancel) const override;

private:
    QImage m_image;

    // A cache: touched by one thread at a time (a prefetch worker, then the
    // window).
    mutable ScaledCache m_scaled;

    const QImage &scaledTo(QSize devicePixels) const;
};
