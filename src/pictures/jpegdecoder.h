#pragma once

#include "cancelflag.h"
#include "decoderesult.h"

#include <QByteArrayView>
#include <QSize>
#include <QString>

class ByteSource;

// Decodes a whole JPEG held in memory, at full size and as stored. A fatal
// decoder error is a failure; a stream that is only damaged (corrupt data,
// an early end) gives what was decoded, the library filling in the rest, as
// every viewer shows it.
DecodeResult decodeJpeg(QByteArrayView data);

// A JPEG decoded to be shown: turned upright by its EXIF orientation, and
// decoded with libjpeg's DCT scaling at the coarsest of 1/1, 1/2, 1/4, 1/8
// whose output still covers the picture fitted into a given size; where
// even 1/8 is larger than that, the rows are shrunk further as they are
// decoded, to the fitted size itself.
struct JpegDecoded
{
    QImage image;        // upright, possibly smaller than naturalSize
    QSize naturalSize;   // upright, at full size: what placement works with
    int scaleDenominator = 1;
    QString error;
    QByteArray colourProfile = {}; // its pixels' colours, as the file describes them (see colourprofile.h)

    bool ok() const { return !image.isNull(); }
    static JpegDecoded failure(const QString &why) { return {QImage(), QSize(), 1, why, {}}; }
};

// cover is the largest size, in device pixels, the picture may be drawn into
// (it is fitted into it, never enlarged); an empty cover decodes at full size.
// The work is bounded: the decoder reads no more of the stream than a
// picture of the frame's size can need, stops when cancel is set, and never
// holds more pixels than the fitted size needs.
JpegDecoded decodeJpegScaled(QByteArrayView data, QSize cover,
                             const CancelFlag &cancel = CancelFlag::never());
// The same, reading the file as it decodes rather than holding it whole.
JpegDecoded decodeJpegFile(const QString &path, QSize cover, const CancelFlag &cancel = CancelFlag::never());
// The same, from any source.
JpegDecoded decodeJpegStream(ByteSource &input, QSize cover, const CancelFlag &cancel = CancelFlag::never());

// The denominator decodeJpegScaled uses for an upright natural size.
int jpegScaleDenominator(QSize natural, QSize cover);

// The most bytes of a stream the decoder reads for a frame of width x
// height: a legitimate stream stays well under this; past it the data is
// taken as ended.
qint64 jpegByteLimit(qint64 width, qint64 height);
