// Names of camera commands, of the vendor extension's control codes, of the
// kinds of SDK call and of operation codes. A name may stand in two tables
// for two different codes (Release is command 0 and control code 0x10001).

#include <array>

#include "camera-sdk/tables/DzCodeNameTables.hpp"
#include "camera-sdk/tables/DzDebugString.hpp"

namespace DZSDK::codenames {
namespace {

// Rows stay in ascending code order, which the tests check, and the tests pin the count at 42.
// Code 0x3 has no row, so command 3 reads "unknown(0x3)" while its neighbours 0x2 and 0x4 have
// names.
constexpr std::array<CodeName, 42> kCommandIdRows{{
    {0x0, "Release"},
    {0x1, "MovieRecord"},
    {0x2, "CancelShooting"},
    {0x4, "MediaFormat"},
    {0x5, "MediaQuickFormat"},
    {0x6, "CancelMediaFormat"},
    {0x7, "S1andRelease"},
    {0x8, "CancelContentsTransfer"},
    {0x9, "CameraSettingsReset"},
    {0xA, "APS_C_or_Full_Switching"},
    {0xB, "MovieRecButtonToggle"},
    {0xC, "CancelRemoteTouchOperation"},
    {0xD, "PixelMapping"},
    {0xE, "TimeCodePresetReset"},
    {0xF, "UserBitPresetReset"},
    {0x10, "SensorCleaning"},
    {0x11, "PictureProfileReset"},
    {0x12, "CreativeLookReset"},
    {0x13, "PowerOff"},
    {0x14, "CancelFocusPosition"},
    {0x15, "FlickerScan"},
    {0x16, "ContinuousShootingSpotBoost"},
    {0x17, "ForcedFileNumberReset"},
    {0x18, "TrackingOnAndAFOn"},
    {0x19, "CancelZoomPosition"},
    {0x1A, "MovieRecButtonToggle2"},
    {0x1B, "CameraStandBy"},
    {0x1C, "PowerOn"},
    {0x1D, "StreamButton"},
    {0x1E, "ResetMultiMatrix"},
    {0x1F, "RemoteKeyUp"},
    {0x20, "RemoteKeyDown"},
    {0x21, "RemoteKeyLeft"},
    {0x22, "RemoteKeyRight"},
    {0x23, "RemoteKeyCancelBackButton"},
    {0x24, "RemoteKeyDisplayButton"},
    {0x25, "RemoteKeySet"},
    {0x26, "RemoteKeyRightUp"},
    {0x27, "RemoteKeyRightDown"},
    {0x28, "RemoteKeyLeftUp"},
    {0x29, "RemoteKeyLeftDown"},
    {0x2A, "RemoteKeyMenuButton"},
}};
// Built at compile time from the rows above. find goes through this index, and the tests check
// that every code leads back to its own row.
constexpr auto kCommandIdIndex = buildCodeIndex(kCommandIdRows);

// Names are unique within this table, so DzControlCode can map each one back. Many of them also
// appear in the command table with other codes: PowerOff is 0xD301 here and 19 there, so a name
// must be looked up in the table of its own code type. Codes run up to 0x20002, past 16 bits, so
// this table keeps full 32-bit codes.
constexpr std::array<CodeName, 71> kControlCodeRows{{
    {0x0, "Undefined"},
    {0xD2C1, "S1Button"},
    {0xD2C2, "S2Button"},
    {0xD2C3, "AELButton"},
    {0xD2C8, "MovieRecButton"},
    {0xD2C9, "FELButton"},
    {0xD2CD, "RemoteKeyUp"},
    {0xD2CE, "RemoteKeyDown"},
    {0xD2CF, "RemoteKeyLeft"},
    {0xD2D0, "RemoteKeyRight"},
    {0xD2D1, "NearFar"},
    {0xD2D9, "AWBLButton"},
    {0xD2DC, "AFAreaPosition"},
    {0xD2DD, "ZoomOperation"},
    {0xD2DF, "CustomWBCaptureStandby"},
    {0xD2E0, "CustomWBCaptureStandbyCancel"},
    {0xD2E1, "CustomWBCapture"},
    {0xD2E2, "SelectedMediaFormat"},
    {0xD2E3, "HighResolutionShutterSpeedAdjust"},
    {0xD2E4, "RemoteTouchOperation"},
    {0xD2E5, "CancelRemoteTouchOperation"},
    {0xD2E6, "S1AndS2Button"},
    {0xD2E7, "CancelMediaFormat"},
    {0xD2E9, "SaveZoomAndFocusPosition"},
    {0xD2EA, "LoadZoomAndFocusPosition"},
    {0xD2EB, "APS_C_or_Full_Switching"},
    {0xD2EC, "ColorTemperatureStep"},
    {0xD2ED, "WhiteBalanceTintStep"},
    {0xD2EE, "ResetMultiMatrix"},
    {0xD2EF, "FocusOperation"},
    {0xD2F0, "HighResolutionShutterSpeedAdjustInIntegralMultiples"},
    {0xD2F1, "FlickerScan"},
    {0xD2F2, "SetPresetInfoZoomOnlyValue"},
    {0xD2F3, "RECSettingsReset"},
    {0xD2F6, "ContinuousShootingSpotBoostButton"},
    {0xD2F7, "RemoteKeyCancelBackButton"},
    {0xD2F8, "RemoteKeyDisplayButton"},
    {0xD2F9, "RemoteKeySet"},
    {0xD2FA, "RemoteKeyRightUp"},
    {0xD2FB, "RemoteKeyRightDown"},
    {0xD2FC, "RemoteKeyLeftUp"},
    {0xD2FD, "RemoteKeyLeftDown"},
    {0xD2FE, "MovieRecButtonToggle2"},
    {0xD2FF, "RemoteKeyMenuButton"},
    {0xD300, "PixelMapping"},
    {0xD301, "PowerOff"},
    {0xD302, "TimeCodePresetReset"},
    {0xD303, "UserBitPresetReset"},
    {0xD304, "SensorCleaning"},
    {0xD305, "ResetPictureProfile"},
    {0xD306, "ResetCreativeLook"},
    {0xD307, "StreamButton"},
    {0xD309, "CameraButtonFunction"},
    {0xD30A, "CameraButtonFunctionMulti"},
    {0xD30B, "CameraDialFunction"},
    {0xD30C, "CameraLeverFunction"},
    {0xD30D, "TrackingOnAndAFOnButton"},
    {0xD30E, "ForcedFileNumberReset"},
    {0xD314, "CreateNewFolder"},
    {0xD315, "CameraStandBy"},
    {0xD316, "PowerOn"},
    {0xF000, "ShutterECSNumberStep"},
    {0xF001, "MovieRecButtonToggle"},
    {0xF002, "CancelFocusPosition"},
    {0xF003, "ZoomOperationWithInt16"},
    {0xF004, "FocusOperationWithInt16"},
    {0xF00C, "CancelZoomPosition"},
    {0xF012, "USBConnectionModeRequest"},
    {0xF015, "PresetPTZFRecall"},
    {0x10001, "Release"},
    {0x20002, "CancelContentsTransfer"},
}};
constexpr auto kControlCodeIndex = buildCodeIndex(kControlCodeRows);

// The codes 2, 3 and 0x9207 must stay equal to the constants in DzDebugString.cpp that
// func_OperationResults switches on. Kind 3, for example, is named "SendCommand" here and routes
// the target to the command table there.
constexpr std::array<CodeName, 5> kSdkApiRows{{
    {0x0, "Unknown"},
    {0x1, "Invalid"},
    {0x2, "SetDeviceProperty"},
    {0x3, "SendCommand"},
    {0x9207, "ExecuteControlCode"},
}};
constexpr auto kSdkApiIndex = buildCodeIndex(kSdkApiRows);

// 0x924D is also the key of the one converter row in DzWarningExtCodes.cpp, so a RequestOperation
// warning for it reads GetLicenseInfoList followed by its converted parameters.
constexpr std::array<CodeName, 1> kOperationCodeRows{{
    {0x924D, "GetLicenseInfoList"},
}};
constexpr auto kOperationCodeIndex = buildCodeIndex(kOperationCodeRows);

}  // namespace

// constinit requires these tables to be initialised at compile time. They therefore hold their
// rows before any dynamic initialisation runs, and a lookup from another static initialiser cannot
// see an unset table.
constinit const CodeNameTable map_DzCommandId{kCommandIdRows, kCommandIdIndex};
constinit const CodeNameTable map_DzControlCode{kControlCodeRows, kControlCodeIndex};
constinit const CodeNameTable map_DzSdkApi{kSdkApiRows, kSdkApiIndex};

}  // namespace DZSDK::codenames

// Defined at global scope to match the header's exported declaration. The qualified names can
// reach the anonymous-namespace rows because they are in this same translation unit.
constinit const DZSDK::CodeNameTable map_DzOperationCode{DZSDK::codenames::kOperationCodeRows,
                                                         DZSDK::codenames::kOperationCodeIndex};
