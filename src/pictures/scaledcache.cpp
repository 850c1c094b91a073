#include "scaledcache.h"

#include <utility>

const QImage &ScaledCache::scaled(const QImage &source, QSize pixels)
{
    if (pixels == source.size())
        return source;
    if (m_entries[0].size() == pixels)
        return m_entries[0];
    if (m_entries[1].size() == pixels) {
        std::swap(m_entries[0], m_entries[1]);
        return m_entries[0];
    }
    m_entries[1] = std::move(m_entries[0]);
    m_entries[0] = source.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return m_entries[0];
}

void ScaledCache::clear()
{
    m_entries = {};
}
