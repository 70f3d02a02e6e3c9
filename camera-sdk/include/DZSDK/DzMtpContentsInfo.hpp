#pragma once

#include <cstddef>
#include <cstdint>

#include "camera-sdk/include/DZSDK/DzExport.hpp"

namespace DZSDK {

// Details of one content item of the card. The caller constructs it, has
// GetContentsDetailInfo fill it and destroys it; the file name buffer is
// owned (new[]-allocated) and freed by the destructor.
class DZSDK_API DzMtpContentsInfo {
 public:
  static constexpr std::size_t kCreationDateSize = 16;

  DzMtpContentsInfo() noexcept;
  DzMtpContentsInfo(const DzMtpContentsInfo& other);
  DzMtpContentsInfo& operator=(const DzMtpContentsInfo& other);
  ~DzMtpContentsInfo();

  // Replaces the file name buffer by size zeroed bytes (kept and zeroed when
  // the size is unchanged; size 0 leaves none).
  void Alloc(std::uint32_t size);

  std::uint32_t GetContentHandle() const noexcept { return contentHandle_; }
  void SetContentHandle(std::uint32_t handle) noexcept { contentHandle_ = handle; }

  std::uint32_t GetParentFolderHandle() const noexcept { return parentFolderHandle_; }
  void SetParentFolderHandle(std::uint32_t handle) noexcept { parentFolderHandle_ = handle; }

  std::uint64_t GetContentSize() const noexcept { return contentSize_; }
  void SetContentSize(std::uint64_t size) noexcept { contentSize_ = size; }

  // "YYYYMMDDTHHMMSS", NUL-terminated within its 16 bytes.
  const char* GetCreationDate() const noexcept { return creationDate_; }
  // Copies at most 15 characters and terminates.
  void SetCreationDate(const char* text) noexcept;

  std::uint32_t GetWidth() const noexcept { return width_; }
  void SetWidth(std::uint32_t width) noexcept { width_ = width; }
  std::uint32_t GetHeight() const noexcept { return height_; }
  void SetHeight(std::uint32_t height) noexcept { height_ = height; }

  // Bytes of the file name including its NUL.
  std::uint32_t GetFileNameSize() const noexcept { return fileNameSize_; }
  // NUL-terminated; null when there is no name.
  char* GetFileName() const noexcept { return fileName_; }
  // Copies text (NUL included) into a new buffer; null clears the name.
  void SetFileName(const char* text);

 private:
  friend struct DzMtpContentsInfoLayout;

  std::uint32_t contentHandle_;
  std::uint32_t parentFolderHandle_;
  std::uint64_t contentSize_;
  char creationDate_[kCreationDateSize];
  std::uint32_t width_;
  std::uint32_t height_;
  std::uint32_t fileNameSize_;
  char* fileName_;
};

struct DzMtpContentsInfoLayout {
  static_assert(sizeof(DzMtpContentsInfo) == 56);
  static_assert(offsetof(DzMtpContentsInfo, contentHandle_) == 0);
  static_assert(offsetof(DzMtpContentsInfo, parentFolderHandle_) == 4);
  static_assert(offsetof(DzMtpContentsInfo, contentSize_) == 8);
  static_assert(offsetof(DzMtpContentsInfo, creationDate_) == 16);
  static_assert(offsetof(DzMtpContentsInfo, width_) == 32);
  static_assert(offsetof(DzMtpContentsInfo, height_) == 36);
  static_assert(offsetof(DzMtpContentsInfo, fileNameSize_) == 40);
  static_assert(offsetof(DzMtpContentsInfo, fileName_) == 48);
};

}  // namespace DZSDK
