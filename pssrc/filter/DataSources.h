// Data sources: procedures, strings and files read as streams, an image's several sources read as one,
// and readers of bit fields.
#pragma once

#include <cstdint>

#include "pssrc/core/CPSStream.h"

// A procedure as a stream. Reading, each call of the procedure gives a string that is delivered whole;
// an empty string ends the data; an empty operand stack (stackunderflow) or a result that is no string
// (syntaxerror, reported on the standard output) ends it too and leaves the error code. Writing (the
// target of an encode filter), the bytes go into a buffer string that the procedure first supplies:
// each full buffer is passed with true and the procedure answers the next buffer; close passes the rest
// with false. A failed write-mode call throws the PostScript error.
class ProcSource : public CPSStream {
public:
    ProcSource(PSContext& inContext, const PSObject& inProcedure, StreamMode inMode, ExtLink inLink);
    ~ProcSource() override;

    void mark(int inMode) override;
    int putc(int inByte) override;
    size_t write(const void* inData, size_t inCount) override;
    bool flush() override;
    void close() override;
    PSError errorCode() const { return mErrorCode; }

protected:
    bool refill() override;

private:
    // Calls the procedure with the filled part of the buffer and the flag; its string becomes the
    // buffer (kept when inKeepResult is false: the result is popped and dropped).
    void callWriter(bool inMore, bool inKeepResult);

    PSObject mProcedure;
    PSError mErrorCode = PSError::noerror;
    bool mEndSeen = false;
    bool mHaveBuffer = false;
    uint32_t mFill = 0;
};

// An image's data sources (up to 4) read in turn, a byte from each: strings and procedures become
// sources of their own, a file lends its stream.
class ImageDataSource : public CPSStream {
public:
    static constexpr int kMaxSources = 4;

    ImageDataSource(PSContext& inContext, const PSObject* inSources, int32_t inCount, ExtLink inLink);
    ~ImageDataSource() override;

    void mark(int inMode) override;

protected:
    bool refill() override;

private:
    CPSStream* mSources[kMaxSources] = {};
    bool mOwned[kMaxSources] = {};
    int32_t mCount;
    int32_t mNext = 0;
    uint8_t mBuffer[4096];
};

// The stream of a data source operand: a procedure, a string (read or written in place), or a file
// whose stream reads (inMode Read) or takes writes (Write); null for anything else. Procedure and
// string sources are new streams of the current save level (inLink Yes) or of the caller.
CPSStream* makeDataSource(PSContext& inContext, const PSObject& inOperand, StreamMode inMode,
                                     ExtLink inLink = ExtLink::Yes);

// Fields of 1 to 32 bits from memory, most significant bit first, never reading past the end given:
// bits beyond it read as zero and set the overrun flag.
class BitReader {
public:
    void init(const uint8_t* inData, size_t inLength, int inWidth = 8);
    uint32_t readBits(int inCount);
    uint32_t next() { return readBits(mWidth); }
    bool overrun() const { return mOverrun; }

private:
    const uint8_t* mData = nullptr;
    const uint8_t* mStart = nullptr;
    const uint8_t* mLimit = nullptr;
    uint64_t mBits = 0;  // unread bits, right-aligned
    int mCount = 0;
    int mWidth = 8;
    bool mOverrun = false;
};

// Fields of 1 to 32 bits from a stream, most significant bit first; the stream's end gives 0 with
// ioerror.
class StreamBitReader {
public:
    explicit StreamBitReader(CPSStream& inStream) : mStream(inStream) {}
    uint32_t readBits(int inCount, PSError& outError);

private:
    CPSStream& mStream;
    uint64_t mBits = 0;
    int mCount = 0;
};
