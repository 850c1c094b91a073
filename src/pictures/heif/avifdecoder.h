#pragma once

#include "cancelflag.h"
#include "decoderesult.h"

#include <QByteArrayView>
#include <QSize>
#include <QString>

// Decodes an AVIF's primary image (or an image sequence's first frame)
// with libavif, which reads more of what AVIF writers make than libheif
// does (sequences, entity groups); the file's rotation and mirroring are
// applied. Like libheif, libavif hands over whole pictures: it is held once
// and shrunk to what the frame `cover` needs, so at most MaxHeifPixels.
ScaledDecodeResult decodeAvif(QByteArrayView file, QSize cover, const CancelFlag &cancel = CancelFlag::never());
ScaledDecodeResult decodeAvifFile(const QString &path, QSize cover, const CancelFlag &cancel = CancelFlag::never());
