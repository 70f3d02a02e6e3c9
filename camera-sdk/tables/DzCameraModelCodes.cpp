// Names of the camera models the SDK knows; the code is the model's row in
// the SDK's model table.

#include <array>

#include "camera-sdk/tables/DzCodeNameTables.hpp"

namespace DZSDK::codenames {
namespace {

constexpr std::array<CodeName, 32> kCameraDeviceModelRows{{
    {0, "VCE-7RM4"},
    {1, "VCE-9M2"},
    {2, "VCE-7C"},
    {3, "VCE-7SM3"},
    {4, "VCE-1"},
    {5, "VCE-7RM4A"},
    {6, "VSC-QX0M2"},
    {7, "VCE-7M4"},
    {8, "VME-FX3"},
    {9, "VME-FX30"},
    {10, "VME-FX6"},
    {11, "VCE-7RM5"},
    {12, "VZ-E1"},
    {13, "VCE-6700"},
    {14, "VCE-7CM2"},
    {15, "VCE-7CR"},
    {16, "VLX-LR1"},
    {17, "VPC-2610"},
    {18, "VCE-9M3"},
    {19, "VZ-E10M2"},
    {20, "VXW-Z200"},
    {21, "VXR-NX800"},
    {22, "VCE-1M2"},
    {23, "VME-FX3A"},
    {24, "VRC-AM7"},
    {25, "VME-FR7"},
    {26, "VME-FX2"},
    {27, "VSC-QX1RM3"},
    {28, "VCE-7M5"},
    {29, "VXW-Z300"},
    {30, "VXW-Z380"},
    {31, "VCE-7RM6"},
}};
constexpr auto kCameraDeviceModelIndex = buildCodeIndex(kCameraDeviceModelRows);

}  // namespace

constinit const CodeNameTable map_DzCameraDeviceModel{kCameraDeviceModelRows, kCameraDeviceModelIndex};

}  // namespace DZSDK::codenames
