#include "baselinelabel.h"

#include <QPainter>

#include <algorithm>

void BaselineLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect area = contentsRect();
    const QFontMetrics metrics = fontMetrics();
    // Centred; in a label lower than the font's line, the descenders keep
    // their room (the top of the ascent is room for accents).
    const int centred = area.top() + (area.height() - metrics.height()) / 2 + metrics.ascent();
    const int baseline = std::min(centred, area.top() + area.height() - metrics.descent());
    painter.setPen(palette().color(foregroundRole()));
    painter.drawText(QPoint(area.left(), baseline), text());
}
