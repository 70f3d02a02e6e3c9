#pragma once

#include <cstdint>

// Result codes of the portability library. They share their numbers with the
// SDK's error table so that a code can travel up to the SDK's caller unchanged.
using XpResult = std::uint32_t;

namespace xperr {

inline constexpr XpResult OK = 0;

inline constexpr XpResult Generic_Unknown = 0x8000;
inline constexpr XpResult Generic_Notimpl = 0x8001;
inline constexpr XpResult Generic_InvalidParameter = 0x8006;

inline constexpr XpResult File_Unknown = 0x8100;
inline constexpr XpResult File_IllegalOperation = 0x8101;
inline constexpr XpResult File_IllegalParameter = 0x8102;
inline constexpr XpResult File_EOF = 0x8103;
inline constexpr XpResult File_NotFound = 0x8105;
inline constexpr XpResult File_DirNotFound = 0x8106;
inline constexpr XpResult File_AlreadyOpened = 0x8107;
inline constexpr XpResult File_PermissionDenied = 0x8108;
inline constexpr XpResult File_StorageFull = 0x8109;
inline constexpr XpResult File_AlreadyExists = 0x810A;
inline constexpr XpResult File_TooManyOpenedFiles = 0x810B;
inline constexpr XpResult File_CantOpen = 0x810D;
inline constexpr XpResult File_CantClose = 0x810E;
inline constexpr XpResult File_CantDelete = 0x810F;
inline constexpr XpResult File_CantRead = 0x8110;
inline constexpr XpResult File_CantWrite = 0x8111;
inline constexpr XpResult File_CantCreateDir = 0x8112;
inline constexpr XpResult File_OperationAbortedByUser = 0x8113;
inline constexpr XpResult File_UnsupportedOperation = 0x8114;
inline constexpr XpResult File_NotYetCompleted = 0x8115;
inline constexpr XpResult File_Invalid = 0x8116;
inline constexpr XpResult File_StorageNotExist = 0x8117;

// Locks, waits and threads.
inline constexpr XpResult Connect_Unknown = 0x8200;     // other failure
inline constexpr XpResult Connect_Connect = 0x8201;     // busy or timed out
inline constexpr XpResult Connect_ConnectIP = 0x8202;   // not permitted
inline constexpr XpResult Connect_Release = 0x8203;     // priority change not supported
inline constexpr XpResult Connect_GetProperty = 0x8204; // system semaphore missing
inline constexpr XpResult Connect_SendCommand = 0x8205; // a thread joining itself
inline constexpr XpResult Connect_HandlePlugin = 0x8206; // invalid argument
inline constexpr XpResult Connect_Disconnected = 0x8207; // priority change rejected

inline constexpr XpResult Api_Insufficient = 0x8401;

// Typed dictionary.
inline constexpr XpResult Dict_WriteFailed = 0x8500;
inline constexpr XpResult Dict_NotApplicable = 0x8501;
inline constexpr XpResult Dict_OutOfRange = 0x8502;
inline constexpr XpResult Dict_NotADictionary = 0x8504;
inline constexpr XpResult Dict_UnknownType = 0x8507;
inline constexpr XpResult Dict_KeyExists = 0x8508;

} // namespace xperr

// Waits and lock time-outs are whole seconds.
inline constexpr unsigned int XP_INFINITE = 0xFFFFFFFFu;
