#include "heicwriter.h"

#include "heif/heifboxes.h"
#include "heif/heifsource.h"

#include <libheif/heif.h>

#include <QFile>
#include <QPainter>

#include <cstring>

namespace {

heif_error appendBytes(heif_context *, const void *data, size_t size, void *userdata)
{
    static_cast<QByteArray *>(userdata)->append(static_cast<const char *>(data), qsizetype(size));
    return {heif_error_Ok, heif_suberror_Unspecified, ""};
}

// ISO base media boxes, written big-endian.
class BoxWriter
{
public:
    void u8(quint32 v) { m_bytes.append(char(v)); }
    void u16(quint32 v) { u8(v >> 8), u8(v); }
    void u32(quint32 v) { u16(v >> 16), u16(v); }
    void type(const char *fourCc) { m_bytes.append(fourCc, 4); }
    void bytes(QByteArrayView data) { m_bytes.append(data); }
    // Starts a box; end closes the last one started.
    void begin(const char *fourCc)
    {
        m_open.append(m_bytes.size());
        u32(0);
        type(fourCc);
    }
    void beginFull(const char *fourCc, int version, quint32 flags)
    {
        begin(fourCc);
        u32(quint32(version) << 24 | flags);
    }
    void end()
    {
        const qsizetype start = m_open.takeLast();
        const quint32 size = quint32(m_bytes.size() - start);
        for (int i = 0; i < 4; ++i)
            m_bytes[start + i] = char(size >> (24 - 8 * i));
    }
    qsizetype size() const { return m_bytes.size(); }
    QByteArray &data() { return m_bytes; }

private:
    QByteArray m_bytes;
    QList<qsizetype> m_open;
};

struct EncodedTile
{
    QByteArray hvcC;
    QByteArray data;
};

} // namespace

QByteArray encodeHeic(const QImage &picture, int quality)
{
    QByteArray out;
    heif_context *context = heif_context_alloc();
    heif_encoder *encoder = nullptr;
    heif_image *heif = nullptr;
    bool ok = heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder).code == heif_error_Ok
              && heif_image_create(picture.width(), picture.height(), heif_colorspace_RGB,
                                   heif_chroma_interleaved_RGB, &heif).code == heif_error_Ok
              && heif_image_add_plane(heif, heif_channel_interleaved, picture.width(), picture.height(), 8).code
                     == heif_error_Ok;
    if (ok) {
        int stride = 0;
        uint8_t *plane = heif_image_get_plane(heif, heif_channel_interleaved, &stride);
        for (int y = 0; y < picture.height(); ++y)
            std::memcpy(plane + qint64(y) * stride, picture.constScanLine(y), size_t(picture.width()) * 3);
        heif_encoder_set_lossy_quality(encoder, quality);
        heif_writer writer{1, appendBytes};
        ok = heif_context_encode_image(context, heif, encoder, nullptr, nullptr).code == heif_error_Ok
             && heif_context_write(context, &writer, &out).code == heif_error_Ok;
    }
    if (heif)
        heif_image_release(heif);
    if (encoder)
        heif_encoder_release(encoder);
    heif_context_free(context);
    return ok ? out : QByteArray();
}

QString writeHeicGrid(const QImage &picture, int tile, int quality, const QString &path)
{
    const int columns = (picture.width() + tile - 1) / tile, rows = (picture.height() + tile - 1) / tile;
    if (columns > 256 || rows > 256 || picture.width() > 65535 || picture.height() > 65535)
        return QStringLiteral("too many tiles for a grid");
    QList<EncodedTile> tiles;
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            QImage part(tile, tile, QImage::Format_RGB888);
            part.fill(Qt::black);
            QPainter painter(&part);
            painter.drawImage(QPoint(0, 0), picture, QRect(column * tile, row * tile, tile, tile));
            painter.end();
            const QByteArray file = encodeHeic(part, quality);
            const MemoryHeifSource source(file);
            const std::optional<HeifMeta> meta = readHeifMeta(source);
            if (!meta)
                return QStringLiteral("libheif's tile could not be read back");
            const HeifItem &item = meta->items[meta->primary];
            const EncodedTile encoded{item.hvcC.toByteArray(), itemData(*meta, item, source, file.size())};
            tiles.append(encoded);
        }
    }

    // Item 1 is the grid; items 2 on are its tiles, hidden.
    const int count = int(tiles.size());
    BoxWriter out;
    out.begin("ftyp");
    out.type("heic");
    out.u32(0);
    out.type("mif1");
    out.type("heic");
    out.end();
    out.beginFull("meta", 0, 0);
    out.beginFull("hdlr", 0, 0);
    out.u32(0);
    out.type("pict");
    out.u32(0), out.u32(0), out.u32(0), out.u8(0);
    out.end();
    out.beginFull("pitm", 0, 0);
    out.u16(1);
    out.end();
    out.beginFull("iinf", 0, 0);
    out.u16(quint32(count + 1));
    for (int id = 1; id <= count + 1; ++id) {
        out.beginFull("infe", 2, id == 1 ? 0 : 1);
        out.u16(quint32(id));
        out.u16(0);
        out.type(id == 1 ? "grid" : "hvc1");
        out.u8(0);
        out.end();
    }
    out.end();
    // The data offsets are filled in once the meta box's size is known.
    out.beginFull("iloc", 0, 0);
    out.u16(0x4400);
    out.u16(quint32(count + 1));
    QList<qsizetype> offsetFields;
    const QByteArray grid = [&] {
        BoxWriter g;
        g.u8(0), g.u8(0), g.u8(quint32(rows - 1)), g.u8(quint32(columns - 1));
        g.u16(quint32(picture.width())), g.u16(quint32(picture.height()));
        return g.data();
    }();
    QList<qsizetype> lengths{grid.size()};
    for (const EncodedTile &encoded : tiles)
        lengths.append(encoded.data.size());
    for (int id = 1; id <= count + 1; ++id) {
        out.u16(quint32(id));
        out.u16(0);
        out.u16(1);
        offsetFields.append(out.size());
        out.u32(0);
        out.u32(quint32(lengths[id - 1]));
    }
    out.end();
    out.beginFull("iref", 0, 0);
    out.begin("dimg");
    out.u16(1);
    out.u16(quint32(count));
    for (int id = 2; id <= count + 1; ++id)
        out.u16(quint32(id));
    out.end();
    out.end();
    out.begin("iprp");
    out.begin("ipco");
    out.beginFull("ispe", 0, 0); // 1: the picture's size
    out.u32(quint32(picture.width()));
    out.u32(quint32(picture.height()));
    out.end();
    out.beginFull("ispe", 0, 0); // 2: a tile's
    out.u32(quint32(tile));
    out.u32(quint32(tile));
    out.end();
    for (const EncodedTile &encoded : tiles) { // 3 on: each tile's configuration
        out.begin("hvcC");
        out.bytes(encoded.hvcC);
        out.end();
    }
    out.end();
    out.beginFull("ipma", 0, 1); // 16-bit property indices
    out.u32(quint32(count + 1));
    out.u16(1);
    out.u8(1);
    out.u16(1);
    for (int id = 2; id <= count + 1; ++id) {
        out.u16(quint32(id));
        out.u8(2);
        out.u16(0x8000 | quint32(id + 1));
        out.u16(2);
    }
    out.end();
    out.end();
    out.end(); // meta

    out.begin("mdat");
    qsizetype at = out.size();
    for (int id = 1; id <= count + 1; ++id) {
        const qsizetype field = offsetFields[id - 1];
        for (int i = 0; i < 4; ++i)
            out.data()[field + i] = char(quint32(at) >> (24 - 8 * i));
        at += lengths[id - 1];
    }
    out.bytes(grid);
    for (const EncodedTile &encoded : tiles)
        out.bytes(encoded.data);
    out.end();

    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(out.data()) != out.size())
        return QStringLiteral("cannot write %1").arg(path);
    return {};
}
