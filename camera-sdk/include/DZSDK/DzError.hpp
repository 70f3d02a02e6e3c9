/*
 * Defines the numeric results of the SDK's exported functions as constants in two namespaces, plus
 * two range tests. Error codes are grouped in 0x100-wide blocks by area from 0x8000 to 0x8C00, and
 * every block except 0x8500 opens with an _Unknown code at the block base. Warnings count up from
 * 0x20000. The range tests classify any raw code by value alone, whether or not it is listed here.
 */
#pragma once

#include <cstdint>

namespace DZSDK {

// Result of every exported function: 0 success, errors from 0x8000,
// warnings from 0x20000, extended warnings in the 0x60000 group.
using DzError = std::uint32_t;

// Error codes, spelled as the code-name table spells them.
namespace DzErrorCode {
// Zero is success and counts as neither an error nor a warning under the range tests below.
inline constexpr DzError None = 0x0;

inline constexpr DzError Generic_Unknown = 0x8000;
inline constexpr DzError Generic_Notimpl = 0x8001;
inline constexpr DzError Generic_Abort = 0x8002;
inline constexpr DzError Generic_NotSupported = 0x8003;
inline constexpr DzError Generic_SeriousErrorNotSupported = 0x8004;
inline constexpr DzError Generic_InvalidHandle = 0x8005;
// Set2byte_CharBuffer answers this for a null buffer pointer or for a text of 0xFFFF bytes or
// more.
inline constexpr DzError Generic_InvalidParameter = 0x8006;

// The second hex digit gives the area: 0x81xx here, 0x82xx for Connect and 0x83xx for Memory.
inline constexpr DzError File_Unknown = 0x8100;
inline constexpr DzError File_IllegalOperation = 0x8101;
inline constexpr DzError File_IllegalParameter = 0x8102;
inline constexpr DzError File_EOF = 0x8103;
inline constexpr DzError File_OutOfRange = 0x8104;
inline constexpr DzError File_NotFound = 0x8105;
inline constexpr DzError File_DirNotFound = 0x8106;
inline constexpr DzError File_AlreadyOpened = 0x8107;
inline constexpr DzError File_PermissionDenied = 0x8108;
inline constexpr DzError File_StorageFull = 0x8109;
inline constexpr DzError File_AlreadyExists = 0x810A;
inline constexpr DzError File_TooManyOpenedFiles = 0x810B;
inline constexpr DzError File_ReadOnly = 0x810C;
inline constexpr DzError File_CantOpen = 0x810D;
inline constexpr DzError File_CantClose = 0x810E;
inline constexpr DzError File_CantDelete = 0x810F;
inline constexpr DzError File_CantRead = 0x8110;
inline constexpr DzError File_CantWrite = 0x8111;
inline constexpr DzError File_CantCreateDir = 0x8112;

inline constexpr DzError Connect_Unknown = 0x8200;
inline constexpr DzError Connect_Connect = 0x8201;
// The test plug-in's Connect writes this code into ConnectionInfo::error to report a failed
// connect.
inline constexpr DzError Connect_ConnectIP = 0x8202;
inline constexpr DzError Connect_Release = 0x8203;
inline constexpr DzError Connect_GetProperty = 0x8204;
inline constexpr DzError Connect_SendCommand = 0x8205;
inline constexpr DzError Connect_HandlePlugin = 0x8206;
inline constexpr DzError Connect_Disconnected = 0x8207;
inline constexpr DzError Connect_TimeOut = 0x8208;
inline constexpr DzError Reconnect_TimeOut = 0x8209;
inline constexpr DzError Connect_FailRejected = 0x820A;
inline constexpr DzError Connect_FailBusy = 0x820B;
inline constexpr DzError Connect_FailUnspecified = 0x820C;
inline constexpr DzError Connect_Cancel = 0x820D;
// The Connect values run to 0x820D, skip 0x820E and 0x820F, and resume here at 0x8210.
inline constexpr DzError Connect_SessionAlreadyOpened = 0x8210;
inline constexpr DzError Connect_ContentsTransfer_NotSupported = 0x8211;
inline constexpr DzError Connect_SSH_NotSupported = 0x8212;
inline constexpr DzError Connect_SSH_InvalidParameter = 0x8213;
inline constexpr DzError Connect_SSH_ServerConnectFailed = 0x8214;
inline constexpr DzError Connect_SSH_ServerAuthenticationFailed = 0x8215;
inline constexpr DzError Connect_SSH_UserAuthenticationFailed = 0x8216;
inline constexpr DzError Connect_SSH_PortForwardFailed = 0x8217;
inline constexpr DzError Connect_SSH_GetFingerprintFailed = 0x8218;
inline constexpr DzError Connect_RemoteTransfer_NotSupported = 0x8219;

inline constexpr DzError Memory_Unknown = 0x8300;
inline constexpr DzError Memory_OutOfMemory = 0x8301;
inline constexpr DzError Memory_InvalidPointer = 0x8302;
inline constexpr DzError Memory_Insufficient = 0x8303;

inline constexpr DzError Api_Unknown = 0x8400;
inline constexpr DzError Api_Insufficient = 0x8401;
inline constexpr DzError Api_InvalidCalled = 0x8402;
inline constexpr DzError Api_NoApplicableInformation = 0x8403;
inline constexpr DzError Api_OutOfModelList = 0x8404;
inline constexpr DzError Api_NotSupportModelOfUSB = 0x8405;
inline constexpr DzError Api_NotSupportModelOfEthernet = 0x8406;
inline constexpr DzError Api_InvalidSerialNumber = 0x8407;
inline constexpr DzError Api_InvalidIpAddress = 0x8408;
inline constexpr DzError Api_InvalidMacAddress = 0x8409;
inline constexpr DzError Api_PasswordLengthOverMax = 0x840A;
inline constexpr DzError Api_PasswordIncludesInvalidCharacter = 0x840B;

// The SDK is not initialised. The code-name table has no row for it.
inline constexpr DzError SDK_NotInitialized = 0x8500;

inline constexpr DzError Polling_Unknown = 0x8600;
inline constexpr DzError Polling_InvalidVal_Intervals = 0x8601;

inline constexpr DzError Adaptor_Unknown = 0x8700;
inline constexpr DzError Adaptor_InvalidProperty = 0x8701;
inline constexpr DzError Adaptor_GetInfo = 0x8702;
inline constexpr DzError Adaptor_Create = 0x8703;
inline constexpr DzError Adaptor_SendCommand = 0x8704;
inline constexpr DzError Adaptor_HandlePlugin = 0x8705;
inline constexpr DzError Adaptor_CreateDevice = 0x8706;
inline constexpr DzError Adaptor_EnumDevice = 0x8707;
// Adaptor codes run from 0x8700 to 0x8707 and then jump to 0x870C; 0x8708 to 0x870B are not
// defined here.
inline constexpr DzError Adaptor_DeviceBusy = 0x870C;

inline constexpr DzError Device_Unknown = 0x8800;

// The Contents block sits at 0x8C00, leaving 0x8900 to 0x8BFF without codes here.
inline constexpr DzError Contents_Unknown = 0x8C00;
inline constexpr DzError Contents_Reserved1 = 0x8C01;
inline constexpr DzError Contents_InvalidHandle = 0x8C02;
inline constexpr DzError Contents_DateFolderList_NotRetrieved = 0x8C03;
inline constexpr DzError Contents_ContentsList_NotRetrieved = 0x8C04;
inline constexpr DzError Contents_Transfer_Unsuccess = 0x8C05;
inline constexpr DzError Contents_Transfer_Cancel = 0x8C06;
inline constexpr DzError Contents_RejectRequest = 0x8C07;
}  // namespace DzErrorCode

// Warning codes, delivered through IDeviceCallback::OnWarning or returned
// as a non-fatal result.
namespace DzWarningCode {
// Warning values share no range with errors: they start at 0x20000, the lower bound that
// DzIsWarning tests.
inline constexpr DzError Unknown = 0x20000;
inline constexpr DzError Connect_Reconnected = 0x20001;
inline constexpr DzError Connect_Reconnecting = 0x20002;
// This has the same name as DzErrorCode::File_StorageFull (0x8109) but a different value, so the
// namespace has to be written out.
inline constexpr DzError File_StorageFull = 0x20003;
inline constexpr DzError NetworkErrorOccurred = 0x20007;
inline constexpr DzError NetworkErrorRecovered = 0x20008;
inline constexpr DzError Connect_Already = 0x20019;
inline constexpr DzError Connect_OverLimitOfDevice = 0x2001A;
inline constexpr DzError ContentsTransferMode_Invalid = 0x2001F;
inline constexpr DzError ContentsTransferMode_DeviceBusy = 0x20020;
inline constexpr DzError ContentsTransferMode_StatusError = 0x20021;
inline constexpr DzError ContentsTransferMode_CanceledFromCamera = 0x20022;
inline constexpr DzError ContentsTransferCancel_Success = 0x20023;
inline constexpr DzError ContentsTransferCancel_Error = 0x20024;
// The start and completion of a contents transfer are warning-range values too, so DzIsWarning is
// true for them.
inline constexpr DzError ContentsTransfer_Start = 0x20025;
inline constexpr DzError ContentsTransfer_Complete = 0x20026;
}  // namespace DzWarningCode

// Error codes lie in [0x8000, 0x20000); everything from 0x20000 up warns.
constexpr bool DzIsError(DzError code) noexcept { return code >= 0x8000 && code < 0x20000; }
// There is no upper bound, so 0x20000, 0x20026 and any code in the 0x60000 group all count as
// warnings, while 1 to 0x7FFF count as neither error nor warning. For example, DzIsError(0x8006)
// is true and DzIsError(0x20000) is false.
constexpr bool DzIsWarning(DzError code) noexcept { return code >= 0x20000; }

}  // namespace DZSDK
