#include "textmeasure.h"

#include <QFontMetricsF>

#include <iterator>

namespace {

bool pairAt(const QString &text, qsizetype i)
{
    return text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
}

} // namespace

QList<qreal> measureText(const QRawFont &raw, const QFont &font, const QString &text, QList<quint32> &glyphs)
{
    glyphs = raw.isValid() ? raw.glyphIndexesForString(text) : QList<quint32>();
    if (raw.isValid() && glyphs.size() != text.size()) {
        // Surrogate pairs: one glyph for the pair, on its first unit.
        glyphs = QList<quint32>(text.size(), 0);
        for (qsizetype i = 0; i < text.size(); ++i) {
            const bool pair = pairAt(text, i);
            glyphs[i] = raw.glyphIndexesForString(text.mid(i, pair ? 2 : 1)).value(0);
            i += pair;
        }
    } else if (glyphs.size() != text.size()) {
        glyphs = QList<quint32>(text.size(), 0);
    }
    const QList<QPointF> own = raw.isValid() ? raw.advancesForGlyphIndexes(glyphs) : QList<QPointF>();
    const QFontMetricsF metrics(font);
    QList<qreal> advances(text.size(), 0);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool pair = pairAt(text, i);
        if (glyphs[i] != 0 && i < own.size())
            advances[i] = own[i].x();
        else
            advances[i] = metrics.horizontalAdvance(text.mid(i, pair ? 2 : 1));
        i += pair;
    }
    return advances;
}

QList<qreal> advancesForUnits(const QString &original, const QString &mapped, const QList<qreal> &advances)
{
    if (original.size() == mapped.size() || advances.isEmpty())
        return advances;
    QList<qreal> expanded;
    qsizetype unit = 0;
    for (qsizetype i = 0; i < advances.size() && unit < mapped.size(); ++i) {
        if (pairAt(mapped, unit)) {
            expanded.append(0);
            ++unit;
        }
        expanded.append(advances[i]);
        ++unit;
    }
    return expanded;
}

qreal averageCharacterWidth(const QRawFont &raw, const QFont &font)
{
    static const QString letters = QStringLiteral("abcdefghijklmnopqrstuvwxyz ");
    static constexpr int weights[] = {64, 14, 27, 35, 100, 20, 14, 42, 63, 3, 6, 35, 20, 56,
                                      56, 17, 4,  49, 56,  71, 31, 10, 18, 3,  18, 2, 166};
    static_assert(std::size(weights) == 27);
    if (raw.isValid()) {
        const QList<quint32> glyphs = raw.glyphIndexesForString(letters);
        if (glyphs.size() == letters.size() && !glyphs.contains(0u)) {
            const QList<QPointF> advances = raw.advancesForGlyphIndexes(glyphs);
            qreal sum = 0;
            for (qsizetype i = 0; i < advances.size(); ++i)
                sum += advances[i].x() * weights[i];
            return sum / 1000;
        }
    }
    return QFontMetricsF(font).averageCharWidth();
}
