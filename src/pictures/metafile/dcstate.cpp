#include "dcstate.h"

#include "metafilelimits.h"

#include <cmath>

namespace {

// Millimetres one logical unit is in each metric mapping mode.
qreal millimetresPerUnit(quint32 mode)
{
    switch (mode) {
    case MmLoMetric:
        return 0.1;
    case MmHiMetric:
        return 0.01;
    case MmLoEnglish:
        return 0.254;
    case MmHiEnglish:
        return 0.0254;
    case MmTwips:
        return 25.4 / 1440;
    default:
        return 0;
    }
}

bool scalable(quint32 mode)
{
    return mode == MmIsotropic || mode == MmAnisotropic;
}

} // namespace

void DcState::setMapMode(quint32 mode, const QSizeF &pixelsPerMm)
{
    if (mode < MmText || mode > MmAnisotropic)
        return;
    const quint32 previous = mapMode;
    mapMode = mode;
    if (mode == MmAnisotropic)
        return; // keeps the extents it had
    if (mode == MmIsotropic && scalable(previous))
        return;

    // The fixed modes, and isotropic coming from one, take the metric
    // extents (isotropic those of MM_LOMETRIC); y grows upwards in them.
    if (mode == MmText) {
        windowExt = viewportExt = QSizeF(1, 1);
        return;
    }
    const qreal mm = mode == MmIsotropic ? 0.1 : millimetresPerUnit(mode);
    windowExt = QSizeF(1000, 1000);
    viewportExt = QSizeF(1000 * mm * pixelsPerMm.width(), -1000 * mm * pixelsPerMm.height());
}

void DcState::setWindowExt(const QSizeF &extent)
{
    if (scalable(mapMode) && extent.width() != 0 && extent.height() != 0)
        windowExt = extent;
}

void DcState::setViewportExt(const QSizeF &extent)
{
    if (scalable(mapMode) && extent.width() != 0 && extent.height() != 0)
        viewportExt = extent;
}

void DcState::scaleWindowExt(qreal xNum, qreal xDenom, qreal yNum, qreal yDenom)
{
    if (xDenom != 0 && yDenom != 0)
        setWindowExt(QSizeF(windowExt.width() * xNum / xDenom, windowExt.height() * yNum / yDenom));
}

void DcState::scaleViewportExt(qreal xNum, qreal xDenom, qreal yNum, qreal yDenom)
{
    if (xDenom != 0 && yDenom != 0)
        setViewportExt(QSizeF(viewportExt.width() * xNum / xDenom, viewportExt.height() * yNum / yDenom));
}

QTransform DcState::pageTransform() const
{
    qreal sx = viewportExt.width() / windowExt.width();
    qreal sy = viewportExt.height() / windowExt.height();
    if (mapMode == MmIsotropic) {
        // One scale for both axes, the smaller, each keeping its sign.
        const qreal s = std::min(std::abs(sx), std::abs(sy));
        sx = std::copysign(s, sx);
        sy = std::copysign(s, sy);
    }
    return QTransform(sx, 0, 0, sy, viewportOrg.x() - windowOrg.x() * sx,
                      viewportOrg.y() - windowOrg.y() * sy);
}

bool DcStack::save(const DcState &state)
{
    if (m_saved.size() >= MaxSaveDepth)
        return false;
    m_saved.append(state);
    return true;
}

bool DcStack::restore(qint32 index, DcState &state)
{
    const qint64 depth = m_saved.size();
    const qint64 target = index < 0 ? depth + index : qint64(index) - 1;
    if (index == 0 || target < 0 || target >= depth)
        return false;
    state = m_saved.at(target);
    m_saved.resize(target);
    return true;
}
