#pragma once

#include "metafiledocument.h"

#include <QString>

// True when data begins with an EMF header record carrying the " EMF"
// signature; the name of the file plays no part.
bool looksLikeEmf(QByteArrayView data);

// Reads an enhanced metafile: the header, then every record up to EMR_EOF,
// each size checked against the file. Returns why it failed, or an empty
// string with document filled in.
QString readEmf(const QByteArray &data, MetafileDocument &document);
