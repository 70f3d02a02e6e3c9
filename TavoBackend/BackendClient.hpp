#pragma once

#include "TavoBackend/BackendConfiguration.hpp"
#include "TavoBackend/BackendError.hpp"
#include "TavoBackend/ClientIdentity.hpp"
#include "TavoBackend/DeviceDescription.hpp"
#include "TavoBackend/DiagnosticReceipt.hpp"
#include "TavoBackend/URLRequest.hpp"
#include "TavoBackend/URLSessionConfiguration.hpp"
#include "TavoRuntime/JSONCodingFwd.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace tavo {

// The HTTPS and JSON client of the maker's web service. A plain value with no
// state between calls: every request runs over a session of its own that is
// closed when the call ends, so calls may run at once from any thread.
struct BackendClient {
    using SessionConfigurationFactory = std::function<URLSessionConfiguration()>;

    // The largest and smallest diagnostic archive the client sends.
    static constexpr std::int64_t maximumArchiveBytes = 52'428'800;
    static constexpr std::int64_t minimumArchiveBytes = 22;

    // A request path as separate segments, each percent-encoded on its own, so
    // that no segment (such as an identifier from the service) can add a
    // segment, climb with "..", or start a query or fragment.
    struct PathComponents {
        std::vector<std::string> segments;
        bool isDirectory = false;  // a trailing "/"
    };

    BackendConfiguration configuration;
    ClientIdentity identity;
    // Called once for every request, from the thread that makes it.
    SessionConfigurationFactory sessionConfiguration;

    BackendClient(BackendConfiguration configuration, ClientIdentity identity,
                  SessionConfigurationFactory sessionConfiguration = &URLSessionConfiguration::ephemeral);

    // A request for `path` (relative, segments separated by "/") under the
    // base address: the method, a time-out of 30 s, "Accept" and the four
    // client-identity headers, and "Authorization" = "Bearer " + token when a
    // token is given. No body and no content type. Never fails; an unusable
    // base address gives a request without an address, which fails when sent.
    URLRequest makeRequest(std::string_view path, std::string_view method, const std::optional<std::string>& token) const;
    URLRequest makeRequest(const PathComponents& path, std::string_view method, const std::optional<std::string>& token) const;

    // Sends the request (with the file's contents as its body when one is
    // given) and decodes a 2xx JSON answer as `Answer`. Throws BackendError
    // only: `status` for any other status (redirects included), `transport`
    // when no answer arrived, `invalidResponse` for an unreadable 2xx answer,
    // `cancelled` when `stop` was requested. Logs its start and its end.
    template <class Answer>
    Answer perform(const URLRequest& request, const std::optional<std::filesystem::path>& uploading = std::nullopt,
                   std::stop_token stop = {}) const {
        std::optional<Answer> answer;
        performDecoding(request, uploading, std::move(stop), [&answer](std::string_view body) {
            answer = decodeFromJSONText<Answer>(body);
        });
        return std::move(*answer);
    }

    // Sends a diagnostic log archive in two steps: announces it with the
    // user's description, reply address and this computer's description, then
    // uploads the zip with the token the service handed out. Retries the
    // upload once when it got no answer at all. Throws BackendError.
    DiagnosticReceipt submitDiagnostics(const std::filesystem::path& archive, const std::string& description,
                                        const std::string& email, const DeviceDescription& device,
                                        std::stop_token stop = {}) const;

private:
    // Runs the request; `decode` turns a 2xx body into the answer or throws.
    void performDecoding(const URLRequest& request, const std::optional<std::filesystem::path>& uploading,
                         std::stop_token stop, const std::function<void(std::string_view)>& decode) const;
};

}  // namespace tavo
