#pragma once

#include "littleendian.h"

#include <QByteArray>
#include <QList>
#include <QRgb>
#include <QtEndian>

// Builds a .bmp (or its BITMAPINFO) in memory field by field, so that a
// test can make exactly one field lie. Defaults: a 40-byte INFO header, no
// compression, pixel data right after the colour table.
struct BmpFixture
{
    qint32 width = 2;
    qint32 height = 2;
    quint16 planes = 1;
    quint16 bitCount = 24;
    quint32 compression = 0;
    quint32 colourCount = 0; // biClrUsed
    quint32 headerSize = 40; // written as said; the header body is always 40 bytes or more
    QList<QRgb> palette;     // written as RGBQUADs
    QByteArray pixels;       // as stored: rows in file order, padding included
    qint64 bitsOffset = -1;  // bfOffBits; -1: right after the colour table
    QByteArray signature = "BM";

    QByteArray info() const
    {
        QByteArray out;
        appendLe32(out, headerSize);
        appendLe32(out, quint32(width));
        appendLe32(out, quint32(height));
        appendLe16(out, planes);
        appendLe16(out, bitCount);
        appendLe32(out, compression);
        appendLe32(out, quint32(pixels.size()));
        appendLe32(out, 2835); // 72 dpi
        appendLe32(out, 2835);
        appendLe32(out, colourCount);
        appendLe32(out, 0);
        for (const QRgb colour : palette) {
            out.append(char(qBlue(colour)));
            out.append(char(qGreen(colour)));
            out.append(char(qRed(colour)));
            out.append('\0');
        }
        return out;
    }

    QByteArray file() const
    {
        const QByteArray dib = info();
        const qint64 offset = bitsOffset >= 0 ? bitsOffset : 14 + dib.size();
        QByteArray out = signature;
        appendLe32(out, quint32(14 + dib.size() + pixels.size()));
        appendLe32(out, 0);
        appendLe32(out, quint32(offset));
        return out + dib + pixels;
    }
};
