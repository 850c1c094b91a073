#pragma once

#include "picturesource.h"
#include "animation/frameworker.h"
#include "pictureworker.h"

// Where the slideshow's pictures come from in the program: loaded for the
// largest screen on a worker thread, prepared for the size they will be
// drawn at, the next one loaded ahead.
class PictureSupply : public PictureSource
{
public:
    // largestFrame: the largest screen in device pixels; ratio: device
    // pixels per logical pixel of the windows.
    PictureSupply(QSize largestFrame, qreal ratio);

    void request(const QString &path, QSize frame, Arrival arrival) override;
    void withdraw() override;
    void prefetch(const QString &path, QSize frame) override;
    void forget() override;
    void prepare(const PicturePtr &picture, QSize place, Ready ready) override;
    void prepareNextFrame(const PicturePtr &picture, QSize place, FrameReady done) override;

    const PictureWorker &worker() const { return m_worker; }

private:
    // The device pixels of a place in the windows' logical pixels.
    QSize devicePixels(QSize place) const;
    // The device pixels a picture of a natural size is drawn at in frame.
    PictureWorker::Fit fitInto(QSize frame) const;

    qreal m_ratio;
    PictureWorker m_worker;
    FrameWorker m_frames;
};
