#include "fillcost.h"

#include <algorithm>
#include <cmath>

namespace {

// Measured on this machine's Qt 6.4 raster engine (2,000 and 20,000
// scattered points over 1080 rows, drawn in bands).
constexpr double AntialiasedNsPerCell = 12;
constexpr double AntialiasedNsPerCellSquared = 0.16;
constexpr double PlainNsPerCrossing = 8;
constexpr double NsPerRow = 20;

} // namespace

FillCost::FillCost(const QList<QPolygonF> &outline, const QRect &target)
{
    const int rows = std::max(0, target.height());
    // Each edge adds, to every row it crosses, one crossing and the cells
    // it makes in a row (more for a flat edge), as differences from row to
    // row.
    std::vector<double> crossings(size_t(rows) + 1, 0), cells(size_t(rows) + 1, 0);
    const double top = target.top(), width = std::max(1, target.width());
    for (const QPolygonF &polygon : outline) {
        const qsizetype n = polygon.size();
        for (qsizetype i = 0; i < n; ++i) {
            const QPointF a = polygon[i], b = polygon[(i + 1) % n];
            const double y0 = std::min(a.y(), b.y()) - top, y1 = std::max(a.y(), b.y()) - top;
            if (!(y1 > 0 && y0 < rows)) // outside, or not a number
                continue;
            const int first = int(std::max(0.0, std::floor(y0)));
            const int last = int(std::min(double(rows - 1), std::ceil(y1) - 1));
            if (last < first)
                continue;
            const double perRow = std::min(width, 1 + std::abs(b.x() - a.x()) / std::max(1.0, y1 - y0));
            crossings[size_t(first)] += 1;
            crossings[size_t(last) + 1] -= 1;
            cells[size_t(first)] += perRow;
            cells[size_t(last) + 1] -= perRow;
        }
    }
    m_antialiased.resize(size_t(rows));
    m_plain.resize(size_t(rows));
    m_crossings.resize(size_t(rows));
    double c = 0, k = 0;
    for (int r = 0; r < rows; ++r) {
        c += crossings[size_t(r)];
        k += cells[size_t(r)];
        const double across = std::max(0.0, c), made = std::max(0.0, k);
        m_crossings[size_t(r)] = across;
        m_antialiased[size_t(r)] = NsPerRow + made * AntialiasedNsPerCell + made * made * AntialiasedNsPerCellSquared;
        m_plain[size_t(r)] = NsPerRow + across * (std::log2(across + 1) + 1) * PlainNsPerCrossing;
    }
}

double FillCost::antialiased(int first, int last) const
{
    double sum = 0;
    for (int r = std::max(0, first); r <= last && r < rows(); ++r)
        sum += m_antialiased[size_t(r)];
    return sum;
}

double FillCost::crossings(int first, int last) const
{
    double most = 0;
    for (int r = std::max(0, first); r <= last && r < rows(); ++r)
        most = std::max(most, m_crossings[size_t(r)]);
    return most;
}

double FillCost::plain(int first, int last) const
{
    double sum = 0;
    for (int r = std::max(0, first); r <= last && r < rows(); ++r)
        sum += m_plain[size_t(r)];
    return sum;
}
