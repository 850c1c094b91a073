#pragma once

#include <QByteArray>
#include <QString>

// The whole file at path, for the decoders whose libraries read from memory
// only. A file larger than maxBytes, empty, or unreadable gives an empty
// array and says why in error.
QByteArray readWholeFile(const QString &path, qint64 maxBytes, QString *error);
