#include "picturesupply.h"

#include "pictureloader.h"
#include "placement.h"

PictureSupply::PictureSupply(QSize largestFrame, qreal ratio)
    : m_ratio(ratio),
      m_prefetcher([largestFrame](const QString &path, const CancelFlag &cancel) {
          return loadPictureFile(path, largestFrame, cancel);
      })
{
}

Slideshow::Loader PictureSupply::loader()
{
    return [this](const QString &path) { return m_prefetcher.take(path); };
}

Slideshow::Prefetch PictureSupply::prefetch()
{
    return [this](const QString &path, QSize frame) {
        if (path.isEmpty()) {
            m_prefetcher.drop();
            return;
        }
        const qreal ratio = m_ratio;
        m_prefetcher.prefetch(path, [frame, ratio](QSize natural) {
            const QRect place = placePicture(natural, frame);
            return (QSizeF(place.size()) * ratio).toSize();
        });
    };
}
