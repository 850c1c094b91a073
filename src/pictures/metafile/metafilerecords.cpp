/*
 * Walks a metafile's records one by one, either from a byte source with a given end offset or from
 * a document whose bytes are held in memory or on file. header reads and checks each record's type
 * and size, stops at the end record and caps the record count. skip steps over the record's body,
 * and next hands the record out as RecordData. Once an error is set, every later call returns
 * false. Memory records are slices of the document's data, while file records are copied into one
 * buffer reused on each call, so a record lasts only until the next call.
 */
#include "metafilerecords.h"

#include "bytesource.h"
#include "metafilelimits.h"

#include <QtEndian>

namespace {

constexpr quint32 EmrEof = 14;
constexpr quint16 MetaEof = 0x0000;

// Records that carry a bitmap's pixels after their fields: EMF's block
// transfers, DIB records and pattern brushes, and WMF's DIB records.
bool carriesPixels(MetafileFormat format, quint32 type)
{
    // EMF records are matched by type number; any other format is treated as WMF and matched by
    // function number.
    if (format == MetafileFormat::Emf) {
        switch (type) {
        case 76: case 77: case 78: case 79: case 80: case 81: // BitBlt .. StretchDIBits
        case 93: case 94: // CreateMonoBrush, CreateDIBPatternBrushPt
        case 114: case 116: // AlphaBlend, TransparentBlt
            return true;
        default:
            return false;
        }
    }
    switch (type) {
    case 0x0940: case 0x0B41: case 0x0D33: case 0x0F43: case 0x0142:
        return true;
    default:
        return false;
    }
}

} // namespace

MetafileRecords::MetafileRecords(MetafileFormat format, ByteSource &source, qint64 end)
    : m_format(format), m_source(&source), m_end(end)
{
}

MetafileRecords::MetafileRecords(const MetafileDocument &document)
    : m_format(document.format), m_source(nullptr), m_end(document.size), m_path(document.path)
{
    if (document.path.isEmpty()) {
        // The data may hold more than size bytes, so the view is cut to the smaller of the two,
        // and records never reach past either.
        m_memory = QByteArrayView(document.data).first(std::min<qint64>(document.size, document.data.size()));
        m_owned = std::make_unique<MemoryByteSource>(m_memory);
    } else {
        auto file = std::make_unique<FileByteSource>(document.path);
        if (!file->ok())
            m_error = file->error();
        m_owned = std::move(file);
    }
    m_source = m_owned.get();
    // Records start after the file's header. A failed skip sets this error only when opening the
    // file has not already set one.
    if (!m_source->skip(document.recordsStart) && m_error.isEmpty())
        m_error = QStringLiteral("the file is shorter than it was");
}

MetafileRecords::~MetafileRecords() = default;

// The next record's type and size, its size checked against the data.
bool MetafileRecords::header(quint32 &type, qint64 &size)
{
    if (!m_error.isEmpty())
        return false;
    const qint64 offset = m_source->position();
    const int headerBytes = m_format == MetafileFormat::Emf ? 8 : 6;
    // Too few bytes for a header ends the walk without an error, and m_endMet stays false.
    if (m_end - offset < headerBytes) {
        // A word or two of padding after the last record is common, and a
        // file may end after a record without its end record.
        return false;
    }
    uchar bytes[8];
    if (m_source->read(reinterpret_cast<char *>(bytes), headerBytes) != headerBytes) {
        m_error = m_source->error().isEmpty() ? QStringLiteral("the file is shorter than it was") : m_source->error();
        return false;
    }
    const RecordData fields(QByteArrayView(bytes, headerBytes));
    if (m_format == MetafileFormat::Emf) {
        type = fields.u32(0);
        size = fields.u32(4);
        // EMF sizes count bytes, header included, in whole multiples of four. At offset 100 with
        // m_end 200, a size of 104 is refused.
        if (size < 8 || size % 4 != 0 || size > m_end - offset) {
            m_error = QStringLiteral("record %1 has a bad size").arg(m_count + 1);
            return false;
        }
        if (type == EmrEof) {
            m_endMet = true;
            return false;
        }
    } else {
        // WMF sizes count 16-bit words, so 3 words make 6 bytes, the header alone.
        size = qint64(fields.u32(0)) * 2;
        type = fields.u16(4);
        if (size < 6 || size > m_end - offset) {
            m_error = QStringLiteral("record %1 has a bad size").arg(m_count + 1);
            return false;
        }
        if (type == MetaEof) {
            m_endMet = true;
            return false;
        }
    }
    // This is checked after the end record, so the end record never counts toward the cap.
    if (m_count >= MaxMetafileRecords) {
        m_error = QStringLiteral("too many records");
        return false;
    }
    ++m_count;
    return true;
}

bool MetafileRecords::skip(quint32 &type, qint64 &size)
{
    const int headerBytes = m_format == MetafileFormat::Emf ? 8 : 6;
    if (!header(type, size))
        return false;
    if (!m_source->skip(size - headerBytes)) {
        m_error = QStringLiteral("the file is shorter than it was");
        return false;
    }
    return true;
}

bool MetafileRecords::next(quint32 &type, RecordData &record)
{
    const int headerBytes = m_format == MetafileFormat::Emf ? 8 : 6;
    // The offset is taken before the header is read, because a record's bytes start with its
    // header.
    const qint64 offset = m_source->position();
    qint64 size = 0;
    if (!header(type, size))
        return false;
    if (!m_memory.isNull()) {
        // header has already checked size against m_end, which the constructor cut to the data, so
        // this slice lies inside m_memory.
        m_source->skip(size - headerBytes);
        record = RecordData(m_memory.sliced(offset, size));
        return true;
    }
    // From the file: the whole record, or of a large bitmap record its
    // first megabyte, the rest left on file.
    const bool inPart = size > BigRecordBytes && carriesPixels(m_format, type);
    const qint64 kept = inPart ? BigRecordBytes : size;
    m_buffer.resize(kept);
    // The header as read: the record's bytes start with it.
    if (m_format == MetafileFormat::Emf) {
        qToLittleEndian<quint32>(type, m_buffer.data());
        qToLittleEndian<quint32>(quint32(size), m_buffer.data() + 4);
    } else {
        qToLittleEndian<quint32>(quint32(size / 2), m_buffer.data());
        qToLittleEndian<quint16>(quint16(type), m_buffer.data() + 4);
    }
    if (m_source->read(m_buffer.data() + headerBytes, kept - headerBytes) != kept - headerBytes
        || (inPart && !m_source->skip(size - kept))) {
        m_error = QStringLiteral("the file is shorter than it was");
        return false;
    }
    // m_part keeps the path, offset and full size so the record's bytes past the kept part can be
    // read from the file. The next call overwrites it.
    m_part = {&m_path, offset, size};
    record = RecordData(QByteArrayView(m_buffer), inPart ? &m_part : nullptr);
    return true;
}
