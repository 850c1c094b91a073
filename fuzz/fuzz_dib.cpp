// libFuzzer target for the bitmap decoder, both ways it is reached: a .bmp
// file, shrunk as it is decoded to the size it is shown at, and a
// BITMAPINFO and its pixels given apart, as metafile records carry them.
//
//   ./fuzz.sh 60 dib                   (build-fuzz/fuzz/fuzz_dib)
//   fuzz_replay_dib fuzz/corpus/dib    (any compiler, no libFuzzer)
//
// An input that begins with "BM" is a .bmp file, so the seeds and the shared
// corpus replay unchanged. Any other input is a split position (two bytes,
// little-endian) followed by a BITMAPINFO and pixel data, cut there; a
// position past the end is one of the failures to reach.

#include "bytesource.h"
#include "dibdecoder.h"
#include "dibformat.h"
#include "heldsize.h"
#include "picturelimits.h"

#include <QtEndian>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr qsizetype FileHeaderSize = 14;

// A few bytes of RLE may claim 300 megapixels, which a full-size decode
// rightly fills in: a gigabyte, and seconds. Files are shown shrunk while
// they are decoded, whatever their size; the full size is decoded only up
// to this, to check that both ways agree.
constexpr qint64 MaxFullDecodePixels = 4'000'000;

const QSize Cover(64, 48);

void require(bool condition, const char *what)
{
    if (condition)
        return;
    std::fprintf(stderr, "fuzz_dib: %s\n", what);
    std::abort();
}

void checkDecoded(const DecodeResult &decoded)
{
    require(!decoded.ok() || qint64(decoded.image.width()) * decoded.image.height() <= MaxPicturePixels,
            "a picture over the pixel cap was decoded");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView bytes(data, qsizetype(size));

    if (bytes.size() >= FileHeaderSize && bytes.startsWith("BM")) {
        // 1. As a file is shown: shrunk to what the cover needs.
        MemoryByteSource file(bytes);
        const ScaledDecodeResult shown = decodeBmp(file, Cover);
        if (shown.ok())
            require(shown.image.size() == sizeToHold(shown.naturalSize, Cover),
                    "the picture is not shrunk to the size the cover needs");

        // 2. Cancelled: fails, at the headers or at the first row.
        CancelFlag cancelled;
        cancelled.cancel();
        MemoryByteSource again(bytes);
        require(!decodeBmp(again, Cover, cancelled).ok(), "a cancelled decode gives a picture");

        // 3. At full size, where that is affordable: the same verdict.
        if (!shown.ok() || qint64(shown.naturalSize.width()) * shown.naturalSize.height() > MaxFullDecodePixels)
            return 0;
        const DecodeResult full = decodeBmpFile(bytes);
        checkDecoded(full);
        require(full.ok() && full.image.size() == shown.naturalSize, "decodes shrunk but not at full size");

        // 4. The same bitmap as a metafile may give it: a BITMAPINFO that runs
        //    on into the pixels, and the pixels from where the file header says.
        const quint32 bitsOffset = qFromLittleEndian<quint32>(data + 10);
        if (bitsOffset <= quint64(bytes.size()))
            checkDecoded(decodeDib(bytes.sliced(FileHeaderSize), bytes.sliced(bitsOffset)));
        return 0;
    }

    if (bytes.size() < 2)
        return 0;
    // A metafile's bitmap is decoded at full size, within the player's own
    // cap on bitmap pixels; here within the affordable size.
    const DibFormat format = readDibFormat(bytes.sliced(2));
    if (format.ok() && qint64(format.width) * format.height > MaxFullDecodePixels)
        return 0;
    checkDecoded(decodeDibBlock(bytes.sliced(2), qFromLittleEndian<quint16>(data)));
    return 0;
}
