#pragma once

#include "cancelflag.h"

#include <QSize>
#include <QString>

#include <memory>

class QPainter;
class QRect;

// A loaded picture: it knows its natural size (what the placement rule works
// with) and draws itself into any rectangle. A raster picture may hold fewer
// pixels than its natural size; a vector picture is played at the size asked.
// Pictures are immutable once loaded except for what they prepare to be
// drawn, so one instance can be shared by both windows and a worker.
//
// The work a picture costs is done by prepare, on a worker; draw, on the
// window's thread, only puts down what was prepared.
class Picture
{
public:
    virtual ~Picture() = default;

    virtual QSize naturalSize() const = 0;

    // Draws the whole picture stretched into target (logical coordinates of
    // the painter). Never decodes and never plays: where nothing was
    // prepared for the target's size, the nearest prepared raster is scaled
    // into it (or nothing is drawn), until a preparation for that size is
    // done.
    virtual void draw(QPainter &painter, const QRect &target) const = 0;

    // Gets ready to be drawn at devicePixels (the target's size in device
    // pixels), so that a draw at that size costs only the blit. Runs on a
    // worker, one preparation at a time, while the window may draw; a
    // cancelled preparation leaves the picture as it was.
    virtual void prepare(QSize devicePixels, const CancelFlag &cancel) const
    {
        Q_UNUSED(devicePixels);
        Q_UNUSED(cancel);
    }

    // Whether a draw at devicePixels costs only the blit.
    virtual bool preparedFor(QSize devicePixels) const
    {
        Q_UNUSED(devicePixels);
        return true;
    }

    // An animation plays its frames while it is on show, one at a time:
    // each is composed and scaled on a worker (prepareNextFrame), then put
    // on show by the window (showNextFrame), where it stays for
    // frameDuration milliseconds. A still picture has no frames.
    virtual bool animates() const { return false; }
    // How long the frame on show stays.
    virtual int frameDuration() const { return 0; }
    // Makes the next frame ready to be drawn at devicePixels; false when
    // there is none (the animation has ended on the frame on show) or the
    // preparation was cancelled. On a worker, one at a time.
    virtual bool prepareNextFrame(QSize devicePixels, const CancelFlag &cancel) const
    {
        Q_UNUSED(devicePixels);
        Q_UNUSED(cancel);
        return false;
    }
    // Puts the prepared frame on show: only a swap.
    virtual void showNextFrame() const {}
};

using PicturePtr = std::shared_ptr<const Picture>;

// The result of loading a file: a picture, or the reason it failed. The
// reason is for tests and diagnostics; the user sees the program's own
// bad-file message whatever it is.
struct LoadResult
{
    PicturePtr picture;
    QString error;

    bool ok() const { return picture != nullptr; }
    static LoadResult failure(const QString &why) { return {nullptr, why}; }
};

// Prepares picture for target on the painter's device, then draws it: the
// program's two steps on two threads, taken at once, for the tools and
// tests that draw what the program would show.
void drawPrepared(const Picture &picture, QPainter &painter, const QRect &target);
