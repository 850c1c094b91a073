// The WMF record decoder: objects, text, bitmaps and regions.

#include "recordfields.h"
#include "wmfrecordparts.h"

#include "dibdecoder.h"

#include <QRegion>

#include <optional>

namespace {

// Record function numbers this decoder handles; playWmfObjectRecord dispatches on them and returns
// false for any other.
enum WmfRecord : quint16 {
    CreatePalette = 0x00F7, InvertRegion = 0x012A, PaintRegion = 0x012B, SelectClipRegion = 0x012C,
    SelectObject = 0x012D, DibCreatePatternBrush = 0x0142, DeleteObject = 0x01F0,
    CreatePatternBrush = 0x01F9, FillRegion = 0x0228, CreatePenIndirect = 0x02FA,
    CreateFontIndirect = 0x02FB, CreateBrushIndirect = 0x02FC, CreateBitmapIndirect = 0x02FD,
    FrameRegion = 0x0429, TextOut = 0x0521, PatBlt = 0x061D, CreateBitmap = 0x06FE,
    CreateRegion = 0x06FF, BitBlt = 0x0922, DibBitBlt = 0x0940, ExtTextOut = 0x0A32,
    StretchBlt = 0x0B23, DibStretchBlt = 0x0B41, SetDibToDev = 0x0D33, StretchDib = 0x0F43,
};

// SrcCopy is the raster operation SetDibToDev draws with, since that record carries none. The Eto
// values are ExtTextOut option bits: opaque or clipped adds a rectangle before the string, and
// EtoPdy pairs each advance with a vertical one.
constexpr quint32 SrcCopy = 0x00CC0020;
constexpr quint16 EtoOpaque = 0x2, EtoClipped = 0x4, EtoPdy = 0x2000;

// Parameter i as a signed word. Parameters start at byte 6, after the record's 32-bit size and
// 16-bit function.
qint16 p(const RecordData &record, int i)
{
    return record.i16(6 + 2 * i);
}

// Where the pixels of a packed DIB (header, masks, colour table, bits)
// begin; -1 if the header cannot say.
qint64 packedBitsOffset(const RecordData &dib)
{
    // The header's own size tells which layout follows: 12 for the oldest core header, otherwise a
    // size from 16 to 4096 bytes.
    const quint32 headerSize = dib.u32(0);
    // A core header has 3-byte colour entries, 2^bits of them up to 8 bits. At 8 bits that gives
    // 12 + 3 * 256 = 780.
    if (headerSize == 12) {
        const quint16 bits = dib.u16(10);
        return 12 + (bits <= 8 ? 3 * (qint64(1) << bits) : 0);
    }
    // Any other size outside 16..4096 is refused with -1, so the caller skips the record.
    if (headerSize < 16 || headerSize > 4096)
        return -1;
    const quint16 bits = dib.u16(14);
    // A field the header is too short to hold counts as zero.
    const quint32 compression = headerSize >= 20 ? dib.u32(16) : 0;
    const quint32 used = headerSize >= 36 ? dib.u32(32) : 0;
    qint64 masks = 0;
    // Extra mask words are added only after a 40-byte header: three for compression 3, four for
    // compression 6.
    if (headerSize == 40 && compression == 3)
        masks = 12;
    else if (headerSize == 40 && compression == 6)
        masks = 16;
    // A nonzero used count wins over 2^bits and is capped at 65536 entries. Above 8 bits with no
    // used count there is no table. For example, a 40-byte header at 4 bits with used 0 gives 40 +
    // 4 * 16 = 104.
    const qint64 colours = used ? qMin<qint64>(used, 1 << 16) : bits <= 8 ? qint64(1) << bits : 0;
    return headerSize + masks + 4 * colours;
}

// Decodes the packed DIB at offset through the player's decodeRecordBitmap, passing fraction on.
// On a bad read, an unknown header, or a colour table reaching past the record's size, it calls
// skipRecord and returns an empty RecordBitmap. Callers test that with isNull.
RecordBitmap packedDib(MetafilePlayer &player, const RecordData &record, qint64 offset, qreal fraction = 1)
{
    const RecordData dib(record.bytes(offset));
    const qint64 bitsOffset = packedBitsOffset(dib);
    // The bits run to the record's end, which lies in its file when only
    // a part of a large record was read.
    const qint64 size = record.onFile() ? record.onFile()->recordSize : record.size();
    if (record.bad() || dib.bad() || bitsOffset < 0 || offset + bitsOffset > size) {
        player.skipRecord();
        return {};
    }
    // The pixels are handed over as a start and a length, size - offset - bitsOffset. They are
    // measured against the record's size on file, not the bytes held.
    return player.decodeRecordBitmap(record, offset, bitsOffset, offset + bitsOffset, size - offset - bitsOffset,
                                     fraction);
}

// A Bitmap16, the device-dependent bitmap of the oldest records: only the
// monochrome and true-colour forms have colours without a device palette.
// Its bits follow its 10-byte header, or lie bitsOffset bytes from its start.
// Monochrome bits come out black (0) and white (1).
QImage bitmap16(MetafilePlayer &player, const RecordData &record, qint64 offset, qint64 bitsOffset = 10)
{
    const int width = record.i16(offset + 2), height = record.i16(offset + 4);
    const int stride = record.i16(offset + 6), bitsPixel = record.u8(offset + 9);
    // Refused are: a zero or negative size, bits that do not fit in the record, a depth other than
    // 1, 24 or 32, and a stride too narrow for a row (100 pixels at 24 bits need at least 300
    // bytes). takePoints is also charged one point per 64 pixels and can refuse.
    if (width <= 0 || height <= 0 || stride <= 0 || !record.fits(offset + bitsOffset, qint64(stride) * height)
        || (bitsPixel != 1 && bitsPixel != 24 && bitsPixel != 32) || qint64(stride) * 8 < qint64(width) * bitsPixel
        || !player.takePoints(qint64(width) * height / 64)) {
        player.skipRecord();
        return {};
    }
    QImage image(width, height, QImage::Format_RGB32);
    // If QImage could not allocate the image, the null image is returned as it is, without
    // skipRecord.
    if (image.isNull())
        return image;
    for (int y = 0; y < height; ++y) {
        const qint64 row = offset + bitsOffset + qint64(y) * stride;
        auto *out = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            if (bitsPixel == 1) {
                // At 1 bit, pixel x is bit 7 - x % 8 of byte x / 8, most significant first. For
                // example, x = 10 reads bit 5 of byte 1.
                out[x] = (record.u8(row + x / 8) >> (7 - x % 8)) & 1 ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
            } else {
                // At 24 and 32 bits each pixel takes bitsPixel / 8 bytes, stored blue, green, red.
                // The fourth byte at 32 bits is not read.
                const qint64 at = row + qint64(x) * (bitsPixel / 8);
                out[x] = qRgb(record.u8(at + 2), record.u8(at + 1), record.u8(at));
            }
        }
    }
    return image;
}

// Fills a GdiFont from a CreateFontIndirect record: five signed words, then byte fields from
// offset 16, then a face name of at most 32 bytes from offset 24. The name ends at its first zero
// byte or at the record's end.
GdiFont logFont16(const RecordData &record)
{
    GdiFont font;
    font.height = p(record, 0);
    font.width = p(record, 1);
    font.escapement = p(record, 2);
    font.orientation = p(record, 3);
    font.weight = p(record, 4);
    font.italic = record.u8(16);
    font.underline = record.u8(17);
    font.strikeOut = record.u8(18);
    font.charSet = record.u8(19);
    font.pitchAndFamily = record.u8(23);
    QByteArray face;
    for (qint64 i = 24; i < 24 + 32 && i < record.size(); ++i) {
        const char c = char(record.u8(i));
        if (c == 0)
            break;
        face.append(c);
    }
    // A face name under charset 2, the symbol charset, is decoded as charset 0 text.
    font.faceName = decodeCharSetText(face, font.charSet == 2 ? 0 : font.charSet);
    return font;
}

// A Region object: header, bounding box, then scans of x-pairs.
// A Region object: a 22-byte header (its bounds at 14), then its scans.
// A record too short for the header is damaged and makes no region: its
// slot stays taken, so that later records name their objects as written.
std::optional<GdiRegion> region(MetafilePlayer &player, const RecordData &record)
{
    GdiRegion result;
    // base skips the record's size and function; the region object starts there.
    const qint64 base = 6;
    if (!record.has(base, 22))
        return std::nullopt;
    const int scans = record.i16(base + 10);
    const QRectF bounds(QPointF(record.i16(base + 14), record.i16(base + 16)),
                        QPointF(record.i16(base + 18), record.i16(base + 20)));
    // With no scans, the region is its bounding box alone, normalised in case the corners are
    // reversed.
    if (scans <= 0) {
        result.path.addRect(bounds.normalized());
        return result;
    }
    QList<QRect> rects;
    qint64 at = base + 22;
    // Each scan is a count word, top, bottom, count x-values, then a trailing count word: 8 + 2 *
    // count bytes. For count 4, the x-pairs (l0, r0) and (l1, r1) give two rectangles, and the
    // next scan starts 16 bytes on.
    for (int s = 0; s < scans && !record.bad(); ++s) {
        const int count = record.u16(at);
        const int top = record.u16(at + 2), bottom = record.u16(at + 4);
        // A scan running past the record, or takePoints refusing, ends the loop. Rectangles
        // already read are kept.
        if (!record.fits(at + 6, count, 2) || !player.takePoints(count))
            break;
        // An odd last x-value without a partner is dropped.
        for (int i = 0; i + 1 < count; i += 2) {
            const int left = record.u16(at + 6 + 2 * i), right = record.u16(at + 8 + 2 * i);
            rects.append(regionRect(left, top, right, bottom));
        }
        at += 8 + 2 * qint64(count);
    }
    result.path.addRegion(regionFromRects(rects));
    return result;
}

void playText(MetafilePlayer &player, quint16 function, const RecordData &record)
{
    TextOutput text;
    const quint8 charSet = player.state().font.charSet;
    if (function == TextOut) {
        const quint16 length = p(record, 0);
        // TextOut's string is padded to an even length, then y and x follow. For example, length 5
        // puts y at byte 8 + 6 = 14 and x at byte 16.
        const qint64 padded = (length + 1) & ~1;
        text.text = decodeCharSetText(record.bytes(8, length), charSet);
        text.reference = QPointF(record.i16(8 + padded + 2), record.i16(8 + padded));
    } else {
        // ExtTextOut holds y, x, length, options, an optional rectangle, the string padded to even
        // length, then the advances.
        text.reference = QPointF(p(record, 1), p(record, 0));
        const quint16 length = p(record, 2);
        text.options = quint16(p(record, 3));
        qint64 at = 14;
        // The rectangle is present only when opaque or clipped is set, and it moves the string 8
        // bytes on.
        if (text.options & (EtoOpaque | EtoClipped)) {
            text.rect = QRectF(QPointF(record.i16(14), record.i16(16)), QPointF(record.i16(18), record.i16(20)));
            at += 8;
        }
        const QByteArrayView bytes = record.bytes(at, length);
        text.text = decodeCharSetText(bytes, charSet);
        at += (length + 1) & ~1;
        // With ETO_PDY the advances come in pairs: across, then up.
        const int step = text.options & EtoPdy ? 2 : 1;
        // Advances are read only when all length words (2 * length with EtoPdy) fit. With step 2,
        // advance i is at at + 4i and its vertical partner at at + 4i + 2.
        if (record.has(at, qint64(length) * step, 2) && !record.bad()) {
            for (int i = 0; i < length; ++i) {
                text.dx.append(record.i16(at + 2 * qint64(i) * step));
                if (step == 2)
                    text.dy.append(record.i16(at + 4 * qint64(i) + 2));
            }
            // When decoding gave fewer characters than bytes, mergeDoubleByteAdvances rebuilds dx
            // and dy from the byte list.
            if (text.text.size() < length) {
                text.dx = mergeDoubleByteAdvances(bytes, text.dx);
                text.dy = mergeDoubleByteAdvances(bytes, text.dy);
            }
            // A dx list that does not match the text one for one is emptied rather than passed on
            // misaligned.
            if (text.dx.size() != text.text.size())
                text.dx.clear();
        }
    }
    // If any field read failed, record.bad() holds, and the text is skipped instead of drawn.
    if (record.bad())
        return player.skipRecord();
    player.textOut(text);
}

// The block transfers: which parameters hold what depends on the record and
// on whether it carries a bitmap at all.
void playBlt(MetafilePlayer &player, quint16 function, const RecordData &record)
{
    // Every blt record starts with its 32-bit raster operation at byte 6. words is the whole
    // record's length in words, header included.
    const quint32 rop = record.u32(6);
    const qint64 words = record.size() / 2;
    if (function == PatBlt) {
        // PatBlt's height, width, y and x follow the two rop words, as parameters 2 to 5.
        const QRectF target(p(record, 5), p(record, 4), p(record, 3), p(record, 2));
        if (record.bad())
            return player.skipRecord();
        return player.patternBlt(target, rop);
    }
    if (function == SetDibToDev) {
        // Source x, y, width and height are parameters 4, 3, 6 and 5, and the target's origin is
        // 8, 7. The target takes the source's size, and the DIB begins at byte 24.
        const QRectF source(p(record, 4), p(record, 3), p(record, 6), p(record, 5));
        const QRectF target(QPointF(p(record, 8), p(record, 7)), source.size());
        const RecordBitmap bitmap = packedDib(player, record, 24, player.bitmapFraction(source.size(), target));
        if (bitmap.isNull())
            return;
        return player.drawBitmap(bitmap.image, bitmap.scaledDibSource(source), target, SrcCopy);
    }
    const bool stretched = function == StretchBlt || function == DibStretchBlt || function == StretchDib;
    if (function == StretchDib) {
        // StretchDib: parameter 2 is not read here; then come the source's height, width, y and x,
        // and the target's height, width, y and x. The DIB follows at byte 28.
        const QRectF source(p(record, 6), p(record, 5), p(record, 4), p(record, 3));
        const QRectF target(p(record, 10), p(record, 9), p(record, 8), p(record, 7));
        const RecordBitmap bitmap = packedDib(player, record, 28, player.bitmapFraction(source.size(), target));
        if (bitmap.isNull())
            return;
        return player.drawBitmap(bitmap.image, bitmap.scaledDibSource(source), target, rop);
    }
    // BitBlt / DibBitBlt: rop, ySrc, xSrc, [reserved], height, width, y, x.
    // StretchBlt / DibStretchBlt: rop, srcHeight, srcWidth, ySrc, xSrc,
    // [reserved], height, width, y, x. The reserved word is there only
    // when no bitmap follows.
    const int base = stretched ? 4 : 2;
    // Without a bitmap, BitBlt is 12 words: 3 of header, 2 of rop, and 7 parameters including the
    // reserved word. StretchBlt without one is 14.
    const bool noBitmap = words == (stretched ? 14 : 12);
    // d indexes the target's height. For BitBlt with a bitmap it is 2 + 2 = 4, so parameters 4 to
    // 7 are height, width, y, x. Without a bitmap, d is 5.
    const int d = base + 2 + (noBitmap ? 1 : 0);
    const QRectF target(p(record, d + 3), p(record, d + 2), p(record, d + 1), p(record, d));
    if (record.bad())
        return player.skipRecord();
    if (noBitmap)
        return player.patternBlt(target, rop);
    // The bitmap starts after the target's four words. For BitBlt with a bitmap that is byte 6 + 2
    // * 8 = 22.
    const qint64 bitmapOffset = 6 + 2 * qint64(d + 4);
    const QPointF sourceOrigin(p(record, base + 1), p(record, base));
    // Unstretched, the source is exactly as large as the target.
    const QSizeF sourceSize = stretched ? QSizeF(p(record, 3), p(record, 2)) : target.size();
    // BitBlt and StretchBlt carry a Bitmap16, and the Dib forms carry a packed DIB. Either decoder
    // skips the record itself on failure, so a null result just returns.
    const RecordBitmap bitmap = function == BitBlt || function == StretchBlt
                                    ? RecordBitmap{bitmap16(player, record, bitmapOffset), QSize()}
                                    : packedDib(player, record, bitmapOffset, player.bitmapFraction(sourceSize, target));
    if (bitmap.isNull())
        return;
    player.drawBitmap(bitmap.image, bitmap.scaled(QRectF(sourceOrigin, sourceSize)), target, rop);
}

// The object in slot index if it holds a region. An empty slot or any other kind of object gives
// null.
const GdiRegion *regionAt(MetafilePlayer &player, int index)
{
    const GdiObject *object = player.object(quint16(index));
    return object ? std::get_if<GdiRegion>(object) : nullptr;
}

void playRegion(MetafilePlayer &player, quint16 function, const RecordData &record)
{
    // Selecting clip region 0 when slot 0 holds no region resets the clip instead of skipping the
    // record.
    if (function == SelectClipRegion && p(record, 0) == 0 && !regionAt(player, 0))
        return player.resetClip();
    const GdiRegion *area = regionAt(player, p(record, 0));
    if (!area || record.bad())
        return player.skipRecord();
    // The clip region is applied through selectObject, like any selected object.
    if (function == SelectClipRegion)
        return player.selectObject(quint16(p(record, 0)));
    if (function == PaintRegion)
        return player.fillRegion(area->path, player.state().brush);
    if (function == InvertRegion)
        return player.invertRegion(area->path);
    // FillRegion and FrameRegion name a brush in parameter 1. FrameRegion's frame width and height
    // are parameters 3 and 2.
    const GdiObject *object = player.object(quint16(p(record, 1)));
    const GdiBrush *brush = object ? std::get_if<GdiBrush>(object) : nullptr;
    if (!brush)
        return player.skipRecord();
    if (function == FrameRegion)
        player.frameRegion(area->path, *brush, QSizeF(p(record, 3), p(record, 2)));
    else
        player.fillRegion(area->path, *brush);
}

} // namespace

// Turns one record of the known functions into player calls and returns true. Any other function
// returns false with nothing done, leaving the caller to report it.
bool playWmfObjectRecord(MetafilePlayer &player, quint32 function, const RecordData &record)
{
    switch (function) {
    case SelectObject:
        player.selectObject(quint16(p(record, 0)));
        break;
    case DeleteObject:
        player.deleteObject(quint16(p(record, 0)));
        break;
    case CreatePenIndirect: {
        GdiPen pen;
        pen.style = quint16(p(record, 0));
        // A width of 0 or less makes the pen cosmetic. Only the x word of the width point is read;
        // the colour follows the y word at byte 12.
        pen.width = p(record, 1);
        pen.cosmetic = pen.width <= 0;
        pen.colour = colorRef(player, record, 12);
        player.createObjectInFreeSlot(pen);
        break;
    }
    case CreateBrushIndirect: {
        GdiBrush brush;
        const quint16 style = p(record, 0);
        brush.colour = colorRef(player, record, 8);
        brush.hatch = quint16(p(record, 3));
        // Style 1 is the null brush, 2 is hatched, and every other style, pattern styles included,
        // is solid. The colour is at byte 8 and the hatch is parameter 3.
        brush.kind = style == 1 ? GdiBrush::Null : style == 2 ? GdiBrush::Hatched : GdiBrush::Solid;
        player.createObjectInFreeSlot(brush);
        break;
    }
    case CreateFontIndirect:
        player.createObjectInFreeSlot(logFont16(record));
        break;
    case DibCreatePatternBrush:
    case CreatePatternBrush: {
        GdiBrush brush;
        brush.kind = GdiBrush::Pattern;
        if (function == DibCreatePatternBrush)
            brush.pattern = packedDib(player, record, 10).image;
        else if (record.u8(14) == 1 && record.u8(15) == 1) {
            // A Bitmap16 header (its bits pointer unused), 18 reserved bytes,
            // then the bits: a monochrome pattern takes the colours of the
            // moment it is drawn; other depths are device-dependent.
            brush.pattern = bitmap16(player, record, 6, 32);
            brush.monochrome = true;
        }
        if (brush.pattern.isNull()) // drawn as the solid grey it averages to
            brush.kind = GdiBrush::Solid, brush.colour = Qt::gray;
        player.createObjectInFreeSlot(brush);
        break;
    }
    case CreateRegion: {
        std::optional<GdiRegion> made = region(player, record);
        // A failed region still fills a slot, with an empty GdiObject, after skipRecord.
        if (!made)
            player.skipRecord();
        player.createObjectInFreeSlot(made ? GdiObject(std::move(*made)) : GdiObject());
        break;
    }
    case CreatePalette: {
        // Start, entry count, then the entries: red, green, blue, flags.
        GdiPalette palette;
        // Entries start at byte 10, after the start and count words. Reading stops at the first
        // entry that no longer fits, so a short record gives a shorter palette.
        const quint16 count = p(record, 1);
        for (quint16 i = 0; i < count && record.has(10 + 4 * i, 4); ++i)
            palette.colours.append(qRgb(record.u8(10 + 4 * i), record.u8(11 + 4 * i), record.u8(12 + 4 * i)));
        player.createObjectInFreeSlot(palette);
        break;
    }
    case CreateBitmap:
    case CreateBitmapIndirect:
        // Obsolete bitmap objects still take a slot of the table.
        player.createObjectInFreeSlot(GdiPalette());
        break;
    case TextOut:
    case ExtTextOut:
        playText(player, function, record);
        break;
    case PatBlt: case BitBlt: case DibBitBlt: case StretchBlt: case DibStretchBlt: case SetDibToDev:
    case StretchDib:
        playBlt(player, function, record);
        break;
    case FillRegion: case FrameRegion: case PaintRegion: case InvertRegion: case SelectClipRegion:
        playRegion(player, function, record);
        break;
    default:
        return false;
    }
    return true;
}
