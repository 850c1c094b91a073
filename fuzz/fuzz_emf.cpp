// libFuzzer target for the enhanced-metafile reader and player: any bytes
// are loaded as a metafile, and whatever loads is drawn at two sizes.
//
//   ./fuzz.sh 60 emf                   (build-fuzz/fuzz/fuzz_emf)
//   fuzz_replay_emf fuzz/corpus/emf    (any compiler, no libFuzzer)

#include "fuzzdraw.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    return startFuzzApplication(argc, argv);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    loadAndDraw(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    return 0;
}
