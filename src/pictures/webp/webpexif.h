#pragma once

struct WebPDemuxer;

// The EXIF orientation of a WebP (1 without one).
int webpOrientation(const WebPDemuxer *demux);
