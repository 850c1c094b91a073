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

void RasterPicture::draw(QPainter &painter, const QRect &target) const
{
    if (m_image.isNull() || target.isEmpty())
        return;

    // Scale to the device's pixels, not the logical ones, so the picture is
    // as sharp on a HiDPI screen as the file allows.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QSize pixels = (QSizeF(target.size()) * ratio).toSize();
    if (pixels == m_image.size()) {
        painter.drawImage(target, m_image);
        return;
    }
    if (m_scaled.size() != pixels)
        m_scaled = m_image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    painter.drawImage(target, m_scaled);
}
