#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "camera-sdk/core/tests/plugins/TestPluginControl.hpp"

namespace dzsdk_test {

// A fresh folder, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Points the Preferences folder ($XDG_CONFIG_HOME) at a temporary folder.
class ScopedConfigHome {
 public:
  ScopedConfigHome();
  ~ScopedConfigHome();
  const std::filesystem::path& path() const { return dir_.path(); }
  std::filesystem::path preferenceFile() const;

 private:
  TempDir dir_;
  std::string previous_;
  bool hadPrevious_ = false;
};

// A plug-in folder of the test's own that the core loads from. The test
// opens each plug-in it adds, so it shares the plug-in's state with the core.
class PluginBundle {
 public:
  PluginBundle();
  ~PluginBundle();
  PluginBundle(const PluginBundle&) = delete;
  PluginBundle& operator=(const PluginBundle&) = delete;

  // Copies a built plug-in in under name; answers its control block.
  TestPluginControl* add(const std::string& builtPath, const std::string& name);
  // Writes a file that is no shared library.
  void addJunk(const std::string& name);
  const std::filesystem::path& folder() const { return dir_.path(); }

 private:
  TempDir dir_;
  std::vector<void*> handles_;
};

// Network camera record of a plug-in, identifier included.
void fillNetworkRecord(TestPluginControl& control, int index, const char* model, std::uint32_t ipv4,
                       const std::uint8_t mac[6], std::uint32_t sshSupport);
void fillUsbRecord(TestPluginControl& control, int index, const char* model, std::int16_t usbPid,
                   const char* adaptorName);

}  // namespace dzsdk_test
