#pragma once

#include <QByteArrayView>
#include <QFile>
#include <QString>

#include <algorithm>
#include <cstddef>

// A name that is not valid in the file name encoding decodes with
// replacement characters and could not be opened by the decoded name again,
// so it is left out. An ASCII name decodes to itself, and fromLatin1 says so
// at a third of the cost of the general decoder.
inline bool decodeName(const char *name, size_t length, QString *decoded)
{
    if (std::all_of(name, name + length, [](char c) { return uchar(c) < 0x80; })) {
        *decoded = QString::fromLatin1(name, qsizetype(length));
        return true;
    }
    *decoded = QFile::decodeName(name);
    return !decoded->contains(QChar::ReplacementCharacter)
        || QFile::encodeName(*decoded) == QByteArrayView(name, qsizetype(length));
}
