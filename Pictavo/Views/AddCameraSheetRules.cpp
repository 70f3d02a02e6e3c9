/*
 * Turns the Local Network access state into the sheet's three decisions: whether the gate shows,
 * what to do once on appearing, and whether a state change starts a scan.
 */
#include "Pictavo/Views/AddCameraSheetRules.hpp"

namespace tavo {

using Case = PermissionsModel::Access::Case;

bool showsPermissionGate(const PermissionsModel::Access& access) {
    return access.caseOf == Case::checking || access.caseOf == Case::denied;
}

SheetAppearAction appearAction(const PermissionsModel::Access& access) {
    switch (access.caseOf) {
        case Case::unknown:
        case Case::undetermined: return SheetAppearAction::requestAccess;
        case Case::granted: return SheetAppearAction::quickScan;
        case Case::checking:
        case Case::denied: return SheetAppearAction::nothing;
    }
    // Reached only when caseOf holds none of the cases listed above.
    return SheetAppearAction::nothing;
}

// Only leaving the gate counts: checking to granted scans, while denied to denied or granted to
// granted does not.
bool scansAfterAccessChange(const PermissionsModel::Access& before, const PermissionsModel::Access& now) {
    return showsPermissionGate(before) && !showsPermissionGate(now);
}

}  // namespace tavo
