/*
 * Locates adaptor plug-ins in a folder, opens them and keeps those that report a connection type.
 * PluginFolder picks the folder: the process-wide override, else one under the application
 * directory. FindCandidateFiles filters that folder's listing through IsCandidateFileName and
 * sorts it. OpenPlugin loads each file and runs its init export, and isValidPlugin asks for the
 * type name and records it on the handle. The two load methods run this chain over the candidates.
 */
#include "camera-sdk/core/LjSDKPluginLoader.hpp"

#include <dlfcn.h>
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "camera-sdk/include/DZSDK/DzError.hpp"
#include "camera-sdk/portability/CommonUtil.hpp"
#include "camera-sdk/portability/XpPathUtil.hpp"

namespace DZSDK {

namespace {

// Never destroyed: plug-ins may still be looked for while the process ends.
std::mutex& overrideLock() {
  static auto* lock = new std::mutex;
  return *lock;
}

std::string& folderOverride() {
  static auto* folder = new std::string;
  return *folder;
}

}  // namespace

std::string LjSDKPluginLoader::PluginFolder() {
  {
    std::lock_guard lock(overrideLock());
    // The override is copied out while the lock is held, so a concurrent SetPluginFolderOverride
    // cannot change it during the read.
    if (!folderOverride().empty()) return folderOverride();
  }
  const XpStringT<char> bundle = CommonUtil::GetAppDirPath();
  // With no application directory the folder is empty, and FindCandidateFiles then answers no
  // candidates.
  if (bundle.IsEmpty()) return {};
  return XpPathUtil::Concatenate(bundle, kAdaptorFolder).GetBuffer();
}

void LjSDKPluginLoader::SetPluginFolderOverride(const std::string& folder) {
  std::lock_guard lock(overrideLock());
  folderOverride() = folder;
}

bool LjSDKPluginLoader::IsCandidateFileName(const std::string& fileName) {
  const std::size_t prefixLength = std::strlen(kAdaptorFilePrefix);
  const std::size_t extensionLength = std::strlen(kAdaptorFileExtension);
  if (fileName.size() < prefixLength) return false;
  if (strncasecmp(fileName.c_str(), kAdaptorFilePrefix, prefixLength) != 0) return false;
  const std::size_t dot = fileName.rfind('.');
  // The comparison starts at the last dot, so the extension constant includes its dot; a name with
  // no dot, or with more text after the extension, fails here.
  if (dot == std::string::npos || fileName.size() - dot != extensionLength) return false;
  return strcasecmp(fileName.c_str() + dot, kAdaptorFileExtension) == 0;
}

std::vector<std::string> LjSDKPluginLoader::FindCandidateFiles() {
  std::vector<std::string> candidates;
  const std::string folder = PluginFolder();
  if (folder.empty()) return candidates;
  std::vector<XpStringT<char>> files;
  CommonUtil::EnumFiles(folder.c_str(), files);
  for (const XpStringT<char>& file : files) {
    const XpStringT<char> name = XpPathUtil::GetFileFullName(file);
    if (name.GetBuffer() && IsCandidateFileName(name.GetBuffer())) candidates.emplace_back(file.GetBuffer());
  }
  // Directory listings come in no useful order; name order makes the choice
  // between plug-ins repeatable.
  std::sort(candidates.begin(), candidates.end());
  return candidates;
}

std::shared_ptr<LjSDKPluginHandle> LjSDKPluginLoader::OpenPlugin(const std::string& path) {
  // Clears any earlier error so that the one read below belongs to this load.
  dlerror();
  void* library = CommonUtil::LoadDll(path.c_str());
  if (!library) dlerror();  // read and dropped: such a file is simply not a plug-in
  auto handle = std::make_shared<LjSDKPluginHandle>(library);
  if (AdaptorInitFunc init = handle->GetInitFunc()) init();
  return handle;
}

bool LjSDKPluginLoader::isValidPlugin(LjSDKPluginHandle& handle) {
  if (!handle.IsOpen()) return false;
  AdaptorGetConnectionTypeNameFunc getType = handle.GetGetConnectionTypeNameFunc();
  if (!getType) return false;
  // The buffer is zero-filled and strnlen bounds the read, so a plug-in that fills the whole
  // buffer without a terminator still gives a string of at most the buffer's size.
  char buffer[kAdaptorConnectionTypeBufferSize] = {};
  if (!getType(buffer, sizeof(buffer))) return false;
  const std::string type(buffer, strnlen(buffer, sizeof(buffer)));
  if (type.empty()) return false;
  handle.SetConnectionType(type);
  return true;
}

std::uint32_t LjSDKPluginLoader::LoadAllPlugins(PluginHandleList& list) const {
  const std::vector<std::string> candidates = FindCandidateFiles();
  // Only an empty listing is an error; if every candidate fails validation, the answer is still
  // None and list is unchanged.
  if (candidates.empty()) return DzErrorCode::Adaptor_Create;
  for (const std::string& path : candidates) {
    std::shared_ptr<LjSDKPluginHandle> handle = OpenPlugin(path);
    if (isValidPlugin(*handle)) list.push_back(std::move(handle));
  }
  return DzErrorCode::None;
}

std::uint32_t LjSDKPluginLoader::LoadPluginByConnectionType(const std::string& type,
                                                            std::shared_ptr<LjSDKPluginHandle>& handle) const {
  for (const std::string& path : FindCandidateFiles()) {
    std::shared_ptr<LjSDKPluginHandle> candidate = OpenPlugin(path);
    // Candidates are tried in name order, and the search ends at the first one that fails
    // validation; handle is left untouched on any failure.
    if (!isValidPlugin(*candidate)) return DzErrorCode::Connect_HandlePlugin;
    if (strcasecmp(candidate->GetConnectionType().c_str(), type.c_str()) == 0) {
      handle = std::move(candidate);
      return DzErrorCode::None;
    }
  }
  return DzErrorCode::Connect_HandlePlugin;
}

}  // namespace DZSDK
