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

#include "dibdecoder.h"
#include "dibformat.h"
#include "fuzzraster.h"
#include "picturelimits.h"

#include <QtEndian>

#include <cstdint>

namespace {

constexpr qsizetype FileHeaderSize = 14;

void checkDecoded(const DecodeResult &decoded)
{
    fuzzRequire(!decoded.ok() || qint64(decoded.image.width()) * decoded.image.height() <= MaxPicturePixels,
                "fuzz_dib", "a picture over the pixel cap was decoded");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView bytes(data, qsizetype(size));

    if (bytes.size() >= FileHeaderSize && bytes.startsWith("BM")) {
        // 1 to 3. As a file is shown, cancelled, and at full size. (RLE can
        //        claim 300 megapixels in a few bytes, which a full-size
        //        decode rightly fills in: a gigabyte, and seconds.)
        const ScaledDecodeResult shown =
            fuzzRasterDecoder("fuzz_dib", bytes, [](ByteSource &file, QSize cover, const CancelFlag &cancel) {
                return decodeBmp(file, cover, cancel);
            });
        if (!shown.ok() || qint64(shown.naturalSize.width()) * shown.naturalSize.height() > MaxFullDecodePixels)
            return 0;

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
