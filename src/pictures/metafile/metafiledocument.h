#pragma once

#include <QByteArray>
#include <QList>
#include <QRectF>
#include <QSizeF>

// One record of a metafile: its type (EMF record type, or WMF function
// number) and where its bytes lie in the file. The reader has checked that
// they do.
struct MetaRecord
{
    quint32 type = 0;
    quint32 offset = 0;
    quint32 size = 0;
};

enum class MetafileFormat { Emf, Wmf };

// A metafile walked and checked at load: the file's bytes, the list of its
// records (the header and the end record left out) and what the header
// says about size and resolution. Drawing needs nothing else.
struct MetafileDocument
{
    MetafileFormat format = MetafileFormat::Emf;
    QByteArray data;
    QList<MetaRecord> records;

    // The picture's area in device units: what is drawn into the target.
    QRectF frame;
    // The natural size in pixels, before rounding.
    QSizeF naturalSize;
    // Device pixels per millimetre of the reference device (EMF), used by
    // the metric mapping modes; for WMF the pixels of the natural size.
    QSizeF pixelsPerMillimetre;
    // Object table size the header asks for.
    quint32 handles = 0;
    // WMF only: the bounding box the placeable header gives, in logical
    // units, which the player maps onto the frame.
    QRectF wmfBounds;
    // How deep inside other metafiles this one is embedded (EMF+ images).
    int nesting = 0;
};
