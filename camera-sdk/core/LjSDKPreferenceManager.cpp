/*
 * Reads and writes the SDK's preference file under a process-wide recursive lock. Each method that
 * touches the file first calls createPreferenceFileLocked. That call locates the folder, loads the
 * file into root_ and points guidList_ at its GUID dictionary, or moves a bad file aside and
 * writes a fresh one. Camera GUIDs are integer entries of that dictionary, and the scrambled
 * application GUID is a string entry beside them. Tuning values are read from the top level, and
 * every change is saved at once through Store.
 */
#include "camera-sdk/core/LjSDKPreferenceManager.hpp"

#include <uuid/uuid.h>

#include <cctype>
#include <mutex>

#include "camera-sdk/core/LjSDKCryptoManager.hpp"
#include "camera-sdk/include/DZSDK/DzError.hpp"
#include "camera-sdk/portability/XpFileOperation.hpp"
#include "camera-sdk/portability/XpPathUtil.hpp"

namespace DZSDK {

namespace {

// Serialises every read and write of the file in the process. Never
// destroyed: sessions ended at process exit may still ask.
std::recursive_mutex& preferenceLock() {
  static auto* lock = new std::recursive_mutex;
  return *lock;
}

// The GUID made when the file could not take it (guarded by preferenceLock).
std::string& unsavedAppGuid() {
  static auto* guid = new std::string;
  return *guid;
}

// File_AlreadyExists counts as success, so a folder that already exists when MakeDirRecursively
// runs does not fail the load.
bool usable(std::uint32_t code) { return code == DzErrorCode::None || code == DzErrorCode::File_AlreadyExists; }

std::string newUuidText() {
  uuid_t uuid;
  uuid_generate(uuid);
  // Holds 36 characters of upper-case UUID text plus the terminator.
  char text[37] = {};
  uuid_unparse_upper(uuid, text);
  return text;
}

XpIniDict* asDict(XpIniElement* element) {
  // Answers null for a missing element or one of another type, so a GUID list that is not a
  // dictionary counts as absent.
  return element && element->GetIniNodeType() == XpIniNodeDict ? static_cast<XpIniDict*>(element) : nullptr;
}

}  // namespace

LjSDKPreferenceManager::LjSDKPreferenceManager() = default;
LjSDKPreferenceManager::~LjSDKPreferenceManager() = default;

XpResult LjSDKPreferenceManager::Load(XpIniDict& dict) { return dict.LoadFromFile(filePath_.c_str()); }

XpResult LjSDKPreferenceManager::Store(XpIniDict& dict) { return dict.SaveToFile(filePath_.c_str()); }

bool LjSDKPreferenceManager::IsValidCameraGuid(const std::string& guid) noexcept {
  // Example: "0A1B-2C" passes; an empty string, a 37-character string and "a/b" all fail, the last
  // because '/' is neither alphanumeric nor a hyphen.
  if (guid.empty() || guid.size() > 36) return false;
  for (const char c : guid) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') return false;
  }
  return guid != kAppGuidKey;
}

std::uint32_t LjSDKPreferenceManager::CreatePreferenceFile() {
  std::lock_guard lock(preferenceLock());
  return createPreferenceFileLocked();
}

// Keeps an unreadable file under a free name next to it.
void LjSDKPreferenceManager::moveAside() {
  // Example: if the suffixed name and its ".1" form are both taken, the loop tries ".2"; at most
  // 999 numbered names are tried.
  std::string target = filePath_ + kMovedAsideSuffix;
  for (int n = 1; XpFileOperation::IsFileAvailable(target.c_str()) && n < 1000; ++n) {
    target = filePath_ + kMovedAsideSuffix + "." + std::to_string(n);
  }
  // When the move fails the file stays where it is and is not replaced.
  XpFileOperation::RenameFile(filePath_.c_str(), target.c_str());
}

std::uint32_t LjSDKPreferenceManager::createPreferenceFileLocked() {
  // guidList_ points into root_, so both are cleared first; a failure below then leaves nothing
  // loaded rather than a stale earlier load.
  guidList_ = nullptr;
  root_.reset();

  const XpStringT<char> preferences = XpPathUtil::GetPath(XpPathUtil::Preferences, false);
  if (preferences.IsEmpty()) return DzErrorCode::File_DirNotFound;
  const XpStringT<char> folder = XpPathUtil::Concatenate(preferences, kFolderName);
  if (!XpFileOperation::IsDirAvailable(folder)) {
    // The Preferences folder itself may be missing on a fresh account; without
    // it the identifier would change at every launch.
    const std::uint32_t made = XpFileOperation::MakeDirRecursively(folder);
    if (!usable(made)) return made;
  }
  filePath_ = XpPathUtil::Concatenate(folder, kFileName).GetBuffer();

  if (XpFileOperation::IsFileAvailable(filePath_.c_str())) {
    auto loaded = std::make_unique<XpIniDict>();
    // A file that parses but lacks a GUID dictionary is treated like an unreadable one.
    if (Load(*loaded) == DzErrorCode::None && asDict((*loaded)[kGuidListKey])) {
      root_ = std::move(loaded);
      guidList_ = asDict((*root_)[kGuidListKey]);
      return DzErrorCode::None;
    }
    moveAside();
    // The file is still there, so the rename failed; an error is answered rather than overwriting
    // the old file.
    if (XpFileOperation::IsFileAvailable(filePath_.c_str())) return DzErrorCode::File_CantDelete;
  }

  auto fresh = std::make_unique<XpIniDict>();
  // A new file holds only an empty GUID dictionary. It is written before root_ takes it, so a
  // failed write leaves nothing loaded.
  std::uint32_t code = fresh->AddElement(kGuidListKey, XpIniNodeDict, 0);
  if (code != DzErrorCode::None) return code;
  code = Store(*fresh);
  if (code != DzErrorCode::None) return code;
  root_ = std::move(fresh);
  guidList_ = asDict((*root_)[kGuidListKey]);
  return guidList_ ? DzErrorCode::None : DzErrorCode::File_NotFound;
}

// Answers File_NotFound when nothing is loaded.
std::uint32_t LjSDKPreferenceManager::save() { return root_ ? Store(*root_) : DzErrorCode::File_NotFound; }

std::string LjSDKPreferenceManager::getAppGUID() {
  std::lock_guard lock(preferenceLock());
  std::string scrambled;
  // A file that cannot be prepared is handled like one without a GUID, so a value is still
  // produced.
  if (usable(createPreferenceFileLocked())) scrambled = FindAppGUIDWithKey(kAppGuidKey);
  if (scrambled.empty()) {
    std::string& unsaved = unsavedAppGuid();
    scrambled = unsaved.empty() ? LjSDKCryptoManager::requestToEncrypt(newUuidText()) : unsaved;
    // Reading the value back confirms that the file now holds this value. When the write fails or
    // the read-back differs, the value stays in unsavedAppGuid and is reused on the next call.
    if (InsertAppGUIDToPrefFile(scrambled) == DzErrorCode::None && FindAppGUIDWithKey(kAppGuidKey) == scrambled) {
      unsaved.clear();
    } else {
      unsaved = scrambled;
    }
  }
  // Only the scrambled form is stored, in the file or in unsavedAppGuid; the caller gets the
  // unscrambled text.
  return LjSDKCryptoManager::requestToDecrypt(scrambled);
}

std::uint32_t LjSDKPreferenceManager::InsertAppGUIDToPrefFile(const std::string& scrambledGuid) {
  std::lock_guard lock(preferenceLock());
  const std::uint32_t code = createPreferenceFileLocked();
  if (!usable(code)) return code;
  // An existing entry is never overwritten; the answer is None either way.
  if ((*guidList_)[kAppGuidKey]) return DzErrorCode::None;
  if (!addStringElement(*guidList_, kAppGuidKey, scrambledGuid.c_str())) return DzErrorCode::Generic_Unknown;
  return save();
}

std::string LjSDKPreferenceManager::FindAppGUIDWithKey(const std::string& key) {
  std::lock_guard lock(preferenceLock());
  if (!usable(createPreferenceFileLocked())) return {};
  XpStringT<char> value;
  if (!findStringElement(*guidList_, key.c_str(), value)) return {};
  return value.GetBuffer() ? value.GetBuffer() : "";
}

bool LjSDKPreferenceManager::IsExistsCameraGUID(const std::string& guid, int) {
  std::lock_guard lock(preferenceLock());
  if (!IsValidCameraGuid(guid) || !usable(createPreferenceFileLocked())) return false;
  XpIniElement* entry = (*guidList_)[guid.c_str()];
  // Only integer entries count as cameras, which excludes the string application entry.
  return entry && entry->GetIniNodeType() == XpIniNodeInt;
}

std::uint32_t LjSDKPreferenceManager::InsertCameraGUID(const std::string& guid, int) {
  std::lock_guard lock(preferenceLock());
  if (!IsValidCameraGuid(guid)) return DzErrorCode::Generic_InvalidParameter;
  const std::uint32_t code = createPreferenceFileLocked();
  if (!usable(code)) return code;
  // Any existing entry under the key, whatever its type, leaves the file unchanged.
  if ((*guidList_)[guid.c_str()]) return DzErrorCode::None;
  // The entry's type is what marks a camera; IsExistsCameraGUID never reads the value 1.
  const std::uint32_t added = guidList_->AddElement(guid.c_str(), XpIniNodeInt, 1);
  if (added != DzErrorCode::None) return added;
  return save();
}

std::uint32_t LjSDKPreferenceManager::DeleteGUID(const std::string& guid) {
  std::lock_guard lock(preferenceLock());
  if (!IsValidCameraGuid(guid)) return DzErrorCode::Generic_InvalidParameter;
  const std::uint32_t code = createPreferenceFileLocked();
  if (!usable(code)) return code;
  XpIniElement* entry = (*guidList_)[guid.c_str()];
  // Deleting an absent GUID succeeds without writing.
  if (!entry || entry->GetIniNodeType() != XpIniNodeInt) return DzErrorCode::None;
  const std::uint32_t removed = guidList_->RemoveElement(guid.c_str());
  if (removed != DzErrorCode::None) return removed;
  return save();
}

std::uint32_t LjSDKPreferenceManager::DeleteAllGUID() {
  std::lock_guard lock(preferenceLock());
  std::uint32_t last = DzErrorCode::None;
  // The lock is recursive because GetAllCameraGUID and DeleteGUID take it again. Each deletion is
  // saved on its own, and the answer reflects only the last entry handled.
  for (const std::string& guid : GetAllCameraGUID()) {
    if (IsValidCameraGuid(guid)) {
      last = DeleteGUID(guid);
      continue;
    }
    // An entry no valid GUID names (written by someone else): remove it as it
    // stands, unless its key would address another level of the file.
    if (guid.find('/') != std::string::npos) continue;
    // Reloads the file so guidList_ reflects the deletions saved so far.
    const std::uint32_t code = createPreferenceFileLocked();
    if (!usable(code)) return code;
    last = guidList_->RemoveElement(guid.c_str());
    if (last == DzErrorCode::None) last = save();
  }
  return last;
}

std::vector<std::string> LjSDKPreferenceManager::GetAllCameraGUID() {
  std::lock_guard lock(preferenceLock());
  std::vector<std::string> guids;
  if (!usable(createPreferenceFileLocked())) return guids;
  for (const XpStringT<char>& key : guidList_->GetAllKey()) {
    const char* text = key.GetBuffer();
    // Every other key is returned, including keys that are not valid GUIDs; DeleteAllGUID handles
    // those separately.
    if (text && std::string(text) != kAppGuidKey) guids.emplace_back(text);
  }
  return guids;
}

std::uint32_t LjSDKPreferenceManager::findInteger(const char* key, std::uint32_t absent) {
  std::lock_guard lock(preferenceLock());
  if (!usable(createPreferenceFileLocked())) return absent;
  // Tuning values live at the top level of the file, not in the GUID list.
  XpIniElement* element = (*root_)[key];
  long long value = 0;
  if (!element || element->GetIniNodeType() != XpIniNodeInt || element->GetValue(&value) != DzErrorCode::None) {
    return absent;
  }
  return static_cast<std::uint32_t>(value);
}

std::string LjSDKPreferenceManager::findString(const char* key) {
  std::lock_guard lock(preferenceLock());
  if (!usable(createPreferenceFileLocked())) return {};
  XpStringT<char> value;
  if (!findStringElement(*root_, key, value) || !value.GetBuffer()) return {};
  return value.GetBuffer();
}

std::uint32_t LjSDKPreferenceManager::FindLogType() { return findInteger("VALUE_LOGTYPE", 0); }
std::uint32_t LjSDKPreferenceManager::FindWaitTimeEnumration() { return findInteger("VALUE_ENUM_WAIT_TIME", 0); }
std::uint32_t LjSDKPreferenceManager::FindPartialBufferSize() { return findInteger("VALUE_PARTIAL_BUF_SIZE", 0); }
std::uint32_t LjSDKPreferenceManager::FindTCPWindowSize() { return findInteger("VALUE_TCP_WINDOW_SIZE", 0); }
std::uint32_t LjSDKPreferenceManager::FindDebugMode() { return findInteger("VALUE_DEBUG_MODE", 0); }
std::uint32_t LjSDKPreferenceManager::FindPollingIntervalValue() { return findInteger("VALUE_POLLING_INTERVAL", 0); }
std::uint32_t LjSDKPreferenceManager::FindPollingGetPropIntervalValue() {
  return findInteger("VALUE_POLLING_INTERVAL_GETPROP", 0);
}
std::uint32_t LjSDKPreferenceManager::FindPollingWaittimeDlGpropValue() {
  return findInteger("VALUE_POLLING_WAITTIME_DL_GETPROP", 0);
}
// Only this value defaults to 1 when it is missing; all the others default to 0.
std::uint32_t LjSDKPreferenceManager::FindTimeBeginPeriod() { return findInteger("VALUE_TIME_BEGIN_PERIOD", 1); }
std::string LjSDKPreferenceManager::FindLogFilterDeviceProp() { return findString("VALUE_LOG_DPFILTER"); }
std::string LjSDKPreferenceManager::FindUSBPTP3PidList() { return findString("VALUE_PID_USBPTP3"); }

}  // namespace DZSDK
