#pragma once

#include "decoderesult.h"
#include "picture.h"
#include "scaledcache.h"

#include <QImage>

#include <functional>

// A picture held as pixels, drawn smoothly scaled; the scaled results are
// kept for the last two sizes, so repainting costs only the blit.
//
// A picture read from a file holds only as many pixels as the largest frame
// it was loaded for needs, and reads its file again, finer, if a larger
// frame ever asks for more.
class RasterPicture : public Picture
{
public:
    // Decodes the file again for frames up to cover device pixels.
    using Reload = std::function<ScaledDecodeResult(QSize cover, const CancelFlag &cancel)>;

    // A picture whose pixels are all there: its natural size is the image's.
    explicit RasterPicture(QImage image);
    RasterPicture(QImage image, QSize natural, Reload reload);

    QSize naturalSize() const override { return m_natural; }
    void draw(QPainter &painter, const QRect &target) const override;
    void prepare(QSize devicePixels, const CancelFlag &cancel) const override;

    // What is held, for tests and benchmarks.
    QSize heldSize() const { return m_image.size(); }

private:
    const QImage &scaledTo(QSize devicePixels, const CancelFlag &cancel) const;
    void reloadFinerFor(QSize devicePixels, const CancelFlag &cancel) const;

    QSize m_natural;
    Reload m_reload;
    // The pixels and the cache change only what a draw costs, not what it
    // shows; they are touched by one thread at a time (a prefetch worker,
    // then the window).
    mutable QImage m_image;
    mutable ScaledCache m_scaled;
};
