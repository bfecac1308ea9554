// A stream over an operating-system file, for reading, writing or both.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "pssrc/core/CPSStream.h"
#include "pssrc/stream/FileAccess.h"

// Reads through a 64 KiB window and writes through a 64 KiB buffer; owns the descriptor and closes it
// with the stream (writes flushed first). Reading past the end closes the stream. The buffers are
// charged to the job's memory account, and a stream opened for a job counts among its open files.
class QPS_EXPORT OSFileStream : public CPSStream {
public:
    // Opens a file a job names, under the job's file rules (FileAccess.h); the error when it cannot.
    static PSError open(PSContext& inContext, std::string_view inName, FileAccessMode inMode, ExtLink inLink,
                        OSFileStream*& outStream);
    // A stream over a file the host itself chose (a document to run, a benchmark's input): a regular file
    // read without the job's rules; null when it cannot be opened.
    static OSFileStream* openHostFile(PSContext& inContext, const std::string& inPath, ExtLink inLink);
    ~OSFileStream() override;

    int64_t length() override;
    int64_t position() override;
    bool isPositionable() override { return true; }
    bool setPosition(int64_t inPosition) override;
    StreamKind kind() override { return StreamKind::OSFile; }
    bool writable() override { return mWritable && mStatus != StreamStatus::Closed; }
    int putc(int inByte) override;
    size_t write(const void* inData, size_t inCount) override;
    bool flush() override;
    void close() override;
    // The real path of the file.
    const std::string& path() const { return mPath; }

protected:
    bool refill() override;
    int64_t readDirect(uint8_t* outBuffer, size_t inCount) override;

private:
    OSFileStream(PSContext& inContext, int inFd, std::string inPath, FileAccessMode inMode, bool inCounted, ExtLink inLink);
    // Drops the read window before a write, the file offset set to the stream's position.
    bool startWriting();

    static constexpr size_t kBufferSize = 65536;
    int mFd;
    std::string mPath;
    bool mReadable;
    bool mWritable;
    bool mCounted;             // counts among the job's open files
    int64_t mBufferStart = 0;  // file offset of the read window's first byte
    int64_t mOutStart = 0;     // file offset of the write buffer's first byte
    size_t mOutCount = 0;
    std::unique_ptr<uint8_t[]> mBuffer;
    std::unique_ptr<uint8_t[]> mOut;
};
