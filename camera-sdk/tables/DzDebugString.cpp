/*
 * Turns camera-SDK codes into readable names, and names back into codes, using the constant tables
 * defined in the table files. Code-to-name goes through getMapString, which gives the row's name
 * or the "unknown(0x…)" fallback; name-to-code goes through codeOfName, which gives -1 on a miss.
 * An extended warning takes two steps: warningExtText finds the warning's row, then either passes
 * all three parameters to the row's convert function or names each one through the row's parameter
 * tables, and wraps the result as Name(…). The exported functions pass their argument on as int32
 * to these helpers; all state is local or constant.
 */
#include "camera-sdk/tables/DzDebugString.hpp"

#include <cstdio>
#include <string>

#include "camera-sdk/tables/DzCodeNameTables.hpp"

namespace DZSDK::codenames {
namespace {

// Every fallback text fits this buffer but the long one of an unknown
// extended warning, which is cut after its 63rd character.
constexpr std::size_t kFallbackBufferSize = 64;

// Casting to unsigned prints the 32-bit pattern, so -1 reads "unknown(0xffffffff)", which at 19
// characters is the longest such text.
std::string fallbackName(std::int32_t code) {
  char buffer[kFallbackBufferSize];
  std::snprintf(buffer, sizeof buffer, "unknown(0x%x)", static_cast<unsigned>(code));
  return buffer;
}

// Formatted by hand rather than with std::to_string, whose inline helpers
// would otherwise be exported from the SDK core with default visibility.
std::string decimal(std::int32_t value) {
  // 16 bytes hold the longest int32 text, "-2147483648", together with its terminator.
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%d", static_cast<int>(value));
  return buffer;
}

// The name of code in table; the empty text when there is no table.
std::string getMapString(const CodeNameTable* table, std::int32_t code) {
  // Only the parameter slots of warning rows pass null, so a missing table gives an empty field
  // rather than a fallback text.
  if (table == nullptr) return {};
  if (const CodeName* row = table->find(code)) return std::string(row->name);
  return fallbackName(code);
}

std::int32_t codeOfName(const CodeNameTable& table, const std::string& name) {
  if (const CodeName* row = table.findName(name)) return row->code;
  return -1;
}

// With code 0x60011, which has no row, and three zero parameters, the text is 55 characters and
// fits. Eight-digit values would make it 79 characters, so its end is lost.
std::string unknownWarningExt(std::int32_t code, std::int32_t param1, std::int32_t param2, std::int32_t param3) {
  char buffer[kFallbackBufferSize];
  // A longer text is cut to the buffer.
  std::snprintf(buffer, sizeof buffer, "unknown(0x%x, param1: 0x%x, param2: 0x%x, param3: 0x%x)",
                static_cast<unsigned>(code), static_cast<unsigned>(param1), static_cast<unsigned>(param2),
                static_cast<unsigned>(param3));
  return buffer;
}

// Kinds of SDK call whose target an operation result names: a device
// property, a command or a control code.
constexpr std::int32_t kSdkApiSetDeviceProperty = 2;
// These must equal the codes of the same kinds in map_DzSdkApi; otherwise a kind would be named by
// one table and routed by another.
constexpr std::int32_t kSdkApiSendCommand = 3;
constexpr std::int32_t kSdkApiExecuteControlCode = 0x9207;

}  // namespace

// Example: kind 3, target 19 and result 1 give "SendCommand,PowerOff,OK". Wrapped by
// warningExtText, this becomes "OperationResults(SendCommand,PowerOff,OK)".
std::string func_OperationResults(std::int32_t kind, std::int32_t target, std::int32_t result) {
  std::string text = getMapString(&map_DzSdkApi, kind) + ",";
  switch (kind) {
    case kSdkApiExecuteControlCode:
      text += getMapString(&map_DzControlCode, target) + ",";
      break;
    case kSdkApiSendCommand:
      text += getMapString(&map_DzCommandId, target) + ",";
      break;
    case kSdkApiSetDeviceProperty:
      text += getMapString(&map_DzDeviceProperty, target) + ",";
      break;
    // Kind 0 still gets its own name, giving "Unknown,unknown,…". A kind with no row, such as 7,
    // gives "unknown(0x7),unknown,…".
    default:
      text += "unknown,";
      break;
  }
  return text + getMapString(&map_DzWarningExt_OperationResultsParam, result);
}

// Parameters 1, 7 and 2 give "DeleteContent_OK,ContentsId:7,SlotNumber:2,", trailing comma
// included.
std::string func_DeleteContentResults(std::int32_t result, std::int32_t contentsId, std::int32_t slotNumber) {
  return getMapString(&map_DzWarningExtParam_DeleteContent, result) + ",ContentsId:" + decimal(contentsId) +
         ",SlotNumber:" + decimal(slotNumber) + ",";
}

std::string func_RequestOperation(std::int32_t operation, std::int32_t param2, std::int32_t param3) {
  // Only the low 16 bits name the operation, so 0x1924D is looked up as 0x924D.
  const std::int32_t operationCode = operation & 0xFFFF;
  std::string text = getMapString(&::map_DzOperationCode, operationCode) + ",";
  const DzWarningExtRequestOperationConverters* converters = map_requestOperationConverters.find(operationCode);
  // Without a converter, param2 is named as an SDK result and param3 is dropped. For example,
  // operation 0x1234 with param2 0 gives "unknown(0x1234),None,".
  if (converters == nullptr) return text + getMapString(&map_DzError, param2) + ",";
  // For 0x924D, param2 goes through map_DzError and param3, which has no table, prints in decimal:
  // param2 0 and param3 5 give "GetLicenseInfoList,None,5".
  text += converters->paramTable1 != nullptr ? getMapString(converters->paramTable1, param2) : decimal(param2);
  text += ",";
  text += converters->paramTable2 != nullptr ? getMapString(converters->paramTable2, param3) : decimal(param3);
  return text;
}

namespace {

std::string warningExtText(std::int32_t code, std::int32_t param1, std::int32_t param2, std::int32_t param3) {
  const DzWarningExtString* row = map_DzWarningExt.find(code);
  if (row == nullptr) return unknownWarningExt(code, param1, param2, param3);
  std::string inner;
  // A row's convert function receives all three parameters and takes precedence over any parameter
  // tables the row also has.
  if (row->convert != nullptr) {
    inner = row->convert(param1, param2, param3);
  } else {
    inner = getMapString(row->paramTable1, param1) + "," + getMapString(row->paramTable2, param2) + "," +
            getMapString(row->paramTable3, param3);
  }
  return std::string(row->name) + "(" + inner + ")";
}

// Taking a reference means the table is never null, so these lookups never return the empty text.
std::string nameOf(const CodeNameTable& table, std::int32_t code) { return getMapString(&table, code); }

}  // namespace
}  // namespace DZSDK::codenames

namespace codenames = DZSDK::codenames;

std::string DzCommandIdString(DZSDK::DzCommandId id) noexcept {
  return codenames::nameOf(codenames::map_DzCommandId, static_cast<std::int32_t>(id));
}

std::string DzDevicePropertyString(DZSDK::DzDevicePropertyCode code) noexcept {
  return codenames::nameOf(codenames::map_DzDeviceProperty, static_cast<std::int32_t>(code));
}

std::string DzControlCodeString(DZSDK::DzControlCode code) noexcept {
  return codenames::nameOf(codenames::map_DzControlCode, static_cast<std::int32_t>(code));
}

std::string DzErrorString(std::int32_t code) noexcept { return codenames::nameOf(codenames::map_DzError, code); }

std::string DzOperationCodeString(DZSDK::DzOperationCode code) noexcept {
  return codenames::nameOf(map_DzOperationCode, static_cast<std::int32_t>(code));
}

std::string DzCameraDeviceModelString(std::int32_t model) noexcept {
  return codenames::nameOf(codenames::map_DzCameraDeviceModel, model);
}

std::int32_t DzCommandIdCode(std::string name) noexcept {
  return codenames::codeOfName(codenames::map_DzCommandId, name);
}

std::int32_t DzDevicePropertyCode(std::string name) noexcept {
  return codenames::codeOfName(codenames::map_DzDeviceProperty, name);
}

std::int32_t DzControlCode(std::string name) noexcept {
  return codenames::codeOfName(codenames::map_DzControlCode, name);
}

std::uint16_t DzOperationCode(std::string name) noexcept {
  // The -1 returned for a missing name becomes 0xFFFF in 16 bits.
  return static_cast<std::uint16_t>(codenames::codeOfName(map_DzOperationCode, name));
}

std::int32_t DzCameraDeviceModelIdCode(std::string name) noexcept {
  return codenames::codeOfName(codenames::map_DzCameraDeviceModel, name);
}

std::string DzWarningExtString(std::int32_t code, std::int32_t param1, std::int32_t param2,
                               std::int32_t param3) noexcept {
  return codenames::warningExtText(code, param1, param2, param3);
}
