#pragma once

#include "framesource.h"
#include "rasterpicture.h"

#include <memory>
#include <mutex>

// An animation: drawn as its first frame (a raster picture, loaded for the
// screen like any other) until its frames play, then as the frame on show.
// Each frame is composed on a worker and scaled there to the size it is
// drawn at; the window only swaps it in.
class AnimatedPicture : public Picture
{
public:
    // profile: the frames' colours, as the file describes them (see
    // colourprofile.h): each frame is converted to the screen's as it is
    // scaled, as the first frame was.
    AnimatedPicture(std::shared_ptr<const RasterPicture> firstFrame, OpenFrames open, QByteArray profile = {});

    QSize naturalSize() const override { return m_first->naturalSize(); }
    void draw(QPainter &painter, const QRect &target) const override;
    void prepare(QSize devicePixels, const CancelFlag &cancel) const override;
    bool preparedFor(QSize devicePixels) const override;

    bool animates() const override { return true; }
    int frameDuration() const override;
    bool prepareNextFrame(QSize devicePixels, const CancelFlag &cancel) const override;
    void showNextFrame() const override;

private:
    std::shared_ptr<const RasterPicture> m_first;
    OpenFrames m_open;
    QByteArray m_profile;

    // The frames' reader, used by one preparation at a time.
    mutable std::mutex m_reading;
    mutable std::unique_ptr<FrameSource> m_frames;
    mutable bool m_ended = false;

    // What is on show and what comes next, swapped by the window.
    mutable std::mutex m_mutex;
    mutable QImage m_shown;
    mutable int m_shownDuration = 0;
    mutable QImage m_next;
    mutable int m_nextDuration = 0;
};
