// libFuzzer target for the PNG decoder, as a file is shown, and its
// animation played (see fuzzraster.h).
//
//   ./fuzz.sh 60 png                   (build-fuzz/fuzz/fuzz_png)
//   fuzz_replay_png fuzz/corpus/png    (any compiler, no libFuzzer)

#include "fuzzraster.h"
#include "png/apngframes.h"
#include "png/pngdecoder.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzRasterDecoder("fuzz_png", QByteArrayView(data, qsizetype(size)),
                      [](ByteSource &file, QSize cover, const CancelFlag &cancel) {
                          return decodePng(file, cover, cancel);
                      });
    fuzzFrames("fuzz_png", openApngFrames(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size))));
    return 0;
}
