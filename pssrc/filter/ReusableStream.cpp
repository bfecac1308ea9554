/*
 * Loads an input into memory once and serves it from there; a run-length encoder that writes
 * straight to its target stands beside it. configure stacks a length limit and a decode chain on
 * the source, load drains them into mData through append, and finishLoad deletes them. Reads,
 * seeks and length queries pass through ensureLoaded, so a deferred load happens at first use.
 * RunLengthSource replaces only the load step.
 */
#include "pssrc/filter/ReusableStream.h"

#include <algorithm>
#include <cstring>

#include "pssrc/core/PSContext.h"
#include "pssrc/filter/SubFileFilter.h"

namespace {
// The held bytes grow by at least this much at a time (each growth charged before it is made).
constexpr size_t kGrowth = 64 * 1024;
// The deadline is looked at once per this many bytes loaded.
constexpr size_t kPollBytes = 1 << 20;
}  // namespace

ReusableStreamSrc::ReusableStreamSrc(CPSStream& inSource, const PSObject& inParams, ExtLink inLink, const char* inTag)
    : CPSFilter(inSource, inParams, StreamMode::Read, inLink, inTag), mInput(&inSource), mCharge(context()) {}

// Newest first, since each filter reads from the one made before it.
ReusableStreamSrc::~ReusableStreamSrc() {
    for (size_t i = mOwned.size(); i-- > 0;) delete mOwned[i];
}

void ReusableStreamSrc::markOwn(int inMode) {
    CPSFilter::markOwn(inMode);
    // Until the load the chain still reads (and keeps its parameters).
    if (!mLoaded && mInput != &mSource) mInput->mark(inMode);
}

void ReusableStreamSrc::configure(const PSObject& inFilter, const PSObject& inFilterParams, int64_t inLength, bool inLoad) {
    PSContext& theContext = context();
    // The limit goes under the chain, so it counts bytes before decoding. A negative length
    // becomes 0.
    if (inLength != kUnlimited) {
        mInput = new SFSourceCount(*mInput, PSObject(), std::max<int64_t>(0, inLength), ExtLink::No);
        mOwned.push_back(mInput);
    }
    PSObject theFilter = inFilter;
    PSObject theFilterParams = inFilterParams;
    if (mParams.type() == OT_DICT) {
        mIntent = paramInt(theContext, mParams, "Intent", 0, 0, 255);
        mAsyncRead = paramFlag(theContext, mParams, "AsyncRead", false);
        // A parameter dictionary takes over completely: inFilter is overwritten even if none of
        // the keys is present. The first key with a value wins.
        for (const char* theKey : {"Filter", "FFilter", "F"}) {
            theFilter = paramValue(theContext, mParams, theKey);
            if (!theFilter.isNull()) break;
        }
        for (const char* theKey : {"DecodeParms", "FDecodeParms", "DP"}) {
            theFilterParams = paramValue(theContext, mParams, theKey);
            if (!theFilterParams.isNull()) break;
        }
    }
    if (!theFilter.isNull()) {
        std::vector<CPSStream*> theChain;
        const PSError theError = makeDecodeChain(theContext, theFilter, theFilterParams, mInput, &theChain, ExtLink::No);
        // Taken over before the error is looked at, so that filters made before a failure are
        // freed as well.
        mOwned.insert(mOwned.end(), theChain.begin(), theChain.end());
        if (theError != PSError::noerror) {
            mFilterError = theError;
            setError();
            return;
        }
    }
    // With AsyncRead the chain stays in place until the first use.
    if (inLoad && !mAsyncRead) load();
}

void ReusableStreamSrc::append(const uint8_t* inBytes, size_t inCount) {
    if (mData.size() + inCount > mData.capacity()) {
        // Grows by half the capacity but at least kGrowth: 64K, 128K, 192K, then 288K. The charge
        // comes first, so a refused growth leaves mData as it was.
        const size_t theCapacity = std::max(mData.size() + inCount, mData.capacity() + std::max(kGrowth, mData.capacity() / 2));
        mCharge.set(theCapacity);
        mData.reserve(theCapacity);
    }
    mData.insert(mData.end(), inBytes, inBytes + inCount);
}

bool ReusableStreamSrc::load() {
    // Set before reading, so ensureLoaded does not start a load again after one that threw.
    mLoaded = true;
    uint8_t theChunk[16384];
    size_t theSincePoll = 0;
    for (;;) {
        const size_t theCount = mInput->readBytes(theChunk, sizeof theChunk);
        if (theCount == 0) break;
        append(theChunk, theCount);
        theSincePoll += theCount;
        // Full chunks of 16384 bytes reach this after 64 rounds.
        if (theSincePoll >= kPollBytes) {
            theSincePoll = 0;
            context().checkDeadline();
        }
    }
    finishLoad();
    return true;
}

void ReusableStreamSrc::finishLoad() {
    mPosition = 0;
    for (size_t i = mOwned.size(); i-- > 0;) delete mOwned[i];
    mOwned.clear();
    // The filter it pointed to may just have been deleted.
    mInput = &mSource;
    // A small stream gives back the rest of its first growth step: PDF documents keep many (a page's
    // contents, from page to page).
    if (mData.size() < kGrowth) {
        mData.shrink_to_fit();
        // shrink_to_fit is only a request, so the charge follows the capacity really held.
        mCharge.set(mData.capacity());
    }
}

bool ReusableStreamSrc::ensureLoaded() {
    // Keeps a stream whose chain could not be made from loading through a part of it.
    if (mStatus == StreamStatus::Error) return false;
    if (!mLoaded) load();
    return true;
}

// Hands out the rest of the window in one piece, without copying. The pointers lead into mData,
// which therefore must not grow or be freed while they are in use.
bool ReusableStreamSrc::refill() {
    if (!ensureLoaded()) return false;
    const size_t theEnd = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(mData.size()), mWindowEnd));
    if (mPosition >= theEnd) return false;
    mCur = mData.data() + mPosition;
    mEnd = mData.data() + theEnd;
    mPosition = theEnd;
    return true;
}

// Counts only loaded bytes: a window from 100 to 500 over 300 loaded bytes has length 200.
int64_t ReusableStreamSrc::length() {
    if (!ensureLoaded()) return 0;
    const int64_t theStart = std::max<int64_t>(mWindowStart, 0);
    return std::max<int64_t>(0, std::min<int64_t>(mWindowEnd, static_cast<int64_t>(mData.size())) - theStart);
}

// With 1000 bytes loaded and 10 read, mPosition is already 1000 and 990 are unread, which gives
// 10; a byte pushed back makes it 9.
int64_t ReusableStreamSrc::position() {
    if (!ensureLoaded()) return 0;
    // mPosition stands after the window handed out; the unread part of it is not yet read.
    const int64_t theRead = static_cast<int64_t>(mPosition) - (mEnd - mCur) - (mPushed >= 0 ? 1 : 0);
    return theRead - mWindowStart;
}

bool ReusableStreamSrc::setPosition(int64_t inPosition) { return seek(inPosition, 0); }

bool ReusableStreamSrc::seek(int64_t inOffset, int inWhence) {
    if (!ensureLoaded()) return false;
    int64_t theBase = mWindowStart;
    // position() is relative to the window start, which theBase already holds.
    if (inWhence == 1) theBase += position();
    if (inWhence == 2) theBase = std::min<int64_t>(mWindowEnd, static_cast<int64_t>(mData.size()));
    const int64_t theTarget = theBase + inOffset;
    // The bounds are those of the loaded bytes, not of the window. A target past the window end is
    // accepted, and the next refill then delivers nothing.
    if (theTarget < 0 || theTarget > static_cast<int64_t>(mData.size())) return false;
    mPosition = static_cast<size_t>(theTarget);
    // Without a window the next read has to go through refill, which starts at the new mPosition.
    mCur = mEnd = nullptr;
    mPushed = -1;
    mStatus = StreamStatus::Open;
    return true;
}

void ReusableStreamSrc::setSubfile(int64_t inStart, int64_t inEnd) {
    mWindowStart = std::max<int64_t>(0, inStart);
    // May lie past the loaded bytes, as refill, length and seek each take the smaller of the two.
    mWindowEnd = inEnd;
    setPosition(0);
}

void ReusableStreamSrc::resetSubfile() { setSubfile(0, kUnlimited); }

void ReusableStreamSrc::close() {
    // Swapping with an empty vector releases the memory, where clear() would keep the capacity.
    // The window pointed into it and is dropped too.
    std::vector<uint8_t>().swap(mData);
    mCharge.set(0);
    mCur = mEnd = nullptr;
    CPSFilter::close();
}

RunLengthSource::RunLengthSource(CPSStream& inSource, const PSObject& inParams, ExtLink inLink)
    : ReusableStreamSrc(inSource, inParams, inLink, "RunLengthSource") {}

bool RunLengthSource::load() {
    mLoaded = true;
    // Enough for either kind of group: literals reach 127 + 1 bytes, repeats 257 - 129, both 128.
    uint8_t theBytes[128];
    size_t theSincePoll = 0;
    for (;;) {
        const int theLength = mInput->getChar();
        if (theLength < 0 || theLength == 128) break;
        size_t theCount;
        if (theLength < 128) {
            theCount = static_cast<size_t>(theLength) + 1;
            // A literal group cut short by the end of the input is dropped whole.
            if (mInput->readBytes(theBytes, theCount) < theCount) break;
        } else {
            const int theByte = mInput->getChar();
            if (theByte < 0) break;
            // Length byte 254 repeats the next byte 3 times.
            theCount = static_cast<size_t>(257 - theLength);
            std::memset(theBytes, theByte, theCount);
        }
        append(theBytes, theCount);
        theSincePoll += theCount;
        if (theSincePoll >= kPollBytes) {
            theSincePoll = 0;
            context().checkDeadline();
        }
    }
    // Must come before finishLoad, which deletes the chain and points mInput back at the source.
    if (mInput->hasError()) setError();
    finishLoad();
    return true;
}

RunLengthEncoder::RunLengthEncoder(CPSStream& inTarget, const PSObject& inParams, ExtLink inLink)
    : CPSFilter(inTarget, inParams, StreamMode::Write, inLink, "RunLengthEncode") {}

void RunLengthEncoder::emitLiterals() {
    if (mLiteralCount == 0) return;
    mSource.putc(mLiteralCount - 1);
    mSource.write(mLiterals, static_cast<size_t>(mLiteralCount));
    mLiteralCount = 0;
}

// A run of two or more first sends the waiting literals, to keep the byte order; a single byte
// joins them instead. For "abbb" followed by close the output is 0 'a', 254 'b', 128.
void RunLengthEncoder::emitRun() {
    if (mRunCount >= 2) {
        emitLiterals();
        mSource.putc(257 - mRunCount);
        mSource.putc(mRunByte);
    } else if (mRunCount == 1) {
        mLiterals[mLiteralCount++] = static_cast<uint8_t>(mRunByte);
        // Flushed as soon as it is full, so there is room for the next literal.
        if (mLiteralCount == 128) emitLiterals();
    }
    mRunCount = 0;
}

size_t RunLengthEncoder::write(const void* inData, size_t inCount) {
    if (mStatus != StreamStatus::Open) return 0;
    context().environment().spend(inCount);  // encoding is charged to the poll, as decoding is
    const auto* theBytes = static_cast<const uint8_t*>(inData);
    for (size_t i = 0; i < inCount; ++i) {
        const int theByte = theBytes[i];
        if (mRunCount > 0 && theByte == mRunByte) {
            // A run stops at 128, written as 129. One byte more would be written as 128, the end
            // mark.
            if (++mRunCount == 128) emitRun();
            continue;
        }
        // Does nothing when no run is open, so the first byte needs no case of its own.
        emitRun();
        mRunByte = theByte;
        mRunCount = 1;
    }
    if (mSource.hasError()) setError();
    mBytesWritten += inCount;
    return inCount;
}

int RunLengthEncoder::putc(int inByte) {
    const uint8_t theByte = static_cast<uint8_t>(inByte);
    return write(&theByte, 1) == 1 ? 0 : -1;
}

void RunLengthEncoder::close() {
    if (mStatus == StreamStatus::Open) {
        // The run goes first, because a single last byte is only now added to the literals. The
        // end mark follows both.
        emitRun();
        emitLiterals();
        mSource.putc(128);
    }
    CPSFilter::close();
}

// The load inside configure can throw, and the stream is then deleted before the exception goes
// on. A chain that could not be made gives noerror here all the same: the stream is handed back in
// error status, with the cause in filterError.
PSError makeReusableStreamDecode(const FilterArgs& inArgs, CPSStream*& outFilter) {
    auto* theStream = new ReusableStreamSrc(inArgs.source, inArgs.params, inArgs.link);
    try {
        theStream->configure(PSObject(), PSObject(), ReusableStreamSrc::kUnlimited, true);
    } catch (...) {
        delete theStream;
        throw;
    }
    outFilter = theStream;
    return PSError::noerror;
}

PSError makeRunLengthDecode(const FilterArgs& inArgs, CPSStream*& outFilter) {
    // configure is not called, so the source is read directly and not before the first use.
    outFilter = new RunLengthSource(inArgs.source, PSObject(), inArgs.link);
    return PSError::noerror;
}

PSError makeRunLengthEncode(const FilterArgs& inArgs, CPSStream*& outFilter) {
    outFilter = new RunLengthEncoder(inArgs.source, inArgs.params, inArgs.link);
    return PSError::noerror;
}
