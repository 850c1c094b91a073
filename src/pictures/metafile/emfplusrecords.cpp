// The EMF+ record decoder: reads each record's fields, checks them, and
// calls the EMF+ player.

#include "emfplusdata.h"
#include "emfplusplayer.h"

#include <cmath>

namespace {

enum EmfPlusRecord : quint16 {
    Header = 0x4001, EndOfFile = 0x4002, Object = 0x4008, Clear = 0x4009, FillRects = 0x400A,
    DrawRects = 0x400B, FillPolygon = 0x400C, DrawLines = 0x400D, FillEllipse = 0x400E,
    DrawEllipse = 0x400F, FillPie = 0x4010, DrawPie = 0x4011, DrawArc = 0x4012, FillRegion = 0x4013,
    FillPath = 0x4014, DrawPath = 0x4015, FillClosedCurve = 0x4016, DrawClosedCurve = 0x4017,
    DrawCurve = 0x4018, DrawBeziers = 0x4019, DrawImage = 0x401A, DrawImagePoints = 0x401B,
    DrawString = 0x401C, SetRenderingOrigin = 0x401D, SetAntiAliasMode = 0x401E,
    SetInterpolationMode = 0x4021, SetCompositingMode = 0x4023, Save = 0x4025, Restore = 0x4026,
    BeginContainer = 0x4027, BeginContainerNoParams = 0x4028, EndContainer = 0x4029,
    SetWorldTransform = 0x402A, ResetWorldTransform = 0x402B, MultiplyWorldTransform = 0x402C,
    TranslateWorldTransform = 0x402D, ScaleWorldTransform = 0x402E, RotateWorldTransform = 0x402F,
    SetPageTransform = 0x4030, ResetClip = 0x4031, SetClipRect = 0x4032, SetClipPath = 0x4033,
    SetClipRegion = 0x4034, OffsetClip = 0x4035, DrawDriverString = 0x4036,
};

// Records that change nothing drawn here: comments, the alternative
// formats' markers, hints for text and quality, terminal-server state.
bool withoutEffect(quint16 type)
{
    return type == 0x4003 || type == 0x4004 || (type >= 0x4005 && type <= 0x4007) || type == 0x401F
           || type == 0x4020 || type == 0x4022 || type == 0x4024 || type >= 0x4037;
}

constexpr quint16 SolidFlag = 0x8000, CompressedFlag = 0x4000, RelativeFlag = 0x0800;
constexpr quint16 AppendFlag = 0x2000, ClosedFlag = 0x2000, WindingFlag = 0x2000;

// The ray angle of GDI+ (degrees, clockwise on the page) as the parametric
// one QPainterPath measures on an ellipse (counterclockwise).
qreal arcAngle(const QRectF &box, qreal degrees)
{
    const qreal radians = degrees * M_PI / 180;
    const qreal rx = std::max(box.width() / 2, 1e-12), ry = std::max(box.height() / 2, 1e-12);
    return -std::atan2(std::sin(radians) / ry, std::cos(radians) / rx) * 180 / M_PI;
}

QPainterPath arc(const QRectF &box, qreal start, qreal sweep, bool pie)
{
    QPainterPath path;
    const QRectF b = box.normalized();
    sweep = qBound<qreal>(-360, sweep, 360);
    const qreal from = arcAngle(b, start);
    qreal span = arcAngle(b, start + sweep) - from;
    // The parametric sweep keeps the ray's direction and its whole turns.
    if (sweep > 0) {
        while (span > 0)
            span -= 360;
        if (sweep >= 360)
            span = -360;
    } else {
        while (span < 0)
            span += 360;
        if (sweep <= -360)
            span = 360;
    }
    if (pie)
        path.moveTo(b.center());
    else
        path.arcMoveTo(b, from);
    path.arcTo(b, from, span);
    if (pie)
        path.closeSubpath();
    return path;
}

// A cardinal spline through points as Bézier curves: segments first to
// first + count (closed: around to the start again).
QPainterPath curve(const QPolygonF &points, qreal tension, qsizetype first, qsizetype count, bool closed)
{
    QPainterPath path;
    const qsizetype n = points.size();
    if (n < 2)
        return path;
    auto at = [&](qsizetype i) { return closed ? points[((i % n) + n) % n] : points[qBound<qsizetype>(0, i, n - 1)]; };
    const qreal t = tension / 3;
    path.moveTo(at(first));
    for (qsizetype i = first; i < first + count; ++i) {
        const QPointF c1 = at(i) + (at(i + 1) - at(i - 1)) * t;
        const QPointF c2 = at(i + 1) - (at(i + 2) - at(i)) * t;
        path.cubicTo(c1, c2, at(i + 1));
    }
    if (closed)
        path.closeSubpath();
    return path;
}

// A point list from here: count, then the points in the form the flags say.
bool readPoints(EmfPlusPlayer &player, EmfPlusReader &r, quint16 flags, QPolygonF &points, quint32 count)
{
    if (!player.takePoints(count) || !r.points(count, flags & CompressedFlag, flags & RelativeFlag, points)) {
        if (r.bad())
            player.skipRecord();
        return false;
    }
    return true;
}

void playShapes(EmfPlusPlayer &player, quint16 type, quint16 flags, EmfPlusReader &r)
{
    const bool fill = type == FillRects || type == FillPolygon || type == FillEllipse || type == FillPie
                      || type == FillClosedCurve;
    const EmfPlusBrush *brush = nullptr;
    const EmfPlusPen *pen = nullptr;
    if (fill) {
        const quint32 brushValue = r.u32();
        brush = player.brush(flags & SolidFlag, brushValue);
        if (!brush)
            return;
    } else {
        pen = player.object<EmfPlusPen>(flags & 0xFF);
        if (!pen)
            return;
    }
    QPainterPath path;
    switch (type) {
    case FillRects: case DrawRects: {
        const quint32 count = r.u32();
        if (!player.takePoints(qint64(count) * 4) || !r.fits(count, flags & CompressedFlag ? 8 : 16))
            return player.skipRecord();
        for (quint32 i = 0; i < count; ++i)
            path.addRect(r.rect(flags & CompressedFlag).normalized());
        path.setFillRule(Qt::WindingFill);
        break;
    }
    case FillPolygon: case DrawLines: {
        QPolygonF points;
        if (!readPoints(player, r, flags, points, r.u32()))
            return;
        path.addPolygon(points);
        if (type == FillPolygon || (flags & ClosedFlag))
            path.closeSubpath();
        break;
    }
    case FillEllipse: case DrawEllipse:
        path.addEllipse(r.rect(flags & CompressedFlag).normalized());
        break;
    case FillPie: case DrawPie: case DrawArc: {
        const qreal start = r.f32(), sweep = r.f32();
        path = arc(r.rect(flags & CompressedFlag), start, sweep, type != DrawArc);
        break;
    }
    case FillClosedCurve: case DrawClosedCurve: case DrawCurve: {
        const qreal tension = r.f32();
        const quint32 offset = type == DrawCurve ? r.u32() : 0;
        const quint32 segments = type == DrawCurve ? r.u32() : 0;
        QPolygonF points;
        if (!readPoints(player, r, flags, points, r.u32()))
            return;
        if (type == DrawCurve) {
            if (qint64(offset) + segments > points.size() - 1)
                return player.skipRecord();
            path = curve(points, tension, offset, segments, false);
        } else {
            path = curve(points, tension, 0, points.size(), true);
        }
        if (type == FillClosedCurve && (flags & WindingFlag))
            path.setFillRule(Qt::WindingFill);
        break;
    }
    default: { // DrawBeziers
        QPolygonF points;
        if (!readPoints(player, r, flags, points, r.u32()))
            return;
        if (points.isEmpty())
            return;
        path.moveTo(points.first());
        for (qsizetype i = 1; i + 2 < points.size(); i += 3)
            path.cubicTo(points[i], points[i + 1], points[i + 2]);
        break;
    }
    }
    if (r.bad())
        return player.skipRecord();
    if (fill)
        player.fillPath(path, *brush);
    else
        player.drawPath(path, *pen);
}

void playImage(EmfPlusPlayer &player, quint16 type, quint16 flags, EmfPlusReader &r)
{
    const EmfPlusImage *image = player.object<EmfPlusImage>(flags & 0xFF);
    if (!image)
        return;
    r.u32(); // image attributes: wrap and clamp colour matter only past the picture's edge
    const quint32 unit = r.u32();
    const QRectF source = r.rectF();
    QPolygonF destination;
    if (type == DrawImage) {
        const QRectF rect = r.rect(flags & CompressedFlag);
        destination = {rect.topLeft(), rect.topRight(), rect.bottomLeft()};
    } else {
        const quint32 count = r.u32();
        if (count != 3 || !r.points(3, flags & CompressedFlag, flags & RelativeFlag, destination))
            return player.skipRecord();
    }
    if (r.bad())
        return player.skipRecord();
    player.drawImage(*image, source, unit, destination);
}

void playString(EmfPlusPlayer &player, quint16 flags, EmfPlusReader &r)
{
    const EmfPlusFont *font = player.object<EmfPlusFont>(flags & 0xFF);
    const quint32 brushValue = r.u32();
    const quint32 formatId = r.u32();
    const quint32 length = r.u32();
    const QRectF layout = r.rectF();
    if (!font || r.bad() || !r.fits(length, 2))
        return player.skipRecord();
    const EmfPlusBrush *brush = player.brush(flags & SolidFlag, brushValue);
    if (!brush)
        return;
    QString text(length, Qt::Uninitialized);
    for (quint32 i = 0; i < length; ++i)
        text[i] = QChar(r.u16());
    player.drawString(text, *font, *brush, layout, player.format(formatId));
}

void playDriverString(EmfPlusPlayer &player, quint16 flags, EmfPlusReader &r)
{
    const EmfPlusFont *font = player.object<EmfPlusFont>(flags & 0xFF);
    const quint32 brushValue = r.u32();
    const quint32 options = r.u32();
    const quint32 matrixPresent = r.u32();
    const quint32 count = r.u32();
    if (!font || r.bad() || !player.takePoints(count) || !r.fits(count, 10))
        return player.skipRecord();
    const EmfPlusBrush *brush = player.brush(flags & SolidFlag, brushValue);
    if (!brush)
        return;
    QList<quint32> glyphs;
    for (quint32 i = 0; i < count; ++i)
        glyphs.append(r.u16());
    QPolygonF positions;
    if (!r.points(count, false, false, positions))
        return player.skipRecord();
    const QTransform transform = matrixPresent ? r.transform() : QTransform();
    if (r.bad())
        return player.skipRecord();
    player.drawDriverString(glyphs, positions, *font, *brush, options, transform);
}

} // namespace

void playEmfPlusRecord(EmfPlusPlayer &player, quint16 type, quint16 flags, const RecordData &data)
{
    EmfPlusReader r(data.bytes(0));
    EmfPlusState &state = player.state();
    switch (type) {
    case Header: {
        r.u32(); // version
        const quint32 plusFlags = r.u32();
        const qreal dpiX = r.u32(), dpiY = r.u32();
        if (r.bad())
            return player.skipRecord();
        return player.start(flags & 1, dpiX, dpiY, plusFlags & 1);
    }
    case EndOfFile:
        return player.finish();
    case Object:
        return player.addObject(flags, data.bytes(0));
    case Clear: {
        const QColor colour = r.argb();
        if (!r.bad())
            player.clear(colour);
        break;
    }
    case FillRects: case DrawRects: case FillPolygon: case DrawLines: case FillEllipse: case DrawEllipse:
    case FillPie: case DrawPie: case DrawArc: case FillClosedCurve: case DrawClosedCurve: case DrawCurve:
    case DrawBeziers:
        return playShapes(player, type, flags, r);
    case FillRegion: case FillPath: case DrawPath: {
        const quint32 second = r.u32();
        if (r.bad())
            return player.skipRecord();
        if (type == DrawPath) {
            const EmfPlusPath *path = player.object<EmfPlusPath>(flags & 0xFF);
            const EmfPlusPen *pen = path ? player.object<EmfPlusPen>(second) : nullptr;
            if (pen)
                player.drawPath(path->path, *pen);
            return;
        }
        const EmfPlusBrush *brush = player.brush(flags & SolidFlag, second);
        if (!brush)
            return;
        if (type == FillPath) {
            if (const EmfPlusPath *path = player.object<EmfPlusPath>(flags & 0xFF))
                player.fillPath(path->path, *brush);
        } else if (const EmfPlusRegion *region = player.object<EmfPlusRegion>(flags & 0xFF)) {
            QPainterPath area = region->path;
            if (region->infinite)
                area.addRect(QRectF(-1e9, -1e9, 2e9, 2e9));
            player.fillPath(area, *brush);
        }
        return;
    }
    case DrawImage: case DrawImagePoints:
        return playImage(player, type, flags, r);
    case DrawString:
        return playString(player, flags, r);
    case DrawDriverString:
        return playDriverString(player, flags, r);
    case SetRenderingOrigin: {
        const qreal x = r.i32();
        state.renderingOrigin = QPointF(x, r.i32());
        break;
    }
    case SetAntiAliasMode:
        state.antialias = flags & 1;
        break;
    case SetInterpolationMode:
        state.smoothImages = (flags & 0xFF) != 5; // InterpolationModeNearestNeighbor
        break;
    case SetCompositingMode:
        state.sourceCopy = (flags & 0xFF) == 1;
        break;
    case Save: case Restore: case BeginContainerNoParams: case EndContainer: {
        const quint32 index = r.u32();
        if (r.bad())
            return player.skipRecord();
        if (type == Save)
            player.save(index);
        else if (type == Restore)
            player.restore(index);
        else if (type == BeginContainerNoParams)
            player.beginContainer(index);
        else
            player.endContainer(index);
        break;
    }
    case BeginContainer: {
        const QRectF destination = r.rectF(), source = r.rectF();
        const quint32 index = r.u32();
        if (r.bad())
            return player.skipRecord();
        player.beginContainer(destination, source, (flags >> 8) & 0xFF, index);
        break;
    }
    case SetWorldTransform: case MultiplyWorldTransform: {
        const QTransform matrix = r.transform();
        if (r.bad())
            return player.skipRecord();
        if (type == SetWorldTransform)
            state.world = matrix;
        else
            player.multiplyWorld(matrix, flags & AppendFlag);
        break;
    }
    case ResetWorldTransform:
        state.world.reset();
        break;
    case TranslateWorldTransform: case ScaleWorldTransform: case RotateWorldTransform: {
        const qreal a = r.f32();
        const qreal b = type == RotateWorldTransform ? 0 : r.f32();
        if (r.bad())
            return player.skipRecord();
        const QTransform matrix = type == TranslateWorldTransform ? QTransform::fromTranslate(a, b)
                                  : type == ScaleWorldTransform   ? QTransform::fromScale(a, b)
                                                                  : QTransform().rotate(a);
        player.multiplyWorld(matrix, flags & AppendFlag);
        break;
    }
    case SetPageTransform: {
        const qreal scale = r.f32();
        if (r.bad())
            return player.skipRecord();
        player.setPageTransform(flags & 0xFF, scale);
        break;
    }
    case ResetClip:
        player.resetClip();
        break;
    case SetClipRect: {
        QPainterPath rect;
        rect.addRect(r.rectF().normalized());
        if (r.bad())
            return player.skipRecord();
        player.setClip(rect, (flags >> 8) & 0xF);
        break;
    }
    case SetClipPath:
        if (const EmfPlusPath *path = player.object<EmfPlusPath>(flags & 0xFF))
            player.setClip(path->path, (flags >> 8) & 0xF);
        break;
    case SetClipRegion:
        if (const EmfPlusRegion *region = player.object<EmfPlusRegion>(flags & 0xFF))
            player.setClip(*region, (flags >> 8) & 0xF);
        break;
    case OffsetClip: {
        const QPointF offset = r.pointF();
        if (r.bad())
            return player.skipRecord();
        player.offsetClip(offset);
        break;
    }
    default:
        if (!withoutEffect(type))
            player.unsupportedRecord();
        break;
    }
}
