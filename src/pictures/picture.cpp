#include "picture.h"

#include "scaledcache.h"

#include <QPainter>

void drawPrepared(const Picture &picture, QPainter &painter, const QRect &target)
{
    picture.prepare(devicePixels(painter, target), CancelFlag::never());
    picture.draw(painter, target);
}
