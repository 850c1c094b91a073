#pragma once

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainterPath>

// A paint device that rasterises nothing: its engine keeps the extent, in
// device pixels, of everything QPainter hands it (shapes, lines, images,
// text and clip paths), which is what a rasteriser would have to walk.
class PaintProbe : public QPaintDevice
{
public:
    explicit PaintProbe(QSize size) : m_size(size) {}
    ~PaintProbe() override
    {
        if (m_engine.isActive())
            m_engine.end();
    }

    QPaintEngine *paintEngine() const override { return const_cast<Engine *>(&m_engine); }
    // The union of everything handed over; empty if nothing was.
    QRectF reach() const { return m_engine.reach; }
    int calls() const { return m_engine.calls; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return m_size.width();
        case PdmHeight:
            return m_size.height();
        case PdmDepth:
            return 32;
        case PdmDpiX: case PdmDpiY: case PdmPhysicalDpiX: case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        default:
            return QPaintDevice::metric(metric);
        }
    }

private:
    struct Engine : QPaintEngine
    {
        Engine() : QPaintEngine(AllFeatures) {}
        QRectF reach;
        int calls = 0;
        QTransform transform;

        void add(const QRectF &logical)
        {
            reach |= transform.mapRect(logical);
            ++calls;
        }
        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        Type type() const override { return User; }
        void updateState(const QPaintEngineState &state) override
        {
            if (state.state() & DirtyTransform)
                transform = state.transform();
            if ((state.state() & DirtyClipPath) && state.clipOperation() != Qt::NoClip)
                add(state.clipPath().controlPointRect());
            if ((state.state() & DirtyClipRegion) && state.clipOperation() != Qt::NoClip)
                add(state.clipRegion().boundingRect());
        }
        void drawPath(const QPainterPath &path) override { add(path.controlPointRect()); }
        void drawPolygon(const QPointF *points, int count, PolygonDrawMode) override
        {
            add(QPolygonF(QList<QPointF>(points, points + count)).boundingRect());
        }
        void drawRects(const QRectF *rects, int count) override
        {
            for (int i = 0; i < count; ++i)
                add(rects[i]);
        }
        void drawPixmap(const QRectF &target, const QPixmap &, const QRectF &) override { add(target); }
        void drawImage(const QRectF &target, const QImage &, const QRectF &, Qt::ImageConversionFlags) override
        {
            add(target);
        }
        void drawTextItem(const QPointF &point, const QTextItem &) override { add(QRectF(point, QSizeF(1, 1))); }
    };

    QSize m_size;
    Engine m_engine;
};
