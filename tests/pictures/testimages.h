#pragma once

// Images for the picture tests and benchmarks: how far two pictures differ,
// and a picture as a JPEG file's bytes.

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>

#include <algorithm>
#include <cstdlib>

// The largest and the mean difference of any channel, both pictures
// premultiplied, so that the colour of a transparent pixel does not count.
struct Difference
{
    int largest = 0;
    double mean = 0;
};

inline Difference compare(const QImage &a, const QImage &b)
{
    const QImage x = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    Difference d;
    qint64 sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const auto *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            for (const int shift : {0, 8, 16, 24}) {
                const int delta = std::abs(int((p[col] >> shift) & 0xff) - int((q[col] >> shift) & 0xff));
                d.largest = std::max(d.largest, delta);
                sum += delta;
            }
        }
    }
    d.mean = double(sum) / (4.0 * x.width() * x.height());
    return d;
}

// image as a baseline or progressive JPEG at quality 90; empty if it
// cannot be written.
inline QByteArray jpegOf(const QImage &image, bool progressive)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(90);
    writer.setProgressiveScanWrite(progressive);
    return writer.write(image) ? bytes : QByteArray();
}
