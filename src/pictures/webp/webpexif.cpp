/*
 * Reads a WebP's first EXIF and ICCP chunks through its demuxer. Each gives its default
 * (orientation 1, an empty profile) when the demuxer is null or the chunk is absent. Chunk bytes
 * are copied into a QByteArray before the iterator is released.
 */
#include "webpexif.h"

#include "colour/colourprofile.h"
#include "exif.h"

#include <webp/demux.h>

#include <QByteArray>

// Writers give the EXIF chunk with or without JPEG's "Exif\0\0" before the
// TIFF data.
int webpOrientation(const WebPDemuxer *demux)
{
    WebPChunkIterator chunk;
    if (!demux || !WebPDemuxGetChunk(demux, "EXIF", 1, &chunk))
        return 1;
    QByteArray exif(reinterpret_cast<const char *>(chunk.chunk.bytes), qsizetype(chunk.chunk.size));
    WebPDemuxReleaseChunkIterator(&chunk);
    // Every EXIF chunk thus reaches exifOrientation in the same prefixed form.
    if (!exif.startsWith(QByteArrayLiteral("Exif\0\0")))
        exif.prepend(QByteArrayLiteral("Exif\0\0"));
    return exifOrientation(exif);
}

QByteArray webpProfile(const WebPDemuxer *demux)
{
    WebPChunkIterator chunk;
    if (!demux || !WebPDemuxGetChunk(demux, "ICCP", 1, &chunk))
        return {};
    QByteArray profile;
    // A profile over MaxProfileBytes yields an empty array; the iterator is released either way.
    if (chunk.chunk.size <= size_t(MaxProfileBytes))
        profile = QByteArray(reinterpret_cast<const char *>(chunk.chunk.bytes), qsizetype(chunk.chunk.size));
    WebPDemuxReleaseChunkIterator(&chunk);
    return profile;
}
