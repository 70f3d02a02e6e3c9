#pragma once

#include "TavoCore/CameraAsset.hpp"

#include <string>

namespace tavo {

// The key under which a camera file is kept in the photo library: what the
// camera says of the file (its name, case-blind, its size and its capture
// second), the same things by which the import ledger knows it. The library
// dates an asset by the file's own date when it has one, and by the import
// moment when there is none; the key finds the file again whatever date it
// was given.
std::string photosImportKey(const CameraAsset& asset);

}  // namespace tavo
