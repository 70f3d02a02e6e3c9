/*
 * Fetches a UPnP device description over HTTP with libcurl and reads five identifying elements
 * from it by plain text search. fetch first checks that the URL's scheme is http and its host is
 * the responder. It then runs one transfer with no redirects and no proxy, under a time limit and
 * a body cap that both libcurl and the collect callback enforce. Only a 2xx, UTF-8 body reaches
 * parse, which calls value once per element. Each failure is logged as a warning and gives
 * nullopt; a success is logged at debug level with the fields found.
 */
#include "NetworkDiscovery/UPnPDeviceDescription.hpp"

#include "NetworkDiscovery/DiscoveryLog.hpp"
#include "TavoLogging/Duration.hpp"
#include "TavoRuntime/Hasher.hpp"
#include "TavoRuntime/UnicodeText.hpp"

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>

namespace tavo {

namespace {

constexpr const char* kFetch = "fetch(from:timeout:)";

// Passed to collect as its write data; tooLong records that the callback stopped the transfer, so
// the failure reason can name the size limit.
struct Body {
    std::string bytes;
    bool tooLong = false;
};

// libcurl write callback receiving size * count bytes; returning fewer than it was given makes
// libcurl end the transfer with a write error. With 65,000 bytes already held, a 1,000-byte chunk
// would pass 65,536 and stop it.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* context) {
    auto* body = static_cast<Body*>(context);
    const std::size_t length = size * count;
    if (body->bytes.size() + length > UPnPDeviceDescription::maxBodyBytes) {
        body->tooLong = true;
        return 0;  // aborts the transfer
    }
    body->bytes.append(data, length);
    return length;
}

struct URLParts {
    std::string scheme;
    std::string host;
};

// Nullopt when libcurl cannot parse the URL or it lacks a scheme or host. Each part is copied into
// a std::string before curl_free.
std::optional<URLParts> partsOf(const std::string& url) {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle(curl_url(), curl_url_cleanup);
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return std::nullopt;
    URLParts parts;
    char* text = nullptr;
    if (curl_url_get(handle.get(), CURLUPART_SCHEME, &text, 0) != CURLUE_OK) return std::nullopt;
    parts.scheme = text;
    curl_free(text);
    text = nullptr;
    if (curl_url_get(handle.get(), CURLUPART_HOST, &text, 0) != CURLUE_OK) return std::nullopt;
    parts.host = text;
    curl_free(text);
    return parts;
}

// curl_global_init must run before any easy handle exists; call_once runs it a single time even
// when several fetches start together.
void initialiseCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

std::optional<std::string> UPnPDeviceDescription::value(std::string_view element, std::string_view document) {
    const std::string plainOpening = "<" + std::string(element) + ">";
    const std::string prefixedOpening = ":" + std::string(element) + ">";
    std::size_t position = 0;
    for (;;) {
        // The unprefixed tag is searched first; only when none remains after position is the
        // prefixed form, such as "<dev:friendlyName>", tried.
        std::size_t found = document.find(plainOpening, position);
        std::size_t contentStart = 0;
        if (found != std::string_view::npos) {
            contentStart = found + plainOpening.size();
        } else {
            found = document.find(prefixedOpening, position);
            if (found == std::string_view::npos) return std::nullopt;
            contentStart = found + prefixedOpening.size();
        }
        // The next search starts past this opening tag, so a rejected match moves forward instead
        // of repeating.
        position = contentStart;
        // The content ends at the first "</" of any element, so markup nested inside the element
        // makes the closing-name check fail and the search moves on.
        const auto closingStart = document.find("</", contentStart);
        if (closingStart == std::string_view::npos) continue;
        const auto closingEnd = document.find('>', closingStart + 2);
        if (closingEnd == std::string_view::npos) continue;
        const auto closingName = document.substr(closingStart + 2, closingEnd - closingStart - 2);
        // The closing name need only end with the element, so "</dev:modelName>" closes
        // "modelName". "<modelName> X1 </modelName>" yields "X1".
        if (closingName.size() < element.size() || closingName.substr(closingName.size() - element.size()) != element) continue;
        // Unicode white space and line breaks, not only ASCII: devices pad
        // values with no-break or ideographic spaces and line separators.
        const auto content = trimmingWhitespaceAndNewlines(document.substr(contentStart, closingStart - contentStart));
        // An empty or all-space value ends the search with nullopt; later occurrences are not
        // examined.
        if (content.empty()) return std::nullopt;
        return std::string(content);
    }
}

UPnPDeviceDescription UPnPDeviceDescription::parse(std::string_view document) {
    // Each element is searched for across the whole document on its own, so the first match of
    // each counts, whatever order the elements appear in.
    return {value("friendlyName", document), value("manufacturer", document), value("modelName", document),
            value("modelDescription", document), value("UDN", document)};
}

std::optional<UPnPDeviceDescription> UPnPDeviceDescription::fetch(const std::string& url, double timeout,
                                                                  const std::string& responderAddress) {
    const auto& logger = discovery::ssdpLogger();
    // NaN or infinity becomes one hour, and negative values become zero. This one figure serves
    // both the log and libcurl's limit.
    const double seconds = std::isfinite(timeout) ? std::clamp(timeout, 0.0, 3600.0) : 3600.0;
    TAVO_LOG_DEBUG(logger, kFetch,
                   fmt::format("Fetching the device description at {}, timeout {} s", url, static_cast<long long>(seconds)));
    const auto start = std::chrono::steady_clock::now();

    const auto parts = partsOf(url);
    // The host is compared as text with the responder's address, so a host name, or any other
    // address, is refused even when it would reach the same device.
    if (!parts || parts->scheme != "http" || parts->host != responderAddress) {
        TAVO_LOG_WARNING(logger, kFetch,
                         fmt::format("Device description at {} could not be read: only an http address of the "
                                     "responder {} is fetched",
                                     url, responderAddress));
        return std::nullopt;
    }

    initialiseCurlOnce();
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) {
        TAVO_LOG_WARNING(logger, kFetch, fmt::format("Device description at {} could not be read: no HTTP client", url));
        return std::nullopt;
    }
    Body body;
    char errorText[CURL_ERROR_SIZE] = {};
    CURL* handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    // Restricting protocols to http keeps the transfer from using any other scheme.
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(handle, CURLOPT_PROXY, "");  // the responder is on the LAN: never through a proxy
    // NOSIGNAL stops libcurl from using signals for its timeouts, which it requires when transfers
    // run on several threads.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    // libcurl reads 0 as no limit, so the floor of 1 ms keeps a zero timeout bounded. A timeout of
    // 2.5 s becomes 2500 ms.
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max(1.0, seconds * 1000.0)));
    // This rejects a body whose announced length is too large before it is read; collect covers
    // bodies sent without a length.
    curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxBodyBytes));
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorText);

    const CURLcode result = curl_easy_perform(handle);
    if (result != CURLE_OK) {
        // An abort by collect surfaces only as a write error, so tooLong is checked to report the
        // size. Otherwise libcurl's detailed error text is preferred over its generic message.
        const std::string reason = body.tooLong || result == CURLE_FILESIZE_EXCEEDED
                                       ? fmt::format("the description is larger than {} bytes", maxBodyBytes)
                                       : (errorText[0] != '\0' ? std::string(errorText) : curl_easy_strerror(result));
        TAVO_LOG_WARNING(logger, kFetch, fmt::format("Device description at {} could not be read: {}", url, reason));
        return std::nullopt;
    }
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status > 299) {
        TAVO_LOG_WARNING(logger, kFetch, fmt::format("Device description at {} answered HTTP {}", url, status));
        return std::nullopt;
    }
    // The body must be valid UTF-8 before the text search runs on it.
    if (!isValidUTF8(body.bytes)) {
        TAVO_LOG_WARNING(logger, kFetch,
                         fmt::format("Device description at {} is not UTF-8 ({} bytes)", url, body.bytes.size()));
        return std::nullopt;
    }
    auto description = parse(body.bytes);
    auto orNone = [](const std::optional<std::string>& v) { return v ? *v : std::string("none"); };
    TAVO_LOG_DEBUG(logger, kFetch,
                   fmt::format("Device description at {}: friendly name {}, manufacturer {}, model {}, UDN {}, in {}",
                               parts->host, orNone(description.friendlyName), orNone(description.manufacturer),
                               orNone(description.modelName), orNone(description.udn),
                               logDescription(std::chrono::steady_clock::now() - start)));
    return description;
}

}  // namespace tavo

std::size_t std::hash<tavo::UPnPDeviceDescription>::operator()(const tavo::UPnPDeviceDescription& d) const noexcept {
    tavo::Hasher hasher;
    // Mixes all five fields in declaration order, the same fields the defaulted == compares.
    hasher.combine(d.friendlyName).combine(d.manufacturer).combine(d.modelName).combine(d.modelDescription).combine(d.udn);
    return hasher.finalize();
}
