#pragma once

#include "cancelflag.h"
#include "dcstate.h"
#include "drawingbudget.h"
#include "emfplushost.h"
#include "gdicanvas.h"
#include "metafiledocument.h"
#include "recorddata.h"

#include <QHash>
#include <QList>
#include <QPolygonF>
#include <QRawFont>

#include <memory>
#include <optional>

class EmfPlusPlayer;

// What one playing of a metafile did, for tests and diagnostics.
struct PlayStats
{
    int played = 0;
    int skipped = 0;     // damaged records stepped over
    int unsupported = 0; // records of a kind we do not draw
    bool truncated = false; // a per-play cap or the drawing budget stopped the drawing
    bool cancelled = false; // the cancel flag stopped it
    qint64 cost = 0;        // of the drawing budget, what was spent
};

// A bitmap of a record, decoded no larger than it is drawn: perhaps
// smaller than the bitmap itself.
struct RecordBitmap
{
    QImage image;
    QSize natural; // the bitmap's own size, which its records' rectangles count in
    bool bottomUp = false; // a DIB that stores its bottom row first, as most do

    bool isNull() const { return image.isNull(); }
    // A rectangle of the bitmap at its own size, in the image's pixels.
    QRectF scaled(const QRectF &source) const;
    // The same for the source rectangle of SetDIBitsToDevice and
    // StretchDIBits, whose rows count from the bottom of a bottom-up DIB.
    QRectF scaledDibSource(QRectF source) const;
};

class ByteSource;

// A text output request in the file's terms (logical units).
struct TextOutput
{
    QPointF reference;
    QString text;
    QList<qreal> dx;     // advance of each character, logical units; may be empty
    QList<qreal> dy;     // with ETO_PDY: the rise after each character, logical units
    quint32 options = 0; // ETO_*
    QRectF rect;         // for ETO_OPAQUE / ETO_CLIPPED
};

// Plays a metafile's records against the device-context state and draws
// through a canvas. The record decoders (emfrecords.cpp, wmfrecords.cpp)
// read each record's fields and call the GDI operations below, which know
// nothing of either file format; everything they take is in logical units.
class MetafilePlayer final : public EmfPlusHost
{
public:
    // cancel is looked at before each record, and by the canvas between
    // the bands of a long one: once set, playing stops. The drawing costs
    // at most MaxDrawingCostPerPlay (see DrawingBudget).
    MetafilePlayer(const MetafileDocument &document, GdiCanvas &canvas,
                   const CancelFlag &cancel = CancelFlag::never());
    // A metafile played inside another: it spends the other's budget.
    MetafilePlayer(const MetafileDocument &document, GdiCanvas &canvas, DrawingBudget &budget);
    ~MetafilePlayer();

    // A dual file carries the picture twice, in EMF+ records and in EMF
    // ones; by default it is drawn from its EMF+ records. A file of EMF+
    // records alone is always drawn from them.
    void setDualFromEmfPlus(bool emfPlus) { m_dualFromEmfPlus = emfPlus; }

    void play();
    // What the playing did, the budget's part included.
    PlayStats stats() const;

    // --- for the record decoders ---
    DcState &state() { return m_state; }
    const MetafileDocument &document() const override { return m_document; }
    void skipRecord() override { ++m_stats.skipped; }
    void unsupportedRecord() override { ++m_stats.unsupported; }
    void truncate() override { m_stats.truncated = true; }
    const CancelFlag &cancelFlag() const { return m_cancel; }
    DrawingBudget &budget() override { return m_budget; }
    // Pays for work the record does itself (combining clip paths); false,
    // and the rest of the file is not drawn, when the budget is spent.
    bool pay(qint64 cost);
    // Pays for combining clip with area: the rest is drawn only if it is
    // paid.
    bool payToCombine(const ClipRegion &clip, const QPainterPath &area, RegionMode mode) override
    {
        return pay(clip.combineCost(area, mode));
    }
    qint64 *bitmapPixelBudget() override { return &m_bitmapPixelsLeft; }
    qint64 *pointBudget() override { return &m_pointsLeft; }
    // Counts characters against the per-play cap; false (nothing drawn)
    // past it.
    bool takeCharacters(qint64 count) override;

    // The canvas, shared with the EMF+ player: each says what clip,
    // composition and quality it draws with, and the canvas is told only
    // of changes. Clip serials name one clip each, whichever player made it.
    GdiCanvas &canvas() override { return m_canvas; }
    quint64 newClipSerial() override { return ++m_clipSerial; }
    void applyClip(const ClipRegion &clip, quint64 serial) override;
    void applyMode(QPainter::CompositionMode mode) override;
    void applyQuality(bool antialias, bool smoothImages) override;
    QRawFont rawFontFor(const GdiFont &font, QFont &qfont) override;
    // Text with right-to-left runs, shaped and ordered as it reads.
    void drawShapedText(const TextRun &run, bool rightToLeft);
    // Counts points against the per-play cap; false (the record is skipped)
    // past it or past the per-record cap.
    bool takePoints(qint64 count) override;
    void playEmbedded(const MetafileDocument &document, GdiCanvas &canvas) override;
    // The colour a COLORREF names, palette indices resolved.
    QColor colour(quint32 colorRef) const;
    void selectPalette(quint32 index);

    // Objects. EMF names the slot; WMF takes the lowest free one.
    void createObject(quint32 index, GdiObject object);
    void createObjectInFreeSlot(GdiObject object);
    void selectObject(quint32 index);
    void deleteObject(quint32 index);
    const GdiObject *object(quint32 index) const;

    void saveDc();
    void restoreDc(qint32 index);
    void setMapMode(quint32 mode);
    void setWindowOrg(const QPointF &origin) { m_state.windowOrg = origin; }
    void setViewportOrg(const QPointF &origin) { m_state.viewportOrg = origin; }
    void setWorldTransform(const QTransform &transform) { m_state.world = transform; }
    // MWT_IDENTITY 1, MWT_LEFTMULTIPLY 2, MWT_RIGHTMULTIPLY 3, MWT_SET 4.
    void modifyWorldTransform(const QTransform &transform, quint32 mode);

    // Lines and shapes.
    void moveTo(const QPointF &point);
    void lineTo(const QPointF &point);
    void polyline(const QPolygonF &points);
    void polylineTo(const QPolygonF &points);
    void polyBezier(const QPolygonF &points);
    void polyBezierTo(const QPolygonF &points);
    void polygon(const QPolygonF &points);
    void polyPolygon(const QList<QPolygonF> &polygons);
    void polyPolyline(const QList<QPolygonF> &polylines);
    void polyDraw(const QPolygonF &points, const QList<quint8> &types);
    void rectangle(const QRectF &box);
    void roundRect(const QRectF &box, const QSizeF &corner);
    void ellipse(const QRectF &box);
    enum class ArcKind { Arc, ArcTo, Chord, Pie };
    void arc(const QRectF &box, const QPointF &start, const QPointF &end, ArcKind kind);
    void angleArc(const QPointF &centre, qreal radius, qreal startAngle, qreal sweepAngle);
    void setPixel(const QPointF &point, const QColor &colour);

    // Paths.
    void beginPath();
    void endPath() { m_state.pathOpen = false; }
    void abortPath();
    void closeFigure();
    void fillPath();
    void strokePath();
    void strokeAndFillPath();
    void widenPath();
    void flattenPath();
    void selectClipPath(RegionMode mode);

    // Clipping and regions. Device regions are already in device units.
    // IntersectClipRect (And) and ExcludeClipRect (Diff): a logical rectangle.
    void combineClipRect(const QRectF &box, RegionMode mode);
    void offsetClip(const QPointF &logicalOffset);
    void selectClipRegion(const QPainterPath &deviceRegion, RegionMode mode);
    void selectClipRects(const QRegion &deviceRects, RegionMode mode);
    void resetClip();
    void fillRegion(const QPainterPath &logicalRegion, const GdiBrush &brush);
    void frameRegion(const QPainterPath &logicalRegion, const GdiBrush &brush, const QSizeF &size);
    void invertRegion(const QPainterPath &logicalRegion);

    // Text (playertext.cpp).
    void textOut(const TextOutput &text);

    // Bitmaps (playerbitmaps.cpp). source is in the bitmap's pixels, top
    // row 0; rop is the ternary raster operation.
    void drawBitmap(const QImage &image, const QRectF &source, const QRectF &target, quint32 rop);
    // The source part of image onto the parallelogram of its upper-left,
    // upper-right and lower-left corners (PlgBlt).
    void drawBitmapOnto(const QImage &image, const QRectF &source, const QPolygonF &corners);
    // ExtFloodFill: surface fills the area of colour around point, else the
    // area up to a border of colour.
    void floodFill(const QPointF &point, const QColor &colour, bool surface);
    void patternBlt(const QRectF &target, quint32 rop);
    // Decodes a DIB through the shared decoder within the pixel caps and
    // the drawing budget, shrunk as it is decoded to fraction of its size;
    // a null image (the record is skipped) if it cannot. withAlpha keeps
    // the fourth byte of 32-bit pixels, which AlphaBlend gives meaning to
    // (premultiplied alpha) and plain DIBs leave undefined.
    RecordBitmap decodeBitmap(QByteArrayView info, ByteSource &bits, qreal fraction = 1, bool withAlpha = false);
    RecordBitmap decodeBitmap(QByteArrayView info, QByteArrayView bits, qreal fraction = 1, bool withAlpha = false);
    // The same for the BITMAPINFO and the bits at these offsets of a
    // record; bits past what was read of a large one come from its file.
    RecordBitmap decodeRecordBitmap(const RecordData &record, qint64 infoOffset, qint64 infoSize, qint64 bitsOffset,
                                    qint64 bitsSize, qreal fraction = 1, bool withAlpha = false);
    // The fraction of a bitmap's size that drawing its source rectangle
    // onto target (logical units) needs: as many pixels as the target has,
    // never more than the bitmap's own.
    qreal bitmapFraction(const QSizeF &source, const QRectF &target) const;
    void gradientRect(const QRectF &box, const QColor &from, const QColor &to, bool vertical);
    void gradientTriangle(const QPolygonF &triangle, const QColor colours[3]);

private:
    MetafilePlayer(const MetafileDocument &document, GdiCanvas &canvas, DrawingBudget *shared, const CancelFlag &cancel);
    void playEmf();
    void playWmf();

    // Draws a closed shape: fill with the brush, outline with the pen, or
    // adds it to the path while a bracket is open.
    void drawShape(const QPainterPath &logicalPath, bool outline = true);
    void drawOpenPath(const QPainterPath &logicalPath);
    void fillDevicePath(const QPainterPath &devicePath, const GdiBrush &brush);
    void strokeDevicePath(const QPainterPath &devicePath);
    bool prepareDrawing();
    QColor ropColour(const QColor &colour) const;
    CanvasPen canvasPen() const;
    CanvasBrush canvasBrush(const GdiBrush &brush) const;
    void setCanvasMode(QPainter::CompositionMode mode) { applyMode(mode); }
    void updateClip();
    // An EMR_COMMENT: EMF+ records are played by the EMF+ player; true
    // when the record was one.
    bool playEmfPlusComment(const RecordData &record);
    void touchClip();
    QPainterPath arcPath(const QRectF &box, const QPointF &start, const QPointF &end, ArcKind kind) const;

    const MetafileDocument &m_document;
    GdiCanvas &m_canvas;
    const CancelFlag &m_cancel;
    std::optional<DrawingBudget> m_ownBudget;
    DrawingBudget &m_budget;
    DcState m_state;
    DcStack m_stack;
    QList<GdiObject> m_objects;
    PlayStats m_stats;

    qint64 m_pointsLeft;
    qint64 m_bitmapPixelsLeft;
    qint64 m_charactersLeft;
    quint64 m_clipSerial = 0;
    quint64 m_canvasClipSerial = 0;
    QPainter::CompositionMode m_canvasMode = QPainter::CompositionMode_SourceOver;
    bool m_canvasAntialias = true;
    bool m_canvasSmooth = true;
    QHash<QString, QPair<QFont, QRawFont>> m_fonts;
    QHash<QString, qreal> m_averageWidths; // by QFont::key()

    std::unique_ptr<EmfPlusPlayer> m_emfPlus;
    bool m_dualFromEmfPlus = true;
    // Whether EMF records are drawn: not in a file drawn from its EMF+
    // records, except after an EMF+ GetDC up to the next EMF+ record.
    bool m_emfDrawn = true;
};

// The record decoders: one record each.
void playEmfRecord(MetafilePlayer &player, quint32 type, const RecordData &record);
void playWmfRecord(MetafilePlayer &player, quint32 function, const RecordData &record);
