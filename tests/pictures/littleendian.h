#pragma once

#include <QByteArray>
#include <QtEndian>

// Little-endian fields appended to a file being built, as bitmaps and
// metafiles store them.

inline void appendLe16(QByteArray &out, quint16 value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

inline void appendLe32(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}
