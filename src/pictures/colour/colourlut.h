#pragma once

#include <QRgb>

#include <array>
#include <functional>
#include <vector>

// A colour transform of 8-bit pixels, made once for a pair of profiles and
// then only read, by any thread.
class PixelTransform
{
public:
    virtual ~PixelTransform() = default;
    // Converts the pixels' colours in place; alpha stays.
    virtual void apply(QRgb *pixels, int count) const = 0;
};

// A transform between two RGB spaces each described by a curve per channel
// and a matrix to CIE XYZ (what most profiles are: sRGB, Adobe RGB, Display
// P3, ProPhoto, cameras'): each channel decoded to linear light by a table,
// the two matrices applied as one, and each channel encoded by a table of
// the screen's inverted curve. Exact to the profiles, and about two
// nanoseconds a pixel.
class ShaperMatrix : public PixelTransform
{
public:
    static constexpr int EncodeSteps = 16384;

    // decode: each channel's linear light for its 256 values; matrix: the
    // picture's linear RGB to the screen's, row by row; encode: the
    // screen's 8-bit value for linear light i / (EncodeSteps - 1).
    ShaperMatrix(const std::array<std::array<float, 256>, 3> &decode, const std::array<float, 9> &matrix,
                 const std::array<std::vector<quint8>, 3> &encode);

    void apply(QRgb *pixels, int count) const override;
    // Whether it leaves every pixel as it is (a picture in the screen's own
    // space, such as the sRGB profile most phones embed).
    bool leavesPixels() const;

private:
    // What each value of each channel adds to each channel of the screen's
    // light, in 256ths of a step of the encoding table: the decoding and
    // the matrix in one, so that a pixel costs nine additions.
    std::array<std::array<std::array<qint32, 4>, 256>, 3> m_contribution;
    std::array<float, 9> m_matrix;
    std::array<std::vector<quint8>, 3> m_encode;
};

// A colour transform sampled on a grid of 33 x 33 x 33 RGB colours and
// applied to 8-bit pixels by tetrahedral interpolation: the way colour
// managers make a transform cheap enough for every pixel shown (a few
// nanoseconds a pixel, a fraction of LittleCMS's general path).
class ColourLut : public PixelTransform
{
public:
    static constexpr int Grid = 33;

    // transform converts count RGB triplets of 16-bit values in place.
    explicit ColourLut(const std::function<void(quint16 *rgb, int count)> &transform);

    void apply(QRgb *pixels, int count) const override;

private:
    std::vector<quint16> m_nodes; // red major, then green, then blue; three values a node
};
