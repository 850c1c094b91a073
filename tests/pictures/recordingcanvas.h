#pragma once

#include "gdicanvas.h"

#include <QList>

// A canvas that keeps what it was asked to draw, for tests that check what
// the player did rather than which pixels came out.
struct CanvasCall
{
    enum Kind { Fill, Stroke, Text, Image, Clip, Mode, Quality, FloodFill };
    Kind kind = Fill;
    QRectF bounds;       // device units: the path's, the text origin's, the image's
    QPainterPath path;   // fills and strokes
    QList<QPointF> glyphs; // text: each glyph's pen position (along, below the baseline)
    QList<quint32> glyphIds; // text: the glyphs drawn
    QColor colour;       // fill, pen or text colour
    qreal penWidth = 0;
    QList<qreal> dashes;
    QString text;
    qreal textHeight = 0;
    qreal textAngle = 0;
    bool clipNone = false;
    bool clipRect = false;
    bool antialias = true;
    QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver;
    Qt::FillRule fillRule = Qt::OddEvenFill;
};

class RecordingCanvas : public GdiCanvas
{
public:
    QList<CanvasCall> calls;

    QList<CanvasCall> callsOf(CanvasCall::Kind kind) const
    {
        QList<CanvasCall> result;
        for (const CanvasCall &call : calls) {
            if (call.kind == kind)
                result.append(call);
        }
        return result;
    }

    void setClip(const ClipRegion &clip) override
    {
        CanvasCall call;
        call.kind = CanvasCall::Clip;
        call.clipNone = clip.isNone();
        call.clipRect = clip.isRect();
        call.bounds = clip.isNone() ? QRectF() : clip.boundingRect();
        calls.append(call);
    }
    void setCompositionMode(QPainter::CompositionMode mode) override
    {
        CanvasCall call;
        call.kind = CanvasCall::Mode;
        call.mode = mode;
        calls.append(call);
    }
    void setQuality(bool antialias, bool) override
    {
        CanvasCall call;
        call.kind = CanvasCall::Quality;
        call.antialias = antialias;
        calls.append(call);
    }
    void fillPath(const QPainterPath &path, const CanvasBrush &brush) override
    {
        CanvasCall call;
        call.kind = CanvasCall::Fill;
        call.bounds = path.boundingRect();
        call.path = path;
        call.colour = brush.colour;
        call.fillRule = path.fillRule();
        calls.append(call);
    }
    void strokePath(const QPainterPath &path, const CanvasPen &pen) override
    {
        CanvasCall call;
        call.kind = CanvasCall::Stroke;
        call.bounds = path.boundingRect();
        call.path = path;
        call.colour = pen.colour;
        call.penWidth = pen.width;
        call.dashes = pen.dashes;
        calls.append(call);
    }
    void drawText(const TextRun &run) override
    {
        CanvasCall call;
        call.kind = CanvasCall::Text;
        call.bounds = QRectF(run.origin, QSizeF(run.width, 0));
        call.colour = run.colour;
        call.text = run.text;
        call.textHeight = run.pixelSize;
        call.textAngle = run.angle;
        call.glyphIds = run.glyphs;
        for (qsizetype i = 0; i < run.positions.size(); ++i)
            call.glyphs.append(QPointF(run.positions[i], i < run.rises.size() ? run.rises[i] : 0));
        calls.append(call);
    }
    void floodFill(const QPointF &point, const QColor &colour, bool, const CanvasBrush &) override
    {
        CanvasCall call;
        call.kind = CanvasCall::FloodFill;
        call.bounds = QRectF(point, QSizeF());
        call.colour = colour;
        calls.append(call);
    }
    void drawImage(const QImage &, const QRectF &, const QRectF &target, const QTransform &toDevice) override
    {
        CanvasCall call;
        call.kind = CanvasCall::Image;
        call.bounds = toDevice.mapRect(target.normalized());
        calls.append(call);
    }
};
