// The content hash against sha256sum on the same file, both from a warm cache.
//
//   bench_hashing [MiB=1024] [file]   (without a file, a file of that size is made)

#include "BenchmarkSupport.hpp"

#include "ImportPipeline/ContentHasher.hpp"

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// Fills 1 MiB blocks with xorshift output from a fixed seed, keeping the low byte of the state for
// each char. The same size therefore yields the same bytes on every run, and the data does not
// compress.
void makeFile(const std::filesystem::path& file, std::size_t mebibytes) {
    std::ofstream out(file, std::ios::binary);
    std::vector<char> block(1 << 20);
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    for (std::size_t m = 0; m < mebibytes; ++m) {
        for (char& c : block) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            c = static_cast<char>(state);
        }
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
}

// sha256sum prints the 64-char hex digest before the file name, so only those 64 chars are read. A
// failed pipe or a short read returns empty, which main treats as sha256sum not being available.
std::string referenceDigest(const std::filesystem::path& file) {
    const std::string command = "sha256sum '" + file.string() + "'";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    char digest[65] = {};
    if (!pipe || std::fread(digest, 1, 64, pipe.get()) != 64) return {};
    return digest;
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t mebibytes = argc > 1 ? std::stoul(argv[1]) : 1024;
    tavo::bench::silenceLogging();
    tavo::bench::ScratchFolder folder;
    std::filesystem::path file = argc > 2 ? std::filesystem::path(argv[2]) : folder.path() / "clip.mp4";
    // A given file is hashed as it is, and the size printed comes from file_size, not from the MiB
    // argument.
    if (argc <= 2) makeFile(file, mebibytes);
    const double size = static_cast<double>(std::filesystem::file_size(file)) / (1 << 20);

    std::string ours;
    std::string reference;
    // This run's result is discarded; it only loads the file into the cache before timing starts.
    referenceDigest(file);  // warm the page cache
    const double oursSeconds = tavo::bench::medianSecondsOf(3, [&] { ours = tavo::ContentHasher::sha256(file); });
    const double referenceSeconds = tavo::bench::medianSecondsOf(3, [&] { reference = referenceDigest(file); });
    if (reference.empty()) {
        std::printf("sha256sum is not available; content hash of %.0f MiB: %.3f s\n", size, oursSeconds);
        return 0;
    }
    // Timings are printed only when both digests agree; a mismatch exits with 1.
    if (ours != reference) {
        std::fprintf(stderr, "digests differ: %s vs %s\n", ours.c_str(), reference.c_str());
        return 1;
    }
    std::printf("sha256(of:) of %.0f MiB: %.3f s (%.0f MiB/s); sha256sum %.3f s (%.0f MiB/s); ratio %.2f\n", size,
                oursSeconds, size / oursSeconds, referenceSeconds, size / referenceSeconds, oursSeconds / referenceSeconds);
    return 0;
}
