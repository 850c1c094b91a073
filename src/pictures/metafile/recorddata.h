#pragma once

#include <QByteArrayView>
#include <QString>
#include <QtEndian>

#include <cstring>

// A bounds-checked view of one record's bytes. Every read names its offset
// from the record's start; a read that does not fit returns 0 and marks the
// record bad, so a record decoder reads its fields plainly and checks
// bad() once at the end instead of guarding every field.
class RecordData
{
public:
    // Where the rest of a record read only in part lies: its file, and
    // where the record starts in it and how long it is.
    struct FilePart
    {
        const QString *path = nullptr;
        qint64 recordOffset = 0;
        qint64 recordSize = 0;
    };

    RecordData() = default;
    explicit RecordData(QByteArrayView bytes, const FilePart *onFile = nullptr) : m_bytes(bytes), m_onFile(onFile) {}

    // For a record read only in part: where its other bytes are.
    const FilePart *onFile() const { return m_onFile; }

    qsizetype size() const { return m_bytes.size(); }
    bool bad() const { return m_bad; }
    void markBad() const { m_bad = true; }

    // True when count items of itemSize bytes fit from offset on. The
    // product is checked before it is formed.
    bool has(qint64 offset, qint64 count, qint64 itemSize = 1) const
    {
        return offset >= 0 && count >= 0 && itemSize >= 0 && offset <= m_bytes.size()
               && (itemSize == 0 || count <= (m_bytes.size() - offset) / itemSize);
    }

    // The same for a part the record must have: marks the record bad when
    // it does not fit.
    bool fits(qint64 offset, qint64 count, qint64 itemSize = 1) const
    {
        if (has(offset, count, itemSize))
            return true;
        m_bad = true;
        return false;
    }

    quint8 u8(qint64 offset) const { return read<quint8>(offset); }
    quint16 u16(qint64 offset) const { return read<quint16>(offset); }
    qint16 i16(qint64 offset) const { return read<qint16>(offset); }
    quint32 u32(qint64 offset) const { return read<quint32>(offset); }
    qint32 i32(qint64 offset) const { return read<qint32>(offset); }
    float f32(qint64 offset) const
    {
        const quint32 bits = u32(offset);
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

    // The bytes from offset on, length long (or to the end with -1); an empty
    // view, and a bad record, when they do not fit.
    QByteArrayView bytes(qint64 offset, qint64 length = -1) const
    {
        if (length < 0)
            length = offset >= 0 && offset <= m_bytes.size() ? m_bytes.size() - offset : 0;
        if (!fits(offset, length))
            return {};
        return m_bytes.sliced(offset, length);
    }

private:
    template<typename T>
    T read(qint64 offset) const
    {
        if (!fits(offset, 1, sizeof(T)))
            return T(0);
        return qFromLittleEndian<T>(m_bytes.data() + offset);
    }

    QByteArrayView m_bytes;
    const FilePart *m_onFile = nullptr;
    mutable bool m_bad = false;
};
