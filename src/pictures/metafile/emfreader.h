#pragma once

#include "cancelflag.h"
#include "metafiledocument.h"

#include <QString>

class ByteSource;

// True when data begins with an EMF header record carrying the " EMF"
// signature; the name of the file plays no part.
bool looksLikeEmf(QByteArrayView data);

// Reads an enhanced metafile: the header, then every record up to EMR_EOF,
// each size checked against the file. Returns why it failed (a cancelled
// read fails too), or an empty string with document filled in.
QString readEmf(ByteSource &file, MetafileDocument &document, const CancelFlag &cancel = CancelFlag::never());
// The same, held in memory: the document keeps the bytes.
QString readEmf(const QByteArray &data, MetafileDocument &document,
                const CancelFlag &cancel = CancelFlag::never());

// The size of the whole file that an enhanced metafile's header record
// gives, or -1 when head does not begin with one. head needs the first
// MetafileHeadBytes bytes.
qint64 emfDeclaredBytes(QByteArrayView head);
