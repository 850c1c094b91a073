#include "rasterpicture.h"

#include "heldsize.h"

#include <QPainter>

namespace {

// Premultiplied is the form QPainter blends without converting on every
// paint.
QImage forPainting(QImage image)
{
    if (image.hasAlphaChannel())
        image.convertTo(QImage::Format_ARGB32_Premultiplied);
    return image;
}

} // namespace

RasterPicture::RasterPicture(QImage image)
    : m_natural(image.size()), m_image(forPainting(std::move(image)))
{
}

RasterPicture::RasterPicture(QImage image, QSize natural, Reload reload)
    : m_natural(natural), m_reload(std::move(reload)), m_image(forPainting(std::move(image)))
{
}

QSize RasterPicture::heldSize() const
{
    const std::lock_guard lock(m_mutex);
    return m_image.size();
}

// Under the lock.
bool RasterPicture::holdsEnoughFor(QSize devicePixels) const
{
    const QSize need = sizeToHold(m_natural, devicePixels);
    return !m_reload || (m_image.width() >= need.width() && m_image.height() >= need.height());
}

void RasterPicture::reloadFinerFor(QSize devicePixels, const CancelFlag &cancel) const
{
    {
        const std::lock_guard lock(m_mutex);
        if (holdsEnoughFor(devicePixels))
            return;
    }
    ScaledDecodeResult finer = m_reload(devicePixels, cancel);
    // A file that changed or went away since keeps the pixels we have.
    if (!finer.ok() || finer.naturalSize != m_natural || cancel.cancelled())
        return;
    QImage image = forPainting(std::move(finer.image));
    const std::lock_guard lock(m_mutex);
    if (image.width() > m_image.width()) {
        m_image = std::move(image);
        m_scaled.clear();
    }
}

void RasterPicture::prepare(QSize devicePixels, const CancelFlag &cancel) const
{
    if (devicePixels.isEmpty())
        return;
    reloadFinerFor(devicePixels, cancel);
    QImage source;
    {
        const std::lock_guard lock(m_mutex);
        if (m_image.isNull() || m_image.size() == devicePixels || !m_scaled.find(devicePixels).isNull())
            return;
        source = m_image;
    }
    if (cancel.cancelled())
        return;
    QImage scaled = smoothlyScaled(source, devicePixels);
    const std::lock_guard lock(m_mutex);
    // Kept only while it is a scale of the pixels held.
    if (m_image.cacheKey() == source.cacheKey() && !scaled.isNull())
        m_scaled.keep(std::move(scaled));
}

bool RasterPicture::preparedFor(QSize devicePixels) const
{
    if (devicePixels.isEmpty())
        return true;
    const std::lock_guard lock(m_mutex);
    return m_image.isNull()
        || (holdsEnoughFor(devicePixels)
            && (m_image.size() == devicePixels || !m_scaled.find(devicePixels).isNull()));
}

void RasterPicture::draw(QPainter &painter, const QRect &target) const
{
    if (target.isEmpty())
        return;
    // Scaled to the device's pixels, not the logical ones, so the picture is
    // as sharp on a HiDPI screen as the file allows.
    const QSize pixels = devicePixels(painter, target);
    QImage image;
    {
        const std::lock_guard lock(m_mutex);
        image = m_scaled.find(pixels);
        if (image.isNull())
            image = m_image;
    }
    drawStretched(painter, target, image);
}
