#pragma once

#include "pictureprefetcher.h"
#include "slideshow.h"

// Where the slideshow's pictures come from in the program: loaded for the
// largest screen, the next one ahead on a worker thread and prepared for
// the size it will be drawn at.
class PictureSupply
{
public:
    // largestFrame: the largest screen in device pixels; ratio: device
    // pixels per logical pixel of the windows.
    PictureSupply(QSize largestFrame, qreal ratio);

    Slideshow::Loader loader();
    Slideshow::Prefetch prefetch();

    const PicturePrefetcher &prefetcher() const { return m_prefetcher; }

private:
    qreal m_ratio;
    PicturePrefetcher m_prefetcher;
};
