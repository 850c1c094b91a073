#pragma once

#include "picture.h"

#include <QSize>
#include <QString>

#include <functional>

// Where the show's pictures come from. The show asks and goes on: a
// picture arrives later, on the show's thread (or at once, from a source
// that has it at hand). Frames are in the views' logical pixels; an
// empty frame is one not known yet.
class PictureSource
{
public:
    using Arrival = std::function<void(const QString &path, LoadResult result)>;
    using Ready = std::function<void()>;
    using FrameReady = std::function<void(bool prepared)>;

    virtual ~PictureSource() = default;

    // The picture to show now, for a frame of this size: arrival gets it,
    // or its failure, once. A newer request supersedes it; the same path
    // asked again keeps the load under way.
    virtual void request(const QString &path, QSize frame, Arrival arrival) = 0;
    // Nothing is wanted any more: a load under way for the show stops.
    virtual void withdraw() = 0;
    // The picture the show will likely want next, loaded while nothing
    // else is wanted.
    virtual void prefetch(const QString &path, QSize frame) = 0;
    // Forgets everything loaded or asked for: the files may have changed.
    virtual void forget() = 0;
    // Gets picture ready to be drawn at place (a size in logical pixels);
    // ready is called once it is, and not at all when it already was.
    virtual void prepare(const PicturePtr &picture, QSize place, Ready ready) = 0;
    // Makes an animation's next frame ready to be drawn at place; done
    // says whether there is one. A newer call supersedes the one under
    // way, whose done may then never be called.
    virtual void prepareNextFrame(const PicturePtr &picture, QSize place, FrameReady done) = 0;
};
