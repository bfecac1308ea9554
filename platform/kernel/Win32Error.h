// Win32 error codes, as the libraries return them from registry, file and process calls and turn them
// into sentences. 32-bit values; 0 is success.
#pragma once

#include <cstdint>

constexpr int32_t ERROR_SUCCESS = 0;
constexpr int32_t ERROR_FILE_NOT_FOUND = 2;
constexpr int32_t ERROR_PATH_NOT_FOUND = 3;
constexpr int32_t ERROR_ACCESS_DENIED = 5;
constexpr int32_t ERROR_INVALID_HANDLE = 6;
constexpr int32_t ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr int32_t ERROR_INVALID_DATA = 13;
constexpr int32_t ERROR_WRITE_FAULT = 29;
constexpr int32_t ERROR_READ_FAULT = 30;
constexpr int32_t ERROR_BAD_NETPATH = 53;
constexpr int32_t ERROR_INVALID_PARAMETER = 87;
constexpr int32_t ERROR_MORE_DATA = 234;
constexpr int32_t ERROR_NO_MORE_ITEMS = 259;
constexpr int32_t ERROR_CANTWRITE = 1013;
