#pragma once

#include "corpus.h"

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QString>

#include <algorithm>
#include <cstdlib>

// One test class for the pictures module; its functions are defined by
// concern in test_pictures.cpp (the loader, the corpus, drawing),
// test_dib.cpp and test_jpeg.cpp.
class TestPictures : public QObject
{
    Q_OBJECT

private slots:
    void cleanupTestCase();

    // The loader
    void kindForName_data();
    void kindForName();
    void extensionDecides_data();
    void extensionDecides();
    void onlyRegularFilesAreRead();
    void fileNames_data();
    void fileNames();

    // The shared corpus
    void corpus_data();
    void corpus();
    void bmpMatchesReference_data();
    void bmpMatchesReference();
    void jpegMatchesReference_data();
    void jpegMatchesReference();

    // Bitmaps made here
    void rowOrder_data();
    void rowOrder();
    void shortPalette();
    void separateSpans();
    void brokenBitmap_data();
    void brokenBitmap();

    // JPEG made here
    void jpegEndingEarlyShows();
    void jpegClaimingAbsurdSizeFails();
    void jpegWithEndlessScansFails();
    void jpegNeedingHugeBuffersFails();
    void brokenJpeg_data();
    void brokenJpeg();

    // Drawing
    void drawStretchesIntoTarget();

private:
    // expectation -> {loaded, failed}, printed at the end
    QMap<QString, QPair<int, int>> m_corpusOutcomes;
};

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
