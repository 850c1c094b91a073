#pragma once

#include "corpus.h"
#include "emfreader.h"
#include "metafilebuilder.h"
#include "metafileplayer.h"
#include "recordingcanvas.h"
#include "wmfreader.h"

#include <QImage>
#include <QMap>
#include <QObject>
#include <QPair>

#include <bit>

// One test class for the metafile player; its functions are defined by
// concern in test_metafile.cpp (loading, the corpus, pixels) and
// test_metafilerecords.cpp (record sequences on a recording canvas).
class TestMetafile : public QObject
{
    Q_OBJECT

private slots:
    void cleanupTestCase();

    void corpus_data();
    void corpus();
    void loadingRules_data();
    void loadingRules();
    void naturalSize_data();
    void naturalSize();
    void declaredBytes_data();
    void declaredBytes();

    void mappingModes_data();
    void mappingModes();
    void saveAndRestore_data();
    void saveAndRestore();
    void deletedObjectStaysSelected();
    void stockNullObjectsDrawNothing();
    void wmfTakesLowestFreeSlot();
    void textAlignment_data();
    void textAlignment();
    void textUpdatesCurrentPosition();
    void textJustification();
    void rightToLeftText();
    void symbolFonts_data();
    void symbolFonts();
    void glyphNumbers_data();
    void glyphNumbers();
    void glyphNumbersOfAnInstalledFace();
    void textRises_data();
    void textRises();
    void bezierToFigures_data();
    void bezierToFigures();
    void clipCombination_data();
    void clipCombination();
    void damagedRecordsAreCounted();
    void brushColours_data();
    void brushColours();
    void widePenCoversEllipse();
    void wmfRegionClip_data();
    void wmfRegionClip();
    void clippedTextThenExclude();
    void penWidthAlongX_data();
    void penWidthAlongX();
    void fontWidthAndEscapement_data();
    void fontWidthAndEscapement();

    void emfPlusTransforms_data();
    void emfPlusTransforms();
    void emfPlusClipModes_data();
    void emfPlusClipModes();
    void emfPlusContinuedObjects_data();
    void emfPlusContinuedObjects();
    void emfPlusDualFiles();
    void emfPlusGradientTiles_data();
    void emfPlusGradientTiles();
    void emfPlusCutEmbeddedBitmap();
    void emfPlusImagesKeepTheirTransparency();
    void emfPlusEmbeddedWmfWithoutPlaceableHeader();
    void emfPlusPathGradientColoursEachPoint();
    void emfPlusUnknownGlyphsFallToTheEmfText();
    void adjacentRectanglesLeaveNoSeam();
    void emfPlusPenDashes_data();
    void emfPlusPenDashes();

    void hostileRecordsStayBounded();
    void drawingIsBudgeted_data();
    void drawingIsBudgeted();
    void longFillStopsBetweenBands();
    void bitmapsAreDecodedAsDrawn();
    void largeFilesAreReadAsPlayed();
    void farGeometryIsCut_data();
    void farGeometryIsCut();
    void pixels();
    void bitmapRowsAndColours();
    void compressedDibs_data();
    void compressedDibs();
    void dibSourceRows_data();
    void dibSourceRows();
    void drawnAtEachSize();
    void textInTinyDeviceUnits();
    void triangleGradientsAndFloodFills();
    void flattenedPathsAndParallelograms();
    void cancelled();

private:
    CorpusTally m_corpus;
};


// Helpers for the record-level tests.
inline qint32 floatBits(float value)
{
    return std::bit_cast<qint32>(value);
}

// EMF record types and stock objects the tests use.
enum : quint32 {
    SetWindowExtEx = 9, SetWindowOrgEx = 10, SetViewportExtEx = 11, SetViewportOrgEx = 12,
    PolyPolygon = 8, Polygon = 3, Polyline = 4,
    SetMapMode = 17, SetBkMode = 18, SetTextAlign = 22, OffsetClipRgn = 26, MoveToEx = 27,
    ExcludeClipRect = 29, IntersectClipRect = 30, ScaleViewportExtEx = 31, SaveDc = 33,
    RestoreDc = 34, SetWorldTransform = 35, SelectObject = 37, CreatePen = 38,
    CreateBrushIndirect = 39, DeleteObject = 40, Rectangle = 43, LineTo = 54, ExtSelectClipRgn = 75,
    PolyBezierTo = 5, CloseFigure = 61, StrokePath = 64,
    ExtCreatePen = 95, BeginPath = 59, EndPath = 60, SelectClipPath = 67,
    StretchDiBits = 81, ExtCreateFontIndirectW = 82, ExtTextOutW = 84,
};
inline constexpr qint32 NullPen = qint32(0x80000008), NullBrush = qint32(0x80000005);

inline qint32 rgb(int r, int g, int b)
{
    return r | g << 8 | b << 16;
}

// What a played metafile drew, and what the player counted.
struct Played
{
    RecordingCanvas canvas;
    PlayStats stats;
};

inline MetafileDocument readDocument(const QByteArray &file)
{
    MetafileDocument document;
    const QString error = looksLikeEmf(file) ? readEmf(file, document) : readPlaceableWmf(file, 96, document);
    if (!error.isEmpty())
        qFatal("test metafile does not load: %s", qPrintable(error));
    return document;
}

inline Played play(const QByteArray &file, bool dualFromEmfPlus = true)
{
    Played result;
    const MetafileDocument document = readDocument(file);
    MetafilePlayer player(document, result.canvas);
    player.setDualFromEmfPlus(dualFromEmfPlus);
    player.play();
    result.stats = player.stats();
    return result;
}

inline QByteArray fontRecordBody(qint32 handle, qint32 height, const QString &face, qint32 width = 0,
                                 qint32 escapement = 0)
{
    QByteArray body;
    appendLe32(body, quint32(handle));
    for (const qint32 v : {height, width, escapement, escapement, 400})
        appendLe32(body, quint32(v));
    body.append(QByteArray(8, '\0')); // italic .. pitch and family
    QByteArray name(64, '\0');
    for (int i = 0; i < face.size() && i < 31; ++i)
        qToLittleEndian<quint16>(face.at(i).unicode(), name.data() + 2 * i);
    return body + name;
}

// ExtTextOutW of text at point with the given advances.
inline QByteArray textRecordBody(const QPoint &point, const QString &text, const QList<qint32> &dx)
{
    QByteArray body;
    for (int i = 0; i < 4; ++i) // bounds
        appendLe32(body, 0);
    appendLe32(body, 1);                      // graphics mode
    appendLe32(body, quint32(floatBits(1)));  // x scale
    appendLe32(body, quint32(floatBits(1)));  // y scale
    appendLe32(body, quint32(point.x()));
    appendLe32(body, quint32(point.y()));
    appendLe32(body, quint32(text.size()));
    const quint32 stringOffset = 76;
    const quint32 dxOffset = stringOffset + quint32((text.size() * 2 + 3) & ~3);
    appendLe32(body, stringOffset);
    appendLe32(body, 0); // options
    for (int i = 0; i < 4; ++i)
        appendLe32(body, 0);
    appendLe32(body, dx.isEmpty() ? 0 : dxOffset);
    for (const QChar c : text)
        appendLe16(body, c.unicode());
    while ((body.size() + 8) % 4)
        body.append('\0');
    for (const qint32 advance : dx)
        appendLe32(body, quint32(advance));
    return body;
}

// StretchDIBits of image, as a 24-bit bottom-up DIB, onto destination.
inline QByteArray stretchDiBitsBody(const QImage &image, const QRect &destination)
{
    QByteArray info;
    for (const quint32 v : {40u, quint32(image.width()), quint32(image.height())})
        appendLe32(info, v);
    appendLe16(info, 1);
    appendLe16(info, 24);
    for (int i = 0; i < 6; ++i)
        appendLe32(info, 0);
    QByteArray bits;
    for (int y = image.height() - 1; y >= 0; --y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            bits.append(char(qBlue(p))).append(char(qGreen(p))).append(char(qRed(p)));
        }
        while (bits.size() % 4)
            bits.append('\0');
    }
    QByteArray body;
    for (const qint32 v : {0, 0, 0, 0, destination.x(), destination.y(), 0, 0, image.width(), image.height()})
        appendLe32(body, quint32(v)); // bounds, destination, source
    appendLe32(body, 80);             // header offset
    appendLe32(body, quint32(info.size()));
    appendLe32(body, quint32(80 + info.size())); // bits offset
    appendLe32(body, quint32(bits.size()));
    appendLe32(body, 0);          // DIB_RGB_COLORS
    appendLe32(body, 0x00CC0020); // SRCCOPY
    appendLe32(body, quint32(destination.width()));
    appendLe32(body, quint32(destination.height()));
    return body + info + bits;
}

// The same of a 2 x 2 picture: top row blue, white; bottom row red, green.
inline QByteArray stretchDiBitsBody(const QRect &destination)
{
    QImage image(2, 2, QImage::Format_RGB32);
    image.setPixel(0, 0, qRgb(0, 0, 255));
    image.setPixel(1, 0, qRgb(255, 255, 255));
    image.setPixel(0, 1, qRgb(255, 0, 0));
    image.setPixel(1, 1, qRgb(0, 255, 0));
    return stretchDiBitsBody(image, destination);
}

// RGNDATA of one rectangle: its edges, right and bottom outside it.
inline QByteArray rectRegion(qint32 left, qint32 top, qint32 right, qint32 bottom)
{
    QByteArray data;
    for (const quint32 v : {32u, 1u, 1u, 16u})
        appendLe32(data, v);
    for (int round = 0; round < 2; ++round) {
        for (const qint32 v : {left, top, right, bottom})
            appendLe32(data, quint32(v));
    }
    return data;
}


