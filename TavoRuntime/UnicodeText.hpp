#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tavo {

// Text rules shared by every domain value. Texts are UTF-8; ill-formed
// sequences are treated as U+FFFD.

// True when `text` is well-formed UTF-8.
bool isValidUTF8(std::string_view text);

// `text` with every ill-formed UTF-8 sequence replaced by U+FFFD, as text read
// from bytes is repaired; well-formed text comes back unchanged.
std::string repairedUTF8(std::string_view text);

// The length in bytes of the character at `offset` when it is one that a name
// from outside must not carry as it is, 0 otherwise: the C0 controls (NUL
// included), DEL, the C1 controls, and the bidirectional formatting characters
// (U+200E, U+200F, U+202A–U+202E, U+2066–U+2069), which would make a name
// read in another order than its characters ("rlo\u202eGPJ.exe" shows as
// "rloexe.JPG").
std::size_t unsafeNameCharacterLength(std::string_view text, std::size_t offset);
// `text` with each such character replaced by `replacement`: a camera's file
// name as a window may show it, reading as the destination's copy is named.
std::string replacingUnsafeNameCharacters(std::string_view text, std::string_view replacement);

// Unicode Normalization Form C.
std::string nfc(std::string_view text);

// Canonical equality: texts that normalise to the same NFC form are equal
// ("é" precomposed equals "e" + combining acute). Letter case matters.
bool textEqual(std::string_view a, std::string_view b);

// A hash that agrees with textEqual.
std::size_t textHash(std::string_view text);

// Full Unicode upper- and lower-casing, locale independent ("ß" → "SS").
std::string uppercased(std::string_view text);
std::string lowercased(std::string_view text);

// `text` without the Unicode white space and line breaks at either end
// (U+0009–U+000D, U+0085 and the space, line and paragraph separators); inner
// characters stay. An ill-formed UTF-8 sequence counts as text, so trimming
// stops there. The result views `text`.
std::string_view trimmingWhitespaceAndNewlines(std::string_view text);

// The last path component: the part after the last "/", trailing slashes
// ignored ("a/b/" gives "b"; "/" gives "/").
std::string lastPathComponent(std::string_view path);

// The path extension of the last component: the text after its last ".", empty
// when the component has no dot. "IMG.MP4.tmp" gives "tmp"; "IMG" gives "".
std::string pathExtension(std::string_view path);

// The last component without its extension and dot ("dir/AppServices.swift"
// gives "AppServices").
std::string deletingPathExtension(std::string_view component);

// Functor types for unordered containers keyed by canonically equal text.
struct TextEqual {
    bool operator()(std::string_view a, std::string_view b) const { return textEqual(a, b); }
};
struct TextHash {
    std::size_t operator()(std::string_view text) const { return textHash(text); }
};

}  // namespace tavo
