#pragma once

#include <string>
#include <string_view>

namespace tavo {

// A host-key fingerprint as the camera shows it in its network menu: "SHA256:"
// and the digest. This one form is what the windows show and what the app
// stores when the user trusts or types a key, the form the profile tool and
// the camera print too. The camera link reports the digest alone, and older
// files may hold it bare: the connection compares both forms alike, and this
// puts the label back. An empty fingerprint stays empty; one that carries a
// label keeps it.
std::string fingerprintAsShownOnCamera(std::string_view fingerprint);

}  // namespace tavo
