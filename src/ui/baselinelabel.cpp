#include "baselinelabel.h"

#include <QPainter>

void BaselineLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect area = contentsRect();
    const QFontMetrics metrics = fontMetrics();
    const int baseline = area.top() + (area.height() - metrics.height()) / 2 + metrics.ascent();
    painter.setPen(palette().color(foregroundRole()));
    painter.drawText(QPoint(area.left(), baseline), text());
}
