// Parsing of the EMF+ objects other than images (emfplusimages.cpp), and
// the object table.

#include "emfplusobjects.h"

#include "emfplusdata.h"
#include "metafilelimits.h"

namespace {

enum ObjectType : quint32 {
    BrushObject = 1, PenObject = 2, PathObject = 3, RegionObject = 4, ImageObject = 5, FontObject = 6,
    StringFormatObject = 7, ImageAttributesObject = 8, CustomLineCapObject = 9,
};

enum BrushDataFlag : quint32 {
    BrushPath = 0x01, BrushTransform = 0x02, BrushPresetColors = 0x04, BrushBlendFactorsH = 0x08,
    BrushBlendFactorsV = 0x10, BrushFocusScales = 0x40,
};

// Lists a file gives with a count: no real object holds more.
constexpr quint32 MaxListEntries = 65'536;
// Depth of a region's tree of nodes.
constexpr int MaxRegionDepth = 64;
// What "everywhere" is when a region must be cut from it: far past any
// drawing in world units.
constexpr qreal RegionEverywhere = 1e9;

bool takePoints(const EmfPlusParseContext &context, qint64 count)
{
    if (count > MaxPointsPerRecord || (context.pointsLeft && count > *context.pointsLeft))
        return false;
    if (context.pointsLeft)
        *context.pointsLeft -= count;
    return true;
}

QColor mix(const QColor &from, const QColor &to, qreal t)
{
    t = qBound<qreal>(0, t, 1);
    auto channel = [t](int a, int b) { return int(std::lround(a + (b - a) * t)); };
    return QColor(channel(from.red(), to.red()), channel(from.green(), to.green()),
                  channel(from.blue(), to.blue()), channel(from.alpha(), to.alpha()));
}

// A BlendColors object: positions, then colours. reversed: positions count
// from the far end (path gradients count from the boundary).
bool presetColours(EmfPlusReader &r, bool reversed, QGradientStops &stops)
{
    const quint32 count = r.u32();
    if (count > MaxListEntries || !r.fits(count, 8))
        return false;
    QList<qreal> positions;
    for (quint32 i = 0; i < count; ++i)
        positions.append(qBound<qreal>(0, r.f32(), 1));
    stops.clear();
    for (quint32 i = 0; i < count; ++i) {
        const QColor colour = r.argb();
        stops.append({reversed ? 1 - positions[i] : positions[i], colour});
    }
    std::sort(stops.begin(), stops.end(), [](const QGradientStop &a, const QGradientStop &b) { return a.first < b.first; });
    return !r.bad();
}

// A BlendFactors object: positions, then how far from the first colour to
// the second each is.
bool blendFactors(EmfPlusReader &r, const QColor &first, const QColor &second, bool reversed, QGradientStops &stops)
{
    const quint32 count = r.u32();
    if (count > MaxListEntries || !r.fits(count, 8))
        return false;
    QList<qreal> positions;
    for (quint32 i = 0; i < count; ++i)
        positions.append(qBound<qreal>(0, r.f32(), 1));
    stops.clear();
    for (quint32 i = 0; i < count; ++i) {
        const QColor colour = mix(first, second, r.f32());
        stops.append({reversed ? 1 - positions[i] : positions[i], colour});
    }
    std::sort(stops.begin(), stops.end(), [](const QGradientStop &a, const QGradientStop &b) { return a.first < b.first; });
    return !r.bad();
}

bool skipBlend(EmfPlusReader &r)
{
    const quint32 count = r.u32();
    if (count > MaxListEntries || !r.fits(count, 8))
        return false;
    r.skip(qint64(count) * 8);
    return true;
}

bool parseLinearGradient(EmfPlusReader &r, EmfPlusBrush &brush)
{
    const quint32 flags = r.u32();
    brush.wrap = r.i32();
    brush.rect = r.rectF();
    const QColor start = r.argb(), end = r.argb();
    r.skip(8);
    brush.colour = mix(start, end, 0.5);
    brush.stops = {{0, start}, {1, end}};
    if (flags & BrushTransform)
        brush.transform = r.transform();
    if ((flags & BrushPresetColors) && !presetColours(r, false, brush.stops))
        return false;
    if ((flags & BrushBlendFactorsH) && !blendFactors(r, start, end, false, brush.stops))
        return false;
    if ((flags & BrushBlendFactorsV) && !skipBlend(r))
        return false;
    return !r.bad();
}

bool parsePathGradient(EmfPlusReader &r, EmfPlusBrush &brush, const EmfPlusParseContext &context)
{
    const quint32 flags = r.u32();
    brush.wrap = r.i32();
    const QColor centre = r.argb();
    brush.centre = r.pointF();
    const quint32 surrounding = r.u32();
    if (surrounding > MaxListEntries || !r.fits(surrounding, 4))
        return false;
    // One colour around the edge: their mean, where a file gives several.
    qint64 sums[4] = {0, 0, 0, 0};
    for (quint32 i = 0; i < surrounding; ++i) {
        const QColor c = r.argb();
        sums[0] += c.red(), sums[1] += c.green(), sums[2] += c.blue(), sums[3] += c.alpha();
    }
    const qint64 n = std::max<qint64>(1, surrounding);
    const QColor edge = surrounding ? QColor(int(sums[0] / n), int(sums[1] / n), int(sums[2] / n), int(sums[3] / n))
                                    : centre;
    if (flags & BrushPath) {
        const qint32 size = r.i32();
        if (size < 0 || !r.fits(size, 1))
            return false;
        EmfPlusReader pathReader(r.bytes(size));
        QPainterPath boundary;
        if (!parseEmfPlusPath(pathReader, boundary))
            return false;
        brush.boundary = boundary.boundingRect();
    } else {
        const qint32 count = r.i32();
        QPolygonF points;
        if (count < 0 || !takePoints(context, count) || !r.points(count, false, false, points))
            return false;
        brush.boundary = points.boundingRect();
    }
    brush.colour = centre;
    brush.stops = {{0, centre}, {1, edge}};
    if (flags & BrushTransform)
        brush.transform = r.transform();
    if ((flags & BrushPresetColors) && !presetColours(r, true, brush.stops))
        return false;
    if ((flags & BrushBlendFactorsH) && !blendFactors(r, edge, centre, true, brush.stops))
        return false;
    return !r.bad();
}

bool parseRegionNode(EmfPlusReader &r, EmfPlusRegion &region, int depth, const EmfPlusParseContext &context)
{
    if (depth > MaxRegionDepth)
        return false;
    const quint32 type = r.u32();
    switch (type) {
    case 0x10000000: // rectangle
        region.path.addRect(r.rectF().normalized());
        return !r.bad();
    case 0x10000001: { // path
        const qint32 size = r.i32();
        if (size < 0 || !r.fits(size, 1))
            return false;
        EmfPlusReader pathReader(r.bytes(size));
        return parseEmfPlusPath(pathReader, region.path);
    }
    case 0x10000002: // empty
        return true;
    case 0x10000003: // infinite
        region.infinite = true;
        return true;
    case 1: case 2: case 3: case 4: case 5:
        break;
    default:
        return false;
    }
    EmfPlusRegion left, right;
    if (!parseRegionNode(r, left, depth + 1, context) || !parseRegionNode(r, right, depth + 1, context))
        return false;
    QPainterPath everywhere;
    everywhere.addRect(QRectF(-RegionEverywhere, -RegionEverywhere, 2 * RegionEverywhere, 2 * RegionEverywhere));
    auto finite = [&everywhere](const EmfPlusRegion &region) { return region.infinite ? everywhere : region.path; };
    switch (type) {
    case 1: // intersection
        region.infinite = left.infinite && right.infinite;
        region.path = left.infinite ? right.path : right.infinite ? left.path : left.path.intersected(right.path);
        break;
    case 2: // union
        region.infinite = left.infinite || right.infinite;
        if (!region.infinite)
            region.path = left.path.united(right.path);
        break;
    case 3: { // exclusive or
        const QPainterPath a = finite(left), b = finite(right);
        region.path = a.subtracted(b).united(b.subtracted(a));
        break;
    }
    case 4: // left less right
        region.path = right.infinite ? QPainterPath() : finite(left).subtracted(right.path);
        break;
    default: // right less left
        region.path = left.infinite ? QPainterPath() : finite(right).subtracted(left.path);
        break;
    }
    return true;
}

bool parseCustomCap(EmfPlusReader &r, EmfPlusCapShape &cap, const EmfPlusParseContext &context)
{
    r.u32(); // version
    const qint32 type = r.i32();
    if (type == 1) { // an adjustable arrow
        const qreal width = r.f32(), height = r.f32(), middleInset = r.f32();
        const bool filled = r.u32() != 0;
        r.skip(12);
        r.f32(); // miter limit
        const qreal scale = r.f32();
        if (r.bad())
            return false;
        QPainterPath arrow;
        arrow.moveTo(-width / 2 * scale, -height * scale);
        arrow.lineTo(0, 0);
        arrow.lineTo(width / 2 * scale, -height * scale);
        if (filled) {
            arrow.lineTo(0, (-height + middleInset) * scale);
            arrow.closeSubpath();
            cap.fill = arrow;
        } else {
            cap.stroke = arrow;
        }
        cap.inset = filled ? (height - middleInset) * scale : 0;
        return true;
    }
    const quint32 flags = r.u32();
    r.u32(); // base cap
    const qreal inset = r.f32();
    r.skip(12);
    r.f32(); // miter limit
    const qreal scale = r.f32();
    r.skip(16); // hot spots
    for (const quint32 part : {1u, 2u}) {
        if (!(flags & part))
            continue;
        const qint32 size = r.i32();
        if (size < 0 || !r.fits(size, 1))
            return false;
        EmfPlusReader pathReader(r.bytes(size));
        QPainterPath path;
        if (!parseEmfPlusPath(pathReader, path) || !takePoints(context, path.elementCount()))
            return false;
        (part == 1 ? cap.fill : cap.stroke) = QTransform::fromScale(scale, scale).map(path);
    }
    cap.inset = inset * scale;
    return !r.bad();
}

bool parsePen(EmfPlusReader &r, EmfPlusPen &pen, const EmfPlusParseContext &context)
{
    r.u32(); // version
    r.u32(); // type
    const quint32 flags = r.u32();
    pen.unit = r.u32();
    pen.width = std::abs(r.f32());
    if (flags & 0x01)
        pen.transform = r.transform();
    if (flags & 0x02)
        pen.startCap = r.i32();
    if (flags & 0x04)
        pen.endCap = r.i32();
    if (flags & 0x08)
        pen.join = r.u32();
    if (flags & 0x10)
        pen.miterLimit = qBound<qreal>(1, r.f32(), 1000);
    if (flags & 0x20)
        pen.lineStyle = r.i32();
    if (flags & 0x40)
        pen.dashCap = r.i32();
    if (flags & 0x80)
        pen.dashOffset = r.f32();
    for (const quint32 list : {0x100u, 0x400u}) {
        if (!(flags & list)) {
            if (list == 0x100 && (flags & 0x200))
                r.i32(); // alignment, drawn centred
            continue;
        }
        const quint32 count = r.u32();
        if (count > 1024 || !r.fits(count, 4))
            return false;
        QList<qreal> &values = list == 0x100 ? pen.dashes : pen.compound;
        for (quint32 i = 0; i < count; ++i)
            values.append(std::abs(r.f32()));
        if (list == 0x100 && (flags & 0x200))
            r.i32();
    }
    for (const quint32 capFlag : {0x800u, 0x1000u}) {
        if (!(flags & capFlag))
            continue;
        const quint32 size = r.u32();
        if (!r.fits(size, 1))
            return false;
        EmfPlusReader capReader(r.bytes(size));
        EmfPlusCapShape cap;
        if (parseCustomCap(capReader, cap, context))
            (capFlag == 0x800 ? pen.customStart : pen.customEnd) = cap;
    }
    return !r.bad() && parseEmfPlusBrush(r, pen.brush, context);
}

bool parseFont(EmfPlusReader &r, EmfPlusFont &font)
{
    r.u32(); // version
    font.emSize = r.f32();
    font.unit = r.u32();
    font.style = r.i32();
    r.u32();
    const quint32 length = r.u32();
    if (length > 256 || !r.fits(length, 2))
        return false;
    for (quint32 i = 0; i < length; ++i) {
        const char16_t c = r.u16();
        if (c == 0)
            break;
        font.family.append(QChar(c));
    }
    return !r.bad() && font.emSize > 0;
}

bool parseStringFormat(EmfPlusReader &r, EmfPlusStringFormat &format)
{
    r.u32(); // version
    format.flags = r.u32();
    r.u32(); // language
    format.alignment = r.u32();
    format.lineAlignment = r.u32();
    r.skip(8); // digit substitution
    format.firstTabOffset = r.f32();
    format.hotkeyPrefix = r.i32();
    format.leadingMargin = qBound<qreal>(0, r.f32(), 10);
    format.trailingMargin = qBound<qreal>(0, r.f32(), 10);
    format.tracking = r.f32();
    r.i32(); // trimming
    const qint32 tabs = r.i32();
    r.i32(); // character ranges
    if (tabs > 0 && tabs <= 256 && r.fits(tabs, 4)) {
        for (qint32 i = 0; i < tabs; ++i)
            format.tabStops.append(r.f32());
    }
    return !r.bad();
}

} // namespace

bool parseEmfPlusPath(EmfPlusReader &r, QPainterPath &path)
{
    r.u32(); // version
    const quint32 count = r.u32();
    const quint32 flags = r.u32();
    const bool relative = flags & 0x0800, compressed = flags & 0x4000, runs = flags & 0x1000;
    QPolygonF points;
    if (count > MaxPointsPerRecord || !r.points(count, compressed, relative, points))
        return false;
    QList<quint8> types;
    types.reserve(count);
    while (quint32(types.size()) < count) {
        if (runs) {
            const quint8 run = r.u8();
            quint8 type = r.u8();
            if (run & 0x80)
                type = (type & 0xF0) | 3;
            for (int i = 0; i < (run & 0x3F) && quint32(types.size()) < count; ++i)
                types.append(type);
            if (r.bad() || (run & 0x3F) == 0)
                return false;
        } else {
            types.append(r.u8());
        }
        if (r.bad())
            return false;
    }
    for (qsizetype i = 0; i < points.size(); ++i) {
        const quint8 type = types[i] & 0x07;
        if (type == 0 || path.elementCount() == 0) {
            path.moveTo(points[i]);
        } else if (type == 3 && i + 2 < points.size()) {
            path.cubicTo(points[i], points[i + 1], points[i + 2]);
            i += 2;
        } else {
            path.lineTo(points[i]);
        }
        if (types[i] & 0x80)
            path.closeSubpath();
    }
    return true;
}

bool parseEmfPlusBrush(EmfPlusReader &r, EmfPlusBrush &brush, const EmfPlusParseContext &context)
{
    r.u32(); // version
    const quint32 type = r.u32();
    switch (type) {
    case 0:
        brush.kind = EmfPlusBrush::Solid;
        brush.colour = r.argb();
        return !r.bad();
    case 1:
        brush.kind = EmfPlusBrush::Hatch;
        brush.hatch = r.u32();
        brush.colour = r.argb();
        brush.background = r.argb();
        return !r.bad();
    case 2: {
        brush.kind = EmfPlusBrush::Texture;
        const quint32 flags = r.u32();
        brush.wrap = r.i32();
        if (flags & BrushTransform)
            brush.transform = r.transform();
        EmfPlusImage image;
        if (r.bad() || !parseEmfPlusImage(r, image, context) || image.bitmap.isNull())
            return false;
        brush.texture = image.bitmap;
        brush.colour = QColor(image.bitmap.scaled(1, 1, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).pixel(0, 0));
        return true;
    }
    case 3:
        brush.kind = EmfPlusBrush::PathGradient;
        return parsePathGradient(r, brush, context);
    case 4:
        brush.kind = EmfPlusBrush::LinearGradient;
        return parseLinearGradient(r, brush);
    default:
        return false;
    }
}

EmfPlusObject parseEmfPlusObject(quint32 type, QByteArrayView data, const EmfPlusParseContext &context)
{
    EmfPlusReader r(data);
    switch (type) {
    case BrushObject: {
        EmfPlusBrush brush;
        if (parseEmfPlusBrush(r, brush, context))
            return brush;
        break;
    }
    case PenObject: {
        EmfPlusPen pen;
        if (parsePen(r, pen, context))
            return pen;
        break;
    }
    case PathObject: {
        EmfPlusPath path;
        if (parseEmfPlusPath(r, path.path) && takePoints(context, path.path.elementCount()))
            return path;
        break;
    }
    case RegionObject: {
        EmfPlusRegion region;
        r.u32(); // version
        r.u32(); // node count: the tree says it again
        if (parseRegionNode(r, region, 0, context))
            return region;
        break;
    }
    case ImageObject: {
        EmfPlusImage image;
        if (parseEmfPlusImage(r, image, context))
            return image;
        break;
    }
    case FontObject: {
        EmfPlusFont font;
        if (parseFont(r, font))
            return font;
        break;
    }
    case StringFormatObject: {
        EmfPlusStringFormat format;
        if (parseStringFormat(r, format))
            return format;
        break;
    }
    case ImageAttributesObject: {
        EmfPlusImageAttributes attributes;
        r.skip(8);
        attributes.wrap = r.i32();
        attributes.clamp = r.argb();
        if (!r.bad())
            return attributes;
        break;
    }
    default:
        break;
    }
    return std::monostate();
}

bool EmfPlusObjectTable::add(quint16 flags, QByteArrayView data, const EmfPlusParseContext &context)
{
    const int id = flags & 0xFF;
    const quint32 type = (flags >> 8) & 0x7F;
    const bool continued = flags & 0x8000;
    if (id >= Slots)
        return false;
    QByteArray whole;
    const bool samePending = m_pendingId == id && m_pendingType == type;
    if (continued) {
        // The total size, then this part; the last part comes without
        // the flag (some writers set it on every part: the size decides).
        if (data.size() < 4)
            return false;
        const qint64 total = RecordData(data).u32(0);
        if (!samePending) {
            m_pending.clear();
            m_pendingId = id;
            m_pendingType = type;
            m_pendingTotal = total;
        }
        m_pending.append(data.sliced(4).toByteArray());
        if (m_pending.size() < m_pendingTotal)
            return true;
        whole = m_pending;
    } else if (samePending) {
        whole = m_pending + data.toByteArray();
    } else {
        whole = data.toByteArray();
    }
    if (samePending || continued) {
        m_pending.clear();
        m_pendingId = -1;
    }
    m_objects[id] = parseEmfPlusObject(type, whole, context);
    return !std::holds_alternative<std::monostate>(m_objects[id]);
}

const EmfPlusObject *EmfPlusObjectTable::at(quint32 index) const
{
    if (index >= Slots || std::holds_alternative<std::monostate>(m_objects[index]))
        return nullptr;
    return &m_objects[index];
}
