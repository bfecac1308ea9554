// The execution loop's fast path: the operators it runs itself (OpInline) on a cursor over the operand
// stack, the procedure runner that runs them in place, and the call of every other operator. Kept in
// one file so that the inline forms are inlined where procedures run.
#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#include "pssrc/core/Interpreter.h"
#include "pssrc/core/Operator.h"
#include "pssrc/core/AllowedOperators.h"
#include "pssrc/core/PSContext.h"

namespace {

// The longest roll the loop does inline.
constexpr int32_t kInlineRollLimit = 4096;

// A boolean, built here so that the hot loop keeps it inline.
PSObject boolObject(bool inValue) {
    PSObject theObject;
    theObject.mTag = static_cast<uint8_t>(kNullTag | OT_NUMBER);
    theObject.mLen = kNumBool;
    theObject.mValue.i = inValue ? 1 : 0;
    return theObject;
}

}  // namespace

// A stack as the loop works on it: the top in a register, written back to the stack (sync) before
// anything else uses the stack.
class StackCursor {
public:
    explicit StackCursor(ObjStack& inStack)
        : mStack(inStack), mTop(inStack.topPointer()), mBase(inStack.basePointer()), mEnd(inStack.endPointer()) {}
    bool has(int32_t inCount) const { return mTop >= mBase + inCount; }
    int32_t depth() const { return static_cast<int32_t>(mTop - mBase); }
    PSObject& top(int32_t inIndex = 0) { return mTop[-1 - inIndex]; }
    bool pushIfRoom(const PSObject& inObject) {
        if (mTop == mEnd) return false;
        *mTop++ = inObject;
        return true;
    }
    void pop(int32_t inCount = 1) { mTop -= inCount; }
    void sync() { mStack.setTopPointer(mTop); }
    // Takes the stack up again after other code has used it (and may have moved or grown it).
    void reload() {
        mTop = mStack.topPointer();
        mBase = mStack.basePointer();
        mEnd = mStack.endPointer();
    }

private:
    ObjStack& mStack;
    PSObject* mTop;
    PSObject* mBase;
    PSObject* mEnd;
};

namespace {

// The first four bytes of an object (tag, flags, length) as one word, and those an integer has
// (under the mask: its type and subtype).
static_assert(std::endian::native == std::endian::little, "the header word puts the tag in its low byte");
inline uint32_t headerWord(const PSObject& inObject) {
    uint32_t theWord;
    std::memcpy(&theWord, &inObject, sizeof theWord);
    return theWord;
}
constexpr uint32_t kIntHeaderMask = 0xFFFF0000u | 0x1Fu;
constexpr uint32_t kIntHeader = (uint32_t{kNumInt} << 16) | OT_NUMBER;

inline bool isInt32(const PSObject& inObject) { return (headerWord(inObject) & kIntHeaderMask) == kIntHeader; }

// Both objects are integers (one branch).
inline bool bothInts(const PSObject& inA, const PSObject& inB) {
    return (((headerWord(inA) & kIntHeaderMask) ^ kIntHeader) | ((headerWord(inB) & kIntHeaderMask) ^ kIntHeader)) == 0;
}

// An integer operation on the two topmost operands: false (nothing changed) unless both are integers
// and the exact result fits in 32 bits.
template <typename Operation>
inline __attribute__((always_inline)) bool intArith(StackCursor& ioOperands, Operation inOperation) {
    if (!ioOperands.has(2)) return false;
    PSObject& theA = ioOperands.top(1);
    const PSObject& theB = ioOperands.top(0);
    int32_t theResult = 0;
    if (!bothInts(theA, theB) || inOperation(theA.mValue.i, theB.mValue.i, theResult)) return false;
    theA.mValue.i = theResult;
    ioOperands.pop();
    return true;
}

template <typename Comparison>
inline __attribute__((always_inline)) bool intCompare(StackCursor& ioOperands, Comparison inComparison) {
    if (!ioOperands.has(2)) return false;
    PSObject& theA = ioOperands.top(1);
    const PSObject& theB = ioOperands.top(0);
    if (!bothInts(theA, theB)) return false;
    theA = boolObject(inComparison(theA.mValue.i, theB.mValue.i));
    ioOperands.pop();
    return true;
}

// A dictionary's access (kept in its header, shared by every copy); none for a dictionary without one.
inline Access dictAccess(const PSObject& inDict) {
    return inDict.mValue.elems ? inDict.mValue.elems->tagAccess() : Access::None;
}

// An executable loop control object (the top of a loop's frame).
inline bool isLoopControl(const PSObject& inObject) {
    const unsigned theType = inObject.mTag & 0x1F;
    return (inObject.mTag & kTagExec) && theType - OT_LOOPCTL <= unsigned{OT_PATHFORALLCTL - OT_LOOPCTL};
}

}  // namespace

// if and ifelse with a boolean: the chosen procedure goes onto the execution stack unless it is an empty
// procedure; false (nothing changed) when the operator's handler must run instead (also when the
// execution stack would have to grow, which may fail).
inline __attribute__((always_inline)) bool Interpreter::runConditional(OpInline inKind) {
    ObjStack& theOperands = mOperands;
    const int32_t theCount = inKind == OpInline::If ? 2 : 3;
    if (theOperands.depth() < theCount) return false;
    const PSObject& theCondition = theOperands.top(theCount - 1);
    if (theCondition.type() != OT_NUMBER || theCondition.mLen != kNumBool) return false;
    const PSObject* theChosen = nullptr;
    if (inKind == OpInline::If) theChosen = theCondition.mValue.i ? &theOperands.top(0) : nullptr;
    else theChosen = theCondition.mValue.i ? &theOperands.top(1) : &theOperands.top(0);
    const bool theEmpty = theChosen && (theChosen->mTag & (0x1F | kTagExec)) == (OT_ARRAY | kTagExec) && theChosen->mLen == 0;
    if (theChosen && !theEmpty && !mExec.pushIfRoom(*theChosen)) return false;
    theOperands.pop(theCount);
    return true;
}

// The common case of an inlined operator, run in place on the operands; false (nothing changed) when
// the operator's handler must run instead: other operand types, too few operands, or an error to raise.
inline __attribute__((always_inline)) bool Interpreter::runInline(OpInline inKind, InlineMemory inMemory,
                                                                  StackCursor& ioOperands) {
    switch (inKind) {
    case OpInline::Add:
        return intArith(ioOperands, [](int32_t a, int32_t b, int32_t& r) { return __builtin_add_overflow(a, b, &r); });
    case OpInline::Sub:
        return intArith(ioOperands, [](int32_t a, int32_t b, int32_t& r) { return __builtin_sub_overflow(a, b, &r); });
    case OpInline::Mul:
        return intArith(ioOperands, [](int32_t a, int32_t b, int32_t& r) { return __builtin_mul_overflow(a, b, &r); });
    case OpInline::Lt: return intCompare(ioOperands, [](int32_t a, int32_t b) { return a < b; });
    case OpInline::Le: return intCompare(ioOperands, [](int32_t a, int32_t b) { return a <= b; });
    case OpInline::Gt: return intCompare(ioOperands, [](int32_t a, int32_t b) { return a > b; });
    case OpInline::Ge: return intCompare(ioOperands, [](int32_t a, int32_t b) { return a >= b; });
    case OpInline::Eq: return intCompare(ioOperands, [](int32_t a, int32_t b) { return a == b; });
    case OpInline::Ne: return intCompare(ioOperands, [](int32_t a, int32_t b) { return a != b; });
    case OpInline::Dup:
        if (!ioOperands.has(1)) return false;
        return ioOperands.pushIfRoom(ioOperands.top());
    case OpInline::Exch:
        if (!ioOperands.has(2)) return false;
        std::swap(ioOperands.top(0), ioOperands.top(1));
        return true;
    case OpInline::Pop:
        if (!ioOperands.has(1)) return false;
        ioOperands.pop();
        return true;
    case OpInline::Index: {
        if (!ioOperands.has(1)) return false;
        PSObject& theTop = ioOperands.top();
        if (!isInt32(theTop)) return false;
        const int32_t theIndex = theTop.mValue.i;
        if (theIndex < 0 || theIndex >= ioOperands.depth() - 1) return false;
        theTop = ioOperands.top(theIndex + 1);
        return true;
    }
    case OpInline::Roll: {
        if (!ioOperands.has(2) || !bothInts(ioOperands.top(0), ioOperands.top(1))) return false;
        const int32_t theCount = ioOperands.top(1).mValue.i;
        // Long rolls go to the operator, which charges their work to the poll.
        if (theCount < 0 || theCount > ioOperands.depth() - 2 || theCount > kInlineRollLimit) return false;
        int32_t theShift = theCount ? ioOperands.top(0).mValue.i % theCount : 0;
        if (theShift < 0) theShift += theCount;
        ioOperands.pop(2);
        PSObject* const theTop = &ioOperands.top() + 1;
        std::rotate(theTop - theCount, theTop - theShift, theTop);
        return true;
    }
    case OpInline::Get: {
        if (!ioOperands.has(2)) return false;
        PSObject& theContainer = ioOperands.top(1);
        const PSObject& theKey = ioOperands.top(0);
        if (theContainer.type() == OT_DICT) {
            // A name key found in a readable dictionary; a missing key raises undefined in the handler.
            if (theKey.type() != OT_NAME || dictAccess(theContainer) < Access::ReadOnly) return false;
            PSObject theValue;
            if (theContainer.dictGet(theKey, theValue) != PSError::noerror) return false;
            theContainer = theValue;
            ioOperands.pop();
            return true;
        }
        if (theContainer.type() != OT_ARRAY || theContainer.tagAccess() < Access::ReadOnly || !isInt32(theKey)) return false;
        const int32_t theIndex = theKey.mValue.i;
        if (theIndex < 0 || theIndex >= theContainer.mLen) return false;
        theContainer = theContainer.mValue.elems[theIndex];
        ioOperands.pop();
        return true;
    }
    case OpInline::Known: {
        if (!ioOperands.has(2)) return false;
        PSObject& theDict = ioOperands.top(1);
        const PSObject& theKey = ioOperands.top(0);
        if (theDict.type() != OT_DICT || theKey.type() != OT_NAME || dictAccess(theDict) < Access::ReadOnly) return false;
        PSObject theValue;
        theDict = boolObject(theDict.dictGet(theKey, theValue) == PSError::noerror);
        ioOperands.pop();
        return true;
    }
    case OpInline::Put: {
        if (!ioOperands.has(3)) return false;
        PSObject& theContainer = ioOperands.top(2);
        const PSObject& theKey = ioOperands.top(1);
        if (theContainer.type() == OT_DICT) {
            if (theKey.type() != OT_NAME || inMemory == InlineMemory::None) return false;
            if (dictPut(theContainer, theKey, ioOperands.top(0)) != PSError::noerror) return false;
            ioOperands.pop(3);
            return true;
        }
        if (theContainer.type() != OT_ARRAY || theContainer.tagAccess() != Access::Unlimited || !isInt32(theKey)) return false;
        const int32_t theIndex = theKey.mValue.i;
        if (theIndex < 0 || theIndex >= theContainer.mLen) return false;
        if (theContainer.checkStore(ioOperands.top(0)) != PSError::noerror) return false;
        // The array's block keeps its contents for restore when they predate the save level.
        VMemory& theVM = mContext.vmOf(theContainer);
        VMBlock* theBlock = VMBlock::fromData(theContainer.mValue.bytes - theContainer.mOffset);
        if (theVM.needsSave(theBlock)) {
            if (inMemory == InlineMemory::None) return false;
            theVM.noteWrite(theBlock);
        }
        theContainer.mValue.elems[theIndex] = ioOperands.top(0);
        ioOperands.pop(3);
        return true;
    }
    case OpInline::Def:
        // A name key; anything else, or an error to raise, is the handler's.
        if (inMemory == InlineMemory::None || !ioOperands.has(2) || ioOperands.top(1).type() != OT_NAME) return false;
        if (def(ioOperands.top(1), ioOperands.top(0)) != PSError::noerror) return false;
        ioOperands.pop(2);
        return true;
    case OpInline::If:
    case OpInline::IfElse:
    case OpInline::None: break;
    }
    return false;
}

void Interpreter::runOperator(const PSObject& inOperator) {
    const OpInline theKind = inlineKindOf(inOperator);
    if (tryInline(inOperator, theKind)) return;
    callOperator(inOperator);
}

bool Interpreter::tryInline(const PSObject& inOperator, OpInline inKind) {
    if (inKind == OpInline::None) return false;
    if (inKind == OpInline::If || inKind == OpInline::IfElse) return runConditional(inKind);
    // Some kinds may need memory (a saved block, a grown dictionary): a failure is the operator's. The
    // operands are unchanged when runInline throws.
    StackCursor theOperands(mOperands);
    try {
        if (!runInline(inKind, InlineMemory::Allowed, theOperands)) return false;
    } catch (const PSException& theError) {
        mCurrentOp = inOperator;
        raiseError(theError.code, &inOperator);
        return true;
    }
    theOperands.sync();
    return true;
}

void Interpreter::runProcedure(int32_t inBase) {
    // Runs procedures in place for as long as the top of the execution stack is a procedure of this
    // level or a loop's control object. Anything else on top hands control back to the main loop.
    for (;;) {
        if (mExec.depth() <= inBase) return;
        PSObject* theFrame = &mExec.top();
        if ((theFrame->mTag & (0x1F | kTagExec)) != (OT_ARRAY | kTagExec)) {
            // A loop's next round (a control object on top) goes on here; anything else goes back.
            if (!isLoopControl(*theFrame)) return;
            if (++mPoll % kDeadlinePoll == 0) {
                pollDeadline();
                continue;
            }
            execControl(*theFrame);
            continue;
        }
        // The procedure on top runs here, and so do the procedures it calls through names, if and
        // ifelse: each goes onto the execution stack (in place of its caller when it is the caller's
        // last element) and begins at once. The operand stack's top stays in a register meanwhile.
        StackCursor theOperands(mOperands);
        const PSObject* thePending = nullptr;
        const PSObject* theCall = nullptr;  // an operator to call, its inline form having declined
        for (;;) {
            if (++mPoll % kDeadlinePoll == 0) break;
            // Elements run here until the frame ends, a procedure is called, or an element needs more
            // than this loop does (left pending).
            const PSObject* theNext = theFrame->mValue.elems;
            const PSObject* const theEnd = theNext + theFrame->mLen;
            const PSObject* theCallee = nullptr;
            // A call may begin here when it is the frame's last element or the execution stack has room.
            const auto canCall = [&] { return theNext == theEnd || mExec.topPointer() != mExec.endPointer(); };
            while (theNext != theEnd) {
                const PSObject* const theElement = theNext++;
                const uint8_t theTag = theElement->mTag;
                if (!(theTag & kTagExec)) {
                    if (theOperands.pushIfRoom(*theElement)) continue;
                    thePending = theElement;
                    break;
                }
                const unsigned theType = theTag & 0x1F;
                const PSObject* theOperator = theElement;
                if (theType - OT_OPERATOR > OT_DIRECTOP - OT_OPERATOR) {
                    if (theType == OT_NAME) {
                        const PSObject& theValue = theElement->mValue.name->mCached;
                        const uint8_t theValueTag = theValue.mTag;
                        const unsigned theValueType = theValueTag & 0x1F;
                        if (!(theValueTag & kTagExec)) {
                            if (theValueType != OT_NULL && theOperands.pushIfRoom(theValue)) continue;
                            thePending = theElement;
                            break;
                        }
                        if (theValueType == OT_ARRAY) {
                            if (theValue.mLen == 0) continue;
                            if (canCall()) theCallee = &theValue;
                            else thePending = theElement;
                            break;
                        }
                        if (theValueType - OT_OPERATOR > OT_DIRECTOP - OT_OPERATOR) {
                            thePending = theElement;
                            break;
                        }
                        theOperator = &theValue;
                    } else {
                        // A procedure inside a procedure is data.
                        if ((theType == OT_ARRAY || theType == OT_PACKEDARRAY) && theOperands.pushIfRoom(*theElement)) continue;
                        thePending = theElement;
                        break;
                    }
                }
                const OpInline theKind = inlineKindOf(*theOperator);
                if (runInline(theKind, InlineMemory::None, theOperands)) continue;
                if (theKind < OpInline::Put) {
                    // The kinds below Put never allocate, so the attempt above was final: the handler
                    // is called from here, without a second try through runOperator.
                    theCall = theOperator;
                    break;
                }
                thePending = theElement;
                if (theKind != OpInline::If && theKind != OpInline::IfElse) break;
                // if and ifelse with a boolean choosing a procedure: the procedure is called (an empty one
                // is done at once); anything else is the operator's own.
                const int32_t theCount = theKind == OpInline::If ? 2 : 3;
                if (!theOperands.has(theCount)) break;
                const PSObject& theCondition = theOperands.top(theCount - 1);
                if (!theCondition.isBool()) break;
                if (theKind == OpInline::If && !theCondition.mValue.i) {
                    theOperands.pop(2);
                    thePending = nullptr;
                    continue;
                }
                const PSObject& theChosen = theOperands.top(theCondition.mValue.i && theKind == OpInline::IfElse ? 1 : 0);
                if ((theChosen.mTag & (0x1F | kTagExec)) != (OT_ARRAY | kTagExec)) break;
                if (theChosen.mLen == 0) {
                    theOperands.pop(theCount);
                    thePending = nullptr;
                    continue;
                }
                if (!canCall()) break;
                // The chosen procedure stays intact just above the new top until the call copies it.
                theOperands.pop(theCount);
                theCallee = &theChosen;
                thePending = nullptr;
                break;
            }
            // The frame goes when its last element has been taken (that element runs as a tail call).
            if (theNext == theEnd) {
                mExec.pop();
            } else {
                const auto theTaken = static_cast<uint32_t>(theNext - theFrame->mValue.elems);
                theFrame->mLen = static_cast<uint16_t>(theFrame->mLen - theTaken);
                theFrame->mValue.elems = const_cast<PSObject*>(theNext);
                theFrame->mOffset += theTaken * static_cast<uint32_t>(sizeof(PSObject));
                theFrame->mFlags |= kObjInterior;
            }
            if (theCallee) {
                mExec.pushIfRoom(*theCallee);
                theFrame = &mExec.top();
                continue;
            }
            if (thePending || theCall) break;
            // Back in the caller: it goes on here when it is a procedure of this level, or a loop whose
            // next round begins a procedure. The round is a pass of its own, polled before it runs as
            // the outer loop does.
            if (mExec.depth() <= inBase) break;
            theFrame = &mExec.top();
            if ((theFrame->mTag & (0x1F | kTagExec)) == (OT_ARRAY | kTagExec)) continue;
            if (!isLoopControl(*theFrame) || ++mPoll % kDeadlinePoll == 0) break;
            theOperands.sync();
            execControl(*theFrame);
            theOperands.reload();
            if (mExec.depth() <= inBase) break;
            theFrame = &mExec.top();
            if ((theFrame->mTag & (0x1F | kTagExec)) != (OT_ARRAY | kTagExec)) break;
        }
        theOperands.sync();
        if (theCall) {
            // A copy: the handler may change the array or the name's value it came from.
            const PSObject theOperator = *theCall;
            callOperator(theOperator);
        } else if (thePending) {
            execPending(*thePending);
        } else if ((mPoll % kDeadlinePoll) == 0) {
            pollDeadline();
        }
    }
}

// Inlined into the loop, where most operators are called: a call and a frame less for each.
inline __attribute__((always_inline)) void Interpreter::callOperator(const PSObject& inOperator) {
    mCurrentOp = inOperator;
    const OpEntry& theEntry = opEntryOf(inOperator);
    if (mAllowed && !mAllowed->contains(theEntry)) [[unlikely]] {
        raiseError(PSError::invalidaccess, &inOperator);
        return;
    }
    if (theEntry.spec) {
        execOperatorWithSpec(theEntry);
        return;
    }
    mPopped = 0;
    PSError theError;
    try {
        theError = theEntry.handler(*this, theEntry.subCode);
    } catch (const PSException& theException) {
        theError = theException.code;
    }
    if (theError != PSError::noerror) raiseError(theError, &inOperator);
}

void Interpreter::execOperatorWithSpec(const OpEntry& inEntry) {
    ObjStack& theOperands = mOperands;
    const OpSpec& theSpec = *inEntry.spec;
    mPopped = 0;
    PSError theError = PSError::noerror;
    if (theOperands.depth() < theSpec.count) {
        theError = PSError::stackunderflow;
    } else {
        for (int i = 0; i < theSpec.count; ++i) {
            mArgs[i] = theOperands.top(i);
            if (theSpec.types[i] != OT_NULL && theSpec.types[i] != mArgs[i].type()) {
                theError = PSError::typecheck;
                break;
            }
        }
    }
    if (theError == PSError::noerror) {
        theOperands.pop(theSpec.count);
        mPopped = theSpec.count;
        try {
            theError = inEntry.handler(*this, inEntry.subCode);
        } catch (const PSException& theException) {
            theError = theException.code;
        }
        if (theError == PSError::noerror) return;
        // The operands go back, deepest first (room for them was there before the call).
        for (int i = mPopped - 1; i >= 0; --i) theOperands.push(mArgs[i]);
    }
    mPopped = 0;
    const PSObject theOperator = mCurrentOp;
    raiseError(theError, &theOperator);
}
