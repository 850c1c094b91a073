#include "wmfreader.h"

#include "metafilelimits.h"
#include "recorddata.h"

namespace {

constexpr quint32 PlaceableKey = 0x9AC6CDD7;
constexpr qsizetype PlaceableHeaderSize = 22;
constexpr qsizetype MetaHeaderSize = 18;
constexpr quint16 MetaEof = 0x0000;

// The checksum is the XOR of the ten words before it.
bool checksumRight(QByteArrayView data)
{
    const RecordData file(data);
    quint16 checksum = 0;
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
    return PlaceableHeaderSize + 2 * qint64(RecordData(head).u32(PlaceableHeaderSize + 6));
}

QString readPlaceableWmf(const QByteArray &data, qreal screenDpi, MetafileDocument &document,
                         const CancelFlag &cancel)
{
    if (!looksLikePlaceableWmf(data))
        return QStringLiteral("not a placeable Windows metafile");
    const RecordData file(data);
    if (!checksumRight(data))
        return QStringLiteral("the placeable header's checksum is wrong");

    const QRectF bounds = QRectF(QPointF(file.i16(6), file.i16(8)), QPointF(file.i16(10), file.i16(12)));
    const quint16 unitsPerInch = file.u16(14);
    if (unitsPerInch == 0 || bounds.width() == 0 || bounds.height() == 0)
        return QStringLiteral("the placeable header gives the picture no size");

    if (data.size() < PlaceableHeaderSize + MetaHeaderSize)
        return QStringLiteral("the metafile header is missing");
    const quint16 metaType = file.u16(PlaceableHeaderSize);
    const quint16 metaHeaderWords = file.u16(PlaceableHeaderSize + 2);
    if ((metaType != 1 && metaType != 2) || metaHeaderWords != MetaHeaderSize / 2)
        return QStringLiteral("the metafile header is damaged");

    const QSizeF natural(qAbs(bounds.width()) * screenDpi / unitsPerInch,
                         qAbs(bounds.height()) * screenDpi / unitsPerInch);
    document.format = MetafileFormat::Wmf;
    document.data = data;
    document.wmfBounds = bounds;
    document.frame = QRectF(QPointF(0, 0), natural);
    document.naturalSize = natural;
    document.pixelsPerMillimetre = QSizeF(screenDpi / 25.4, screenDpi / 25.4);
    document.handles = file.u16(PlaceableHeaderSize + 10);
    document.records.clear();

    // The header's size field is often wrong; the records alone decide.
    qint64 offset = PlaceableHeaderSize + MetaHeaderSize;
    const qint64 end = data.size();
    while (offset < end) {
        if (cancel.cancelled())
            return QStringLiteral("cancelled");
        if (end - offset < 6) {
            // A word or two of padding after the last record is common.
            break;
        }
        const quint32 words = file.u32(offset);
        const quint16 function = file.u16(offset + 4);
        if (words < 3 || words > (end - offset) / 2)
            return QStringLiteral("record %1 has a bad size").arg(document.records.size() + 1);
        if (function == MetaEof)
            return {};
        if (document.records.size() >= MaxMetafileRecords)
            return QStringLiteral("too many records");
        document.records.append({function, quint32(offset), words * 2});
        offset += qint64(words) * 2;
    }
    return {};
}
