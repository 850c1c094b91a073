// libFuzzer target for the GIF decoder, as a file is shown, and its
// animation played (see fuzzraster.h).
//
//   ./fuzz.sh 60 gif                   (build-fuzz/fuzz/fuzz_gif)
//   fuzz_replay_gif fuzz/corpus/gif    (any compiler, no libFuzzer)

#include "fuzzraster.h"
#include "gif/gifframes.h"
#include "gif/gifdecoder.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzRasterDecoder("fuzz_gif", QByteArrayView(data, qsizetype(size)),
                      [](ByteSource &file, QSize cover, const CancelFlag &cancel) {
                          return decodeGif(file, cover, cancel);
                      });
    fuzzFrames("fuzz_gif", openGifFrames([bytes = QByteArray(reinterpret_cast<const char *>(data), qsizetype(size))]() -> std::unique_ptr<ByteSource> {
                   return std::make_unique<MemoryByteSource>(bytes);
               }));
    return 0;
}
