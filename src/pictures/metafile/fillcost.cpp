#include "fillcost.h"

#include <algorithm>
#include <cmath>

namespace {

// Measured on this machine's Qt 6.4 raster engine (2,000 and 20,000
// scattered points over 1080 rows, drawn in bands; and overlapping strips
// crossing each row 8 to 512 times, drawn in bands of 16 rows, where a row
// of 512 crossings cost 240 microseconds antialiased).
constexpr double AntialiasedNsPerCell = 12;
constexpr double AntialiasedNsPerCellSquared = 0.8;
constexpr double PlainNsPerCrossing = 8;
constexpr double NsPerRow = 20;

} // namespace

FillCost::FillCost(const QList<QPolygonF> &outline, const QRect &target)
    : m_rows(std::max(0, target.height()))
{
    const double top = target.top(), width = std::max(1, target.width());
    double low = HUGE_VAL, high = -HUGE_VAL;
    for (const QPolygonF &polygon : outline) {
        for (const QPointF &point : polygon) {
            low = std::min(low, point.y() - top); // a NaN compares false and is passed over
            high = std::max(high, point.y() - top);
        }
    }
    if (!(high > 0 && low < m_rows))
        return;
    m_first = int(std::max(0.0, std::floor(low)));
    const int count = int(std::min(double(m_rows), std::ceil(high))) - m_first;
    if (count <= 0)
        return;

    // Each edge adds, to every row it crosses, one crossing and the cells
    // it makes in a row (more for a flat edge), as differences from row to
    // row.
    std::vector<double> crossings(size_t(count) + 1, 0), cells(size_t(count) + 1, 0);
    for (const QPolygonF &polygon : outline) {
        const qsizetype n = polygon.size();
        for (qsizetype i = 0; i < n; ++i) {
            const QPointF a = polygon[i], b = polygon[(i + 1) % n];
            const double y0 = std::min(a.y(), b.y()) - top, y1 = std::max(a.y(), b.y()) - top;
            if (!(y1 > 0 && y0 < m_rows)) // outside, or not a number
                continue;
            const int first = int(std::max(0.0, std::floor(y0))) - m_first;
            const int last = int(std::min(double(m_rows - 1), std::ceil(y1) - 1)) - m_first;
            if (last < first || first < 0 || last >= count)
                continue;
            const double perRow = std::min(width, 1 + std::abs(b.x() - a.x()) / std::max(1.0, y1 - y0));
            crossings[size_t(first)] += 1;
            crossings[size_t(last) + 1] -= 1;
            cells[size_t(first)] += perRow;
            cells[size_t(last) + 1] -= perRow;
        }
    }
    m_antialiased.resize(size_t(count));
    m_plain.resize(size_t(count));
    m_crossings.resize(size_t(count));
    m_cells.resize(size_t(count));
    double c = 0, k = 0;
    double lastAcross = 0, lastPlain = NsPerRow; // rows mostly cross as many edges as the row above
    for (int r = 0; r < count; ++r) {
        c += crossings[size_t(r)];
        k += cells[size_t(r)];
        const double across = std::max(0.0, c), made = std::max(0.0, k);
        if (across != lastAcross) {
            lastAcross = across;
            lastPlain = NsPerRow + across * (std::log2(across + 1) + 1) * PlainNsPerCrossing;
        }
        m_crossings[size_t(r)] = across;
        m_cells[size_t(r)] = made;
        m_antialiased[size_t(r)] = NsPerRow + made * AntialiasedNsPerCell + made * made * AntialiasedNsPerCellSquared;
        m_plain[size_t(r)] = lastPlain;
    }
}

double FillCost::rowCost(const std::vector<double> &perRow, int first, int last) const
{
    first = std::max(0, first);
    last = std::min(last, m_rows - 1);
    if (last < first)
        return 0;
    const int from = std::max(first, m_first), to = std::min(last, m_first + int(perRow.size()) - 1);
    double sum = NsPerRow * (last - first + 1 - std::max(0, to - from + 1));
    for (int r = from; r <= to; ++r)
        sum += perRow[size_t(r - m_first)];
    return sum;
}

double FillCost::antialiased(int first, int last) const
{
    return rowCost(m_antialiased, first, last);
}

double FillCost::cells(int first, int last) const
{
    double sum = 0;
    const int from = std::max(first, m_first), to = std::min(last, m_first + int(m_cells.size()) - 1);
    for (int r = from; r <= to; ++r)
        sum += m_cells[size_t(r - m_first)];
    return sum;
}

double FillCost::crossings(int first, int last) const
{
    double most = 0;
    const int from = std::max(first, m_first), to = std::min(last, m_first + int(m_crossings.size()) - 1);
    for (int r = from; r <= to; ++r)
        most = std::max(most, m_crossings[size_t(r - m_first)]);
    return most;
}

double FillCost::plain(int first, int last) const
{
    return rowCost(m_plain, first, last);
}
