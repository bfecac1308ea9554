/*
 * Turns PostScript operands into byte streams and cuts bit fields out of bytes. makeDataSource
 * picks the stream for an operand, and ImageDataSource calls it for strings and procedures before
 * merging its sources into one buffer. ProcSource runs its procedure through the interpreter and
 * trades strings with it over the operand stack: reading serves their bytes in place through mCur
 * and mEnd, writing fills them up to mFill. Both bit readers shift bytes into a 64-bit accumulator
 * and take fields from its top, so bits left over wait for the next call.
 */
#include "pssrc/filter/DataSources.h"

#include <algorithm>
#include <cstring>

#include "pssrc/core/Interpreter.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/core/StringDataSource.h"

ProcSource::ProcSource(PSContext& inContext, const PSObject& inProcedure, StreamMode inMode, ExtLink inLink)
    : CPSStream(inContext, inMode, inLink, "proc"), mProcedure(inProcedure) {
    // A write-mode source starts with an empty buffer.
    mDataObject = PSObject::makeOfType(OT_STRING);
}

ProcSource::~ProcSource() = default;

// The procedure is held in a member the base class does not know of, so it has to be marked here
// as well.
void ProcSource::mark(int inMode) {
    CPSStream::mark(inMode);
    mProcedure.mark(context(), inMode);
}

bool ProcSource::refill() {
    if (mMode != StreamMode::Read || mEndSeen) return false;
    PSContext& theContext = context();
    ObjStack& theOperands = theContext.operands();
    for (;;) {
        theContext.interpreter().execute(mProcedure);
        if (theOperands.depth() == 0) {
            mErrorCode = PSError::stackunderflow;
            break;
        }
        const PSObject theResult = theOperands.top();
        // The pop comes after this check, so a result of the wrong type is still on the operand
        // stack when the stream ends.
        if (theResult.type() != OT_STRING) {
            CPSStream& theOut = theContext.stdoutStream();
            theOut.writeString("Error!!\n");
            mProcedure.print(theOut, kPrintElementsReport);
            theOut.writeString("\n");
            theResult.print(theOut, kPrintReport);
            theOut.writeString("\n");
            mErrorCode = PSError::syntaxerror;
            break;
        }
        theOperands.pop();
        // An empty string ends the data without closing the stream, while the two error cases
        // leave the loop and are closed below.
        if (theResult.mLen == 0) {
            mEndSeen = true;
            return false;
        }
        // Nothing is copied: mCur and mEnd point into the string's own bytes, and mDataObject
        // holds on to that string while they are read.
        mDataObject = theResult;
        mCur = theResult.mValue.bytes;
        mEnd = mCur + theResult.mLen;
        return true;
    }
    mEndSeen = true;
    close();
    return false;
}

void ProcSource::callWriter(bool inMore, bool inKeepResult) {
    PSContext& theContext = context();
    ObjStack& theOperands = theContext.operands();
    // Room for both operands is made sure of first, so a full stack fails before either is pushed
    // and before the procedure runs.
    if (theOperands.reserve(2) != PSError::noerror) throw PSException{PSError::stackoverflow};
    theOperands.push(mDataObject.withLength(static_cast<int32_t>(mFill)));
    theOperands.pushBool(inMore);
    theContext.interpreter().execute(mProcedure);
    // The old bytes now count as handed over, and the next write starts at the front of the buffer
    // the procedure returned.
    mFill = 0;
    // The last call needs no further buffer, so a procedure that leaves nothing on the stack is
    // accepted here, though not below.
    if (!inKeepResult) {
        if (theOperands.depth() > 0) theOperands.pop();
        return;
    }
    if (theOperands.depth() == 0) throw PSException{PSError::stackunderflow};
    const PSObject theResult = theOperands.top();
    if (theResult.type() != OT_STRING) throw PSException{PSError::typecheck};
    // With an empty buffer write could copy no byte and would call the procedure over and over.
    if (theResult.mLen == 0) throw PSException{PSError::rangecheck};
    theOperands.pop();
    mDataObject = theResult;
    mHaveBuffer = true;
}

size_t ProcSource::write(const void* inData, size_t inCount) {
    if (mMode != StreamMode::Write || mStatus != StreamStatus::Open) return 0;
    // The first write has no buffer yet, so the procedure is called with an empty string and true
    // just to supply one.
    if (!mHaveBuffer) callWriter(true, true);
    const auto* theBytes = static_cast<const uint8_t*>(inData);
    for (size_t theDone = 0; theDone < inCount;) {
        // A full buffer is passed on only when another byte needs room. With 4-byte buffers, a
        // first write of 10 bytes hands over 4 and 4 and leaves mFill at 2; after a write of
        // exactly 4 the full buffer waits for flush, close or the next write.
        if (mFill == mDataObject.mLen) callWriter(true, true);
        const size_t theCount = std::min<size_t>(inCount - theDone, mDataObject.mLen - mFill);
        std::memcpy(mDataObject.mValue.bytes + mFill, theBytes + theDone, theCount);
        mFill += static_cast<uint32_t>(theCount);
        theDone += theCount;
    }
    mBytesWritten += inCount;
    return inCount;
}

int ProcSource::putc(int inByte) {
    const uint8_t theByte = static_cast<uint8_t>(inByte);
    return write(&theByte, 1) == 1 ? 0 : -1;
}

bool ProcSource::flush() {
    // A partly filled buffer goes out too, with true because more may follow. Before the first
    // write there is no buffer, and the procedure is not called.
    if (mMode == StreamMode::Write && mStatus == StreamStatus::Open && mHaveBuffer) callWriter(true, true);
    return !hasError();
}

void ProcSource::close() {
    if (mMode == StreamMode::Write && mStatus == StreamStatus::Open) {
        // Closing first, so that a procedure that fails does not leave the close to be tried again.
        CPSStream::close();
        // This call is made even when nothing was written; the procedure then gets an empty string
        // with false.
        callWriter(false, false);
        return;
    }
    CPSStream::close();
}

ImageDataSource::ImageDataSource(PSContext& inContext, const PSObject* inSources, int32_t inCount, ExtLink inLink)
    : CPSStream(inContext, StreamMode::Read, inLink, "ImageDataSource"), mCount(std::clamp(inCount, 0, kMaxSources)) {
    for (int32_t i = 0; i < mCount; ++i) {
        const PSObject& theSource = inSources[i];
        if (theSource.type() == OT_FILE) {
            // The stream is only borrowed: mOwned stays false, so the destructor leaves it alone.
            mSources[i] = theSource.mValue.stream;
        } else if (theSource.type() == OT_STRING ||
                   ((theSource.type() == OT_ARRAY || theSource.type() == OT_PACKEDARRAY) && theSource.isExec())) {
            // ExtLink::No leaves the new stream to this object, which records it in mOwned and
            // deletes it. An operand that is refused leaves a null slot, which refill treats as a
            // source at its end.
            mSources[i] = makeDataSource(inContext, theSource, StreamMode::Read, ExtLink::No);
            mOwned[i] = mSources[i] != nullptr;
        }
    }
    mCur = mEnd = mBuffer;
}

ImageDataSource::~ImageDataSource() {
    for (int32_t i = 0; i < mCount; ++i) {
        if (mOwned[i]) delete mSources[i];
    }
}

void ImageDataSource::mark(int inMode) {
    CPSStream::mark(inMode);
    // Borrowed streams are marked as well as owned ones, since this object reads from both.
    for (int32_t i = 0; i < mCount; ++i) {
        if (mSources[i]) mSources[i]->mark(inMode);
    }
}

bool ImageDataSource::refill() {
    if (mCount == 0) return false;
    size_t theCount = 0;
    // A single source needs no interleaving and is read in blocks.
    if (mCount == 1) {
        if (!mSources[0]) return false;
        theCount = mSources[0]->readBytes(mBuffer, sizeof mBuffer);
    } else {
        // A byte from each source in turn; the first source to end ends the data.
        const size_t theRounds = sizeof mBuffer;
        // mNext outlives the call, so the turn carries over between buffers. With 3 sources, 4096
        // bytes are 1365 full rounds and one byte more, and the next refill starts with the second
        // source.
        for (; theCount < theRounds; ++theCount) {
            CPSStream* const theSource = mSources[mNext];
            const int theByte = theSource ? theSource->getChar() : -1;
            if (theByte < 0) break;
            mBuffer[theCount] = static_cast<uint8_t>(theByte);
            mNext = (mNext + 1) % mCount;
        }
    }
    mCur = mBuffer;
    mEnd = mBuffer + theCount;
    return theCount > 0;
}

CPSStream* makeDataSource(PSContext& inContext, const PSObject& inOperand, StreamMode inMode, ExtLink inLink) {
    switch (inOperand.type()) {
        case OT_STRING:
            if (!inOperand.checkAccess(inMode == StreamMode::Read ? Access::ReadOnly : Access::Unlimited)) return nullptr;
            return new StringDataSource(inContext, inOperand, inMode, inLink);
        case OT_ARRAY:
        case OT_PACKEDARRAY:
            if (!inOperand.isExec()) return nullptr;
            return new ProcSource(inContext, inOperand, inMode, inLink);
        case OT_FILE: {
            CPSStream* const theStream = inOperand.mValue.stream;
            if (!theStream) return nullptr;
            // A file operand answers its own stream, not a new one, so inLink has no effect here
            // and the caller must not delete the result.
            if (inMode == StreamMode::Read) {
                return theStream->mode() == StreamMode::Read && inOperand.checkAccess(Access::ReadOnly) ? theStream : nullptr;
            }
            return theStream->writable() && inOperand.checkAccess(Access::Unlimited) ? theStream : nullptr;
        }
        default: return nullptr;
    }
}

void BitReader::init(const uint8_t* inData, size_t inLength, int inWidth) {
    mData = mStart = inData;
    mLimit = inData + inLength;
    mBits = 0;
    mCount = 0;
    mWidth = std::clamp(inWidth, 1, 32);
    mOverrun = false;
}

uint32_t BitReader::readBits(int inCount) {
    const int theCount = std::clamp(inCount, 1, 32);
    // At most 7 bits are left over between calls, so the accumulator never holds more than 39.
    // From the bytes A5 3C, a read of 3 bits gives 5 and keeps 5 bits; a read of 7 then loads 3C,
    // gives 20 and keeps 6.
    while (mCount < theCount) {
        uint8_t theByte = 0;
        if (mData < mLimit) {
            theByte = *mData++;
        } else {
            mOverrun = true;
        }
        mBits = (mBits << 8) | theByte;
        mCount += 8;
    }
    mCount -= theCount;
    // The mask is built in 64 bits because a field of 32 bits shifts the 1 by 32, which a 32-bit
    // type does not allow.
    const uint32_t theValue = static_cast<uint32_t>((mBits >> mCount) & ((uint64_t{1} << theCount) - 1));
    mBits &= (uint64_t{1} << mCount) - 1;
    return theValue;
}

uint32_t StreamBitReader::readBits(int inCount, PSError& outError) {
    const int theCount = std::clamp(inCount, 1, 32);
    while (mCount < theCount) {
        const int theByte = mStream.getChar();
        // outError is written only on this path, so the caller must set it to noerror beforehand.
        // Bits already gathered stay in the accumulator.
        if (theByte < 0) {
            outError = PSError::ioerror;
            return 0;
        }
        mBits = (mBits << 8) | static_cast<uint64_t>(theByte);
        mCount += 8;
    }
    mCount -= theCount;
    const uint32_t theValue = static_cast<uint32_t>((mBits >> mCount) & ((uint64_t{1} << theCount) - 1));
    mBits &= (uint64_t{1} << mCount) - 1;
    return theValue;
}
