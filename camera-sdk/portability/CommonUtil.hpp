#pragma once

#include <array>
#include <string>
#include <vector>

#include "camera-sdk/portability/XpErrors.hpp"
#include "camera-sdk/portability/XpString.hpp"

namespace CommonUtil {

// UTF-8 to UTF-16.
int GetU8ByteCount(char lead);
bool IsU8LaterByte(char byte);
bool ConvChU8ToU32(const std::array<char, 4>& sequence, char32_t& codePoint);
bool ConvChU32ToU16(char32_t codePoint, std::array<char16_t, 2>& units);
bool ConvChU8ToU16(const std::array<char, 4>& sequence, std::array<char16_t, 2>& units);
// Appends the conversion of in to out; false at the first invalid or cut-short
// sequence, keeping what was appended before it.
bool ConvU8ToU16(const std::string& in, std::u16string& out);

// The application bundle: <bundle>/Contents/Linux/<executable>, found from
// /proc/self/exe. Outside a bundle, the executable's own folder.
XpStringT<char> GetAppDirPath();
// The bundle path for an executable path (the rule behind GetAppDirPath).
XpStringT<char> BundlePathForExecutable(const XpStringT<char>& executable);
// Appends the full paths of the folder's files (not folders), skipping names
// that begin with "libusb".
void EnumFiles(const XpStringT<char>& dir, std::vector<XpStringT<char>>& out);
// Free bytes for the caller on the file system of the path or its nearest
// existing ancestor; -1 for an empty path, 0 when it cannot be asked.
long long GetFreeDisk(XpStringT<char> path);
bool IsFileAvailableNoExt(const XpStringT<char>& path);
// Opens a shared library with its symbols kept local; the handle or null.
void* LoadDll(const XpStringT<char>& path);
XpResult LoadDllUnderAppDir(const XpStringT<char>& relative, void*& handle);
void FreeDll(void*& handle);
// One line to the system log.
void OutputDebugString(const std::string& text);
// The name of the calling thread.
std::string GetCurrentThreadId();

} // namespace CommonUtil
