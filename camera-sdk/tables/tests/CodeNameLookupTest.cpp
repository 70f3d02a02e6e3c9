/*
 * Checks the code-name tables and the exported lookups with GoogleTest. kTables lists each
 * CodeNameTable with its expected row count and two flags. The table-wide tests walk that list to
 * check row counts, that find and findName return the very row stored, name uniqueness, allowed
 * characters and name length, and ascending code order. The remaining tests call the exported name
 * and code functions with fixed pairs, fallback texts, negative and out-of-range codes, and
 * near-miss names. A table gets the table-wide checks only once it has an entry in kTables.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <string_view>

#include "camera-sdk/tables/DzCodeNameTables.hpp"
#include "camera-sdk/tables/DzDebugString.hpp"

namespace {

using namespace DZSDK::codenames;
using DZSDK::CodeName;
using DZSDK::CodeNameTable;

// Casts to the distinct enum types the exported functions take, so test cases can be written with
// plain numbers.
DZSDK::DzCommandId command(std::uint32_t code) { return static_cast<DZSDK::DzCommandId>(code); }
DZSDK::DzDevicePropertyCode property(std::uint32_t code) { return static_cast<DZSDK::DzDevicePropertyCode>(code); }
DZSDK::DzControlCode control(std::uint32_t code) { return static_cast<DZSDK::DzControlCode>(code); }

// reverseLookup marks tables whose names must be unique and must map back to their rows.
// namesWarningParameters marks the twelve extended-warning parameter tables whose sizes are
// summed.
struct TableCase {
  const char* label;
  const CodeNameTable* table;
  std::size_t rows;
  bool reverseLookup;
  bool namesWarningParameters = false;
};

// map_DzError and map_DzSdkApi skip the reverse check; map_DzError uses File_StorageFull and
// Reserved1 for two codes each. The warning table and the converter table have other row types, so
// only their sizes are checked.
const TableCase kTables[] = {
    {"map_DzCommandId", &map_DzCommandId, 42, true},
    {"map_DzDeviceProperty", &map_DzDeviceProperty, 838, true},
    {"map_DzControlCode", &map_DzControlCode, 71, true},
    {"map_DzError", &map_DzError, 317, false},
    {"map_DzOperationCode", &::map_DzOperationCode, 1, true},
    {"map_DzCameraDeviceModel", &map_DzCameraDeviceModel, 32, true},
    {"map_DzSdkApi", &map_DzSdkApi, 5, false},
    {"map_DzWarningExt_AFStatusParam", &map_DzWarningExt_AFStatusParam, 8, false, true},
    {"map_DzWarningExt_OperationResultsParam", &map_DzWarningExt_OperationResultsParam, 14, false, true},
    {"map_DzWarningExtParam_ControlPTZFResult", &map_DzWarningExtParam_ControlPTZFResult, 4, false, true},
    {"map_DzPTZFControlType", &map_DzPTZFControlType, 6, false, true},
    {"map_DzWarningExtParam_PresetPTZFEvent", &map_DzWarningExtParam_PresetPTZFEvent, 4, false, true},
    {"map_DzWarningExtParam_SetStreamSetting", &map_DzWarningExtParam_SetStreamSetting, 10, false, true},
    {"map_DzWarningExtParam_DeleteContent", &map_DzWarningExtParam_DeleteContent, 6, false, true},
    {"map_DzWarningExtParam_UploadSceneFile", &map_DzWarningExtParam_UploadSceneFile, 11, false, true},
    {"map_DzWarningExtParam_DownloadSceneFile", &map_DzWarningExtParam_DownloadSceneFile, 3, false, true},
    {"map_DzWarningExtParam_UploadCustomGridLineFileResult", &map_DzWarningExtParam_UploadCustomGridLineFileResult, 16,
     false, true},
    {"map_DzWarningExt_ControlGeneralSettingFileResult", &map_DzWarningExt_ControlGeneralSettingFileResult, 10, false,
     true},
    {"map_DzGeneralSettingControlType", &map_DzGeneralSettingControlType, 2, false, true},
};

TEST(CodeNameTables, EveryTableHasItsRowCount) {
  std::size_t parameterRows = 0;
  for (const TableCase& c : kTables) {
    EXPECT_EQ(c.table->size(), c.rows) << c.label;
    if (c.namesWarningParameters) parameterRows += c.table->size();
  }
  // 94 = 8 + 14 + 4 + 6 + 4 + 10 + 6 + 11 + 3 + 16 + 10 + 2, the twelve parameter tables in list
  // order.
  EXPECT_EQ(parameterRows, 94u);
  EXPECT_EQ(map_DzWarningExt.size(), 20u);
  EXPECT_EQ(map_requestOperationConverters.size(), 1u);
}

// Also proves the hash index: every row is reached through it.
TEST(CodeNameTables, EveryRowIsFoundByItsCode) {
  for (const TableCase& c : kTables) {
    for (const CodeName& row : c.table->rows()) {
      const CodeName* found = c.table->find(row.code);
      ASSERT_NE(found, nullptr) << c.label << " " << row.code;
      // Comparing addresses rather than names shows that find returns the stored row. With a
      // repeated code, one of the two rows would get the other's address and fail.
      EXPECT_EQ(found, &row) << c.label << " " << row.code;
    }
  }
}

TEST(CodeNameTables, NamesAreUniqueWhereANameLeadsBackToItsCode) {
  for (const TableCase& c : kTables) {
    if (!c.reverseLookup) continue;
    std::set<std::string_view> names;
    for (const CodeName& row : c.table->rows()) {
      // insert reports false for a name already seen, so a repeated name fails here; findName
      // could then return only one of the two rows.
      EXPECT_TRUE(names.insert(row.name).second) << c.label << " " << row.name;
      EXPECT_EQ(c.table->findName(row.name), &row) << c.label << " " << row.name;
    }
  }
}

TEST(CodeNameTables, NamesArePrintableAndAtMost62Characters) {
  std::size_t longest = 0;
  for (const TableCase& c : kTables) {
    for (const CodeName& row : c.table->rows()) {
      ASSERT_FALSE(row.name.empty()) << c.label << " " << row.code;
      longest = std::max(longest, row.name.size());
      for (char ch : row.name) {
        // Spaces and parentheses are allowed for names such as "Check General Settings" and
        // "ControlGeneralSettingFile_NG(FileError)".
        const bool allowed = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
                             ch == '_' || ch == '-' || ch == '(' || ch == ')' || ch == ' ';
        EXPECT_TRUE(allowed) << c.label << " " << row.name;
      }
    }
  }
  // The check is for exactly 62, not at most 62: a longer name fails this line, and so does losing
  // every 62-character name.
  EXPECT_EQ(longest, 62u);
}

TEST(CodeNameTables, RowsAreInAscendingCodeOrder) {
  for (const TableCase& c : kTables) {
    const auto rows = c.table->rows();
    for (std::size_t i = 1; i < rows.size(); ++i) {
      // Codes are compared as unsigned 32-bit values, so rows made with signedCode(0x80000000u)
      // and up, which are negative as int32, come after 0x5.
      EXPECT_LT(static_cast<std::uint32_t>(rows[i - 1].code), static_cast<std::uint32_t>(rows[i].code))
          << c.label << " row " << i;
    }
  }
}

TEST(DzErrorString, NamesResultsAndWarnings) {
  struct Case {
    std::int32_t code;
    const char* name;
  };
  const Case cases[] = {
      {0x0, "None"},
      {0x8000, "Generic_Unknown"},
      {0x8006, "Generic_InvalidParameter"},
      {0x811A, "File_SameNameFull"},
      {0x8209, "Reconnect_TimeOut"},
      {0x8219, "Connect_RemoteTransfer_NotSupported"},
      {0x8303, "Memory_Insufficient"},
      {0x840B, "Api_PasswordIncludesInvalidCharacter"},
      {0x8601, "Polling_InvalidVal_Intervals"},
      {0x8712, "Adaptor_StoreFull"},
      {0x8800, "Device_Unknown"},
      {0x8C07, "Contents_RejectRequest"},
      {0x8D05, "RemoteTransfer_GetContentsInfoListProcessing"},
      {0x9104, "Monitoring_InvalidCalled_PlaybackEnabled"},
      {0x9202, "Playback_InvalidCalled_MonitoringEnabled"},
      {0x20000, "Unknown"},
      {0x20002, "Connect_Reconnecting"},
      {0x20007, "NetworkErrorOccurred"},
      {0x2001F, "ContentsTransferMode_Invalid"},
      {0x20022, "ContentsTransferMode_CanceledFromCamera"},
      {0x20026, "ContentsTransfer_Complete"},
      {0x200C3, "DisplayListChanged_Reserved31"},
      // The two names that occur twice, each for an error and a warning.
      {0x8109, "File_StorageFull"},
      {0x20003, "File_StorageFull"},
      {0x820E, "Reserved1"},
      {0x2006E, "Reserved1"},
      // Names the application's error mapping matches exactly.
      {0x8202, "Connect_ConnectIP"},
      {0x8207, "Connect_Disconnected"},
      {0x8208, "Connect_TimeOut"},
      {0x820B, "Connect_FailBusy"},
      {0x8210, "Connect_SessionAlreadyOpened"},
      {0x8211, "Connect_ContentsTransfer_NotSupported"},
      {0x8213, "Connect_SSH_InvalidParameter"},
      {0x8214, "Connect_SSH_ServerConnectFailed"},
      {0x8215, "Connect_SSH_ServerAuthenticationFailed"},
      {0x8216, "Connect_SSH_UserAuthenticationFailed"},
      {0x8218, "Connect_SSH_GetFingerprintFailed"},
      {0x8402, "Api_InvalidCalled"},
  };
  // std::hex makes a failing case print its code in hexadecimal, as the tables write it.
  for (const Case& c : cases) EXPECT_EQ(DzErrorString(c.code), c.name) << std::hex << c.code;
}

TEST(DzErrorString, CodesWithoutRowGetTheFallbackText) {
  // The code after the last row of every run, and codes the SDK core returns
  // itself without a name.
  const std::int32_t codes[] = {0x1,    0x8007, 0x811B, 0x821A,  0x8304, 0x840C, 0x8602, 0x8713, 0x8801, 0x8C08,
                                0x8D06, 0x9105, 0x9203, 0x200C4, 0x8306, 0x8308, 0x8309, 0x8500, 0x60000};
  // The expected text is built with the same format as the fallback; 32 bytes are ample for its 19
  // characters at most.
  for (std::int32_t code : codes) {
    char expected[32];
    std::snprintf(expected, sizeof expected, "unknown(0x%x)", static_cast<unsigned>(code));
    EXPECT_EQ(DzErrorString(code), expected);
  }
  // Spelt out once so the format itself is checked, not only its agreement with the loop's
  // snprintf.
  EXPECT_EQ(DzErrorString(0x8500), "unknown(0x8500)");
  // Negative codes print their 32-bit two's-complement pattern: -1 as ffffffff and INT32_MIN as
  // 80000000.
  EXPECT_EQ(DzErrorString(-1), "unknown(0xffffffff)");
  EXPECT_EQ(DzErrorString(INT32_MIN), "unknown(0x80000000)");
}

TEST(DzDevicePropertyString, NamesProperties) {
  EXPECT_EQ(DzDevicePropertyString(property(0x0)), "Undefined");
  EXPECT_EQ(DzDevicePropertyString(property(0x4)), "Reserved1");
  EXPECT_EQ(DzDevicePropertyString(property(0x103)), "ShutterSpeed");
  // Names are kept exactly as the table writes them: lower-case reserved4 at 0x114 sits beside
  // Reserved1 at 0x4.
  EXPECT_EQ(DzDevicePropertyString(property(0x114)), "reserved4");
  EXPECT_EQ(DzDevicePropertyString(property(0x352)), "DisplayQualityForMonitorOnly");
  EXPECT_EQ(DzDevicePropertyString(property(0x50D)), "LiveViewProtocol");
  EXPECT_EQ(DzDevicePropertyString(property(0x701)), "SnapshotInfo");
  EXPECT_EQ(DzDevicePropertyString(property(0x702)), "BatteryRemain");
  EXPECT_EQ(DzDevicePropertyString(property(0x703)), "BatteryLevel");
  EXPECT_EQ(DzDevicePropertyString(property(0x726)), "ContentsTransferStatus");
  EXPECT_EQ(DzDevicePropertyString(property(0x751)), "SoftwareVersion");
  EXPECT_EQ(DzDevicePropertyString(property(0x7CD)), "StreamStatus");
  EXPECT_EQ(DzDevicePropertyString(property(0x7CF)), "StreamSettingListOperationStatus");
  EXPECT_EQ(DzDevicePropertyString(property(0x7E0)), "PullPostViewImageStatus");
}

TEST(DzDevicePropertyString, CodesWithoutRowGetTheFallbackText) {
  // 0x7CE lies between two named codes, 0x7CD and 0x7CF, so a gap inside a run also falls back.
  EXPECT_EQ(DzDevicePropertyString(property(0x7CE)), "unknown(0x7ce)");
  EXPECT_EQ(DzDevicePropertyString(property(0x6)), "unknown(0x6)");
  EXPECT_EQ(DzDevicePropertyString(property(0x353)), "unknown(0x353)");
  EXPECT_EQ(DzDevicePropertyString(property(0x601)), "unknown(0x601)");
  EXPECT_EQ(DzDevicePropertyString(property(0xF01)), "unknown(0xf01)");
  EXPECT_EQ(DzDevicePropertyString(property(0x7E1)), "unknown(0x7e1)");
}

TEST(DzDevicePropertyCode, FindsNamesExactly) {
  EXPECT_EQ(DzDevicePropertyCode("ContentsTransferStatus"), 0x726);
  EXPECT_EQ(DzDevicePropertyCode("BatteryLevel"), 0x703);
  // Matching is case-sensitive: one changed letter gives -1, and so does the empty name.
  EXPECT_EQ(DzDevicePropertyCode("batteryLevel"), -1);
  EXPECT_EQ(DzDevicePropertyCode("reserved4"), 0x114);
  EXPECT_EQ(DzDevicePropertyCode("Reserved1"), 0x4);
  EXPECT_EQ(DzDevicePropertyCode("Undefined"), 0x0);
  EXPECT_EQ(DzDevicePropertyCode("PullPostViewImageStatus"), 0x7E0);
  EXPECT_EQ(DzDevicePropertyCode(""), -1);
}

TEST(DzCommandId, LooksUpBothWays) {
  EXPECT_EQ(DzCommandIdString(command(0)), "Release");
  EXPECT_EQ(DzCommandIdString(command(19)), "PowerOff");
  EXPECT_EQ(DzCommandIdString(command(0x2A)), "RemoteKeyMenuButton");
  // Command 3 falls in the gap between CancelShooting (2) and MediaFormat (4); 0x2B is one past
  // the last row.
  EXPECT_EQ(DzCommandIdString(command(3)), "unknown(0x3)");
  EXPECT_EQ(DzCommandIdString(command(0x2B)), "unknown(0x2b)");
  EXPECT_EQ(DzCommandIdCode("PowerOff"), 19);
  EXPECT_EQ(DzCommandIdCode("RemoteKeyMenuButton"), 0x2A);
  EXPECT_EQ(DzCommandIdCode("APS_C_or_Full_Switching"), 0xA);
  EXPECT_EQ(DzCommandIdCode("poweroff"), -1);
}

TEST(DzControlCode, LooksUpBothWays) {
  EXPECT_EQ(DzControlCodeString(control(0)), "Undefined");
  EXPECT_EQ(DzControlCodeString(control(0xD2C1)), "S1Button");
  EXPECT_EQ(DzControlCodeString(control(0xD301)), "PowerOff");
  EXPECT_EQ(DzControlCodeString(control(0xF015)), "PresetPTZFRecall");
  // 0x20002 needs more than 16 bits, so control codes keep their full 32-bit value.
  EXPECT_EQ(DzControlCodeString(control(0x20002)), "CancelContentsTransfer");
  EXPECT_EQ(DzControlCodeString(control(0xD2C4)), "unknown(0xd2c4)");
  EXPECT_EQ(DzControlCode("PowerOff"), 0xD301);
  EXPECT_EQ(DzControlCode("HighResolutionShutterSpeedAdjustInIntegralMultiples"), 0xD2F0);
  EXPECT_EQ(DzControlCode("Nope"), -1);
}

TEST(CodeNameLookups, OneNameInTwoTablesNamesTwoCodes) {
  // Each lookup uses its own table, so the same name yields the code of that table's kind.
  EXPECT_EQ(DzControlCode("Release"), 0x10001);
  EXPECT_EQ(DzCommandIdCode("Release"), 0);
  EXPECT_EQ(DzControlCode("PowerOff"), 0xD301);
  EXPECT_EQ(DzCommandIdCode("PowerOff"), 19);
}

TEST(DzOperationCode, LooksUpBothWays) {
  EXPECT_EQ(DzOperationCodeString(static_cast<DZSDK::DzOperationCode>(0x924D)), "GetLicenseInfoList");
  EXPECT_EQ(DzOperationCodeString(static_cast<DZSDK::DzOperationCode>(0x924C)), "unknown(0x924c)");
  EXPECT_EQ(DzOperationCode("GetLicenseInfoList"), 0x924D);
  // "Unknown" is a name only in the SDK call table, so the operation lookup finds nothing and its
  // -1 comes back as 0xFFFF.
  EXPECT_EQ(DzOperationCode("Unknown"), 0xFFFF);
  EXPECT_EQ(DzOperationCode(""), 0xFFFF);
}

TEST(DzCameraDeviceModel, LooksUpBothWays) {
  EXPECT_EQ(DzCameraDeviceModelString(0), "VCE-7RM4");
  EXPECT_EQ(DzCameraDeviceModelString(7), "VCE-7M4");
  EXPECT_EQ(DzCameraDeviceModelString(31), "VCE-7RM6");
  // Model codes run from 0 to 31, so 32 prints as 0x20 and -1 as its 32-bit pattern.
  EXPECT_EQ(DzCameraDeviceModelString(32), "unknown(0x20)");
  EXPECT_EQ(DzCameraDeviceModelString(-1), "unknown(0xffffffff)");
  EXPECT_EQ(DzCameraDeviceModelIdCode("VCE-7M4"), 7);
  EXPECT_EQ(DzCameraDeviceModelIdCode("VCE-7RM6"), 31);
  EXPECT_EQ(DzCameraDeviceModelIdCode("VME-FX3A"), 23);
}

TEST(DzCameraDeviceModel, OnlyTheExactNameIsAModel) {
  // Each near miss differs from a model name by case, a surrounding space, or a missing or extra
  // character, or is empty.
  for (const char* name : {"vce-7m4", "VCE-7m4", " VCE-7M4", "VCE-7M4 ", "", "VCE-7M", "VCE-7M45"}) {
    EXPECT_EQ(DzCameraDeviceModelIdCode(name), -1) << '"' << name << '"';
  }
  // A name with an embedded NUL is not the model named by its prefix.
  EXPECT_EQ(DzCameraDeviceModelIdCode(std::string("VCE-7M4\0x", 9)), -1);
}

}  // namespace
