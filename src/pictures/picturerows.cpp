#include "picturerows.h"

#include "heldsize.h"

#include <algorithm>
#include <cstring>

PictureRows::PictureRows(QSize source, int rowCapacity, QSize target, RowLayout layout)
    : m_source(source), m_alpha(layout.alpha), m_bottomUp(layout.bottomUp)
{
    if (source.isEmpty())
        return;
    rowCapacity = std::max(rowCapacity, source.width());
    target = target.boundedTo(source);
    if (target != source) {
        m_downscaler.emplace(source, target, layout);
        if (m_downscaler->ok())
            m_scratch.resize(size_t(rowCapacity));
        return;
    }
    m_image = QImage(rowCapacity, source.height(), layout.alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (!m_image.isNull()) {
        m_image.fill(0);
        m_scratch.resize(size_t(rowCapacity));
    }
}

bool PictureRows::ok() const
{
    return m_downscaler ? m_downscaler->ok() && !m_scratch.empty() : !m_image.isNull() && !m_scratch.empty();
}

int PictureRows::lineOf(qint64 row) const
{
    return int(m_bottomUp ? m_source.height() - 1 - row : row);
}

QRgb *PictureRows::row()
{
    if (m_downscaler || m_rowsDone >= m_source.height())
        return m_scratch.data();
    return reinterpret_cast<QRgb *>(m_image.scanLine(lineOf(m_rowsDone)));
}

void PictureRows::commit(qint64 count)
{
    count = std::min(count, m_source.height() - m_rowsDone);
    if (count <= 0)
        return;
    if (m_downscaler) {
        m_downscaler->addRow(m_scratch.data(), count);
    } else {
        const uchar *written = m_image.constScanLine(lineOf(m_rowsDone));
        for (qint64 i = 1; i < count; ++i)
            std::memcpy(m_image.scanLine(lineOf(m_rowsDone + i)), written, size_t(m_image.bytesPerLine()));
    }
    m_rowsDone += count;
}

QImage PictureRows::take()
{
    if (!ok())
        return {};
    if (m_downscaler)
        return m_downscaler->take();

    QImage image = std::move(m_image);
    if (m_alpha) {
        bool anyAlpha = false;
        for (int y = 0; y < image.height() && !anyAlpha; ++y) {
            const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            anyAlpha = std::any_of(line, line + m_source.width(), [](QRgb p) { return qAlpha(p) != 0; });
        }
        if (anyAlpha) {
            image.convertTo(QImage::Format_ARGB32_Premultiplied);
        } else {
            // Many writers declare an alpha channel and leave it empty:
            // taken at its word, the picture would be invisible.
            for (int y = 0; y < image.height(); ++y) {
                auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
                for (int x = 0; x < image.width(); ++x)
                    line[x] |= 0xff000000;
            }
            image.reinterpretAsFormat(QImage::Format_RGB32);
        }
    }
    if (image.width() == m_source.width())
        return image;
    // The decoder's padding columns are cut off, sharing the pixels rather
    // than copying them.
    auto *whole = new QImage(std::move(image));
    return QImage(whole->bits(), m_source.width(), m_source.height(), whole->bytesPerLine(), whole->format(),
                  [](void *kept) { delete static_cast<QImage *>(kept); }, whole);
}

QImage shrinkRgbaBytes(const uchar *pixels, qsizetype stride, QSize size, QSize cover, bool alpha)
{
    PictureRows rows(size, size.width(), sizeToHold(size, cover), {.alpha = alpha, .bottomUp = false});
    if (!rows.ok())
        return {};
    for (int y = 0; y < size.height(); ++y) {
        const uchar *in = pixels + qint64(y) * stride;
        QRgb *out = rows.row();
        for (int x = 0; x < size.width(); ++x, in += 4)
            out[x] = qRgba(in[0], in[1], in[2], alpha ? in[3] : 255);
        rows.commit();
    }
    return rows.take();
}
