// libFuzzer target for the JPEG XL decoder, as a file is shown (see
// fuzzraster.h).
//
//   ./fuzz.sh 60 jxl                   (build-fuzz/fuzz/fuzz_jxl)
//   fuzz_replay_jxl fuzz/corpus/jxl    (any compiler, no libFuzzer)

#include "fuzzraster.h"
#include "jxl/jxldecoder.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView bytes(data, qsizetype(size));
    fuzzRasterDecoder("fuzz_jxl", bytes, [bytes](ByteSource &, QSize cover, const CancelFlag &cancel) {
        return decodeJxl(bytes, cover, cancel);
    });
    return 0;
}
