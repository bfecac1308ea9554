// Whole-file reads and writes and small file queries by name. Only regular files are read or written:
// a folder, pipe or device named here fails at once. A failure leaves its Windows error code as the
// calling thread's last error. Any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// Whole-file reads refuse files larger than this unless the caller names another bound.
constexpr uint64_t kWholeFileLimit = uint64_t(1) << 30;

// The whole file in a new buffer. Fails when the file cannot be opened, is larger than inLimit, memory is
// exhausted or fewer bytes could be read than its size.
bool ReadWholeFile(const char* inName, std::unique_ptr<uint8_t[]>& outData, uint64_t& outLength,
                   uint64_t inLimit = kWholeFileLimit);
bool ReadWholeFileW(const char16_t* inName, std::unique_ptr<uint8_t[]>& outData, uint64_t& outLength,
                    uint64_t inLimit = kWholeFileLimit);

// The first bytes of the file, at most inCapacity of them (fewer when the file is shorter), into outData;
// outLength tells how many. Fails when the file cannot be opened or read.
bool ReadFileStartW(const char16_t* inName, uint8_t* outData, size_t inCapacity, size_t& outLength);

// Opens or creates the file, locks its first inLength bytes, writes the data from offset 0, cuts the
// file after it and unlocks: the file then holds exactly the data.
bool WriteWholeFile(const char* inName, const void* inData, uint64_t inLength);

// The file opens for reading (and is not a folder).
bool FileExists(const char* inName);
// The file's size, or false and 0.
bool GetFileSizeByName(const char* inName, uint64_t& outSize);
// Opens or creates the file and sets its end at inLength.
bool SetFileLength(const char* inName, uint64_t inLength);
