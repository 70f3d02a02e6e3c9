// The few SDK record members the bridge and the fake SDK use, for test
// programs that do not link the SDK core itself. Same behaviour as the
// headers describe; nothing more.
#include "camera-sdk/include/DZSDK/DzDeviceProperty.hpp"
#include "camera-sdk/include/DZSDK/DzImageDataBlock.hpp"
#include "camera-sdk/include/DZSDK/DzMtpContentsInfo.hpp"
#include "camera-sdk/include/DZSDK/DzMtpFolderInfo.hpp"

#include <cstring>

namespace DZSDK {

// Every pointer member starts null, so destroying a record that was never filled only deletes null
// arrays, which does nothing.
DzDeviceProperty::DzDeviceProperty() noexcept
    : code_(0), valueType_(0), enableFlag_(-1), variableFlag_(0), currentValue_(0), currentStr_(nullptr), valueSize_(0),
      values_(nullptr), displayValueSize_(0), displayValues_(nullptr) {}

DzDeviceProperty::~DzDeviceProperty() {
    delete[] currentStr_;
    delete[] values_;
    delete[] displayValues_;
}

// The text's first unit is the count of units after it, so n + 1 units are copied with the count
// kept in front: {3, 'a', 'b', 'c'} gives n = 3 and copies 4 units. A null text leaves a single
// zero unit, which reads as an empty text.
void DzDeviceProperty::SetCurrentStr(const std::uint16_t* text) {
    delete[] currentStr_;
    const std::uint16_t n = text ? text[0] : 0;
    currentStr_ = new std::uint16_t[n + 1u]();
    if (text) std::memcpy(currentStr_, text, (n + 1u) * sizeof(std::uint16_t));
}

DzMtpFolderInfo::DzMtpFolderInfo() noexcept : handle_(0), folderNameSize_(0), folderName_(nullptr) {}
DzMtpFolderInfo::~DzMtpFolderInfo() { delete[] folderName_; }

// The old name is freed and the fields reset before the null check, so a null text leaves no name
// and a size of 0. The size counts the terminator: "DCIM" gives 5.
void DzMtpFolderInfo::SetFolderName(const char* text) {
    delete[] folderName_;
    folderName_ = nullptr;
    folderNameSize_ = 0;
    if (!text) return;
    folderNameSize_ = static_cast<std::uint32_t>(std::strlen(text) + 1);
    folderName_ = new char[folderNameSize_];
    std::memcpy(folderName_, text, folderNameSize_);
}

DzMtpContentsInfo::DzMtpContentsInfo() noexcept
    : contentHandle_(0), parentFolderHandle_(0), contentSize_(0), creationDate_{}, width_(0), height_(0),
      fileNameSize_(0), fileName_(nullptr) {}
DzMtpContentsInfo::~DzMtpContentsInfo() { delete[] fileName_; }

void DzMtpContentsInfo::SetCreationDate(const char* text) noexcept {
    // Zero-filling first and copying at most kCreationDateSize - 1 chars keeps the last byte zero,
    // so the date stays terminated even when the text is longer.
    std::memset(creationDate_, 0, sizeof(creationDate_));
    if (text) std::strncpy(creationDate_, text, kCreationDateSize - 1);
}

void DzMtpContentsInfo::SetFileName(const char* text) {
    delete[] fileName_;
    fileName_ = nullptr;
    fileNameSize_ = 0;
    if (!text) return;
    fileNameSize_ = static_cast<std::uint32_t>(std::strlen(text) + 1);
    fileName_ = new char[fileNameSize_];
    std::memcpy(fileName_, text, fileNameSize_);
}

DzImageDataBlock::DzImageDataBlock() noexcept : frameNo_(0), size_(0), data_(nullptr), imageSize_(0), timeCode_(0) {}
// The default destructor leaves data_ alone, so destroying a block never deletes the image bytes.
DzImageDataBlock::~DzImageDataBlock() = default;

// Copies the first 4 bytes in host byte order; memcpy avoids an unaligned read. The caller must
// make sure data_ holds at least 4 bytes, which offsetApplies checks.
std::uint32_t DzImageDataBlock::storedOffset() const noexcept {
    std::uint32_t offset = 0;
    std::memcpy(&offset, data_, sizeof(offset));
    return offset;
}

// The leading offset is honoured only when it points inside the image. With imageSize_ 1004, an
// offset of 4 applies; an offset of 2000 does not, and the raw bytes are returned unchanged.
bool DzImageDataBlock::offsetApplies() const noexcept {
    if (!data_ || imageSize_ < sizeof(std::uint32_t) || imageSize_ > kMaxImageSize) return false;
    if (size_ != 0 && size_ < sizeof(std::uint32_t)) return false;
    return imageSize_ >= storedOffset();
}

std::uint8_t* DzImageDataBlock::GetImageData() const noexcept {
    if (!data_) return nullptr;
    return offsetApplies() ? data_ + storedOffset() : data_;
}

// With imageSize_ 1004 and offset 4, the size reported is 1000.
std::uint32_t DzImageDataBlock::GetImageSize() const noexcept {
    return offsetApplies() ? imageSize_ - storedOffset() : imageSize_;
}

}  // namespace DZSDK
