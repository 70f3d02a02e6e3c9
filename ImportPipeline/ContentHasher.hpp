#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace tavo {

// The content hash of a staged file, kept in its ledger record.
struct ContentHasher {
    // Bytes read at a time: files of any size hash in bounded memory.
    static constexpr std::size_t chunkSize = 1'048'576;

    // The SHA-256 of the file as 64 lower-case hexadecimal characters. Throws
    // std::filesystem::filesystem_error when the file cannot be opened or read.
    static std::string sha256(const std::filesystem::path& of);
    // A digest as lower-case hexadecimal characters.
    static std::string hexText(const unsigned char* digest, std::size_t length);

    ContentHasher() = delete;
};

}  // namespace tavo
