#pragma once

#include "cancelflag.h"
#include "decoderesult.h"

#include <QByteArrayView>
#include <QSize>
#include <QString>

// Decodes a HEIF file's primary image (HEIC from phones, HEIF, AVIF): HEVC
// tiles, or a single HEVC image, a row of tiles at a time (see
// heiftiles.h); anything else with libheif. The file's own rotation and
// mirroring are applied (its EXIF orientation is not applied again).
// libheif hands over the whole picture only: it is held once, as 8-bit
// RGBA, and shrunk to what the frame `cover` needs; so such a picture over
// MaxHeifPixels fails. libheif's decode cannot be interrupted once begun;
// cancel is looked at before and after.
ScaledDecodeResult decodeHeif(QByteArrayView file, QSize cover, const CancelFlag &cancel = CancelFlag::never());
// The same through libheif alone.
ScaledDecodeResult decodeWholeHeif(QByteArrayView file, QSize cover, const CancelFlag &cancel = CancelFlag::never());
ScaledDecodeResult decodeHeifFile(const QString &path, QSize cover, const CancelFlag &cancel = CancelFlag::never());

// 64 million pixels: a 48 MP phone photo, with room; 256 MB as RGBA. And
// the longest side.
inline constexpr qint64 MaxHeifPixels = 64'000'000;
inline constexpr int MaxHeifSide = 32768;
// The largest HEIF or AVIF file read: phones write a few MB a photo.
inline constexpr qint64 MaxHeifFileBytes = qint64(256) << 20;
