#pragma once

#include "clipregion.h"

#include <QList>
#include <QPainter>
#include <QPointF>
#include <QSizeF>
#include <QTransform>

// GDI+ units (UnitType).
enum EmfPlusUnit : quint32 {
    UnitWorld = 0, UnitDisplay = 1, UnitPixel = 2, UnitPoint = 3, UnitInch = 4, UnitDocument = 5,
    UnitMillimeter = 6,
};

// Device pixels one unit is at the reference device's resolution (dots
// an inch). The display unit is a pixel on a screen, 1/100 inch on a
// printer; world units, which have no size of their own, count as pixels.
qreal emfPlusUnitPixels(quint32 unit, qreal dpi, bool videoDisplay);

// What an EMF+ graphics context holds that playing changes: the world
// transform, the page transform (unit and scale), the clip (in device
// units), and the rendering settings. Save and BeginContainer copy it whole.
struct EmfPlusState
{
    QTransform world;
    quint32 pageUnit = UnitDisplay;
    qreal pageScale = 1;
    ClipRegion clip;
    quint64 clipSerial = 0;
    bool antialias = false;
    bool smoothImages = true;
    bool sourceCopy = false; // CompositingModeSourceCopy
    QPointF renderingOrigin;
};

// The Save / Restore and BeginContainer / EndContainer stack. Both kinds
// share it: restoring or ending one index drops every state saved after it.
class EmfPlusStack
{
public:
    // False, nothing saved, past the depth cap.
    bool push(quint32 index, const EmfPlusState &state);
    // Puts back the state saved under index; false (state unchanged) when
    // none is.
    bool pop(quint32 index, EmfPlusState &state);

private:
    QList<std::pair<quint32, EmfPlusState>> m_saved;
};
