#include "emfplusstate.h"

#include "metafilelimits.h"

qreal emfPlusUnitPixels(quint32 unit, qreal dpi, bool videoDisplay)
{
    switch (unit) {
    case UnitDisplay:
        return videoDisplay ? 1 : dpi / 100;
    case UnitPoint:
        return dpi / 72;
    case UnitInch:
        return dpi;
    case UnitDocument:
        return dpi / 300;
    case UnitMillimeter:
        return dpi / 25.4;
    default:
        return 1;
    }
}

bool EmfPlusStack::push(quint32 index, const EmfPlusState &state)
{
    if (m_saved.size() >= MaxSaveDepth)
        return false;
    m_saved.append({index, state});
    return true;
}

bool EmfPlusStack::pop(quint32 index, EmfPlusState &state)
{
    for (qsizetype i = m_saved.size() - 1; i >= 0; --i) {
        if (m_saved[i].first == index) {
            state = m_saved[i].second;
            m_saved.resize(i);
            return true;
        }
    }
    return false;
}
