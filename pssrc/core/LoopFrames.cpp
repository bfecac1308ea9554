// Loop frames on the execution stack and the execution procedures of their control objects.
//
// Frames, bottom to top (the control on top):
//   loop     mark 0, procedure, control
//   repeat   mark 0, procedure, control (repetitions left)
//   for      mark 0, control value, increment, limit, procedure, control (iterations left, 64 bits)
//   forall   mark 0, container, procedure, control (position)
//   enumerate mark 0, enumerator (extended object), procedure, control
// The container stays in the frame so that restore sees it (checkRestore) while the loop runs.
#include "pssrc/core/LoopFrames.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "pssrc/core/Interpreter.h"
#include "pssrc/core/PathForall.h"
#include "pssrc/core/PSContext.h"

namespace {

// Loops run as frames on the execution stack rather than in C++ recursion. The push functions
// build a frame with its control on top; execControl then receives that control once per round,
// advances the count or position kept inside it, pushes the round's operands and puts a copy of
// the procedure above it. When that copy has run, the control is on top again and the next round
// starts. A finished loop pops its whole frame, mark included, while `exit` unwinds to the mark.
constexpr int32_t kLoopMark = 0;

// Splits a 64-bit count over two 32-bit fields: the low half in mValue.i, the high half in
// mOffset. A count of -1 sets all bits of both, and countOf joins them to -1 again.
void setCount(PSObject& ioControl, int64_t inCount) {
    ioControl.mValue.i = static_cast<int32_t>(static_cast<uint32_t>(inCount & 0xFFFFFFFF));
    ioControl.mOffset = static_cast<uint32_t>(inCount >> 32);
}

int64_t countOf(const PSObject& inControl) {
    // The low half goes through uint32_t first; sign-extended, a low half with its top bit set
    // would overwrite the high half with ones.
    return (static_cast<int64_t>(inControl.mOffset) << 32) | static_cast<uint32_t>(inControl.mValue.i);
}

PSObject makeControl(ObjType inType) { return PSObject::makeOfType(inType, true); }

// The names of a name enumeration, each copied into the scratch string in turn (cut to its length).
class NameEnumerator final : public Enumerator {
public:
    NameEnumerator(PSContext& inContext, std::vector<std::string> inNames, const PSObject& inScratch,
                   const char* inOperator)
        : Enumerator(inContext, ExtLink::Yes, inOperator), mNames(std::move(inNames)), mScratch(inScratch) {}
    // Every round writes into the same scratch bytes, so a string kept by the procedure changes at
    // the next round. With a scratch string of length 4, the name "fonts" is given as "font".
    bool next(PSObject& outItem) override {
        if (mNext >= mNames.size()) return false;
        const std::string& theName = mNames[mNext++];
        const size_t theLength = std::min<size_t>(theName.size(), mScratch.mLen);
        std::memcpy(mScratch.mValue.bytes, theName.data(), theLength);
        outItem = mScratch.withLength(static_cast<int32_t>(theLength));
        return true;
    }
    // The scratch string is held in a C++ member, so reclaim learns of it only through this call.
    void mark(int inMode) override {
        Enumerator::mark(inMode);
        mScratch.mark(context(), inMode);
    }

private:
    std::vector<std::string> mNames;
    PSObject mScratch;
    size_t mNext = 0;
};

}  // namespace

PSError pushLoopFrame(Interpreter& ioInterp, const PSObject& inProcedure, ObjType inControl, int64_t inCount,
                      const PSObject* inContainer) {
    ObjStack& theExec = ioInterp.execStack();
    // Room for the largest frame is taken before the first push, so a failure leaves no partial
    // frame behind. Without a container only three of the four entries are used.
    if (theExec.reserve(4) != PSError::noerror) return PSError::execstackoverflow;
    theExec.push(PSObject::makeMark(kLoopMark));
    if (inContainer) theExec.push(*inContainer);
    theExec.push(inProcedure);
    PSObject theControl = makeControl(inControl);
    setCount(theControl, inCount);
    theExec.push(theControl);
    return PSError::noerror;
}

PSError pushEnumFrame(Interpreter& ioInterp, const PSObject& inProcedure, Enumerator& inEnumerator) {
    PSObject theEnumerator = PSObject::makeOfType(OT_EXTOBJ);
    theEnumerator.mValue.ext = &inEnumerator;
    // The count is 0 and stays unused, since the enumerator keeps its own position.
    return pushLoopFrame(ioInterp, inProcedure, OT_ENUMCTL, 0, &theEnumerator);
}

PSError pushNameEnumFrame(Interpreter& ioInterp, const PSObject& inProcedure, const PSObject& inScratch,
                          std::vector<std::string> inNames, const char* inOperator) {
    auto* theEnumerator = new NameEnumerator(ioInterp.context(), std::move(inNames), inScratch, inOperator);
    const PSError theError = pushEnumFrame(ioInterp, inProcedure, *theEnumerator);
    // A failed push leaves the enumerator with no frame that refers to it, so it is freed here;
    // after success the frame holds the pointer and it must live on.
    if (theError != PSError::noerror) delete theEnumerator;
    return theError;
}

// The caller works out the number of rounds: from 1 by 2 to 5 it passes 3. The rounds go by that
// count and never read the limit in the frame. Initial value and increment must both match inReal,
// because a round adds their raw fields without a type check.
PSError pushForFrame(Interpreter& ioInterp, const PSObject& inInitial, const PSObject& inIncrement,
                     const PSObject& inLimit, const PSObject& inProcedure, bool inReal, int64_t inCount) {
    ObjStack& theExec = ioInterp.execStack();
    if (theExec.reserve(6) != PSError::noerror) return PSError::execstackoverflow;
    theExec.push(PSObject::makeMark(kLoopMark));
    theExec.push(inInitial);
    theExec.push(inIncrement);
    theExec.push(inLimit);
    theExec.push(inProcedure);
    PSObject theControl = makeControl(inReal ? OT_FORREALCTL : OT_FORINTCTL);
    setCount(theControl, inCount);
    theExec.push(theControl);
    return PSError::noerror;
}

void Interpreter::execControl(PSObject& ioControl) {
    // The commonest rounds, when both stacks have room: for over integers, repeat, and forall over an
    // array. The last round and everything else take the general way below.
    ObjStack& theOperands = mOperands;
    // Room is checked on both stacks before any state changes, so the pushes below cannot fail
    // after a count has moved on. A break leaves the control untouched, and execControlRound
    // starts from the same count.
    if (theOperands.topPointer() != theOperands.endPointer() && mExec.topPointer() != mExec.endPointer()) {
        switch (ioControl.type()) {
        case OT_FORINTCTL: {
            const int64_t theLeft = countOf(ioControl);
            if (theLeft == 0) break;
            setCount(ioControl, theLeft - 1);
            PSObject& theValue = mExec.top(4);
            theOperands.pushIfRoom(theValue);
            // The value is pushed before it is advanced. Unsigned addition makes overflow wrap:
            // after a last round at 2147483647 by 1 the frame holds -2147483648, which is never
            // pushed because the count is then 0.
            theValue.mValue.i = static_cast<int32_t>(static_cast<uint32_t>(theValue.mValue.i) +
                                                     static_cast<uint32_t>(mExec.top(3).mValue.i));
            mExec.pushIfRoom(mExec.top(1));
            return;
        }
        case OT_REPEATCTL: {
            // A count of 2 runs with 1 and then 0 left; the next pass gets -1 and breaks before
            // storing it.
            const int64_t theLeft = countOf(ioControl) - 1;
            if (theLeft < 0) break;
            setCount(ioControl, theLeft);
            mExec.pushIfRoom(mExec.top(1));
            return;
        }
        case OT_ARRFORALLCTL: {
            const PSObject& theArray = mExec.top(2);
            const int64_t thePosition = countOf(ioControl);
            if (theArray.type() != OT_ARRAY || thePosition >= theArray.mLen) break;
            theOperands.pushIfRoom(theArray.mValue.elems[thePosition]);
            setCount(ioControl, thePosition + 1);
            mExec.pushIfRoom(mExec.top(1));
            return;
        }
        default: break;
        }
    }
    execControlRound(ioControl);
}

void Interpreter::execControlRound(PSObject& ioControl) {
    if (ioControl.type() == OT_PATHFORALLCTL) {
        pathForallStep(*this, ioControl);
        return;
    }
    ObjStack& theOperands = mOperands;
    PSObject theItems[2];
    int theItemCount = 0;
    int theFrame = 3;  // entries to pop when the loop ends
    bool theDone = false;
    switch (ioControl.type()) {
    // A plain loop never finishes by itself; it ends only when something unwinds past its frame.
    case OT_LOOPCTL: break;
    case OT_REPEATCTL: {
        const int64_t theLeft = countOf(ioControl) - 1;
        setCount(ioControl, theLeft);
        theDone = theLeft < 0;
        break;
    }
    case OT_FORINTCTL:
    case OT_FORREALCTL: {
        theFrame = 6;
        const int64_t theLeft = countOf(ioControl);
        if (theLeft == 0) {
            theDone = true;
            break;
        }
        setCount(ioControl, theLeft - 1);
        PSObject& theValue = mExec.top(4);
        const PSObject& theIncrement = mExec.top(3);
        theItems[theItemCount++] = theValue;
        if (ioControl.type() == OT_FORINTCTL) {
            theValue.mValue.i = static_cast<int32_t>(static_cast<uint32_t>(theValue.mValue.i) +
                                                     static_cast<uint32_t>(theIncrement.mValue.i));
        } else {
            // Rounding errors add up in the value but cannot add or drop a round, since the count
            // alone decides the end.
            theValue.mValue.r += theIncrement.mValue.r;
        }
        break;
    }
    // Forall and enumeration controls share this case; the type of the container selects how the
    // next item is found.
    default: {
        theFrame = 4;
        const PSObject& theContainer = mExec.top(2);
        const int64_t thePosition = countOf(ioControl);
        switch (theContainer.type()) {
        case OT_STRING:
            theDone = thePosition >= theContainer.mLen;
            if (!theDone) theItems[theItemCount++] = PSObject::makeInt(theContainer.mValue.bytes[thePosition]);
            setCount(ioControl, thePosition + 1);
            break;
        case OT_ARRAY:
            theDone = thePosition >= theContainer.mLen;
            if (!theDone) theItems[theItemCount++] = theContainer.mValue.elems[thePosition];
            setCount(ioControl, thePosition + 1);
            break;
        case OT_EXTOBJ:
            // The item is written straight into its slot and counted only when there was one.
            theDone = !static_cast<Enumerator*>(theContainer.mValue.ext)->next(theItems[theItemCount]);
            if (!theDone) ++theItemCount;
            break;
        case OT_PACKEDARRAY: {
            // The position holds the byte offset (low) and the elements done (high).
            const auto theOffset = static_cast<uint32_t>(ioControl.mValue.i);
            // Packed elements are found by byte offset, not by index, so both are kept. If the
            // first element takes 5 bytes, the control then holds offset 5 and one element done.
            const uint32_t theDoneCount = ioControl.mOffset;
            theDone = theDoneCount >= theContainer.mLen;
            if (!theDone) {
                const uint8_t* theNext = theItems[theItemCount++].unpack(theContainer.mValue.bytes + theOffset);
                ioControl.mValue.i = static_cast<int32_t>(theNext - theContainer.mValue.bytes);
                ioControl.mOffset = theDoneCount + 1;
            }
            break;
        }
        default: {  // dictionary
            PSObject theKey, theValue;
            // Any answer other than noerror ends the loop. Key and value are pushed in that order,
            // leaving the value on top.
            theDone = theContainer.dictEntry(static_cast<int32_t>(thePosition), theKey, theValue) != PSError::noerror;
            if (!theDone) {
                theItems[theItemCount++] = theKey;
                theItems[theItemCount++] = theValue;
            }
            setCount(ioControl, thePosition + 1);
            break;
        }
        }
        break;
    }
    }
    if (theDone) {
        mExec.pop(theFrame);
        return;
    }
    // Room for all items is secured first, so a key never goes on the operand stack without its
    // value.
    if (theOperands.endPointer() - theOperands.topPointer() < theItemCount &&
        theOperands.reserve(theItemCount) != PSError::noerror) {
        // ioControl refers to the entry about to be popped, so the error gets a copy.
        const PSObject theControl = ioControl;
        mExec.pop();
        raiseError(PSError::stackoverflow, &theControl);
        return;
    }
    for (int i = 0; i < theItemCount; ++i) theOperands.pushIfRoom(theItems[i]);
    // The procedure (below the control) runs next.
    const PSObject& theProcedure = mExec.top(1);
    if (mExec.pushIfRoom(theProcedure)) return;
    // Growing the stack may move its storage, and theProcedure refers into it, so the push that
    // may grow takes a copy.
    const PSObject theCopy = theProcedure;
    if (!mExec.push(theCopy)) {
        const PSObject theControl = ioControl;
        mExec.pop();
        raiseError(PSError::execstackoverflow, &theControl);
    }
}
