#pragma once

#include "littleendian.h"

#include <QByteArray>
#include <QList>
#include <QRect>
#include <QtEndian>

#include <cstring>

// Builds small metafiles record by record, for tests that need one exact
// sequence of records.


// An enhanced metafile: a header for a reference device of devicePixels on
// deviceMm millimetres and a frame in 0.01 mm, then the records, then EOF.
class EmfBuilder
{
public:
    // One record: its type and its 32-bit fields after type and size.
    EmfBuilder &add(quint32 type, const QList<qint32> &fields = {})
    {
        QByteArray body;
        for (const qint32 field : fields)
            appendLe32(body, quint32(field));
        return addRaw(type, body);
    }

    EmfBuilder &addRaw(quint32 type, QByteArray body)
    {
        while (body.size() % 4)
            body.append('\0');
        appendLe32(m_records, type);
        appendLe32(m_records, quint32(body.size() + 8));
        m_records.append(body);
        ++m_count;
        return *this;
    }

    QByteArray finish(const QRect &frame = QRect(QPoint(0, 0), QPoint(10000, 10000)),
                      QSize devicePixels = QSize(1000, 1000), QSize deviceMm = QSize(100, 100),
                      quint16 handles = 16) const
    {
        QByteArray header;
        appendLe32(header, 1);
        appendLe32(header, 88);
        for (const qint32 v : {0, 0, 100, 100}) // bounds
            appendLe32(header, quint32(v));
        for (const qint32 v : {frame.left(), frame.top(), frame.right(), frame.bottom()})
            appendLe32(header, quint32(v));
        appendLe32(header, 0x464D4520);
        appendLe32(header, 0x10000);
        appendLe32(header, 0); // bytes: not relied on
        appendLe32(header, quint32(m_count + 2));
        appendLe16(header, handles);
        appendLe16(header, 0);
        appendLe32(header, 0); // description
        appendLe32(header, 0);
        appendLe32(header, 0); // palette entries
        appendLe32(header, quint32(devicePixels.width()));
        appendLe32(header, quint32(devicePixels.height()));
        appendLe32(header, quint32(deviceMm.width()));
        appendLe32(header, quint32(deviceMm.height()));
        QByteArray file = header + m_records;
        for (const quint32 v : {14u, 20u, 0u, 0u, 20u})
            appendLe32(file, v);
        return file;
    }

private:
    QByteArray m_records;
    int m_count = 0;
};

// A placeable Windows metafile with a bounding box in units per inch.
class WmfBuilder
{
public:
    // One record: its function and its 16-bit parameters.
    WmfBuilder &add(quint16 function, const QList<qint16> &params = {})
    {
        appendLe32(m_records, quint32(3 + params.size()));
        appendLe16(m_records, function);
        for (const qint16 param : params)
            appendLe16(m_records, quint16(param));
        return *this;
    }

    QByteArray finish(const QRect &box, quint16 unitsPerInch, quint16 objects = 16) const
    {
        QByteArray file;
        appendLe32(file, 0x9AC6CDD7);
        appendLe16(file, 0);
        for (const int v : {box.left(), box.top(), box.left() + box.width(), box.top() + box.height()})
            appendLe16(file, quint16(v));
        appendLe16(file, unitsPerInch);
        appendLe32(file, 0);
        quint16 checksum = 0;
        for (int i = 0; i < 10; ++i)
            checksum ^= qFromLittleEndian<quint16>(file.constData() + 2 * i);
        appendLe16(file, checksum);
        // META_HEADER
        for (const quint16 v : {quint16(1), quint16(9), quint16(0x300)})
            appendLe16(file, v);
        appendLe32(file, quint32(9 + m_records.size() / 2 + 3));
        appendLe16(file, objects);
        appendLe32(file, 0);
        appendLe16(file, 0);
        file += m_records;
        appendLe32(file, 3);
        appendLe16(file, 0);
        return file;
    }

private:
    QByteArray m_records;
};

inline void appendF32(QByteArray &out, float value)
{
    quint32 bits;
    std::memcpy(&bits, &value, sizeof bits);
    appendLe32(out, bits);
}

// EMF+ records, gathered into the body of one EMR_COMMENT (type 70).
class EmfPlusBuilder
{
public:
    EmfPlusBuilder &add(quint16 type, quint16 flags, const QByteArray &data = {})
    {
        QByteArray padded = data;
        while (padded.size() % 4)
            padded.append('\0');
        appendLe16(m_records, type);
        appendLe16(m_records, flags);
        appendLe32(m_records, quint32(padded.size() + 12));
        appendLe32(m_records, quint32(padded.size()));
        m_records += padded;
        return *this;
    }

    // The header: dual or EMF+ only, a video display of 96 dots an inch.
    EmfPlusBuilder &header(bool dual)
    {
        QByteArray data;
        for (const quint32 v : {0xDBC01002u, 1u, 96u, 96u})
            appendLe32(data, v);
        return add(0x4001, dual ? 1 : 0, data);
    }

    QByteArray comment() const
    {
        QByteArray body;
        appendLe32(body, quint32(m_records.size() + 4));
        appendLe32(body, 0x2B464D45); // "EMF+"
        return body + m_records;
    }

private:
    QByteArray m_records;
};

// The data of a FillRects record of one rectangle in an ARGB colour.
inline QByteArray plusFillRect(quint32 argb, const QRectF &rect)
{
    QByteArray data;
    appendLe32(data, argb);
    appendLe32(data, 1);
    for (const qreal v : {rect.x(), rect.y(), rect.width(), rect.height()})
        appendF32(data, float(v));
    return data;
}
