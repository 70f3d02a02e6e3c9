/*
 * Checks the text DzWarningExtString builds from an extended warning code and three parameters.
 * Each known code is written as its name followed by the texts of its parameters. A parameter
 * without a row is written as "unknown(0x..)", and a few codes have their own layouts. A code
 * without a row gets a longer fallback that shows every value in hex, cut after 63 characters.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "camera-sdk/tables/DzDebugString.hpp"

namespace {

// One expected text for one code and its three parameters.
struct Case {
  std::int32_t code;
  std::int32_t param1;
  std::int32_t param2;
  std::int32_t param3;
  const char* text;
};

TEST(DzWarningExtString, NamesTheWarningAndItsParameters) {
  // A parameter position the code does not use stays empty between the commas, as in
  // "Unknown(,,)", which ignores all three values. The 0x60004 cases show that each parameter is
  // named from its own table.
  const Case cases[] = {
      {0x60000, 1, 2, 3, "Unknown(,,)"},
      {0x60001, 2, 0, 0, "AFStatus(Focused_AF_S,,)"},
      // A parameter without a row in its table gets its fallback text.
      {0x60001, 4, 0, 0, "AFStatus(unknown(0x4),,)"},
      {0x60004, 0, 1, 3, "ControlPTZFResult(None,OK,Direction)"},
      {0x60004, 0x8C07, 2, 9, "ControlPTZFResult(Contents_RejectRequest,NG,unknown(0x9))"},
      {0x6000C, 0x8000, 8, 7, "SetStreamSettingList(Generic_Unknown,InvalidCipherKey,)"},
      {0x6000E, static_cast<std::int32_t>(0x80000001u), 0, 0,
       "UploadSceneFileResult(UploadSceneFile_FeatureVersionInvalidValue,,)"},
      {0x60010, static_cast<std::int32_t>(0x80000005u), 0, 0,
       "UploadCustomGridLineFileResult(UploadCustomGridLineFile_CameraStatusError,,)"},
      {0x60012, 2, 1, 0, "ControlGeneralSettingFile(ControlGeneralSettingFile_NG(FileError),Check General Settings,)"},
      {0x60013, 0, 2, 0, "RequestControlGeneralSettingResultFile(None,Set of General Settings,)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DzWarningExtString(c.code, c.param1, c.param2, c.param3), c.text) << std::hex << c.code;
  }
}

// The first parameter picks the kind of call and how the second is read. As a device property
// (0x103) or command (19) it is named, and under ExecuteControlCode 0xD301 also reads as PowerOff.
TEST(DzWarningExtString, OperationResultsNameTheCallItsTargetAndTheResult) {
  const Case cases[] = {
      {0x60002, 2, 0x103, 1, "OperationResults(SetDeviceProperty,ShutterSpeed,OK)"},
      {0x60002, 3, 19, 4, "OperationResults(SendCommand,PowerOff,CameraStatusError)"},
      {0x60002, 0x9207, 0xD301, 0x18, "OperationResults(ExecuteControlCode,PowerOff,PoorWhiteAreaError)"},
      {0x60003, 1, 5, 4, "OperationInvalid(Invalid,unknown,CameraStatusError)"},
      // Unknown kinds, targets and results each get their fallback text.
      {0x60002, 7, 0, 6, "OperationResults(unknown(0x7),unknown,unknown(0x6))"},
      {0x60002, 2, 0x7CE, 1, "OperationResults(SetDeviceProperty,unknown(0x7ce),OK)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DzWarningExtString(c.code, c.param1, c.param2, c.param3), c.text) << c.text;
  }
}

// The handle and slot are written in signed decimal with a label, so -5 stays -5. An unknown
// result still falls back to hex.
TEST(DzWarningExtString, DeleteContentResultShowsHandleAndSlotInDecimal) {
  EXPECT_EQ(DzWarningExtString(0x6000D, 1, 123, 2),
            "DeleteContentResult(DeleteContent_OK,ContentsId:123,SlotNumber:2,)");
  EXPECT_EQ(DzWarningExtString(0x6000D, 9, -5, -1), "DeleteContentResult(unknown(0x9),ContentsId:-5,SlotNumber:-1,)");
}

// The operation code decides how the second and third parameters read. For 0x924D the third is
// shown in signed decimal.
TEST(DzWarningExtString, RequestOperationNamesItsResultsByTheOperation) {
  EXPECT_EQ(DzWarningExtString(0x60014, 0x924D, 0, 7), "RequestOperation(GetLicenseInfoList,None,7)");
  // Only the low 16 bits of the first parameter are the operation code.
  EXPECT_EQ(DzWarningExtString(0x60014, 0x1924D, 0x8C07, -7),
            "RequestOperation(GetLicenseInfoList,Contents_RejectRequest,-7)");
  // Without converters the second value is an SDK result and the third is
  // not shown.
  EXPECT_EQ(DzWarningExtString(0x60014, 0x1234, 0x8000, 99), "RequestOperation(unknown(0x1234),Generic_Unknown,)");
}

// Codes 0x60011 and 0x60015 have no row, so all four values are written in hex.
TEST(DzWarningExtString, CodeWithoutRowGetsTheLongFallbackText) {
  EXPECT_EQ(DzWarningExtString(0x60011, 1, 2, 3), "unknown(0x60011, param1: 0x1, param2: 0x2, param3: 0x3)");
  EXPECT_EQ(DzWarningExtString(0x60015, 0, 0, 0), "unknown(0x60015, param1: 0x0, param2: 0x0, param3: 0x0)");
}

TEST(DzWarningExtString, LongFallbackTextIsCutAfter63Characters) {
  const std::string full = "unknown(0xffffffff, param1: 0xffffffff, param2: 0xffffffff, param3: 0xffffffff)";
  // -1 is written as 0xffffffff, the unsigned 32-bit value, and the full text is longer than the
  // 63 characters kept.
  const std::string text = DzWarningExtString(-1, -1, -1, -1);
  EXPECT_EQ(text, full.substr(0, 63));
}

}  // namespace
