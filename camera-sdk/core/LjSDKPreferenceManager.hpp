#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "camera-sdk/portability/XpSerialize.hpp"

namespace DZSDK {

// The SDK core's own property-list file, "Preference.xml" in the folder
// "Ziroro Raruze ZUD" of the user's Preferences folder: the application GUID
// (scrambled), the GUIDs of cameras that accepted pairing, and optional
// tuning values. Every user makes one on the stack for one question; every
// question reads the file anew, under one process-wide lock.
//
// A file that cannot be loaded, or lacks the GUID list, is moved aside (it
// may hold the only copy of the identifier and the pairings) and replaced by
// a fresh one.
class LjSDKPreferenceManager : public XpSerialize {
 public:
  static constexpr const char* kFolderName = "Ziroro Raruze ZUD";
  static constexpr const char* kFileName = "Preference.xml";
  static constexpr const char* kGuidListKey = "APP_AND_CAMERA_GUID_LIST";
  static constexpr const char* kAppGuidKey = "APP_GUID";
  static constexpr const char* kMovedAsideSuffix = ".unreadable";

  LjSDKPreferenceManager();
  ~LjSDKPreferenceManager() override;
  LjSDKPreferenceManager(const LjSDKPreferenceManager&) = delete;
  LjSDKPreferenceManager& operator=(const LjSDKPreferenceManager&) = delete;

  // Loads dict from the file path; stores dict to it.
  XpResult Load(XpIniDict& dict) override;
  XpResult Store(XpIniDict& dict) override;

  // Makes sure that the file exists and is loaded.
  std::uint32_t CreatePreferenceFile();

  // The application GUID, unscrambled; made and stored on first use. When
  // the file cannot be written, the GUID made first is kept for the rest of
  // the process instead of a new one on every call.
  std::string getAppGUID();
  std::uint32_t InsertAppGUIDToPrefFile(const std::string& scrambledGuid);
  std::string FindAppGUIDWithKey(const std::string& key);

  // Camera GUIDs: at most 36 letters, digits and hyphens; anything else is
  // refused (a key with "/" would address another level of the file).
  bool IsExistsCameraGUID(const std::string& guid, int unused = 0);
  std::uint32_t InsertCameraGUID(const std::string& guid, int unused = 0);
  std::uint32_t DeleteGUID(const std::string& guid);
  std::uint32_t DeleteAllGUID();
  std::vector<std::string> GetAllCameraGUID();

  std::uint32_t FindLogType();
  std::uint32_t FindWaitTimeEnumration();
  std::uint32_t FindPartialBufferSize();
  std::uint32_t FindTCPWindowSize();
  std::uint32_t FindDebugMode();
  std::uint32_t FindPollingIntervalValue();
  std::uint32_t FindPollingGetPropIntervalValue();
  std::uint32_t FindPollingWaittimeDlGpropValue();
  std::uint32_t FindTimeBeginPeriod();
  std::string FindLogFilterDeviceProp();
  std::string FindUSBPTP3PidList();

  // The file's path once CreatePreferenceFile has run.
  const std::string& GetFilePath() const noexcept { return filePath_; }

  static bool IsValidCameraGuid(const std::string& guid) noexcept;

 private:
  std::uint32_t createPreferenceFileLocked();
  std::uint32_t findInteger(const char* key, std::uint32_t absent);
  std::string findString(const char* key);
  std::uint32_t save();
  void moveAside();

  std::unique_ptr<XpIniDict> root_;
  XpIniDict* guidList_ = nullptr;
  std::string filePath_;
  std::string unused_;
};

}  // namespace DZSDK
