/*
 * Builds the two texts shown for a file of Pictavo's own that could not be used. note gives the
 * long start-up text, which includes the error reason. panelMessage gives the shorter panel line,
 * which leaves the reason out. Both switch on the kind of file and insert the path as text.
 */
#include "Pictavo/Models/DamagedFileNotice.hpp"

#include "TavoService/DestinationStore.hpp"

#include <fmt/format.h>

namespace tavo {

std::string DamagedFileNotice::note() const {
    const std::string where = path.string();
    switch (file) {
        case File::ledger:
            return fmt::format(
                "Ledger database unavailable, using memory only: {}. The import ledger {} could not be used, so what "
                "Pictavo imports and the run history of this session are kept only until it quits; the file is left as "
                "it is.",
                reason, where);
        case File::cameras:
            return fmt::format(
                "Camera settings file unreadable, using memory only: {}. The file {} is left as it is; cameras added or "
                "changed now are forgotten when Pictavo quits.",
                reason, where);
        case File::destination:
            // Only the destination note names a second path: the aside path that DestinationStore
            // derives from the damaged one, where the file is kept once a destination is chosen
            // again.
            return fmt::format(
                "Destination settings file unreadable: {}. The file {} is damaged, so nothing is imported until you "
                "choose the destination again in Settings; the damaged file is then kept as {}.",
                reason, where, DestinationStore::asidePath(path).string());
    }
    // Reached only for a kind outside the enumeration, and then the note is empty.
    return {};
}

std::string DamagedFileNotice::panelMessage() const {
    const std::string where = path.string();
    switch (file) {
        case File::ledger:
            return fmt::format("The import ledger {} can't be used. What Pictavo imports now is remembered only until "
                               "it quits.",
                               where);
        case File::cameras:
            return fmt::format("The camera settings file {} can't be read. Cameras added or changed now are forgotten "
                               "when Pictavo quits.",
                               where);
        case File::destination:
            return fmt::format("The destination settings file {} is damaged. Nothing is imported until you choose the "
                               "destination again.",
                               where);
    }
    // As with the note, a kind outside the enumeration gives an empty line.
    return {};
}

}  // namespace tavo
