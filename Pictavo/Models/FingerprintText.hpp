#pragma once

#include <string>
#include <string_view>

namespace tavo {

// A host-key fingerprint as the camera shows it in its network menu: "SHA256:"
// and the digest. The camera link reports the digest alone (which is also what
// is stored and compared), so the label is put back for the user to compare.
// An empty fingerprint stays empty; one that carries a label keeps it.
std::string fingerprintAsShownOnCamera(std::string_view fingerprint);

}  // namespace tavo
