#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// File names are bytes. Names in UTF-8 decode as usual; a byte that is not
// part of valid UTF-8 (a name written in another encoding, or damaged)
// becomes one of the lone surrogates U+DC80 to U+DCFF, which valid text
// never holds, and encodeFileName turns it back into that byte. So every
// name decodes to a text that opens the same file again, and a valid name
// decodes exactly as Qt would decode it.
QString decodeFileName(QByteArrayView name);
QByteArray encodeFileName(const QString &name);
