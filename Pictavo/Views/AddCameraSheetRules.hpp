#pragma once

// What the add-camera sheet does with the Local Network state, kept apart
// from the widgets so it is tested without a window.

#include "Pictavo/Models/PermissionsModel.hpp"

namespace tavo {

// The permission gate stands in for the scan while access is being asked for
// or is refused.
bool showsPermissionGate(const PermissionsModel::Access& access);

enum class SheetAppearAction { requestAccess, quickScan, nothing };

// Once, when the sheet appears: ask when nothing is settled, scan when access
// is granted, wait otherwise.
SheetAppearAction appearAction(const PermissionsModel::Access& access);

// A change out of the gate (the user answered, or a recheck ended the
// refusal) starts a quick scan by itself.
bool scansAfterAccessChange(const PermissionsModel::Access& before, const PermissionsModel::Access& now);

}  // namespace tavo
