// libFuzzer target for the TIFF decoder, as a file is shown (see
// fuzzraster.h).
//
//   ./fuzz.sh 60 tiff                   (build-fuzz/fuzz/fuzz_tiff)
//   fuzz_replay_tiff fuzz/corpus/tiff   (any compiler, no libFuzzer)

#include "fuzzraster.h"
#include "tiff/tiffdecoder.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView bytes(data, qsizetype(size));
    fuzzRasterDecoder("fuzz_tiff", bytes, [bytes](ByteSource &, QSize cover, const CancelFlag &cancel) {
        return decodeTiff(bytes, cover, cancel);
    });
    return 0;
}
