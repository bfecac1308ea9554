// A read stream over an operating-system file.
#pragma once

#include <memory>
#include <string>

#include "pssrc/core/CPSStream.h"

// Reads the file through a 64 KiB buffer; owns the file descriptor and closes it with the stream.
// Opening a path is the caller's decision: file access rules live where files are opened by name.
class QPS_EXPORT FileStream : public CPSStream {
public:
    // A stream over the file, or null when it cannot be opened for reading.
    static FileStream* openRead(PSContext& inContext, const std::string& inPath, ExtLink inLink);
    ~FileStream() override;

    int64_t length() override;
    int64_t position() override;
    bool isPositionable() override { return true; }
    bool setPosition(int64_t inPosition) override;
    StreamKind kind() override { return StreamKind::OSFile; }
    void close() override;

protected:
    bool refill() override;

private:
    FileStream(PSContext& inContext, int inFd, ExtLink inLink);

    static constexpr size_t kBufferSize = 65536;
    int mFd;
    int64_t mBufferStart = 0;  // file offset of the buffer's first byte
    std::unique_ptr<uint8_t[]> mBuffer;
};
