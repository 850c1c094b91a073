/*
 * Checks and reads the headers of a placeable Windows metafile, then walks its records without
 * playing them. wmfDeclaredBytes and readPlaceableWmf both require the key and a matching
 * checksum. readPlaceableWmf then validates the metafile header and fills the document's frame and
 * natural size from the placeable bounds and units per inch. It counts the records through
 * MetafileRecords, checking the cancel flag on each. The in-memory overload wraps the bytes in a
 * MemoryByteSource and stores them in the document only when reading succeeds.
 */
#include "wmfreader.h"

#include "bytesource.h"
#include "metafilelimits.h"
#include "metafilerecords.h"
#include "recorddata.h"

#include <algorithm>

namespace {

// The 22-byte placeable header comes first, followed by the 18-byte metafile header.
constexpr quint32 PlaceableKey = 0x9AC6CDD7;
constexpr qsizetype PlaceableHeaderSize = 22;
constexpr qsizetype MetaHeaderSize = 18;

// The checksum is the XOR of the ten words before it.
bool checksumRight(QByteArrayView data)
{
    const RecordData file(data);
    quint16 checksum = 0;
    // The ten words cover the key, handle, bounds, units per inch and reserved words; the checksum
    // itself is word 10, at byte 20.
    for (int word = 0; word < 10; ++word)
        checksum ^= file.u16(2 * word);
    return checksum == file.u16(20);
}

} // namespace

bool looksLikePlaceableWmf(QByteArrayView data)
{
    return data.size() >= PlaceableHeaderSize && RecordData(data).u32(0) == PlaceableKey;
}

qint64 wmfDeclaredBytes(QByteArrayView head)
{
    if (!looksLikePlaceableWmf(head) || !checksumRight(head) || head.size() < PlaceableHeaderSize + MetaHeaderSize)
        return -1;
    // The metafile's size in words is a 32-bit field 6 bytes into its header. For example, 1000
    // words gives 22 + 2000 = 2022 bytes.
    return PlaceableHeaderSize + 2 * qint64(RecordData(head).u32(PlaceableHeaderSize + 6));
}

QString readPlaceableWmf(ByteSource &file, qreal screenDpi, MetafileDocument &document, const CancelFlag &cancel)
{
    QByteArray head(PlaceableHeaderSize + MetaHeaderSize, Qt::Uninitialized);
    // A short read truncates head, so the checks below see only bytes actually read. A negative
    // result counts as none.
    head.truncate(std::max<qint64>(0, file.read(head.data(), head.size())));
    if (!looksLikePlaceableWmf(head))
        return QStringLiteral("not a placeable Windows metafile");
    const RecordData header(head);
    if (!checksumRight(head))
        return QStringLiteral("the placeable header's checksum is wrong");

    // Bounds are left, top, right and bottom at bytes 6 to 12; units per inch is at byte 14.
    const QRectF bounds = QRectF(QPointF(header.i16(6), header.i16(8)), QPointF(header.i16(10), header.i16(12)));
    const quint16 unitsPerInch = header.u16(14);
    if (unitsPerInch == 0 || bounds.width() == 0 || bounds.height() == 0)
        return QStringLiteral("the placeable header gives the picture no size");

    if (head.size() < PlaceableHeaderSize + MetaHeaderSize)
        return QStringLiteral("the metafile header is missing");
    const quint16 metaType = header.u16(PlaceableHeaderSize);
    const quint16 metaHeaderWords = header.u16(PlaceableHeaderSize + 2);
    // The type must be 1 or 2, and the header must give its own size as 9 words.
    if ((metaType != 1 && metaType != 2) || metaHeaderWords != MetaHeaderSize / 2)
        return QStringLiteral("the metafile header is damaged");

    // For example, bounds 1440 units wide at 1440 units per inch and 96 dpi give 96 pixels. qAbs
    // accepts reversed bounds.
    const QSizeF natural(qAbs(bounds.width()) * screenDpi / unitsPerInch,
                         qAbs(bounds.height()) * screenDpi / unitsPerInch);
    document.format = MetafileFormat::Wmf;
    document.wmfBounds = bounds;
    document.frame = QRectF(QPointF(0, 0), natural);
    document.naturalSize = natural;
    document.pixelsPerMillimetre = QSizeF(screenDpi / 25.4, screenDpi / 25.4);
    document.handles = header.u16(PlaceableHeaderSize + 10);
    document.recordsStart = PlaceableHeaderSize + MetaHeaderSize;
    document.size = file.size();

    // The header's size field is often wrong; the records alone decide. A
    // word or two of padding after the last record is common.
    MetafileRecords records(MetafileFormat::Wmf, file, file.size());
    quint32 function = 0;
    qint64 size = 0;
    // Records are only skipped here, for their count and any error. The cancel flag is checked
    // after each one.
    while (records.skip(function, size)) {
        if (cancel.cancelled())
            return QStringLiteral("cancelled");
    }
    if (!records.error().isEmpty())
        return records.error();
    document.recordCount = records.count();
    return {};
}

QString readPlaceableWmf(const QByteArray &data, qreal screenDpi, MetafileDocument &document,
                         const CancelFlag &cancel)
{
    MemoryByteSource source(data);
    const QString error = readPlaceableWmf(source, screenDpi, document, cancel);
    if (error.isEmpty())
        document.data = data;
    return error;
}
