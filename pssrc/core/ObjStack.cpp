/*
 * Keeps the objects in one contiguous run from mBase up to mTop, with mEnd marking where the room
 * ends. init must come first, because it supplies the starting block and the account that growth
 * charges. A push or reserve that finds too little room goes to grow, which picks a new capacity,
 * and then to resize, which moves the objects. A move changes mBase, so pointers and references
 * into the stack are stale after any call that may grow it.
 */
#include "pssrc/core/ObjStack.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "pssrc/core/CPSStream.h"
#include "pssrc/core/MemoryAccount.h"

ObjStack::~ObjStack() {
    // The inline block belongs to the owner and was never charged, so only heap storage is freed
    // and released. A stack that was never initialised has both pointers null and leaves the null
    // account alone.
    if (mBase != mInline) {
        std::free(mBase);
        mAccount->release(sizeof(PSObject) * static_cast<size_t>(mCapacity));
    }
}

void ObjStack::init(MemoryAccount& inAccount, const char* inName, PSObject* inInline, int32_t inCapacity,
                    int32_t inHardLimit) {
    mAccount = &inAccount;
    mName = inName;
    mInline = mBase = mTop = inInline;
    mCapacity = mInlineCapacity = inCapacity;
    mEnd = mBase + inCapacity;
    mHardLimit = mCeiling = std::max(inHardLimit, inCapacity);
}

bool ObjStack::setLimit(int32_t inLimit) {
    if (mFixed || inLimit > mCeiling) return false;
    // With an inline capacity of 500 and a depth of 620, a request for 300 gives a limit of 620.
    const int32_t theLimit = std::max({inLimit, depth(), mInlineCapacity});
    // Storage larger than the new limit is shrunk before the limit is lowered, so the capacity
    // does not exceed the limit, and a failed shrink leaves the old limit standing.
    if (theLimit < mCapacity && !resize(theLimit, StackSize::Growable)) return false;
    mHardLimit = theLimit;
    return true;
}

bool ObjStack::resize(int32_t inCapacity, StackSize inMode) {
    if (mFixed) return false;
    const int32_t theDepth = depth();
    // A capacity below the depth moves nothing, yet the call still sets the mode and succeeds.
    if (inCapacity != mCapacity && inCapacity >= theDepth) {
        if (inCapacity > mHardLimit) return false;
        const size_t theBytes = sizeof(PSObject) * static_cast<size_t>(inCapacity);
        // The old block stays charged until the objects are copied, so the account needs room for
        // both at once. The charge may throw, and it comes before any member changes, so the stack
        // is then still intact.
        mAccount->charge(theBytes);
        auto* theStorage = static_cast<PSObject*>(std::malloc(theBytes));
        if (!theStorage) {
            mAccount->release(theBytes);
            return false;
        }
        std::memcpy(static_cast<void*>(theStorage), mBase, sizeof(PSObject) * static_cast<size_t>(theDepth));
        if (mBase != mInline) {
            std::free(mBase);
            mAccount->release(sizeof(PSObject) * static_cast<size_t>(mCapacity));
        }
        mBase = theStorage;
        mTop = mBase + theDepth;
        mCapacity = inCapacity;
        mEnd = mBase + inCapacity;
    }
    mFixed = inMode == StackSize::Fixed;
    return true;
}

bool ObjStack::grow(int32_t inCount) {
    if (mFixed || inCount < 0) return false;
    // At least the room asked for plus 100; at least half again, so a long run of pushes costs linear time.
    const int64_t theWanted = std::max(int64_t{mCapacity} + inCount + 100, int64_t{mCapacity} * 3 / 2);
    // From capacity 100, one more object asks for max(201, 150) = 201; from capacity 1000,
    // max(1101, 1500) = 1500. The sums are 64-bit so that large capacities cannot overflow before
    // this comparison.
    if (theWanted > mHardLimit) {
        // Up to the hard limit, when that is still enough.
        if (int64_t{mHardLimit} - depth() < inCount) return false;
        return resize(mHardLimit, StackSize::Growable);
    }
    return resize(static_cast<int32_t>(theWanted), StackSize::Growable);
}

PSError ObjStack::reserve(int32_t inCount) {
    if (mEnd - mTop >= inCount) return PSError::noerror;
    return grow(inCount - static_cast<int32_t>(mEnd - mTop)) ? PSError::noerror : PSError::stackoverflow;
}

bool ObjStack::advance(int32_t inCount) {
    if (reserve(inCount) != PSError::noerror) return false;
    mTop += inCount;
    return true;
}

bool ObjStack::pushMark(int32_t inKind) {
    PSObject theMark = PSObject::makeMark(inKind);
    theMark.setExec(inKind == 1);
    return push(theMark);
}

bool ObjStack::pushExecutable(const PSObject& inObject) {
    PSObject theObject = inObject;
    theObject.setExec(true);
    return push(theObject);
}

void ObjStack::pop2(PSObject& outTop, PSObject& outNext) {
    // There is no depth check here: the caller must know that two objects are present.
    outTop = mTop[-1];
    outNext = mTop[-2];
    mTop -= 2;
}

PSError ObjStack::popReals(double* outValues, int32_t inCount) {
    if (depth() < inCount) return PSError::stackunderflow;
    for (int32_t i = 0; i < inCount; ++i) {
        // For a count of 3 this reads mTop[-3], mTop[-2] and mTop[-1], so values come out in the
        // order they were pushed. The top moves only after the last one passes; on typecheck,
        // outValues may already be partly written.
        const PSObject& theObject = mTop[i - inCount];
        if (!theObject.isNumber()) return PSError::typecheck;
        outValues[i] = theObject.numberValue();
    }
    mTop -= inCount;
    return PSError::noerror;
}

PSError ObjStack::exch() {
    if (depth() < 2) return PSError::stackunderflow;
    std::swap(mTop[-1], mTop[-2]);
    return PSError::noerror;
}

PSError ObjStack::copyTop(int32_t inCount) {
    if (inCount <= 0) return PSError::noerror;
    if (depth() < inCount) return PSError::stackunderflow;
    if (reserve(inCount) != PSError::noerror) return PSError::stackoverflow;
    // The source is computed from mTop after reserve, which may have moved the objects. The two
    // ranges adjoin without overlapping, so memcpy is enough.
    std::memcpy(static_cast<void*>(mTop), mTop - inCount, sizeof(PSObject) * static_cast<size_t>(inCount));
    mTop += inCount;
    return PSError::noerror;
}

PSError ObjStack::index(int32_t inIndex) {
    if (inIndex < 0 || inIndex >= depth()) return PSError::stackunderflow;
    const PSObject theObject = top(inIndex);
    return push(theObject) ? PSError::noerror : PSError::stackoverflow;
}

PSError ObjStack::roll(int32_t inCount, int32_t inShift) {
    if (inCount < 0 || inCount > depth()) return PSError::stackunderflow;
    if (inCount == 0) return PSError::noerror;
    // The remainder takes the sign of inShift, so a negative one is brought into range: a count of
    // 3 and a shift of -1 give 2, and a b c becomes b c a. A count of zero has to leave earlier,
    // as it would divide by zero.
    int32_t theShift = inShift % inCount;
    if (theShift < 0) theShift += inCount;
    std::rotate(mTop - inCount, mTop - theShift, mTop);
    return PSError::noerror;
}

PSError ObjStack::countToMark(int32_t& outCount, int32_t inKind) const {
    for (const PSObject* theObject = mTop; theObject != mBase; --theObject) {
        const PSObject& theEntry = theObject[-1];
        if (theEntry.type() == OT_MARK && theEntry.mValue.i == inKind) {
            // theObject points just past the mark, so the mark itself is not counted; a mark on
            // top gives 0. clearToMark adds one to remove it too.
            outCount = static_cast<int32_t>(mTop - theObject);
            return PSError::noerror;
        }
    }
    return PSError::unmatchedmark;
}

PSError ObjStack::clearToMark(int32_t inKind) {
    int32_t theCount = 0;
    const PSError theError = countToMark(theCount, inKind);
    if (theError == PSError::noerror) mTop -= theCount + 1;
    return theError;
}

PSError ObjStack::checkRestore(int inLevel) const {
    // For level 2, a save object holding 3 passes, since 3 - 1 is not above 2, while one holding 4
    // is refused.
    for (const PSObject* theObject = mBase; theObject != mTop; ++theObject) {
        // Composites, files and token sources made after the save.
        if (theObject->saveLevel() > inLevel) return PSError::invalidrestore;
        // A save object belongs to the level below the one it opened.
        if (theObject->type() == OT_SAVE && theObject->mValue.i - 1 > inLevel) return PSError::invalidrestore;
    }
    return PSError::noerror;
}

void ObjStack::markAll(PSContext& inContext) const {
    // Slots at or above mTop are not visited, so a caller that keeps the top elsewhere must write
    // it back first.
    for (const PSObject* theObject = mBase; theObject != mTop; ++theObject) theObject->mark(inContext, 0);
}

void ObjStack::printAll(CPSStream& inStream, int inMode) const {
    for (const PSObject* theObject = mTop; theObject != mBase; --theObject) {
        theObject[-1].print(inStream, inMode);
        inStream.putc('\n');
    }
}
