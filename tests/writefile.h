#pragma once

// Files the tests and the benchmarks make.

#include <QByteArray>
#include <QFile>
#include <QString>

// Writes start to a new file at path and makes the file size bytes long
// (by default start's own length): the rest is a hole that costs no disk
// and reads as zeros. Returns whether all of it was made.
inline bool writeFile(const QString &path, const QByteArray &start, qint64 size = -1)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(start) == start.size()
           && file.resize(size < 0 ? start.size() : size);
}
