#pragma once

#include "animation/framesource.h"

#include <functional>
#include <memory>

class ByteSource;

// Opens the bytes of a GIF anew, at their start.
using OpenBytes = std::function<std::unique_ptr<ByteSource>()>;

// A GIF's frames, read with giflib one at a time: each drawn on the canvas
// over what the one before left there (cleared or restored first, as that
// one's disposal says), its transparent pixels leaving the canvas as it
// was. Played once, or as often as a looping extension asks (0: for
// ever). Null when the file is no GIF or its canvas is larger than
// animations are played on.
std::unique_ptr<FrameSource> openGifFrames(OpenBytes open);
