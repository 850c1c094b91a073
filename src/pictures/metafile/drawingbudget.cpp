#include "drawingbudget.h"

#include <QPainterPath>

namespace {

// Measured: an operation on paths of n elements together takes about
// 1.5 n microseconds when they are small (270 elements: 0.4 ms), and
// 0.35 n^2 nanoseconds as they grow (8,900 elements: 29 ms; 47,000:
// 900 ms).
constexpr double PathOperationNsPerElement = 1'500;
constexpr double PathOperationNsPerElementSquared = 0.4;
constexpr qint64 PathOperationNs = 2'000;

} // namespace

DrawingBudget::DrawingBudget(qint64 units, const CancelFlag &cancel) : m_left(units), m_cancel(cancel) {}

bool DrawingBudget::spend(qint64 cost)
{
    if (m_spentOut || cancelled())
        return false;
    if (cost > m_left) {
        m_spentOut = true;
        return false;
    }
    m_left -= cost;
    m_spent += cost;
    return true;
}

qint64 pathOperationCost(const QPainterPath &a, const QPainterPath &b)
{
    const double n = double(a.elementCount()) + b.elementCount();
    return PathOperationNs + qint64(PathOperationNsPerElement * n + PathOperationNsPerElementSquared * n * n);
}
