#pragma once

#include "picture.h"

#include <QImage>

// A picture held as pixels, drawn smoothly scaled. The last scaled result is
// kept, so repainting at an unchanged size costs only the blit.
class RasterPicture : public Picture
{
public:
    explicit RasterPicture(QImage image);

    QSize naturalSize() const override;
    void draw(QPainter &painter, const QRect &target) const override;
    void prepare(QSize devicePixels) const override;

private:
    QImage m_image;

    // A cache: touched by one thread at a time (a prefetch worker, then the
    // window).
    mutable QImage m_scaled;

    const QImage &scaledTo(QSize devicePixels) const;
};
