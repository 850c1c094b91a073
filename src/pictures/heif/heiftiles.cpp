#include "heiftiles.h"

#include "colour/colourprofile.h"
#include "heifboxes.h"
#include "heifsource.h"
#include "heiftransform.h"
#include "heldsize.h"
#include "picturelimits.h"
#include "picturerows.h"

#include <libde265/de265.h>

#include <QList>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// The most pixels of a picture stored as one HEVC image: the decoder holds
// it whole (one and a half bytes a pixel at 8 bits).
constexpr qint64 MaxSingleImagePixels = 64'000'000;
// The most data a tile (or a single image) may have: far past any real
// one, and what the file itself may be at most.
constexpr qint64 MaxTileBytes = qint64(256) << 20;
// The most tiles a grid may have: its rows and columns are stored in a
// byte each.
constexpr qsizetype MaxGridTiles = 256 * 256;

// libde265 counts its decoders to set up and free its shared tables: made
// and freed one at a time, whichever thread does it.
std::mutex &decoderCount()
{
    static std::mutex mutex;
    return mutex;
}

struct DecoderFree
{
    void operator()(de265_decoder_context *decoder) const
    {
        const std::lock_guard lock(decoderCount());
        de265_free_decoder(decoder);
    }
};
using HevcDecoder = std::unique_ptr<de265_decoder_context, DecoderFree>;

HevcDecoder newDecoder()
{
    const std::lock_guard lock(decoderCount());
    return HevcDecoder(de265_new_decoder());
}

struct HevcConfig
{
    int lengthBytes = 4;
    QList<QByteArrayView> parameterSets;
    QSize coded; // the size its sequence parameter set gives the picture
};

// The bits of a NAL unit's payload, its emulation prevention bytes left out.
class NalBits
{
public:
    explicit NalBits(QByteArrayView nal)
    {
        int zeros = 0;
        for (const char c : nal) {
            const auto byte = quint8(c);
            if (zeros >= 2 && byte == 3) {
                zeros = 0;
                continue;
            }
            zeros = byte == 0 ? zeros + 1 : 0;
            m_bytes.append(char(byte));
        }
    }
    quint32 bits(int count)
    {
        quint32 value = 0;
        for (int i = 0; i < count; ++i) {
            const qsizetype byte = m_at >> 3;
            if (byte >= m_bytes.size()) {
                m_failed = true;
                return 0;
            }
            value = value << 1 | ((quint8(m_bytes[byte]) >> (7 - (m_at & 7))) & 1);
            ++m_at;
        }
        return value;
    }
    void skip(int count) { bits(count); }
    quint32 unsignedGolomb()
    {
        int zeros = 0;
        while (bits(1) == 0 && !m_failed)
            if (++zeros > 31) {
                m_failed = true;
                return 0;
            }
        return zeros ? (quint32(1) << zeros) - 1 + bits(zeros) : 0;
    }
    bool failed() const { return m_failed; }

private:
    QByteArray m_bytes;
    qint64 m_at = 0;
    bool m_failed = false;
};

// The picture size a sequence parameter set gives, read before anything is
// decoded, so that a tile claiming more than its share is refused.
QSize codedSize(QByteArrayView sps)
{
    NalBits bits(sps);
    bits.skip(16 + 4); // NAL header, video parameter set
    const int subLayers = int(bits.bits(3));
    bits.skip(1 + 96); // nesting, the general profile, tier and level
    int profileBits = 0;
    for (int i = 0; i < subLayers; ++i) {
        const bool profile = bits.bits(1), level = bits.bits(1);
        profileBits += (profile ? 88 : 0) + (level ? 8 : 0);
    }
    if (subLayers > 0)
        bits.skip(2 * (8 - subLayers));
    bits.skip(profileBits);
    bits.unsignedGolomb(); // its own id
    if (bits.unsignedGolomb() == 3)
        bits.skip(1);
    const quint32 width = bits.unsignedGolomb(), height = bits.unsignedGolomb();
    if (bits.failed() || width == 0 || height == 0 || width > 1u << 16 || height > 1u << 16)
        return {};
    return QSize(int(width), int(height));
}

std::optional<HevcConfig> readHevcConfig(QByteArrayView hvcC)
{
    if (hvcC.size() < 23)
        return std::nullopt;
    const auto byte = [&hvcC](qsizetype at) { return int(quint8(hvcC[at])); };
    HevcConfig config;
    config.lengthBytes = (byte(21) & 3) + 1;
    const int arrays = byte(22);
    qsizetype at = 23;
    for (int a = 0; a < arrays; ++a) {
        if (hvcC.size() - at < 3)
            return std::nullopt;
        const int count = byte(at + 1) << 8 | byte(at + 2);
        at += 3;
        for (int n = 0; n < count; ++n) {
            if (hvcC.size() - at < 2)
                return std::nullopt;
            const int length = byte(at) << 8 | byte(at + 1);
            at += 2;
            if (hvcC.size() - at < length)
                return std::nullopt;
            const QByteArrayView set = hvcC.sliced(at, length);
            config.parameterSets.append(set);
            if (length >= 2 && ((quint8(set[0]) >> 1) & 0x3f) == 33 && config.coded.isEmpty())
                config.coded = codedSize(set);
            at += length;
        }
    }
    if (config.coded.isEmpty())
        return std::nullopt;
    return config;
}

// A tile decoded: its decoder holds the picture.
struct DecodedTile
{
    HevcDecoder decoder;
    const de265_image *image = nullptr;
};

DecodedTile decodeTile(const HevcConfig &config, QByteArrayView data)
{
    DecodedTile result;
    result.decoder = newDecoder();
    de265_decoder_context *decoder = result.decoder.get();
    if (!decoder)
        return result;
    int units = 0;
    for (const QByteArrayView set : config.parameterSets) {
        de265_push_NAL(decoder, set.data(), int(set.size()), 0, nullptr);
        ++units;
    }
    // The tile's data: NAL units, each after its length (the decoder
    // copies them).
    qsizetype at = 0;
    while (data.size() - at >= config.lengthBytes) {
        qint64 length = 0;
        for (int i = 0; i < config.lengthBytes; ++i)
            length = length << 8 | quint8(data[at + i]);
        at += config.lengthBytes;
        if (length > data.size() - at)
            return result;
        de265_push_NAL(decoder, data.data() + at, int(length), 0, nullptr);
        at += qsizetype(length);
        ++units;
    }
    if (!de265_isOK(de265_flush_data(decoder)))
        return result;
    // Each call decodes a unit or puts out a picture; the decoder says
    // there is more while a picture waits to be taken, so the loop ends at
    // the first picture, and in any case once every unit had its turn.
    int more = 1;
    for (int turns = 2 * units + 16; more && turns > 0; --turns) {
        const de265_error error = de265_decode(decoder, &more);
        if ((result.image = de265_get_next_picture(decoder)))
            break;
        if (error == DE265_ERROR_WAITING_FOR_INPUT_DATA || !de265_isOK(error))
            break;
    }
    return result;
}

// YCbCr to RGB by the matrix of Kr and Kb, in full or studio range, in
// fixed point with 16 fraction bits.
class YcbcrToRgb
{
public:
    YcbcrToRgb(int matrix, bool fullRange) : m_identity(matrix == 0)
    {
        double kr = 0.299, kb = 0.114; // BT.601, what HEIC writers mostly mean
        if (matrix == 1) {
            kr = 0.2126;
            kb = 0.0722;
        } else if (matrix == 9 || matrix == 10) {
            kr = 0.2627;
            kb = 0.0593;
        }
        const double kg = 1 - kr - kb;
        const double luma = fullRange ? 1.0 : 255.0 / 219.0, chroma = fullRange ? 1.0 : 255.0 / 224.0;
        m_yScale = fixed(luma);
        m_yOffset = fullRange ? 0 : 16;
        m_crToR = fixed(2 * (1 - kr) * chroma);
        m_cbToB = fixed(2 * (1 - kb) * chroma);
        m_crToG = fixed(2 * kr * (1 - kr) / kg * chroma);
        m_cbToG = fixed(2 * kb * (1 - kb) / kg * chroma);
    }

    QRgb operator()(int y, int cb, int cr) const
    {
        if (m_identity)
            return qRgb(cr, y, cb);
        const int luma = (y - m_yOffset) * m_yScale + (1 << 15);
        cb -= 128;
        cr -= 128;
        return qRgb(clamp((luma + cr * m_crToR) >> 16), clamp((luma - cr * m_crToG - cb * m_cbToG) >> 16),
                    clamp((luma + cb * m_cbToB) >> 16));
    }

private:
    static int fixed(double value) { return int(std::lround(value * 65536)); }
    static int clamp(int value) { return std::clamp(value, 0, 255); }

    bool m_identity;
    int m_yScale = 0, m_yOffset = 0, m_crToR = 0, m_cbToB = 0, m_crToG = 0, m_cbToG = 0;
};

// One plane of a decoded tile, read as 8-bit samples.
class Plane
{
public:
    Plane(const de265_image *image, int channel)
    {
        m_data = de265_get_image_plane(image, channel, &m_stride);
        m_width = de265_get_image_width(image, channel);
        m_height = de265_get_image_height(image, channel);
        const int bits = de265_get_bits_per_pixel(image, channel);
        m_wide = bits > 8;
        m_shift = std::max(0, bits - 8);
    }
    bool ok() const { return m_data && m_width > 0 && m_height > 0 && m_shift <= 8; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    int at(int x, int y) const
    {
        const uint8_t *row = m_data + qint64(y) * m_stride;
        if (!m_wide)
            return row[x];
        return (row[2 * x] | row[2 * x + 1] << 8) >> m_shift;
    }

private:
    const uint8_t *m_data = nullptr;
    int m_stride = 0, m_width = 0, m_height = 0, m_shift = 0;
    bool m_wide = false;
};

ScaledDecodeResult failed(const char *why)
{
    return ScaledDecodeResult::failure(QString::fromLatin1(why));
}

bool isAlpha(QByteArrayView auxType)
{
    return auxType.endsWith("auxid:1") || auxType.endsWith(":alpha");
}

} // namespace

std::optional<ScaledDecodeResult> decodeHeicTiles(const HeifSource &file, QSize cover, const CancelFlag &cancel)
{
    const std::optional<HeifMeta> meta = readHeifMeta(file);
    if (!meta)
        return std::nullopt;
    const HeifItem &primary = meta->items[meta->primary];
    if (primary.cropped)
        return std::nullopt;
    for (const quint32 auxiliary : primary.auxiliaries)
        if (isAlpha(meta->items.value(auxiliary).auxType))
            return std::nullopt;

    // The tiles, row by row, and the picture's size.
    QList<const HeifItem *> tiles;
    int rows = 1, columns = 1;
    QSize size;
    if (primary.type == fourCc("grid")) {
        const QByteArray grid = itemData(*meta, primary, file, 64);
        if (grid.size() < 8 || quint8(grid[0]) != 0)
            return std::nullopt;
        const auto byte = [&grid](int at) { return quint32(quint8(grid[at])); };
        rows = int(byte(2)) + 1;
        columns = int(byte(3)) + 1;
        if (byte(1) & 1) {
            if (grid.size() < 12)
                return std::nullopt;
            size = QSize(int(qMin(byte(4) << 24 | byte(5) << 16 | byte(6) << 8 | byte(7), 1u << 30)),
                         int(qMin(byte(8) << 24 | byte(9) << 16 | byte(10) << 8 | byte(11), 1u << 30)));
        } else {
            size = QSize(int(byte(4) << 8 | byte(5)), int(byte(6) << 8 | byte(7)));
        }
        if (primary.tiles.size() != qsizetype(rows) * columns || primary.tiles.size() > MaxGridTiles)
            return std::nullopt;
        for (const quint32 id : primary.tiles) {
            const auto tile = meta->items.constFind(id);
            if (tile == meta->items.cend() || tile->type != fourCc("hvc1") || tile->hvcC.isEmpty())
                return std::nullopt;
            tiles.append(&*tile);
        }
    } else if (primary.type == fourCc("hvc1") && !primary.hvcC.isEmpty()) {
        tiles.append(&primary);
        size = primary.ispe;
    } else {
        return std::nullopt;
    }
    if (size.isEmpty())
        return failed("the picture has no size");
    if (qint64(size.width()) * size.height() > MaxPicturePixels)
        return failed("the picture is larger than any we decode");

    // Tiles of one size cover the picture, the last row and column cut: a
    // tile is at most the picture's size over one row or column fewer, or
    // the 512 pixels phones use (and a few coding blocks). One claiming more
    // would cost its decoding for nothing.
    const auto most = [](int length, int count) {
        return std::max(512, count > 1 ? (length + count - 2) / (count - 1) : length);
    };
    const QSize share(most(size.width(), columns), most(size.height(), rows));
    for (const HeifItem *tile : tiles) {
        const std::optional<HevcConfig> config = readHevcConfig(tile->hvcC);
        if (!config)
            return failed("a tile's decoder configuration is damaged");
        if (config->coded.width() > share.width() + 64 || config->coded.height() > share.height() + 64)
            return failed("a tile claims more than its share of the picture");
        if (qint64(config->coded.width()) * config->coded.height() > MaxSingleImagePixels)
            return failed("the picture is larger than any single HEVC image we decode");
    }

    const bool swaps = primary.quarters % 2 == 1;
    const QSize target = sizeToHold(size, swaps ? cover.transposed() : cover);
    PictureRows out(size, size.width(), target, {.alpha = false, .bottomUp = false});
    if (!out.ok())
        return failed("not enough memory for the picture");

    QSize tileSize;
    for (int row = 0; row < rows; ++row) {
        // A row of tiles is decoded, every other tile on a second thread,
        // then its pixel rows are converted.
        std::vector<DecodedTile> decoded(static_cast<size_t>(columns));
        const auto decodeColumns = [&](int first) {
            for (int column = first; column < columns && !cancel.cancelled(); column += 2) {
                const HeifItem &tile = *tiles[row * columns + column];
                const std::optional<HevcConfig> config = readHevcConfig(tile.hvcC);
                const QByteArray data = itemData(*meta, tile, file, MaxTileBytes);
                if (config && !data.isEmpty())
                    decoded[size_t(column)] = decodeTile(*config, data);
            }
        };
        if (columns > 1) {
            std::thread odd(decodeColumns, 1);
            decodeColumns(0);
            odd.join();
        } else {
            decodeColumns(0);
        }
        if (cancel.cancelled())
            return failed("cancelled");
        for (const DecodedTile &tile : decoded) {
            const de265_image *image = tile.image;
            if (!image)
                return failed("a tile's data is damaged");
            const QSize luma(de265_get_image_width(image, 0), de265_get_image_height(image, 0));
            if (tileSize.isEmpty())
                tileSize = luma;
            if (luma != tileSize || luma.isEmpty())
                return failed("the tiles differ in size");
        }
        if (qint64(tileSize.width()) * columns < size.width() || qint64(tileSize.height()) * rows < size.height())
            return failed("the tiles do not cover the picture");

        const de265_image *first = decoded.front().image;
        const bool grey = de265_get_chroma_format(first) == de265_chroma_mono;
        const int matrix = primary.nclx ? primary.nclx->matrix : de265_get_image_matrix_coefficients(first);
        const bool fullRange = primary.nclx ? primary.nclx->fullRange : de265_get_image_full_range_flag(first);
        const YcbcrToRgb convert(matrix == 2 ? 6 : matrix, fullRange);
        std::vector<Plane> planes;
        for (const DecodedTile &tile : decoded)
            for (int channel = 0; channel < (grey ? 1 : 3); ++channel)
                planes.emplace_back(tile.image, channel);
        for (const Plane &plane : planes)
            if (!plane.ok())
                return failed("a tile's data is damaged");

        const int top = row * tileSize.height();
        const int bottom = std::min(size.height(), top + tileSize.height());
        for (int y = top; y < bottom; ++y) {
            if (cancel.cancelled())
                return failed("cancelled");
            QRgb *pixels = out.row();
            const int ty = y - top;
            for (int column = 0; column < columns; ++column) {
                const int left = column * tileSize.width();
                const int right = std::min(size.width(), left + tileSize.width());
                const Plane &luma = planes[size_t(column * (grey ? 1 : 3))];
                if (grey) {
                    for (int x = left; x < right; ++x) {
                        const int v = luma.at(x - left, ty);
                        pixels[x] = qRgb(v, v, v);
                    }
                    continue;
                }
                const Plane &cb = planes[size_t(column * 3 + 1)];
                const Plane &cr = planes[size_t(column * 3 + 2)];
                // Chroma sited by its plane's share of the tile.
                const int sx = cb.width() < tileSize.width() ? 1 : 0;
                const int sy = cb.height() < tileSize.height() ? 1 : 0;
                const int cy = std::min(ty >> sy, cb.height() - 1);
                for (int x = left; x < right; ++x) {
                    const int tx = x - left;
                    const int cx = std::min(tx >> sx, cb.width() - 1);
                    pixels[x] = convert(luma.at(tx, ty), cb.at(cx, std::min(cy, cr.height() - 1)),
                                        cr.at(std::min(cx, cr.width() - 1), std::min(cy, cr.height() - 1)));
                }
            }
            out.commit();
        }
    }
    QImage image = out.take();
    if (image.isNull())
        return failed("not enough memory for the picture");
    image = applyHeifTransforms(image, primary.quarters, primary.mirror, primary.rotateFirst);
    ScaledDecodeResult result{std::move(image), swaps ? size.transposed() : size, {}};
    if (!primary.icc.isEmpty() && primary.icc.size() <= MaxProfileBytes)
        result.colourProfile = primary.icc.toByteArray();
    else if (primary.nclx)
        result.colourProfile = codedSpaceProfile(primary.nclx->primaries, primary.nclx->transfer);
    return result;
}
