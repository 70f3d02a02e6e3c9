// Contents access in contents-transfer mode: date folders, content lists
// and details (cached per session), thumbnails, and pull requests that go to
// the transfer thread.

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <new>

#include "camera-sdk/core/LjSDKDevice.hpp"
#include "camera-sdk/core/LjSDKDevicePollingThread.hpp"
#include "camera-sdk/core/MtpContentsTransferThread.hpp"
#include "camera-sdk/core/proxy/PTPProxy3_0.hpp"
#include "camera-sdk/portability/XpFileOperation.hpp"

namespace DZSDK {

namespace {

// Kind codes passed to GetThumbnailOrScreennail. This one is used by GetThumbnail and the next by
// DoGetScreennail.
constexpr std::uint16_t kThumbnailKind = 0xD8B1;
constexpr std::uint16_t kScreennailKind = 0xD8B0;

// Clears the no-listing-running flag for the life of a listing call.
class ListingScope {
 public:
  // The flag is cleared on entry and set again on every exit, early returns included. While a
  // listing runs, gateOpen therefore refuses other contents requests.
  explicit ListingScope(std::atomic<bool>& flag) : flag_(flag) { flag_.store(false); }
  ~ListingScope() { flag_.store(true); }
  ListingScope(const ListingScope&) = delete;
  ListingScope& operator=(const ListingScope&) = delete;

 private:
  // The flag is held by reference, so it must outlive the scope; here it is a member of the
  // session.
  std::atomic<bool>& flag_;
};

// Returns the text from the last dot on. For example, "DSC1.JPG" gives ".JPG", "a.tar.gz" gives
// ".gz", and a name with no dot gives an empty string.
std::string extensionOf(const std::string& name) {
  const auto dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

// Replaces the text from the last dot on, or appends when there is no dot. For example, "IMG.ARW"
// with ".JPG" gives "IMG.JPG", and "IMG" gives "IMG.JPG".
std::string withExtension(const std::string& name, const char* extension) {
  const auto dot = name.rfind('.');
  return (dot == std::string::npos ? name : name.substr(0, dot)) + extension;
}

// Owner-only, like the files pulled into it.
bool makeFolder(const std::string& folder) {
  // The error_code overload makes a failing check return false instead of throwing.
  std::error_code error;
  if (std::filesystem::is_directory(folder, error)) return true;
  // The result of MakeDirRecursively is not consulted. The second is_directory check alone decides
  // success.
  XpFileOperation::MakeDirRecursively(XpStringT<char>(folder.c_str()));
  return std::filesystem::is_directory(folder, error);
}

}  // namespace

// Empties the folder, per-folder content and described-handle caches together, so the next listing
// asks the camera again.
void LjSDKDevice::clearContentLists() {
  folders_.clear();
  contents_.clear();
  described_.clear();
}

// Open only when the transfer-status property reads exactly 1, no listing is running, and the
// transfer thread, if there is one, has no bytes queued. A property that cannot be read also
// closes the gate.
bool LjSDKDevice::gateOpen() const {
  std::uint64_t status = 0;
  if (!properties_.GetPropertiesCurrentValue(kPropContentsTransferStatus, status) || status != 1) return false;
  return noListingRunning_.load() && (!transfer_ || transfer_->GetTotalDataSize() == 0);
}

// The outputs are reset first, so every later failure leaves null and 0. The camera is asked only
// while folders_ is empty; afterwards the cache is copied.
DzError LjSDKDevice::GetDateFolderList(DzMtpFolderInfo** folders, std::uint32_t* count) {
  if (!folders || !count) return DzErrorCode::Generic_InvalidParameter;
  *folders = nullptr;
  *count = 0;
  if (mode_ != DzSdkControlMode_ContentsTransfer || !gateOpen()) return DzErrorCode::Contents_RejectRequest;
  auto current = proxy();
  if (!current) return DzErrorCode::Contents_RejectRequest;
  // The session lock is held for the rest of the call, so the cache cannot change while it is
  // being filled or copied.
  std::lock_guard lock(sessionLock_);
  ListingScope listing(noListingRunning_);
  if (folders_.empty()) {
    const DzError result = current->GetDateFolderList(storageId_.load(), &folders_);
    if (result != DzErrorCode::None) {
      folders_.clear();
      // A failed fetch leaves no partial cache. A Contents_Reserved1 result is reported as success
      // with no folders.
      return result == DzErrorCode::Contents_Reserved1 ? DzErrorCode::None : result;
    }
  }
  // With no folders the outputs stay null and 0, and nothing is allocated.
  if (folders_.empty()) return DzErrorCode::None;
  // The caller owns this new[] array and frees it with ReleaseDateFolderList, whose delete[]
  // matches it.
  auto* array = new DzMtpFolderInfo[folders_.size()];
  for (std::size_t i = 0; i < folders_.size(); ++i) array[i] = *folders_[i];
  *folders = array;
  *count = static_cast<std::uint32_t>(folders_.size());
  return DzErrorCode::None;
}

// A null pointer is accepted, since delete[] of null does nothing.
DzError LjSDKDevice::ReleaseDateFolderList(DzMtpFolderInfo* folders) {
  delete[] folders;
  return DzErrorCode::None;
}

// Requires a cached folder list that contains folderHandle. Each folder's handles are fetched once
// and cached as bare entries that hold only the content and parent handles; details are filled in
// later by GetContentsInfo.
DzError LjSDKDevice::GetContentsHandleList(std::uint32_t folderHandle, std::uint32_t** handles,
                                           std::uint32_t* count) {
  if (!handles || !count) return DzErrorCode::Generic_InvalidParameter;
  *handles = nullptr;
  *count = 0;
  if (mode_ != DzSdkControlMode_ContentsTransfer || !gateOpen()) return DzErrorCode::Contents_RejectRequest;
  auto current = proxy();
  if (!current) return DzErrorCode::Contents_RejectRequest;
  std::lock_guard lock(sessionLock_);
  ListingScope listing(noListingRunning_);
  if (folders_.empty()) return DzErrorCode::Contents_DateFolderList_NotRetrieved;
  const bool known = std::any_of(folders_.begin(), folders_.end(),
                                 [&](const auto& folder) { return folder->GetHandle() == folderHandle; });
  if (!known) return DzErrorCode::Contents_InvalidHandle;
  // A folder that is already cached is served from the cache. If its cached list is empty, the
  // call returns null and 0.
  if (const auto listed = contents_.find(folderHandle); listed != contents_.end()) {
    if (listed->second.empty()) return DzErrorCode::None;
    // The caller frees this array with ReleaseContentsHandleList.
    auto* copy = new std::uint32_t[listed->second.size()];
    for (std::size_t i = 0; i < listed->second.size(); ++i) copy[i] = listed->second[i]->GetContentHandle();
    *handles = copy;
    *count = static_cast<std::uint32_t>(listed->second.size());
    return DzErrorCode::None;
  }
  // On success, the array the proxy filled goes to the caller as is, and the cache builds its own
  // entries from it.
  const DzError result = current->GetContentsList(storageId_.load(), folderHandle, handles, count);
  // On failure nothing is cached, so a later call asks the camera again.
  if (result != DzErrorCode::None) {
    *count = 0;
    return result;
  }
  // operator[] creates the folder's list even when *count is 0, so an empty folder is cached too.
  auto& entries = contents_[folderHandle];
  for (std::uint32_t i = 0; i < *count; ++i) {
    auto entry = std::make_shared<DzMtpContentsInfo>();
    entry->SetContentHandle((*handles)[i]);
    entry->SetParentFolderHandle(folderHandle);
    entries.push_back(std::move(entry));
  }
  return DzErrorCode::None;
}

DzError LjSDKDevice::ReleaseContentsHandleList(std::uint32_t* handles) {
  delete[] handles;
  return DzErrorCode::None;
}

// A handle is valid only if some cached folder lists it and GetContentsInfo has already described
// it. A listed but undescribed handle gives Contents_InvalidHandle, the same as an unknown one.
// The search is linear over all folders.
DzError LjSDKDevice::IsContentsHandleValid(std::uint32_t contentHandle, DzMtpContentsInfo* out) const {
  std::lock_guard lock(sessionLock_);
  if (folders_.empty()) return DzErrorCode::Contents_DateFolderList_NotRetrieved;
  if (contents_.empty()) return DzErrorCode::Contents_ContentsList_NotRetrieved;
  for (const auto& [folder, entries] : contents_) {
    for (const auto& entry : entries) {
      if (entry->GetContentHandle() != contentHandle) continue;
      if (described_.count(contentHandle) == 0) return DzErrorCode::Contents_InvalidHandle;
      if (out) *out = *entry;
      return DzErrorCode::None;
    }
  }
  return DzErrorCode::Contents_InvalidHandle;
}

// A described handle is served from the cache. Only Contents_InvalidHandle falls through to the
// camera, so missing folder or content lists are returned as they are.
DzError LjSDKDevice::GetContentsInfo(std::uint32_t contentHandle, DzMtpContentsInfo* info) {
  if (!info) return DzErrorCode::Generic_InvalidParameter;
  if (mode_ != DzSdkControlMode_ContentsTransfer || !gateOpen()) return DzErrorCode::Contents_RejectRequest;
  auto current = proxy();
  if (!current) return DzErrorCode::Contents_RejectRequest;
  std::lock_guard lock(sessionLock_);
  ListingScope listing(noListingRunning_);
  const DzError cached = IsContentsHandleValid(contentHandle, info);
  if (cached != DzErrorCode::Contents_InvalidHandle) return cached;
  const DzError result = current->GetContentsInfo(contentHandle, info, 0);
  if (result != DzErrorCode::None) return result;
  for (auto& [folder, entries] : contents_) {
    for (auto& entry : entries) {
      if (entry->GetContentHandle() != contentHandle) continue;
      *entry = *info;
      entry->SetParentFolderHandle(folder);
      info->SetParentFolderHandle(folder);
      // Marking the handle as described lets IsContentsHandleValid, and the later calls that rely
      // on it, accept this handle.
      described_.insert(contentHandle);
      return DzErrorCode::None;
    }
  }
  // A handle the camera knows but no cached folder lists still returns success. It is neither
  // cached nor marked as described.
  return DzErrorCode::None;
}

// Unlike the listing calls, this does not check the control mode or mark a listing as running. The
// handle must already be described.
DzError LjSDKDevice::GetThumbnail(std::uint32_t contentHandle, DzImageDataBlock* block, DzFileType* fileType) {
  if (!gateOpen()) return DzErrorCode::Contents_RejectRequest;
  auto current = proxy();
  if (!current) return DzErrorCode::Contents_RejectRequest;
  std::lock_guard lock(sessionLock_);
  const DzError valid = IsContentsHandleValid(contentHandle, nullptr);
  if (valid != DzErrorCode::None) return valid;
  // A missing block, or one smaller than kThumbnailBufferSize, returns success with nothing
  // written.
  if (!block || !block->GetData() || block->GetSize() < kThumbnailBufferSize) return DzErrorCode::None;
  // The scratch buffer is zero-filled. The nothrow form turns an allocation failure into
  // Memory_OutOfMemory.
  std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[kThumbnailBufferSize]());
  if (!buffer) return DzErrorCode::Memory_OutOfMemory;
  ImageDataBlock temporary{0, kThumbnailBufferSize, buffer.get(), 0, 0};
  const DzError result = current->GetThumbnailOrScreennail(contentHandle, kThumbnailKind, &temporary);
  // A camera error is passed on, and an empty image returns success with the block untouched.
  if (result != DzErrorCode::None || temporary.imageSize == 0) return result;
  // Whatever size was reported, no more than both buffers hold is copied.
  const std::uint32_t size = std::min({temporary.imageSize, kThumbnailBufferSize, block->GetSize()});
  const std::uint32_t offset = 4;
  std::memcpy(buffer.get(), &offset, sizeof offset);
  if (size <= offset) return DzErrorCode::None;
  block->SetData(buffer.get(), size);
  block->SetImageSize(size);
  // The type is judged by the two bytes at offset 4. The JPEG start marker FF D8 gives Jpeg;
  // anything else, or an image too short to hold them, gives NotJpeg.
  if (fileType) {
    *fileType = (size >= offset + 2 && buffer[offset] == 0xFF && buffer[offset + 1] == 0xD8) ? DzFileType_Jpeg
                                                                                          : DzFileType_NotJpeg;
  }
  return DzErrorCode::None;
}

// Validates a pull request and queues it on the transfer thread. The handle must be described, and
// size 1 is accepted only when the camera file is .JPG, .ARW or .HIF.
DzError LjSDKDevice::RegistGetContents(std::int64_t standbySize, std::uint32_t contentHandle, std::uint32_t size,
                                       const char* folder, const char* fileName) {
  std::uint64_t status = 0;
  if (!properties_.GetPropertiesCurrentValue(kPropContentsTransferStatus, status) || status != 1) {
    return DzErrorCode::Contents_RejectRequest;
  }
  DzMtpContentsInfo info;
  const DzError valid = IsContentsHandleValid(contentHandle, &info);
  if (valid != DzErrorCode::None) return valid;
  const std::string cameraName = info.GetFileName() ? info.GetFileName() : "";
  // The type is the last four characters of the camera name, so "DSC00001.ARW" gives ".ARW". A
  // name shorter than four characters is used whole.
  const std::string type = cameraName.size() >= 4 ? cameraName.substr(cameraName.size() - 4) : cameraName;
  const bool isHif = strcasecmp(type.c_str(), ".HIF") == 0;
  if (size == 1 && !isHif && strcasecmp(type.c_str(), ".JPG") != 0 && strcasecmp(type.c_str(), ".ARW") != 0) {
    return DzErrorCode::Generic_NotSupported;
  }

  // A null or empty fileName falls back to the camera's file name.
  std::string name = (fileName && fileName[0] != '\0') ? std::string(fileName) : cameraName;
  // The name becomes one entry of the target folder, nothing else.
  if (!MtpContentsTransferThread::IsSafeFileName(name)) return DzErrorCode::File_IllegalParameter;
  const std::string extension = extensionOf(name);
  // With size 1, the saved name ends in .HIF for HIF files and in .JPG otherwise. For example,
  // "shot" becomes "shot.JPG", and "shot.png" from a .ARW file also becomes "shot.JPG".
  if (size == 1) {
    if (extension.empty()) {
      name += isHif ? ".HIF" : ".JPG";
    } else if (isHif && strcasecmp(extension.c_str(), ".HIF") != 0) {
      name = withExtension(name, ".HIF");
    } else if (!isHif && strcasecmp(extension.c_str(), ".JPG") != 0) {
      name = withExtension(name, ".JPG");
    }
  } else if (extension.empty() || strcasecmp(extension.c_str(), type.c_str()) != 0) {
    name += type;
  }
  // The name is checked again because the extension step may have changed it.
  if (!MtpContentsTransferThread::IsSafeFileName(name)) return DzErrorCode::File_IllegalParameter;

  std::string target = folder ? folder : "";
  // A missing folder, or one that cannot be made, falls back to saveFolder_, which is read under
  // saveInfoLock_.
  if (target.empty() || !makeFolder(target)) {
    std::lock_guard lock(saveInfoLock_);
    target = saveFolder_;
  }
  if (target.empty()) return DzErrorCode::File_IllegalParameter;

  // The space needed is the content size plus standbySize, with a negative standbySize counted as
  // 0.
  const DzError space =
      checkHardDiskSizeAtMtp(target, static_cast<std::int64_t>(info.GetContentSize()) + std::max<std::int64_t>(standbySize, 0));
  // Only the error stops the request. A storage warning still queues the pull and is returned to
  // the caller.
  if (space == DzErrorCode::File_StorageFull) return space;
  transfer_->AddQue(contentHandle, info.GetContentSize(), static_cast<std::uint16_t>(size), target, name);
  return space;
}

// Subtracts the needed bytes from the free bytes and grades the remainder. For example, 10 GB free
// and 3 GB needed leave a 7 GB margin: at or below kPullErrorMargin it is an error, at or below
// kPullWarningMargin a warning, otherwise None.
DzError LjSDKDevice::checkHardDiskSizeAtMtp(const std::string& folder, std::int64_t needed) {
  std::lock_guard lock(saveInfoLock_);
  const std::optional<std::int64_t> free = ReadFreeSpace(folder);
  // Free space that cannot be read does not make the disk full.
  if (!free) return DzErrorCode::None;
  const std::int64_t margin = *free - needed;
  if (margin <= kPullErrorMargin) return DzErrorCode::File_StorageFull;
  if (margin <= kPullWarningMargin) return DzWarningCode::File_StorageFull;
  return DzErrorCode::None;
}

// Each chunk is pulled under sessionLock_, which serialises it with listing and thumbnail calls.
// With no proxy this returns Adaptor_Unknown rather than Contents_RejectRequest.
DzError LjSDKDevice::DoPullContents(std::uint32_t contentHandle, std::uint64_t offset, std::uint32_t length,
                                    void* buffer, std::uint32_t* received) {
  auto current = proxy();
  if (!current) return DzErrorCode::Adaptor_Unknown;
  std::lock_guard lock(sessionLock_);
  return current->PullContents(contentHandle, offset, length, buffer, received);
}

// The same locking as DoPullContents, but it asks for the screennail kind.
DzError LjSDKDevice::DoGetScreennail(std::uint32_t contentHandle, ImageDataBlock* block) {
  auto current = proxy();
  if (!current) return DzErrorCode::Adaptor_Unknown;
  std::lock_guard lock(sessionLock_);
  return current->GetThumbnailOrScreennail(contentHandle, kScreennailKind, block);
}

// Builds a property list from a copy of the held progress property carrying the new value, plus
// every camera property the proxy reports. The list is loaded under the session lock.
void LjSDKDevice::UpdateTransferProgress(std::uint32_t contentHandle, std::uint32_t percent) {
  std::uint32_t flags = 0;
  {
    std::lock_guard lock(sessionLock_);
    LjPropertyList list;
    DzDeviceProperty held;
    if (properties_.GetLatestProperty(kPropContentsTransferProgress, held)) {
      std::uint64_t status = 0;
      const bool on = properties_.GetPropertiesCurrentValue(kPropContentsTransferStatus, status) && status == 1;
      auto progress = std::make_shared<DzDeviceProperty>(held);
      // The enable flag is 2 while the transfer status reads 1, and 0 otherwise.
      progress->SetPropertyEnableFlag(on ? 2 : 0);
      // The handle goes in the upper 32 bits and the percent in the lower. For example, handle
      // 0x10 at 75 percent gives 0x000000100000004B.
      progress->SetCurrentValue((std::uint64_t{contentHandle} << 32) | percent);
      list.push_back(progress);
    }
    PTPPropertyList camera;
    PTPLiveViewPropertyList liveView;
    auto current = proxy();
    if (current && current->GetAllProperties(1, &camera, &liveView) == DzErrorCode::None) {
      list.insert(list.end(), camera.begin(), camera.end());
    }
    if (!list.empty()) properties_.LoadDeviceProperties(list, flags, false, nullptr);
    // The camera lists are released whenever a proxy exists, even if GetAllProperties failed or
    // nothing was loaded.
    if (current) current->ReleaseDeviceProperties(&camera, &liveView);
  }
  // Listeners are notified only after the lock is released, and only if loading reported a change.
  if (flags & LjSDKDevicePropertyCore::kDevicePropertiesChanged) NotifyChangedProperties();
}

}  // namespace DZSDK
