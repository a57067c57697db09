// The normal build's driver of a harness: runs every file of the folders (or files) it is given once,
// in name order, so the corpus and every past finding are replayed on each test run, each input within
// the memory bound of ReplayAllocations.cpp (or, with AddressSanitizer, of ASan's options).
#include "ReplayAllocations.h"

#include <boost/filesystem.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

std::vector<boost::filesystem::path> inputsOf(const boost::filesystem::path& path)
{
    std::vector<boost::filesystem::path> files;
    if (boost::filesystem::is_directory(path)) {
        for (const auto& entry : boost::filesystem::recursive_directory_iterator(path)) {
            if (boost::filesystem::is_regular_file(entry.path()) && entry.path().filename().string()[0] != '.')
                files.push_back(entry.path());
        }
    } else if (boost::filesystem::is_regular_file(path)) {
        files.push_back(path);
    }
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace

int main(int argc, char** argv)
{
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);
    std::size_t replayed = 0;
    for (int i = 1; i < argc; ++i) {
        for (const auto& file : inputsOf(argv[i])) {
            std::ifstream stream(file.string(), std::ios::binary);
            const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(stream), {}};
            std::fprintf(stderr, "replaying %s\n", file.c_str());
            if (fuzz::startInput)
                fuzz::startInput();
            LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
            ++replayed;
        }
    }
    std::printf("%zu inputs replayed\n", replayed);
    // A harness with nothing to replay means a misplaced corpus, not a pass.
    return replayed > 0 ? 0 : 1;
}
