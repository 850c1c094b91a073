#pragma once

#include "clipregion.h"

#include <QFont>
#include <QPainter>
#include <QRawFont>

class DrawingBudget;
class GdiCanvas;
struct GdiFont;
struct MetafileDocument;

// What the EMF+ player draws with, lent by the player of the metafile whose
// comments carry its records: the canvas both draw on, the clip serials
// that name one clip each whichever player made it, and the caps and the
// budget of the one play.
class EmfPlusHost
{
public:
    virtual const MetafileDocument &document() const = 0;
    virtual GdiCanvas &canvas() = 0;

    // The canvas is told only of changes: each player says what it draws
    // with before it draws.
    virtual quint64 newClipSerial() = 0;
    virtual void applyClip(const ClipRegion &clip, quint64 serial) = 0;
    virtual void applyMode(QPainter::CompositionMode mode) = 0;
    virtual void applyQuality(bool antialias, bool smoothImages) = 0;
    virtual QRawFont rawFontFor(const GdiFont &font, QFont &qfont) = 0;

    // What a record came to.
    virtual void skipRecord() = 0;
    virtual void unsupportedRecord() = 0;
    virtual void truncate() = 0;

    // The caps and the budget: false, and nothing more is drawn, past them.
    virtual DrawingBudget &budget() = 0;
    virtual bool payToCombine(const ClipRegion &clip, const QPainterPath &area, RegionMode mode) = 0;
    virtual bool takePoints(qint64 count) = 0;
    virtual bool takeCharacters(qint64 count) = 0;
    virtual qint64 *bitmapPixelBudget() = 0;
    virtual qint64 *pointBudget() = 0;

    // A metafile that an EMF+ image holds, played onto canvas within this
    // play's budget.
    virtual void playEmbedded(const MetafileDocument &document, GdiCanvas &canvas) = 0;

protected:
    ~EmfPlusHost() = default;
};
