#pragma once

#include "decoderesult.h"

#include <QByteArrayView>

// Decodes a whole JPEG held in memory. A fatal decoder error is a failure;
// a stream that is only damaged (corrupt data, an early end) gives what was
// decoded, the library filling in the rest, as every viewer shows it.
DecodeResult decodeJpeg(QByteArrayView data);
