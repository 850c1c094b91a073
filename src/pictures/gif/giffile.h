#pragma once

#include "bytesource.h"

#include <gif_lib.h>

#include <QRgb>
#include <QString>

#include <array>
#include <memory>

struct GifCloser
{
    void operator()(GifFileType *gif) const
    {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};
using GifFile = std::unique_ptr<GifFileType, GifCloser>;

// giflib reading from input, which must outlive it; null on failure, with
// why.
GifFile openGif(ByteSource &input, QString &why);

// What giflib says went wrong last.
QString gifError(const GifFileType *gif);

// A frame's colours as pixels, the transparent index (if any) clear; empty
// when the frame has no colour table.
struct GifColours
{
    std::array<QRgb, 256> colours{};
    bool ok = false;
};
GifColours frameColours(const GifFileType *gif, int transparent);

// The graphic control block's transparent index (or -1), disposal and
// delay in hundredths of a second, from the extension's first block.
struct GifControl
{
    int transparent = -1;
    int disposal = DISPOSAL_UNSPECIFIED;
    int delayCs = 0;
};
GifControl gifControl(const GifByteType *block);
