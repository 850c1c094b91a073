/*
 * Keeps up to two prepared rasters, most recent first, and helps draw them. find gives an exact
 * size match, nearest gives the closest kept raster, and keep files a new one. devicePixels gives
 * the size to prepare; drawStretched shows a nearby raster, scaled by the painter, until one of
 * that size exists.
 */
#include "scaledcache.h"

#include <QPaintDevice>
#include <QPainter>

#include <cstdlib>
#include <utility>

namespace {

qint64 sizeDistance(QSize a, QSize b)
{
    // Sum of width and height differences: 800x600 against 1000x500 gives 200 + 100 = 300.
    return qint64(std::abs(a.width() - b.width())) + std::abs(a.height() - b.height());
}

} // namespace

QImage ScaledCache::find(QSize pixels) const
{
    for (const QImage &entry : m_entries)
        if (!entry.isNull() && entry.size() == pixels)
            return entry;
    return QImage();
}

QImage ScaledCache::nearest(QSize pixels) const
{
    const QImage *best = nullptr;
    for (const QImage &entry : m_entries) {
        if (entry.isNull())
            continue;
        // On a tie the wider raster wins: for 1000x600, 900x600 and 1100x600 both lie 100 away,
        // and 1100x600 is taken.
        if (!best || sizeDistance(entry.size(), pixels) < sizeDistance(best->size(), pixels)
            || (sizeDistance(entry.size(), pixels) == sizeDistance(best->size(), pixels)
                && entry.width() > best->width()))
            best = &entry;
    }
    return best ? *best : QImage();
}

void ScaledCache::keep(QImage raster)
{
    // A same-sized second entry is swapped forward and overwritten; a same-sized first entry is
    // overwritten in place; otherwise the first shifts back, dropping the second.
    if (m_entries[1].size() == raster.size())
        std::swap(m_entries[0], m_entries[1]);
    else if (m_entries[0].size() != raster.size())
        m_entries[1] = std::move(m_entries[0]);
    m_entries[0] = std::move(raster);
}

void ScaledCache::clear()
{
    m_entries = {};
}

QImage smoothlyScaled(const QImage &source, QSize pixels)
{
    if (source.size() == pixels)
        return source;
    return source.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QSize devicePixels(const QPainter &painter, const QRect &target)
{
    // Without a device the ratio is 1; 200x100 at ratio 1.5 gives 300x150.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    return (QSizeF(target.size()) * ratio).toSize();
}

void drawStretched(QPainter &painter, const QRect &target, const QImage &image)
{
    if (image.isNull() || target.isEmpty())
        return;
    if (image.size() == devicePixels(painter, target)) {
        painter.drawImage(target, image);
        return;
    }
    // The hint is restored afterwards, so the painter's later drawing keeps its own setting.
    const bool smooth = painter.testRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
}
