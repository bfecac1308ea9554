// ReusableStreamDecode: a stream that reads its whole (filtered, length-limited) input once and then
// serves it with random access; RunLengthDecode loads that way too, and RunLengthEncode.
#pragma once

#include <vector>

#include "pssrc/core/CPSFilter.h"
#include "pssrc/filter/FilterFactory.h"
#include "pssrc/filter/FilterParams.h"

// The loaded bytes are held in memory charged to the job's account: a load past the cap ends with
// VMerror. The filters of its chain and the length limit belong to it. Reading before the load (with
// AsyncRead) loads first. setSubfile narrows what it serves to a window of the loaded bytes.
class ReusableStreamSrc : public CPSFilter {
public:
    static constexpr int64_t kUnlimited = 2147483647;

    ReusableStreamSrc(CPSStream& inSource, const PSObject& inParams, ExtLink inLink, const char* inTag = "ReusableStreamSrc");
    ~ReusableStreamSrc() override;

    // Reads the whole input; false on a failing input (the status is then error). Throws
    // PSException{VMerror} past the job's memory cap, PSException{timeout} past its deadline.
    virtual bool load();

    int64_t length() override;
    int64_t position() override;
    bool isPositionable() override { return true; }
    bool setPosition(int64_t inPosition) override;
    StreamKind kind() override { return StreamKind::Reusable; }
    void close() override;
    // From the window start (0), the current position (1) or the window end (2).
    bool seek(int64_t inOffset, int inWhence);
    void setSubfile(int64_t inStart, int64_t inEnd);
    void resetSubfile();
    int32_t intent() const { return mIntent; }
    // The error of the chain that could not be made (the stream then serves nothing); noerror when made.
    PSError filterError() const { return mFilterError; }

    // The configuration of ReusableStreamDecode: the length limit, then the chain of the parameters'
    // Filter (FFilter, F) and DecodeParms (FDecodeParms, DP), or of inFilter with inFilterParams when
    // the parameter object is no dictionary; loads at once unless AsyncRead. An error leaves the
    // status error and is kept as filterError.
    void configure(const PSObject& inFilter, const PSObject& inFilterParams, int64_t inLength, bool inLoad);

protected:
    bool refill() override;
    void markOwn(int inMode) override;
    // Appends to the held bytes (charged first).
    void append(const uint8_t* inBytes, size_t inCount);
    bool ensureLoaded();
    // After the load: rewinds, and frees the chain that read the input (nothing reads it again).
    void finishLoad();

    CPSStream* mInput;                  // what load reads: the chain's output, or the source
    std::vector<CPSStream*> mOwned;     // the length limit and the chain, oldest first (until the load)
    std::vector<uint8_t> mData;
    MemoryCharge mCharge;
    size_t mPosition = 0;
    int64_t mWindowStart = 0;
    int64_t mWindowEnd = kUnlimited;
    int32_t mIntent = 0;
    PSError mFilterError = PSError::noerror;
    bool mAsyncRead = false;
    bool mLoaded = false;
};

// RunLengthDecode: loads by expanding run-length data (0..127: L + 1 literal bytes; 129..255: the
// next byte 257 - L times; 128 or the source's end: the end).
class RunLengthSource : public ReusableStreamSrc {
public:
    RunLengthSource(CPSStream& inSource, const PSObject& inParams, ExtLink inLink);
    bool load() override;
};

// RunLengthEncode: runs of two or more equal bytes as (257 - n, byte), other bytes as literal groups
// (n - 1, bytes), groups of at most 128; the end mark 128 on close.
class RunLengthEncoder : public CPSFilter {
public:
    RunLengthEncoder(CPSStream& inTarget, const PSObject& inParams, ExtLink inLink);

    int putc(int inByte) override;
    size_t write(const void* inData, size_t inCount) override;
    void close() override;

private:
    void emitLiterals();
    void emitRun();

    uint8_t mLiterals[128];
    int mLiteralCount = 0;
    int mRunByte = -1;
    int mRunCount = 0;
};

// The filter operator's ReusableStreamDecode (its parameters may name a Filter chain).
PSError makeReusableStreamDecode(const FilterArgs& inArgs, CPSStream*& outFilter);
PSError makeRunLengthDecode(const FilterArgs& inArgs, CPSStream*& outFilter);
PSError makeRunLengthEncode(const FilterArgs& inArgs, CPSStream*& outFilter);
