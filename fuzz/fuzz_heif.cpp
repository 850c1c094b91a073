// libFuzzer target for the HEIF decoder, as a file is shown (see
// fuzzraster.h).
//
//   ./fuzz.sh 60 heif                   (build-fuzz/fuzz/fuzz_heif)
//   fuzz_replay_heif fuzz/corpus/heif   (any compiler, no libFuzzer)

#include "fuzzraster.h"
#include "heif/heifdecoder.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView bytes(data, qsizetype(size));
    fuzzRasterDecoder("fuzz_heif", bytes, [bytes](ByteSource &, QSize cover, const CancelFlag &cancel) {
        return decodeHeif(bytes, cover, cancel);
    });
    return 0;
}
