#pragma once

#include <QImage>
#include <QRgb>
#include <QSize>

#include <vector>

// What a picture's rows carry, and the order they come in.
struct RowLayout
{
    // The rows carry straight (not premultiplied) alpha. The picture made
    // of them is then premultiplied, or opaque if no pixel had any alpha at
    // all (many bitmaps declare an alpha channel and leave it empty).
    bool alpha = false;
    // The first row is the bottom one.
    bool bottomUp = false;
};

// Shrinks a picture that arrives row by row, without ever holding it whole:
// each pixel of the result is the average of the source pixels it covers,
// weighted by how much of each it covers (the area-averaging filter that
// QImage's smooth transformation shrinks with). So a decoder can hand over
// a picture of any size and keep only as many pixels as the screen needs.
class AreaDownscaler
{
public:
    // source: the size of the picture the rows make up; target: the size
    // wanted, no larger than source along either axis (a larger side is
    // kept at the source's).
    AreaDownscaler(QSize source, QSize target, RowLayout layout);

    // Whether the result could be allocated.
    bool ok() const { return !m_image.isNull(); }
    QSize size() const { return m_image.size(); }

    // Adds the next source row (source width pixels), count times: rows
    // that repeat, such as those a run-length bitmap skips, cost only what
    // the rows of the result they fall into cost.
    void addRow(const QRgb *row, qint64 count = 1);
    qint64 rowsAdded() const { return m_rowsAdded; }

    // The result, once every row has been added; rows never added count as
    // transparent black.
    QImage take();

private:
    struct Span
    {
        int first;           // the first source column the output column covers
        int last;            // the last one
        quint32 firstWeight; // how much of each of those two it covers
        quint32 lastWeight;
    };

    void sumRow(const QRgb *row);
    void finishOutputRow();

    QSize m_source;
    QSize m_target;
    bool m_alpha;
    bool m_bottomUp;
    int m_channels;
    quint32 m_fullWeight; // of a source column wholly inside an output column
    std::vector<Span> m_spans;
    std::vector<quint64> m_rowSums;  // the row being added, per output column and channel
    std::vector<quint64> m_sums;     // the output row being made
    qint64 m_rowsAdded = 0;
    int m_outputRow = 0;
    qint64 m_outputRowFilled = 0;    // how much of the output row's height has arrived
    bool m_anyAlpha = false;
    QImage m_image;
};
