#pragma once

#include "cancelflag.h"
#include "metafiledocument.h"

#include <QString>

class ByteSource;

// True when data begins with the placeable-metafile key. The checksum is
// checked by readPlaceableWmf.
bool looksLikePlaceableWmf(QByteArrayView data);

// Reads a placeable Windows metafile: the placeable header (key, bounding
// box, units per inch, checksum), the metafile header, then every record
// up to META_EOF, each size checked against the file. The natural size is
// the bounding box at screenDpi pixels per inch. Returns why it failed, or
// an empty string with document filled in; a cancelled read fails.
QString readPlaceableWmf(ByteSource &file, qreal screenDpi, MetafileDocument &document,
                         const CancelFlag &cancel = CancelFlag::never());
// The same, held in memory: the document keeps the bytes.
QString readPlaceableWmf(const QByteArray &data, qreal screenDpi, MetafileDocument &document,
                         const CancelFlag &cancel = CancelFlag::never());

// The size of the whole file that a placeable metafile's headers give (the
// placeable header and the metafile's own size in words), or -1 when head
// does not begin with a placeable header whose checksum is right. head
// needs the first 40 bytes.
qint64 wmfDeclaredBytes(QByteArrayView head);
