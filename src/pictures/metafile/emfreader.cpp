#include "emfreader.h"

#include "bytesource.h"
#include "metafilelimits.h"
#include "metafilerecords.h"
#include "recorddata.h"

namespace {

constexpr quint32 EmrHeader = 1;
constexpr quint32 EmfSignature = 0x464D4520; // " EMF"

// The header up to szlMillimeters; later fields are optional. Its
// description and pixel format come to a few hundred bytes.
constexpr qsizetype MinimumHeaderSize = 88;
constexpr qint64 MaxHeaderBytes = qint64(1) << 20;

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

QString readEmf(ByteSource &file, MetafileDocument &document, const CancelFlag &cancel)
{
    // The header record: its first bytes give its size.
    QByteArray head(MinimumHeaderSize, Qt::Uninitialized);
    if (file.read(head.data(), head.size()) != head.size() || !looksLikeEmf(head))
        return QStringLiteral("no enhanced metafile header");
    const quint32 headerSize = RecordData(head).u32(4);
    if (headerSize < MinimumHeaderSize || headerSize % 4 != 0 || headerSize > file.size()
        || headerSize > MaxHeaderBytes)
        return QStringLiteral("the header record has a bad size");
    head.resize(headerSize);
    if (file.read(head.data() + MinimumHeaderSize, headerSize - MinimumHeaderSize) != headerSize - MinimumHeaderSize)
        return QStringLiteral("the header record has a bad size");
    const RecordData header(head);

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
    document.frame = frame;
    document.naturalSize = frame.size();
    document.pixelsPerMillimetre = perMm;
    document.handles = header.u16(56);
    document.recordsStart = headerSize;
    document.size = file.size();

    // The header's own byte count is often wrong (files cut out of spool
    // files, or padded): the records alone decide. Ending cleanly at a
    // record boundary without EMR_EOF loses nothing.
    MetafileRecords records(MetafileFormat::Emf, file, file.size());
    quint32 type = 0;
    qint64 size = 0;
    while (records.skip(type, size)) {
        if (cancel.cancelled())
            return QStringLiteral("cancelled");
    }
    if (!records.error().isEmpty())
        return records.error();
    if (!records.endRecordMet() && file.position() < file.size())
        return QStringLiteral("the file ends inside a record");
    document.recordCount = records.count();
    return {};
}

QString readEmf(const QByteArray &data, MetafileDocument &document, const CancelFlag &cancel)
{
    MemoryByteSource source(data);
    const QString error = readEmf(source, document, cancel);
    if (error.isEmpty())
        document.data = data;
    return error;
}
