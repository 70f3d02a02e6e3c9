#pragma once

#include <cstddef>
#include <cstdint>

#include "camera-sdk/include/DZSDK/DzExport.hpp"

namespace DZSDK {

// One date folder of the card ("YYYY-MM-DD"). GetDateFolderList hands out a
// contiguous array of these, 16 bytes apart, given back through
// ReleaseDateFolderList. The name buffer is owned (new[]-allocated).
class DZSDK_API DzMtpFolderInfo {
 public:
  DzMtpFolderInfo() noexcept;
  DzMtpFolderInfo(const DzMtpFolderInfo& other);
  DzMtpFolderInfo& operator=(const DzMtpFolderInfo& other);
  ~DzMtpFolderInfo();

  // Replaces the name buffer by size zeroed bytes (kept and zeroed when the
  // size is unchanged; size 0 leaves none).
  void Alloc(std::uint32_t size);

  std::uint32_t GetHandle() const noexcept { return handle_; }
  void SetHandle(std::uint32_t handle) noexcept { handle_ = handle; }

  // Bytes of the name including its NUL.
  std::uint32_t GetFolderNameSize() const noexcept { return folderNameSize_; }
  // NUL-terminated; null when there is no name.
  char* GetFolderName() const noexcept { return folderName_; }
  // Copies text (NUL included) into a new buffer; null clears the name.
  void SetFolderName(const char* text);

 private:
  friend struct DzMtpFolderInfoLayout;

  std::uint32_t handle_;
  std::uint32_t folderNameSize_;
  char* folderName_;
};

struct DzMtpFolderInfoLayout {
  static_assert(sizeof(DzMtpFolderInfo) == 16);
  static_assert(offsetof(DzMtpFolderInfo, handle_) == 0);
  static_assert(offsetof(DzMtpFolderInfo, folderNameSize_) == 4);
  static_assert(offsetof(DzMtpFolderInfo, folderName_) == 8);
};

}  // namespace DZSDK
