#pragma once

#include "gdicanvas.h"

// Draws onto a QPainter: the metafile's frame (device units) is mapped
// onto a target rectangle of the painter. Pens narrower than one target
// pixel are drawn one pixel wide, as GDI draws on any device. Whatever
// reaches far past the target (shapes, lines, images, clip paths, text) is
// cut to the target and a margin first, so that no record, whatever its
// coordinates, makes the rasteriser work on more than the target's
// neighbourhood.
//
// Every call is paid for from the drawing budget, at what it costs the
// rasteriser (see FillCost and the rates in qpaintercanvas.cpp). A fill
// that costs more than a few milliseconds is drawn in bands of rows, each
// paid for before it is drawn, so that a cancel or a spent budget stops it
// between bands; one whose rows many edges cross is drawn without
// antialiasing, which costs a hundredth as much there.
class QPainterCanvas : public GdiCanvas
{
public:
    QPainterCanvas(QPainter &painter, const QRectF &frame, const QRectF &target);

    void setBudget(DrawingBudget *budget) override { m_budget = budget; }
    qreal pixelsPerDeviceUnit() const override { return m_scale; }
    void setClip(const ClipRegion &clip) override;
    void setCompositionMode(QPainter::CompositionMode mode) override;
    void setQuality(bool antialias, bool smoothImages) override;
    void fillPath(const QPainterPath &path, const CanvasBrush &brush) override;
    void strokePath(const QPainterPath &path, const CanvasPen &pen) override;
    void drawText(const TextRun &run) override;
    void drawImage(const QImage &image, const QRectF &source, const QRectF &target,
                   const QTransform &toDevice) override;
    void floodFill(const QPointF &point, const QColor &colour, bool surface, const CanvasBrush &brush) override;

private:
    // The target grown by margin pixels on every side, in pixels or in
    // device units.
    QRectF pixelArea(qreal margin) const;
    QRectF deviceArea(qreal margin) const;
    // A device-unit path as it may go to the rasteriser: itself when it
    // keeps near the target, else cut to the target grown by a few pixels
    // (strokes: and by reach, the pixels a pen's caps and joins reach).
    QPainterPath visibleFill(const QPainterPath &path) const;
    QPainterPath visibleStroke(const QPainterPath &path, qreal reach) const;
    // Fills a device-unit path that visibleFill has already cut, with each
    // brush in turn, paid for from the budget (in bands where it costs
    // much).
    void fillVisible(const QPainterPath &path, const QList<QBrush> &brushes);
    // Pays cost from the budget; true when it is paid (or there is none).
    bool pay(double cost);
    // Nanoseconds a target pixel costs to fill with brush.
    double pixelCost(const QBrush &brush) const;
    // Target pixels of a device-unit rectangle.
    double pixelsOnTarget(const QRectF &deviceRect) const;
    QBrush qbrush(const CanvasBrush &brush) const;
    // A device-unit rectangle with its edges on whole target pixels.
    QRectF onWholePixels(const QRectF &rect) const;

    QPainter &m_painter;
    QTransform m_base;     // device units to target pixels
    QTransform m_inverse;  // target pixels to device units
    qreal m_scale;         // target pixels a device unit
    qreal m_targetSide;    // the target's larger side, pixels
    QRectF m_target;
    bool m_antialias = true;
    DrawingBudget *m_budget = nullptr;
};
