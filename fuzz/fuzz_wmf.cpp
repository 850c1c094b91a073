// libFuzzer target for the placeable Windows metafile reader and player.
// Mutations would nearly always break the placeable header's checksum and
// stop at the header, so the target sets it right before loading; the
// checksum test itself is a unit test.
//
//   ./fuzz.sh 60 wmf                   (build-fuzz/fuzz/fuzz_wmf)
//   fuzz_replay_wmf fuzz/corpus/wmf    (any compiler, no libFuzzer)

#include "fuzzdraw.h"

#include <QtEndian>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    return startFuzzApplication(argc, argv);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    if (bytes.size() >= 22 && qFromLittleEndian<quint32>(bytes.constData()) == 0x9AC6CDD7) {
        quint16 checksum = 0;
        for (int word = 0; word < 10; ++word)
            checksum ^= qFromLittleEndian<quint16>(bytes.constData() + 2 * word);
        qToLittleEndian(checksum, bytes.data() + 20);
    }
    loadAndDraw(bytes);
    return 0;
}
