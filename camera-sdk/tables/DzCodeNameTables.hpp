#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "camera-sdk/tables/CodeTable.hpp"

// The tables behind the lookups of DzDebugString.hpp. Private to the
// code-name module (hidden symbols); tests read them to check their rows.
namespace DZSDK::codenames {

extern const CodeNameTable map_DzCommandId;
extern const CodeNameTable map_DzDeviceProperty;
extern const CodeNameTable map_DzControlCode;
// Error names are not unique ("File_StorageFull", "Reserved1"), so this
// table has no name-to-code lookup.
extern const CodeNameTable map_DzError;
extern const CodeNameTable map_DzCameraDeviceModel;
// Kinds of SDK call named in operation results.
extern const CodeNameTable map_DzSdkApi;

// Tables that name the parameters of extended warnings.
extern const CodeNameTable map_DzWarningExt_AFStatusParam;
extern const CodeNameTable map_DzWarningExt_OperationResultsParam;
extern const CodeNameTable map_DzWarningExtParam_ControlPTZFResult;
extern const CodeNameTable map_DzPTZFControlType;
extern const CodeNameTable map_DzWarningExtParam_PresetPTZFEvent;
extern const CodeNameTable map_DzWarningExtParam_SetStreamSetting;
extern const CodeNameTable map_DzWarningExtParam_DeleteContent;
extern const CodeNameTable map_DzWarningExtParam_UploadSceneFile;
extern const CodeNameTable map_DzWarningExtParam_DownloadSceneFile;
extern const CodeNameTable map_DzWarningExtParam_UploadCustomGridLineFileResult;
extern const CodeNameTable map_DzWarningExt_ControlGeneralSettingFileResult;
extern const CodeNameTable map_DzGeneralSettingControlType;

// Makes the text between the parentheses of an extended warning from its
// three parameters.
using WarningExtConverter = std::string (*)(std::int32_t, std::int32_t, std::int32_t);

std::string func_OperationResults(std::int32_t kind, std::int32_t target, std::int32_t result);
std::string func_DeleteContentResults(std::int32_t result, std::int32_t contentsId, std::int32_t slotNumber);
std::string func_RequestOperation(std::int32_t operation, std::int32_t param2, std::int32_t param3);

// One extended warning. With a converter, the converter alone makes the
// parameter text; otherwise each parameter is named in its table, and an
// absent table names it with the empty text.
struct DzWarningExtString {
  std::int32_t code;
  std::string_view name;
  WarningExtConverter convert;
  const CodeNameTable* paramTable1;
  const CodeNameTable* paramTable2;
  const CodeNameTable* paramTable3;
};
extern const CodeTable<DzWarningExtString> map_DzWarningExt;

// How the two result values of one operation are named in a
// "RequestOperation" warning; an absent table shows the value in decimal.
struct DzWarningExtRequestOperationConverters {
  std::int32_t code;
  const CodeNameTable* paramTable1;
  const CodeNameTable* paramTable2;
};
extern const CodeTable<DzWarningExtRequestOperationConverters> map_requestOperationConverters;

}  // namespace DZSDK::codenames
