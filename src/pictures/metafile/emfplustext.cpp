// Text of the EMF+ player: DrawString laid out in its rectangle by its
// string format, and DrawDriverString's placed glyphs.

#include "emfplusplayer.h"

#include "metafilelimits.h"
#include "metafiledocument.h"
#include "fontmap.h"
#include "symbolfonts.h"
#include "textmeasure.h"

#include <QTextLayout>

#include <cmath>

namespace {

enum StringFormatFlag : quint32 {
    DirectionRightToLeft = 0x1, NoWrap = 0x1000, NoClip = 0x4000,
};

// Lines in one string at most.
constexpr int MaxLines = 10'000;

GdiFont gdiFont(const EmfPlusFont &font)
{
    GdiFont gdi;
    gdi.faceName = font.family;
    gdi.weight = font.style & 1 ? 700 : 400;
    gdi.italic = font.style & 2;
    gdi.underline = font.style & 4;
    gdi.strikeOut = font.style & 8;
    return gdi;
}

// "&" marks the next character as a keyboard shortcut; "&&" is an "&".
QString withoutHotkeys(const QString &text)
{
    QString shown;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&') && i + 1 < text.size())
            ++i;
        shown.append(text[i]);
    }
    return shown;
}

} // namespace

std::optional<EmfPlusPlayer::TextSetup> EmfPlusPlayer::textSetup(const EmfPlusFont &font)
{
    TextSetup setup;
    setup.device = toDevice();
    setup.alongX = std::hypot(setup.device.m11(), setup.device.m12());
    setup.alongY = std::hypot(setup.device.m21(), setup.device.m22());
    setup.em = worldLength(font.emSize, font.unit);
    setup.emDevice = setup.em * setup.alongY;
    if (!(setup.emDevice > 0) || !(setup.alongX > 0)
        || setup.emDevice > m_host.document().frame.height() * MaxTextHeightPerPictureHeight)
        return std::nullopt;
    setup.gdi = gdiFont(font);
    setup.raw = m_host.rawFontFor(setup.gdi, setup.font);
    setup.reference = setup.font.pixelSize() > 0 ? setup.font.pixelSize() : 100;
    setup.k = setup.em / setup.reference; // world units a pixel of the reference font
    return setup;
}

TextRun EmfPlusPlayer::TextSetup::run(const QColor &colour) const
{
    const QPointF baselineDirection = device.map(QPointF(1, 0)) - device.map(QPointF(0, 0));
    TextRun run;
    run.font = font;
    run.rawFont = raw;
    run.pixelSize = emDevice;
    run.xScale = alongX / alongY;
    run.angle = -std::atan2(baselineDirection.y(), baselineDirection.x()) * 180 / M_PI;
    run.colour = colour;
    run.underline = gdi.underline;
    run.strikeOut = gdi.strikeOut;
    return run;
}

void EmfPlusPlayer::drawString(const QString &text, const EmfPlusFont &font, const EmfPlusBrush &brush,
                               const QRectF &layout, const EmfPlusStringFormat *format)
{
    if (text.isEmpty() || !prepare() || !m_host.takeCharacters(text.size()))
        return;
    const std::optional<TextSetup> setup = textSetup(font);
    if (!setup)
        return;
    const QTransform &device = setup->device;
    const QFont &qfont = setup->font;
    const QRawFont &raw = setup->raw;
    const qreal alongX = setup->alongX, em = setup->em, reference = setup->reference, k = setup->k;
    const EmfPlusStringFormat defaults;
    const EmfPlusStringFormat &f = format ? *format : defaults;

    // Lines: broken at word boundaries within the rectangle's width, and
    // at each line break of the text.
    QString shown = symbolCharacters(symbolSetOf(font.family), f.hotkeyPrefix ? withoutHotkeys(text) : text);
    shown.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
    for (QChar &c : shown) {
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            c = QChar::LineSeparator;
    }
    const qreal lead = f.leadingMargin * em, trail = f.trailingMargin * em;
    const bool sized = layout.width() > 0;
    const qreal available = std::max<qreal>(layout.width() - lead - trail, 0);
    const bool wrap = sized && !(f.flags & NoWrap);
    QTextLayout breaker(shown, qfont);
    QTextOption option;
    option.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    breaker.setTextOption(option);
    breaker.beginLayout();
    QList<std::pair<int, int>> lines;
    for (QTextLine line = breaker.createLine(); line.isValid() && lines.size() < MaxLines; line = breaker.createLine()) {
        line.setLineWidth(wrap ? std::max<qreal>(available / k, 1) : 1e9);
        lines.append({line.textStart(), line.textLength()});
    }
    breaker.endLayout();

    const qreal ascent = (raw.isValid() ? raw.ascent() : reference * 0.9) * k;
    const qreal spacing = (raw.isValid() ? raw.ascent() + raw.descent() + raw.leading() : reference * 1.15) * k;
    const qreal total = spacing * lines.size();
    const qreal height = layout.height() > 0 ? layout.height() : 0;
    const qreal top = layout.top() + (f.lineAlignment == 1 ? (height - total) / 2 : f.lineAlignment == 2 ? height - total : 0);
    quint32 alignment = f.alignment;
    if ((f.flags & DirectionRightToLeft) && alignment != 1)
        alignment = 2 - std::min<quint32>(alignment, 2);

    // Clipped to the rectangle, unless the format says not.
    const ClipRegion savedClip = m_state.clip;
    const quint64 savedSerial = m_state.clipSerial;
    if (sized && layout.height() > 0 && !(f.flags & NoClip)) {
        QPainterPath area;
        area.addRect(layout.normalized());
        area = device.map(area);
        if (!m_host.payToCombine(m_state.clip, area, RegionMode::And))
            return;
        m_state.clip.combine(area, RegionMode::And);
        m_state.clipSerial = m_host.newClipSerial();
        prepare();
    }
    for (qsizetype n = 0; n < lines.size(); ++n) {
        QString part = shown.mid(lines[n].first, lines[n].second);
        while (!part.isEmpty() && (part.back().isSpace() || part.back() == QChar::LineSeparator))
            part.chop(1);
        if (part.isEmpty())
            continue;
        TextRun run = setup->run(brush.colour);
        run.text = part;
        const QList<qreal> steps = measureText(raw, qfont, part, run.glyphs);
        if (symbolSetOf(font.family) == SymbolSet::Symbol)
            symbolLookAlikes(run.text, run.glyphs);
        qreal pen = 0;
        for (const qreal step : steps) {
            run.positions.append(pen * k * alongX);
            pen += step;
        }
        const qreal lineWidth = pen * k;
        run.width = lineWidth * alongX;
        const qreal room = sized ? available : 0;
        const qreal x = layout.left() + (sized ? lead : 0)
                        + (alignment == 1 ? (room - lineWidth) / 2 : alignment == 2 ? room - lineWidth : 0);
        run.origin = device.map(QPointF(x, top + n * spacing + ascent));
        m_host.canvas().drawText(run);
    }
    m_state.clip = savedClip;
    m_state.clipSerial = savedSerial;
}

void EmfPlusPlayer::drawDriverString(const QList<quint32> &glyphs, const QPolygonF &positions, const EmfPlusFont &font,
                                     const EmfPlusBrush &brush, quint32 options, const QTransform &transform)
{
    Q_UNUSED(transform);
    if (glyphs.isEmpty() || positions.size() != glyphs.size() || !prepare() || !m_host.takeCharacters(glyphs.size()))
        return;
    const std::optional<TextSetup> setup = textSetup(font);
    if (!setup)
        return;
    const QTransform &device = setup->device;
    const QFont &qfont = setup->font;
    const QRawFont &raw = setup->raw;
    const qreal alongX = setup->alongX, k = setup->k;

    // Characters to look up, or glyph numbers of the file's font, drawn as
    // the characters they are known to stand for.
    QString text;
    for (const quint32 g : glyphs)
        text.append(QChar(char16_t(g)));
    text = options & 1 ? symbolCharacters(symbolSetOf(font.family), text) : charactersOfGlyphNumbers(font.family, text);
    // Glyph numbers with no known character: a dual file's EMF records,
    // which follow, draw this text instead (see play()).
    constexpr quint32 SpaceGlyph = 3;
    const bool unknown = !(options & 1) && [&] {
        for (qsizetype i = 0; i < text.size(); ++i)
            if (text.at(i) == QLatin1Char(' ') && glyphs.value(i) != SpaceGlyph)
                return true;
        return false;
    }();
    if (unknown && m_dual) {
        m_textLeftOut = true;
        return;
    }
    if (text.size() != glyphs.size() || text.trimmed().isEmpty()) {
        unsupportedRecord();
        return;
    }
    QList<quint32> ids;
    const QList<qreal> steps = measureText(raw, qfont, text, ids);
    QPolygonF placed = positions;
    if (options & 4) { // realized advance: the first position, then the font's advances
        for (qsizetype i = 1; i < placed.size(); ++i)
            placed[i] = placed[i - 1] + QPointF(steps.value(i - 1) * k, 0);
    }

    // One run a stretch of glyphs on one baseline.
    for (qsizetype from = 0; from < placed.size();) {
        qsizetype to = from + 1;
        while (to < placed.size() && placed[to].y() == placed[from].y())
            ++to;
        TextRun run = setup->run(brush.colour);
        run.text = text.mid(from, to - from);
        run.glyphs = ids.mid(from, to - from);
        if (!(options & 1))
            run.text = QString(run.glyphs.size(), QLatin1Char(' '));
        for (qsizetype i = from; i < to; ++i)
            run.positions.append((placed[i].x() - placed[from].x()) * alongX);
        run.width = run.positions.last() + steps.value(to - 1) * k * alongX;
        run.origin = device.map(placed[from]);
        m_host.canvas().drawText(run);
        from = to;
    }
}
