#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "camera-sdk/core/LjSDKPluginHandle.hpp"

namespace DZSDK {

using PluginHandleList = std::vector<std::shared_ptr<LjSDKPluginHandle>>;

// Finds, validates, loads and unloads adaptor plug-ins: the regular files of
// the bundle's "Contents/Frameworks/VoDederor" whose names begin "dodIz" and
// end ".so" (both without regard to case), taken in name order.
class LjSDKPluginLoader {
 public:
  // The plug-in folder; an override replaces the bundle's (tests use it to
  // point the core at a folder of their own). Empty restores the bundle's.
  static std::string PluginFolder();
  static void SetPluginFolderOverride(const std::string& folder);

  static bool IsCandidateFileName(const std::string& fileName);
  // The candidate files of the folder, full paths, in name order.
  static std::vector<std::string> FindCandidateFiles();

  // Opens one file: dlopen, then its "Init" when present. The handle of a
  // file that did not open has a null library.
  static std::shared_ptr<LjSDKPluginHandle> OpenPlugin(const std::string& path);

  // Exports "GetConnectionTypeName", which answers true and a non-empty
  // text; the text becomes the handle's connection type.
  static bool isValidPlugin(LjSDKPluginHandle& handle);

  // Appends every valid plug-in to list; Adaptor_Create without a candidate.
  std::uint32_t LoadAllPlugins(PluginHandleList& list) const;
  // The first valid plug-in of the type; Connect_HandlePlugin when none, or
  // when a candidate before the match is not a usable plug-in.
  std::uint32_t LoadPluginByConnectionType(const std::string& type, std::shared_ptr<LjSDKPluginHandle>& handle) const;
};

}  // namespace DZSDK
