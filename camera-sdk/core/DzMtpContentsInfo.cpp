/*
 * Holds one MTP content's handles, size, dimensions, a fixed creation-date field and a heap file
 * name whose byte count includes the terminator. Copying duplicates the name, so each object frees
 * only its own buffer.
 */
#include "camera-sdk/include/DZSDK/DzMtpContentsInfo.hpp"

#include <cstring>

namespace DZSDK {

DzMtpContentsInfo::DzMtpContentsInfo() noexcept
    : contentHandle_(0),
      parentFolderHandle_(0),
      contentSize_(0),
      creationDate_{},
      width_(0),
      height_(0),
      fileNameSize_(0),
      fileName_(nullptr) {}

DzMtpContentsInfo::DzMtpContentsInfo(const DzMtpContentsInfo& other) : DzMtpContentsInfo() { *this = other; }

DzMtpContentsInfo& DzMtpContentsInfo::operator=(const DzMtpContentsInfo& other) {
  if (this == &other) return *this;
  contentHandle_ = other.contentHandle_;
  parentFolderHandle_ = other.parentFolderHandle_;
  contentSize_ = other.contentSize_;
  std::memcpy(creationDate_, other.creationDate_, sizeof(creationDate_));
  width_ = other.width_;
  height_ = other.height_;
  // The new name is built before the old one is freed, so a failed allocation leaves the old name
  // and size in place.
  char* copy = nullptr;
  if (other.fileNameSize_ && other.fileName_) {
    copy = new char[other.fileNameSize_];
    std::memcpy(copy, other.fileName_, other.fileNameSize_);
  }
  delete[] fileName_;
  fileName_ = copy;
  fileNameSize_ = copy ? other.fileNameSize_ : 0;
  return *this;
}

DzMtpContentsInfo::~DzMtpContentsInfo() { delete[] fileName_; }

void DzMtpContentsInfo::Alloc(std::uint32_t size) {
  // The same size reuses the buffer; size 0 frees it and leaves fileName_ null with size 0. Either
  // way the bytes end zeroed.
  if (size != fileNameSize_ || !fileName_) {
    delete[] fileName_;
    fileName_ = size ? new char[size] : nullptr;
    fileNameSize_ = size;
  }
  if (fileName_) std::memset(fileName_, 0, fileNameSize_);
}

void DzMtpContentsInfo::SetCreationDate(const char* text) noexcept {
  std::memset(creationDate_, 0, sizeof(creationDate_));
  // At most size-1 bytes are copied onto the zeroed field, so a longer text is cut and the field
  // always ends in NUL.
  if (text) std::strncpy(creationDate_, text, sizeof(creationDate_) - 1);
}

void DzMtpContentsInfo::SetFileName(const char* text) {
  if (!text) {
    Alloc(0);
    return;
  }
  // The size counts the terminator: "IMG.JPG" gives 8.
  const auto size = static_cast<std::uint32_t>(std::strlen(text) + 1);
  Alloc(size);
  std::memcpy(fileName_, text, size);
}

}  // namespace DZSDK
