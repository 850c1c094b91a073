// The EMF record decoder: state, lines, shapes, paths and clipping. Objects,
// text and bitmaps are in emfobjectrecords.cpp.

#include "emfrecordparts.h"
#include "recordfields.h"

#include <cmath>

namespace {

enum EmfRecord : quint32 {
    PolyBezier = 2, Polygon = 3, Polyline = 4, PolyBezierTo = 5, PolylineTo = 6, PolyPolyline = 7,
    PolyPolygon = 8, SetWindowExtEx = 9, SetWindowOrgEx = 10, SetViewportExtEx = 11,
    SetViewportOrgEx = 12, SetBrushOrgEx = 13, SetPixelV = 15, SetMapperFlags = 16, SetMapMode = 17,
    SetBkMode = 18, SetPolyFillMode = 19, SetRop2 = 20, SetStretchBltMode = 21, SetTextAlign = 22,
    SetColorAdjustment = 23, SetTextColor = 24, SetBkColor = 25, OffsetClipRgn = 26, MoveToEx = 27,
    SetMetaRgn = 28, ExcludeClipRect = 29, IntersectClipRect = 30, ScaleViewportExtEx = 31,
    ScaleWindowExtEx = 32, SaveDc = 33, RestoreDc = 34, SetWorldTransform = 35,
    ModifyWorldTransform = 36, AngleArc = 41, Ellipse = 42, Rectangle = 43, RoundRect = 44, Arc = 45,
    Chord = 46, Pie = 47, SelectPalette = 48, SetPaletteEntries = 50, ResizePalette = 51,
    RealizePalette = 52, LineTo = 54, ArcTo = 55, PolyDraw = 56, SetArcDirection = 57,
    SetMiterLimit = 58, BeginPath = 59, EndPath = 60, CloseFigure = 61, FillPath = 62,
    StrokeAndFillPath = 63, StrokePath = 64, FlattenPath = 65, WidenPath = 66, SelectClipPath = 67,
    AbortPath = 68, GdiComment = 70, PolyBezier16 = 85, Polygon16 = 86, Polyline16 = 87,
    PolyBezierTo16 = 88, PolylineTo16 = 89, PolyPolyline16 = 90, PolyPolygon16 = 91,
    PolyDraw16 = 92, SetIcmMode = 98, SetColorSpace = 100, DeleteColorSpace = 101,
    ExtEscape = 106, ForceUfiMapping = 109, SetIcmProfileA = 112, SetIcmProfileW = 113,
    SetLayout = 115, SetLinkedUfis = 119, SetTextJustification = 120, ColorMatchToTargetW = 121,
    CreateColorSpaceW = 122, CreateColorSpace = 99,
};

// Records that change nothing drawn here: colour management, font
// mapping hints, comments (EMF+ among them: a dual file is drawn from its
// GDI records), escapes.
bool withoutEffect(quint32 type)
{
    switch (type) {
    case SetMapperFlags: case SetStretchBltMode: case SetColorAdjustment: case SetMetaRgn:
    case SetPaletteEntries: case ResizePalette: case RealizePalette:
    case GdiComment: case SetIcmMode: case CreateColorSpace: case SetColorSpace:
    case DeleteColorSpace: case ExtEscape: case ForceUfiMapping: case SetIcmProfileA:
    case SetIcmProfileW: case SetLayout: case SetLinkedUfis: case SetTextJustification:
    case ColorMatchToTargetW: case CreateColorSpaceW:
        return true;
    default:
        return false;
    }
}

struct MinimumSize
{
    quint32 type;
    quint32 bytes;
};

// The fixed part of each record this decoder reads: a shorter record is
// damage, skipped before any field of it is used. Variable parts (points,
// strings, bitmaps) are checked against the record where they are read.
constexpr MinimumSize MinimumSizes[] = {
    {PolyBezier, 28}, {Polygon, 28}, {Polyline, 28}, {PolyBezierTo, 28}, {PolylineTo, 28},
    {PolyPolyline, 32}, {PolyPolygon, 32}, {SetWindowExtEx, 16}, {SetWindowOrgEx, 16},
    {SetViewportExtEx, 16}, {SetViewportOrgEx, 16}, {SetBrushOrgEx, 16}, {SetPixelV, 20},
    {SetMapMode, 12}, {SetBkMode, 12}, {SetPolyFillMode, 12}, {SetRop2, 12}, {SetTextAlign, 12},
    {SetTextColor, 12}, {SetBkColor, 12}, {OffsetClipRgn, 16}, {MoveToEx, 16},
    {ExcludeClipRect, 24}, {IntersectClipRect, 24}, {ScaleViewportExtEx, 24},
    {ScaleWindowExtEx, 24}, {RestoreDc, 12}, {SetWorldTransform, 32}, {ModifyWorldTransform, 36},
    {SelectPalette, 12}, {37, 12}, {38, 28}, {39, 24}, {40, 12}, {AngleArc, 28}, {Ellipse, 24}, {Rectangle, 24},
    {RoundRect, 32}, {Arc, 40}, {Chord, 40}, {Pie, 40}, {49, 16}, {LineTo, 16}, {ArcTo, 40},
    {PolyDraw, 28}, {SetArcDirection, 12}, {SetMiterLimit, 12}, {SelectClipPath, 12},
    {71, 32}, {72, 40}, {73, 28}, {74, 28}, {75, 16}, {76, 100}, {77, 108}, {78, 128},
    {53, 24}, {79, 140}, {80, 76}, {81, 80}, {82, 40}, {83, 76}, {84, 76}, {PolyBezier16, 28}, {Polygon16, 28},
    {Polyline16, 28}, {PolyBezierTo16, 28}, {PolylineTo16, 28}, {PolyPolyline16, 32},
    {PolyPolygon16, 32}, {PolyDraw16, 28}, {93, 32}, {94, 32}, {95, 52}, {96, 40}, {97, 40},
    {108, 36}, {114, 108}, {116, 108}, {118, 36},
};

bool tooShort(quint32 type, qsizetype size)
{
    for (const MinimumSize &minimum : MinimumSizes) {
        if (minimum.type == type)
            return size < qsizetype(minimum.bytes);
    }
    return false;
}

// A point list: bounds, count, points.
void playPoints(MetafilePlayer &player, quint32 type, const RecordData &record)
{
    const bool wide = type < PolyBezier16;
    QPolygonF points;
    if (!readPoints(player, record, 28, record.u32(24), wide, points))
        return;
    switch (wide ? type : type - PolyBezier16 + PolyBezier) {
    case PolyBezier:
        return player.polyBezier(points);
    case Polygon:
        return player.polygon(points);
    case Polyline:
        return player.polyline(points);
    case PolyBezierTo:
        return player.polyBezierTo(points);
    default:
        return player.polylineTo(points);
    }
}

// Several point lists: bounds, list count, point count, the lists' counts,
// then all points.
void playPolyPoints(MetafilePlayer &player, quint32 type, const RecordData &record)
{
    const bool wide = type == PolyPolyline || type == PolyPolygon;
    const quint32 lists = record.u32(24);
    const quint32 total = record.u32(28);
    if (!record.fits(32, lists, 4))
        return player.skipRecord();
    QPolygonF all;
    if (!readPoints(player, record, 32 + qint64(lists) * 4, total, wide, all))
        return;
    QList<QPolygonF> polygons;
    polygons.reserve(lists);
    qint64 used = 0;
    for (quint32 i = 0; i < lists; ++i) {
        const quint32 count = record.u32(32 + qint64(i) * 4);
        if (count > total - used)
            return player.skipRecord();
        polygons.append(all.mid(used, count));
        used += count;
    }
    if (type == PolyPolyline || type == PolyPolyline16)
        player.polyPolyline(polygons);
    else
        player.polyPolygon(polygons);
}

void playPolyDraw(MetafilePlayer &player, quint32 type, const RecordData &record)
{
    const bool wide = type == PolyDraw;
    const quint32 count = record.u32(24);
    QPolygonF points;
    if (!readPoints(player, record, 28, count, wide, points))
        return;
    const QByteArrayView types = record.bytes(28 + qint64(count) * (wide ? 8 : 4), count);
    if (record.bad())
        return player.skipRecord();
    player.polyDraw(points, QList<quint8>(types.begin(), types.end()));
}

QTransform xform(const RecordData &record, qint64 offset)
{
    return QTransform(record.f32(offset), record.f32(offset + 4), record.f32(offset + 8),
                      record.f32(offset + 12), record.f32(offset + 16), record.f32(offset + 20));
}

bool finiteTransform(const QTransform &t)
{
    for (const qreal v : {t.m11(), t.m12(), t.m21(), t.m22(), t.dx(), t.dy()}) {
        if (!std::isfinite(v) || std::abs(v) > 1e12)
            return false;
    }
    return true;
}

} // namespace

void playEmfRecord(MetafilePlayer &player, quint32 type, const RecordData &record)
{
    if (tooShort(type, record.size()))
        return player.skipRecord();
    DcState &state = player.state();
    switch (type) {
    case PolyBezier: case Polygon: case Polyline: case PolyBezierTo: case PolylineTo:
    case PolyBezier16: case Polygon16: case Polyline16: case PolyBezierTo16: case PolylineTo16:
        return playPoints(player, type, record);
    case PolyPolyline: case PolyPolygon: case PolyPolyline16: case PolyPolygon16:
        return playPolyPoints(player, type, record);
    case PolyDraw: case PolyDraw16:
        return playPolyDraw(player, type, record);
    case SetWindowExtEx:
        state.setWindowExt(QSizeF(record.i32(8), record.i32(12)));
        break;
    case SetWindowOrgEx:
        player.setWindowOrg(point32(record, 8));
        break;
    case SetViewportExtEx:
        state.setViewportExt(QSizeF(record.i32(8), record.i32(12)));
        break;
    case SetViewportOrgEx:
        player.setViewportOrg(point32(record, 8));
        break;
    case ScaleViewportExtEx:
        state.scaleViewportExt(record.i32(8), record.i32(12), record.i32(16), record.i32(20));
        break;
    case ScaleWindowExtEx:
        state.scaleWindowExt(record.i32(8), record.i32(12), record.i32(16), record.i32(20));
        break;
    case SetBrushOrgEx:
        state.brushOrigin = point32(record, 8);
        break;
    case SetPixelV:
        player.setPixel(point32(record, 8), colorRef(player, record, 16));
        break;
    case SetMapMode:
        player.setMapMode(record.u32(8));
        break;
    case SetBkMode:
        state.opaqueBackground = record.u32(8) == 2;
        break;
    case SetPolyFillMode:
        state.windingFill = record.u32(8) == 2;
        break;
    case SetRop2:
        state.rop2 = record.u32(8);
        break;
    case SetTextAlign:
        state.textAlign = record.u32(8);
        break;
    case SetTextColor:
        state.textColour = colorRef(player, record, 8);
        break;
    case SetBkColor:
        state.backgroundColour = colorRef(player, record, 8);
        break;
    case OffsetClipRgn:
        player.offsetClip(point32(record, 8));
        break;
    case MoveToEx:
        player.moveTo(point32(record, 8));
        break;
    case ExcludeClipRect:
        player.combineClipRect(rect32(record, 8), RegionMode::Diff);
        break;
    case IntersectClipRect:
        player.combineClipRect(rect32(record, 8), RegionMode::And);
        break;
    case SaveDc:
        player.saveDc();
        break;
    case RestoreDc:
        player.restoreDc(record.i32(8));
        break;
    case SetWorldTransform:
    case ModifyWorldTransform: {
        const QTransform transform = xform(record, 8);
        if (!finiteTransform(transform))
            return player.skipRecord();
        if (type == SetWorldTransform)
            player.setWorldTransform(transform);
        else
            player.modifyWorldTransform(transform, record.u32(32));
        break;
    }
    case AngleArc:
        player.angleArc(point32(record, 8), record.u32(16), record.f32(20), record.f32(24));
        break;
    case Ellipse:
        player.ellipse(rect32(record, 8));
        break;
    case Rectangle:
        player.rectangle(rect32(record, 8));
        break;
    case RoundRect:
        player.roundRect(rect32(record, 8), QSizeF(record.i32(24), record.i32(28)));
        break;
    case Arc: case Chord: case Pie: case ArcTo: {
        const auto kind = type == Arc ? MetafilePlayer::ArcKind::Arc
                          : type == Chord ? MetafilePlayer::ArcKind::Chord
                          : type == Pie ? MetafilePlayer::ArcKind::Pie
                                        : MetafilePlayer::ArcKind::ArcTo;
        player.arc(rect32(record, 8), point32(record, 24), point32(record, 32), kind);
        break;
    }
    case LineTo:
        player.lineTo(point32(record, 8));
        break;
    case SelectPalette:
        player.selectPalette(record.u32(8));
        break;
    case SetArcDirection:
        state.arcClockwise = record.u32(8) == 2;
        break;
    case SetMiterLimit:
        state.miterLimit = qBound<qreal>(1, record.u32(8), 1000);
        break;
    case BeginPath:
        player.beginPath();
        break;
    case EndPath:
        player.endPath();
        break;
    case CloseFigure:
        player.closeFigure();
        break;
    case FillPath:
        player.fillPath();
        break;
    case StrokeAndFillPath:
        player.strokeAndFillPath();
        break;
    case StrokePath:
        player.strokePath();
        break;
    case FlattenPath:
        player.flattenPath();
        break;
    case WidenPath:
        player.widenPath();
        break;
    case SelectClipPath: {
        const quint32 mode = record.u32(8);
        if (mode < 1 || mode > 5)
            return player.skipRecord();
        player.selectClipPath(RegionMode(mode));
        break;
    }
    case AbortPath:
        player.abortPath();
        break;
    default:
        if (!withoutEffect(type) && !playEmfObjectRecord(player, type, record))
            player.unsupportedRecord();
        return;
    }
}
