#pragma once

#include <QByteArrayView>
#include <QRgb>
#include <QString>

#include <array>

// biCompression of a BITMAPINFOHEADER. OS/2 2.x reuses 3 and 4 for its own
// Huffman and RLE24 codings; readDibFormat tells them apart by header size.
enum class DibCompression : quint32 {
    Rgb = 0,
    Rle8 = 1,
    Rle4 = 2,
    BitFields = 3,
    Jpeg = 4,
    Png = 5,
    AlphaBitFields = 6,
};

// What unpacking the pixels needs from a BITMAPINFO (any of the header
// versions, its masks and its colour table), every field checked. When a
// check fails, error names it and the other members mean nothing.
struct DibFormat
{
    QString error;

    int width = 0;
    int height = 0; // always positive; topDown says the row order
    bool topDown = false;
    int bitCount = 0;
    DibCompression compression = DibCompression::Rgb;
    qint64 stride = 0; // bytes a row of uncompressed pixels takes, padding included

    // Red, green, blue and alpha masks of a 16 or 32-bit pixel; the defaults
    // of the bit count when the header has none. An alpha mask of 0: opaque.
    std::array<quint32, 4> masks{};
    // The colours are premultiplied by the alpha (AlphaBlend's pixels).
    bool premultiplied = false;

    // The colour table of a 1 to 8-bit picture. Entries the file does not
    // give are black, so any index a pixel holds has a colour.
    std::array<QRgb, 256> colours{};

    bool ok() const { return error.isEmpty(); }
};

// Reads and checks the BITMAPINFO at the start of info. info may run on
// past the colour table, but a header or table that would run past its end
// fails.
DibFormat readDibFormat(QByteArrayView info);
