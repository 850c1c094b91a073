#pragma once

#include "recorddata.h"

#include <QColor>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QTransform>

#include <cmath>

// Reads the fields of an EMF+ record or object one after another. Like
// RecordData, a read past the end gives 0 and marks the data bad, so a
// parser reads plainly and checks bad() once; a float that is not a finite
// number of sane size also marks it bad, so that nothing downstream meets
// NaN or infinity.
class EmfPlusReader
{
public:
    explicit EmfPlusReader(QByteArrayView bytes) : m_data(bytes) {}

    bool bad() const { return m_data.bad(); }
    void markBad() const { m_data.markBad(); }
    qint64 position() const { return m_at; }
    qint64 left() const { return std::max<qint64>(0, m_data.size() - m_at); }
    void skip(qint64 bytes) { m_at += bytes; }

    quint8 u8() { return m_data.u8(step(1)); }
    quint16 u16() { return m_data.u16(step(2)); }
    qint16 i16() { return m_data.i16(step(2)); }
    quint32 u32() { return m_data.u32(step(4)); }
    qint32 i32() { return m_data.i32(step(4)); }
    qreal f32()
    {
        const float value = m_data.f32(step(4));
        if (!std::isfinite(value) || std::abs(value) > 1e30f) {
            markBad();
            return 0;
        }
        return value;
    }
    // An EmfPlusARGB: blue, green, red, alpha.
    QColor argb()
    {
        const quint32 v = u32();
        return QColor(int((v >> 16) & 0xFF), int((v >> 8) & 0xFF), int(v & 0xFF), int(v >> 24));
    }
    QPointF pointF()
    {
        const qreal x = f32();
        return QPointF(x, f32());
    }
    QRectF rectF()
    {
        const qreal x = f32(), y = f32(), w = f32();
        return QRectF(x, y, w, f32());
    }
    // An EmfPlusRect: 16-bit x, y, width, height.
    QRectF rect16()
    {
        const qreal x = i16(), y = i16(), w = i16();
        return QRectF(x, y, w, i16());
    }
    QRectF rect(bool compressed) { return compressed ? rect16() : rectF(); }
    // An EmfPlusTransformMatrix: m11, m12, m21, m22, dx, dy.
    QTransform transform()
    {
        qreal m[6];
        for (qreal &v : m)
            v = f32();
        return QTransform(m[0], m[1], m[2], m[3], m[4], m[5]);
    }
    // The rest of the data from here, or length bytes of it.
    QByteArrayView bytes(qint64 length = -1)
    {
        if (length < 0)
            length = left();
        return m_data.bytes(step(length), length);
    }
    bool fits(qint64 count, qint64 itemSize) const { return m_data.fits(m_at, count, itemSize); }

    // count points as a record or path gives them: relative (EmfPlusPointR,
    // one or two bytes each), 16-bit, or floats. False, nothing read, when
    // they do not fit.
    bool points(qint64 count, bool compressed, bool relative, QPolygonF &points);

private:
    qint64 step(qint64 size)
    {
        const qint64 at = m_at;
        m_at += size;
        return at;
    }

    RecordData m_data;
    qint64 m_at = 0;
};

inline bool EmfPlusReader::points(qint64 count, bool compressed, bool relative, QPolygonF &points)
{
    if (count < 0 || !fits(count, relative ? 1 : compressed ? 4 : 8))
        return false;
    points.resize(count);
    QPointF at;
    for (qint64 i = 0; i < count; ++i) {
        if (relative) {
            // Each coordinate: 7 bits signed in one byte, or 15 in two
            // (the first byte's top bit set, high bits first).
            auto coordinate = [this]() -> qreal {
                const quint8 first = u8();
                if (!(first & 0x80))
                    return qint8(first << 1) >> 1;
                const qint16 value = qint16(((first & 0x7F) << 8 | u8()) << 1) >> 1;
                return value;
            };
            const qreal dx = coordinate();
            at += QPointF(dx, coordinate());
            points[i] = at;
        } else {
            if (compressed) {
                const qreal x = i16();
                points[i] = QPointF(x, i16());
            } else {
                points[i] = pointF();
            }
        }
    }
    return !bad();
}
