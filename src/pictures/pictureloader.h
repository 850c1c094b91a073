#pragma once

#include "picture.h"
#include "picturekinds.h"

// The kind of decoder a file name asks for (see pictureKindOfName).
PictureKind pictureKindForName(const QString &fileName);

// Loads the file at path with the decoder its extension names. Any failure
// (unknown extension, unreadable file, damaged data) is one failed result;
// nothing throws. largestFrame is the largest size in device pixels the
// picture can be drawn into (the largest screen): a photo need not be
// decoded finer than that. Empty: no limit. A cancelled load fails.
LoadResult loadPictureFile(const QString &path, QSize largestFrame = QSize(),
                           const CancelFlag &cancel = CancelFlag::never());
