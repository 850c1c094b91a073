#include "metafileplayer.h"

#include "emfplusplayer.h"
#include "metafilelimits.h"
#include "metafilerecords.h"

#include <cmath>

namespace {

// How wide a pen of one logical unit is in device units: GDI measures a pen's
// width along the logical x axis, so a picture stretched wider than it is
// tall draws its lines as wide as the stretch, whatever its height.
qreal penScale(const QTransform &transform)
{
    const QPointF unit = transform.map(QPointF(1, 0)) - transform.map(QPointF(0, 0));
    return std::hypot(unit.x(), unit.y());
}

// GDI's ROP2 codes and the raster operations QPainter has for them.
QPainter::CompositionMode compositionForRop2(quint32 rop2)
{
    switch (rop2) {
    case 2: // R2_NOTMERGEPEN
        return QPainter::RasterOp_NotSourceAndNotDestination;
    case 3: // R2_MASKNOTPEN
        return QPainter::RasterOp_NotSourceAndDestination;
    case 5: // R2_MASKPENNOT
        return QPainter::RasterOp_SourceAndNotDestination;
    case 6: // R2_NOT
        return QPainter::RasterOp_NotDestination;
    case 7: // R2_XORPEN
        return QPainter::RasterOp_SourceXorDestination;
    case 8: // R2_NOTMASKPEN
        return QPainter::RasterOp_NotSourceOrNotDestination;
    case 9: // R2_MASKPEN
        return QPainter::RasterOp_SourceAndDestination;
    case 10: // R2_NOTXORPEN
        return QPainter::RasterOp_NotSourceXorDestination;
    case 12: // R2_MERGENOTPEN
        return QPainter::RasterOp_NotSourceOrDestination;
    case 14: // R2_MERGEPENNOT
        return QPainter::RasterOp_SourceOrNotDestination;
    case 15: // R2_MERGEPEN
        return QPainter::RasterOp_SourceOrDestination;
    default: // R2_COPYPEN and the colour-only ones
        return QPainter::CompositionMode_SourceOver;
    }
}

constexpr quint32 R2Black = 1, R2NotCopyPen = 4, R2Nop = 11, R2White = 16;

// The hatch styles that are plain fills, in pairs of solid and dithered:
// the brush's colour, the text colour, the background colour.
constexpr quint32 HatchSolidColour = 6, HatchDitheredBackground = 11;

Qt::BrushStyle hatchStyle(quint32 hatch)
{
    switch (hatch) {
    case 0:
        return Qt::HorPattern;
    case 1:
        return Qt::VerPattern;
    case 2: // HS_FDIAGONAL, "\"
        return Qt::FDiagPattern;
    case 3: // HS_BDIAGONAL, "/"
        return Qt::BDiagPattern;
    case 4:
        return Qt::CrossPattern;
    default:
        return Qt::DiagCrossPattern;
    }
}

} // namespace

MetafilePlayer::MetafilePlayer(const MetafileDocument &document, GdiCanvas &canvas, const CancelFlag &cancel)
    : MetafilePlayer(document, canvas, nullptr, cancel)
{
}

MetafilePlayer::MetafilePlayer(const MetafileDocument &document, GdiCanvas &canvas, DrawingBudget &budget)
    : MetafilePlayer(document, canvas, &budget, budget.cancelFlag())
{
}

MetafilePlayer::MetafilePlayer(const MetafileDocument &document, GdiCanvas &canvas, DrawingBudget *shared,
                               const CancelFlag &cancel)
    : m_document(document), m_canvas(canvas), m_cancel(cancel),
      m_ownBudget(shared ? std::nullopt : std::optional<DrawingBudget>(std::in_place, MaxDrawingCostPerPlay, cancel)),
      m_budget(shared ? *shared : *m_ownBudget), m_pointsLeft(MaxPointsPerPlay),
      m_bitmapPixelsLeft(MaxBitmapPixelsPerPlay), m_charactersLeft(MaxCharactersPerPlay)
{
    m_canvas.setBudget(&m_budget);
    m_objects.resize(qBound<quint32>(1, document.handles, MaxObjectHandles));
    if (document.format == MetafileFormat::Wmf) {
        // A placeable metafile is played as Windows plays one into a
        // rectangle: anisotropic, its bounding box onto the whole frame.
        // The file's own window records then replace the box.
        m_state.mapMode = MmAnisotropic;
        m_state.windowOrg = document.wmfBounds.topLeft();
        m_state.windowExt = document.wmfBounds.size();
        m_state.viewportOrg = document.frame.topLeft();
        m_state.viewportExt = document.frame.size();
    }
}

MetafilePlayer::~MetafilePlayer() = default;

void MetafilePlayer::play()
{
    const bool emf = m_document.format == MetafileFormat::Emf;
    constexpr quint32 EmrComment = 70;
    // A file that no longer reads as it did at load ends the drawing there.
    MetafileRecords records(m_document);
    quint32 type = 0;
    RecordData bytes;
    for (;;) {
        if (m_cancel.cancelled()) {
            m_stats.cancelled = true;
            break;
        }
        if (m_stats.truncated || !pay(RecordCost) || !records.next(type, bytes))
            break;
        ++m_stats.played;
        if (!emf) {
            playWmfRecord(*this, type, bytes);
        } else if (type == EmrComment && playEmfPlusComment(bytes)) {
            continue;
        } else if (m_emfDrawn) {
            playEmfRecord(*this, type, bytes);
        }
    }
}

bool MetafilePlayer::playEmfPlusComment(const RecordData &record)
{
    // EMR_COMMENT: size, data size, then the "EMF+" tag and the records.
    constexpr quint32 EmfPlusTag = 0x2B464D45;
    const quint32 size = record.u32(8);
    if (record.size() < 16 || record.u32(12) != EmfPlusTag || size < 4 || !record.has(12, size))
        return false;
    if (!m_emfPlus)
        m_emfPlus = std::make_unique<EmfPlusPlayer>(*this, m_dualFromEmfPlus);
    const bool getDc = m_emfPlus->play(record.bytes(16, size - 4));
    if (m_emfPlus->started())
        m_emfDrawn = getDc || (m_emfPlus->dual() && !m_dualFromEmfPlus);
    return true;
}

PlayStats MetafilePlayer::stats() const
{
    PlayStats stats = m_stats;
    stats.cost = m_budget.spent();
    stats.truncated = stats.truncated || m_budget.spentOut();
    // A cancel that came while a record was being drawn (between its
    // bands) left it half drawn.
    stats.cancelled = stats.cancelled || m_budget.cancelled();
    return stats;
}

bool MetafilePlayer::pay(qint64 cost)
{
    if (m_budget.spend(cost))
        return true;
    if (m_budget.cancelled())
        m_stats.cancelled = true;
    else
        m_stats.truncated = true;
    return false;
}

bool MetafilePlayer::takeCharacters(qint64 count)
{
    if (count > m_charactersLeft) {
        m_stats.truncated = true;
        return false;
    }
    m_charactersLeft -= count;
    return true;
}

void MetafilePlayer::applyClip(const ClipRegion &clip, quint64 serial)
{
    if (serial != m_canvasClipSerial) {
        m_canvas.setClip(clip);
        m_canvasClipSerial = serial;
    }
}

void MetafilePlayer::applyMode(QPainter::CompositionMode mode)
{
    if (mode != m_canvasMode) {
        m_canvas.setCompositionMode(mode);
        m_canvasMode = mode;
    }
}

void MetafilePlayer::applyQuality(bool antialias, bool smoothImages)
{
    if (antialias != m_canvasAntialias || smoothImages != m_canvasSmooth) {
        m_canvas.setQuality(antialias, smoothImages);
        m_canvasAntialias = antialias;
        m_canvasSmooth = smoothImages;
    }
}

void MetafilePlayer::playEmbedded(const MetafileDocument &document, GdiCanvas &canvas)
{
    MetafilePlayer player(document, canvas, m_budget);
    player.play();
}

bool MetafilePlayer::takePoints(qint64 count)
{
    if (count > MaxPointsPerRecord) {
        skipRecord();
        return false;
    }
    if (count > m_pointsLeft) {
        m_stats.truncated = true;
        return false;
    }
    m_pointsLeft -= count;
    return true;
}

QColor MetafilePlayer::colour(quint32 colorRef) const
{
    if ((colorRef >> 24) == 1) {
        const quint32 index = colorRef & 0xFFFF;
        return index < quint32(m_state.palette.size()) ? QColor(m_state.palette.at(index)) : QColor(Qt::black);
    }
    return QColor(colorRef & 0xFF, (colorRef >> 8) & 0xFF, (colorRef >> 16) & 0xFF);
}

void MetafilePlayer::selectPalette(quint32 index)
{
    if (index & 0x80000000) { // DEFAULT_PALETTE
        m_state.palette.clear();
        return;
    }
    const GdiObject *selected = object(index);
    const auto *palette = selected ? std::get_if<GdiPalette>(selected) : nullptr;
    if (!palette)
        return skipRecord();
    m_state.palette = palette->colours;
}

void MetafilePlayer::createObject(quint32 index, GdiObject object)
{
    // Index 0 is the metafile itself in EMF; the table's size is the
    // header's handle count, grown within the cap for files that
    // understate it.
    if (index == 0 || index >= MaxObjectHandles) {
        skipRecord();
        return;
    }
    if (index >= quint32(m_objects.size()))
        m_objects.resize(index + 1);
    m_objects[index] = std::move(object);
}

void MetafilePlayer::createObjectInFreeSlot(GdiObject object)
{
    for (GdiObject &slot : m_objects) {
        if (std::holds_alternative<std::monostate>(slot)) {
            slot = std::move(object);
            return;
        }
    }
    if (m_objects.size() < qsizetype(MaxObjectHandles))
        m_objects.append(std::move(object));
    else
        skipRecord();
}

const GdiObject *MetafilePlayer::object(quint32 index) const
{
    if (index >= quint32(m_objects.size()))
        return nullptr;
    const GdiObject &object = m_objects.at(index);
    return std::holds_alternative<std::monostate>(object) ? nullptr : &object;
}

void MetafilePlayer::selectObject(quint32 index)
{
    GdiObject stock;
    const GdiObject *selected = nullptr;
    if (index & 0x80000000) {
        stock = StockObjects::stockObject(index);
        selected = &stock;
    } else {
        selected = object(index);
    }
    if (!selected) {
        skipRecord();
        return;
    }
    if (const auto *pen = std::get_if<GdiPen>(selected))
        m_state.pen = *pen;
    else if (const auto *brush = std::get_if<GdiBrush>(selected))
        m_state.brush = *brush;
    else if (const auto *font = std::get_if<GdiFont>(selected))
        m_state.font = *font;
    else if (const auto *region = std::get_if<GdiRegion>(selected))
        selectClipRegion(m_state.toDevice().map(region->path), RegionMode::Copy);
    // Palettes are selected by their own record and change nothing drawn
    // here: colours in the records are already RGB.
}

void MetafilePlayer::deleteObject(quint32 index)
{
    if (index >= quint32(m_objects.size()) || (index == 0 && m_document.format == MetafileFormat::Emf)) {
        skipRecord();
        return;
    }
    m_objects[index] = std::monostate();
}

void MetafilePlayer::saveDc()
{
    if (!m_stack.save(m_state))
        skipRecord();
}

void MetafilePlayer::restoreDc(qint32 index)
{
    if (!m_stack.restore(index, m_state))
        skipRecord();
}

void MetafilePlayer::setMapMode(quint32 mode)
{
    m_state.setMapMode(mode, m_document.pixelsPerMillimetre);
}

void MetafilePlayer::modifyWorldTransform(const QTransform &transform, quint32 mode)
{
    switch (mode) {
    case 1:
        m_state.world.reset();
        break;
    case 2:
        m_state.world = transform * m_state.world;
        break;
    case 3:
        m_state.world = m_state.world * transform;
        break;
    case 4:
        m_state.world = transform;
        break;
    default:
        skipRecord();
        break;
    }
}

void MetafilePlayer::touchClip()
{
    m_state.clipSerial = newClipSerial();
}

void MetafilePlayer::updateClip()
{
    applyClip(m_state.clip, m_state.clipSerial);
    applyQuality(true, true);
}

bool MetafilePlayer::prepareDrawing()
{
    if (m_state.rop2 == R2Nop)
        return false;
    updateClip();
    setCanvasMode(compositionForRop2(m_state.rop2));
    return true;
}

QColor MetafilePlayer::ropColour(const QColor &colour) const
{
    switch (m_state.rop2) {
    case R2Black:
        return Qt::black;
    case R2White:
        return Qt::white;
    case R2NotCopyPen:
        return QColor(255 - colour.red(), 255 - colour.green(), 255 - colour.blue());
    default:
        return colour;
    }
}

CanvasPen MetafilePlayer::canvasPen() const
{
    const GdiPen &pen = m_state.pen;
    CanvasPen result;
    result.colour = ropColour(pen.colour);
    const qreal scale = penScale(m_state.toDevice());
    const bool cosmetic = pen.cosmetic || pen.width <= 0;
    result.width = cosmetic ? 0 : pen.width * scale;

    // Wide pens made by CreatePen are dashed too: what the files' authors
    // meant, and what office suites draw.
    const quint32 line = pen.lineStyle();
    const qreal unit = cosmetic ? 1 : result.width;
    if (!(line >= 1 && line <= 4) && line != 7 && line != 8) {
        // solid, inside frame
    } else if (line == 7) {
        for (const qreal dash : pen.userDashes)
            result.dashes.append(std::max<qreal>(dash * (cosmetic ? 1 : scale), 0.01));
        if (result.dashes.size() % 2)
            result.dashes.append(result.dashes);
    } else {
        static const QList<qreal> cosmeticDashes[] = {{18, 6}, {3, 3}, {9, 6, 3, 6}, {9, 3, 3, 3, 3, 3}};
        static const QList<qreal> geometricDashes[] = {{3, 1}, {1, 1}, {3, 1, 1, 1}, {3, 1, 1, 1, 1, 1}};
        const int which = line == 8 ? 1 : int(line) - 1;
        const QList<qreal> &pattern = cosmetic ? cosmeticDashes[which] : geometricDashes[which];
        for (const qreal dash : pattern)
            result.dashes.append(dash * unit);
    }

    if (cosmetic) {
        result.cap = Qt::FlatCap;
        result.join = Qt::MiterJoin;
    } else {
        const quint32 cap = pen.style & 0xF00, join = pen.style & 0xF000;
        result.cap = cap == 0x100 ? Qt::SquareCap : cap == 0x200 ? Qt::FlatCap : Qt::RoundCap;
        result.join = join == 0x1000 ? Qt::BevelJoin : join == 0x2000 ? Qt::MiterJoin : Qt::RoundJoin;
        if (result.join == Qt::MiterJoin)
            result.join = Qt::SvgMiterJoin; // GDI bevels past the limit
        result.miterLimit = m_state.miterLimit;
    }
    return result;
}

CanvasBrush MetafilePlayer::canvasBrush(const GdiBrush &brush) const
{
    CanvasBrush result;
    result.colour = ropColour(brush.colour);
    if (brush.kind == GdiBrush::Hatched && brush.hatch >= HatchSolidColour && brush.hatch <= HatchDitheredBackground) {
        // Styles past the six line patterns are plain fills: the brush's
        // colour, the text colour or the background colour, each solid or
        // dithered (dithering is drawn solid, as on a true-colour screen).
        const quint32 source = (brush.hatch - HatchSolidColour) / 2;
        result.colour = ropColour(source == 0 ? brush.colour
                                  : source == 1 ? m_state.textColour : m_state.backgroundColour);
    } else if (brush.kind == GdiBrush::Hatched) {
        result.style = hatchStyle(brush.hatch);
        if (m_state.opaqueBackground)
            result.hatchBackground = m_state.backgroundColour;
    } else if (brush.kind == GdiBrush::Pattern && !brush.pattern.isNull()) {
        result.style = Qt::TexturePattern;
        result.texture = brush.pattern;
        if (brush.monochrome) {
            // Black bits in the text colour, white ones in the background's.
            QImage coloured = brush.pattern.convertToFormat(QImage::Format_Indexed8, {qRgb(0, 0, 0), qRgb(255, 255, 255)});
            coloured.setColorTable({ropColour(m_state.textColour).rgb(), ropColour(m_state.backgroundColour).rgb()});
            result.texture = coloured.convertToFormat(QImage::Format_RGB32);
        }
        result.origin = m_state.brushOrigin;
    }
    return result;
}

void MetafilePlayer::fillDevicePath(const QPainterPath &devicePath, const GdiBrush &brush)
{
    if (brush.kind == GdiBrush::Null || !prepareDrawing())
        return;
    m_canvas.fillPath(devicePath, canvasBrush(brush));
}

void MetafilePlayer::strokeDevicePath(const QPainterPath &devicePath)
{
    if (m_state.pen.isNull() || !prepareDrawing())
        return;
    m_canvas.strokePath(devicePath, canvasPen());
}
