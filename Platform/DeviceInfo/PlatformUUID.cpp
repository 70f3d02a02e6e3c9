#include "Platform/DeviceInfo/PlatformUUID.hpp"

#include <cctype>
#include <fstream>
#include <iterator>

namespace tavo {

namespace {

bool isHexDigit(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

// The file holds one line; trailing white space is the file's, not the ID's.
std::string trimmedTrailingSpace(std::string text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    return text;
}

}  // namespace

std::optional<std::string> readPlatformUUID(const std::filesystem::path& machineIDFile) {
    std::ifstream in(machineIDFile, std::ios::binary);
    if (!in) return std::nullopt;
    // A valid file is 33 bytes; read a little more so that longer content is seen and refused.
    std::string content(64, '\0');
    in.read(content.data(), static_cast<std::streamsize>(content.size()));
    content.resize(static_cast<std::size_t>(in.gcount()));
    const std::string id = trimmedTrailingSpace(std::move(content));

    if (id.size() != 32) return std::nullopt;
    for (char c : id) {
        if (!isHexDigit(c)) return std::nullopt;
    }
    if (id.find_first_not_of('0') == std::string::npos) return std::nullopt;

    std::string uuid;
    uuid.reserve(36);
    for (std::size_t i = 0; i < id.size(); ++i) {
        if (i == 8 || i == 12 || i == 16 || i == 20) uuid.push_back('-');
        uuid.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(id[i]))));
    }
    return uuid;
}

}  // namespace tavo
