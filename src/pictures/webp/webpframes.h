#pragma once

#include "animation/framesource.h"

#include <QByteArray>

// An animated WebP's frames, composed by libwebp's animation decoder on
// the whole canvas (which it holds twice), turned upright as the file's
// EXIF data says. Played as often as the file asks (0: for ever). The
// file's bytes are held while it plays. Null when the file is no animation
// or its canvas is larger than animations are played on.
std::unique_ptr<FrameSource> openWebPFrames(QByteArray file);
