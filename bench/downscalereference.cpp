/*
 * Reference downscalers and a quality measure. lanczosDownscale resamples with a separable
 * Lanczos-3 filter: it first takes each row to the target width in a float buffer, then takes the
 * columns of that buffer to the target height. nearestDownscale copies the source pixel under each
 * target pixel's centre. psnr scores two images of the same size in decibels. All three convert to
 * RGB32 first and read only red, green and blue. The tap tables are computed once per axis and
 * reused for every row or column.
 */
#include "downscalereference.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace {

// Lanczos kernel with three lobes: sinc(x)·sinc(x/3), written as 3 sin(πx) sin(πx/3)/(πx)². Near
// zero it returns the limit 1 instead of dividing by zero. From |x| = 3 outward it is zero.
double lanczos3(double x)
{
    x = std::abs(x);
    if (x < 1e-9)
        return 1.0;
    if (x >= 3.0)
        return 0.0;
    const double px = std::numbers::pi * x;
    return 3.0 * std::sin(px) * std::sin(px / 3.0) / (px * px);
}

// The source samples one target sample is made of, and their weights. The
// kernel is stretched by the scale when shrinking, so that it filters out
// what the smaller picture cannot hold; samples past an edge repeat it.
struct Taps
{
    std::vector<int> index;
    std::vector<float> weight;
};

std::vector<Taps> lanczosTaps(int from, int to)
{
    const double scale = double(from) / double(to);
    const double stretch = std::max(1.0, scale);
    const double reach = 3.0 * stretch;
    std::vector<Taps> all(static_cast<size_t>(to));
    for (int i = 0; i < to; ++i) {
        // Example: shrinking 1000 to 250 gives scale 4, stretch 4 and reach 12. Target 0 is
        // centred at source 2.0 and tries j from -10 to 14. Indices below 0 are clamped to 0, and
        // j = 14 falls past the kernel with weight zero. When enlarging, stretch stays 1.
        const double centre = (i + 0.5) * scale;
        Taps &taps = all[size_t(i)];
        double sum = 0;
        for (int j = int(std::floor(centre - reach)); j <= int(std::ceil(centre + reach)); ++j) {
            const double w = lanczos3((j + 0.5 - centre) / stretch);
            if (w == 0.0)
                continue;
            taps.index.push_back(std::clamp(j, 0, from - 1));
            taps.weight.push_back(float(w));
            sum += w;
        }
        // Dividing by the sum makes each tap set add up to one, so a flat area keeps its value
        // even where clamped edge taps repeat a sample.
        for (float &w : taps.weight)
            w = float(w / sum);
    }
    return all;
}

} // namespace

QImage lanczosDownscale(const QImage &sourceImage, QSize size)
{
    const QImage source = sourceImage.convertToFormat(QImage::Format_RGB32);
    const int width = size.width();
    const int height = size.height();
    const std::vector<Taps> across = lanczosTaps(source.width(), width);
    const std::vector<Taps> down = lanczosTaps(source.height(), height);

    // 1. Across: every source row to the target width, three floats a pixel.
    const size_t stride = size_t(width) * 3;
    // Holds one row per source row, at the target width, with interleaved red, green and blue
    // floats. The values stay unclamped, so negative lobes cancel properly until the final
    // rounding.
    std::vector<float> narrow(size_t(source.height()) * stride);
    std::vector<float> row(size_t(source.width()) * 3);
    for (int y = 0; y < source.height(); ++y) {
        const QRgb *in = reinterpret_cast<const QRgb *>(source.constScanLine(y));
        for (int x = 0; x < source.width(); ++x) {
            row[size_t(x) * 3] = float(qRed(in[x]));
            row[size_t(x) * 3 + 1] = float(qGreen(in[x]));
            row[size_t(x) * 3 + 2] = float(qBlue(in[x]));
        }
        float *out = narrow.data() + size_t(y) * stride;
        for (int x = 0; x < width; ++x) {
            const Taps &taps = across[size_t(x)];
            float r = 0, g = 0, b = 0;
            for (size_t k = 0; k < taps.index.size(); ++k) {
                const float *p = row.data() + size_t(taps.index[k]) * 3;
                r += taps.weight[k] * p[0];
                g += taps.weight[k] * p[1];
                b += taps.weight[k] * p[2];
            }
            out[size_t(x) * 3] = r;
            out[size_t(x) * 3 + 1] = g;
            out[size_t(x) * 3 + 2] = b;
        }
    }

    // 2. Down: the narrowed rows to the target height.
    QImage result(size, QImage::Format_RGB32);
    std::vector<float> sum(stride);
    // Rounds and clamps to 0..255, because the kernel's negative lobes can overshoot either end at
    // sharp edges.
    const auto toByte = [](float v) { return int(std::clamp(std::lround(v), 0L, 255L)); };
    for (int y = 0; y < height; ++y) {
        std::fill(sum.begin(), sum.end(), 0.0f);
        const Taps &taps = down[size_t(y)];
        for (size_t k = 0; k < taps.index.size(); ++k) {
            const float *in = narrow.data() + size_t(taps.index[k]) * stride;
            const float w = taps.weight[k];
            for (size_t i = 0; i < stride; ++i)
                sum[i] += w * in[i];
        }
        QRgb *out = reinterpret_cast<QRgb *>(result.scanLine(y));
        for (int x = 0; x < width; ++x)
            out[x] = qRgb(toByte(sum[size_t(x) * 3]), toByte(sum[size_t(x) * 3 + 1]), toByte(sum[size_t(x) * 3 + 2]));
    }
    return result;
}

QImage nearestDownscale(const QImage &sourceImage, QSize size)
{
    const QImage source = sourceImage.convertToFormat(QImage::Format_RGB32);
    QImage result(size, QImage::Format_RGB32);
    const double sx = double(source.width()) / size.width();
    const double sy = double(source.height()) / size.height();
    for (int y = 0; y < size.height(); ++y) {
        // Takes the source row under target row y's centre, so with sy = 4 row 0 reads source row
        // 2. The min keeps the index inside the image.
        const int from = std::min(source.height() - 1, int((y + 0.5) * sy));
        const QRgb *in = reinterpret_cast<const QRgb *>(source.constScanLine(from));
        QRgb *out = reinterpret_cast<QRgb *>(result.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            out[x] = in[std::min(source.width() - 1, int((x + 0.5) * sx))];
    }
    return result;
}

double psnr(const QImage &aImage, const QImage &bImage)
{
    const QImage a = aImage.convertToFormat(QImage::Format_RGB32);
    const QImage b = bImage.convertToFormat(QImage::Format_RGB32);
    // Mismatched sizes or a null image yield NaN. Identical images yield infinity just below.
    if (a.size() != b.size() || a.isNull())
        return std::numeric_limits<double>::quiet_NaN();
    double squares = 0;
    for (int y = 0; y < a.height(); ++y) {
        const QRgb *p = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const QRgb *q = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const int dr = qRed(p[x]) - qRed(q[x]);
            const int dg = qGreen(p[x]) - qGreen(q[x]);
            const int db = qBlue(p[x]) - qBlue(q[x]);
            squares += double(dr * dr + dg * dg + db * db);
        }
    }
    if (squares == 0)
        return std::numeric_limits<double>::infinity();
    // The mean is taken over all three channels of every pixel. For example, mse 1 gives
    // 10·log10(65025) ≈ 48.1 dB.
    const double mse = squares / (double(a.width()) * a.height() * 3);
    return 10.0 * std::log10(255.0 * 255.0 / mse);
}
