#include "colourlut.h"

#include <algorithm>
#include <array>

namespace {

constexpr int Step = 3;                                  // values a node
constexpr int BlueStep = Step;                           // to the next blue
constexpr int GreenStep = ColourLut::Grid * BlueStep;    // to the next green
constexpr int RedStep = ColourLut::Grid * GreenStep;     // to the next red

// Where an 8-bit value falls on the grid: the node below (never the last,
// so the one above exists) and the way to the next, in 256ths.
struct GridPlace
{
    int node;
    int fraction; // 0 to 256
};

constexpr std::array<GridPlace, 256> gridPlaces()
{
    std::array<GridPlace, 256> places{};
    for (int v = 0; v < 256; ++v) {
        const int position = (v * (ColourLut::Grid - 1) * 256 + 127) / 255;
        const int node = std::min(position >> 8, ColourLut::Grid - 2);
        places[size_t(v)] = {node, position - node * 256};
    }
    return places;
}

constexpr std::array<GridPlace, 256> Places = gridPlaces();

inline int to8Bits(int value16)
{
    return std::clamp((value16 + 128) / 257, 0, 255);
}

} // namespace

ColourLut::ColourLut(const std::function<void(quint16 *rgb, int count)> &transform)
    : m_nodes(size_t(Grid) * Grid * Grid * Step)
{
    size_t at = 0;
    for (int r = 0; r < Grid; ++r)
        for (int g = 0; g < Grid; ++g)
            for (int b = 0; b < Grid; ++b) {
                m_nodes[at++] = quint16(r * 65535 / (Grid - 1));
                m_nodes[at++] = quint16(g * 65535 / (Grid - 1));
                m_nodes[at++] = quint16(b * 65535 / (Grid - 1));
            }
    transform(m_nodes.data(), Grid * Grid * Grid);
}

void ColourLut::apply(QRgb *pixels, int count) const
{
    const quint16 *nodes = m_nodes.data();
    for (int i = 0; i < count; ++i) {
        const QRgb pixel = pixels[i];
        const GridPlace r = Places[size_t(qRed(pixel))], g = Places[size_t(qGreen(pixel))],
                        b = Places[size_t(qBlue(pixel))];
        const quint16 *c000 = nodes + r.node * RedStep + g.node * GreenStep + b.node * BlueStep;
        const quint16 *c111 = c000 + RedStep + GreenStep + BlueStep;
        // The tetrahedron of the cube that holds the colour: from the
        // corner below through the two corners the largest fractions lead
        // to, to the corner above.
        const quint16 *first, *second;
        int f1, f2, f3;
        if (r.fraction >= g.fraction) {
            if (g.fraction >= b.fraction) {
                first = c000 + RedStep, second = first + GreenStep, f1 = r.fraction, f2 = g.fraction, f3 = b.fraction;
            } else if (r.fraction >= b.fraction) {
                first = c000 + RedStep, second = first + BlueStep, f1 = r.fraction, f2 = b.fraction, f3 = g.fraction;
            } else {
                first = c000 + BlueStep, second = first + RedStep, f1 = b.fraction, f2 = r.fraction, f3 = g.fraction;
            }
        } else if (b.fraction >= g.fraction) {
            first = c000 + BlueStep, second = first + GreenStep, f1 = b.fraction, f2 = g.fraction, f3 = r.fraction;
        } else if (r.fraction >= b.fraction) {
            first = c000 + GreenStep, second = first + RedStep, f1 = g.fraction, f2 = r.fraction, f3 = b.fraction;
        } else {
            first = c000 + GreenStep, second = first + BlueStep, f1 = g.fraction, f2 = b.fraction, f3 = r.fraction;
        }
        int out[3];
        for (int c = 0; c < 3; ++c)
            out[c] = to8Bits(c000[c] + ((f1 * (first[c] - c000[c]) + f2 * (second[c] - first[c])
                                         + f3 * (c111[c] - second[c]) + 128) >> 8));
        pixels[i] = qRgba(out[0], out[1], out[2], qAlpha(pixel));
    }
}

ShaperMatrix::ShaperMatrix(const std::array<std::array<float, 256>, 3> &decode, const std::array<float, 9> &matrix,
                           const std::array<std::vector<quint8>, 3> &encode)
    : m_contribution{}, m_matrix(matrix), m_encode(encode)
{
    // Light of 1 is EncodeSteps - 1 steps; a matrix mixing wide spaces
    // stays far inside 32 bits at 8 fraction bits.
    const double scale = double(EncodeSteps - 1) * 256;
    for (int in = 0; in < 3; ++in)
        for (int v = 0; v < 256; ++v)
            for (int out = 0; out < 3; ++out)
                m_contribution[size_t(in)][size_t(v)][size_t(out)] =
                    qint32(std::lround(double(matrix[size_t(out * 3 + in)]) * decode[size_t(in)][size_t(v)] * scale));
}

void ShaperMatrix::apply(QRgb *pixels, int count) const
{
    const auto encode = [](const std::vector<quint8> &table, qint32 sum) {
        return int(table[size_t(std::clamp((sum + 128) >> 8, 0, EncodeSteps - 1))]);
    };
    for (int i = 0; i < count; ++i) {
        const QRgb pixel = pixels[i];
        const auto &r = m_contribution[0][size_t(qRed(pixel))], &g = m_contribution[1][size_t(qGreen(pixel))],
                   &b = m_contribution[2][size_t(qBlue(pixel))];
        pixels[i] = qRgba(encode(m_encode[0], r[0] + g[0] + b[0]), encode(m_encode[1], r[1] + g[1] + b[1]),
                          encode(m_encode[2], r[2] + g[2] + b[2]), qAlpha(pixel));
    }
}

bool ShaperMatrix::leavesPixels() const
{
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            if (std::abs(m_matrix[size_t(row * 3 + column)] - (row == column ? 1.0f : 0.0f)) > 2e-3f)
                return false;
    // Every value of each channel alone and of grey comes out within a
    // level: a difference no one sees (two writers' sRGB profiles differ
    // by that much).
    std::array<QRgb, 4 * 256> values{};
    for (int v = 0; v < 256; ++v) {
        values[size_t(v)] = qRgb(v, 0, 0);
        values[size_t(256 + v)] = qRgb(0, v, 0);
        values[size_t(512 + v)] = qRgb(0, 0, v);
        values[size_t(768 + v)] = qRgb(v, v, v);
    }
    std::array<QRgb, 4 * 256> out = values;
    apply(out.data(), int(out.size()));
    for (size_t i = 0; i < values.size(); ++i)
        if (std::abs(qRed(out[i]) - qRed(values[i])) > 1 || std::abs(qGreen(out[i]) - qGreen(values[i])) > 1
            || std::abs(qBlue(out[i]) - qBlue(values[i])) > 1)
            return false;
    return true;
}
