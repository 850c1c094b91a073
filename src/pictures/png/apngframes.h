#pragma once

#include "animation/framesource.h"

#include <QByteArray>

// An animated PNG's frames: each frame's data, made a PNG of its own,
// decoded by libpng, then drawn on the canvas over what the frame before
// left (cleared or restored first, as that one's disposal says), blended
// or replacing as the frame says. Played as often as the file asks (0:
// for ever). The file's bytes are held while it plays. Null when the file
// is no animation or its canvas is larger than animations are played on.
// The largest animated PNG whose frames play; its canvas is bounded, and
// no real one comes near.
constexpr qint64 MaxAnimatedPngFileBytes = qint64(256) << 20;

std::unique_ptr<FrameSource> openApngFrames(QByteArray file);
