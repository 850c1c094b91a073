#pragma once

#include "cancelflag.h"

#include <QImage>

#include <functional>
#include <memory>
#include <optional>

// The largest canvas an animation is played on. A frame is composed on the
// whole canvas (what the frames before it left there counts), so its
// pixels are held at full size, twice where a frame restores the canvas as
// it was; beyond this the animation shows its first frame only. 2560 x
// 1600 fits.
constexpr qint64 MaxAnimationCanvasPixels = qint64(1) << 22;

// The shortest a frame stays, in milliseconds. Frames asking for less
// (many say 0 or 10 ms and were always shown at this pace) get a tenth of
// a second, as browsers give them, so an animation of zero delays plays at
// a pace, not as fast as the processor allows.
constexpr int ShortestFrameMs = 20;
constexpr int ShortFrameReplacementMs = 100;

inline int frameDurationMs(int asked)
{
    return asked < ShortestFrameMs ? ShortFrameReplacementMs : asked;
}

// The frames of an animation read from its file, each composed on the
// canvas as the format says, one after the other, round again as often as
// the file asks.
class FrameSource
{
public:
    struct Frame
    {
        QImage canvas;  // the whole canvas after this frame, upright
        int durationMs; // how long it stays
    };

    virtual ~FrameSource() = default;

    // The next frame; none when the animation has ended, or when the file
    // turns out damaged or cut short (the animation then ends on the last
    // good frame). A cancelled frame is none as well.
    virtual std::optional<Frame> next(const CancelFlag &cancel) = 0;
};

// Opens the file's frames anew, at the first; null when it cannot.
using OpenFrames = std::function<std::unique_ptr<FrameSource>()>;
