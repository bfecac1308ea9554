// Win32 error codes, as the libraries return them from registry, file and process calls and turn them
// into sentences, and the calling thread's last error. 32-bit values; 0 is success.
#pragma once

#include <cstdint>

constexpr int32_t ERROR_SUCCESS = 0;
constexpr int32_t ERROR_INVALID_FUNCTION = 1;
constexpr int32_t ERROR_FILE_NOT_FOUND = 2;
constexpr int32_t ERROR_PATH_NOT_FOUND = 3;
constexpr int32_t ERROR_TOO_MANY_OPEN_FILES = 4;
constexpr int32_t ERROR_ACCESS_DENIED = 5;
constexpr int32_t ERROR_INVALID_HANDLE = 6;
constexpr int32_t ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr int32_t ERROR_INVALID_DATA = 13;
constexpr int32_t ERROR_OUTOFMEMORY = 14;
constexpr int32_t ERROR_INVALID_DRIVE = 15;
constexpr int32_t ERROR_NOT_SAME_DEVICE = 17;
constexpr int32_t ERROR_NO_MORE_FILES = 18;
constexpr int32_t ERROR_WRITE_PROTECT = 19;
constexpr int32_t ERROR_NOT_READY = 21;
constexpr int32_t ERROR_SEEK = 25;
constexpr int32_t ERROR_WRITE_FAULT = 29;
constexpr int32_t ERROR_READ_FAULT = 30;
constexpr int32_t ERROR_GEN_FAILURE = 31;
constexpr int32_t ERROR_SHARING_VIOLATION = 32;
constexpr int32_t ERROR_LOCK_VIOLATION = 33;
constexpr int32_t ERROR_HANDLE_EOF = 38;
constexpr int32_t ERROR_NOT_SUPPORTED = 50;
constexpr int32_t ERROR_BAD_NETPATH = 53;
constexpr int32_t ERROR_FILE_EXISTS = 80;
constexpr int32_t ERROR_INVALID_PARAMETER = 87;
constexpr int32_t ERROR_BROKEN_PIPE = 109;
constexpr int32_t ERROR_DISK_FULL = 112;
constexpr int32_t ERROR_CALL_NOT_IMPLEMENTED = 120;
constexpr int32_t ERROR_INSUFFICIENT_BUFFER = 122;
constexpr int32_t ERROR_INVALID_NAME = 123;
constexpr int32_t ERROR_WAIT_NO_CHILDREN = 128;
constexpr int32_t ERROR_DIR_NOT_EMPTY = 145;
constexpr int32_t ERROR_BUSY = 170;
constexpr int32_t ERROR_ALREADY_EXISTS = 183;
constexpr int32_t ERROR_BAD_EXE_FORMAT = 193;
constexpr int32_t ERROR_FILENAME_EXCED_RANGE = 206;
constexpr int32_t ERROR_MORE_DATA = 234;
constexpr int32_t WAIT_TIMEOUT = 258;
constexpr int32_t ERROR_NO_MORE_ITEMS = 259;
constexpr int32_t ERROR_DIRECTORY = 267;
constexpr int32_t ERROR_NOT_OWNER = 288;
constexpr int32_t ERROR_ARITHMETIC_OVERFLOW = 534;
constexpr int32_t ERROR_OPERATION_ABORTED = 995;
constexpr int32_t ERROR_NOACCESS = 998;
constexpr int32_t ERROR_CAN_NOT_COMPLETE = 1003;
constexpr int32_t ERROR_NO_TOKEN = 1008;
constexpr int32_t ERROR_CANTWRITE = 1013;
constexpr int32_t ERROR_IO_DEVICE = 1117;
constexpr int32_t ERROR_PRIVILEGE_NOT_HELD = 1314;
constexpr int32_t ERROR_LOGON_FAILURE = 1326;
constexpr int32_t ERROR_NO_SYSTEM_RESOURCES = 1450;
constexpr int32_t ERROR_TIMEOUT = 1460;
constexpr int32_t ERROR_CANT_RESOLVE_FILENAME = 1921;

// The calling thread's last error. Each thread has its own; a new thread starts at 0.
int32_t GetLastError();
void SetLastError(int32_t inCode);

// The Win32 code that stands for a C library errno value (an unknown errno gives ERROR_GEN_FAILURE,
// 0 gives ERROR_SUCCESS).
int32_t Win32ErrorFromErrno(int inErrno);
// Sets the last error from an errno value and returns the code set.
int32_t SetLastErrorFromErrno(int inErrno);

// The system's message text for a code, as the system table words it (one sentence, no line end, inserts
// such as "%1" left as written), or null when the table has none. Static storage; safe on any thread and
// inside a crash handler.
const char* SystemMessageText(int32_t inCode);
