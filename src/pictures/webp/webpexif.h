#pragma once

#include <QByteArray>

struct WebPDemuxer;

// The EXIF orientation of a WebP (1 without one).
int webpOrientation(const WebPDemuxer *demux);

// The ICC profile of a WebP's ICCP chunk (empty without one, or when it is
// larger than profiles are read).
QByteArray webpProfile(const WebPDemuxer *demux);
