#pragma once

#include "cancelflag.h"

#include <QtGlobal>

class QPainterPath;

// What drawing one metafile may cost. Every record and every call that
// puts pixels down takes from it what that costs to draw, estimated from
// what the rasteriser will do (edges, the rows they cross, the area filled,
// the brush), in nanoseconds of processor time as measured on the machines
// the program is made on. Once it is spent, nothing more is drawn: the
// picture shows what was drawn so far. It also carries the cancel flag, so
// that a long record stops between its parts.
class DrawingBudget
{
public:
    explicit DrawingBudget(qint64 units, const CancelFlag &cancel = CancelFlag::never());

    // Takes cost from what is left: false, and from then on stopped, when
    // it is more than what is left or the drawing was cancelled.
    bool spend(qint64 cost);

    bool spentOut() const { return m_spentOut; }
    const CancelFlag &cancelFlag() const { return m_cancel; }
    bool cancelled() const { return m_cancel.cancelled(); }
    bool stopped() const { return m_spentOut || cancelled(); }
    qint64 spent() const { return m_spent; }

private:
    qint64 m_left;
    qint64 m_spent = 0;
    bool m_spentOut = false;
    const CancelFlag &m_cancel;
};

// What Qt's boolean operations on two paths cost: they grow with the
// square of the two paths' elements, and a path made by many of them grows
// each time (a clip path XOR-ed with hundreds of shapes).
qint64 pathOperationCost(const QPainterPath &a, const QPainterPath &b);
