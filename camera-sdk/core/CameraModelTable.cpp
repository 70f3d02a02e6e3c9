/*
 * Holds the fixed table of 32 camera models and answers lookups against it. Each row gives the
 * model code, whether the model connects over USB and over Ethernet, its USB product id and its
 * name. FindCameraModel indexes the table by code, since row i carries code i. The name and
 * product-id queries scan the 32 rows linearly, while the contents-transfer check consults its own
 * list of names, kept apart from the table.
 */
#include "camera-sdk/core/CameraModelTable.hpp"

#include <algorithm>
#include <array>

namespace DZSDK {

// The final zero row lies past kCameraModelCount, so none of the lookups below reach it.
const CameraModelInfo tblCameraModelInfo[kCameraModelCount + 1] = {
    {0, 1, 0, 0x0CCC, "VCE-7RM4"},    {1, 1, 1, 0x0C43, "VCE-9M2"},     {2, 1, 0, 0x0D2B, "VCE-7C"},
    {3, 1, 1, 0x0D18, "VCE-7SM3"},    {4, 1, 1, 0x0D1C, "VCE-1"},       {5, 1, 0, 0x0D9F, "VCE-7RM4A"},
    {6, 1, 0, 0x0CA6, "VSC-QX0M2"},   {7, 1, 1, 0x0DA7, "VCE-7M4"},     {8, 1, 1, 0x0DA3, "VME-FX3"},
    {9, 1, 1, 0x0E10, "VME-FX30"},    {10, 0, 1, 0x0001, "VME-FX6"},    {11, 1, 1, 0x0E0C, "VCE-7RM5"},
    {12, 1, 1, 0x0E74, "VZ-E1"},      {13, 1, 1, 0x0E78, "VCE-6700"},   {14, 1, 1, 0x0E8C, "VCE-7CM2"},
    {15, 1, 1, 0x0E88, "VCE-7CR"},    {16, 1, 1, 0x0E90, "VLX-LR1"},    {17, 0, 1, 0x0001, "VPC-2610"},
    {18, 1, 1, 0x0E80, "VCE-9M3"},    {19, 1, 1, 0x0EE9, "VZ-E10M2"},   {20, 0, 1, 0x0001, "VXW-Z200"},
    {21, 0, 1, 0x0001, "VXR-NX800"},  {22, 1, 1, 0x0EED, "VCE-1M2"},    {23, 1, 1, 0x0F52, "VME-FX3A"},
    {24, 0, 1, 0x0001, "VRC-AM7"},    {25, 0, 1, 0x0001, "VME-FR7"},    {26, 1, 1, 0x0F4A, "VME-FX2"},
    {27, 1, 1, 0x0F46, "VSC-QX1RM3"}, {28, 1, 1, 0x0F56, "VCE-7M5"},    {29, 0, 1, 0x0001, "VXW-Z300"},
    {30, 0, 1, 0x0001, "VXW-Z380"},   {31, 1, 1, 0x0FCC, "VCE-7RM6"},   {0, 0, 0, 0, nullptr},
};

namespace {

// Models that may be connected in contents-transfer mode.
constexpr std::array<std::string_view, 22> kContentsTransferModels = {
    "VSC-QX0M2", "VCE-7C",   "VCE-7RM4A", "VCE-7SM3", "VCE-1",   "VCE-7M4",    "VCE-7RM5",  "VME-FX3",
    "VME-FX30",  "VZ-E1",    "VCE-6700",  "VCE-7CM2", "VCE-7CR", "VLX-LR1",    "VCE-9M3",   "VZ-E10M2",
    "VCE-1M2",   "VME-FX3A", "VME-FX2",   "VSC-QX1RM3", "VCE-7M5", "VCE-7RM6",
};

}  // namespace

// Because row i holds model code i, the code doubles as the index; codes 32 and above give null.
const CameraModelInfo* FindCameraModel(std::uint32_t modelCode) noexcept {
  return modelCode < kCameraModelCount ? &tblCameraModelInfo[modelCode] : nullptr;
}

// Matches the exact, case-sensitive name among rows flagged for Ethernet; a name on a USB-only
// row, such as row 0's, gives false.
bool IsEthernetModelName(std::string_view modelName) noexcept {
  for (std::uint32_t code = 0; code < kCameraModelCount; ++code) {
    const auto& row = tblCameraModelInfo[code];
    if (row.ethernetCapable && modelName == row.modelName) return true;
  }
  return false;
}

// Only rows flagged for USB take part, so a product id on a row whose USB flag is 0 never matches.
bool IsUsbProductId(std::uint16_t usbPid) noexcept {
  for (std::uint32_t code = 0; code < kCameraModelCount; ++code) {
    const auto& row = tblCameraModelInfo[code];
    if (row.usbCapable && row.usbPid == usbPid) return true;
  }
  return false;
}

// The empty name is refused up front. Otherwise a linear, case-sensitive search of the 22 listed
// names decides, independent of the table's flags.
bool IsContentsTransferModelName(std::string_view modelName) noexcept {
  return !modelName.empty() &&
         std::find(kContentsTransferModels.begin(), kContentsTransferModels.end(), modelName) !=
             kContentsTransferModels.end();
}

}  // namespace DZSDK
