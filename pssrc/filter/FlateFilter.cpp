/*
 * Runs zlib as a stream filter in either direction over one z_stream. Reading pulls from the
 * source's window through inflateInto, which refill points at mBuffer and readDirect at the
 * reader's own memory; writing hands the caller's bytes to deflatePending, which empties mBuffer
 * into the target. mZOpen tells whether zlib holds state to free, and close must finish the
 * deflate stream before that state goes. The makers add a PredictorFilter when the parameters want
 * one.
 */
#include "pssrc/filter/FlateFilter.h"

#include <algorithm>
#include <climits>
#include <zlib.h>

#include "pssrc/base/MemoryPool.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/filter/FilterParams.h"
#include "pssrc/filter/PredictorFilter.h"

namespace {

// What a flush charges the poll: about the work of ending a deflate block.
constexpr uint64_t kFlushWork = 4096;

// zlib's memory comes from the pool, so that it counts against the job's cap; a refusal is zlib's
// out-of-memory answer (nothing may be thrown through zlib).
voidpf poolAlloc(voidpf, uInt inItems, uInt inSize) {
    try {
        // Widened before multiplying, since a product of two uInt could wrap and give zlib too
        // small a block.
        return MemoryPool::allocMem(static_cast<size_t>(inItems) * inSize, nullptr);
    } catch (...) {
        return Z_NULL;
    }
}

void poolFree(voidpf, voidpf inBlock) { MemoryPool::freeMem(inBlock); }

}  // namespace

ZlibFilter::ZlibFilter(CPSStream& inSourceOrTarget, const PSObject& inParams, StreamMode inMode, ExtLink inLink)
    : CPSFilter(inSourceOrTarget, inParams, inMode, inLink, "zlib"), mZ(std::make_unique<z_stream>()) {
    mZ->zalloc = poolAlloc;
    mZ->zfree = poolFree;
    int theResult;
    if (inMode == StreamMode::Write) {
        const int theEffort = paramInt(context(), inParams, "Effort", Z_DEFAULT_COMPRESSION, -1, 9);
        theResult = deflateInit(mZ.get(), theEffort);
    } else {
        theResult = inflateInit(mZ.get());
    }
    mZOpen = theResult == Z_OK;
    if (!mZOpen) setError();
    mCur = mEnd = mBuffer;
}

ZlibFilter::~ZlibFilter() { end(); }

// Runs from both close and the destructor; clearing mZOpen makes the second call do nothing.
void ZlibFilter::end() {
    if (!mZOpen) return;
    if (mMode == StreamMode::Write) {
        deflateEnd(mZ.get());
    } else {
        inflateEnd(mZ.get());
    }
    mZOpen = false;
}

// Loops until at least one byte is made, because refill takes a count of 0 as the end of data,
// while zlib may use up a whole window (a header, say) without output.
size_t ZlibFilter::inflateInto(uint8_t* outBuffer, size_t inCount) {
    if (mEnded || !mZOpen || mStatus != StreamStatus::Open) return 0;
    z_stream& theZ = *mZ;
    theZ.next_out = outBuffer;
    theZ.avail_out = static_cast<uInt>(std::min<size_t>(inCount, UINT_MAX));
    const uInt theRoom = theZ.avail_out;
    while (theZ.avail_out == theRoom) {
        const std::span<const uint8_t> theInput = mSource.window();
        if (theInput.empty()) {
            // The source ended inside the stream: what was decoded stands.
            if (mSource.hasError()) setError();
            mEnded = true;
            break;
        }
        theZ.next_in = const_cast<Bytef*>(theInput.data());
        theZ.avail_in = static_cast<uInt>(std::min<size_t>(theInput.size(), UINT_MAX));
        const uInt theOffered = theZ.avail_in;
        const int theResult = inflate(&theZ, Z_NO_FLUSH);
        // With 512 bytes offered and 12 left in avail_in, 500 are consumed and the 12 stay in the
        // source for its next reader.
        mSource.consume(theOffered - theZ.avail_in);
        if (theResult == Z_STREAM_END) {
            mEnded = true;
            break;
        }
        // Z_BUF_ERROR only means that no progress was possible with this input; the loop goes on
        // with the next window.
        if (theResult != Z_OK && theResult != Z_BUF_ERROR) {
            setError();
            mEnded = true;
            break;
        }
    }
    return theRoom - theZ.avail_out;
}

bool ZlibFilter::refill() {
    if (mMode != StreamMode::Read) return false;
    const size_t theCount = inflateInto(mBuffer, sizeof mBuffer);
    mCur = mBuffer;
    mEnd = mBuffer + theCount;
    return theCount > 0;
}

int64_t ZlibFilter::readDirect(uint8_t* outBuffer, size_t inCount) {
    if (mMode != StreamMode::Read) return 0;
    return static_cast<int64_t>(inflateInto(outBuffer, inCount));
}

// The caller sets next_in and avail_in first. Each round offers the whole of mBuffer: 40000 bytes
// of output leave as 16384, 16384 and 7232, and the room left in the third round shows that zlib
// has no more to give. Under Z_FINISH the loop normally ends at Z_STREAM_END instead.
bool ZlibFilter::deflatePending(int inFlush) {
    z_stream& theZ = *mZ;
    for (;;) {
        theZ.next_out = mBuffer;
        theZ.avail_out = sizeof mBuffer;
        const int theResult = deflate(&theZ, inFlush);
        const size_t theMade = sizeof mBuffer - theZ.avail_out;
        if (theMade && mSource.write(mBuffer, theMade) != theMade) {
            setError();
            return false;
        }
        if (theResult == Z_STREAM_END) return true;
        if (theResult != Z_OK && theResult != Z_BUF_ERROR) {
            setError();
            return false;
        }
        // Done once zlib leaves output room and has taken all input.
        if (theZ.avail_out != 0 && theZ.avail_in == 0) return true;
    }
}

size_t ZlibFilter::write(const void* inData, size_t inCount) {
    if (mMode != StreamMode::Write || mStatus != StreamStatus::Open || !mZOpen) return 0;
    context().environment().spend(inCount);  // encoding is charged to the poll, as decoding is
    const auto* theBytes = static_cast<const uint8_t*>(inData);
    for (size_t theDone = 0; theDone < inCount;) {
        // avail_in is a uInt, so larger data goes in pieces; on a failure the count returned
        // covers only the pieces finished before it.
        const size_t theCount = std::min<size_t>(inCount - theDone, UINT_MAX);
        mZ->next_in = const_cast<Bytef*>(theBytes + theDone);
        mZ->avail_in = static_cast<uInt>(theCount);
        if (!deflatePending(Z_NO_FLUSH)) return theDone;
        theDone += theCount;
    }
    mBytesWritten += inCount;
    return inCount;
}

int ZlibFilter::putc(int inByte) {
    const uint8_t theByte = static_cast<uint8_t>(inByte);
    return write(&theByte, 1) == 1 ? 0 : -1;
}

bool ZlibFilter::flush() {
    if (mMode == StreamMode::Write && mStatus == StreamStatus::Open && mZOpen) {
        // A flush ends a deflate block: a chain of encoders flushed over and over is polled too.
        context().environment().spend(kFlushWork);
        // No new input: the sync flush pushes out what zlib still holds, so that all bytes written
        // so far can be decoded.
        mZ->avail_in = 0;
        if (!deflatePending(Z_SYNC_FLUSH)) return false;
    }
    return CPSFilter::flush();
}

void ZlibFilter::close() {
    if (mMode == StreamMode::Write && mStatus == StreamStatus::Open && mZOpen) {
        mZ->avail_in = 0;
        // Has to come before end, since deflateEnd discards output that is still pending.
        deflatePending(Z_FINISH);
    }
    end();
    CPSFilter::close();
}

// With a predictor two filters are chained: the inflater reads the source and the predictor reads
// the inflater. Only the outer one gets the caller's link.
PSError makeFlateDecode(const FilterArgs& inArgs, CPSStream*& outFilter) {
    PSContext& theContext = inArgs.source.context();
    if (!PredictorFilter::wanted(theContext, inArgs.params)) {
        outFilter = new ZlibFilter(inArgs.source, inArgs.params, StreamMode::Read, inArgs.link);
        return PSError::noerror;
    }
    MV_TRY(PredictorFilter::checkParams(theContext, inArgs.params));
    auto* theInflate = new ZlibFilter(inArgs.source, inArgs.params, StreamMode::Read, ExtLink::No);
    try {
        outFilter = new PredictorFilter(*theInflate, inArgs.params, StreamMode::Read, inArgs.link);
    } catch (...) {
        // outFilter is not set when the predictor's constructor throws, so the caller could not
        // reach the inflater to delete it.
        delete theInflate;
        throw;
    }
    return PSError::noerror;
}

// The chain runs the other way here: the predictor takes the written bytes and passes its rows to
// the deflater, whose target is inArgs.source.
PSError makeFlateEncode(const FilterArgs& inArgs, CPSStream*& outFilter) {
    PSContext& theContext = inArgs.source.context();
    if (!PredictorFilter::wanted(theContext, inArgs.params)) {
        outFilter = new ZlibFilter(inArgs.source, inArgs.params, StreamMode::Write, inArgs.link);
        return PSError::noerror;
    }
    MV_TRY(PredictorFilter::checkParams(theContext, inArgs.params));
    auto* theDeflate = new ZlibFilter(inArgs.source, inArgs.params, StreamMode::Write, ExtLink::No);
    try {
        outFilter = new PredictorFilter(*theDeflate, inArgs.params, StreamMode::Write, inArgs.link);
    } catch (...) {
        delete theDeflate;
        throw;
    }
    return PSError::noerror;
}
