/*
 * Builds requests against a configured base address and runs them through URLSession, turning
 * answers into decoded values or BackendError cases. makeRequest splits or takes path segments,
 * percent-encodes each and joins them after the base's own path while keeping its query, then adds
 * identity headers and an optional bearer token. performDecoding runs a plain or file-upload
 * request on a fresh session, maps cancellation, transport failure, non-2xx status and unreadable
 * bodies to distinct errors, and logs each outcome with the elapsed time. submitDiagnostics checks
 * the archive's size, announces the upload with a POST that returns a ticket, then PUTs the
 * archive using the ticket's id and token, retrying once after a transport failure.
 */
#include "TavoBackend/BackendClient.hpp"

#include "TavoBackend/TavoBackendLog.hpp"
#include "TavoBackend/URLSession.hpp"
#include "TavoLogging/AppLogger.hpp"
#include "TavoLogging/Duration.hpp"
#include "TavoRuntime/JSONCoding.hpp"

#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <system_error>

namespace tavo {

namespace {

// Function labels given to the log lines, not called anywhere.
constexpr const char* kPerformFunction = "perform(_:uploading:)";
constexpr const char* kSubmitFunction = "submitDiagnostics(archive:description:email:device:)";
// Default timeout of 30 s for every request; the archive upload raises it to 5 minutes.
constexpr std::chrono::milliseconds kRequestTimeout{30'000};
constexpr std::chrono::milliseconds kArchiveUploadTimeout{300'000};

// ---------------------------------------------------------------------------
// Addresses

bool isUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

// One path segment: everything but the unreserved characters is
// percent-encoded, and a segment of only dots is encoded whole so that it
// stays a name rather than a step up or a no-op.
std::string encodedSegment(std::string_view segment) {
    static constexpr char hex[] = "0123456789ABCDEF";
    // An empty segment is not "only dots"; "a.b" keeps its dot, while ".." becomes "%2E%2E".
    const bool onlyDots = !segment.empty() && segment.find_first_not_of('.') == std::string_view::npos;
    std::string encoded;
    for (const char ch : segment) {
        const auto c = static_cast<unsigned char>(ch);
        if (isUnreserved(c) && !(onlyDots && c == '.')) {
            encoded.push_back(ch);
        } else {
            encoded.push_back('%');
            encoded.push_back(hex[c >> 4]);
            encoded.push_back(hex[c & 0x0F]);
        }
    }
    return encoded;
}

// Empty segments are dropped, so "/v1//diagnostics/" gives segments v1 and diagnostics with
// isDirectory true; an empty path gives no segments.
BackendClient::PathComponents splitPath(std::string_view path) {
    BackendClient::PathComponents components;
    components.isDirectory = !path.empty() && path.back() == '/';
    std::size_t start = 0;
    // Loops while start ≤ size so the last segment, which has no slash after it, is still taken;
    // for "a/" the pass at start 2 finds end 2, adds nothing and stops.
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        if (end > start) components.segments.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return components;
}

struct URLHandleDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// Answers nullopt when the part is absent or cannot be read; the string libcurl allocates is
// copied and then freed.
std::optional<std::string> urlPart(CURLU* url, CURLUPart part) {
    char* value = nullptr;
    if (curl_url_get(url, part, &value, 0) != CURLUE_OK || value == nullptr) return std::nullopt;
    std::string result(value);
    curl_free(value);
    return result;
}

// The base address with the segments appended after its own path; the base's
// query, if any, is kept. The path is put together here rather than handed to
// the URL parser, which would rewrite its escapes.
std::optional<std::string> appendingPathComponents(const std::string& baseURL, const BackendClient::PathComponents& path) {
    std::unique_ptr<CURLU, URLHandleDeleter> url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, baseURL.c_str(), 0) != CURLUE_OK) return std::nullopt;
    // A base path of "/api/" is stripped to "/api", and segments v1 and diagnostics make
    // "/api/v1/diagnostics"; an empty base path with no segments becomes "/".
    std::string fullPath = urlPart(url.get(), CURLUPART_PATH).value_or("");
    const std::optional<std::string> query = urlPart(url.get(), CURLUPART_QUERY);
    while (!fullPath.empty() && fullPath.back() == '/') fullPath.pop_back();
    for (const auto& segment : path.segments) fullPath += "/" + encodedSegment(segment);
    if (path.isDirectory || fullPath.empty()) fullPath += "/";

    // The address up to its path: scheme, credentials, host and port as the parser wrote them.
    if (curl_url_set(url.get(), CURLUPART_PATH, "/", 0) != CURLUE_OK ||
        curl_url_set(url.get(), CURLUPART_QUERY, nullptr, 0) != CURLUE_OK ||
        curl_url_set(url.get(), CURLUPART_FRAGMENT, nullptr, 0) != CURLUE_OK) {
        return std::nullopt;
    }
    std::optional<std::string> origin = urlPart(url.get(), CURLUPART_URL);
    if (!origin || origin->empty() || origin->back() != '/') return std::nullopt;
    origin->pop_back();
    std::string result = *origin + fullPath;
    // The base's query is added back after the new path; any fragment is dropped.
    if (query) result += "?" + *query;
    return result;
}

// ---------------------------------------------------------------------------
// The two steps of a diagnostic upload

// The service's answer to the announcement of an upload.
struct DiagnosticTicket {
    // Placed as one encoded path segment of the upload address.
    std::string id;
    // Only logged, to name the archive when its upload is retried.
    std::string reference;
    // Sent as the bearer token of the archive upload.
    std::string uploadToken;
};

// A token goes into a header line; control characters could end that line
// and add headers of the service's choosing.
bool isHeaderSafe(std::string_view text) {
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        // Tab is allowed; the other C0 controls and DEL are refused, while bytes of 0x80 and above
        // pass.
        if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
    }
    return true;
}

}  // namespace

template <>
struct JSONCoding<DiagnosticTicket> {
    static constexpr std::string_view typeName = "DiagnosticTicket";
    static DiagnosticTicket decode(const Decoder& decoder) {
        const RecordDecoder record = decoder.record(typeName);
        DiagnosticTicket ticket{
            record.decode<std::string>("id"),
            record.decode<std::string>("reference"),
            record.decode<std::string>("uploadToken"),
        };
        // An unsafe token fails decoding as corrupted data at the uploadToken member, which
        // performDecoding turns into invalidResponse.
        if (!isHeaderSafe(ticket.uploadToken)) {
            throw record.member("uploadToken").dataCorrupted("The upload token holds control characters.");
        }
        return ticket;
    }
};

// ---------------------------------------------------------------------------

BackendClient::BackendClient(BackendConfiguration configuration, ClientIdentity identity,
                             SessionConfigurationFactory sessionConfiguration)
    : configuration(std::move(configuration)),
      identity(std::move(identity)),
      sessionConfiguration(std::move(sessionConfiguration)) {}

URLRequest BackendClient::makeRequest(std::string_view path, std::string_view method,
                                      const std::optional<std::string>& token) const {
    // The text form is split on slashes, so a slash can never end up inside a segment.
    return makeRequest(splitPath(path), method, token);
}

URLRequest BackendClient::makeRequest(const PathComponents& path, std::string_view method,
                                      const std::optional<std::string>& token) const {
    URLRequest request;
    // Left empty when the base address cannot be parsed; performDecoding then labels its logs with
    // "?".
    request.url = appendingPathComponents(configuration.baseURL, path);
    request.httpMethod = std::string(method);
    request.timeoutInterval = kRequestTimeout;
    request.setValue("application/json", "Accept");
    request.setValue(identity.bundleID, configuration.headerPrefix + "-Bundle-ID");
    request.setValue(identity.version, configuration.headerPrefix + "-App-Version");
    request.setValue(identity.build, configuration.headerPrefix + "-Build");
    // Any channel other than direct is reported as "app-store".
    request.setValue(std::string(identity.channel == DistributionChannel::direct ? "direct" : "app-store"),
                     configuration.headerPrefix + "-Distribution");
    if (token) request.setValue("Bearer " + *token, "Authorization");
    return request;
}

void BackendClient::performDecoding(const URLRequest& request, const std::optional<std::filesystem::path>& uploading,
                                    std::stop_token stop, const std::function<void(std::string_view)>& decode) const {
    const std::string method = request.httpMethod.value_or("GET");
    // Labels log lines as method and path; "?" stands for a missing or unreadable address.
    std::string path = "?";
    if (request.url) path = URLSession::pathOf(*request.url).value_or("?");
    const std::string label = method + " " + path;

    // Each call makes its own session, ephemeral unless a factory was given.
    const URLSession session(sessionConfiguration ? sessionConfiguration() : URLSessionConfiguration::ephemeral());
    const auto start = std::chrono::steady_clock::now();
    const auto elapsed = [&start] { return logDescription(std::chrono::steady_clock::now() - start); };
    TAVO_LOG_DEBUG(backendLog(), kPerformFunction, label + " started");

    const URLSession::Result result =
        uploading ? session.upload(request, *uploading, std::move(stop)) : session.data(request, std::move(stop));

    // Cancellation is logged at info level and raises cancelled; every other failure raises
    // transport, which submitDiagnostics alone retries.
    if (const auto* failure = std::get_if<URLSession::Failure>(&result)) {
        if (failure->reason == URLSession::Failure::Reason::cancelled) {
            TAVO_LOG_INFO(backendLog(), kPerformFunction, label + " cancelled after " + elapsed());
            throw BackendError::cancelled();
        }
        TAVO_LOG_WARNING(backendLog(), kPerformFunction,
                         label + " got no answer after " + elapsed() + ": " + failure->description);
        throw BackendError::transport(failure->description);
    }

    const auto& answer = std::get<URLSession::Answer>(result);
    const std::string status = std::to_string(answer.statusCode);
    const std::string byteCount = std::to_string(answer.body.size());
    // Only 2xx passes; a 304, for example, is refused as a status error.
    if (answer.statusCode < 200 || answer.statusCode > 299) {
        TAVO_LOG_WARNING(backendLog(), kPerformFunction, label + " refused: HTTP " + status + " after " + elapsed());
        throw BackendError::status(answer.statusCode);
    }
    // Any std::exception from decode becomes invalidResponse; its message survives only in the
    // log.
    try {
        decode(answer.body);
    } catch (const std::exception& decodingError) {
        TAVO_LOG_ERROR(backendLog(), kPerformFunction,
                       label + " answered HTTP " + status + " with " + byteCount +
                           " bytes this version cannot read: " + decodingError.what());
        throw BackendError::invalidResponse();
    }
    TAVO_LOG_INFO(backendLog(), kPerformFunction,
                  label + " finished: HTTP " + status + ", " + byteCount + " bytes, " + elapsed());
}

DiagnosticReceipt BackendClient::submitDiagnostics(const std::filesystem::path& archive, const std::string& description,
                                                   const std::string& email, const DeviceDescription& device,
                                                   std::stop_token stop) const {
    std::error_code statusError;
    const auto fileStatus = std::filesystem::status(archive, statusError);
    // A missing archive is refused before any request; other status errors or a non-regular file
    // leave the size at 0, which is then judged against the bounds like any other size.
    if (fileStatus.type() == std::filesystem::file_type::not_found) throw BackendError::archiveMissing();
    std::int64_t size = 0;
    if (!statusError && std::filesystem::is_regular_file(fileStatus)) {
        std::error_code sizeError;
        const auto bytes = std::filesystem::file_size(archive, sizeError);
        if (!sizeError) size = static_cast<std::int64_t>(bytes);
    }
    // An archive outside the allowed sizes raises status 413 locally without contacting the
    // service.
    if (size < minimumArchiveBytes || size > maximumArchiveBytes) throw BackendError::status(413);

    // The announcement carries no token; the service's ticket supplies the one for the upload.
    URLRequest announcement = makeRequest("v1/diagnostics", "POST", std::nullopt);
    nlohmann::ordered_json body;
    body["deviceID"] = device.id;
    body["model"] = device.model;
    body["osVersion"] = device.osVersion;
    body["description"] = description;
    body["email"] = email;
    body["bytes"] = size;
    announcement.httpBody = body.dump();
    announcement.setValue("application/json", "Content-Type");
    const auto ticket = perform<DiagnosticTicket>(announcement, std::nullopt, stop);

    // Built from components so ticket.id stays one segment; a slash in it becomes %2F rather than
    // a step in the path.
    URLRequest upload = makeRequest(PathComponents{{"v1", "diagnostics", ticket.id, "archive"}, false}, "PUT",
                                    ticket.uploadToken);
    upload.timeoutInterval = kArchiveUploadTimeout;
    upload.setValue("application/zip", "Content-Type");
    try {
        return perform<DiagnosticReceipt>(upload, archive, stop);
    } catch (const BackendError& error) {
        // Only transport failures, where no answer came back, are retried; status, cancellation
        // and decoding errors are rethrown at once.
        if (error.caseOf() != BackendError::Case::transport) throw;
        TAVO_LOG_WARNING(backendLog(), kSubmitFunction,
                         "Diagnostic archive " + ticket.reference + " upload failed before an answer (" + error.message() +
                             "); trying once more");
    }
    // The single second attempt; its errors reach the caller unchanged.
    return perform<DiagnosticReceipt>(upload, archive, stop);
}

}  // namespace tavo
