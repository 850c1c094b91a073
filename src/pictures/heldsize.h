#pragma once

#include <QSize>

// The most pixels a picture of the natural size needs when it is drawn
// into frames no larger than cover: fitted into cover, keeping its
// proportions, never enlarged. An empty cover sets no bound.
inline QSize sizeToHold(QSize natural, QSize cover)
{
    if (natural.isEmpty() || cover.isEmpty())
        return natural;
    const double fit = qMin(1.0, qMin(double(cover.width()) / natural.width(),
                                      double(cover.height()) / natural.height()));
    return QSize(qMax(1, qRound(natural.width() * fit)), qMax(1, qRound(natural.height() * fit)))
        .boundedTo(natural);
}
