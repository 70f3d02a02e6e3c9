#include "Platform/DeviceInfo/HardwareModel.hpp"

#include <cctype>
#include <fstream>

namespace tavo {

namespace {

// DMI strings are short; a longer file is not a model name, so read a bounded prefix.
constexpr std::size_t kMaximumModelBytes = 4096;

bool isSpace(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

}  // namespace

std::string readHardwareModel(const std::filesystem::path& modelFile) {
    std::ifstream in(modelFile, std::ios::binary);
    if (!in) return {};
    std::string content(kMaximumModelBytes, '\0');
    in.read(content.data(), static_cast<std::streamsize>(content.size()));
    content.resize(static_cast<std::size_t>(in.gcount()));

    std::size_t begin = 0;
    std::size_t end = content.size();
    while (begin < end && isSpace(content[begin])) ++begin;
    while (end > begin && isSpace(content[end - 1])) --end;
    return content.substr(begin, end - begin);
}

}  // namespace tavo
