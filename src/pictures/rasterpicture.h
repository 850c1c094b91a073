#pragma once

#include "decoderesult.h"
#include "picture.h"
#include "scaledcache.h"

#include <QImage>

#include <functional>
#include <mutex>

// A picture held as pixels, drawn smoothly scaled; the scaled results are
// kept for the last two sizes, so repainting costs only the blit.
//
// A picture read from a file holds only as many pixels as the largest frame
// it was loaded for needs, and reads its file again, finer, if a larger
// frame ever asks for more (in prepare, on a worker).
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
    bool preparedFor(QSize devicePixels) const override;

    // What is held, for tests and benchmarks.
    QSize heldSize() const;

private:
    bool holdsEnoughFor(QSize devicePixels) const;
    void reloadFinerFor(QSize devicePixels, const CancelFlag &cancel) const;

    QSize m_natural;
    Reload m_reload;
    // The pixels and their scales change only what a draw costs, not what
    // it shows: a worker prepares them while the window draws.
    mutable std::mutex m_mutex;
    mutable QImage m_image;
    mutable ScaledCache m_scaled;
};
