#pragma once

#include "corpus.h"
#include "testimages.h"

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
    void holesReadAsZeros();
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

    // PNG
    void pngShrinksAsItDecodes();
    void pngInterlacedFromItsLastPass();
    void pngOrientation_data();
    void pngOrientation();
    void pngClaimingAbsurdSizeFails();

    // GIF
    void gifInterlacedRowsInOrder();
    void gifFrameOnItsCanvas();

    // WebP
    void webpShrinksAndStandsUpright();

    // TIFF
    void tiffLayoutsGiveOnePicture();
    void tiffOrientation();

    // HEIF and AVIF
    void heifAndAvifShrink();
    void heicTilesMatchLibheif_data();
    void heicTilesMatchLibheif();
    void heicTilesShrinkOrLeaveItToLibheif();
    void avifTurnsAndMirrors();

    // JPEG XL
    void jxlShrinksAndStandsUpright();

    // Drawing
    void drawStretchesIntoTarget();

private:
    CorpusTally m_corpus;
};

