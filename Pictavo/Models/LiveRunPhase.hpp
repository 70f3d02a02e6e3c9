#pragma once

#include "ImportPipeline/ImportEvent.hpp"
#include "TavoRuntime/Hasher.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace tavo {

// What a live run is doing at this moment; its text is the run's status line.
// The first four cases carry values, the rest none.
class LiveRunPhase {
public:
    enum class Case : std::uint8_t {
        scanning,
        reading,
        downloading,
        added,
        connecting,
        reconnecting,
        waiting,
        starting,
        preparing,
        removing,
        finishing,
        poweringOff,
        stopping,
    };

    static LiveRunPhase scanning(std::string group, std::int64_t index, std::int64_t total);
    static LiveRunPhase reading(std::string text);
    static LiveRunPhase downloading(std::string filename, std::optional<int> percent);
    static LiveRunPhase added(std::string filename);
    // One of the cases without values.
    static LiveRunPhase plain(Case c);

    // The phase an import event puts a run into; nullopt when the event leaves
    // the phase alone.
    static std::optional<LiveRunPhase> fromEvent(const ImportEvent& event);

    Case caseOf() const { return case_; }
    // The one-line text the views show.
    std::string text() const;
    // The percent of `downloading`, when known.
    std::optional<int> percent() const { return percent_; }

    friend bool operator==(const LiveRunPhase&, const LiveRunPhase&) = default;
    friend struct std::hash<LiveRunPhase>;

private:
    explicit LiveRunPhase(Case c) : case_(c) {}

    Case case_;
    // scanning: group; reading: the text; downloading and added: the file name.
    std::string text_;
    std::int64_t index_ = 0;
    std::int64_t total_ = 0;
    std::optional<int> percent_;
};

// The percent of a download: floor(min(done / total, 1) * 100) when the total is
// known and above zero; nullopt otherwise.
std::optional<int> downloadPercent(const std::optional<TransferProgress>& progress);

}  // namespace tavo

template <>
struct std::hash<tavo::LiveRunPhase> {
    std::size_t operator()(const tavo::LiveRunPhase& p) const noexcept {
        return tavo::Hasher().combineAll(p.case_, p.text_, p.index_, p.total_, p.percent_).finalize();
    }
};
