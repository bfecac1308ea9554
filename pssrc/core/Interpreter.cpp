#include "pssrc/core/Interpreter.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <utility>

#include "pssrc/core/CharClass.h"
#include "pssrc/core/ExtObject.h"
#include "pssrc/core/IndirectRef.h"
#include "pssrc/core/Operator.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/core/StringDataSource.h"
#include "pssrc/core/SystemNames.h"

namespace {

// The deadline is looked at once per this many passes of the loop.
constexpr uint32_t kDeadlinePoll = Interpreter::kPollForce + 1;

// The longest roll the loop does inline.
constexpr int32_t kInlineRollLimit = 4096;

// Mark kinds on the execution stack.
constexpr int32_t kStopMark = 1;
constexpr int32_t kBeginMark = 4;

// Leaves the running levels of the loop: Unwind continues the unwinding one level down, JobEnd ends
// every level.
struct UnwindSignal {
    int code;
    bool resume;  // false: the level that throws ran out; true: the level that catches goes on popping
};
struct JobEndSignal {};
struct LevelEndSignal {};

// A boolean, built here so that the hot loop keeps it inline.
PSObject boolObject(bool inValue) {
    PSObject theObject;
    theObject.mTag = static_cast<uint8_t>(kNullTag | OT_NUMBER);
    theObject.mLen = kNumBool;
    theObject.mValue.i = inValue ? 1 : 0;
    return theObject;
}

}  // namespace

Interpreter::Interpreter(PSContext& inContext)
    : mContext(inContext), mCharClasses(charClassTable(inContext.binaryTokens())), mOperands(inContext.operands()),
      mDicts(inContext.dictionaries()) {
    mExec.init(inContext.memory(), "Execution", mExecInline, 200, kExecStackLimit);
    initSystemDicts();
    scheduleReclaim();
}

Interpreter::~Interpreter() {
    for (int i = 0; i < mCharSlotCount; ++i) {
        if (mCharSlots[i]) mCharSlots[i]->drop();
    }
    mContext.memory().setWatermark(INT64_MAX, nullptr, nullptr);
}


void Interpreter::beginJob() {
    mFailed = false;
    mErrorText.clear();
    mTimeouts = 0;
    mJobEnded = false;
    mCompatibility = 0;
    mUnknownKeywords = 0;
    mContext.restartDeadline();
}

// --- the loop --------------------------------------------------------------------------------------
int Interpreter::execLoop(int32_t inTarget) {
    if (inTarget < 0) inTarget = mExec.depth();
    if (mLevel + 1 >= kMaxLevels) {
        mContext.message("Exceeded execute recursion limit of %d", kMaxLevels);
        setErrorText(mContext.lastMessage());
        abortJob();
    }
    if (++mLevel == 1) mRunState.store(RunState::Running, std::memory_order_relaxed);
    mLevels[mLevel].base = inTarget;
    struct LevelGuard {
        Interpreter& interp;
        ~LevelGuard() {
            if (--interp.mLevel == 0) {
                interp.mRunState.store(RunState::Idle, std::memory_order_relaxed);
                interp.mPagePending = false;  // the job ended right after the page: nothing left to pause
            } else if (interp.mLevel == 1 && interp.mPagePending) {
                // A page shown at a nested level: the outermost level pauses at its next pass.
                interp.mPoll = kPollForce;
            }
        }
    } theGuard{*this};
    int thePending = -1;
    for (;;) {
        try {
            if (thePending >= 0) {
                const int theCode = thePending;
                thePending = -1;
                unwind(theCode);
            }
            run(inTarget);
            return 0;
        } catch (const UnwindSignal& theSignal) {
            if (theSignal.resume) {
                thePending = theSignal.code;
                continue;
            }
            if (mLevel == 1) {
                mExec.clear();
                return 0;
            }
            thePending = theSignal.code;
        } catch (const LevelEndSignal&) {
            return 1;
        } catch (const JobEndSignal&) {
            if (mLevel > 1) throw;
            mExec.clear();
            return 1;
        } catch (const PSException& theError) {
            raiseError(theError.code, &mCurrentOp);
            continue;
        }
        // This level ran out while unwinding: the level below goes on.
        throw UnwindSignal{thePending, true};
    }
}

// The calling operator's state while a nested level runs operators of its own: kept as a reclaim root
// and given back however the level ends.
class Interpreter::CallerState {
public:
    explicit CallerState(Interpreter& ioInterp)
        : mInterp(ioInterp), mPopped(ioInterp.mPopped), mRoots(ioInterp.mContext, mObjects, std::size(mObjects)) {
        mObjects[0] = ioInterp.mCurrentOp;
        std::copy(std::begin(ioInterp.mArgs), std::end(ioInterp.mArgs), mObjects + 1);
    }
    ~CallerState() {
        mInterp.mCurrentOp = mObjects[0];
        std::copy(mObjects + 1, std::end(mObjects), std::begin(mInterp.mArgs));
        mInterp.mPopped = mPopped;
    }
    CallerState(const CallerState&) = delete;
    CallerState& operator=(const CallerState&) = delete;

private:
    Interpreter& mInterp;
    PSObject mObjects[1 + kOperandSlots];
    int mPopped;
    RootGuard mRoots;
};

bool Interpreter::execute(const PSObject& inObject) {
    const int32_t theDepth = mExec.depth();
    if (!mExec.push(inObject)) return false;
    const CallerState theCaller(*this);
    execLoop(theDepth);
    return mExec.depth() == theDepth;
}

bool Interpreter::executeStopped(const PSObject& inObject, const PSObject* inDict) {
    const int32_t theDepth = mExec.depth();
    if (mExec.reserve(3) != PSError::noerror) return false;
    if (inDict && begin(*inDict) != PSError::noerror) return false;
    mExec.pushMark(kStopMark);
    if (inDict) {
        PSObject theEnd = PSObject::makeMark(kBeginMark);
        theEnd.setExec(true);
        mExec.push(theEnd);
    }
    mExec.push(inObject);
    const CallerState theCaller(*this);
    execLoop(theDepth);
    // The stop mark left its flag on the operand stack: false when the run ended normally.
    if (mExec.depth() != theDepth || mOperands.depth() == 0 || !mOperands.top().isBool()) return false;
    const bool theStopped = mOperands.top().mValue.i != 0;
    mOperands.pop();
    return !theStopped;
}

bool Interpreter::executeMarked(int32_t inKind, const PSObject& inObject) {
    const int32_t theDepth = mExec.depth();
    if (mExec.reserve(2) != PSError::noerror) return false;
    PSObject theMark = PSObject::makeMark(inKind);
    theMark.setExec(true);  // reached at the object's end, it goes without a trace
    mExec.push(theMark);
    mExec.push(inObject);
    const CallerState theCaller(*this);
    return execLoop(theDepth) == 0;
}

void Interpreter::prependArg(const PSObject& inObject) {
    if (mPopped >= kOperandSlots) return;
    std::copy_backward(mArgs, mArgs + mPopped, mArgs + mPopped + 1);
    mArgs[0] = inObject;
    ++mPopped;
}

bool Interpreter::runString(const char* inText, int64_t inLength, RunMode inMode) {
    const std::string_view theText(inText, inLength < 0 ? std::strlen(inText) : static_cast<size_t>(inLength));
    if (inMode == RunMode::Deferred) {
        // Owned by the current save level: a restore below it or a reclaim that finds it unreachable
        // deletes it.
        OwnedTextSource* theSource = nullptr;
        try {
            theSource = new OwnedTextSource(mContext, theText, ExtLink::Yes);
        } catch (const PSException&) {
            return false;
        }
        if (mExec.push(PSObject::makeToken(theSource))) return true;
        delete theSource;
        return false;
    }
    std::unique_ptr<OwnedTextSource> theSource;
    try {
        theSource = std::make_unique<OwnedTextSource>(mContext, theText, ExtLink::No);
    } catch (const PSException&) {
        setErrorText("/VMerror in --runString--");
        return false;
    }
    const int32_t theDepth = mExec.depth();
    const bool theResult = execute(PSObject::makeToken(theSource.get()));
    // A page shown leaves the rest of the text on the stack; it cannot run once its source goes.
    if (mExec.depth() > theDepth) mExec.pop(mExec.depth() - theDepth);
    return theResult;
}

void Interpreter::abortJob() {
    mJobEnded = true;
    throw JobEndSignal{};
}

void Interpreter::pauseJob() {
    if (mLevel > 1) mPagePending = true;
    else if (mLevel == 1) throw LevelEndSignal{};
}

void Interpreter::reclaimIfDue() {
    // At any level: whatever C++ code holds across a nested level is registered as a root.
    MemoryAccount& theMemory = mContext.memory();
    if (theMemory.used() < mReclaimAt) return;
    mContext.reclaim();
    scheduleReclaim();
}

void Interpreter::scheduleReclaim() {
    // After as much again as survived, at least the VM threshold; never later than halfway to the cap.
    MemoryAccount& theMemory = mContext.memory();
    const int64_t theLive = theMemory.used();
    const int64_t theThreshold = std::max<int64_t>(mContext.localVM().userParams().vmThreshold, 1 << 16);
    mReclaimAt = theLive + std::max(theThreshold, theLive);
    if (theMemory.cap() > 0) mReclaimAt = std::min(mReclaimAt, theLive + std::max<int64_t>((theMemory.cap() - theLive) / 2, 1 << 16));
    // Passing the point makes the loop poll at its next pass.
    theMemory.setWatermark(mReclaimAt, [](void* inInterp) {
        auto* theInterp = static_cast<Interpreter*>(inInterp);
        theInterp->mPoll = kPollForce;
    }, this);
}

void Interpreter::endJobIfStopRequested() {
    if (mRunState.load(std::memory_order_relaxed) == RunState::StopRequested) {
        mRunState.store(RunState::Running, std::memory_order_relaxed);
        abortJob();
    }
}

void Interpreter::pollDeadline() {
    reclaimIfDue();
    endJobIfStopRequested();
    if (mPagePending && mLevel == 1) {
        mPagePending = false;
        throw LevelEndSignal{};
    }
    if (mContext.deadlinePassed()) raiseError(timedOut(), &mCurrentOp);
}

void Interpreter::pollLongWork() {
    endJobIfStopRequested();
    if (mContext.deadlinePassed()) throw PSException{timedOut()};
}

PSError Interpreter::timedOut() {
    // The first time the job hears of it through the error protocol; a job that goes on anyway (a
    // stopped context or a reader catching it) ends at the next poll.
    if (mTimeouts++ > 0 && mLevel > 0) {
        setErrorText("/timeout in --" + std::string(mCurrentOp.isNull() ? "exec" : opEntryOf(mCurrentOp).name) + "--");
        abortJob();
    }
    return PSError::timeout;
}

void Interpreter::run(int32_t inBase) {
    ObjStack& theOperands = mOperands;
    while (mExec.depth() > inBase) {
        if (++mPoll % kDeadlinePoll == 0) pollDeadline();
        PSObject& theTop = mExec.top();
        if (!theTop.isExec()) {
            const PSObject theObject = theTop;
            mExec.pop();
            if (!theOperands.push(theObject)) raiseError(PSError::stackoverflow, &theObject);
            continue;
        }
        switch (theTop.type()) {
        case OT_ARRAY: runProcedure(inBase); break;
        case OT_PACKEDARRAY: {
            if (theTop.mLen == 0) {
                mExec.pop();
                break;
            }
            PSObject theElement;
            const uint8_t* theNext = theElement.unpack(theTop.mValue.bytes);
            if (--theTop.mLen == 0) {
                mExec.pop();
            } else {
                theTop.mOffset += static_cast<uint32_t>(theNext - theTop.mValue.bytes);
                theTop.mValue.bytes = const_cast<uint8_t*>(theNext);
                theTop.mFlags |= kObjInterior;
            }
            execElement(theElement);
            break;
        }
        case OT_NAME: {
            const PSObject theName = theTop;
            mExec.pop();
            execName(theName);
            break;
        }
        case OT_OPERATOR:
        case OT_DIRECTOP: {
            const PSObject theOperator = theTop;
            mExec.pop();
            runOperator(theOperator);
            break;
        }
        case OT_STRING: {
            // The source goes with the string's own save level, so that the text may restore a save
            // made after the string.
            auto* theSource = new StringDataSource(mContext, theTop, StreamMode::Read, ExtLink::No);
            mContext.localVM().linkExt(theSource, theTop.isGlobal() ? 0 : theTop.saveLevel());
            theTop = PSObject::makeToken(theSource);
            break;
        }
        case OT_TOKEN:
        case OT_FILE: execToken(theTop); break;
        case OT_MARK: {
            const int32_t theKind = theTop.mValue.i;
            mExec.pop();
            if (theKind == kStopMark) {
                if (!theOperands.pushBool(false)) raiseError(PSError::stackoverflow);
            } else if (theKind == kBeginMark) {
                end();
            }
            break;
        }
        case OT_LOOPCTL:
        case OT_FORINTCTL:
        case OT_FORREALCTL:
        case OT_STRFORALLCTL:
        case OT_ARRFORALLCTL:
        case OT_COUNTCTL:
        case OT_DICTFORALLCTL:
        case OT_REPEATCTL:
        case OT_PATHFORALLCTL:
        case OT_ENUMCTL: execControl(theTop); break;
        // A font identifier marks a charstring running PostScript: executing it is done with it.
        case OT_NULL:
        case OT_FONTID: mExec.pop(); break;
        default: {
            const PSObject theObject = theTop;
            mExec.pop();
            if (!theOperands.push(theObject)) raiseError(PSError::stackoverflow, &theObject);
            break;
        }
        }
    }
}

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

void Interpreter::execPending(const PSObject& inElement) {
    const uint8_t theTag = inElement.mTag;
    if (!(theTag & kTagExec)) {
        if (!mOperands.push(inElement)) raiseError(PSError::stackoverflow, &inElement);
        return;
    }
    switch (theTag & 0x1F) {
    case OT_OPERATOR:
    case OT_DIRECTOP: {
        const PSObject theOperator = inElement;
        runOperator(theOperator);
        return;
    }
    case OT_NAME: {
        const PSObject& theValue = inElement.mValue.name->mCached;
        if ((theValue.mTag & (0x1F | kTagExec)) == (OT_ARRAY | kTagExec) && theValue.mLen > 0 && mExec.push(theValue)) return;
        const PSObject theName = inElement;
        execName(theName);
        return;
    }
    case OT_ARRAY:
    case OT_PACKEDARRAY:
        // A procedure inside a procedure is data.
        if (!mOperands.push(inElement)) raiseError(PSError::stackoverflow, &inElement);
        return;
    case OT_NULL: return;
    default:
        if (!mExec.push(inElement)) raiseError(PSError::execstackoverflow, &inElement);
        return;
    }
}

void Interpreter::execElement(const PSObject& inElement) {
    if (!inElement.isExec()) {
        if (!mOperands.push(inElement)) raiseError(PSError::stackoverflow, &inElement);
        return;
    }
    switch (inElement.type()) {
    case OT_NAME: execName(inElement); return;
    case OT_OPERATOR:
    case OT_DIRECTOP: runOperator(inElement); return;
    case OT_ARRAY:
    case OT_PACKEDARRAY:
        // A procedure inside a procedure is data.
        if (!mOperands.push(inElement)) raiseError(PSError::stackoverflow, &inElement);
        return;
    case OT_NULL: return;
    default:
        if (!mExec.push(inElement)) raiseError(PSError::execstackoverflow, &inElement);
        return;
    }
}

void Interpreter::execName(const PSObject& inName) {
    PSObject theValue = inName.mValue.name->mCached;
    if (theValue.isNull() && lookup(inName, theValue) != PSError::noerror) {
        // PDF content may use operators we lack: they run _nullproc (which does nothing) instead.
        const PSObject& theNull = mContext.systemName(kName__nullproc);
        if (!mContext.pdfMode() || inName.mValue.name == theNull.mValue.name || lookup(theNull, theValue) != PSError::noerror) {
            raiseError(PSError::undefined, &inName);
            return;
        }
    }
    execNameValue(inName, theValue);
}

void Interpreter::execNameValue(const PSObject& inName, const PSObject& inValue) {
    if (!inValue.isExec()) {
        if (!mOperands.push(inValue)) raiseError(PSError::stackoverflow, &inName);
        return;
    }
    switch (inValue.type()) {
    case OT_OPERATOR:
    case OT_DIRECTOP: runOperator(inValue); return;
    case OT_NULL: return;
    case OT_ARRAY:
    case OT_PACKEDARRAY:
        if (inValue.mLen == 0) return;
        [[fallthrough]];
    default:
        if (!mExec.push(inValue)) raiseError(PSError::execstackoverflow, &inName);
        return;
    }
}

void Interpreter::execPdfKeyword(const PSObject& inName) {
    PSObject theValue;
    const PSObject& thePdf = mWellKnown[static_cast<int>(WellKnown::PDFDict)];
    if (!thePdf.isNull() && thePdf.dictGet(inName, theValue) == PSError::noerror) {
        execNameValue(inName, theValue);
        return;
    }
    switch (inName.mValue.name->mIndex) {
    case kName_leftbracket:
    case kName_rightbracket:
    case kName_dictbegin:
    case kName_dictend:
    case kName_null:
    case kName_false:
    case kName_true:
    case kName_W:
    case kName_Wstar:
    case kName_fstar: execName(inName); return;
    default: break;
    }
    // At most a few messages a job: a stream of unknown keywords does not flood the host's log.
    constexpr int kReported = 16;
    if (mCompatibility == 0 && mUnknownKeywords < kReported) {
        ++mUnknownKeywords;
        char theText[64];
        const size_t theLength = std::min(inName.getNameText(theText, sizeof theText), sizeof theText - 1);
        mContext.message("Unknown operator '%.*s' in PDF content: passed over", static_cast<int>(theLength), theText);
    }
}

CPSStream* Interpreter::currentTokenStream() const {
    for (int32_t i = 0; i < mExec.depth(); ++i) {
        const PSObject& theEntry = mExec.top(i);
        if ((theEntry.type() == OT_FILE || theEntry.type() == OT_TOKEN) && theEntry.mValue.stream) return theEntry.mValue.stream;
    }
    return nullptr;
}

void Interpreter::execToken(PSObject& ioToken) {
    PSObject theObject;
    bool theExecute = false;
    const PSError theError = ioToken.nextToken(theObject, theExecute);
    if (theError != PSError::noerror) {
        const PSObject theToken = ioToken;
        mExec.pop();
        raiseError(theError, &theToken);
        return;
    }
    const bool theEnded = ioToken.mLen == 1 && theObject.isNull() && !theExecute;
    if (!mContext.pendingIncludes().empty()) [[unlikely]] {
        startIncludes(theObject, theExecute, theEnded);
        return;
    }
    if (theEnded) {
        mExec.pop();
        return;
    }
    if (theExecute && theObject.isExec()) {
        if (theObject.type() == OT_NAME && ioToken.mValue.stream->pdfSyntax()) [[unlikely]]
            execPdfKeyword(theObject);
        else
            execElement(theObject);
    } else if (!mOperands.push(theObject)) {
        raiseError(PSError::stackoverflow, &theObject);
    }
}

void Interpreter::startIncludes(const PSObject& inObject, bool inExecute, bool inEnded) {
    std::vector<CPSStream*> theIncludes;
    theIncludes.swap(mContext.pendingIncludes());
    // The token's entry (a reference into the stack) is not touched after the stack may have moved.
    if (inEnded) {
        mExec.pop();
    } else if (inExecute && inObject.isExec()) {
        if (!mExec.push(inObject)) return raiseError(PSError::execstackoverflow, &inObject);
    } else if (!mOperands.push(inObject)) {
        return raiseError(PSError::stackoverflow, &inObject);
    }
    for (auto theInclude = theIncludes.rbegin(); theInclude != theIncludes.rend(); ++theInclude) {
        if (!mExec.push(PSObject::makeToken(*theInclude))) return raiseError(PSError::execstackoverflow);
    }
}

// --- operators -------------------------------------------------------------------------------------
// Inlined into the loop, where most operators are called: a call and a frame less for each.
inline __attribute__((always_inline)) void Interpreter::callOperator(const PSObject& inOperator) {
    mCurrentOp = inOperator;
    const OpEntry& theEntry = opEntryOf(inOperator);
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

// --- errors ----------------------------------------------------------------------------------------
void Interpreter::raiseError(PSError inError, const PSObject* inObject) {
    const PSObject theObject = inObject ? *inObject : (mExec.depth() > 0 ? mExec.top() : PSObject());
    PSObject theName;
    PSObject theProcedure;
    if (!theName.makeName(mContext, psErrorName(inError), TextStorage::Static) ||
        wellKnown(WellKnown::ErrorDict).dictGet(theName, theProcedure) != PSError::noerror) {
        return;
    }
    if (!mOperands.push(theObject)) {
        // A full operand stack: its contents go into an array (its newest objects when VM cannot take
        // them all), which with the offending object is what the stack then holds.
        PSObject theSaved;
        try {
            const int32_t theCount = std::min(mOperands.depth(), int32_t{65535});
            if (PSObject::newArray(mContext, theCount, theSaved) == PSError::noerror) {
                for (int32_t i = 0; i < theCount; ++i) theSaved.mValue.elems[i] = mOperands.at(mOperands.depth() - theCount + i);
            }
        } catch (const PSException&) {
            theSaved.clear();
        }
        mOperands.clear();
        if (!theSaved.isNull()) mOperands.push(theSaved);
        mOperands.push(theObject);
    }
    if (!mExec.push(theProcedure)) {
        // No room to run the handler: the job cannot go on. Its report names the offending object as
        // the handler's would.
        char theCommand[201];
        try {
            theObject.toText(mContext, theCommand, sizeof theCommand);
        } catch (const PSException&) {
            std::strcpy(theCommand, "--nostringval--");  // its text form is past the job's limits
        }
        setErrorText(std::string("/") + psErrorName(inError) + " in " + theCommand);
        abortJob();
    }
}

void Interpreter::unwind(int inCode) {
    if (mLevel == 0) return;
    if (inCode != kPdfObjectMark && mContext.pdfLink()) mContext.pdfLink()->noteUnwound();
    for (;;) {
        if (mExec.depth() <= mLevels[mLevel].base) throw UnwindSignal{inCode, false};
        const PSObject theEntry = mExec.top();
        mExec.pop();
        if (theEntry.type() == OT_MARK) {
            if (theEntry.mValue.i == kBeginMark && theEntry.isExec()) end();
            if (theEntry.mValue.i == inCode) break;
        }
    }
    if (inCode == kStopMark && !mOperands.pushBool(true)) raiseError(PSError::stackoverflow);
}

// --- dictionaries ----------------------------------------------------------------------------------
PSError Interpreter::lookup(const PSObject& inKey, PSObject& outValue) {
    if (inKey.type() == OT_NAME && !inKey.mValue.name->mCached.isNull()) {
        outValue = inKey.mValue.name->mCached;
        return PSError::noerror;
    }
    const ObjStack& theDicts = mContext.dictionaries();
    for (int32_t i = 0; i < theDicts.depth(); ++i) {
        if (theDicts.top(i).dictGet(inKey, outValue) == PSError::noerror) {
            if (inKey.type() == OT_NAME) inKey.mValue.name->mCached = outValue;
            return PSError::noerror;
        }
    }
    return PSError::undefined;
}

PSError Interpreter::def(const PSObject& inKey, const PSObject& inValue) {
    PSObject theKey = inKey.type() == OT_STRING ? PSObject::nameFromString(mContext, inKey) : inKey;
    PSObject& theDict = mContext.dictionaries().top();
    if (!theDict.checkAccess(Access::Unlimited)) return PSError::invalidaccess;
    if (const PSError theRefused = theDict.checkStore(inValue); theRefused != PSError::noerror) return theRefused;
    const PSError theError = theDict.dictPut(mContext, theKey, inValue);
    if (theError == PSError::noerror && theKey.type() == OT_NAME) theKey.mValue.name->mCached = inValue;
    return theError;
}

PSError Interpreter::store(const PSObject& inKey, const PSObject& inValue) {
    PSObject theKey = inKey.type() == OT_STRING ? PSObject::nameFromString(mContext, inKey) : inKey;
    ObjStack& theDicts = mContext.dictionaries();
    for (int32_t i = 0; i < theDicts.depth(); ++i) {
        PSObject theOld;
        PSObject& theDict = theDicts.top(i);
        if (theDict.dictGet(theKey, theOld) != PSError::noerror) continue;
        if (!theDict.checkAccess(Access::Unlimited)) return PSError::invalidaccess;
        if (const PSError theRefused = theDict.checkStore(inValue); theRefused != PSError::noerror) return theRefused;
        const PSError theError = theDict.dictPut(mContext, theKey, inValue);
        if (theError == PSError::noerror && theKey.type() == OT_NAME) theKey.mValue.name->mCached = inValue;
        return theError;
    }
    return def(theKey, inValue);
}

PSError Interpreter::undefKey(PSObject& ioDict, const PSObject& inKey) {
    if (!ioDict.checkAccess(Access::Unlimited)) return PSError::invalidaccess;
    return ioDict.dictUndef(mContext, inKey);
}

PSError Interpreter::dictPut(PSObject& ioDict, const PSObject& inKey, const PSObject& inValue) {
    if (!ioDict.checkAccess(Access::Unlimited)) return PSError::invalidaccess;
    if (const PSError theRefused = ioDict.checkStore(inValue); theRefused != PSError::noerror) return theRefused;
    PSObject theKey = inKey.type() == OT_STRING ? PSObject::nameFromString(mContext, inKey) : inKey;
    return ioDict.dictPut(mContext, theKey, inValue);
}

void Interpreter::forgetKeys(const PSObject& inDict) {
    const int32_t theLength = inDict.dictLength();
    for (int32_t i = 0; i < theLength; ++i) {
        PSObject theKey, theValue;
        if (inDict.dictEntry(i, theKey, theValue) == PSError::noerror && theKey.type() == OT_NAME)
            theKey.mValue.name->mCached.clear();
    }
}

PSError Interpreter::begin(const PSObject& inDict) {
    ObjStack& theDicts = mContext.dictionaries();
    if (theDicts.depth() >= kMaxDictStack) return PSError::dictstackoverflow;
    forgetKeys(inDict);
    if (!theDicts.push(inDict)) return PSError::dictstackoverflow;
    return PSError::noerror;
}

PSError Interpreter::end() {
    ObjStack& theDicts = mContext.dictionaries();
    if (theDicts.depth() <= permanentDicts()) return PSError::dictstackunderflow;
    const PSObject theDict = theDicts.top();
    theDicts.pop();
    forgetKeys(theDict);
    return PSError::noerror;
}

PSError Interpreter::beginPdfOperators() {
    PSObject& thePdf = mWellKnown[static_cast<int>(WellKnown::PDFDict)];
    if (thePdf.isNull()) {
        const bool theGlobal = mContext.globalAllocation();
        mContext.setGlobalAllocation(true);
        PSError theError = PSObject::newDict(mContext, OperatorTable::instance().countMatching(kOpPDFDict), thePdf, "PDF");
        if (theError == PSError::noerror) theError = defineOperators(thePdf, kOpPDFDict);
        mContext.setGlobalAllocation(theGlobal);
        if (theError != PSError::noerror) {
            thePdf.clear();
            return theError;
        }
    }
    ObjStack& theDicts = mContext.dictionaries();
    for (int32_t i = 0; i < theDicts.depth(); ++i) {
        if (theDicts.top(i).equals(thePdf)) return PSError::noerror;
    }
    if (const PSError theError = begin(thePdf); theError != PSError::noerror) return theError;
    mPermanentDicts = theDicts.depth();
    return PSError::noerror;
}

PSError Interpreter::findPdfResource(const PSObject& inCategory, const PSObject& inKey, PSObject& outValue) {
    PDFLink* theLink = mContext.pdfLink();
    if (!theLink) return PSError::undefined;
    if (const PSError theError = theLink->lookupResource(inCategory, inKey, outValue); theError != PSError::noerror) {
        return theError;
    }
    return outValue.resolve(mContext);
}

PSError Interpreter::findPdfResource(const char* inCategory, const PSObject& inKey, PSObject& outValue) {
    PSObject theCategory;
    if (!theCategory.makeName(mContext, inCategory, TextStorage::Copy)) return PSError::undefined;
    return findPdfResource(theCategory, inKey, outValue);
}

void Interpreter::clearDictStack() {
    while (end() == PSError::noerror) {
    }
}

void Interpreter::clearNameCache() {
    mContext.names().forEach([](NameRec& inName) {
        inName.mCached.clear();
        return false;
    });
}

// --- object format ---------------------------------------------------------------------------------
namespace {
Interpreter::FontDirectorySwitch gFontDirectorySwitch = nullptr;
}  // namespace

void Interpreter::setFontDirectorySwitch(FontDirectorySwitch inSwitch) { gFontDirectorySwitch = inSwitch; }

RefCounted** Interpreter::pushCharSlot() {
    if (mCharSlotCount >= kCharSlots) return nullptr;
    RefCounted** theSlot = &mCharSlots[mCharSlotCount++];
    *theSlot = nullptr;
    return theSlot;
}

RefCounted** Interpreter::popCharSlot() { return mCharSlotCount > 0 ? &mCharSlots[--mCharSlotCount] : nullptr; }

void Interpreter::setAllocationMode(bool inGlobal) {
    mContext.setGlobalAllocation(inGlobal);
    if (gFontDirectorySwitch) gFontDirectorySwitch(mContext, inGlobal);
}

void Interpreter::setObjectFormat(int inFormat) {
    UserParams& theParams = mContext.localVM().userParams();
    theParams.objectFormat = static_cast<int16_t>(inFormat);
    theParams.flags = static_cast<uint16_t>(inFormat != 0 ? theParams.flags | kUserBinaryTokens
                                                          : theParams.flags & ~kUserBinaryTokens);
    selectCharClasses();
}

void Interpreter::selectCharClasses() { mCharClasses = charClassTable(mContext.binaryTokens()); }

void Interpreter::markRoots() {
    mCurrentOp.mark(mContext, 0);
    for (const PSObject& theObject : mArgs) theObject.mark(mContext, 0);
    mExec.markAll(mContext);
    for (const PSObject& theObject : mWellKnown) theObject.mark(mContext, 1);
}
