#pragma once

// What the fuzz targets of the raster decoders do with a file, each with its
// decoder: decode it as it is shown, shrunk to the size a small frame needs;
// cancelled; and at full size where that is affordable, with the same
// verdict. A broken rule aborts, which the fuzzer reports.

#include "animation/framesource.h"
#include "bytesource.h"
#include "colour/colourprofile.h"
#include "cancelflag.h"
#include "decoderesult.h"
#include "heldsize.h"

#include <cstdio>
#include <cstdlib>

// A few hundred bytes can claim hundreds of megapixels, which a full-size
// decode rightly fills in: the full size is decoded only up to this.
inline constexpr qint64 MaxFullDecodePixels = 4'000'000;

inline const QSize FuzzCover(64, 48);

inline void fuzzRequire(bool condition, const char *target, const char *what)
{
    if (condition)
        return;
    std::fprintf(stderr, "%s: %s\n", target, what);
    std::abort();
}

// decode(ByteSource &, QSize cover, const CancelFlag &) -> ScaledDecodeResult.
// Returns the picture as shown, its colours converted by the profile the
// file gives.
template <typename Decode>
ScaledDecodeResult fuzzRasterDecoder(const char *target, QByteArrayView bytes, Decode decode)
{
    MemoryByteSource file(bytes);
    ScaledDecodeResult shown = decode(file, FuzzCover, CancelFlag::never());
    fuzzRequire(shown.ok() || !shown.error.isEmpty(), target, "a failure without a reason");
    if (shown.ok()) {
        fuzzRequire(shown.image.size() == sizeToHold(shown.naturalSize, FuzzCover), target,
                    "the picture is not shrunk to the size the cover needs");
        convertToScreen(shown.image, shown.colourProfile);
    }

    CancelFlag cancelled;
    cancelled.cancel();
    MemoryByteSource again(bytes);
    fuzzRequire(!decode(again, FuzzCover, cancelled).ok(), target, "a cancelled decode gives a picture");

    if (!shown.ok() || qint64(shown.naturalSize.width()) * shown.naturalSize.height() > MaxFullDecodePixels)
        return shown;
    MemoryByteSource whole(bytes);
    const ScaledDecodeResult full = decode(whole, QSize(), CancelFlag::never());
    fuzzRequire(full.ok() && full.image.size() == shown.naturalSize, target, "decodes shrunk but not at full size");
    return shown;
}

// Plays an animation's first frames (frames: null when the file is none):
// every frame on the same canvas, no larger than animations are played on,
// staying at least the shortest time a frame stays.
inline void fuzzFrames(const char *target, std::unique_ptr<FrameSource> frames)
{
    if (!frames)
        return;
    QSize canvas;
    for (int i = 0; i < 64; ++i) {
        const std::optional<FrameSource::Frame> frame = frames->next(CancelFlag::never());
        if (!frame)
            return;
        fuzzRequire(!frame->canvas.isNull(), target, "a frame without pixels");
        fuzzRequire(canvas.isEmpty() || frame->canvas.size() == canvas, target, "a frame on another canvas");
        canvas = frame->canvas.size();
        fuzzRequire(qint64(canvas.width()) * canvas.height() <= MaxAnimationCanvasPixels, target,
                    "a canvas larger than animations are played on");
        fuzzRequire(frame->durationMs >= ShortestFrameMs, target, "a frame staying less than the shortest time");
    }
}
