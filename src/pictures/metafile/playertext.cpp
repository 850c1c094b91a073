// Text output of the metafile player: fonts, alignment, spacing, opaque
// backgrounds and rotation.

#include "metafileplayer.h"

#include "fontmap.h"
#include "symbolfonts.h"
#include "textmeasure.h"
#include "metafilelimits.h"

#include <QGlyphRun>
#include <QTextLayout>
#include <QtEndian>

#include <cmath>

namespace {

// Fonts are measured at this pixel size and scaled: the outlines are
// unhinted, so metrics grow linearly.
constexpr qreal ReferencePixels = 100;

constexpr quint32 EtoOpaque = 0x2, EtoClipped = 0x4, EtoGlyphIndex = 0x10, EtoRtlReading = 0x80;
constexpr quint32 TaUpdateCp = 1, TaHorizontalMask = 6, TaRight = 2, TaCenter = 6;
constexpr quint32 TaVerticalMask = 24, TaBottom = 8, TaBaseline = 24;

qreal axisLength(qreal x, qreal y)
{
    return std::hypot(x, y);
}

bool hasRightToLeft(const QString &text)
{
    for (const QChar c : text) {
        if (c.direction() == QChar::DirR || c.direction() == QChar::DirAL)
            return true;
    }
    return false;
}

} // namespace

void MetafilePlayer::drawShapedText(const TextRun &run, bool rightToLeft)
{
    // Right-to-left text is laid out as it reads: its runs in visual order
    // and its letters in their joined forms, as Windows shapes them. The
    // file's own advances, when given, set the whole width.
    QTextLayout layout(run.text, run.font);
    QTextOption option;
    option.setTextDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (!line.isValid()) {
        layout.endLayout();
        return;
    }
    line.setLineWidth(1e9);
    layout.endLayout();
    const qreal natural = line.naturalTextWidth();
    const qreal unit = run.pixelSize / ReferencePixels;
    const qreal scale = natural > 0 && run.width > 0 ? run.width / natural : unit * run.xScale;
    const qreal start = rightToLeft ? line.width() - natural : 0;
    for (const QGlyphRun &glyphs : line.glyphRuns()) {
        TextRun part = run;
        part.rawFont = glyphs.rawFont();
        part.glyphs = glyphs.glyphIndexes();
        part.text = QString(part.glyphs.size(), QLatin1Char(' '));
        part.positions.clear();
        part.rises.clear();
        for (const QPointF &p : glyphs.positions())
            part.positions.append((p.x() - start) * scale);
        if (part.positions.isEmpty())
            continue;
        part.width = part.positions.last() - part.positions.first();
        m_canvas.drawText(part);
    }
}

QRawFont MetafilePlayer::rawFontFor(const GdiFont &font, QFont &qfont)
{
    const QString key = font.faceName + QLatin1Char('\n') + QString::number(font.weight) + QLatin1Char('/')
                        + QString::number(font.italic) + QLatin1Char('/') + QString::number(font.charSet)
                        + QLatin1Char('/') + QString::number(font.pitchAndFamily);
    const auto found = m_fonts.constFind(key);
    if (found != m_fonts.constEnd()) {
        qfont = found->first;
        return found->second;
    }
    QFont resolved;
    resolved.setFamilies(linuxFamiliesFor(font.faceName, font.pitchAndFamily, font.charSet));
    const int weight = font.weight <= 0 ? 400 : qBound(100, int(font.weight), 900);
    resolved.setWeight(QFont::Weight(weight));
    resolved.setItalic(font.italic);
    resolved.setPixelSize(int(ReferencePixels));
    resolved.setHintingPreference(QFont::PreferNoHinting);
    resolved.setKerning(false);
    const QRawFont raw = QRawFont::fromFont(resolved);
    m_fonts.insert(key, {resolved, raw});
    qfont = resolved;
    return raw;
}

void MetafilePlayer::textOut(const TextOutput &output)
{
    if (output.text.isEmpty() && !(output.options & EtoOpaque))
        return;
    if (output.text.size() > m_charactersLeft) {
        m_stats.truncated = true;
        return;
    }
    m_charactersLeft -= output.text.size();
    const QTransform toDevice = m_state.toDevice();

    // An opaque rectangle is filled with the background colour whatever
    // the background mode.
    const QRectF box = output.rect.normalized();
    if ((output.options & EtoOpaque) && !box.isEmpty()) {
        GdiBrush background;
        background.colour = m_state.backgroundColour;
        QPainterPath area;
        area.addRect(box);
        fillDevicePath(toDevice.map(area), background);
    }
    if (output.text.isEmpty() || m_state.pathOpen)
        return;
    const GdiFont &font = m_state.font;
    QFont qfont;
    const QRawFont raw = rawFontFor(font, qfont);
    // Glyph numbers name glyphs of the file's font: drawn from that font
    // where it is installed under its own name, otherwise as the characters
    // they are known to stand for, left out where none is known.
    const bool glyphIndices = output.options & EtoGlyphIndex;
    const bool ownGlyphs = glyphIndices && raw.isValid() && plainFace(raw.familyName()) == plainFace(font.faceName);
    const QString numbered = glyphIndices && !ownGlyphs ? charactersOfGlyphNumbers(font.faceName, output.text)
                                                        : QString(output.text.size(), QLatin1Char(' '));
    if (glyphIndices && !ownGlyphs && numbered.trimmed().isEmpty()) {
        unsupportedRecord();
        return;
    }
    const qreal rawAscent = raw.isValid() ? raw.ascent() : ReferencePixels * 0.9;
    const qreal rawDescent = raw.isValid() ? raw.descent() : ReferencePixels * 0.2;

    // Lengths along the baseline and across it, device units a logical unit.
    const qreal alongX = axisLength(toDevice.m11(), toDevice.m12());
    const qreal alongY = axisLength(toDevice.m21(), toDevice.m22());
    const qreal height = font.height == 0 ? 12 : std::abs(qreal(font.height));
    // Negative heights are the em; positive ones the whole cell.
    qreal em = height * alongY;
    if (font.height > 0)
        em *= ReferencePixels / (rawAscent + rawDescent);
    const qreal frameHeight = m_document.frame.height() * MaxTextHeightPerPictureHeight;
    if (!(em > 0) || em > frameHeight)
        return;
    const qreal unit = em / ReferencePixels;

    TextRun run;
    // A symbol font's codes are the pictures they stand for.
    const SymbolSet symbols = glyphIndices ? SymbolSet::None : symbolSetOf(font.faceName);
    run.text = glyphIndices ? numbered : symbolCharacters(symbols, output.text);
    const QList<qreal> dx = advancesForUnits(output.text, run.text, output.dx);
    const QList<qreal> dy = advancesForUnits(output.text, run.text, output.dy);
    run.font = qfont;
    run.rawFont = raw;
    run.pixelSize = em;
    run.colour = m_state.textColour;
    run.underline = font.underline;
    run.strikeOut = font.strikeOut;
    const qsizetype count = run.text.size();
    QList<qreal> advances;
    if (ownGlyphs) {
        for (const QChar number : output.text)
            run.glyphs.append(number.unicode());
        for (const QPointF &advance : raw.advancesForGlyphIndexes(run.glyphs))
            advances.append(advance.x());
    } else {
        advances = measureText(raw, qfont, run.text, run.glyphs);
    }
    if (symbols == SymbolSet::Symbol)
        symbolLookAlikes(run.text, run.glyphs);

    if (font.width != 0) {
        const QString fontKey = qfont.key();
        auto known = m_averageWidths.constFind(fontKey);
        if (known == m_averageWidths.constEnd())
            known = m_averageWidths.insert(fontKey, averageCharacterWidth(raw, qfont));
        const qreal average = *known * unit;
        if (average > 0)
            run.xScale = qBound<qreal>(0.05, std::abs(qreal(font.width)) * alongX / average, 20);
    }

    // Pen positions: the file's own advances where it gives them, else the
    // font's, plus the character spacing.
    run.positions.resize(count);
    if (!dy.isEmpty())
        run.rises.resize(count);
    qreal rise = 0;
    qreal pen = 0;
    // Justification: each break character takes its share of the extra
    // space, the first ones a unit more where it does not divide evenly.
    const qint32 breaks = m_state.justifyBreaks, extra = m_state.justifyExtra;
    qint32 breaksMet = 0;
    for (qsizetype i = 0; i < count; ++i) {
        run.positions[i] = pen;
        if (!run.rises.isEmpty())
            run.rises[i] = rise;
        if (i < dx.size()) {
            pen += dx[i] * alongX;
            // A rise moves the next character up the glyphs' own axis.
            if (i < dy.size())
                rise -= dy[i] * alongY;
        } else if (!run.text.at(i).isLowSurrogate()) {
            pen += advances.value(i) * unit * run.xScale + m_state.textCharExtra * alongX;
            if (breaks > 0 && extra != 0 && run.text.at(i) == QLatin1Char(' ')) {
                const qint32 share = extra / breaks + (breaksMet < std::abs(extra) % breaks ? (extra > 0 ? 1 : -1) : 0);
                pen += share * alongX;
                ++breaksMet;
            }
        }
    }
    run.width = pen;

    // The baseline's direction: the world transform's, turned by the
    // escapement. TrueType text turns with the handedness of the logical
    // space: counterclockwise on the page where its y axis points down, as
    // by default, clockwise where a mapping turns y (or x) the other way.
    const QPointF baseline = toDevice.map(QPointF(1, 0)) - toDevice.map(QPointF(0, 0));
    const qreal escapement = (toDevice.determinant() < 0 ? -1 : 1) * font.escapement / 10.0;
    run.angle = -std::atan2(baseline.y(), baseline.x()) * 180 / M_PI + escapement;
    const qreal radians = run.angle * M_PI / 180;
    const QPointF along(std::cos(radians), -std::sin(radians));
    const QPointF down(std::sin(radians), std::cos(radians));

    const bool updateCp = m_state.textAlign & TaUpdateCp;
    const QPointF reference = toDevice.map(updateCp ? m_state.currentPosition : output.reference);
    qreal shiftAlong = 0;
    switch (m_state.textAlign & TaHorizontalMask) {
    case TaRight:
        shiftAlong = -run.width;
        break;
    case TaCenter:
        shiftAlong = -run.width / 2;
        break;
    default:
        break;
    }
    const qreal ascent = rawAscent * unit, descent = rawDescent * unit;
    qreal shiftDown = ascent; // TA_TOP
    if ((m_state.textAlign & TaVerticalMask) == TaBaseline)
        shiftDown = 0;
    else if ((m_state.textAlign & TaVerticalMask) == TaBottom)
        shiftDown = -descent;
    run.origin = reference + along * shiftAlong + down * shiftDown;

    if (updateCp) {
        const QPointF end = reference + along * (shiftAlong == 0 ? run.width : shiftAlong);
        bool invertible = false;
        const QTransform back = toDevice.inverted(&invertible);
        if (invertible)
            m_state.currentPosition = back.map(end);
    }

    const bool clipped = (output.options & EtoClipped) && !box.isEmpty();
    const ClipRegion savedClip = m_state.clip;
    const quint64 savedSerial = m_state.clipSerial;
    if (clipped) {
        QPainterPath area;
        area.addRect(box);
        area = toDevice.map(area);
        if (!payToCombine(m_state.clip, area, RegionMode::And))
            return;
        m_state.clip.combine(area, RegionMode::And);
        touchClip();
    }
    // With an opaque background mode the character cells are filled too,
    // within the clipping rectangle as the text is.
    if (m_state.opaqueBackground && !(output.options & EtoOpaque)) {
        const QPointF top = run.origin - down * ascent;
        const QPolygonF cell{top, top + along * run.width, top + along * run.width + down * (ascent + descent),
                             top + down * (ascent + descent)};
        QPainterPath area;
        area.addPolygon(cell);
        area.closeSubpath();
        GdiBrush background;
        background.colour = m_state.backgroundColour;
        fillDevicePath(area, background);
    }
    if (prepareDrawing()) {
        if (!glyphIndices && ((output.options & EtoRtlReading) || hasRightToLeft(run.text)))
            drawShapedText(run, output.options & EtoRtlReading);
        else
            m_canvas.drawText(run);
    }
    if (clipped) {
        m_state.clip = savedClip;
        m_state.clipSerial = savedSerial;
    }
}
