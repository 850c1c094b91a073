#pragma once

#include "cancelflag.h"
#include "decoderesult.h"

#include <QByteArrayView>
#include <QSize>

#include <optional>

// Decodes a HEIC's primary image with libde265 one HEVC tile at a time, as
// phones store them (a grid of 512 x 512 tiles), each tile row's pixels
// converted to RGB and shrunk as they come: what is held is one row of
// tiles, not the picture, and the file is read as the tiles are (its meta
// box, then each tile's data). A picture of one HEVC image is decoded the same
// way, held once by the decoder. The file's rotation and mirroring are
// applied. None when the primary image is laid out otherwise (an alpha
// plane, a crop, another codec, an overlay): libheif then decodes it
// whole.
class HeifSource;

std::optional<ScaledDecodeResult> decodeHeicTiles(const HeifSource &file, QSize cover, const CancelFlag &cancel);
