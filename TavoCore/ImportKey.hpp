#pragma once

#include "TavoCore/CameraAsset.hpp"
#include "TavoCore/CameraIdentity.hpp"

#include <string>

namespace tavo {

// The key under which a destination keeps a camera file it delivered: which
// camera it came from and what that camera says of the file (its name,
// case-blind, its size and its capture time), the same things by which the
// import ledger knows it. A destination dates a file by its own date or the
// import moment; the key finds the file again whatever date it was given.
//
// Form: "v2|" camera "|" NAME "|" bytes "|" YYYYMMDDTHHMMSS, "-" for what the
// camera did not list. The camera part is the camera's ledger key; it and the
// upper-cased name are percent-encoded (every byte outside "!" to "~", and
// "%" and "|"), so a key is ASCII and no field can forge another. The time is
// the camera's own clock reading exactly as the card listed it (cameraClock),
// so neither a later change of zone nor a reading inside a daylight-saving
// gap changes the key; an asset that carries no reading uses its capture
// date's fields in the current zone. Keys of the first form (NAME|bytes|second) begin
// with an upper-cased name, never with "v2|": they match no key of this form.
std::string importKey(const CameraAsset& asset, const CameraIdentity& camera);

// Whether `key` is of the form importKey gives. A file that carries such a
// key names the one camera file it is; one of the first form does not.
bool isCurrentImportKey(std::string_view key);

}  // namespace tavo
