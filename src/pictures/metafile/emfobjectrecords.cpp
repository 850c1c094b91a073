// The EMF record decoder: objects, text, bitmaps, regions and gradients.

#include "emfrecordparts.h"
#include "recordfields.h"

#include <QRegion>

#include <cmath>

namespace {

// Record type numbers this decoder handles; playEmfObjectRecord returns false for any type not
// listed here.
enum EmfRecord : quint32 {
    SelectObject = 37, CreatePen = 38, CreateBrushIndirect = 39, DeleteObject = 40,
    CreatePalette = 49, FillRgn = 71, FrameRgn = 72, InvertRgn = 73, PaintRgn = 74,
    ExtSelectClipRgn = 75, BitBlt = 76, StretchBlt = 77, MaskBlt = 78, PlgBlt = 79, SetDiBitsToDevice = 80, ExtFloodFill = 53,
    StretchDiBits = 81, ExtCreateFontIndirectW = 82, ExtTextOutA = 83, ExtTextOutW = 84,
    CreateMonoBrush = 93, CreateDibPatternBrushPt = 94, ExtCreatePen = 95, PolyTextOutA = 96,
    PolyTextOutW = 97, SmallTextOut = 108, AlphaBlend = 114, TransparentBlt = 116,
    GradientFill = 118,
};

constexpr quint32 SrcCopy = 0x00CC0020;
// EtoNoRect leaves the rectangle out of a small text record. EtoSmallChars makes its characters
// one byte each. EtoPdy gives each character an x and a y advance instead of only an x one.
constexpr quint32 EtoNoRect = 0x100, EtoSmallChars = 0x200, EtoPdy = 0x2000;

// The bitmap a record carries: its BITMAPINFO and bits at the offsets the
// record gives, both inside the record; decoded at fraction of its size.
RecordBitmap recordBitmap(MetafilePlayer &player, const RecordData &record, qint64 fields, qreal fraction = 1,
                          bool withAlpha = false)
{
    // Passes the four 32-bit fields that start at fields in record order. In EMF these are the
    // header's offset and size, then the bits' offset and size.
    return player.decodeRecordBitmap(record, record.u32(fields), record.u32(fields + 4), record.u32(fields + 8),
                                     record.u32(fields + 12), fraction, withAlpha);
}

GdiFont logFont(const RecordData &record, qint64 offset)
{
    // Reads a LOGFONTW that starts at offset. Bytes 24 to 26 are not read, and byte 27 gives pitch
    // and family.
    GdiFont font;
    font.height = record.i32(offset);
    font.width = record.i32(offset + 4);
    font.escapement = record.i32(offset + 8);
    font.orientation = record.i32(offset + 12);
    font.weight = record.i32(offset + 16);
    font.italic = record.u8(offset + 20);
    font.underline = record.u8(offset + 21);
    font.strikeOut = record.u8(offset + 22);
    font.charSet = record.u8(offset + 23);
    font.pitchAndFamily = record.u8(offset + 27);
    const qint64 face = offset + 28;
    // Takes at most 32 UTF-16 units. It stops at the first zero, or when the next unit would run
    // past the record, so a cut-short record gives a shorter face name.
    for (int i = 0; i < 32 && face + 2 * i + 2 <= record.size(); ++i) {
        const char16_t c = record.u16(face + 2 * i);
        if (c == 0)
            break;
        font.faceName.append(QChar(c));
    }
    return font;
}

// A palette's entry count, then its entries: red, green, blue, flags.
GdiPalette paletteAt(const RecordData &record, qint64 countOffset, qint64 entriesOffset)
{
    GdiPalette palette;
    const quint16 count = record.u16(countOffset);
    // The count is 16 bits wide, so there are at most 65,535 entries. Reading stops at the first
    // entry that is not wholly inside the record, and each entry's fourth (flags) byte is ignored.
    // Example: a count of 3 with entries at 16 reads bytes 16 to 27.
    for (quint16 i = 0; i < count && record.has(entriesOffset + 4 * i, 4); ++i) {
        const qint64 at = entriesOffset + 4 * i;
        palette.colours.append(qRgb(record.u8(at), record.u8(at + 1), record.u8(at + 2)));
    }
    return palette;
}

void createBrush(MetafilePlayer &player, const RecordData &record)
{
    GdiBrush brush;
    const quint32 style = record.u32(12);
    brush.colour = colorRef(player, record, 16);
    brush.hatch = record.u32(20);
    // Style 1 gives a Null brush and style 2 a Hatched one. Any other style, 0 included, becomes
    // Solid in the colour at 16.
    brush.kind = style == 1 ? GdiBrush::Null : style == 2 ? GdiBrush::Hatched : GdiBrush::Solid;
    player.createObject(record.u32(8), brush);
}

void createPen(MetafilePlayer &player, const RecordData &record, bool extended)
{
    GdiPen pen;
    // CreatePen reads the style, a signed width and the colour. A width of zero or less marks the
    // pen cosmetic.
    if (!extended) {
        pen.style = record.u32(12);
        pen.width = record.i32(16);
        pen.colour = colorRef(player, record, 24);
        pen.cosmetic = pen.width <= 0;
    } else {
        // ExtCreatePen reads its width unsigned, and bit 0x10000 of the style decides whether the
        // pen is cosmetic.
        pen.style = record.u32(28);
        pen.width = record.u32(32);
        pen.colour = colorRef(player, record, 40);
        pen.cosmetic = !(pen.style & 0x10000);
        if (record.u32(36) == 1) // BS_NULL: the pen draws nothing
            pen.style = (pen.style & ~0xFu) | 5;
        const quint32 entries = record.u32(48);
        // A user style (low nibble 7) takes its dash lengths only when the whole list fits from 52
        // on and has at most 64 entries. Otherwise the pen has no user dashes.
        if ((pen.style & 0xF) == 7 && record.has(52, entries, 4) && entries <= 64) {
            for (quint32 i = 0; i < entries; ++i)
                pen.userDashes.append(record.u32(52 + 4 * i));
        }
    }
    player.createObject(record.u32(8), pen);
}

void createPatternBrush(MetafilePlayer &player, const RecordData &record)
{
    GdiBrush brush;
    brush.kind = GdiBrush::Pattern;
    // The bitmap fields start at 16, and the bitmap is decoded at full size.
    brush.pattern = recordBitmap(player, record, 16).image;
    if (brush.pattern.isNull()) // drawn as the solid grey it averages to
        brush.kind = GdiBrush::Solid, brush.colour = Qt::gray;
    player.createObject(record.u32(8), brush);
}

// One EMRTEXT at offset: reference, count, string offset, options,
// rectangle, advances offset.
void playText(MetafilePlayer &player, const RecordData &record, qint64 offset, bool wide)
{
    // Fields are read at fixed distances from offset, so the same code serves ExtTextOut (offset
    // 36) and each entry of PolyTextOut.
    TextOutput text;
    text.reference = point32(record, offset);
    const quint32 count = record.u32(offset + 8);
    const quint32 stringOffset = record.u32(offset + 12);
    text.options = record.u32(offset + 16);
    text.rect = rect32(record, offset + 20);
    const quint32 dxOffset = record.u32(offset + 36);
    // The whole string must lie inside the record: count units of 2 bytes for wide text, 1 byte
    // otherwise. If it does not, the record is skipped and nothing is drawn.
    if (!record.fits(stringOffset, count, wide ? 2 : 1))
        return player.skipRecord();
    if (wide) {
        text.text.resize(count);
        for (quint32 i = 0; i < count; ++i)
            text.text[i] = QChar(record.u16(stringOffset + 2 * qint64(i)));
    } else {
        // ANSI text is decoded through the selected font's character set. A double-byte set can
        // therefore give fewer characters than count.
        text.text = decodeCharSetText(record.bytes(stringOffset, count), player.state().font.charSet);
    }
    // With EtoPdy each advance entry is 8 bytes, x then y. Example: count 3 needs 24 bytes, with
    // dx read at 0, 8 and 16 and dy read at 4, 12 and 20.
    const int step = text.options & EtoPdy ? 2 : 1;
    if (dxOffset != 0 && record.has(dxOffset, qint64(count) * step, 4)) {
        // Double-byte text gives one advance a byte: the character's is
        // the sum of its bytes'.
        text.dx.reserve(count);
        for (quint32 i = 0; i < count; ++i) {
            text.dx.append(record.i32(dxOffset + qint64(i) * 4 * step));
            if (step == 2)
                text.dy.append(record.i32(dxOffset + qint64(i) * 8 + 4));
        }
        if (!wide && text.text.size() < qsizetype(count)) {
            text.dx = mergeDoubleByteAdvances(record.bytes(stringOffset, count), text.dx);
            text.dy = mergeDoubleByteAdvances(record.bytes(stringOffset, count), text.dy);
        }
        // If the advances still don't match the characters one to one, dx is dropped and the text
        // is laid out without them.
        if (text.dx.size() != text.text.size())
            text.dx.clear();
    }
    player.textOut(text);
}

void playSmallText(MetafilePlayer &player, const RecordData &record)
{
    TextOutput text;
    text.reference = point32(record, 8);
    const quint32 count = record.u32(16);
    text.options = record.u32(20);
    // The fixed fields end at 36. Unless EtoNoRect is set, a 16-byte rectangle comes next, so the
    // characters then start at 52.
    qint64 offset = 36;
    if (!(text.options & EtoNoRect)) {
        text.rect = rect32(record, offset);
        offset += 16;
    }
    const bool small = text.options & EtoSmallChars;
    if (!record.fits(offset, count, small ? 1 : 2))
        return player.skipRecord();
    // Each one-byte character is taken as its code point directly, without the character-set
    // decoding ExtTextOutA gets.
    for (quint32 i = 0; i < count; ++i)
        text.text.append(QChar(small ? record.u8(offset + i) : record.u16(offset + 2 * qint64(i))));
    player.textOut(text);
}

// RGNDATA: a header (size, type, count, bytes, bounds) and the rectangles.
bool regionRects(MetafilePlayer &player, const RecordData &record, qint64 offset, quint32 size,
                 QRegion &region)
{
    const quint32 count = record.u32(offset + 8);
    // The header must be at least 32 bytes, the whole RGNDATA must sit inside the record, count
    // 16-byte rectangles must fit in size minus 32 (size 64 allows at most 2), and takePoints must
    // accept count. On failure the record is skipped, and false tells the caller to do nothing
    // more.
    if (size < 32 || !record.fits(offset, size) || count > (size - 32) / 16 || !player.takePoints(count)) {
        player.skipRecord();
        return false;
    }
    QList<QRect> rects;
    rects.reserve(count);
    for (quint32 i = 0; i < count; ++i) {
        const qint64 at = offset + 32 + 16 * qint64(i);
        // Each rectangle is read as left, top, right, bottom.
        rects.append(regionRect(record.i32(at), record.i32(at + 4), record.i32(at + 8), record.i32(at + 12)));
    }
    region = regionFromRects(rects);
    return true;
}

const GdiBrush *brushAt(MetafilePlayer &player, quint32 index, GdiBrush &stock)
{
    // A set high bit names a stock object. A stock brush is copied into the caller's stock, so the
    // returned pointer outlives this call. A stock object that is not a brush gives null.
    if (index & 0x80000000) {
        const GdiObject object = StockObjects::stockObject(index);
        if (const auto *brush = std::get_if<GdiBrush>(&object)) {
            stock = *brush;
            return &stock;
        }
        return nullptr;
    }
    // A table index gives null when the slot is empty or holds something other than a brush.
    const GdiObject *object = player.object(index);
    return object ? std::get_if<GdiBrush>(object) : nullptr;
}

void playRegion(MetafilePlayer &player, quint32 type, const RecordData &record)
{
    QRegion rects;
    if (type == ExtSelectClipRgn) {
        const quint32 size = record.u32(8), mode = record.u32(12);
        // Modes 1 to 5 are RGN_AND to RGN_COPY; any other mode skips the record.
        if (mode < 1 || mode > 5)
            return player.skipRecord();
        // RGN_COPY with a size too small for a header resets the clip instead of reading
        // rectangles.
        if (size < 32 && mode == 5)
            return player.resetClip();
        if (regionRects(player, record, 16, size, rects))
            player.selectClipRects(rects, RegionMode(mode));
        return;
    }
    // The region size is at 24 for all four records. FillRgn has a brush index at 28 and data at
    // 32. FrameRgn adds a width and height at 32 and 36, with data at 40. InvertRgn and PaintRgn
    // have data at 28.
    const qint64 dataOffset = type == FillRgn ? 32 : type == FrameRgn ? 40 : 28;
    if (!regionRects(player, record, dataOffset, record.u32(24), rects))
        return;
    QPainterPath path;
    path.addRegion(rects);
    GdiBrush stock;
    if (type == InvertRgn)
        return player.invertRegion(path);
    // PaintRgn uses the selected brush; FillRgn and FrameRgn name a brush at 28.
    const GdiBrush *brush = type == PaintRgn ? &player.state().brush : brushAt(player, record.u32(28), stock);
    if (!brush)
        return player.skipRecord();
    if (type == FrameRgn)
        player.frameRegion(path, *brush, QSizeF(record.i32(32), record.i32(36)));
    else
        player.fillRegion(path, *brush);
}

// Where a record's monochrome mask is set the source shows; elsewhere the
// page does. dx, dy: the mask's pixel under source pixel (0, 0), in 64
// bits, as the origins are any 32-bit values. The mask is decoded at the
// fraction of its size the image was.
void applyMask(MetafilePlayer &player, const RecordData &record, qint64 fields, qint64 dx, qint64 dy, RecordBitmap &bitmap)
{
    // A zero mask header size means the record carries no mask, and the image stays unmasked.
    if (record.u32(fields + 4) == 0)
        return;
    // Example: a 400-pixel-wide source decoded at 100 pixels gives 0.25, so the mask is decoded
    // and offset at that scale too.
    const qreal fraction = bitmap.natural.isEmpty() ? 1 : qreal(bitmap.image.width()) / bitmap.natural.width();
    const QImage mask = recordBitmap(player, record, fields, fraction).image;
    if (mask.isNull())
        return;
    QImage &image = bitmap.image;
    image = image.convertToFormat(QImage::Format_ARGB32);
    const QImage bits = mask.convertToFormat(QImage::Format_RGB32);
    // Flooring keeps negative offsets aligned: -3 at 0.25 becomes -1, not 0.
    dx = qint64(std::floor(dx * fraction));
    dy = qint64(std::floor(dy * fraction));
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        const qint64 my = y + dy;
        for (int x = 0; x < image.width(); ++x) {
            const qint64 mx = x + dx;
            // A mask pixel darker than mid grey makes the image pixel fully transparent. Image
            // pixels the mask does not reach keep the source.
            if (mx >= 0 && mx < bits.width() && my >= 0 && my < bits.height()
                && qGray(bits.pixel(int(mx), int(my))) < 128)
                line[x] = 0;
        }
    }
}

// PlgBlt: the source rectangle onto a parallelogram, through a mask if
// the record carries one.
void playPlgBlt(MetafilePlayer &player, const RecordData &record)
{
    // These are the destinations of the source's upper-left, upper-right and lower-left corners.
    // The fourth corner is p1 + p2 - p0.
    const QPolygonF corners{point32(record, 24), point32(record, 32), point32(record, 40)};
    const QRectF source(record.i32(48), record.i32(52), record.i32(56), record.i32(60));
    const QRectF reach = QPolygonF{corners[0], corners[1], corners[2], corners[1] + corners[2] - corners[0]}.boundingRect();
    RecordBitmap bitmap = recordBitmap(player, record, 96, player.bitmapFraction(source.size(), reach));
    if (bitmap.isNull())
        return;
    // The mask fields are at 124. Its origin (112, 116) minus the source origin (48, 52) gives the
    // mask pixel under source pixel (0, 0).
    applyMask(player, record, 124, qint64(record.i32(112)) - record.i32(48), qint64(record.i32(116)) - record.i32(52), bitmap);
    player.drawBitmapOnto(bitmap.image, bitmap.scaled(source), corners);
}

// BitBlt, StretchBlt, AlphaBlend, TransparentBlt, MaskBlt: destination,
// raster operation, source origin, source transform and colour, bitmap.
void playBlt(MetafilePlayer &player, quint32 type, const RecordData &record)
{
    const QRectF target(record.i32(24), record.i32(28), record.i32(32), record.i32(36));
    const quint32 rop = record.u32(40);
    const QPointF sourceOrigin = point32(record, 44);
    // The source header size field is at 88. When it is zero, only BitBlt and StretchBlt paint
    // with the brush, and the other records draw nothing.
    if (record.u32(88) == 0) { // no bitmap: the brush alone
        if (type == BitBlt || type == StretchBlt)
            player.patternBlt(target, rop);
        return;
    }
    // BitBlt and MaskBlt copy a source the size of the destination. The other records carry the
    // source width and height at 100 and 104.
    const bool stretched = type != BitBlt && type != MaskBlt;
    const QSizeF sourceSize = stretched ? QSizeF(record.i32(100), record.i32(104)) : target.size();
    // For AlphaBlend the operation field holds a BLENDFUNCTION. Its top byte is the alpha format,
    // whose bit 0 means per-pixel alpha, and byte 2 is the constant alpha.
    const quint8 alphaFormat = rop >> 24;
    RecordBitmap bitmap = recordBitmap(player, record, 84, player.bitmapFraction(sourceSize, target),
                                       type == AlphaBlend && (alphaFormat & 1));
    if (bitmap.isNull())
        return;
    QImage &image = bitmap.image;
    quint32 drawRop = rop;
    if (type == AlphaBlend) {
        const int constantAlpha = (rop >> 16) & 0xFF;
        // Each premultiplied channel, alpha included, is scaled by constantAlpha/255. Example: 128
        // turns an opaque white pixel (255, 255, 255, 255) into (128, 128, 128, 128).
        if (constantAlpha < 255) {
            image.convertTo(QImage::Format_ARGB32_Premultiplied);
            for (int y = 0; y < image.height(); ++y) {
                auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
                for (int x = 0; x < image.width(); ++x)
                    line[x] = qRgba(qRed(line[x]) * constantAlpha / 255, qGreen(line[x]) * constantAlpha / 255,
                                    qBlue(line[x]) * constantAlpha / 255, qAlpha(line[x]) * constantAlpha / 255);
            }
        }
        // The blending is already done on the image, so it is drawn as a plain copy.
        drawRop = SrcCopy;
    } else if (type == TransparentBlt) {
        // The operation field holds the colour to leave out.
        image = image.convertToFormat(QImage::Format_ARGB32);
        // The key is compared on red, green and blue only, and matching pixels become fully
        // transparent.
        const QRgb key = colorRef(player, record, 40).rgb() & 0xFFFFFF;
        for (int y = 0; y < image.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                if ((line[x] & 0xFFFFFF) == key)
                    line[x] = 0;
            }
        }
        drawRop = SrcCopy;
    } else if (type == MaskBlt) {
        // The mask fields are at 112. Its origin (100, 104) minus the source origin (44, 48) gives
        // the offset.
        applyMask(player, record, 112, qint64(record.i32(100)) - record.i32(44),
                  qint64(record.i32(104)) - record.i32(48), bitmap);
        drawRop = SrcCopy;
    }
    player.drawBitmap(image, bitmap.scaled(QRectF(sourceOrigin, sourceSize)), target, drawRop);
}

void playDiBits(MetafilePlayer &player, quint32 type, const RecordData &record)
{
    // The source rectangle is read as x, y, width, height.
    const QRectF source(record.i32(32), record.i32(36), record.i32(40), record.i32(44));
    // SetDiBitsToDevice draws at the source's size. StretchDiBits carries a destination size at 72
    // and 76 and an operation at 68.
    const QRectF target = type == SetDiBitsToDevice ? QRectF(QPointF(record.i32(24), record.i32(28)), source.size())
                                                    : QRectF(record.i32(24), record.i32(28), record.i32(72), record.i32(76));
    const RecordBitmap bitmap = recordBitmap(player, record, 48, player.bitmapFraction(source.size(), target));
    if (bitmap.isNull())
        return;
    player.drawBitmap(bitmap.image, bitmap.scaledDibSource(source), target,
                      type == SetDiBitsToDevice ? SrcCopy : record.u32(68));
}

void playGradient(MetafilePlayer &player, const RecordData &record)
{
    // Vertices are 16-byte TRIVERTEX records: x, y, then 16-bit red, green, blue and alpha. Mode 2
    // meshes are three 32-bit indices; other modes use two.
    const quint32 vertices = record.u32(24), meshes = record.u32(28), mode = record.u32(32);
    const qint64 meshOffset = 36 + qint64(vertices) * 16;
    const int meshSize = mode == 2 ? 12 : 8;
    // Both arrays must fit in the record, and takePoints is charged three points per mesh before
    // anything is drawn.
    if (!record.fits(36, vertices, 16) || !record.fits(meshOffset, meshes, meshSize)
        || !player.takePoints(qint64(meshes) * 3))
        return player.skipRecord();
    auto point = [&](quint32 i) { return point32(record, 36 + qint64(i) * 16); };
    auto colour = [&](quint32 i) {
        const qint64 at = 36 + qint64(i) * 16 + 8;
        // Keeps the top 8 bits of each 16-bit channel (0xFF00 gives 255) and ignores alpha.
        return QColor(record.u16(at) >> 8, record.u16(at + 2) >> 8, record.u16(at + 4) >> 8);
    };
    for (quint32 m = 0; m < meshes; ++m) {
        const qint64 at = meshOffset + qint64(m) * meshSize;
        const quint32 a = record.u32(at), b = record.u32(at + 4), c = mode == 2 ? record.u32(at + 8) : 0;
        // An index past the vertices skips the rest of the record; meshes already drawn stay
        // drawn.
        if (a >= vertices || b >= vertices || c >= vertices)
            return player.skipRecord();
        if (mode == 2) {
            const QColor colours[3] = {colour(a), colour(b), colour(c)};
            player.gradientTriangle(QPolygonF{point(a), point(b), point(c)}, colours);
        } else {
            // Mode 1, GRADIENT_FILL_RECT_V, is passed as true.
            player.gradientRect(QRectF(point(a), point(b)), colour(a), colour(b), mode == 1);
        }
    }
}

} // namespace

// Returns true for every listed type, even when its record is skipped as malformed. It returns
// false only for types this decoder does not know.
bool playEmfObjectRecord(MetafilePlayer &player, quint32 type, const RecordData &record)
{
    switch (type) {
    case SelectObject:
        player.selectObject(record.u32(8));
        return true;
    case DeleteObject:
        player.deleteObject(record.u32(8));
        return true;
    case CreatePen:
    case ExtCreatePen:
        createPen(player, record, type == ExtCreatePen);
        return true;
    case CreateBrushIndirect:
        createBrush(player, record);
        return true;
    case CreateMonoBrush:
    case CreateDibPatternBrushPt:
        createPatternBrush(player, record);
        return true;
    case CreatePalette:
        // The palette's entry count is at 14 and its entries start at 16, after the object index
        // at 8.
        player.createObject(record.u32(8), paletteAt(record, 14, 16));
        return true;
    case ExtCreateFontIndirectW:
        // The LOGFONTW starts at 12, right after the object index.
        player.createObject(record.u32(8), logFont(record, 12));
        return true;
    case ExtTextOutA:
    case ExtTextOutW:
        playText(player, record, 36, type == ExtTextOutW);
        return true;
    case PolyTextOutA:
    case PolyTextOutW: {
        const quint32 strings = record.u32(36);
        // Each EMRTEXT is 40 bytes, starting at 40. If they do not all fit, the whole record is
        // skipped and none is drawn.
        if (!record.fits(40, strings, 40))
            player.skipRecord();
        else
            for (quint32 i = 0; i < strings; ++i)
                playText(player, record, 40 + qint64(i) * 40, type == PolyTextOutW);
        return true;
    }
    case SmallTextOut:
        playSmallText(player, record);
        return true;
    case FillRgn: case FrameRgn: case InvertRgn: case PaintRgn: case ExtSelectClipRgn:
        playRegion(player, type, record);
        return true;
    case BitBlt: case StretchBlt: case MaskBlt: case AlphaBlend: case TransparentBlt:
        playBlt(player, type, record);
        return true;
    case SetDiBitsToDevice:
    case StretchDiBits:
        playDiBits(player, type, record);
        return true;
    case PlgBlt:
        playPlgBlt(player, record);
        return true;
    case ExtFloodFill:
        // FLOODFILLBORDER 0, FLOODFILLSURFACE 1.
        player.floodFill(point32(record, 8), colorRef(player, record, 16), record.u32(20) == 1);
        return true;
    case GradientFill:
        playGradient(player, record);
        return true;
    default:
        return false;
    }
}
