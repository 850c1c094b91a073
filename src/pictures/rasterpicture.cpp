#include "rasterpicture.h"

#include "heldsize.h"

#include <QPaintDevice>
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

void RasterPicture::reloadFinerFor(QSize devicePixels, const CancelFlag &cancel) const
{
    const QSize need = sizeToHold(m_natural, devicePixels);
    if (!m_reload || (m_image.width() >= need.width() && m_image.height() >= need.height()))
        return;
    ScaledDecodeResult finer = m_reload(devicePixels, cancel);
    // A file that changed or went away since keeps the pixels we have.
    if (finer.ok() && finer.naturalSize == m_natural && finer.image.width() > m_image.width()) {
        m_image = forPainting(std::move(finer.image));
        m_scaled.clear();
    }
}

const QImage &RasterPicture::scaledTo(QSize devicePixels, const CancelFlag &cancel) const
{
    reloadFinerFor(devicePixels, cancel);
    return m_scaled.scaled(m_image, devicePixels);
}

void RasterPicture::prepare(QSize devicePixels, const CancelFlag &cancel) const
{
    if (!m_image.isNull() && !devicePixels.isEmpty())
        scaledTo(devicePixels, cancel);
}

void RasterPicture::draw(QPainter &painter, const QRect &target) const
{
    if (m_image.isNull() || target.isEmpty())
        return;

    // Scale to the device's pixels, not the logical ones, so the picture is
    // as sharp on a HiDPI screen as the file allows.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    painter.drawImage(target, scaledTo((QSizeF(target.size()) * ratio).toSize(), CancelFlag::never()));
}
