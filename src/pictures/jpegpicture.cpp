#include "jpegpicture.h"

#include "jpegdecoder.h"

#include <QPaintDevice>
#include <QPainter>

LoadResult JpegPicture::load(const QString &path, QSize largestFrame)
{
    JpegDecoded decoded = decodeJpegFile(path, largestFrame);
    if (!decoded.ok())
        return LoadResult::failure(decoded.error);
    return {std::shared_ptr<const Picture>(new JpegPicture(path, std::move(decoded.image), decoded.naturalSize,
                                                           decoded.scaleDenominator)),
            {}};
}

JpegPicture::JpegPicture(QString path, QImage image, QSize natural, int denominator)
    : m_path(std::move(path)), m_natural(natural), m_image(std::move(image)), m_denominator(denominator)
{
}

void JpegPicture::decodeFinerFor(QSize devicePixels) const
{
    if (m_denominator == 1 || jpegScaleDenominator(m_natural, devicePixels) >= m_denominator)
        return;
    JpegDecoded finer = decodeJpegFile(m_path, devicePixels);
    // A file that changed or went away since keeps the pixels we have.
    if (finer.ok() && finer.naturalSize == m_natural) {
        m_image = std::move(finer.image);
        m_denominator = finer.scaleDenominator;
        m_scaled.clear();
    }
}

const QImage &JpegPicture::scaledTo(QSize devicePixels) const
{
    decodeFinerFor(devicePixels);
    return m_scaled.scaled(m_image, devicePixels);
}

void JpegPicture::prepare(QSize devicePixels, const CancelFlag &cancel) const
{
    Q_UNUSED(cancel);
    if (!devicePixels.isEmpty())
        scaledTo(devicePixels);
}

void JpegPicture::draw(QPainter &painter, const QRect &target) const
{
    if (m_image.isNull() || target.isEmpty())
        return;
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    painter.drawImage(target, scaledTo((QSizeF(target.size()) * ratio).toSize()));
}
