// libFuzzer target for the bitmap decoder, both ways it is reached: a .bmp
// file, and a BITMAPINFO and its pixels given apart, as metafile records
// carry them.
//
//   ./fuzz.sh 60 dib                   (build-fuzz/fuzz/fuzz_dib)
//   fuzz_replay_dib fuzz/corpus/dib    (any compiler, no libFuzzer)
//
// An input that begins with "BM" is a .bmp file, so the seeds and the shared
// corpus replay unchanged. Any other input is a split position (two bytes,
// little-endian) followed by a BITMAPINFO and pixel data, cut there; a
// position past the end is one of the failures to reach.

#include "dibdecoder.h"
#include "picturelimits.h"

#include <QtEndian>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr qsizetype FileHeaderSize = 14;

void checkDecoded(const DecodeResult &decoded)
{
    if (decoded.ok() && qint64(decoded.image.width()) * decoded.image.height() > MaxPicturePixels) {
        std::fprintf(stderr, "fuzz_dib: a picture over the pixel cap was decoded\n");
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView bytes(data, qsizetype(size));

    if (bytes.size() >= FileHeaderSize && bytes.startsWith("BM")) {
        checkDecoded(decodeBmpFile(bytes));
        // The same bitmap as a metafile may give it: a BITMAPINFO that runs on
        // into the pixels, and the pixels from where the file header says.
        const quint32 bitsOffset = qFromLittleEndian<quint32>(data + 10);
        if (bitsOffset <= quint64(bytes.size()))
            checkDecoded(decodeDib(bytes.sliced(FileHeaderSize), bytes.sliced(bitsOffset)));
        return 0;
    }

    if (bytes.size() < 2)
        return 0;
    checkDecoded(decodeDibBlock(bytes.sliced(2), qFromLittleEndian<quint16>(data)));
    return 0;
}
