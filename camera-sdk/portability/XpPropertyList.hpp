#pragma once

#include <cstddef>
#include <string>

#include "camera-sdk/portability/XpErrors.hpp"

class XpIniDict;

// The XML property-list form of a typed dictionary. The reader takes outside
// files, so it refuses document type declarations and entity references other
// than the predefined ones and character references, and caps the document's
// size and nesting depth.
namespace XpPropertyList {

inline constexpr std::size_t kMaxDocumentBytes = 16u * 1024u * 1024u;
inline constexpr int kMaxDepth = 64;

// Reads a document whose root is a dictionary into an empty dictionary.
// 0x8504 when the text is no such document (or breaks a limit).
XpResult Parse(const char* data, std::size_t size, XpIniDict& into);
// Writes the dictionary as an XML property list.
XpResult Serialize(const XpIniDict& dict, std::string& out);

} // namespace XpPropertyList
