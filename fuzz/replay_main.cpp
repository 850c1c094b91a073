// Runs a fuzz target once on each file named on the command line or found,
// at any depth, in a folder named there: the seeds and the shared corpus
// replayed with any compiler, without libFuzzer, under whatever sanitizers
// the build has. A crash ends the run, so the path is printed before each
// file; a clean run ends with the count and exit status 0.
//
//   fuzz_replay_jpeg fuzz/corpus/jpeg ../shared/corpus/jpeg

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
// Only the targets that need a set-up (an application object) define it.
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int *argc, char ***argv);

namespace fs = std::filesystem;

namespace {

// The regular files under path, or path itself; false if it is neither a
// file nor a folder.
bool collect(const fs::path &path, std::vector<fs::path> &files)
{
    std::error_code error;
    if (fs::is_regular_file(path, error)) {
        files.push_back(path);
        return true;
    }
    if (!fs::is_directory(path, error))
        return false;
    for (fs::recursive_directory_iterator it(path, fs::directory_options::skip_permission_denied, error), end;
         !error && it != end; it.increment(error)) {
        if (it->is_regular_file(error))
            files.push_back(it->path());
    }
    return !error;
}

} // namespace

int main(int argc, char **argv)
{
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE_OR_FOLDER...\n", argv[0]);
        return 2;
    }

    std::vector<fs::path> files;
    for (int i = 1; i < argc; ++i) {
        if (!collect(argv[i], files)) {
            std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[i]);
            return 2;
        }
    }
    // The same order on every machine, so that a failure reproduces.
    std::sort(files.begin(), files.end());

    for (const fs::path &file : files) {
        std::printf("%s\n", file.c_str());
        std::fflush(stdout);
        // An allocation of exactly the file's size, as libFuzzer makes, so
        // that reading one byte past the input is caught.
        std::error_code error;
        const std::uintmax_t size = fs::file_size(file, error);
        if (error) {
            std::fprintf(stderr, "%s: cannot read %s\n", argv[0], file.c_str());
            return 2;
        }
        const std::unique_ptr<uint8_t[]> bytes(new uint8_t[size]);
        std::ifstream in(file, std::ios::binary);
        if (!in.read(reinterpret_cast<char *>(bytes.get()), std::streamsize(size))) {
            std::fprintf(stderr, "%s: cannot read %s\n", argv[0], file.c_str());
            return 2;
        }
        LLVMFuzzerTestOneInput(bytes.get(), size);
    }
    std::printf("%zu files run\n", files.size());
    return 0;
}
