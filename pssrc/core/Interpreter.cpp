#include "pssrc/core/Interpreter.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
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

}  // namespace

Interpreter::Interpreter(PSContext& inContext)
    : mContext(inContext), mCharClasses(charClassTable(inContext.binaryTokens())), mOperands(inContext.operands()),
      mDicts(inContext.dictionaries()) {
    mExec.init(inContext.memory(), "Execution", mExecInline, 200, kExecStackLimit);
    // The operator layer installs the table (installOperators) before the first context: a context made
    // without it would run every job with no operators at all, so the program stops here instead.
    if (OperatorTable::instance().size() == 0) {
        std::fputs("Morvellan6PSCE: an interpreter context was made before installOperators()\n", stderr);
        std::abort();
    }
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
    mErrorReportPrinted = false;
    mErrorText.clear();
    mTimeouts = 0;
    mJobEnded = false;
    mCompatibility = 0;
    mUnknownKeywords = 0;
    mPdfOperandFloor = 0;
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
// and given back however the level ends. The save levels open at an operator's call outlive the level
// (a host's call, outside every level, holds nothing a restore could take).
class Interpreter::CallerState {
public:
    explicit CallerState(Interpreter& ioInterp)
        : mInterp(ioInterp), mPopped(ioInterp.mPopped), mRestoreFloor(ioInterp.mRestoreFloor),
          mPdfOperandFloor(ioInterp.mPdfOperandFloor), mRoots(ioInterp.mContext, mObjects, std::size(mObjects)) {
        mObjects[0] = ioInterp.mCurrentOp;
        std::copy(std::begin(ioInterp.mArgs), std::end(ioInterp.mArgs), mObjects + 1);
        if (ioInterp.mLevel > 0) ioInterp.mRestoreFloor = ioInterp.mContext.localVM().topLevel();
        ioInterp.mPdfOperandFloor = ioInterp.mOperands.depth();
    }
    ~CallerState() {
        mInterp.mCurrentOp = mObjects[0];
        std::copy(mObjects + 1, std::end(mObjects), std::begin(mInterp.mArgs));
        mInterp.mPopped = mPopped;
        mInterp.mRestoreFloor = mRestoreFloor;
        mInterp.mPdfOperandFloor = mPdfOperandFloor;
    }
    CallerState(const CallerState&) = delete;
    CallerState& operator=(const CallerState&) = delete;

private:
    Interpreter& mInterp;
    PSObject mObjects[1 + kOperandSlots];
    int mPopped;
    int mRestoreFloor;
    int32_t mPdfOperandFloor;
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
    if (theMemory.used() < mReclaimAt || mReclaimHolds > 0) return;
    mContext.reclaim();
    scheduleReclaim();
}

void Interpreter::scheduleReclaim() {
    // After as much again as survived, at least the VM threshold; never later than halfway to the cap.
    MemoryAccount& theMemory = mContext.memory();
    const int64_t theLive = theMemory.used();
    const int64_t theThreshold = std::max<int64_t>(mContext.localVM().userParams().vmThreshold, 1 << 16);
    mReclaimAt = mReclaimStep > 0 ? theLive + std::max<int64_t>(mReclaimStep, 4096) : theLive + std::max(theThreshold, theLive);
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
        mPdfOperandFloor = mOperands.depth();
        return;
    }
    switch (inName.mValue.name->mIndex) {
    case kName_leftbracket:
    case kName_rightbracket:
    case kName_dictbegin:
    case kName_dictend:
    case kName_null:
    case kName_false:
    case kName_true: execName(inName); return;
    case kName_W:
    case kName_Wstar:
    case kName_fstar:
        execName(inName);
        mPdfOperandFloor = mOperands.depth();
        return;
    default: break;
    }
    // Content drops the keyword's operands, as the peers drop them; an object being read keeps what it
    // read (its reader stands right below its stream).
    const bool theObject = mExec.depth() > 1 && mExec.top(1).type() == OT_MARK && mExec.top(1).mValue.i == kPdfObjectMark;
    if (!theObject && mOperands.depth() > mPdfOperandFloor) mOperands.pop(mOperands.depth() - mPdfOperandFloor);
    mPdfOperandFloor = std::min(mPdfOperandFloor, mOperands.depth());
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
