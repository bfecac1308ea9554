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

    // Reads backwards: the line that ends at the position (the byte there included), taken from just
    // after the nearest LF or CR before the position, at most inSize - 1 bytes, zero-terminated. The
    // position then moves before that line end (before a CR LF as a whole; onto a lone CR), so repeated
    // calls from the last byte give the lines from the last one back. The length, or -1 when no line end
    // lies before the position (a file without line ends, and the first line of the file) or on a
    // failure. A pushed-back byte counts as unread (as in position) and is dropped.
    int readPrevLine(char* outLine, size_t inSize);
    // Restricts reading to the bytes first..last (inclusive) of the file: length and positions count from
    // first, reads end after last (the stream is then finished, not closed), and the position becomes 0.
    // false for a range outside the file or a stream that writes or is closed.
    bool setSubfile(int64_t inFirst, int64_t inLast);
    // The whole file again, at position 0, the stream open again after an end or an error.
    bool resetSubfile();

protected:
    bool refill() override;
    int64_t readDirect(uint8_t* outBuffer, size_t inCount) override;

private:
    OSFileStream(PSContext& inContext, int inFd, std::string inPath, FileAccessMode inMode, bool inCounted, ExtLink inLink);
    // Drops the read window before a write, the file offset set to the stream's position.
    bool startWriting();
    // Finishes the stream at the subfile's end (or the file's end inside a subfile); false.
    bool endOfSubfile();
    // One past the last readable byte (file offset): the subfile's end, else the file's size.
    int64_t readEnd();
    // Moves reading to a file offset: inside the read window only the cursor moves.
    bool moveTo(int64_t inOffset);
    // Reads exactly inCount bytes at a file offset without moving the stream.
    bool readAt(int64_t inOffset, uint8_t* outBuffer, size_t inCount);

    static constexpr size_t kBufferSize = 65536;
    int mFd;
    std::string mPath;
    bool mReadable;
    bool mWritable;
    bool mCounted;             // counts among the job's open files
    int64_t mBufferStart = 0;  // file offset of the read window's first byte
    int64_t mOutStart = 0;     // file offset of the write buffer's first byte
    size_t mOutCount = 0;
    bool mSubfile = false;   // reading restricted to [mFirst, mLast]
    int64_t mFirst = 0;      // file offset of position 0
    int64_t mLast = -1;
    std::unique_ptr<uint8_t[]> mBuffer;
    std::unique_ptr<uint8_t[]> mOut;
};

// Opens a stream by name for the system's own includes (procsets and resource files): %stdin, %stdout,
// %stderr and %null answer the context's own streams (never to be deleted); the other devices and
// operating-system files (under the job's file rules) answer a new stream that goes with the current
// save level (%statementedit at the end of the input: an empty one). Null, with the message "Cannot open
// <name> with access <access>" and the error in outError, when nothing could be opened: an edit device
// asked to write is invalidaccess (after "Must read from <name>"). A name holding ".pfb" opened for
// reading reads as the plain font program inside its segments.
QPS_EXPORT CPSStream* openFileOperand(PSContext& ioContext, std::string_view inPath, std::string_view inAccess, PSError& outError);
