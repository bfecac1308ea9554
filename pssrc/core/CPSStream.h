// The base of every byte stream of the interpreter, and the small streams every context has.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "pssrc/core/ExtObject.h"
#include "pssrc/core/MemoryAccount.h"
#include "pssrc/core/PSObject.h"

enum class StreamStatus { Open = 0, Error = 1, Finished = 2, Closed = 3 };
enum class StreamMode { Read = 0, Write = 1 };
enum class StreamKind { Other = 0, OSFile = 1, Reusable = 2, StringSource = 3 };

// Reading goes through a window of bytes [mCur, mEnd) that derived streams refill, so the scanner
// takes most bytes without a virtual call. A stream is an ExtObject: linked ones go with the save level
// they were made at; a file object (OT_FILE) or token object (OT_TOKEN) points at it and marks it.
// One pushed-back byte is kept apart from the window.
class QPS_EXPORT CPSStream : public ExtObject {
public:
    CPSStream(PSContext& inContext, StreamMode inMode, ExtLink inLink, const char* inTag);
    ~CPSStream() override;

    void mark(int inMode) override;

    // --- reading ------------------------------------------------------------------------------
    // The next byte, or -1 at the end of data or when closed.
    int getChar() {
        if (mPushed >= 0) {
            const int theByte = mPushed;
            mPushed = -1;
            return theByte;
        }
        if (mCur < mEnd) return *mCur++;
        return refillAndGet();
    }
    void ungetChar(int inByte) {
        if (inByte >= 0) mPushed = inByte;
    }
    // Up to inCount bytes; the count read.
    size_t readBytes(uint8_t* outBuffer, size_t inCount);
    virtual int64_t length() { return 0; }
    virtual int64_t position() { return 0; }
    virtual bool isPositionable() { return false; }
    virtual bool setPosition(int64_t inPosition);
    // Bytes left: -1 at the end of data.
    int64_t bytesAvailable();
    bool atEOF();
    // A line without its end (LF, CR or CR LF), at most inSize - 1 bytes, zero-terminated; the count,
    // or -1 when the data ended before any byte.
    int readLine(char* outBuffer, size_t inSize);
    // Reads to the end of the line; 0, or -1 at the end.
    int skipLine();
    // Skips white space from inByte on (counting lines); the first other byte, or -1 at the end.
    int skipWhite(int inByte, const uint16_t* inClasses);
    // The regular bytes of a token into the buffer, ending at a delimiter (given back) or white space;
    // rangecheck when longer than the buffer. In PDF mode #xx stands for one byte.
    PSError readToken(uint8_t* outBuffer, size_t& ioLength, const uint16_t* inClasses, bool inPdfMode);
    // The offset of the next occurrence of the bytes from the position, 0 when none; the position
    // is restored.
    int64_t find(const char* inBytes, int32_t inLength);
    // Discards the rest of the input; the stream becomes finished.
    int finish();
    int lineCount() const { return mLineCount; }
    // The bytes ready to be read, refilling an empty window first (the pushed-back byte alone when
    // one is pending); empty at the end of data. A filter that parses its source in place (inflate)
    // reads them without a copy and then consumes only what it used, so the source is never read
    // past the filter's own data.
    std::span<const uint8_t> window();
    void consume(size_t inCount);

    // --- writing ------------------------------------------------------------------------------
    virtual int putc(int inByte);
    virtual size_t write(const void* inData, size_t inCount);
    // Whether writes are taken (write mode; a file opened for update takes them in read mode too).
    virtual bool writable() { return mMode == StreamMode::Write; }
    // Hands buffered output on; false on a failure.
    virtual bool flush() { return !hasError(); }
    size_t writeString(const char* inText, int64_t inLength = -1);
    void printf(const char* inFormat, ...) __attribute__((format(printf, 2, 3)));
    size_t bytesWritten() const { return mBytesWritten; }

    // --- state --------------------------------------------------------------------------------
    virtual StreamKind kind() { return StreamKind::Other; }
    StreamMode mode() const { return mMode; }
    StreamStatus status() const { return mStatus; }
    bool hasError() const { return mStatus == StreamStatus::Error; }
    void setError() { mStatus = StreamStatus::Error; }
    virtual void close() { mStatus = StreamStatus::Closed; }
    // A stream made for one filter alone (a procedure or string operand of the filter operator) is
    // closed with it, so that a procedure target hears of the end.
    void setClosedWithFilter() { mClosedWithFilter = true; }
    bool closedWithFilter() const { return mClosedWithFilter; }
    // The object the stream reads from or keeps alive (the string of a string source).
    const PSObject& dataObject() const { return mDataObject; }
    // A stream of PDF syntax (a PDF stream's data, a PDF file's objects): the names it executes are PDF
    // keywords, which only the PDF operators answer (Interpreter::execPdfKeyword).
    void setPdfSyntax(bool inOn) { mPdfSyntax = inOn; }
    bool pdfSyntax() const { return mPdfSyntax; }

protected:
    // Makes the next bytes available in [mCur, mEnd); false at the end of data (or on an error, which
    // sets the status).
    virtual bool refill() { return false; }
    // Reads up to inCount bytes straight into the caller's buffer while the window is empty (large reads
    // skip a copy): the count, 0 at the end of data (or on an error, which sets the status), -1 when the
    // stream reads only through its window.
    virtual int64_t readDirect(uint8_t*, size_t) { return -1; }
    // A write stream's base behaviour for the position operations that derived streams may lack.
    bool stubbed(const char* inOperation, int inLine);

    const uint8_t* mCur = nullptr;
    const uint8_t* mEnd = nullptr;
    PSObject mDataObject;
    StreamStatus mStatus = StreamStatus::Open;
    StreamMode mMode;
    int mLineCount = 0;
    size_t mBytesWritten = 0;
    int mPushed = -1;

private:
    uint8_t mLent = 0;  // the pushed-back byte while window() lends it
    bool mClosedWithFilter = false;
    bool mPdfSyntax = false;
    int refillAndGet();
    // refill, the bytes it made ready charged to the job's poll.
    bool refillCharged();
    // True at LF, CR or CR LF (taking the LF of a CR LF too).
    bool endsLine(int inByte);
};

// A write stream that collects what is written as text (the context's %stdout and %stderr, and the
// texts of cvs and reports). With an account, the text's storage is charged to it before it grows: a
// write that would pass the cap throws PSException{VMerror} and keeps none of its bytes, and take()
// gives the charge back. Without one the text grows uncounted (for texts bounded by their callers).
// With a drain, the text goes on to it as it comes, in pieces of kDrainSize bytes or a little more (a
// write of that size or longer goes on at once, after what waits), and at flush: a long print needs no
// more memory than that, and many short ones are few pieces for the drain.
class QPS_EXPORT TextSink : public CPSStream {
public:
    using Drain = std::function<void(const char* inText, size_t inLength)>;
    static constexpr size_t kDrainSize = 4096;

    TextSink(PSContext& inContext, const char* inTag, MemoryAccount* inAccount = nullptr)
        : CPSStream(inContext, StreamMode::Write, ExtLink::No, inTag), mAccount(inAccount) {}
    ~TextSink() override;
    int putc(int inByte) override;
    size_t write(const void* inData, size_t inCount) override;
    bool flush() override;
    std::string take();
    const std::string& text() const { return mText; }
    void setDrain(Drain inDrain) { mDrain = std::move(inDrain); }

private:
    // Room for inCount more bytes, charged first.
    void makeRoom(size_t inCount);
    // Hands the text waiting to the drain.
    void drain();

    std::string mText;
    MemoryAccount* mAccount;
    size_t mCharged = 0;  // the capacity charged to the account
    Drain mDrain;
};

// %null: accepts writes and keeps nothing.
class QPS_EXPORT NullStream : public CPSStream {
public:
    explicit NullStream(PSContext& inContext) : CPSStream(inContext, StreamMode::Write, ExtLink::No, "%null") {}
    int putc(int) override { return 0; }
    size_t write(const void*, size_t) override { return 0; }
};

// A byte as PostScript prints it inside a string: itself (32-127), \b \t \n \f \r, or \ooo.
const char* escapeChar(uint8_t inByte, char outText[5]);
