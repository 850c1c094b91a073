// libFuzzer target for the WebP decoder, as a file is shown, and its
// animation played (see fuzzraster.h).
//
//   ./fuzz.sh 60 webp                   (build-fuzz/fuzz/fuzz_webp)
//   fuzz_replay_webp fuzz/corpus/webp    (any compiler, no libFuzzer)

#include "fuzzraster.h"
#include "webp/webpframes.h"
#include "webp/webpdecoder.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzRasterDecoder("fuzz_webp", QByteArrayView(data, qsizetype(size)),
                      [](ByteSource &file, QSize cover, const CancelFlag &cancel) {
                          return decodeWebP(file, cover, cancel);
                      });
    fuzzFrames("fuzz_webp", openWebPFrames(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size))));
    return 0;
}
