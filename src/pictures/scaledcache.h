#pragma once

#include <QImage>

#include <array>

// The rasters a picture prepared to be drawn, kept for the last two sizes
// asked for: the main window's panel and the full screen, so switching
// between the two windows, repainting and pausing cost only the blit. Not
// locked: its picture guards it.
class ScaledCache
{
public:
    // The raster kept for exactly pixels, or a null image.
    QImage find(QSize pixels) const;
    // The raster kept nearest in size to pixels (the larger one when both
    // are), to be scaled into pixels until one of that size is made; a null
    // image when none is kept.
    QImage nearest(QSize pixels) const;
    // Keeps raster as the most recent, in place of one of its size or of
    // the oldest.
    void keep(QImage raster);
    void clear();

private:
    std::array<QImage, 2> m_entries; // most recently kept first
};

// The size of target on the painter's device, in its pixels: what a
// picture draws sharp at on a HiDPI screen.
QSize devicePixels(const QPainter &painter, const QRect &target);

// A smooth downscale of source to pixels (area averaging where it shrinks).
QImage smoothlyScaled(const QImage &source, QSize pixels);

// Draws image stretched into target: a blit when it has the target's size
// in device pixels, else scaled smoothly by the painter, as a stand-in
// until a raster of that size is prepared.
void drawStretched(QPainter &painter, const QRect &target, const QImage &image);
