/*
 * Holds an MTP folder handle and a heap copy of its name, sized to include the terminator. Copying
 * duplicates the name, so each object frees only its own buffer.
 */
#include "camera-sdk/include/DZSDK/DzMtpFolderInfo.hpp"

#include <cstring>

namespace DZSDK {

DzMtpFolderInfo::DzMtpFolderInfo() noexcept : handle_(0), folderNameSize_(0), folderName_(nullptr) {}

DzMtpFolderInfo::DzMtpFolderInfo(const DzMtpFolderInfo& other) : DzMtpFolderInfo() { *this = other; }

DzMtpFolderInfo& DzMtpFolderInfo::operator=(const DzMtpFolderInfo& other) {
  if (this == &other) return *this;
  handle_ = other.handle_;
  // The copy is made before the old name is deleted, so an allocation that throws leaves the old
  // name and size untouched.
  char* copy = nullptr;
  if (other.folderNameSize_ && other.folderName_) {
    copy = new char[other.folderNameSize_];
    std::memcpy(copy, other.folderName_, other.folderNameSize_);
  }
  delete[] folderName_;
  folderName_ = copy;
  folderNameSize_ = copy ? other.folderNameSize_ : 0;
  return *this;
}

DzMtpFolderInfo::~DzMtpFolderInfo() { delete[] folderName_; }

void DzMtpFolderInfo::Alloc(std::uint32_t size) {
  if (size != folderNameSize_ || !folderName_) {
    delete[] folderName_;
    folderName_ = size ? new char[size] : nullptr;
    folderNameSize_ = size;
  }
  if (folderName_) std::memset(folderName_, 0, folderNameSize_);
}

void DzMtpFolderInfo::SetFolderName(const char* text) {
  if (!text) {
    Alloc(0);
    return;
  }
  // strlen plus one carries the NUL: "DCIM" needs 5 bytes.
  const auto size = static_cast<std::uint32_t>(std::strlen(text) + 1);
  Alloc(size);
  std::memcpy(folderName_, text, size);
}

}  // namespace DZSDK
