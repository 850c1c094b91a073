#pragma once

#include "clipregion.h"
#include "gdiobjects.h"

#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QSizeF>
#include <QTransform>

// GDI mapping modes (MM_*).
enum MapMode : quint32 {
    MmText = 1,
    MmLoMetric = 2,
    MmHiMetric = 3,
    MmLoEnglish = 4,
    MmHiEnglish = 5,
    MmTwips = 6,
    MmIsotropic = 7,
    MmAnisotropic = 8,
};

// Everything a GDI device context holds that playing a metafile changes:
// the mapping from logical to device units, the selected objects, the
// drawing attributes, the clip region and the path being built. SaveDC
// copies it whole; RestoreDC puts a copy back.
struct DcState
{
    // Mapping. Extents are kept as GDI keeps them; the isotropic adjustment
    // is made when the transform is formed.
    quint32 mapMode = MmText;
    QPointF windowOrg;
    QPointF viewportOrg;
    QSizeF windowExt{1, 1};
    QSizeF viewportExt{1, 1};
    QTransform world;

    // Selected objects, held by value: deleting an object from the table
    // does not change what is selected, as in GDI.
    GdiPen pen = StockObjects::blackPen();
    GdiBrush brush = StockObjects::whiteBrush();
    GdiFont font = StockObjects::systemFont();

    QList<QRgb> palette; // the selected palette; empty is the default one

    QColor textColour = Qt::black;
    QColor backgroundColour = Qt::white;
    bool opaqueBackground = true; // OPAQUE = 2, TRANSPARENT = 1
    quint32 textAlign = 0;
    qreal textCharExtra = 0;
    // SetTextJustification: extra logical units spread over the break
    // characters (spaces) of each line of text drawn without advances.
    qint32 justifyExtra = 0;
    qint32 justifyBreaks = 0;
    quint32 rop2 = 13; // R2_COPYPEN
    bool windingFill = false; // ALTERNATE = 1, WINDING = 2
    bool arcClockwise = false;
    qreal miterLimit = 10;
    QPointF currentPosition; // logical units
    QPointF brushOrigin;

    ClipRegion clip;
    // Changes whenever clip does, so that the player hands the canvas a new
    // clip only when there is one.
    quint64 clipSerial = 0;

    // The path bracket: while open, drawing adds to the path (in device
    // units, as GDI keeps it) instead of drawing.
    bool pathOpen = false;
    bool figureOpen = false; // a figure of the path that lines continue
    QPainterPath path;

    // pixelsPerMm is the reference device's resolution, which the metric
    // mapping modes need.
    void setMapMode(quint32 mode, const QSizeF &pixelsPerMm);
    // The extent setters do nothing outside the isotropic and anisotropic
    // modes, and refuse a zero extent, as GDI does.
    void setWindowExt(const QSizeF &extent);
    void setViewportExt(const QSizeF &extent);
    void scaleWindowExt(qreal xNum, qreal xDenom, qreal yNum, qreal yDenom);
    void scaleViewportExt(qreal xNum, qreal xDenom, qreal yNum, qreal yDenom);

    QTransform pageTransform() const;
    // Logical to device: the world transform, then the page transform.
    QTransform toDevice() const { return world * pageTransform(); }
};

// The SaveDC / RestoreDC stack.
class DcStack
{
public:
    // False, and nothing saved, past the depth cap.
    bool save(const DcState &state);
    // index < 0: the state saved -index levels up; index > 0: the state of
    // the index-th save still on the stack. False, and state unchanged, for
    // an index naming no saved state.
    bool restore(qint32 index, DcState &state);
    int depth() const { return int(m_saved.size()); }

private:
    QList<DcState> m_saved;
};
