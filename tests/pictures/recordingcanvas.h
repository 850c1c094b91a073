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

    // A new call of kind, kept; the caller fills in its fields.
    CanvasCall &add(CanvasCall::Kind kind)
    {
        calls.append(CanvasCall());
        calls.last().kind = kind;
        return calls.last();
    }

    void setClip(const ClipRegion &clip) override
    {
        CanvasCall &call = add(CanvasCall::Clip);
        call.clipNone = clip.isNone();
        call.clipRect = clip.isRect();
        call.bounds = clip.isNone() ? QRectF() : clip.boundingRect();
    }
    void setCompositionMode(QPainter::CompositionMode mode) override
    {
        CanvasCall &call = add(CanvasCall::Mode);
        call.mode = mode;
    }
    void setQuality(bool antialias, bool) override
    {
        CanvasCall &call = add(CanvasCall::Quality);
        call.antialias = antialias;
    }
    void fillPath(const QPainterPath &path, const CanvasBrush &brush) override
    {
        CanvasCall &call = add(CanvasCall::Fill);
        call.bounds = path.boundingRect();
        call.path = path;
        call.colour = brush.colour;
        call.fillRule = path.fillRule();
    }
    void strokePath(const QPainterPath &path, const CanvasPen &pen) override
    {
        CanvasCall &call = add(CanvasCall::Stroke);
        call.bounds = path.boundingRect();
        call.path = path;
        call.colour = pen.colour;
        call.penWidth = pen.width;
        call.dashes = pen.dashes;
    }
    void drawText(const TextRun &run) override
    {
        CanvasCall &call = add(CanvasCall::Text);
        call.bounds = QRectF(run.origin, QSizeF(run.width, 0));
        call.colour = run.colour;
        call.text = run.text;
        call.textHeight = run.pixelSize;
        call.textAngle = run.angle;
        call.glyphIds = run.glyphs;
        for (qsizetype i = 0; i < run.positions.size(); ++i)
            call.glyphs.append(QPointF(run.positions[i], i < run.rises.size() ? run.rises[i] : 0));
    }
    void floodFill(const QPointF &point, const QColor &colour, bool, const CanvasBrush &) override
    {
        CanvasCall &call = add(CanvasCall::FloodFill);
        call.bounds = QRectF(point, QSizeF());
        call.colour = colour;
    }
    void drawImage(const QImage &, const QRectF &, const QRectF &target, const QTransform &toDevice) override
    {
        CanvasCall &call = add(CanvasCall::Image);
        call.bounds = toDevice.mapRect(target.normalized());
    }
};
