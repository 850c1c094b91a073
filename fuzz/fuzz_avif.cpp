// libFuzzer target for the AVIF decoder, as a file is shown (see
// fuzzraster.h).
//
//   ./fuzz.sh 60 avif                   (build-fuzz/fuzz/fuzz_avif)
//   fuzz_replay_avif fuzz/corpus/avif   (any compiler, no libFuzzer)

#include "fuzzraster.h"
#include "heif/avifdecoder.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView bytes(data, qsizetype(size));
    fuzzRasterDecoder("fuzz_avif", bytes, [bytes](ByteSource &, QSize cover, const CancelFlag &cancel) {
        return decodeAvif(bytes, cover, cancel);
    });
    return 0;
}
