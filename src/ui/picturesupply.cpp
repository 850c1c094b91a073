#include "picturesupply.h"

#include "pictureloader.h"
#include "placement.h"

PictureSupply::PictureSupply(QSize largestFrame, qreal ratio)
    : m_ratio(ratio),
      m_worker([largestFrame](const QString &path, const CancelFlag &cancel) {
          return loadPictureFile(path, largestFrame, cancel);
      })
{
}

PictureWorker::Fit PictureSupply::fitInto(QSize frame) const
{
    if (frame.isEmpty())
        return {};
    const qreal ratio = m_ratio;
    return [frame, ratio](QSize natural) { return (QSizeF(placePicture(natural, frame).size()) * ratio).toSize(); };
}

void PictureSupply::request(const QString &path, QSize frame, Arrival arrival)
{
    m_worker.want(path, fitInto(frame), [path, arrival = std::move(arrival)](LoadResult result) {
        arrival(path, std::move(result));
    });
}

void PictureSupply::withdraw()
{
    m_worker.unwant();
}

void PictureSupply::prefetch(const QString &path, QSize frame)
{
    m_worker.prefetch(path, fitInto(frame));
}

void PictureSupply::forget()
{
    m_worker.drop();
}

QSize PictureSupply::devicePixels(QSize place) const
{
    return (QSizeF(place) * m_ratio).toSize();
}

void PictureSupply::prepare(const PicturePtr &picture, QSize place, Ready ready)
{
    const QSize pixels = devicePixels(place);
    if (!picture->preparedFor(pixels))
        m_worker.prepare(picture, pixels, std::move(ready));
}

void PictureSupply::prepareNextFrame(const PicturePtr &picture, QSize place, FrameReady done)
{
    m_frames.advance(picture, devicePixels(place), std::move(done));
}
