// The WMF record decoder: parameters are 16-bit words, most of them in
// reverse order (y before x, bottom-right before top-left). Objects,
// text, bitmaps and regions are in wmfobjectrecords.cpp.

#include "recordfields.h"
#include "wmfrecordparts.h"

namespace {

// Functions handled here; every other one goes to playWmfObjectRecord.
enum WmfRecord : quint16 {
    SaveDc = 0x001E, RealizePalette = 0x0035, SetPalEntries = 0x0037, SetBkMode = 0x0102,
    SetMapMode = 0x0103, SetRop2 = 0x0104, SetRelAbs = 0x0105, SetPolyFillMode = 0x0106,
    SetStretchBltMode = 0x0107, SetTextCharExtra = 0x0108, RestoreDc = 0x0127,
    SetTextAlign = 0x012E, ResizePalette = 0x0139, SetBkColor = 0x0201, SetTextColor = 0x0209,
    SetTextJustification = 0x020A, SetWindowOrg = 0x020B, SetWindowExt = 0x020C,
    SetViewportOrg = 0x020D, SetViewportExt = 0x020E, OffsetWindowOrg = 0x020F,
    OffsetViewportOrg = 0x0211, LineTo = 0x0213, MoveTo = 0x0214, OffsetClipRgn = 0x0220,
    SetMapperFlags = 0x0231, SelectPalette = 0x0234, Polygon = 0x0324, Polyline = 0x0325,
    ScaleWindowExt = 0x0410, ScaleViewportExt = 0x0412, ExcludeClipRect = 0x0415,
    IntersectClipRect = 0x0416, Ellipse = 0x0418, Rectangle = 0x041B, SetPixel = 0x041F,
    AnimatePalette = 0x0436, PolyPolygon = 0x0538, RoundRect = 0x061C, Escape = 0x0626,
    Arc = 0x0817, Pie = 0x081A, Chord = 0x0830, FloodFill = 0x0419, ExtFloodFill = 0x0548,
};

// Parameter i, a signed word.
qint16 p(const RecordData &record, int i)
{
    return record.i16(6 + 2 * i);
}

// Four words in the order bottom, right, top, left from parameter i on.
QRectF reversedRect(const RecordData &record, int i)
{
    // For example, words 10, 20, 0, 5 give the rectangle from (5, 0) to (20, 10).
    return QRectF(QPointF(p(record, i + 3), p(record, i + 2)), QPointF(p(record, i + 1), p(record, i)));
}

QPointF reversedPoint(const RecordData &record, int i)
{
    // Two words, y first, then x.
    return QPointF(p(record, i + 1), p(record, i));
}

// Records that are accepted and ignored. Returning true keeps them from being reported as
// unsupported.
bool withoutEffect(quint16 function)
{
    switch (function) {
    case RealizePalette: case SetPalEntries: case SetRelAbs: case SetStretchBltMode:
    case ResizePalette: case SetMapperFlags:
    case AnimatePalette: case Escape:
    // Windows lets a placeable metafile's viewport records move the picture
    // off the rectangle it is played into; viewers ignore them, and so do we.
    case SetViewportOrg: case SetViewportExt: case OffsetViewportOrg: case ScaleViewportExt:
        return true;
    default:
        return false;
    }
}

// Parameter words each record needs before any is read.
int minimumWords(quint16 function)
{
    // A record with fewer words is skipped before any field is read. -1 means no check here, for
    // functions whose size is checked while reading or not at all.
    switch (function) {
    case SaveDc:
        return 0;
    case SetBkMode: case SetMapMode: case SetRop2: case SetPolyFillMode: case SetTextCharExtra: case SelectPalette:
    case RestoreDc: case SetTextAlign: case Polygon: case Polyline: case PolyPolygon:
        return 1;
    case SetBkColor: case SetTextColor: case SetWindowOrg: case SetWindowExt: case OffsetWindowOrg:
    case LineTo: case MoveTo: case OffsetClipRgn: case SetTextJustification:
        return 2;
    case ScaleWindowExt: case ExcludeClipRect: case IntersectClipRect: case Ellipse: case Rectangle:
    case SetPixel: case FloodFill:
        return 4;
    case ExtFloodFill:
        return 5;
    case RoundRect:
        return 6;
    case Arc: case Pie: case Chord:
        return 8;
    default:
        return -1;
    }
}

void playPoints(MetafilePlayer &player, quint16 function, const RecordData &record)
{
    QPolygonF points;
    // Parameter 0 is the point count, and the points start at byte 8.
    if (!readPoints(player, record, 8, quint16(p(record, 0)), false, points))
        return;
    if (function == Polygon)
        player.polygon(points);
    else
        player.polyline(points);
}

void playPolyPolygon(MetafilePlayer &player, const RecordData &record)
{
    const quint16 count = p(record, 0);
    // The per-polygon counts must all fit before they are summed.
    if (!record.fits(8, count, 2))
        return player.skipRecord();
    qint64 total = 0;
    // The quint16 counts are summed in qint64, so even 65535 counts of 65535 cannot overflow.
    for (int i = 0; i < count; ++i)
        total += quint16(p(record, 1 + i));
    QPolygonF all;
    // The points follow the counts, at byte 8 + 2 * count.
    if (!readPoints(player, record, 8 + 2 * qint64(count), total, false, all))
        return;
    QList<QPolygonF> polygons;
    qint64 used = 0;
    for (int i = 0; i < count; ++i) {
        const quint16 n = p(record, 1 + i);
        // Each polygon takes the next n points of the combined list, in record order.
        polygons.append(all.mid(used, n));
        used += n;
    }
    player.polyPolygon(polygons);
}

} // namespace

// Checks the record's minimum size, writes state setters straight into the DcState, and passes
// drawing and mapping to the player. A function not listed goes to withoutEffect, then to
// playWmfObjectRecord, and only if both decline is it reported with unsupportedRecord.
void playWmfRecord(MetafilePlayer &player, quint32 function, const RecordData &record)
{
    const int words = minimumWords(function);
    // For example, Rectangle needs 4 words, so a record shorter than 14 bytes is skipped.
    if (words >= 0 && record.size() < 6 + 2 * words)
        return player.skipRecord();
    DcState &state = player.state();
    switch (function) {
    case SaveDc:
        return player.saveDc();
    case RestoreDc:
        return player.restoreDc(p(record, 0));
    case SetBkMode:
        // Mode 2 is opaque; any other value is transparent.
        state.opaqueBackground = p(record, 0) == 2;
        return;
    case SetMapMode:
        return player.setMapMode(quint16(p(record, 0)));
    case SetRop2:
        state.rop2 = quint16(p(record, 0));
        return;
    case SetPolyFillMode:
        // 2 selects winding fill; any other value leaves windingFill false.
        state.windingFill = p(record, 0) == 2;
        return;
    case SetTextCharExtra:
        state.textCharExtra = p(record, 0);
        return;
    case SetTextJustification: // break count, then extra
        // A negative break count is clamped to zero.
        state.justifyBreaks = std::max<qint32>(0, p(record, 0));
        state.justifyExtra = p(record, 1);
        return;
    case SetTextAlign:
        state.textAlign = quint16(p(record, 0));
        return;
    case SetBkColor:
        state.backgroundColour = colorRef(player, record, 6);
        return;
    case SetTextColor:
        state.textColour = colorRef(player, record, 6);
        return;
    case SetWindowOrg:
        return player.setWindowOrg(reversedPoint(record, 0));
    case SetWindowExt:
        // Extents are stored y then x, like points.
        return state.setWindowExt(QSizeF(p(record, 1), p(record, 0)));
    case OffsetWindowOrg:
        // The offset is added to the current window origin.
        return player.setWindowOrg(state.windowOrg + reversedPoint(record, 0));
    case ScaleWindowExt:
        return state.scaleWindowExt(p(record, 3), p(record, 2), p(record, 1), p(record, 0));
    case LineTo:
        return player.lineTo(reversedPoint(record, 0));
    case MoveTo:
        return player.moveTo(reversedPoint(record, 0));
    case OffsetClipRgn:
        return player.offsetClip(reversedPoint(record, 0));
    case ExcludeClipRect:
        return player.combineClipRect(reversedRect(record, 0), RegionMode::Diff);
    case IntersectClipRect:
        return player.combineClipRect(reversedRect(record, 0), RegionMode::And);
    case Ellipse:
        return player.ellipse(reversedRect(record, 0));
    case Rectangle:
        return player.rectangle(reversedRect(record, 0));
    case RoundRect:
        // RoundRect gives the corner's height, then its width, then the rectangle from parameter
        // 2.
        return player.roundRect(reversedRect(record, 2), QSizeF(p(record, 1), p(record, 0)));
    case Arc: case Pie: case Chord: {
        const auto kind = function == Arc ? MetafilePlayer::ArcKind::Arc
                          : function == Pie ? MetafilePlayer::ArcKind::Pie
                                            : MetafilePlayer::ArcKind::Chord;
        // Parameters 0-1 are the end point, 2-3 the start point, and 4-7 the rectangle, each
        // reversed. The player receives the start point first.
        return player.arc(reversedRect(record, 4), reversedPoint(record, 2), reversedPoint(record, 0), kind);
    }
    case SetPixel:
        return player.setPixel(reversedPoint(record, 2), colorRef(player, record, 6));
    case FloodFill: // colour, y, x: up to a border of the colour
        return player.floodFill(reversedPoint(record, 2), colorRef(player, record, 6), false);
    case ExtFloodFill: // mode, colour, y, x
        // Mode 1 is passed as true. The colour follows the mode word, at byte 8.
        return player.floodFill(reversedPoint(record, 3), colorRef(player, record, 8), p(record, 0) == 1);
    case SelectPalette:
        return player.selectPalette(quint16(p(record, 0)));
    case Polygon:
    case Polyline:
        return playPoints(player, function, record);
    case PolyPolygon:
        return playPolyPolygon(player, record);
    default:
        // Ignored records end here silently; only records neither list knows are reported.
        if (!withoutEffect(function) && !playWmfObjectRecord(player, function, record))
            player.unsupportedRecord();
        return;
    }
}
