// The update feed as the updater reads it from the web service. A decoding
// error is an expected answer; anything else that escapes is a fault. Version
// comparison must be a consistent order on whatever versions the feed names.

#include "Pictavo/Models/FeedUpdater.hpp"
#include "TavoRuntime/JSONCoding.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const auto feed = tavo::decodeFromJSONText<tavo::UpdateFeed>(text);
        if (tavo::FeedUpdater::availableText(feed, "1.0").empty()) std::abort();
    } catch (const tavo::DecodingError&) {
    }

    // Two versions from the input, split at its first newline.
    const auto split = text.find('\n');
    const std::string a(text.substr(0, split));
    const std::string b(split == std::string_view::npos ? std::string_view() : text.substr(split + 1));
    if (tavo::FeedUpdater::compareVersions(a, a) != 0) std::abort();
    if (tavo::FeedUpdater::compareVersions(a, b) != -tavo::FeedUpdater::compareVersions(b, a)) std::abort();
    return 0;
}
