// Parsing of the EMF+ paths, regions, fonts, string formats and image
// attributes (brushes and pens: emfplusbrushes.cpp; images:
// emfplusimages.cpp), and the object table.

#include "emfplusobjects.h"

#include "drawingbudget.h"
#include "emfplusdata.h"
#include "metafilelimits.h"

namespace {

// Object kinds as they sit in bits 8 to 14 of an object record's flags; CustomLineCapObject has no
// case in parseEmfPlusObject, so it parses to an empty object.
enum ObjectType : quint32 {
    BrushObject = 1, PenObject = 2, PathObject = 3, RegionObject = 4, ImageObject = 5, FontObject = 6,
    StringFormatObject = 7, ImageAttributesObject = 8, CustomLineCapObject = 9,
};

// Depth of a region's tree of nodes.
constexpr int MaxRegionDepth = 64;
// What "everywhere" is when a region must be cut from it: far past any
// drawing in world units.
constexpr qreal RegionEverywhere = 1e9;

// Evaluates one node into region, depth first: leaf types fill region directly, and types 1 to 5
// read a left child and then a right child and combine them. depth is 0 at the root, so a tree
// deeper than MaxRegionDepth fails instead of recursing without bound.
bool parseRegionNode(EmfPlusReader &r, EmfPlusRegion &region, int depth, const EmfPlusParseContext &context)
{
    if (depth > MaxRegionDepth)
        return false;
    const quint32 type = r.u32();
    switch (type) {
    case 0x10000000: // rectangle
        // normalized turns a rectangle with negative extents, such as (10, 10, -4, -4), into (6,
        // 6, 4, 4).
        region.path.addRect(r.rectF().normalized());
        return !r.bad();
    case 0x10000001: { // path
        const qint32 size = r.i32();
        // The byte count must be non-negative and fit in what is left before any bytes are taken;
        // the path is then read by a reader over only those bytes.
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
    // Puts a rectangle reaching RegionEverywhere each way in place of an infinite child, so XOR
    // and differences can still be done as path operations.
    auto finite = [&everywhere](const EmfPlusRegion &region) { return region.infinite ? everywhere : region.path; };
    // Operations on paths cost the square of their elements: a region of
    // many nodes stops when the drawing budget does.
    if (context.budget && !context.budget->spend(pathOperationCost(finite(left), finite(right)) * (type == 3 ? 3 : 1)))
        return false;
    switch (type) {
    case 1: // intersection
        // Only two infinite children give an infinite result; with one infinite side, the other's
        // path is taken unchanged, with no path operation.
        region.infinite = left.infinite && right.infinite;
        region.path = left.infinite ? right.path : right.infinite ? left.path : left.path.intersected(right.path);
        break;
    case 2: // union
        region.infinite = left.infinite || right.infinite;
        if (!region.infinite)
            region.path = left.path.united(right.path);
        break;
    case 3: { // exclusive or
        // This takes two subtractions and a union, hence the tripled charge above. The result is
        // never marked infinite: with left infinite and right a rectangle R, it is the
        // RegionEverywhere square with R cut out.
        const QPainterPath a = finite(left), b = finite(right);
        region.path = a.subtracted(b).united(b.subtracted(a));
        break;
    }
    case 4: // left less right
        // Anything less the whole plane is empty; an infinite left becomes the RegionEverywhere
        // square less right's path.
        region.path = right.infinite ? QPainterPath() : finite(left).subtracted(right.path);
        break;
    default: // right less left
        region.path = left.infinite ? QPainterPath() : finite(right).subtracted(left.path);
        break;
    }
    return true;
}

// The family name may be up to 256 UTF-16 units, checked against the bytes left before reading,
// and ends early at a NUL. The font fails on a short read or an em size that is not positive, NaN
// included.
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

// Margins are clamped to 0 to 10 ems. Tab stops are read only when their count is 1 to 256 and
// fits the remaining bytes; any other count leaves the list empty without failing.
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

// Reads count points, compressed or relative as the flags say, and then one type byte per point,
// given either singly or as runs. It then builds the path: type 0 starts a figure, type 3 begins a
// Bézier, anything else draws a line, and bit 0x80 closes the figure after that point.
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
            // A run byte of 0x83 with type 0x01 gives three entries of type 0x03: bit 0x80 makes
            // each entry a Bézier point, keeping the type's upper bits, and the low six bits count
            // the entries.
            if (run & 0x80)
                type = (type & 0xF0) | 3;
            for (int i = 0; i < (run & 0x3F) && quint32(types.size()) < count; ++i)
                types.append(type);
            // A zero-length run adds no types, so without this check the loop would never end.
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
        // The path's first point always starts a figure. A Bézier takes the next three points;
        // with fewer left it falls back to a line. For types 0, 3, 3, 3 the loop does a moveTo and
        // one cubicTo, and i ends at 3.
        if (type == 0 || path.elementCount() == 0) {
            path.moveTo(points[i]);
        } else if (type == 3 && i + 2 < points.size()) {
            path.cubicTo(points[i], points[i + 1], points[i + 2]);
            i += 2;
        } else {
            path.lineTo(points[i]);
        }
        // After a Bézier, i has moved past its control points, so the close flag is read from the
        // curve's end point.
        if (types[i] & 0x80)
            path.closeSubpath();
    }
    return true;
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
        if (parseEmfPlusPen(r, pen, context))
            return pen;
        break;
    }
    case PathObject: {
        EmfPlusPath path;
        // The point budget is charged after parsing, by path elements; each cubic counts three.
        if (parseEmfPlusPath(r, path.path) && takeParsePoints(context, path.path.elementCount()))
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

// The flags hold the slot in the low byte (only 0 to 63 are accepted), the kind in bits 8 to 14
// and continuation in bit 15. Each continued part starts with the object's total size. Parts for
// the same slot and kind gather until their bytes reach that total. A continued part for another
// slot or kind discards what was gathered, and a part without the flag for the pending object
// completes it.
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
        // Read as unsigned into a 64-bit value, so the total is never negative.
        const qint64 total = RecordData(data).u32(0);
        if (!samePending) {
            m_pending.clear();
            m_pendingId = id;
            m_pendingType = type;
            m_pendingTotal = total;
        }
        m_pending.append(data.sliced(4).toByteArray());
        // Still short of the total: the slot keeps its earlier object for now. With a total of
        // 100, parts of 60 and 40 bytes after their size fields parse on the second.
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
    // The slot is overwritten even when parsing fails, so a damaged object clears the one it
    // replaces.
    m_objects[id] = parseEmfPlusObject(type, whole, context);
    return !std::holds_alternative<std::monostate>(m_objects[id]);
}

// Gives null for an index past the table and for a slot that is empty or whose object failed to
// parse.
const EmfPlusObject *EmfPlusObjectTable::at(quint32 index) const
{
    if (index >= Slots || std::holds_alternative<std::monostate>(m_objects[index]))
        return nullptr;
    return &m_objects[index];
}
