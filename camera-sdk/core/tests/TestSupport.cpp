/*
 * Test helpers that give each test its own environment. They provide a temporary folder deleted on
 * destruction, an XDG_CONFIG_HOME pointed at such a folder, and a plugin folder override whose
 * copied test plugins are opened with dlopen, returning each plugin's control block. Destructors
 * undo what the constructors set, so each object's lifetime bounds its effect. The fill functions
 * write one camera record and its identifier bytes into a chosen control block slot.
 */
#include "camera-sdk/core/tests/TestSupport.hpp"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

#include "camera-sdk/core/LjSDKPluginLoader.hpp"
#include "camera-sdk/core/LjSDKPreferenceManager.hpp"
#include "camera-sdk/include/DZSDK/NetworkIdentifierRecord.hpp"

namespace dzsdk_test {

TempDir::TempDir() {
  // mkdtemp replaces the trailing XXXXXX in place, so the string must stay writable and end with
  // exactly that suffix; a failure throws rather than leaving path_ empty.
  std::string pattern = (std::filesystem::temp_directory_path() / "dzsdk-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // Cleanup errors are swallowed through the error_code, because the non-throwing overload is used
  // and a destructor must not throw.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

ScopedConfigHome::ScopedConfigHome() {
  // Remembers whether the variable existed at all, so the destructor can unset it instead of
  // restoring it to an empty value.
  if (const char* previous = std::getenv("XDG_CONFIG_HOME")) {
    previous_ = previous;
    hadPrevious_ = true;
  }
  setenv("XDG_CONFIG_HOME", dir_.path().c_str(), 1);
}

ScopedConfigHome::~ScopedConfigHome() {
  if (hadPrevious_) setenv("XDG_CONFIG_HOME", previous_.c_str(), 1);
  else unsetenv("XDG_CONFIG_HOME");
}

std::filesystem::path ScopedConfigHome::preferenceFile() const {
  return dir_.path() / DZSDK::LjSDKPreferenceManager::kFolderName / DZSDK::LjSDKPreferenceManager::kFileName;
}

PluginBundle::PluginBundle() { DZSDK::LjSDKPluginLoader::SetPluginFolderOverride(dir_.path().string()); }

PluginBundle::~PluginBundle() {
  DZSDK::LjSDKPluginLoader::SetPluginFolderOverride("");
  for (void* handle : handles_) dlclose(handle);
}

// Copies the built library into the override folder, replacing any earlier copy of that name.
// RTLD_NOW makes missing symbols fail here rather than at first call. Failures are non-fatal test
// failures returning nullptr.
TestPluginControl* PluginBundle::add(const std::string& builtPath, const std::string& name) {
  const auto target = dir_.path() / name;
  std::filesystem::copy_file(builtPath, target, std::filesystem::copy_options::overwrite_existing);
  void* handle = dlopen(target.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    ADD_FAILURE() << "cannot open " << target << ": " << dlerror();
    return nullptr;
  }
  // The handle is kept before the symbol lookup, so the destructor still closes a library that
  // lacks a control block.
  handles_.push_back(handle);
  auto control = reinterpret_cast<TestPluginControlFunc>(dlsym(handle, kTestPluginControlName));
  if (!control) {
    ADD_FAILURE() << "no control block in " << target;
    return nullptr;
  }
  // The block is reset to default values, so each test starts from a blank control state.
  TestPluginControl* block = control();
  *block = TestPluginControl{};
  return block;
}

void PluginBundle::addJunk(const std::string& name) {
  // Gives the loader a file in the plugin folder that is not a loadable library.
  std::ofstream(dir_.path() / name) << "this is not a shared library\n";
}

void fillNetworkRecord(TestPluginControl& control, int index, const char* model, std::uint32_t ipv4,
                       const std::uint8_t mac[6], std::uint32_t sshSupport) {
  DZSDK::CameraObjectInfo& record = control.records[index];
  // The record is default-initialized first, so fields not set below keep their default values.
  record = DZSDK::CameraObjectInfo{};
  std::strcpy(record.connectionTypeName, "IP");
  std::strcpy(record.name, model);
  std::strcpy(record.model, model);
  std::strcpy(record.guid, "001a2b3c-4d5e-0007-0000-000000000000");
  std::strcpy(record.pairingNecessity, "Necessary");
  std::strcpy(record.adaptorName, "dodIz_PTP_IP");
  record.idType = DZSDK::NetworkIdentifierRecord::kIdType;
  record.sshSupport = sshSupport;
  DZSDK::NetworkIdentifierRecord id{};
  id.recordSize = sizeof(id);
  id.ipv4 = ipv4;
  std::memcpy(id.mac, mac, 6);
  // The identifier bytes are stored apart from the record, and their size goes in idSizes for the
  // same slot.
  std::memcpy(control.ids[index], &id, sizeof(id));
  control.idSizes[index] = sizeof(id);
}

void fillUsbRecord(TestPluginControl& control, int index, const char* model, std::int16_t usbPid,
                   const char* adaptorName) {
  DZSDK::CameraObjectInfo& record = control.records[index];
  record = DZSDK::CameraObjectInfo{};
  std::strcpy(record.connectionTypeName, "USB");
  std::strcpy(record.name, model);
  std::strcpy(record.model, model);
  std::strcpy(record.adaptorName, adaptorName);
  record.usbPid = usbPid;
  // The 26-byte serial is copied without a terminating null, and its length is given by idSizes.
  std::memcpy(control.ids[index], "SERIAL0123456789ABCDEFGHIJ", 26);
  control.idSizes[index] = 26;
}

}  // namespace dzsdk_test
