#pragma once

#include "cancelflag.h"

#include <QSize>
#include <QString>

#include <memory>

class QPainter;
class QRect;

// A loaded picture: it knows its natural size (what the placement rule works
// with) and draws itself into any rectangle. A raster picture may hold fewer
// pixels than its natural size; a vector picture is played at the size asked.
// Pictures are immutable once loaded except for caches of drawn results, so
// one instance can be shared by both windows.
class Picture
{
public:
    virtual ~Picture() = default;

    virtual QSize naturalSize() const = 0;

    // Draws the whole picture stretched into target (logical coordinates of
    // the painter). Called on the window's thread only.
    virtual void draw(QPainter &painter, const QRect &target) const = 0;

    // Gets ready to be drawn at devicePixels (the target's size in device
    // pixels), so that the first draw at that size costs only the blit. May
    // run on another thread, before the picture is handed to the window; a
    // cancelled preparation leaves the picture as it was.
    virtual void prepare(QSize devicePixels, const CancelFlag &cancel) const
    {
        Q_UNUSED(devicePixels);
        Q_UNUSED(cancel);
    }
};

using PicturePtr = std::shared_ptr<const Picture>;

// The result of loading a file: a picture, or the reason it failed. The
// reason is for tests and diagnostics; the user sees the program's own
// bad-file message whatever it is.
struct LoadResult
{
    PicturePtr picture;
    QString error;

    bool ok() const { return picture != nullptr; }
    static LoadResult failure(const QString &why) { return {nullptr, why}; }
};
