#pragma once

#include "picture.h"
#include "scaledcache.h"

#include <QImage>

// A JPEG photo as shown: decoded at the coarsest DCT scale that still covers
// the largest frame it can be drawn into, and decoded again, finer, from its
// file if a larger frame ever asks for more. Drawing smaller than the
// decoded pixels uses a smooth, area-averaging filter; the results are kept
// for the last two sizes drawn, so repaints cost only the blit.
class JpegPicture : public Picture
{
public:
    // Loads path for frames up to largestFrame device pixels (empty: full
    // size). Fails as the decoder does.
    static LoadResult load(const QString &path, QSize largestFrame);

    QSize naturalSize() const override { return m_natural; }
    void draw(QPainter &painter, const QRect &target) const override;
    void prepare(QSize devicePixels, const CancelFlag &cancel) const override;

    // What is held, for tests and benchmarks.
    QSize decodedSize() const { return m_image.size(); }

private:
    JpegPicture(QString path, QImage image, QSize natural, int denominator);
    const QImage &scaledTo(QSize devicePixels) const;
    void decodeFinerFor(QSize devicePixels) const;

    QString m_path;
    QSize m_natural;
    // The cache and the finer decode change only what a draw costs, not what
    // it shows; they are touched by one thread at a time (the prefetch
    // worker, then the window).
    mutable QImage m_image;
    mutable int m_denominator;
    mutable ScaledCache m_scaled;
};
