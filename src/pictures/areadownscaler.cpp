#include "areadownscaler.h"

#include <algorithm>

// Both axes are measured in units that make every length whole: along the
// width a source column is target-width units wide and an output column
// source-width units, so an output column covers source columns by whole
// numbers of units; the same along the height. An output pixel is then the
// sum of (value x units covered) over its source pixels, divided by the
// area of one output pixel, source width x source height units.
//
// Channels kept per output column: blue, green, red for an opaque picture;
// with alpha, the premultiplied blue, green, red and alpha, then the
// straight blue, green and red for the case that no pixel has any alpha.

namespace {

constexpr int OpaqueChannels = 3;
constexpr int AlphaChannels = 7;

} // namespace

AreaDownscaler::AreaDownscaler(QSize source, QSize target, RowLayout layout)
    : m_source(source),
      m_target(target.boundedTo(source).expandedTo(QSize(1, 1))),
      m_alpha(layout.alpha),
      m_bottomUp(layout.bottomUp),
      m_channels(layout.alpha ? AlphaChannels : OpaqueChannels),
      m_fullWeight(quint32(m_target.width()))
{
    if (source.isEmpty())
        return;
    m_image = QImage(m_target, layout.alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (m_image.isNull())
        return;
    m_image.fill(0);

    const qint64 sourceWidth = m_source.width();
    const qint64 targetWidth = m_target.width();
    m_spans.resize(size_t(targetWidth));
    for (qint64 j = 0; j < targetWidth; ++j) {
        const qint64 start = j * sourceWidth;
        const qint64 end = start + sourceWidth;
        Span &span = m_spans[size_t(j)];
        span.first = int(start / targetWidth);
        span.last = int((end - 1) / targetWidth);
        if (span.first == span.last) {
            span.firstWeight = quint32(end - start);
            span.lastWeight = 0;
        } else {
            span.firstWeight = quint32((span.first + 1) * targetWidth - start);
            span.lastWeight = quint32(end - span.last * targetWidth);
        }
    }
    m_rowSums.assign(size_t(targetWidth * m_channels), 0);
    m_sums.assign(size_t(targetWidth * m_channels), 0);
}

void AreaDownscaler::sumRow(const QRgb *row)
{
    quint64 *out = m_rowSums.data();
    if (!m_alpha) {
        for (const Span &span : m_spans) {
            quint64 b = quint64(qBlue(row[span.first])) * span.firstWeight;
            quint64 g = quint64(qGreen(row[span.first])) * span.firstWeight;
            quint64 r = quint64(qRed(row[span.first])) * span.firstWeight;
            if (span.last > span.first) {
                // Whole columns in between: summed plainly, weighted once.
                quint64 bi = 0, gi = 0, ri = 0;
                for (int i = span.first + 1; i < span.last; ++i) {
                    const QRgb p = row[i];
                    bi += p & 0xff;
                    gi += (p >> 8) & 0xff;
                    ri += (p >> 16) & 0xff;
                }
                const QRgb p = row[span.last];
                b += bi * m_fullWeight + quint64(qBlue(p)) * span.lastWeight;
                g += gi * m_fullWeight + quint64(qGreen(p)) * span.lastWeight;
                r += ri * m_fullWeight + quint64(qRed(p)) * span.lastWeight;
            }
            out[0] = b;
            out[1] = g;
            out[2] = r;
            out += OpaqueChannels;
        }
        return;
    }

    for (const Span &span : m_spans) {
        quint64 sums[AlphaChannels] = {};
        const auto add = [&](QRgb p, quint64 weight) {
            const quint32 a = qAlpha(p);
            m_anyAlpha = m_anyAlpha || a != 0;
            const QRgb premultiplied = qPremultiply(p);
            sums[0] += qBlue(premultiplied) * weight;
            sums[1] += qGreen(premultiplied) * weight;
            sums[2] += qRed(premultiplied) * weight;
            sums[3] += a * weight;
            sums[4] += qBlue(p) * weight;
            sums[5] += qGreen(p) * weight;
            sums[6] += qRed(p) * weight;
        };
        add(row[span.first], span.firstWeight);
        for (int i = span.first + 1; i < span.last; ++i)
            add(row[i], m_fullWeight);
        if (span.last > span.first)
            add(row[span.last], span.lastWeight);
        std::copy(sums, sums + AlphaChannels, out);
        out += AlphaChannels;
    }
}

void AreaDownscaler::addRow(const QRgb *row, qint64 count)
{
    if (!ok() || count <= 0 || m_rowsAdded >= m_source.height())
        return;
    count = std::min(count, m_source.height() - m_rowsAdded);
    m_rowsAdded += count;
    const bool anyAlphaBefore = m_anyAlpha;
    sumRow(row);
    if (m_anyAlpha != anyAlphaBefore) {
        // The rows finished so far had no alpha at all: transparent after all.
        for (int done = 0; done < m_outputRow; ++done)
            std::fill_n(reinterpret_cast<QRgb *>(m_image.scanLine(m_bottomUp ? m_target.height() - 1 - done : done)),
                        m_target.width(), QRgb(0));
    }

    // The rows cover count x target-height units; an output row is
    // source-height units high.
    const qint64 rowHeight = m_source.height();
    qint64 units = count * m_target.height();
    while (units > 0 && m_outputRow < m_target.height()) {
        const qint64 take = std::min(units, rowHeight - m_outputRowFilled);
        for (size_t i = 0; i < m_sums.size(); ++i)
            m_sums[i] += m_rowSums[i] * quint64(take);
        m_outputRowFilled += take;
        units -= take;
        if (m_outputRowFilled == rowHeight)
            finishOutputRow();
    }
}

void AreaDownscaler::finishOutputRow()
{
    const quint64 area = quint64(m_source.width()) * quint64(m_source.height());
    const auto average = [area](quint64 sum) { return uint((sum + area / 2) / area); };
    const int line = m_bottomUp ? m_target.height() - 1 - m_outputRow : m_outputRow;
    auto *out = reinterpret_cast<QRgb *>(m_image.scanLine(line));
    const quint64 *sums = m_sums.data();
    for (int x = 0; x < m_target.width(); ++x, sums += m_channels) {
        if (!m_alpha)
            out[x] = qRgb(average(sums[2]), average(sums[1]), average(sums[0]));
        else if (m_anyAlpha)
            out[x] = qRgba(average(sums[2]), average(sums[1]), average(sums[0]), average(sums[3]));
        else // made opaque by take() if no alpha ever comes
            out[x] = qRgba(average(sums[6]), average(sums[5]), average(sums[4]), 0);
    }
    std::fill(m_sums.begin(), m_sums.end(), 0);
    m_outputRowFilled = 0;
    ++m_outputRow;
}

QImage AreaDownscaler::take()
{
    if (!ok())
        return {};
    // A picture cut short: what arrived of the last output row still counts.
    if (m_outputRowFilled > 0 && m_outputRow < m_target.height())
        finishOutputRow();
    if (m_alpha && !m_anyAlpha) {
        m_image.reinterpretAsFormat(QImage::Format_RGB32);
        for (int y = 0; y < m_image.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(m_image.scanLine(y));
            for (int x = 0; x < m_image.width(); ++x)
                line[x] |= 0xff000000;
        }
    }
    return std::move(m_image);
}
