/*
 * Finds cameras on the local network by SSDP. search() sends the same M-SEARCH datagram twice to
 * the configured destination and listens until a deadline. For the first valid 200 reply from each
 * responder, it fetches the LOCATION description over plain http, but only when that URL names the
 * responder itself. All fetches run at once on one curl multi handle, which is polled together
 * with the UDP socket so that replies and transfers move on in the same loop. When the listen time
 * ends, the finished bodies go through identify(), and the cameras it accepts are returned once
 * per address.
 */
#include "plugins/ptp-ip/SsdpCameraFinder.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <curl/curl.h>
#include <pugixml.hpp>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <set>
#include <thread>

namespace ptpip::plugin {

namespace {

// The most bytes one description body may hold; collect() aborts a transfer that would go past it.
constexpr std::size_t kMaxDescriptionBytes = 256 * 1024;
// Pause between the two identical search sends, so that one lost datagram does not hide every
// camera.
constexpr auto kResendGap = std::chrono::milliseconds(150);

// Converts byte by byte through unsigned char, because passing a negative char to toupper is
// undefined behaviour.
std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Strips spaces and tabs at both ends and also a carriage return at the end, so " a\r" becomes
// "a".
std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// Owns one IPv4 UDP socket; fd_ is negative when socket() failed, which search() checks before
// using it.
class Socket {
public:
    Socket() : fd_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP)) {}
    ~Socket() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

// curl write callback. Returning fewer bytes than were offered makes curl fail the transfer, so an
// oversized body never reaches finished(). For example, 200 KiB already held plus a 60 KiB chunk
// is more than 256 KiB, so the transfer aborts.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* user) {
    auto* body = static_cast<std::string*>(user);
    const std::size_t n = size * count;
    if (body->size() + n > kMaxDescriptionBytes)
        return 0; // aborts the transfer
    body->append(data, n);
    return n;
}

using Clock = std::chrono::steady_clock;
// Longest single wait in search()'s loop, so the deadline is checked again at least this often.
constexpr auto kPollSlice = std::chrono::milliseconds(100);

// The description fetches of one search: plain http, no redirects, no proxy,
// bounded bodies, all running at once on one curl multi handle, so that one
// silent responder costs no more time than many. Every transfer not done
// when the owner goes is abandoned.
class DescriptionFetches {
public:
    struct Fetched {
        std::string address;
        std::map<std::string, std::string> headers;
        std::string body;
    };

    // curl_multi_init may return null; callers must check usable() before start() or run().
    DescriptionFetches() : multi_(curl_multi_init()) {}
    // Only transfers still running are freed here; run() has already freed every completed one.
    ~DescriptionFetches() {
        for (auto& fetch : running_) {
            curl_multi_remove_handle(multi_, fetch->easy);
            curl_easy_cleanup(fetch->easy);
        }
        if (multi_ != nullptr)
            curl_multi_cleanup(multi_);
    }
    DescriptionFetches(const DescriptionFetches&) = delete;
    DescriptionFetches& operator=(const DescriptionFetches&) = delete;

    bool usable() const { return multi_ != nullptr; }

    void start(std::string address, std::map<std::string, std::string> headers, const std::string& url,
               std::chrono::milliseconds timeout) {
        // Address and headers are stored with the transfer so that they come back paired with its
        // body.
        auto fetch = std::make_unique<Running>();
        fetch->result.address = std::move(address);
        fetch->result.headers = std::move(headers);
        fetch->easy = curl_easy_init();
        // If no easy handle can be made, the fetch is dropped without a trace.
        if (fetch->easy == nullptr)
            return;
        CURL* easy = fetch->easy;
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        // Allows http only, never follows redirects and bypasses any proxy, so the request goes
        // only to the URL given.
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http");
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_NOPROXY, "*");
        // The timeout is raised to at least 1 ms because 0 would mean no timeout at all to curl.
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<long long>(1, timeout.count())));
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, collect);
        // The body pointer targets the Running object behind a unique_ptr, so it stays valid while
        // running_ grows or shifts.
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &fetch->result.body);
        if (curl_multi_add_handle(multi_, easy) != CURLM_OK) {
            curl_easy_cleanup(easy);
            return;
        }
        running_.push_back(std::move(fetch));
    }

    // Moves the transfers on, waiting at most `wait` for them or for `fd`;
    // true when `fd` has something to read.
    bool run(int fd, std::chrono::milliseconds wait) {
        // The socket is added as an extra wait descriptor; its revents field tells the caller
        // whether a datagram is waiting.
        curl_waitfd extra{fd, CURL_WAIT_POLLIN, 0};
        if (curl_multi_poll(multi_, &extra, 1, static_cast<int>(std::max<long long>(1, wait.count())), nullptr) !=
            CURLM_OK)
            extra.revents = CURL_WAIT_POLLIN;  // look at the socket anyway
        int active = 0;
        curl_multi_perform(multi_, &active);
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            CURL* easy = message->easy_handle;
            long status = 0;
            curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
            // A transfer counts only if it completed and got a 2xx status; any other outcome is
            // discarded.
            const bool ok = message->data.result == CURLE_OK && status >= 200 && status <= 299;
            const auto at = std::find_if(running_.begin(), running_.end(),
                                         [easy](const auto& fetch) { return fetch->easy == easy; });
            curl_multi_remove_handle(multi_, easy);
            curl_easy_cleanup(easy);
            if (at == running_.end())
                continue;
            if (ok)
                finished_.push_back(std::move((*at)->result));
            running_.erase(at);
        }
        return (extra.revents & CURL_WAIT_POLLIN) != 0;
    }

    const std::vector<Fetched>& finished() const { return finished_; }

private:
    struct Running {
        CURL* easy = nullptr;
        Fetched result;
    };

    CURLM* multi_;
    std::vector<std::unique_ptr<Running>> running_;
    std::vector<Fetched> finished_;
};

// A missing child, or one that is empty after trimming, gives nullopt, so identify() can fall back
// with value_or.
std::optional<std::string> childText(const pugi::xml_node& device, const char* name) {
    const auto node = device.child(name);
    if (!node)
        return std::nullopt;
    std::string value(trim(node.text().as_string()));
    if (value.empty())
        return std::nullopt;
    return value;
}

} // namespace

SsdpCameraFinder::SsdpCameraFinder(SsdpDestination destination, std::chrono::milliseconds descriptionTimeout)
    : destination_(std::move(destination)), descriptionTimeout_(descriptionTimeout) {}

SsdpDestination SsdpCameraFinder::destinationFromEnvironment() {
    SsdpDestination destination;
    const char* value = std::getenv("DODIZ_PTPIP_SSDP_TARGET");
    if (value == nullptr)
        return destination;
    const std::string_view text(value);
    const auto colon = text.rfind(':');
    if (colon == std::string_view::npos)
        return destination;
    const std::string address(text.substr(0, colon));
    const int port = std::atoi(std::string(text.substr(colon + 1)).c_str());
    in_addr parsed{};
    if (port <= 0 || port > 65535 || ::inet_pton(AF_INET, address.c_str(), &parsed) != 1)
        return destination;
    return SsdpDestination{address, static_cast<std::uint16_t>(port)};
}

std::string SsdpCameraFinder::searchRequest(std::string_view searchTarget, int mx) {
    // The HOST header stays the standard multicast address even when the datagram is sent to
    // another destination.
    std::string request = "M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nMAN: \"ssdp:discover\"\r\n";
    request += "MX: " + std::to_string(mx) + "\r\n";
    request += "ST: " + std::string(searchTarget) + "\r\n\r\n";
    return request;
}

// Header names are trimmed and upper-cased and their values trimmed. A repeated header keeps its
// last value, and lines without a colon are skipped.
std::optional<std::map<std::string, std::string>> SsdpCameraFinder::parseReply(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    // Using <= means empty text still yields one empty line, which then fails the status-line
    // check.
    while (start <= text.size()) {
        const auto end = text.find('\n', start);
        std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    // The status line is compared upper-cased, so "http/1.1 200 ok" is accepted too.
    if (lines.empty() || upper(lines.front()).rfind("HTTP/1.1 200", 0) != 0)
        return std::nullopt;
    std::map<std::string, std::string> headers;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const auto colon = lines[i].find(':');
        if (colon == std::string_view::npos)
            continue;
        const std::string name = upper(trim(lines[i].substr(0, colon)));
        if (name.empty())
            continue;
        headers[name] = std::string(trim(lines[i].substr(colon + 1)));
    }
    return headers;
}

// Takes up to 36 characters after "uuid:" in lower case and splits them at dashes, dropping empty
// groups. It requires five groups with a 12-character last group. For example,
// "uuid:00000000-0000-0000-0000-0a1b2c3d4e5f::x" gives 0a:1b:2c:3d:4e:5f.
std::optional<std::array<std::uint8_t, 6>> SsdpCameraFinder::macFromUsn(std::string_view usn) {
    const std::string text = lower(usn);
    const auto at = text.find("uuid:");
    if (at == std::string::npos)
        return std::nullopt;
    const std::string uuid = text.substr(at + 5, 36);
    std::vector<std::string> groups;
    std::size_t start = 0;
    while (start <= uuid.size()) {
        const auto dash = uuid.find('-', start);
        std::string group = uuid.substr(start, dash == std::string::npos ? std::string::npos : dash - start);
        if (!group.empty())
            groups.push_back(group);
        if (dash == std::string::npos)
            break;
        start = dash + 1;
    }
    if (groups.size() != 5 || groups[4].size() != 12)
        return std::nullopt;
    std::array<std::uint8_t, 6> mac{};
    for (std::size_t i = 0; i < 6; ++i) {
        const std::string pair = groups[4].substr(2 * i, 2);
        // Each pair is checked first because strtoul would silently stop at a non-hex character.
        if (!std::isxdigit(static_cast<unsigned char>(pair[0])) || !std::isxdigit(static_cast<unsigned char>(pair[1])))
            return std::nullopt;
        mac[i] = static_cast<std::uint8_t>(std::strtoul(pair.c_str(), nullptr, 16));
    }
    return mac;
}

DeviceDescription SsdpCameraFinder::parseDescription(std::string_view xml) {
    DeviceDescription description;
    pugi::xml_document document;
    // Default parsing expands no entities beyond the predefined ones and
    // fetches nothing.
    if (!document.load_buffer(xml.data(), xml.size(), pugi::parse_default & ~pugi::parse_doctype))
        return description;
    // Only a device directly under root is read; otherwise every field stays empty.
    const pugi::xml_node device = document.child("root").child("device");
    if (!device)
        return description;
    description.friendlyName = childText(device, "friendlyName");
    description.manufacturer = childText(device, "manufacturer");
    description.modelName = childText(device, "modelName");
    description.udn = childText(device, "UDN");
    return description;
}

std::optional<std::string> SsdpCameraFinder::sameHostLocation(std::string_view location, std::string_view responder) {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), curl_url_cleanup);
    if (!url || curl_url_set(url.get(), CURLUPART_URL, std::string(location).c_str(), 0) != CURLUE_OK)
        return std::nullopt;
    const auto part = [&](CURLUPart which) -> std::optional<std::string> {
        char* text = nullptr;
        if (curl_url_get(url.get(), which, &text, 0) != CURLUE_OK || text == nullptr)
            return std::nullopt;
        std::string value(text);
        curl_free(text);
        return value;
    };
    if (lower(part(CURLUPART_SCHEME).value_or("")) != "http" || part(CURLUPART_HOST) != std::string(responder) ||
        part(CURLUPART_USER))
        return std::nullopt;
    return part(CURLUPART_URL);
}

std::optional<FoundCamera> SsdpCameraFinder::identify(const std::string& address,
                                                      const std::map<std::string, std::string>& headers,
                                                      std::string_view descriptionXml) {
    const DeviceDescription description = parseDescription(descriptionXml);
    // The manufacturer must contain the expected vendor text, compared in lower case.
    if (!description.manufacturer || lower(*description.manufacturer).find("vuva") == std::string::npos)
        return std::nullopt;
    if (!description.modelName && !description.friendlyName)
        return std::nullopt;
    const auto usn = headers.find("USN");
    const auto mac = usn == headers.end() ? std::nullopt : macFromUsn(usn->second);
    if (!mac)
        return std::nullopt;
    in_addr parsed{};
    if (::inet_pton(AF_INET, address.c_str(), &parsed) != 1)
        return std::nullopt;
    FoundCamera camera;
    camera.address = address;
    camera.ipv4 = parsed.s_addr; // network order: first octet in the lowest byte
    camera.mac = *mac;
    // The check above guarantees friendlyName is set whenever modelName is missing, so this
    // dereference has a value.
    camera.modelName = description.modelName.value_or(*description.friendlyName);
    camera.friendlyName = description.friendlyName.value_or(camera.modelName);
    camera.udn = description.udn.value_or("");
    return camera;
}

std::vector<FoundCamera> SsdpCameraFinder::search(std::chrono::milliseconds listen) const {
    const auto searchStart = Clock::now();
    // The socket is never bound explicitly, so replies arrive on the port the kernel picks at the
    // first sendto.
    Socket socket;
    if (socket.fd() < 0)
        return {};
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(destination_.port);
    if (::inet_pton(AF_INET, destination_.address.c_str(), &target.sin_addr) != 1)
        return {};
    const std::string request = searchRequest(kVendorSearchTarget, 2);
    auto send = [&] {
        return ::sendto(socket.fd(), request.data(), request.size(), 0, reinterpret_cast<const sockaddr*>(&target),
                        sizeof target) >= 0;
    };
    // Only the first send has to succeed; the result of the resend is ignored.
    if (!send())
        return {};
    std::this_thread::sleep_for(kResendGap);
    send();

    DescriptionFetches fetches;
    if (!fetches.usable())
        return {};
    std::set<std::string> responders;
    std::vector<char> buffer(8192);
    // The deadline counts from searchStart, so the resend pause uses up part of the listen time.
    const auto deadline = searchStart + listen;
    // Takes the replies waiting on the socket; a new responder's description
    // is fetched at once, from the responder only.
    const auto takeReplies = [&] {
        // Drains the socket without blocking until recvfrom fails, which it does when no datagram
        // is left.
        for (;;) {
            sockaddr_in from{};
            socklen_t fromLength = sizeof from;
            const auto n = ::recvfrom(socket.fd(), buffer.data(), buffer.size(), MSG_DONTWAIT,
                                      reinterpret_cast<sockaddr*>(&from), &fromLength);
            if (n < 0)
                return;
            char text[INET_ADDRSTRLEN] = {};
            if (n == 0 || ::inet_ntop(AF_INET, &from.sin_addr, text, sizeof text) == nullptr)
                continue;
            auto headers = parseReply(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
            // A responder is recorded only once it sends a valid reply, so a bad first datagram
            // does not block a later good one. Responders past kMaxResponders are ignored.
            if (!headers || responders.count(text) || responders.size() >= kMaxResponders)
                continue;
            responders.insert(text);  // one reply per responder: the first
            const auto location = headers->find("LOCATION");
            const auto url = location == headers->end() ? std::nullopt : sameHostLocation(location->second, text);
            // Each fetch gets the smaller of descriptionTimeout_ and the time left; with a 3000 ms
            // timeout and 800 ms left, it gets 800 ms.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (url && left.count() > 0)
                fetches.start(text, std::move(*headers), *url, std::min(descriptionTimeout_, left));
        }
    };
    // Fetches still running when the deadline passes are abandoned when fetches goes out of scope.
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            break;
        if (fetches.run(socket.fd(), std::min(left, kPollSlice)))
            takeReplies();
    }

    std::map<std::string, FoundCamera> byAddress;
    for (const auto& fetched : fetches.finished())
        if (auto camera = identify(fetched.address, fetched.headers, fetched.body))
            byAddress.emplace(fetched.address, std::move(*camera));
    std::vector<FoundCamera> cameras;
    for (auto& [address, camera] : byAddress)
        cameras.push_back(std::move(camera));
    return cameras;
}

} // namespace ptpip::plugin
