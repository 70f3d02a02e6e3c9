/*
 * Renders an outcome as a log word and appends the message only for failed.
 */
#include "TavoService/JobOutcome.hpp"

namespace tavo {

std::string JobOutcome::logText() const {
    switch (case_) {
        case Case::finished: return "finished";
        case Case::cancelled: return "cancelled";
        case Case::failed: return "failed: " + message_;
    }
    return {};
}

}  // namespace tavo
