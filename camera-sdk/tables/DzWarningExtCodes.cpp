// Extended warnings (codes 0x60000 up) and the tables that name their
// parameters. 0x60011 has no row.

#include <array>
#include <cstdint>

#include "camera-sdk/tables/DzCodeNameTables.hpp"

namespace DZSDK::codenames {
namespace {

// Codes from 0x80000000 up are negative as signed 32-bit values.
constexpr std::int32_t signedCode(std::uint32_t pattern) { return static_cast<std::int32_t>(pattern); }

// Names param1 of AFStatus (0x60001). 0x4 has no row, so param1 4 reads
// "AFStatus(unknown(0x4),,)".
constexpr std::array<CodeName, 8> kAFStatusParamRows{{
    {0x1, "Unlocked"},
    {0x2, "Focused_AF_S"},
    {0x3, "NotFocused_AF_S"},
    {0x5, "TrackingSubject_AF_C"},
    {0x6, "Focused_AF_C"},
    {0x7, "NotFocused_AF_C"},
    {0x8, "Unpause"},
    {0x9, "Pause"},
}};
// Each index in this file is built at compile time from the rows just above it and is what find
// consults.
constexpr auto kAFStatusParamIndex = buildCodeIndex(kAFStatusParamRows);

// Names the third part of the OperationResults and OperationInvalid texts, through
// func_OperationResults. Values 0x6 to 0x10 have no row.
constexpr std::array<CodeName, 14> kOperationResultsParamRows{{
    {0x0, "Invalid"},
    {0x1, "OK"},
    {0x2, "NG"},
    {0x3, "InvalidParameterError"},
    {0x4, "CameraStatusError"},
    {0x5, "ExecuteCanceled"},
    {0x11, "CharacterSizeError"},
    {0x12, "LowBrightnessError"},
    {0x13, "TimeLimitExceededError"},
    {0x14, "HighBrightnessError"},
    {0x15, "ColorTempHighError"},
    {0x16, "ColorTempLowError"},
    {0x17, "TintOutOfRangeError"},
    {0x18, "PoorWhiteAreaError"},
}};
constexpr auto kOperationResultsParamIndex = buildCodeIndex(kOperationResultsParamRows);

// Names the second parameter of ControlPTZFResult, whose first parameter is an SDK result and
// whose third is a control type. Parameters 0, 3 and 6 give
// "ControlPTZFResult(None,Canceled,Cancel)".
constexpr std::array<CodeName, 4> kControlPTZFResultRows{{
    {0x0, "Invalid"},
    {0x1, "OK"},
    {0x2, "NG"},
    {0x3, "Canceled"},
}};
constexpr auto kControlPTZFResultIndex = buildCodeIndex(kControlPTZFResultRows);

// Starts at 0x1, so control type 0 reads "unknown(0x0)".
constexpr std::array<CodeName, 6> kPTZFControlTypeRows{{
    {0x1, "Absolute"},
    {0x2, "Relative"},
    {0x3, "Direction"},
    {0x4, "HomePosition"},
    {0x5, "Reset"},
    {0x6, "Cancel"},
}};
constexpr auto kPTZFControlTypeIndex = buildCodeIndex(kPTZFControlTypeRows);

// Names param1 of PresetPTZFEvent: a value of 2 gives "PresetPTZFEvent(DriveInterrupted,,)".
constexpr std::array<CodeName, 4> kPresetPTZFEventRows{{
    {0x0, "Invalid"},
    {0x1, "DriveCompleted"},
    {0x2, "DriveInterrupted"},
    {0x3, "DriveError"},
}};
constexpr auto kPresetPTZFEventIndex = buildCodeIndex(kPresetPTZFEventRows);

// Here 0x0 is OK, whereas every other table in this file with a 0x0 row names it as Invalid. This
// table names param2 of SetStreamSettingList, whose param1 is an SDK result.
constexpr std::array<CodeName, 10> kSetStreamSettingRows{{
    {0x0, "OK"},
    {0x1, "NG"},
    {0x2, "InvalidURL"},
    {0x3, "InvalidPort"},
    {0x4, "InvalidKey"},
    {0x5, "InvalidLatency"},
    {0x6, "InvalidTTL"},
    {0x7, "InvalidCipherType"},
    {0x8, "InvalidCipherKey"},
    {0x9, "InvalidMode"},
}};
constexpr auto kSetStreamSettingIndex = buildCodeIndex(kSetStreamSettingRows);

// func_DeleteContentResults names the result through this table directly. Parameters 4, 7 and 1
// give "DeleteContentResult(DeleteContent_ContentProtected,ContentsId:7,SlotNumber:1,)".
constexpr std::array<CodeName, 6> kDeleteContentRows{{
    {0x0, "DeleteContent_Invalid"},
    {0x1, "DeleteContent_OK"},
    {0x2, "DeleteContent_StatusError"},
    {0x3, "DeleteContent_DeviceBusy"},
    {0x4, "DeleteContent_ContentProtected"},
    {0x5, "DeleteContent_ContentNotExist"},
}};
constexpr auto kDeleteContentIndex = buildCodeIndex(kDeleteContentRows);

// The rows from 0x80000000 up are stored as negative int32 values through signedCode, yet they
// still come last. The tests order codes as unsigned 32-bit values, where 0x80000000 follows 0x5.
// A parameter of INT32_MIN names UploadSceneFile_InvalidParameter because the row holds the same
// bit pattern.
constexpr std::array<CodeName, 11> kUploadSceneFileRows{{
    {0x0, "UploadSceneFile_Invalid"},
    {0x1, "UploadSceneFile_OK"},
    {0x2, "UploadSceneFile_NG"},
    {0x3, "UploadSceneFile_InvalidFileName"},
    {0x4, "UploadSceneFile_DeviceBusy"},
    {0x5, "UploadSceneFile_SomeIsCorrupted"},
    {signedCode(0x80000000u), "UploadSceneFile_InvalidParameter"},
    {signedCode(0x80000001u), "UploadSceneFile_FeatureVersionInvalidValue"},
    {signedCode(0x80000002u), "UploadSceneFile_TemporaryStorageFull"},
    {signedCode(0x80000003u), "UploadSceneFile_File_CantOpen"},
    {signedCode(0x80000004u), "UploadSceneFile_File_CantRead"},
}};
constexpr auto kUploadSceneFileIndex = buildCodeIndex(kUploadSceneFileRows);

// This table has no OK row, and its 0x1 is DeviceBusy where the upload table's 0x1 is OK.
constexpr std::array<CodeName, 3> kDownloadSceneFileRows{{
    {0x0, "DownloadSceneFile_Invalid"},
    {0x1, "DownloadSceneFile_DeviceBusy"},
    {0x2, "DownloadSceneFile_NG"},
}};
constexpr auto kDownloadSceneFileIndex = buildCodeIndex(kDownloadSceneFileRows);

// Its longest name, UploadCustomGridLineFile_FeatureVersionInvalidValue, is 51 characters, within
// the 62 the tests allow.
constexpr std::array<CodeName, 16> kUploadCustomGridLineFileResultRows{{
    {0x0, "UploadCustomGridLineFile_Invalid"},
    {0x1, "UploadCustomGridLineFile_OK"},
    {0x2, "UploadCustomGridLineFile_StatusError"},
    {0x3, "UploadCustomGridLineFile_InvalidFileName"},
    {0x4, "UploadCustomGridLineFile_MediaError"},
    {0x5, "UploadCustomGridLineFile_ReadError"},
    {0x6, "UploadCustomGridLineFile_OverFileSize"},
    {0x7, "UploadCustomGridLineFile_OverImageSize"},
    {0x8, "UploadCustomGridLineFile_DecodeError"},
    {0x9, "UploadCustomGridLineFile_InvalidParameter"},
    {signedCode(0x80000000u), "UploadCustomGridLineFile_File_CantOpen"},
    {signedCode(0x80000001u), "UploadCustomGridLineFile_File_CantRead"},
    {signedCode(0x80000002u), "UploadCustomGridLineFile_DeviceBusy"},
    {signedCode(0x80000003u), "UploadCustomGridLineFile_FeatureVersionInvalidValue"},
    {signedCode(0x80000004u), "UploadCustomGridLineFile_TemporaryStorageFull"},
    {signedCode(0x80000005u), "UploadCustomGridLineFile_CameraStatusError"},
}};
constexpr auto kUploadCustomGridLineFileResultIndex = buildCodeIndex(kUploadCustomGridLineFileResultRows);

// Some names carry their own parentheses, which end up nested inside the outer text unescaped.
// Parameters 2, 1 and 0 give
// "ControlGeneralSettingFile(ControlGeneralSettingFile_NG(FileError),Check General Settings,)",
// with an empty third field because that slot has no table.
constexpr std::array<CodeName, 10> kControlGeneralSettingFileResultRows{{
    {0x0, "ControlGeneralSettingFile_Invalid"},
    {0x1, "ControlGeneralSettingFile_OK"},
    {0x2, "ControlGeneralSettingFile_NG(FileError)"},
    {0x3, "ControlGeneralSettingFile_NG(StateError)"},
    {0x4, "ControlGeneralSettingFile_NG(OtherError)"},
    {0x5, "ControlGeneralSettingFile_Canceled"},
    {signedCode(0x80000000u), "ControlGeneralSettingFile_DeviceBusy"},
    {signedCode(0x80000001u), "ControlGeneralSettingFile_StoreFull"},
    {signedCode(0x80000002u), "ControlGeneralSettingFile_CantOpen"},
    {signedCode(0x80000003u), "ControlGeneralSettingFile_CantRead"},
}};
constexpr auto kControlGeneralSettingFileResultIndex = buildCodeIndex(kControlGeneralSettingFileResultRows);

// These names contain spaces, one of the characters the tests allow in a name.
constexpr std::array<CodeName, 2> kGeneralSettingControlTypeRows{{
    {0x1, "Check General Settings"},
    {0x2, "Set of General Settings"},
}};
constexpr auto kGeneralSettingControlTypeIndex = buildCodeIndex(kGeneralSettingControlTypeRows);

}  // namespace

// Defined outside the anonymous namespace so other files, such as DzDebugString.cpp and the tests,
// can name them. The warning rows below store their addresses, which a constant expression allows
// because these tables have static storage duration.
constinit const CodeNameTable map_DzWarningExt_AFStatusParam{kAFStatusParamRows, kAFStatusParamIndex};
constinit const CodeNameTable map_DzWarningExt_OperationResultsParam{kOperationResultsParamRows,
                                                                     kOperationResultsParamIndex};
constinit const CodeNameTable map_DzWarningExtParam_ControlPTZFResult{kControlPTZFResultRows, kControlPTZFResultIndex};
constinit const CodeNameTable map_DzPTZFControlType{kPTZFControlTypeRows, kPTZFControlTypeIndex};
constinit const CodeNameTable map_DzWarningExtParam_PresetPTZFEvent{kPresetPTZFEventRows, kPresetPTZFEventIndex};
constinit const CodeNameTable map_DzWarningExtParam_SetStreamSetting{kSetStreamSettingRows, kSetStreamSettingIndex};
constinit const CodeNameTable map_DzWarningExtParam_DeleteContent{kDeleteContentRows, kDeleteContentIndex};
constinit const CodeNameTable map_DzWarningExtParam_UploadSceneFile{kUploadSceneFileRows, kUploadSceneFileIndex};
constinit const CodeNameTable map_DzWarningExtParam_DownloadSceneFile{kDownloadSceneFileRows, kDownloadSceneFileIndex};
constinit const CodeNameTable map_DzWarningExtParam_UploadCustomGridLineFileResult{
    kUploadCustomGridLineFileResultRows, kUploadCustomGridLineFileResultIndex};
constinit const CodeNameTable map_DzWarningExt_ControlGeneralSettingFileResult{kControlGeneralSettingFileResultRows,
                                                                               kControlGeneralSettingFileResultIndex};
constinit const CodeNameTable map_DzGeneralSettingControlType{kGeneralSettingControlTypeRows,
                                                              kGeneralSettingControlTypeIndex};

namespace {

// Each row holds a code, a name, a convert function and three parameter tables, in ascending code
// order. A row without a convert function names each parameter through its tables, and a null slot
// gives an empty field: row 0x60000 always reads "Unknown(,,)", and PresetPTZFClear with param1 0
// reads "PresetPTZFClear(None,,)".
constexpr std::array<DzWarningExtString, 20> kWarningExtRows{{
    {0x60000, "Unknown", nullptr, nullptr, nullptr, nullptr},
    {0x60001, "AFStatus", nullptr, &map_DzWarningExt_AFStatusParam, nullptr, nullptr},
    {0x60002, "OperationResults", func_OperationResults, nullptr, nullptr, nullptr},
    {0x60003, "OperationInvalid", func_OperationResults, nullptr, nullptr, nullptr},
    {0x60004, "ControlPTZFResult", nullptr, &map_DzError, &map_DzWarningExtParam_ControlPTZFResult,
     &map_DzPTZFControlType},
    {0x60005, "PresetPTZFClear", nullptr, &map_DzError, nullptr, nullptr},
    {0x60006, "PresetPTZFSet", nullptr, &map_DzError, nullptr, nullptr},
    {0x60007, "PresetPTZFEvent", nullptr, &map_DzWarningExtParam_PresetPTZFEvent, nullptr, nullptr},
    {0x60008, "RequestTimeZoneSetting", nullptr, &map_DzError, nullptr, nullptr},
    {0x60009, "SetTimeZoneSetting", nullptr, &map_DzError, nullptr, nullptr},
    {0x6000A, "ExecuteEframing", nullptr, &map_DzError, nullptr, nullptr},
    {0x6000B, "RequestStreamSettingList", nullptr, &map_DzError, nullptr, nullptr},
    {0x6000C, "SetStreamSettingList", nullptr, &map_DzError, &map_DzWarningExtParam_SetStreamSetting, nullptr},
    {0x6000D, "DeleteContentResult", func_DeleteContentResults, &map_DzWarningExtParam_DeleteContent, nullptr, nullptr},
    {0x6000E, "UploadSceneFileResult", nullptr, &map_DzWarningExtParam_UploadSceneFile, nullptr, nullptr},
    {0x6000F, "DownloadSceneFileResult", nullptr, &map_DzWarningExtParam_DownloadSceneFile, nullptr, nullptr},
    {0x60010, "UploadCustomGridLineFileResult", nullptr, &map_DzWarningExtParam_UploadCustomGridLineFileResult, nullptr,
     nullptr},
    {0x60012, "ControlGeneralSettingFile", nullptr, &map_DzWarningExt_ControlGeneralSettingFileResult,
     &map_DzGeneralSettingControlType, nullptr},
    {0x60013, "RequestControlGeneralSettingResultFile", nullptr, &map_DzError, &map_DzGeneralSettingControlType,
     nullptr},
    {0x60014, "RequestOperation", func_RequestOperation, nullptr, nullptr, nullptr},
}};
// warningExtText looks up every warning code through this index first.
constexpr auto kWarningExtIndex = buildCodeIndex(kWarningExtRows);

// Operation 0x924D names its first result as an SDK result and shows its
// second in decimal.
constexpr std::array<DzWarningExtRequestOperationConverters, 1> kRequestOperationConverterRows{{
    {0x924D, &map_DzError, nullptr},
}};
// Keyed by the low 16 bits that func_RequestOperation keeps, so an operation value of 0x1924D also
// matches 0x924D.
constexpr auto kRequestOperationConverterIndex = buildCodeIndex(kRequestOperationConverterRows);

}  // namespace

// This is a CodeTable of the richer row type rather than a CodeNameTable, because each row carries
// a convert function and parameter tables.
constinit const CodeTable<DzWarningExtString> map_DzWarningExt{kWarningExtRows, kWarningExtIndex};
// func_RequestOperation looks here for the tables of an operation's two parameters; a null table
// slot means the value prints in decimal.
constinit const CodeTable<DzWarningExtRequestOperationConverters> map_requestOperationConverters{
    kRequestOperationConverterRows, kRequestOperationConverterIndex};

}  // namespace DZSDK::codenames
