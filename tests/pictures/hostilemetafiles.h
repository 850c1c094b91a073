#pragma once

// Metafiles whose records cost far more to draw than their bytes suggest,
// for the tests, fuzz seeds and benchmarks of the player's drawing budget:
// polygons of points scattered over the whole picture, full-frame hatched
// ellipses, pens wider than the picture, clip paths made of hundreds of
// XOR-ed ellipses, millions of single pixels, an EMF+ path of half a
// million points filled again and again, and bitmaps that claim 64 million
// pixels, and lines that zigzag across the picture with a wide pen. Every
// picture is 1000 x 1000 device units.

#include "metafilebuilder.h"

#include <QRandomGenerator>

namespace hostile {

// EMF records.
enum : quint32 {
    EmrPolygon = 3, EmrPolyline = 4, EmrSetPixelV = 15, EmrSelectObject = 37, EmrCreatePen = 38, EmrCreateBrushIndirect = 39,
    EmrEllipse = 42, EmrBeginPath = 59, EmrEndPath = 60, EmrSelectClipPath = 67, EmrComment = 70,
    EmrStretchDiBits = 81, EmrPolygon16 = 86, EmrAlphaBlend = 114,
};

constexpr qint32 BlackBrush = qint32(0x80000004);
constexpr int Side = 1000;

inline QByteArray emf(const EmfBuilder &builder)
{
    return builder.finish(QRect(QPoint(0, 0), QPoint(10000, 10000)), QSize(Side, Side), QSize(100, 100));
}

// One polygon of count points scattered over the picture, 16 or 32-bit.
inline QByteArray scatteredPolygon(int count, bool points16)
{
    QRandomGenerator random(count);
    QByteArray body;
    for (const qint32 v : {0, 0, Side, Side})
        appendLe32(body, quint32(v));
    appendLe32(body, quint32(count));
    for (int i = 0; i < 2 * count; ++i) {
        const int v = int(random.bounded(Side));
        if (points16)
            appendLe16(body, quint16(v));
        else
            appendLe32(body, quint32(v));
    }
    return emf(EmfBuilder().add(EmrSelectObject, {BlackBrush}).addRaw(points16 ? EmrPolygon16 : EmrPolygon, body));
}

// count ellipses over the whole picture, filled with a cross-hatched brush.
inline QByteArray hatchedEllipses(int count)
{
    EmfBuilder builder;
    builder.add(EmrCreateBrushIndirect, {1, 2 /* BS_HATCHED */, 0x0000ff, 5 /* HS_DIAGCROSS */})
        .add(EmrSelectObject, {1});
    for (int i = 0; i < count; ++i)
        builder.add(EmrEllipse, {-i % 7, -i % 5, Side + i % 3, Side + i % 11});
    return emf(builder);
}

// The same as a placeable Windows metafile.
inline QByteArray hatchedEllipsesWmf(int count)
{
    WmfBuilder builder;
    builder.add(0x02FC, {2 /* BS_HATCHED */, 0x00ff, 0, 5}) // CreateBrushIndirect
        .add(0x012D, {0});                                   // SelectObject
    for (int i = 0; i < count; ++i)
        builder.add(0x0418, {qint16(Side + i % 11), qint16(Side + i % 3), qint16(-i % 5), qint16(-i % 7)});
    return builder.finish(QRect(0, 0, Side, Side), 96);
}

// count ellipses outlined with a pen three times the picture's width.
inline QByteArray ellipsesWithAHugePen(int count)
{
    EmfBuilder builder;
    builder.add(EmrCreatePen, {1, 0 /* PS_SOLID */, 3 * Side, 0, 0x00ff00}).add(EmrSelectObject, {1});
    for (int i = 0; i < count; ++i) {
        const int r = 10 + (i * 37) % (Side / 2);
        builder.add(EmrEllipse, {Side / 2 - r, Side / 2 - r, Side / 2 + r, Side / 2 + r});
    }
    return emf(builder);
}

// count polylines of 199 points zigzagging from the top of the picture to
// its bottom, with a pen a ninth of the picture wide: each crosses every row
// about 200 times, and its outline twice that (16 KB for 10).
inline QByteArray zigzagsWithAWidePen(int count)
{
    EmfBuilder builder;
    builder.add(EmrCreatePen, {1, 0 /* PS_SOLID */, Side / 9, 0, 0x0000ff}).add(EmrSelectObject, {1});
    for (int k = 0; k < count; ++k) {
        QList<qint32> record{0, 0, Side, Side, 199};
        for (int i = 0; i < 199; ++i)
            record << 5 * i + k << (i % 2 ? Side : 0);
        builder.add(EmrPolyline, record);
    }
    return emf(builder);
}

// count ellipses XOR-ed into the clip path, then the picture filled.
inline QByteArray clipPathOfXoredEllipses(int count)
{
    EmfBuilder builder;
    for (int i = 0; i < count; ++i) {
        const int x = (i * 97) % Side, y = (i * 61) % Side;
        builder.add(EmrBeginPath)
            .add(EmrEllipse, {x - 300, y - 200, x + 300, y + 200})
            .add(EmrEndPath)
            .add(EmrSelectClipPath, {3 /* RGN_XOR */});
    }
    builder.add(EmrSelectObject, {BlackBrush}).add(43 /* EMR_RECTANGLE */, {0, 0, Side, Side});
    return emf(builder);
}

// count SetPixelV records (20 bytes each).
inline QByteArray singlePixels(int count)
{
    QByteArray records;
    for (int i = 0; i < count; ++i) {
        appendLe32(records, EmrSetPixelV);
        appendLe32(records, 20);
        appendLe32(records, quint32(i % Side));
        appendLe32(records, quint32((i / Side) % Side));
        appendLe32(records, quint32(i * 2654435761u) & 0xffffff);
    }
    EmfBuilder builder;
    QByteArray file = emf(builder);
    // Between the header (88 bytes) and the end record.
    file.insert(88, records);
    return file;
}

// An EMF+ path of points scattered over the picture (16-bit points), then
// filled fills times.
inline QByteArray emfPlusPathFilledAgain(int points, int fills)
{
    QRandomGenerator random(points);
    QByteArray path;
    for (const quint32 v : {0xDBC01002u, quint32(points), 0x4000u /* compressed points */})
        appendLe32(path, v);
    for (int i = 0; i < 2 * points; ++i)
        appendLe16(path, quint16(random.bounded(Side)));
    path.append(QByteArray(1, '\0')); // a start
    path.append(QByteArray(points - 1, '\1')); // then lines
    EmfPlusBuilder plus;
    plus.header(false).add(0x4008, 0x0300 /* a path, slot 0 */, path);
    for (int i = 0; i < fills; ++i) {
        QByteArray colour;
        appendLe32(colour, 0xff000000u | quint32(i * 40503u & 0xffffff));
        plus.add(0x4014, 0x8000 /* the brush is a colour */, colour);
    }
    return emf(EmfBuilder().addRaw(EmrComment, plus.comment()));
}

// A BITMAPINFOHEADER of width x height, bitCount bits, compression, with
// colours palette entries (black then white).
inline QByteArray bitmapInfo(int width, int height, int bitCount, quint32 compression, int colours)
{
    QByteArray info;
    for (const quint32 v : {40u, quint32(width), quint32(height)})
        appendLe32(info, v);
    appendLe16(info, 1);
    appendLe16(info, quint16(bitCount));
    for (const quint32 v : {compression, 0u, 0u, 0u, quint32(colours), 0u})
        appendLe32(info, v);
    for (int i = 0; i < colours; ++i)
        appendLe32(info, i ? 0xffffffu : 0u);
    return info;
}

// StretchDIBits of an 8000 x 8000 RLE8 bitmap whose data is only its end,
// over the whole picture: 64 million pixels in about a kilobyte.
inline QByteArray stretchedEmptyRleBitmap()
{
    const QByteArray info = bitmapInfo(8000, 8000, 8, 1 /* BI_RLE8 */, 256);
    const QByteArray bits("\x00\x01", 2);
    QByteArray body;
    for (const qint32 v : {0, 0, Side, Side})
        appendLe32(body, quint32(v)); // bounds
    for (const qint32 v : {0, 0, 0, 0, 8000, 8000})
        appendLe32(body, quint32(v)); // destination origin, source origin and size
    const quint32 infoOffset = 80, bitsOffset = infoOffset + quint32(info.size());
    for (const quint32 v : {infoOffset, quint32(info.size()), bitsOffset, quint32(bits.size()), 0u /* DIB_RGB_COLORS */,
                            0x00CC0020u /* SRCCOPY */, quint32(Side), quint32(Side)})
        appendLe32(body, v);
    return emf(EmfBuilder().addRaw(EmrStretchDiBits, body + info + bits));
}

// AlphaBlend of an 8000 x 8000 32-bit bitmap over the whole picture: the
// record and its 256 MB of pixels, which the caller may leave as a hole in
// a file (zeros). Returns the file up to the pixels; its whole size is in
// *size.
inline QByteArray alphaBlendOfHugeBitmap(qint64 *size)
{
    const QByteArray info = bitmapInfo(8000, 8000, 32, 0, 0);
    const qint64 bitsBytes = qint64(8000) * 8000 * 4;
    QByteArray body;
    for (const qint32 v : {0, 0, Side, Side})
        appendLe32(body, quint32(v)); // bounds
    for (const qint32 v : {0, 0, Side, Side})
        appendLe32(body, quint32(v)); // destination
    appendLe32(body, 0x01FF0000u); // AC_SRC_OVER, constant alpha 255, AC_SRC_ALPHA
    appendLe32(body, 0);
    appendLe32(body, 0); // source origin
    for (const float f : {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f})
        appendF32(body, f); // source transform
    appendLe32(body, 0); // background colour
    appendLe32(body, 0); // DIB_RGB_COLORS
    const quint32 infoOffset = 8 + quint32(body.size()) + 24;
    for (const quint32 v : {infoOffset, quint32(info.size()), infoOffset + quint32(info.size()), quint32(bitsBytes),
                            8000u, 8000u})
        appendLe32(body, v);
    body += info;
    // The record, whose size counts its pixels; the file ends with them
    // (a file may end at a record's end without its end record).
    QByteArray file = emf(EmfBuilder());
    file.chop(20);
    QByteArray record;
    appendLe32(record, EmrAlphaBlend);
    appendLe32(record, quint32(8 + body.size() + bitsBytes));
    record += body;
    *size = file.size() + record.size() + bitsBytes;
    return file + record;
}

} // namespace hostile
