#include "heifboxes.h"

#include "heifsource.h"

#include <QByteArray>

#include <optional>

namespace {

// Big-endian fields read in order from a box's payload; a read past the
// end sets failed and gives 0.
class Fields
{
public:
    explicit Fields(QByteArrayView data) : m_data(data) {}

    quint64 read(int bytes)
    {
        if (bytes < 0 || bytes > 8 || m_data.size() - m_at < bytes) {
            m_failed = true;
            m_at = m_data.size();
            return 0;
        }
        quint64 value = 0;
        for (int i = 0; i < bytes; ++i)
            value = value << 8 | quint8(m_data[m_at + i]);
        m_at += bytes;
        return value;
    }
    quint32 u8() { return quint32(read(1)); }
    quint32 u16() { return quint32(read(2)); }
    quint32 u32() { return quint32(read(4)); }
    void skip(qsizetype bytes)
    {
        if (bytes < 0 || m_data.size() - m_at < bytes) {
            m_failed = true;
            m_at = m_data.size();
        } else {
            m_at += bytes;
        }
    }
    QByteArrayView rest() const { return m_data.sliced(m_at); }
    bool failed() const { return m_failed; }
    bool atEnd() const { return m_at >= m_data.size(); }

private:
    QByteArrayView m_data;
    qsizetype m_at = 0;
    bool m_failed = false;
};

struct Box
{
    quint32 type = 0;
    QByteArrayView payload;
};

// A box's header: its type, and how long it and its header are.
struct BoxHeader
{
    quint32 type;
    qint64 size;
    qint64 headerBytes;
};

// The header at the start of bytes, of a box that may run on for at most
// available bytes; none when it claims more or is cut short.
std::optional<BoxHeader> readBoxHeader(QByteArrayView bytes, qint64 available)
{
    Fields header(bytes);
    quint64 size = header.u32();
    const quint32 type = header.u32();
    qint64 headerBytes = 8;
    if (size == 1) {
        size = header.read(8);
        headerBytes = 16;
    } else if (size == 0) {
        size = quint64(available);
    }
    if (header.failed() || size < quint64(headerBytes) || size > quint64(available))
        return std::nullopt;
    return BoxHeader{type, qint64(size), headerBytes};
}

// The boxes of data, front to back; stops at one the data cuts short.
class Boxes
{
public:
    explicit Boxes(QByteArrayView data) : m_data(data) {}
    bool next(Box &box)
    {
        const std::optional<BoxHeader> header = readBoxHeader(m_data.sliced(m_at), m_data.size() - m_at);
        if (!header)
            return false;
        box.type = header->type;
        box.payload = m_data.sliced(m_at + header->headerBytes, header->size - header->headerBytes);
        m_at += header->size;
        return true;
    }

private:
    QByteArrayView m_data;
    qsizetype m_at = 0;
};

// A full box's version; its flags into flags.
int fullBox(Fields &fields, quint32 *flags = nullptr)
{
    const quint32 word = fields.u32();
    if (flags)
        *flags = word & 0xffffff;
    return int(word >> 24);
}

bool readItemInfo(QByteArrayView payload, HeifMeta &meta)
{
    Fields fields(payload);
    const int version = fullBox(fields);
    fields.skip(version == 0 ? 2 : 4);
    Boxes entries(fields.rest());
    Box entry;
    while (entries.next(entry)) {
        if (entry.type != fourCc("infe"))
            continue;
        Fields infe(entry.payload);
        const int infeVersion = fullBox(infe);
        if (infeVersion < 2)
            continue;
        const quint32 id = infeVersion == 2 ? infe.u16() : infe.u32();
        infe.skip(2); // protection
        const quint32 type = infe.u32();
        if (infe.failed() || (meta.items.size() >= MaxHeifItems && !meta.items.contains(id)))
            return false;
        meta.items[id].type = type;
    }
    return true;
}

bool readLocations(QByteArrayView payload, qint64 fileSize, HeifMeta &meta)
{
    Fields fields(payload);
    const int version = fullBox(fields);
    if (version > 2)
        return false;
    const quint32 sizes = fields.u16();
    const int offsetSize = int(sizes >> 12), lengthSize = int(sizes >> 8 & 15), baseSize = int(sizes >> 4 & 15);
    const int indexSize = version >= 1 ? int(sizes & 15) : 0;
    const quint32 count = version < 2 ? fields.u16() : fields.u32();
    for (quint32 i = 0; i < count && !fields.failed(); ++i) {
        const quint32 id = version < 2 ? fields.u16() : fields.u32();
        int method = 0;
        if (version >= 1)
            method = int(fields.u16() & 15);
        fields.skip(2); // data reference
        const quint64 base = fields.read(baseSize);
        const quint32 extentCount = fields.u16();
        QList<HeifExtent> extents;
        for (quint32 e = 0; e < extentCount && !fields.failed(); ++e) {
            fields.read(indexSize);
            const quint64 offset = base + fields.read(offsetSize);
            const quint64 length = fields.read(lengthSize);
            const qint64 sourceSize = method == 0 ? fileSize : method == 1 ? meta.itemData.size() : -1;
            // A length of 0 means the rest of the source.
            if (sourceSize < 0 || offset > quint64(sourceSize) || length > quint64(sourceSize) - offset)
                return false;
            extents.append({qint64(offset), length ? qint64(length) : sourceSize - qint64(offset), method == 1});
        }
        if (meta.items.contains(id))
            meta.items[id].extents = std::move(extents);
    }
    return !fields.failed();
}

bool readReferences(QByteArrayView payload, HeifMeta &meta)
{
    Fields fields(payload);
    const int version = fullBox(fields);
    Boxes references(fields.rest());
    Box reference;
    while (references.next(reference)) {
        Fields ids(reference.payload);
        const quint32 from = version == 0 ? ids.u16() : ids.u32();
        const quint32 count = ids.u16();
        QList<quint32> to;
        for (quint32 i = 0; i < count && !ids.failed(); ++i)
            to.append(version == 0 ? ids.u16() : ids.u32());
        if (ids.failed())
            return false;
        if (reference.type == fourCc("dimg") && meta.items.contains(from))
            meta.items[from].tiles = to;
        else if (reference.type == fourCc("auxl"))
            for (const quint32 target : to)
                if (meta.items.contains(target))
                    meta.items[target].auxiliaries.append(from);
    }
    return true;
}

void applyProperty(const Box &property, HeifItem &item)
{
    Fields fields(property.payload);
    if (property.type == fourCc("hvcC")) {
        item.hvcC = property.payload;
    } else if (property.type == fourCc("ispe")) {
        fullBox(fields);
        const quint32 width = fields.u32(), height = fields.u32();
        if (!fields.failed() && width <= 1u << 30 && height <= 1u << 30)
            item.ispe = QSize(int(width), int(height));
    } else if (property.type == fourCc("irot")) {
        item.quarters = int(fields.u8() & 3);
        item.rotateFirst = item.mirror < 0;
    } else if (property.type == fourCc("clap")) {
        item.cropped = true;
    } else if (property.type == fourCc("imir")) {
        item.mirror = int(fields.u8() & 1);
    } else if (property.type == fourCc("auxC")) {
        fullBox(fields);
        const QByteArrayView rest = fields.rest();
        const qsizetype end = rest.indexOf('\0');
        item.auxType = end < 0 ? rest : rest.first(end);
    } else if (property.type == fourCc("colr")) {
        const quint32 kind = fields.u32();
        if (kind == fourCc("prof") || kind == fourCc("rICC")) {
            item.icc = fields.rest();
        } else if (kind == fourCc("nclx")) {
            HeifNclx nclx;
            nclx.primaries = int(fields.u16());
            nclx.transfer = int(fields.u16());
            nclx.matrix = int(fields.u16());
            nclx.fullRange = fields.u8() & 0x80;
            if (!fields.failed())
                item.nclx = nclx;
        }
    }
}

bool readProperties(QByteArrayView payload, HeifMeta &meta)
{
    QList<Box> properties;
    Boxes boxes(payload);
    Box box;
    QList<QByteArrayView> associations;
    while (boxes.next(box)) {
        if (box.type == fourCc("ipco")) {
            Boxes list(box.payload);
            Box property;
            while (list.next(property))
                properties.append(property);
        } else if (box.type == fourCc("ipma")) {
            associations.append(box.payload);
        }
    }
    for (const QByteArrayView ipma : associations) {
        Fields fields(ipma);
        quint32 flags = 0;
        const int version = fullBox(fields, &flags);
        const quint32 count = fields.u32();
        for (quint32 i = 0; i < count && !fields.failed(); ++i) {
            const quint32 id = version < 1 ? fields.u16() : fields.u32();
            const quint32 n = fields.u8();
            for (quint32 a = 0; a < n && !fields.failed(); ++a) {
                const quint32 index = (flags & 1) ? fields.u16() & 0x7fff : fields.u8() & 0x7f;
                if (index >= 1 && index <= quint32(properties.size()) && meta.items.contains(id))
                    applyProperty(properties[qsizetype(index) - 1], meta.items[id]);
            }
        }
        if (fields.failed())
            return false;
    }
    return true;
}

// The payload of the top-level meta box, read from the file alone; the
// boxes before it are stepped over by their headers (a handful in a real
// file).
QByteArray metaBox(const HeifSource &file)
{
    qint64 at = 0;
    for (int boxes = 0; boxes < 64 && at < file.size(); ++boxes) {
        const std::optional<BoxHeader> header =
            readBoxHeader(file.read(at, std::min<qint64>(16, file.size() - at)), file.size() - at);
        if (!header)
            return {};
        const qint64 payload = header->size - header->headerBytes;
        if (header->type == fourCc("meta"))
            return payload <= MaxHeifMetaBytes ? file.read(at + header->headerBytes, payload) : QByteArray();
        at += header->size;
    }
    return {};
}

} // namespace

std::optional<HeifMeta> readHeifMeta(const HeifSource &file)
{
    HeifMeta meta;
    meta.box = metaBox(file);
    if (meta.box.isEmpty())
        return std::nullopt;
    {
        Fields fields(meta.box);
        fullBox(fields);
        Box child;
        // The item data box first: locations may point into it.
        for (Boxes children(fields.rest()); children.next(child);)
            if (child.type == fourCc("idat"))
                meta.itemData = child.payload;
        bool ok = true;
        for (const quint32 type : {fourCc("pitm"), fourCc("iinf"), fourCc("iloc"), fourCc("iref"), fourCc("iprp")}) {
            for (Boxes children(fields.rest()); ok && children.next(child);) {
                if (child.type != type)
                    continue;
                if (type == fourCc("pitm")) {
                    Fields pitm(child.payload);
                    meta.primary = fullBox(pitm) == 0 ? pitm.u16() : pitm.u32();
                    ok = !pitm.failed();
                } else if (type == fourCc("iinf")) {
                    ok = readItemInfo(child.payload, meta);
                } else if (type == fourCc("iloc")) {
                    ok = readLocations(child.payload, file.size(), meta);
                } else if (type == fourCc("iref")) {
                    ok = readReferences(child.payload, meta);
                } else {
                    ok = readProperties(child.payload, meta);
                }
            }
        }
        if (!ok || !meta.items.contains(meta.primary))
            return std::nullopt;
    }
    return meta;
}

QByteArray itemData(const HeifMeta &meta, const HeifItem &item, const HeifSource &file, qint64 maxBytes)
{
    QByteArray data;
    for (const HeifExtent &extent : item.extents) {
        if (extent.length > maxBytes - data.size())
            return {};
        if (extent.inMeta) {
            data.append(meta.itemData.sliced(extent.offset, extent.length));
            continue;
        }
        const QByteArray part = file.read(extent.offset, extent.length);
        if (part.size() != extent.length)
            return {};
        data.append(part);
    }
    return data;
}
