#include "animatedpicture.h"

#include "colour/colourprofile.h"
#include "heldsize.h"
#include "scaledcache.h"

#include <QPainter>

AnimatedPicture::AnimatedPicture(std::shared_ptr<const RasterPicture> firstFrame, OpenFrames open, QByteArray profile)
    : m_first(std::move(firstFrame)), m_open(std::move(open)), m_profile(std::move(profile))
{
}

void AnimatedPicture::draw(QPainter &painter, const QRect &target) const
{
    QImage shown;
    {
        const std::lock_guard lock(m_mutex);
        shown = m_shown;
    }
    if (shown.isNull())
        m_first->draw(painter, target);
    else if (!target.isEmpty())
        drawStretched(painter, target, shown);
}

// Until the frames play, the first frame is made ready like any picture;
// once they play, each frame comes at the size last asked for.
void AnimatedPicture::prepare(QSize devicePixels, const CancelFlag &cancel) const
{
    m_first->prepare(devicePixels, cancel);
}

bool AnimatedPicture::preparedFor(QSize devicePixels) const
{
    return m_first->preparedFor(devicePixels);
}

int AnimatedPicture::frameDuration() const
{
    const std::lock_guard lock(m_mutex);
    return m_shownDuration;
}

bool AnimatedPicture::prepareNextFrame(QSize devicePixels, const CancelFlag &cancel) const
{
    const std::lock_guard reading(m_reading);
    if (m_ended || devicePixels.isEmpty())
        return false;
    if (!m_frames) {
        m_frames = m_open ? m_open() : nullptr;
        if (!m_frames) {
            m_ended = true;
            return false;
        }
    }
    std::optional<FrameSource::Frame> frame = m_frames->next(cancel);
    if (cancel.cancelled()) {
        // A frame left half composed: the next preparation starts the
        // animation again from its first frame.
        m_frames.reset();
        return false;
    }
    if (!frame || frame->canvas.isNull()) {
        // Ended, or broken on: the frame on show stays, and the reader's
        // memory goes.
        m_ended = true;
        m_frames.reset();
        return false;
    }
    const QSize pixels = sizeToHold(frame->canvas.size(), devicePixels);
    QImage scaled = frame->canvas.size() == pixels ? frame->canvas : smoothlyScaled(frame->canvas, pixels);
    if (scaled.isNull())
        return false;
    if (convertsColours(m_profile)) {
        scaled.detach(); // the source's canvas stays as composed
        convertToScreen(scaled, m_profile);
    }
    const std::lock_guard lock(m_mutex);
    m_next = std::move(scaled);
    m_nextDuration = frame->durationMs;
    return true;
}

void AnimatedPicture::showNextFrame() const
{
    const std::lock_guard lock(m_mutex);
    if (m_next.isNull())
        return;
    m_shown = std::move(m_next);
    m_next = QImage();
    m_shownDuration = m_nextDuration;
}
