#pragma once

#include <QImage>

#include <array>

// Smooth downscales of one picture, kept for the last two sizes asked for:
// the main window's panel and the full screen, so switching between the two
// windows, repainting and pausing cost only the blit.
class ScaledCache
{
public:
    // source at pixels: source itself when the size is its own, else a kept
    // or newly made smooth (area-averaging when smaller) scale of it.
    const QImage &scaled(const QImage &source, QSize pixels);
    void clear();

private:
    std::array<QImage, 2> m_entries; // most recently used first
};
