// Owns one open file descriptor and closes it when dropped. Move-only; one thread at a time.
#pragma once

#include <cstdint>
#include <unistd.h>
#include <utility>

class FileHandle {
public:
    static constexpr int kInvalid = -1;

    FileHandle() = default;
    explicit FileHandle(int inDescriptor) : mDescriptor(inDescriptor) {}
    ~FileHandle() { Close(); }
    FileHandle(FileHandle&& ioOther) noexcept : mDescriptor(ioOther.Release()) {}
    FileHandle& operator=(FileHandle&& ioOther) noexcept {
        if (this != &ioOther) Reset(ioOther.Release());
        return *this;
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    bool IsValid() const { return mDescriptor >= 0; }
    int Get() const { return mDescriptor; }
    int Release() { return std::exchange(mDescriptor, kInvalid); }
    void Reset(int inDescriptor = kInvalid) {
        Close();
        mDescriptor = inDescriptor;
    }
    void Close() {
        if (mDescriptor >= 0) ::close(mDescriptor);
        mDescriptor = kInvalid;
    }

private:
    int mDescriptor = kInvalid;
};

// Writes inLength bytes from offset 0 under a lock of that range and cuts the file after them, so that
// the file holds exactly the data; errno tells why not. The lock is advisory: it keeps out the other
// processes that lock as well.
bool WriteFileContents(int inFile, const void* inData, uint64_t inLength);
