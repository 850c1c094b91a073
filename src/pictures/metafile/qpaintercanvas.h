#pragma once

#include "gdicanvas.h"

// Draws onto a QPainter: the metafile's frame (device units) is mapped
// onto a target rectangle of the painter. Pens narrower than one target
// pixel are drawn one pixel wide, as GDI draws on any device; hostile
// geometry is pulled in to what the rasteriser handles quickly.
class QPainterCanvas : public GdiCanvas
{
public:
    QPainterCanvas(QPainter &painter, const QRectF &frame, const QRectF &target);

    void setClip(const ClipRegion &clip) override;
    void setCompositionMode(QPainter::CompositionMode mode) override;
    void fillPath(const QPainterPath &path, const CanvasBrush &brush) override;
    void strokePath(const QPainterPath &path, const CanvasPen &pen) override;
    void drawText(const TextRun &run) override;
    void drawImage(const QImage &image, const QRectF &source, const QRectF &target,
                   const QTransform &toDevice) override;

private:
    // The path in a form safe to draw, and the transform to draw it with.
    QPainterPath safePath(const QPainterPath &path, QTransform &transform) const;

    QPainter &m_painter;
    QTransform m_base;
    qreal m_scale;       // target pixels a device unit
    qreal m_targetSide;  // the target's larger side, pixels
    QRectF m_target;
};
