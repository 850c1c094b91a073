#pragma once

#include "areadownscaler.h"

#include <QImage>
#include <QSize>

#include <optional>
#include <vector>

// Where a decoder writes a picture's rows, in the order it decodes them:
// straight into a picture of the full size, or, when a smaller size is
// asked for, through an AreaDownscaler, so that no more than that many
// pixels are ever held.
class PictureRows
{
public:
    // source: the picture's size. rowCapacity: how many pixels the decoder
    // writes into a row (at least the width; more when it pads). target: the
    // size to keep, no larger than source.
    PictureRows(QSize source, int rowCapacity, QSize target, RowLayout layout);

    // Whether the memory for the picture could be had.
    bool ok() const;
    bool scaled() const { return m_downscaler.has_value(); }

    // Where the next row goes: rowCapacity pixels.
    QRgb *row();
    // The row just written is complete; it stands for count rows in a row.
    void commit(qint64 count = 1);
    qint64 rowsDone() const { return m_rowsDone; }

    // The picture; rows never written are transparent black.
    QImage take();

private:
    int lineOf(qint64 row) const;

    QSize m_source;
    bool m_alpha;
    bool m_bottomUp;
    qint64 m_rowsDone = 0;
    QImage m_image; // the full-size picture, padding columns included
    std::optional<AreaDownscaler> m_downscaler;
    std::vector<QRgb> m_scratch; // the row being written, when scaling or past the last
};

// A whole picture of 8-bit R, G, B, A bytes (stride bytes a row), as the
// libraries that hand over whole pictures give them, shrunk to what frames
// no larger than cover need; straight alpha, or none (the alpha bytes are
// then ignored). Null without memory for the result.
QImage shrinkRgbaBytes(const uchar *pixels, qsizetype stride, QSize size, QSize cover, bool alpha);
