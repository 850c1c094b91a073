#pragma once

#include "metafileplayer.h"
#include "recorddata.h"

#include <QColor>
#include <QPolygonF>
#include <QRectF>

// Field readers shared by the EMF and WMF record decoders.

// A COLORREF: red, green, blue, and a flag byte: 1 makes the low word an
// index into the selected palette.
inline QColor colorRef(const MetafilePlayer &player, const RecordData &record, qint64 offset)
{
    return player.colour(record.u32(offset));
}

// A RECTL (left, top, right, bottom, 32-bit).
inline QRectF rect32(const RecordData &record, qint64 offset)
{
    return QRectF(QPointF(record.i32(offset), record.i32(offset + 4)),
                  QPointF(record.i32(offset + 8), record.i32(offset + 12)));
}

inline QPointF point32(const RecordData &record, qint64 offset)
{
    return QPointF(record.i32(offset), record.i32(offset + 4));
}

inline QPointF point16(const RecordData &record, qint64 offset)
{
    return QPointF(record.i16(offset), record.i16(offset + 2));
}

// count points of 32 or 16-bit coordinates from offset on, checked against
// the record and the player's point caps; false (and nothing read) if not.
inline bool readPoints(MetafilePlayer &player, const RecordData &record, qint64 offset, qint64 count,
                       bool wide, QPolygonF &points)
{
    const int size = wide ? 8 : 4;
    if (!record.fits(offset, count, size)) {
        player.skipRecord();
        return false;
    }
    if (!player.takePoints(count))
        return false;
    points.resize(count);
    for (qint64 i = 0; i < count; ++i)
        points[i] = wide ? point32(record, offset + i * size) : point16(record, offset + i * size);
    return true;
}

// Text in a font's character set (8-bit codes, or double-byte for the East
// Asian sets), as Unicode.
QString decodeCharSetText(QByteArrayView bytes, quint8 charSet);

// Advances given one a byte, summed one a character for double-byte text
// (a lead byte from 0x81 on takes the next byte with it).
QList<qreal> mergeDoubleByteAdvances(QByteArrayView bytes, const QList<qreal> &advances);
