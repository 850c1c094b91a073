/*
 * Reads a whole file into one array after checking its size against maxBytes; any failure sets
 * error and returns an empty array.
 */
#include "wholefile.h"

#include "bytesource.h"

QByteArray readWholeFile(const QString &path, qint64 maxBytes, QString *error)
{
    FileByteSource file(path);
    if (!file.ok()) {
        *error = file.error();
        return {};
    }
    const qint64 size = file.size();
    if (size <= 0 || size > maxBytes) {
        *error = size <= 0 ? QStringLiteral("the file is empty") : QStringLiteral("the file is larger than any we read");
        return {};
    }
    QByteArray bytes(size, Qt::Uninitialized);
    // A short read discards the whole array.
    if (file.read(bytes.data(), size) != size) {
        *error = QStringLiteral("the file could not be read whole");
        return {};
    }
    return bytes;
}
