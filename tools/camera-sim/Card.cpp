/*
 * Builds the simulated card from a folder on disk, from generation options or from a manifest, and
 * serves file bodies. Every source goes through folderNamed() and addFile(), which hand out
 * handles by position and fill in size, format and pixel defaults. read() either generates bytes
 * as a function of name and offset or reads the disk file with pread. exportTo() writes the card
 * back out through read(), so exported bytes match what the camera would send.
 */
#include "tools/camera-sim/Card.hpp"

#include "plugins/ptp-ip/wire/PtpCodes.hpp"

#include <algorithm>
#include <bit>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace camsim {
namespace {

// Mixes one 64-bit value into another; generateBody() uses it per 8-byte word, and generate() uses
// it to vary file sizes.
std::uint64_t splitmix(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

// Gives each file name its own seed, so two files of equal size still have different bodies.
std::uint64_t nameSeed(const std::string& name) {
    std::uint64_t h = 0xCBF29CE484222325ULL; // FNV-1a
    for (unsigned char c : name) {
        h ^= c;
        h *= 0x100000001B3ULL;
    }
    return h;
}

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

std::string dayName(int dayIndex) {
    using namespace std::chrono;
    // Index 0 is a fixed start day and each step adds one calendar day; chrono rolls over months
    // and years.
    const sys_days day = sys_days(year{2024} / May / 1) + days(dayIndex);
    const year_month_day ymd(day);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                  static_cast<unsigned>(ymd.day()));
    return buf;
}

// "YYYY-MM-DD" and seconds into the day → "YYYYMMDDThhmmss".
std::string compactDate(const std::string& day, unsigned secondOfDay) {
    std::string digits;
    for (char c : day)
        if (std::isdigit(static_cast<unsigned char>(c))) digits.push_back(c);
    // Any day string without exactly eight digits falls back to the fixed start day.
    if (digits.size() != 8) digits = "20240501";
    char buf[32];
    // Hours wrap at 24: second 36037 gives 10:00:37, written "T100037".
    std::snprintf(buf, sizeof buf, "%sT%02u%02u%02u", digits.c_str(), (secondOfDay / 3600) % 24, (secondOfDay / 60) % 60,
                  secondOfDay % 60);
    return buf;
}

std::string compactDateOf(const std::filesystem::path& file) {
    using namespace std::chrono;
    struct stat st {};
    // A file that cannot be stat'ed gets time 0; the time is taken as UTC through sys_seconds.
    const time_t mtime = ::stat(file.c_str(), &st) == 0 ? st.st_mtime : 0;
    const auto sys = sys_seconds(seconds(mtime));
    const auto day = floor<days>(sys);
    const year_month_day ymd(day);
    const hh_mm_ss hms(sys - day);
    char buf[96]; // room for every field at its type's widest, so no value is cut short
    std::snprintf(buf, sizeof buf, "%04d%02u%02uT%02ld%02ld%02ld", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                  static_cast<long>(hms.hours().count()), static_cast<long>(hms.minutes().count()),
                  static_cast<long>(hms.seconds().count()));
    return buf;
}

void setPixelSize(CardFile& f) {
    switch (f.format) {
    // Videos get a 4K frame, files of unknown format keep 0 by 0, and every other format gets 6000
    // by 4000.
    case ptpip::fmt::Mpeg4: f.width = 3840; f.height = 2160; break;
    case ptpip::fmt::Undefined: break;
    default: f.width = 6000; f.height = 4000; break;
    }
}

} // namespace

std::uint16_t formatForName(const std::string& name) {
    const auto dot = name.rfind('.');
    // Only the text after the last dot counts, lowercased: "A.B.JPG" is JPEG, and a name without a
    // dot is Undefined.
    const std::string ext = dot == std::string::npos ? "" : lower(name.substr(dot + 1));
    if (ext == "jpg" || ext == "jpeg") return ptpip::fmt::ExifJpeg;
    if (ext == "arw") return ptpip::fmt::Raw;
    if (ext == "hif" || ext == "heif") return ptpip::fmt::Heif;
    if (ext == "mp4") return ptpip::fmt::Mpeg4;
    return ptpip::fmt::Undefined;
}

// Byte p of a body is byte p % 8 of word p / 8, so any split of reads yields the same bytes.
// Offset 13 for 20 bytes: 3 bytes finish word 1, whole words 2 and 3 give 16, and 1 byte starts
// word 4.
void generateBody(const std::string& name, std::uint64_t offset, std::span<std::uint8_t> out) {
    const std::uint64_t seed = nameSeed(name);
    const auto wordAt = [seed](std::uint64_t index) { return splitmix(seed ^ index * 0xD6E8FEB86659FD93ULL); };
    // Byte b of word w is byte 8w + b of the body (little-endian order).
    std::size_t i = 0;
    const auto partial = [&](std::uint64_t pos, std::size_t limit) {
        const std::uint64_t word = wordAt(pos / 8);
        for (unsigned b = static_cast<unsigned>(pos % 8); b < 8 && i < limit; ++b, ++i)
            out[i] = static_cast<std::uint8_t>(word >> (8 * b));
    };
    // partial() is bounded by out.size(), so a short read inside one word stops early.
    if (offset % 8 != 0) partial(offset, out.size());
    // Whole words: the card streams gigabytes, so this is the simulator's hot loop.
    for (; out.size() - i >= 8; i += 8) {
        std::uint64_t word = wordAt((offset + i) / 8);
        // Swapping on big-endian hosts makes memcpy lay bytes out as partial() does.
        if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
        std::memcpy(out.data() + i, &word, 8);
    }
    if (i < out.size()) partial(offset + i, out.size());
}

// Folder handles follow insertion order, which lets folder() index directly; the returned
// reference holds only until another folder is added.
CardFolder& Card::folderNamed(const std::string& name) {
    for (auto& f : folders_)
        if (f.name == name) return f;
    CardFolder folder;
    folder.handle = kFirstFolderHandle + static_cast<std::uint32_t>(folders_.size());
    folder.name = name;
    folders_.push_back(std::move(folder));
    return folders_.back();
}

void Card::addFile(CardFolder& folder, CardFile file) {
    // The handle is the file's position plus one, which file() relies on to index files_.
    file.handle = static_cast<std::uint32_t>(files_.size() + 1);
    file.folderHandle = folder.handle;
    // A reportedSize set before this point, as misreportSizes() does later, is kept.
    if (file.reportedSize == 0) file.reportedSize = file.bodySize;
    if (file.format == 0) file.format = formatForName(file.name);
    if (file.width == 0) setPixelSize(file);
    folder.files.push_back(file.handle);
    files_.push_back(std::move(file));
}

Card Card::fromFolder(const std::filesystem::path& root) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::is_directory(root, ec)) throw CardError("card folder " + root.string() + " is not a readable folder");
    std::vector<fs::path> days;
    for (const auto& entry : fs::directory_iterator(root, ec))
        if (entry.is_directory()) days.push_back(entry.path());
    if (ec) throw CardError("cannot list card folder " + root.string() + ": " + ec.message());
    // Sorting makes folder handles follow day-name order, and file handles follow name order
    // within each day.
    std::sort(days.begin(), days.end());
    Card card;
    for (const auto& day : days) {
        std::vector<fs::path> names;
        for (const auto& entry : fs::directory_iterator(day, ec))
            if (entry.is_regular_file()) names.push_back(entry.path());
        std::sort(names.begin(), names.end());
        CardFolder& folder = card.folderNamed(day.filename().string());
        for (const auto& p : names) {
            CardFile f;
            f.name = p.filename().string();
            f.bodySize = fs::file_size(p, ec);
            // A file on disk keeps its body on disk; path set here makes read() use pread instead
            // of generation.
            f.captureDate = compactDateOf(p);
            f.path = p;
            card.addFile(folder, std::move(f));
        }
    }
    return card;
}

Card Card::generate(const GenerateOptions& options) {
    static const char* const kExtensions[] = {"JPG", "ARW", "HIF", "JPG", "MP4"};
    Card card;
    // At least one file per day, so the division by perDay below cannot be by zero.
    const std::uint32_t perDay = std::max<std::uint32_t>(1, options.filesPerDay);
    for (std::uint32_t i = 0; i < options.count; ++i) {
        const int kind = static_cast<int>(i % 5);
        // The RAW file shares its number with the JPEG before it: a pair.
        const std::uint32_t number = kind == 1 ? i : i + 1;
        char name[32];
        // The five-step cycle gives i=0 DSC00001.JPG, i=1 DSC00001.ARW, i=2 DSC00003.HIF, i=3
        // DSC00004.JPG, i=4 DSC00005.MP4.
        std::snprintf(name, sizeof name, "DSC%05u.%s", number, kExtensions[kind]);
        CardFile f;
        f.name = name;
        if (options.fileSize) {
            f.bodySize = *options.fileSize;
        } else {
            static const std::uint64_t kBase[] = {2'000'000, 20'000'000, 3'000'000, 2'000'000, 50'000'000};
            // Sizes fall between the base and just under twice it: a JPEG is from 2,000,000 to
            // 3,999,999 bytes.
            f.bodySize = kBase[kind] + splitmix(i) % kBase[kind];
        }
        const std::string day = dayName(static_cast<int>(i / perDay));
        // Files of one day start at 10:00:00, 37 seconds apart: with 10 per day, i=12 lands on day
        // 1 at 10:01:14.
        f.captureDate = compactDate(day, 10 * 3600 + (i % perDay) * 37);
        card.addFile(card.folderNamed(day), std::move(f));
    }
    if (options.bigFile) {
        CardFile f;
        f.name = "DSC90000.MP4";
        f.bodySize = *options.bigFile;
        // The big file joins the last day folder at 23:00:00, or day 0 when no other file was
        // made.
        const std::string day = card.folders_.empty() ? dayName(0) : card.folders_.back().name;
        f.captureDate = compactDate(day, 23 * 3600);
        card.addFile(card.folderNamed(day), std::move(f));
    }
    return card;
}

Card Card::fromManifest(const std::filesystem::path& manifest) {
    std::ifstream in(manifest);
    if (!in) throw CardError("cannot read manifest " + manifest.string());
    Card card;
    std::string line;
    int lineNumber = 0;
    while (std::getline(in, line)) {
        ++lineNumber;
        // lineNumber counts blank and '#' lines too, so errors name the line as it stands in the
        // file.
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string path, date;
        std::uint64_t size = 0;
        if (!(fields >> path >> size)) throw CardError("manifest line " + std::to_string(lineNumber) + " is not 'FOLDER/NAME SIZE [DATE]'");
        fields >> date;
        // The split is at the first slash, so "a/b/c 5" makes folder "a" holding a file named
        // "b/c".
        const auto slash = path.find('/');
        if (slash == std::string::npos || slash == 0 || slash + 1 == path.size())
            throw CardError("manifest line " + std::to_string(lineNumber) + " has no FOLDER/NAME");
        CardFile f;
        f.name = path.substr(slash + 1);
        f.bodySize = size;
        // Without a date the capture time is noon of the folder name, and compactDate() falls back
        // when that name is not a date.
        f.captureDate = date.empty() ? compactDate(path.substr(0, slash), 12 * 3600) : date;
        card.addFile(card.folderNamed(path.substr(0, slash)), std::move(f));
    }
    return card;
}

void Card::addHostileNames() {
    CardFolder& folder = folders_.empty() ? folderNamed(dayName(0)) : folders_.front();
    for (const char* name : {"../x", "a/b", "../x.JPG", "a/b.JPG", "..", "/etc/passwd.JPG"}) {
        CardFile f;
        f.name = name;
        f.bodySize = 1000;
        f.captureDate = compactDate(folder.name, 9 * 3600);
        // The format is set here because names such as ".." have no extension and would otherwise
        // get Undefined.
        f.format = ptpip::fmt::ExifJpeg;
        addFile(folder, std::move(f));
    }
    // A right-to-left override: drawn as it would take effect, this video
    // reads "VID4PM.jpg". The name's UTF-8 bytes travel as they are.
    CardFile video;
    video.name = "VID\xE2\x80\xAEgpj.MP4";
    video.bodySize = 1000;
    video.captureDate = compactDate(folder.name, 9 * 3600 + 60);
    video.format = ptpip::fmt::Mpeg4;
    addFile(folder, std::move(video));
}

void Card::misreportSizes(std::uint64_t extra) {
    // Only the claimed size changes; read() still stops at bodySize, so a transfer gets fewer
    // bytes than announced.
    for (auto& f : files_) f.reportedSize = f.bodySize + extra;
}

const CardFolder* Card::folder(std::uint32_t handle) const {
    // The lower-bound check comes first so the unsigned subtraction cannot wrap.
    if (handle < kFirstFolderHandle || handle - kFirstFolderHandle >= folders_.size()) return nullptr;
    return &folders_[handle - kFirstFolderHandle];
}

const CardFile* Card::file(std::uint32_t handle) const {
    if (handle == 0 || handle > files_.size()) return nullptr;
    return &files_[handle - 1];
}

std::size_t Card::read(const CardFile& file, std::uint64_t offset, std::span<std::uint8_t> out) const {
    if (offset >= file.bodySize) return 0;
    // Clamped to the bytes left: a 100-byte body read at 90 into 32 bytes gives n = 10.
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), file.bodySize - offset));
    if (!file.path) {
        generateBody(file.name, offset, out.first(n));
        return n;
    }
    // The file is opened on each call, and pread takes its own offset, so concurrent reads share
    // no file position.
    const int fd = ::open(file.path->c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw CardError("cannot open " + file.path->string());
    std::size_t done = 0;
    while (done < n) {
        const ssize_t r = ::pread(fd, out.data() + done, n - done, static_cast<off_t>(offset + done));
        if (r <= 0) break;
        done += static_cast<std::size_t>(r);
    }
    ::close(fd);
    // Ending early, on end of file or on an error, is reported as a short read rather than
    // returned as a smaller count.
    if (done != n) throw CardError("short read of " + file.path->string());
    return n;
}

// Folders are created as needed, and the stream is checked only after the whole file is written.
void Card::exportTo(const std::filesystem::path& dir) const {
    namespace fs = std::filesystem;
    std::vector<std::uint8_t> buffer(1 << 20);
    for (const auto& folder : folders_) {
        const fs::path folderPath = dir / folder.name;
        fs::create_directories(folderPath);
        for (auto handle : folder.files) {
            const CardFile& f = files_[handle - 1];
            // Names that would leave the folder are not exported.
            if (f.name.find('/') != std::string::npos || f.name == "." || f.name == "..") continue;
            std::ofstream out(folderPath / f.name, std::ios::binary | std::ios::trunc);
            // read() returns at least one byte while off is below bodySize, so the loop always
            // moves forward.
            for (std::uint64_t off = 0; off < f.bodySize;) {
                const std::size_t n = read(f, off, buffer);
                out.write(reinterpret_cast<const char*>(buffer.data()), static_cast<std::streamsize>(n));
                off += n;
            }
            if (!out) throw CardError("cannot write " + (folderPath / f.name).string());
        }
    }
}

} // namespace camsim
