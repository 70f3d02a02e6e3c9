/*
 * Runs each HTTPS request on a fresh libcurl easy handle driven by its own multi handle, so the
 * calling thread can check for cancellation and inactivity between transfer steps. data and upload
 * both go through run. run checks the request, opens any upload file, sets the protocol, TLS and
 * no-reuse options, builds the header list, and then alternates curl_multi_perform and
 * curl_multi_poll. The write and read callbacks share a TransferState with that loop: body gathers
 * the response, and readFailure records why a file read aborted. Handles, the header list and the
 * file are held in unique_ptrs, so every early return frees them.
 */
#include "TavoBackend/URLSession.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>

namespace tavo {

namespace {

using SteadyClock = std::chrono::steady_clock;

// call_once runs curl_global_init once per process, whichever thread and whichever caller, a
// session constructor or pathOf, reaches it first.
void initialiseCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct HeaderListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
struct URLDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using MultiHandle = std::unique_ptr<CURLM, MultiDeleter>;
using HeaderList = std::unique_ptr<curl_slist, HeaderListDeleter>;
using File = std::unique_ptr<std::FILE, FileCloser>;

// A header that would end the line early could smuggle another header or request.
bool isSendableHeaderText(const std::string& text) {
    // The explicit length of 3 is needed: built from the literal alone, the string would end at
    // the NUL and never test for it.
    return text.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
}

// "Name: value", or "Name;" for an empty value, which libcurl would otherwise drop.
std::string headerLine(const URLRequest::Header& header) {
    // Example: {"X-Build", ""} becomes "X-Build;", while {"Accept", "application/json"} becomes
    // "Accept: application/json".
    if (header.second.empty()) return header.first + ";";
    return header.first + ": " + header.second;
}

// On null the old list stays owned and is freed later. On success, release comes first because the
// returned head may be the very pointer already held, and reset would then free the list it keeps.
bool appendHeader(HeaderList& list, const std::string& line) {
    curl_slist* extended = curl_slist_append(list.get(), line.c_str());
    if (extended == nullptr) return false;
    (void)list.release();
    list.reset(extended);
    return true;
}

// The state the transfer callbacks share with the loop that drives them.
struct TransferState {
    // Response bytes in arrival order, moved into the Answer at the end.
    std::string body;
    // Not owned: run's File keeps it open for the transfer; null for data requests, where
    // readUpload is never installed.
    std::FILE* upload = nullptr;
    // Set only by readUpload, so that a read error is reported with its errno text rather than
    // libcurl's abort message.
    std::optional<std::string> readFailure;
};

// Returns exactly the byte count it was given; any other value would make libcurl end the transfer
// with a write error.
std::size_t collectBody(char* data, std::size_t size, std::size_t count, void* context) {
    auto* state = static_cast<TransferState*>(context);
    state->body.append(data, size * count);
    return size * count;
}

std::size_t readUpload(char* buffer, std::size_t size, std::size_t count, void* context) {
    auto* state = static_cast<TransferState*>(context);
    // A zero read with no stream error is end of file, which libcurl takes as the end of the body.
    const std::size_t read = std::fread(buffer, size, count, state->upload);
    if (read == 0 && std::ferror(state->upload) != 0) {
        // errno is read straight after fread, before another call can change it.
        state->readFailure = std::string("Could not read the file to upload: ") + std::strerror(errno);
        return CURL_READFUNC_ABORT;
    }
    return read;
}

URLSession::Failure failed(std::string description) {
    return {URLSession::Failure::Reason::failed, std::move(description)};
}

URLSession::Failure cancelled() {
    return {URLSession::Failure::Reason::cancelled, "The request was cancelled."};
}

}  // namespace

URLSession::URLSession(URLSessionConfiguration configuration) : configuration_(std::move(configuration)) {
    initialiseCurlOnce();
}

// No file, so run sends request.httpBody, if any.
URLSession::Result URLSession::data(const URLRequest& request, std::stop_token stop) const {
    return run(request, nullptr, std::move(stop));
}

URLSession::Result URLSession::upload(const URLRequest& request, const std::filesystem::path& file, std::stop_token stop) const {
    return run(request, &file, std::move(stop));
}

std::optional<std::string> URLSession::pathOf(const std::string& url) {
    initialiseCurlOnce();
    std::unique_ptr<CURLU, URLDeleter> handle(curl_url());
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return std::nullopt;
    char* path = nullptr;
    if (curl_url_get(handle.get(), CURLUPART_PATH, &path, 0) != CURLUE_OK || path == nullptr) return std::nullopt;
    std::string result(path);
    curl_free(path);
    return result;
}

URLSession::Result URLSession::run(const URLRequest& request, const std::filesystem::path* file, std::stop_token stop) const {
    // A stop that was already requested returns before any file, handle or connection exists.
    if (stop.stop_requested()) return cancelled();
    if (!request.url) return failed("The request has no address.");
    for (const auto& header : request.headers) {
        // Every header is checked before any setup, so a bad one fails without opening a file or a
        // connection; an empty name is refused too.
        if (!isSendableHeaderText(header.first) || !isSendableHeaderText(header.second) || header.first.empty()) {
            return failed("The request has a header that cannot be sent.");
        }
    }

    TransferState state;
    File uploadFile;
    curl_off_t uploadSize = 0;
    if (file != nullptr) {
        // Opened before the handles exist, so a missing file fails with fopen's errno text and no
        // connection is made.
        uploadFile.reset(std::fopen(file->c_str(), "rb"));
        if (!uploadFile) return failed("Could not open the file to upload: " + std::string(std::strerror(errno)));
        std::error_code sizeError;
        const auto size = std::filesystem::file_size(*file, sizeError);
        if (sizeError) return failed("Could not read the file to upload: " + sizeError.message());
        // The known size lets libcurl send a Content-Length instead of chunked encoding.
        uploadSize = static_cast<curl_off_t>(size);
        state.upload = uploadFile.get();
    }

    // Declared before the handles, which may write to it until they are cleaned up.
    char errorBuffer[CURL_ERROR_SIZE] = {};
    EasyHandle easy(curl_easy_init());
    MultiHandle multi(curl_multi_init());
    if (!easy || !multi) return failed("Could not start the transfer.");
    CURL* handle = easy.get();

    const std::string method = request.httpMethod.value_or("GET");
    // A zero or negative interval becomes 1 ms, because libcurl reads a connect time-out of 0 as
    // its built-in default. Example: 300 ms stays 300.
    const long timeoutMilliseconds = static_cast<long>(std::max<std::int64_t>(1, request.timeoutInterval.count()));

    curl_easy_setopt(handle, CURLOPT_URL, request.url->c_str());
    // libcurl writes its detailed message here; the message is preferred over curl_easy_strerror
    // when the transfer fails.
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorBuffer);
    // Keeps libcurl from using signals for its own time-outs while several threads run requests.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    // HTTPS only, and never anywhere else: no redirect is followed.
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    // Certificates and host names are always checked.
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    // TLS 1.2 is the lowest version accepted.
    curl_easy_setopt(handle, CURLOPT_SSLVERSION, CURL_SSLVERSION_TLSv1_2);
    if (configuration_.trustedCertificates) {
        // CAPATH is cleared so that only the given PEM file's authorities are trusted, not a
        // directory of certificates as well.
        curl_easy_setopt(handle, CURLOPT_CAINFO, configuration_.trustedCertificates->c_str());
        curl_easy_setopt(handle, CURLOPT_CAPATH, nullptr);
    }
    // Nothing of this request is kept for another: a fresh connection, closed
    // after use, no TLS session reuse, no cookies, no stored credentials.
    curl_easy_setopt(handle, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(handle, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_SESSIONID_CACHE, 0L);
    curl_easy_setopt(handle, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED));
    // Only the connect phase gets a libcurl time-out; inactivity after that is timed by the loop
    // below.
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, timeoutMilliseconds);

    HeaderList headers;
    bool headersBuilt = true;
    // headersBuilt short-circuits: after the first failed append, no further appends are tried,
    // and the request fails below.
    for (const auto& header : request.headers) headersBuilt = headersBuilt && appendHeader(headers, headerLine(header));
    // libcurl's own additions that the request did not ask for: a form content
    // type for a body, and a wait for "100 Continue" before an upload.
    if (!request.value("Content-Type")) headersBuilt = headersBuilt && appendHeader(headers, "Content-Type:");
    headersBuilt = headersBuilt && appendHeader(headers, "Expect:");
    if (!headersBuilt) return failed("Could not start the transfer.");
    // headers is declared before detach, so the list is destroyed only after the easy handle has
    // left the multi handle.
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());

    // An upload is a PUT unless another method is named. A GET without a body uses HTTPGET, and
    // HEAD asks for no body. Anything else, a GET with a body included, posts the body under the
    // named method. Example: "DELETE" without a body posts zero bytes as DELETE.
    if (file != nullptr) {
        curl_easy_setopt(handle, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(handle, CURLOPT_READFUNCTION, readUpload);
        curl_easy_setopt(handle, CURLOPT_READDATA, &state);
        curl_easy_setopt(handle, CURLOPT_INFILESIZE_LARGE, uploadSize);
        if (method != "PUT") curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, method.c_str());
    } else if (method == "GET" && !request.httpBody) {
        curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    } else if (method == "HEAD") {
        curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
    } else {
        const std::string& body = request.httpBody ? *request.httpBody : std::string();
        // The size is set before COPYPOSTFIELDS, so exactly that many bytes are copied, any NUL
        // inside the body included; the copy lets the temporary empty string end here.
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        curl_easy_setopt(handle, CURLOPT_COPYPOSTFIELDS, body.c_str());
        if (method != "POST") curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, method.c_str());
    }
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, collectBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &state);

    if (curl_multi_add_handle(multi.get(), handle) != CURLM_OK) return failed("Could not start the transfer.");
    // Removing the handle again before either is cleaned up is libcurl's required order.
    struct Detach {
        CURLM* multi;
        CURL* easy;
        ~Detach() { curl_multi_remove_handle(multi, easy); }
    } detach{multi.get(), handle};

    std::atomic<bool> stopRequested{false};
    // May run on the thread that calls request_stop; it only sets the flag and wakes
    // curl_multi_poll, and the loop's thread ends the transfer. If stop was already requested, it
    // runs here during construction.
    std::stop_callback onStop(stop, [&] {
        stopRequested = true;
        curl_multi_wakeup(multi.get());
    });

    // The time-out is one of inactivity: the request fails when nothing has
    // been sent or received for that long, however long the whole transfer takes.
    const auto timeout = std::chrono::milliseconds(timeoutMilliseconds);
    auto lastActivity = SteadyClock::now();
    // -1 never equals a byte count, so the first pass always records activity.
    curl_off_t lastCount = -1;
    int running = 1;
    while (running > 0) {
        // running reaches 0 once the transfer has ended, whether it succeeded or failed; the
        // outcome is read after the loop.
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK) return failed("The transfer failed.");
        if (running == 0) break;
        // Returning here destroys detach, the easy handle and the multi handle in that order,
        // which ends the transfer mid-flight.
        if (stopRequested) return cancelled();

        curl_off_t sent = 0, received = 0, headerBytes = 0;
        curl_easy_getinfo(handle, CURLINFO_SIZE_UPLOAD_T, &sent);
        curl_easy_getinfo(handle, CURLINFO_SIZE_DOWNLOAD_T, &received);
        long headerSize = 0;
        curl_easy_getinfo(handle, CURLINFO_HEADER_SIZE, &headerSize);
        headerBytes = headerSize;
        // Any change in bytes sent, body bytes received or header bytes counts as progress and
        // resets the idle clock.
        const curl_off_t count = sent + received + headerBytes;
        const auto now = SteadyClock::now();
        if (count != lastCount) {
            lastCount = count;
            lastActivity = now;
        }
        const auto idle = now - lastActivity;
        if (idle >= timeout) return failed("The request timed out.");

        const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(timeout - idle);
        // The wait is at most 200 ms, so a stop is noticed quickly, and at least 1 ms. Example:
        // with a 300 ms time-out and 120 ms idle, the remaining 180 ms gives a wait of 180; at 0
        // ms idle, 300 clamps to 200.
        const int wait = static_cast<int>(std::clamp<std::int64_t>(remaining.count(), 1, 200));
        // The poll returns early on socket activity or on the wakeup from the stop callback.
        if (curl_multi_poll(multi.get(), nullptr, 0, wait, nullptr) != CURLM_OK) return failed("The transfer failed.");
    }

    CURLcode outcome = CURLE_OK;
    int pending = 0;
    // Drains every message, but only this handle's DONE message sets the outcome; the outcome
    // stays CURLE_OK if none arrives.
    while (CURLMsg* message = curl_multi_info_read(multi.get(), &pending)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == handle) outcome = message->data.result;
    }
    // A stop that coincides with a failing transfer reports cancelled; a transfer that completed
    // despite a late stop still returns its answer.
    if (stopRequested && outcome != CURLE_OK) return cancelled();
    if (outcome != CURLE_OK) {
        // readFailure is checked first because libcurl reports the read abort under its own code.
        if (state.readFailure) return failed(*state.readFailure);
        // libcurl's connect time-out gets the same wording as the loop's inactivity time-out.
        if (outcome == CURLE_OPERATION_TIMEDOUT) return failed("The request timed out.");
        return failed(errorBuffer[0] != '\0' ? std::string(errorBuffer) : std::string(curl_easy_strerror(outcome)));
    }

    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    // Any HTTP status, 3xx included, is an Answer; the status stays 0 when libcurl has none.
    return Answer{static_cast<std::int64_t>(status), std::move(state.body)};
}

}  // namespace tavo
