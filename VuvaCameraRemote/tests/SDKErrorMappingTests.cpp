/*
 * Tests how SDK failures become DZSDKError values and then CameraSourceError cases. DZSDKMakeError
 * builds the code, symbol and description, DZSDKSetError fills an optional out-parameter, and
 * Source::mapSDKError maps a VuvaErrorInfo to a case by the exact symbol name. Source::mapError
 * unwraps an exception pointer: it passes source errors and cancellation straight through and
 * sends DZSDKError through the same table. Unmatched names, bridge errors and other exceptions
 * become vendor errors carrying their code and message, and each mapping logs one line.
 */
#include "VuvaCameraRemote/CancellationError.hpp"
#include "VuvaCameraRemote/DZSDKError.hpp"
#include "VuvaCameraRemote/VuvaCameraRemoteSource.hpp"
#include "VuvaCameraRemote/tests/LogRecorder.hpp"

#include "camera-sdk/include/DZSDK/DzError.hpp"

#include <filesystem>
#include <system_error>

namespace tavo {
namespace {

using testing::LoggingTest;
using Source = VuvaCameraRemoteSource;
namespace Code = DZSDK::DzErrorCode;

// Passed to every mapping; the unreachable and connectionLost results carry it, so the expected
// values must use the same endpoint.
const CameraEndpoint kEndpoint = CameraEndpoint::network("10.0.0.5", 22);

// The description is "context: symbol (0x%08X)", and an empty context drops the prefix. A code
// with no table name gets the symbol "unknown(0x…)" in lowercase hex, while the trailing code
// stays uppercase and eight digits wide.
TEST(DZSDKErrorTest, SDKErrorCarriesTheCodeNameAndFormattedDescription) {
    const DZSDKError e = DZSDKMakeError(Code::Connect_TimeOut, "Connect");
    EXPECT_EQ(e.domain(), "com.kelstra.Pictavo.DZSDK");
    EXPECT_EQ(e.code(), 0x8208);
    EXPECT_EQ(e.symbol(), "Connect_TimeOut");
    EXPECT_EQ(e.localizedDescription(), "Connect: Connect_TimeOut (0x00008208)");

    const DZSDKError noContext = DZSDKMakeError(Code::Connect_TimeOut, "");
    EXPECT_EQ(noContext.localizedDescription(), "Connect_TimeOut (0x00008208)");

    const DZSDKError unnamed = DZSDKMakeError(0x8FFF, "Transfer");
    EXPECT_EQ(unnamed.symbol(), "unknown(0x8fff)");
    EXPECT_EQ(unnamed.localizedDescription(), "Transfer: unknown(0x8fff) (0x00008FFF)");
}

// A bridge error always has code -1 and symbol "Bridge", and what() returns its plain message.
// DZSDKSetError fills the optional it points at and does nothing when given a null pointer.
TEST(DZSDKErrorTest, BridgeErrorAndOutParameter) {
    const DZSDKError e = DZSDKBridgeError("Not connected");
    EXPECT_EQ(e.code(), -1);
    EXPECT_EQ(e.symbol(), "Bridge");
    EXPECT_STREQ(e.what(), "Not connected");

    std::optional<DZSDKError> place;
    DZSDKSetError(&place, Code::Api_InvalidCalled, "GetDateFolderList");
    ASSERT_TRUE(place);
    EXPECT_EQ(place->symbol(), "Api_InvalidCalled");
    DZSDKSetError(nullptr, Code::Api_InvalidCalled, "x");  // no place: nothing happens
}

// The names the mapping matches are the table's names of their codes.
struct MappingRow {
    std::uint32_t code;
    // The case mapSDKError must return for this code's name, given message m and kEndpoint.
    CameraSourceError expected;
};

// Some cases carry the message (unreachable, cameraBusy, vendor), invalidConfiguration wraps it in
// parentheses inside its own text, and hostFingerprintMismatch uses the fixed placeholders
// "(trusted)" and "(camera)". Contents_RejectRequest and Connect_FailRejected fall through to
// vendor with their raw codes.
TEST_F(LoggingTest, EverySDKErrorNameMapsToItsCase) {
    const std::string m = "the message";
    const std::vector<MappingRow> rows = {
        {Code::Connect_SSH_InvalidParameter,
         CameraSourceError::invalidConfiguration(
             "the camera's SDK rejected the username, password, or host key as malformed (the message)")},
        {Code::Connect_SSH_UserAuthenticationFailed, CameraSourceError::authenticationFailed()},
        {Code::Connect_SSH_ServerAuthenticationFailed, CameraSourceError::hostFingerprintMismatch("(trusted)", "(camera)")},
        {Code::Connect_SSH_GetFingerprintFailed, CameraSourceError::unreachable(kEndpoint, m)},
        {Code::Connect_SSH_ServerConnectFailed, CameraSourceError::unreachable(kEndpoint, m)},
        {Code::Connect_ConnectIP, CameraSourceError::unreachable(kEndpoint, m)},
        {Code::Connect_TimeOut, CameraSourceError::unreachable(kEndpoint, m)},
        {Code::Connect_Disconnected, Source::connectionLost(kEndpoint)},
        {Code::Connect_FailBusy, CameraSourceError::cameraBusy(m)},
        {Code::Connect_SessionAlreadyOpened, CameraSourceError::cameraBusy(m)},
        // The core's answer to any call once the link is gone.
        {Code::Api_InvalidCalled, Source::connectionLost(kEndpoint)},
        {Code::Connect_ContentsTransfer_NotSupported, CameraSourceError::unsupportedOperation("contents transfer")},
        {Code::Contents_RejectRequest, CameraSourceError::vendor(0x8C07, m)},
        {Code::Connect_FailRejected, CameraSourceError::vendor(0x820A, m)},
    };
    for (const MappingRow& row : rows) {
        const DZSDKError sdk = DZSDKMakeError(row.code, "Connect");
        // Every row's code has a table name, so symbol() holds a value here.
        const VuvaErrorInfo info{sdk.code(), *sdk.symbol(), m};
        EXPECT_EQ(Source::mapSDKError(info, kEndpoint), row.expected) << *sdk.symbol();
    }
}

TEST_F(LoggingTest, MappingLogsTheErrorAndTheCaseName) {
    const VuvaErrorInfo info{0x8208, "Connect_TimeOut", "Connect: Connect_TimeOut (0x00008208)"};
    // With no endpoint, unreachable uses CameraEndpoint::network("?") as the endpoint.
    const auto result = Source::mapSDKError(info, std::nullopt);
    EXPECT_EQ(result, CameraSourceError::unreachable(CameraEndpoint::network("?"), info.message));
    ASSERT_EQ(log_->lines().size(), 1u);
    EXPECT_EQ(log_->lines()[0].type, SystemLogType::debug);
    // The log line gives the code in decimal (33288 is 0x8208) and the name of the resulting case.
    EXPECT_TRUE(log_->contains("vuva", "SDK error Connect_TimeOut (code 33288) mapped to unreachable"));
}

// Matching is case-sensitive and exact: a lowercase name, the "Bridge" symbol and an empty symbol
// all fall through to vendor with the given code and message.
TEST_F(LoggingTest, NamesMatchExactly) {
    EXPECT_EQ(Source::mapSDKError({0x8208, "connect_timeout", "m"}, kEndpoint), CameraSourceError::vendor(0x8208, "m"));
    EXPECT_EQ(Source::mapSDKError({-1, "Bridge", "Not connected"}, kEndpoint), CameraSourceError::vendor(-1, "Not connected"));
    EXPECT_EQ(Source::mapSDKError({7, "", "plain"}, kEndpoint), CameraSourceError::vendor(7, "plain"));
}

// Errors that are already CameraSourceError, and CancellationError, are translated without
// touching the table or the log.
TEST_F(LoggingTest, MapErrorPassesSourceErrorsThroughSilently) {
    const auto original = CameraSourceError::timeout("waiting for the camera");
    EXPECT_EQ(Source::mapError(std::make_exception_ptr(original), kEndpoint), original);
    EXPECT_EQ(Source::mapError(std::make_exception_ptr(CancellationError()), kEndpoint), CameraSourceError::cancelled());
    EXPECT_TRUE(log_->lines().empty());
}

TEST_F(LoggingTest, MapErrorSendsBridgeErrorsThroughTheTable) {
    const auto bridge = std::make_exception_ptr(DZSDKMakeError(Code::Connect_TimeOut, "Connect"));
    EXPECT_EQ(Source::mapError(bridge, std::nullopt),
              CameraSourceError::unreachable(CameraEndpoint::network("?"), "Connect: Connect_TimeOut (0x00008208)"));

    const auto own = std::make_exception_ptr(DZSDKBridgeError("Connection already started"));
    // A bridge error's symbol "Bridge" is not in the table, so it stays a vendor error with code
    // -1.
    EXPECT_EQ(Source::mapError(own, kEndpoint), CameraSourceError::vendor(-1, "Connection already started"));
}

// A DZSDKError with no symbol goes straight to vendor, and its log line shows the message where
// the symbol would be.
TEST_F(LoggingTest, BridgeErrorWithoutSymbolBecomesVendorShowingTheMessage) {
    const auto e = std::make_exception_ptr(DZSDKError(0x8208, std::nullopt, "timed out"));
    EXPECT_EQ(Source::mapError(e, kEndpoint), CameraSourceError::vendor(0x8208, "timed out"));
    EXPECT_TRUE(log_->contains("vuva", "SDK error timed out (code 33288) mapped to vendor"));
}

// Any other exception becomes vendor with its error code value. The log names the error category
// ("generic" for std::generic_category) and the code, followed by the vendor message.
TEST_F(LoggingTest, OtherErrorsBecomeVendorWithALogLine) {
    const std::error_code code(ENOENT, std::generic_category());
    const auto e = std::make_exception_ptr(std::filesystem::filesystem_error("open", "/x", code));
    const auto result = Source::mapError(e, kEndpoint);
    const auto* vendor = result.getIf<CameraSourceError::Vendor>();
    ASSERT_NE(vendor, nullptr);
    EXPECT_EQ(vendor->code, ENOENT);
    const auto messages = log_->messages("vuva");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Non-SDK error generic " + std::to_string(ENOENT) + " mapped to a vendor error: " + vendor->message);
}

// from keeps the code and symbol of a DZSDKError and gives other exceptions an empty symbol and
// code 0. description() is "symbol (code N)" in decimal, using the message when the symbol is
// empty, and equality also compares the message.
TEST(VuvaErrorInfoTest, FromErrorsAndDescription) {
    const auto info = VuvaErrorInfo::from(std::make_exception_ptr(DZSDKMakeError(Code::Connect_Disconnected, "Disconnected")));
    EXPECT_EQ(info.code, 0x8207);
    EXPECT_EQ(info.symbol, "Connect_Disconnected");
    EXPECT_EQ(info.description(), "Connect_Disconnected (code 33287)");

    const auto plain = VuvaErrorInfo::from(std::make_exception_ptr(std::runtime_error("disk gone")));
    EXPECT_EQ(plain.symbol, "");
    EXPECT_EQ(plain.description(), "disk gone (code 0)");

    EXPECT_NE((VuvaErrorInfo{1, "A", "x"}), (VuvaErrorInfo{1, "A", "y"}));
}

}  // namespace
}  // namespace tavo
