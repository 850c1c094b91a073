#pragma once

#include <QSize>

// The scale a picture of the natural size is drawn at when fitted into
// cover, keeping its proportions: never above 1, as a picture is never
// enlarged. 1 when either size is empty.
inline double fitScale(QSize natural, QSize cover)
{
    if (natural.isEmpty() || cover.isEmpty())
        return 1;
    return qMin(1.0, qMin(double(cover.width()) / natural.width(), double(cover.height()) / natural.height()));
}

// The most pixels a picture of the natural size needs when it is drawn
// into frames no larger than cover (see fitScale). An empty cover sets no
// bound.
inline QSize sizeToHold(QSize natural, QSize cover)
{
    if (natural.isEmpty() || cover.isEmpty())
        return natural;
    const double fit = fitScale(natural, cover);
    return QSize(qMax(1, qRound(natural.width() * fit)), qMax(1, qRound(natural.height() * fit)))
        .boundedTo(natural);
}
