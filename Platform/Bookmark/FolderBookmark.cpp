/*
 * Makes and reads folder bookmarks. make turns the folder into an absolute path, stats it and
 * passes path, device and inode to encode, which writes the text layout. resolve parses that text
 * with decode and readNumber, stats the stored path again, and compares the device and inode it
 * finds with the stored ones. decode refuses anything outside the exact layout, so damaged data
 * becomes a BookmarkError instead of a wrong path. A failed stat also becomes a BookmarkError,
 * with the strerror text in its message.
 */
#include "Platform/Bookmark/FolderBookmark.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <optional>
#include <string_view>

namespace tavo {
namespace fs = std::filesystem;

namespace {

// Compared as a whole prefix, version line included, so "pictavo-bookmark 2\n" fails to decode.
constexpr std::string_view kMagic = "pictavo-bookmark 1\n";

struct Fields {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::string path;
};

// Reads "<name>=<decimal>\n" at the front of `rest`, consuming it.
std::optional<std::uint64_t> readNumber(std::string_view& rest, std::string_view name) {
    // The key must stand literally at the front, so fields in another order or with spaces around
    // "=" fail.
    if (rest.substr(0, name.size() + 1) != std::string(name) + "=") return std::nullopt;
    rest.remove_prefix(name.size() + 1);
    const auto newline = rest.find('\n');
    // newline == 0 refuses an empty value such as "inode=\n".
    if (newline == std::string_view::npos || newline == 0) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + newline, value);
    // from_chars into an unsigned type takes no sign. An out-of-range number gives an error, and a
    // value like "12x" stops short of the newline, so both are refused.
    if (error != std::errc() || end != rest.data() + newline) return std::nullopt;
    rest.remove_prefix(newline + 1);
    return value;
}

std::optional<Fields> decode(const Bytes& data) {
    std::string_view rest(reinterpret_cast<const char*>(data.data()), data.size());
    if (rest.substr(0, kMagic.size()) != kMagic) return std::nullopt;
    rest.remove_prefix(kMagic.size());
    Fields fields;
    const auto device = readNumber(rest, "device");
    if (!device) return std::nullopt;
    const auto inode = readNumber(rest, "inode");
    if (!inode) return std::nullopt;
    // The path has no terminating newline; it is everything after "path=", newlines included.
    if (rest.substr(0, 5) != "path=") return std::nullopt;
    rest.remove_prefix(5);
    // Only absolute paths without NUL bytes are ever written.
    if (rest.empty() || rest.front() != '/' || rest.find('\0') != std::string_view::npos) return std::nullopt;
    // Fields are filled only after every check has passed.
    fields.device = *device;
    fields.inode = *inode;
    fields.path = std::string(rest);
    return fields;
}

}  // namespace

// No newline follows the path, because decode takes the path to the end of the data.
Bytes FolderBookmark::encode(const fs::path& path, std::uint64_t device, std::uint64_t inode) {
    std::string text(kMagic);
    text += "device=" + std::to_string(device) + "\n";
    text += "inode=" + std::to_string(inode) + "\n";
    text += "path=" + path.native();
    return Bytes(text.begin(), text.end());
}

Bytes FolderBookmark::make(const fs::path& folder) {
    std::error_code ignored;
    // If fs::absolute fails it yields an empty path, and the folder is then used as given.
    fs::path absolute = fs::absolute(folder, ignored);
    if (absolute.empty()) absolute = folder;
    struct stat status {};
    if (::stat(absolute.c_str(), &status) != 0) {
        throw BookmarkError("The folder " + absolute.string() + " cannot be reached (" + std::strerror(errno) + ").");
    }
    return encode(absolute, static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino));
}

ResolvedBookmark FolderBookmark::resolve(const Bytes& data) {
    const auto fields = decode(data);
    if (!fields) throw BookmarkError("The bookmark data is damaged.");
    struct stat status {};
    if (::stat(fields->path.c_str(), &status) != 0) {
        // errno is saved before any string is built, so building the messages cannot change the
        // reported error.
        const int error = errno;
        // ENOENT (nothing at the path) and ENOTDIR (a component of the path is not a directory)
        // both mean nothing stands there any more.
        if (error == ENOENT || error == ENOTDIR) {
            throw BookmarkError("Nothing exists at " + fields->path + " any more.");
        }
        throw BookmarkError(fields->path + " cannot be reached (" + std::strerror(error) + ").");
    }
    const bool sameDevice = static_cast<std::uint64_t>(status.st_dev) == fields->device;
    const bool sameInode = static_cast<std::uint64_t>(status.st_ino) == fields->inode;
    // Stale when either number differs; on another device only when both do. For example, inode+1
    // on the same device gives {path, true, false}, and both +1 gives {path, true, true}.
    return ResolvedBookmark{fields->path, !(sameDevice && sameInode), !sameDevice && !sameInode};
}

}  // namespace tavo
