#include "rasterpicture.h"

#include <QPaintDevice>
#include <QPainter>

RasterPicture::RasterPicture(QImage image)
    : m_image(std::move(image))
{
    // Premultiplied is the form QPainter blends without converting on
    // every paint.
    if (m_image.hasAlphaChannel())
        m_image.convertTo(QImage::Format_ARGB32_Premultiplied);
}

QSize RasterPicture::naturalSize() const
{
    return m_image.size();
}

const QImage &RasterPicture::scaledTo(QSize devicePixels) const
{
    return m_scaled.scaled(m_image, devicePixels);
}

void RasterPicture::prepare(QSize devicePixels, const CancelFlag &cancel) const
{
    Q_UNUSED(cancel);
    if (!m_image.isNull() && !devicePixels.isEmpty())
        scaledTo(devicePixels);
}

void RasterPicture::draw(QPainter &painter, const QRect &target) const
{
    if (m_image.isNull() || target.isEmpty())
        return;

    // Scale to the device's pixels, not the logical ones, so the picture is
    // as sharp on a HiDPI screen as the file allows.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    painter.drawImage(target, scaledTo((QSizeF(target.size()) * ratio).toSize()));
}
