#include "emfreader.h"

#include "metafilelimits.h"
#include "recorddata.h"

namespace {

constexpr quint32 EmrHeader = 1;
constexpr quint32 EmrEof = 14;
constexpr quint32 EmfSignature = 0x464D4520; // " EMF"

// The header up to szlMillimeters; later fields are optional.
constexpr qsizetype MinimumHeaderSize = 88;

QRectF inclusiveRect(const RecordData &header, qint64 offset)
{
    const qreal left = header.i32(offset);
    const qreal top = header.i32(offset + 4);
    const qreal right = header.i32(offset + 8);
    const qreal bottom = header.i32(offset + 12);
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

} // namespace

bool looksLikeEmf(QByteArrayView data)
{
    const RecordData header(data);
    return data.size() >= MinimumHeaderSize && header.u32(0) == EmrHeader
           && header.u32(40) == EmfSignature;
}

qint64 emfDeclaredBytes(QByteArrayView head)
{
    return looksLikeEmf(head) ? qint64(RecordData(head).u32(48)) : -1;
}

QString readEmf(const QByteArray &data, MetafileDocument &document, const CancelFlag &cancel)
{
    if (!looksLikeEmf(data))
        return QStringLiteral("no enhanced metafile header");

    const RecordData file(data);
    const quint32 headerSize = file.u32(4);
    if (headerSize < MinimumHeaderSize || headerSize % 4 != 0 || headerSize > quint32(data.size()))
        return QStringLiteral("the header record has a bad size");
    const RecordData header(QByteArrayView(data).first(headerSize));

    // The reference device: its size in pixels and in millimetres gives the
    // resolution the frame (0.01 mm) is converted with.
    const qint32 devicePixelsX = header.i32(72), devicePixelsY = header.i32(76);
    const qint32 deviceMmX = header.i32(80), deviceMmY = header.i32(84);
    if (devicePixelsX <= 0 || devicePixelsY <= 0 || deviceMmX <= 0 || deviceMmY <= 0)
        return QStringLiteral("the header names no reference device");
    const QSizeF perMm(qreal(devicePixelsX) / deviceMmX, qreal(devicePixelsY) / deviceMmY);

    const QRectF frameMm = inclusiveRect(header, 24).normalized();
    QRectF frame(frameMm.left() * perMm.width() / 100, frameMm.top() * perMm.height() / 100,
                 frameMm.width() * perMm.width() / 100, frameMm.height() * perMm.height() / 100);
    if (frame.width() < 1 || frame.height() < 1) {
        // Some writers leave the frame empty; the bounds (device pixels,
        // both edges inside) are then the best we have.
        frame = inclusiveRect(header, 8).normalized().adjusted(0, 0, 1, 1);
        if (frame.width() <= 1 || frame.height() <= 1)
            return QStringLiteral("the header gives the picture no size");
    }

    document.format = MetafileFormat::Emf;
    document.data = data;
    document.frame = frame;
    document.naturalSize = frame.size();
    document.pixelsPerMillimetre = perMm;
    document.handles = header.u16(56);
    document.records.clear();

    // The header's own byte count is often wrong (files cut out of spool
    // files, or padded): the records alone decide.
    qint64 offset = headerSize;
    const qint64 end = data.size();
    while (offset < end) {
        if (cancel.cancelled())
            return QStringLiteral("cancelled");
        if (end - offset < 8)
            return QStringLiteral("the file ends inside a record");
        const quint32 type = file.u32(offset);
        const quint32 size = file.u32(offset + 4);
        if (size < 8 || size % 4 != 0 || size > end - offset)
            return QStringLiteral("record %1 has a bad size").arg(document.records.size() + 1);
        if (type == EmrEof)
            return {};
        if (document.records.size() >= MaxMetafileRecords)
            return QStringLiteral("too many records");
        document.records.append({type, quint32(offset), size});
        offset += size;
    }
    // Ending cleanly at a record boundary without EMR_EOF loses nothing.
    return {};
}
