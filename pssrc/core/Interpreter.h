// The execution engine of one context: the execution stack and loop, operator calls, the dictionary
// stack with its name cache, the system dictionaries and the PostScript error protocol.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "pssrc/core/ObjStack.h"
#include "pssrc/core/PSObject.h"
#include "pssrc/core/VMemory.h"
#include "pssrc/base/PSCEExport.h"
#include "pssrc/base/RefCounted.h"

class StackCursor;
class PSContext;
struct OpEntry;
class AllowedOperators;
enum class OpInline : uint8_t;

// Members of the hot path: kept out of the exported interface so the compiler may inline them.
#define MV_INTERP_HOT __attribute__((visibility("hidden")))

// State kept outside VM that save and restore must carry (the graphics-state stack, the glyph cache,
// fonts, resources). A hook hears of each save once the VM has opened its level, and of each restore
// once every check has passed and before the VM drops the newer levels, so that it can still read
// what goes.
class SaveHook {
public:
    // inLevel: the level the save opened.
    virtual void saved(int inLevel) = 0;
    // inLevel: the level the restore returns to.
    virtual void restoring(int inLevel) = 0;

protected:
    ~SaveHook() = default;
};

// How runString runs its text: at once (nested), or after the calling operator, when the caller's
// loop reaches it.
enum class RunMode { Immediate, Deferred };

// Whether a job's error report was printed on its standard output, or is left for the host to show.
enum class ErrorReport { Pending, Printed };

// Well-known dictionaries and procedures of a context.
enum class WellKnown { SystemDict, GlobalDict, UserDict, ErrorDict, StatusDict, InternalDict, DollarError,
                       UserHandleError, BuiltinHandleError, PDFDict, Count };

// Ownership: made by and owned by its PSContext, whose stacks and VMs it uses; one thread at a time
// (requestStop excepted).
// Unwinding: errors do not unwind by themselves. raiseError schedules the errordict procedure, which
// records $error and executes `stop`; `stop` and `exit` pop the execution stack to their mark. When
// the mark lies below the running level of the execution loop (a nested execute), the level is left
// by a C++ exception that passes through the calling operator's frame, and the loop below continues
// the unwinding; code around execute must therefore be exception-safe. A job that must end at once (a
// fatal report, a deadline passed twice, a stop request) leaves every level the same way.
// Reclaim runs between operators at every level: an operator that keeps PSObjects across execute
// registers them (RootGuard); its operands and its own object are kept and given back by execute.
class QPS_EXPORT Interpreter {
public:
    static constexpr int kMaxLevels = 30;
    static constexpr int kMaxDictStack = 19;
    static constexpr int32_t kExecStackLimit = 100'000;
    // The loop polls (deadline, reclaim, stop requests) once per 2^14 passes; this count makes the next
    // pass poll.
    static constexpr uint32_t kPollForce = (1u << 14) - 1;
    // The deadline is looked at once per this many passes of the loop.
    static constexpr uint32_t kDeadlinePoll = kPollForce + 1;

    explicit Interpreter(PSContext& inContext);
    ~Interpreter();
    Interpreter(const Interpreter&) = delete;
    Interpreter& operator=(const Interpreter&) = delete;

    PSContext& context() { return mContext; }
    ObjStack& operands() { return mOperands; }
    ObjStack& execStack() { return mExec; }
    // The stream of the topmost file or token object on the execution stack (what is being scanned),
    // or null.
    CPSStream* currentTokenStream() const;
    ObjStack& dictStack() { return mDicts; }

    // --- running -----------------------------------------------------------------------------
    // Runs the execution stack down to inTarget entries (negative: the current depth); 0, or 1 when
    // the job paused at a page (pauseJob) or ended at once (abortJob).
    int execLoop(int32_t inTarget);
    // Pushes the object and runs it in a nested level; true when the execution stack is back at its
    // former depth (false too when the object cannot be pushed). The calling operator's operands and
    // object are as they were when it returns or throws.
    bool execute(const PSObject& inObject);
    // Runs the object in a nested level as `stopped` does, without pushing the flag: true when it ran
    // to its end, false when it was stopped (an error included) or could not be pushed. With inDict,
    // that dictionary is on the dictionary stack for the run and taken off after it either way.
    bool executeStopped(const PSObject& inObject, const PSObject* inDict = nullptr);
    // Runs the object above an execution-stack mark of the kind, to which unwind(inKind) returns
    // (the PDF reader runs each object so); false when the stack had no room or the job ended in it.
    bool executeMarked(int32_t inKind, const PSObject& inObject);
    // Runs the text as a program (negative length: up to the NUL); the text is copied, charged to the
    // job's memory. Immediate: executes it at once, answering as execute does (a page shown there ends
    // the run). Deferred: schedules it on the execution stack, owned by the current save level, to run
    // when the caller's loop reaches it; true when scheduled.
    bool runString(const char* inText, int64_t inLength, RunMode inMode = RunMode::Immediate);
    // Pops execution-stack entries down to the nearest mark of the code (0 exit, 1 stop).
    void unwind(int inCode);
    // Ends every level of the loop at once; the exec stack is emptied.
    [[noreturn]] void abortJob();
    // Whether the job was ended at once (abortJob) since it began.
    bool jobEnded() const { return mJobEnded; }
    // Pauses the job after a page: the outermost level ends (its execLoop returns 1) with its entries
    // left on the execution stack, so that the job goes on at the next execLoop. From a nested level
    // (a page procedure, a form) the pause comes once control is back at the outermost level.
    void pauseJob();
    bool running() const { return mLevel > 0; }
    // Asks the running job to end at the loop's next poll, at whatever level it is; does nothing while
    // no level runs. Safe from any thread: a host stops a job from another thread than the one running
    // it.
    void requestStop() {
        RunState theRunning = RunState::Running;
        mRunState.compare_exchange_strong(theRunning, RunState::StopRequested, std::memory_order_relaxed);
    }
    // Paces collections by allocation alone: the next comes once inBytes (at least 4 KiB) more are
    // in use than survived the last, however much that was; 0 goes back to the usual pace (as much again
    // as survived, at least the VM threshold). Fuzzing and tests reach collections from small inputs so.
    void setReclaimStep(int64_t inBytes) {
        mReclaimStep = inBytes;
        scheduleReclaim();
    }
    // Polled by long work in C++ (fills, strokes, costly operators) inside an operator: a stop request
    // ends the job as the loop's poll does; past the deadline it throws PSException{timeout}, and ends
    // the job when the job heard of its deadline before.
    void pollLongWork();
    // Whether the last job ended through an unhandled error (its report is in errorText()), and
    // whether that report was printed on the job's standard output already.
    bool failed() const { return mFailed; }
    const std::string& errorText() const { return mErrorText; }
    bool errorReportPrinted() const { return mErrorReportPrinted; }
    void setErrorText(const std::string& inText, ErrorReport inReport = ErrorReport::Pending) {
        mErrorText = inText;
        mFailed = true;
        mErrorReportPrinted = inReport == ErrorReport::Printed;
    }
    // Clears the failure state before a new job.
    void beginJob();

    // --- operators ---------------------------------------------------------------------------
    PSObject& operand(int inIndex) { return mArgs[inIndex]; }
    int poppedCount() const { return mPopped; }
    // Adds an object above the popped operands, so that an error gives it back on top of them.
    void prependArg(const PSObject& inObject);
    const PSObject& currentOperator() const { return mCurrentOp; }
    // Pushes a result; false (the caller returns stackoverflow) when the stack cannot grow.
    bool push(const PSObject& inObject) { return mOperands.push(inObject); }
    bool pushExec(const PSObject& inObject) { return mExec.push(inObject); }

    // --- errors ------------------------------------------------------------------------------
    // Schedules the errordict procedure of the error with the offending object (the current operator
    // when null is given); the error is dropped when errordict lacks its name.
    void raiseError(PSError inError, const PSObject* inObject = nullptr);

    // --- dictionaries ------------------------------------------------------------------------
    PSError lookup(const PSObject& inKey, PSObject& outValue);
    PSError def(const PSObject& inKey, const PSObject& inValue);
    PSError store(const PSObject& inKey, const PSObject& inValue);
    PSError undefKey(PSObject& ioDict, const PSObject& inKey);
    // A put from PostScript: the access and store checks, a string key made a name.
    PSError dictPut(PSObject& ioDict, const PSObject& inKey, const PSObject& inValue);
    PSError begin(const PSObject& inDict);
    PSError end();
    // The most dictionaries begin stacks (MaxDictStack), and setting it: never below the depth or
    // kMaxDictStack; false, the limit unchanged, beyond what the dictionary stack can hold.
    int32_t dictStackLimit() const { return mDictLimit; }
    bool setDictStackLimit(int32_t inLimit);
    // Pops every dictionary above the permanent ones.
    void clearDictStack();
    int permanentDicts() const { return mPermanentDicts; }
    // Forgets every cached name value (after restore).
    void clearNameCache();
    // Defines every operator whose flags hold all bits of the mask into the dictionary.
    PSError defineOperators(PSObject& ioDict, uint32_t inMask);
    // The dictionary "PDF" of the PDF content operators (made once, in global VM), begun on top of the
    // dictionary stack and kept there like systemdict.
    PSError beginPdfOperators();
    // A keyword read from a stream of PDF syntax: answered by the PDF operators and by the system names
    // PDF objects and content are made of (brackets, dictionary marks, true, false, null, W, W*, f*).
    // Any other is passed over as the peers pass it, with a message outside compatibility sections: a
    // document reaches no PostScript operator. In content, the operands read since the last operator
    // go with it, so that they cannot reach the next.
    void execPdfKeyword(const PSObject& inName);
    // BX and EX: the compatibility sections, inside which unknown keywords pass without a message.
    void beginCompatibility() { ++mCompatibility; }
    void endCompatibility() { mCompatibility = std::max(0, mCompatibility - 1); }
    // A named resource of the open PDF document's current scope (forms, patterns and glyph procedures
    // innermost, then the page and its ancestors), resolved: noerror, or undefined.
    PSError findPdfResource(const PSObject& inCategory, const PSObject& inKey, PSObject& outValue);
    PSError findPdfResource(const char* inCategory, const PSObject& inKey, PSObject& outValue);
    const PSObject& wellKnown(WellKnown inWhich) const { return mWellKnown[static_cast<int>(inWhich)]; }
    void setWellKnown(WellKnown inWhich, const PSObject& inObject) { mWellKnown[static_cast<int>(inWhich)] = inObject; }

    // Marks the execution stack, the current operator with its operands and the well-known objects
    // for VM reclaim.
    void markRoots();

    // The state of rand, srand and rrand.

    // --- allocation mode ---------------------------------------------------------------------
    // setglobal and restore: the VM new composites go to, then systemdict's FontDirectory follows it
    // (the Font category's global or local instances) through the switch the font layer installs.
    void setAllocationMode(bool inGlobal);
    using FontDirectorySwitch = void (*)(PSContext& ioContext, bool inGlobal);
    // Set once by the font layer when the library loads.
    static void setFontDirectorySwitch(FontDirectorySwitch inSwitch);

    // --- glyph slots ---------------------------------------------------------------------------
    // Nested glyph execution: each glyph being rendered takes a slot, where a glyph procedure's cache
    // device may be kept (a held object is dropped when its slot is popped or the interpreter goes).
    static constexpr int kCharSlots = 19;
    // The next free slot, or null when kCharSlots are in use.
    RefCounted** pushCharSlot();
    // The most recent slot (its object is the caller's to drop), or null when none is in use.
    RefCounted** popCharSlot();

    // --- object format ---------------------------------------------------------------------
    // Stores the binary object format (0 to 4) as the user parameter and selects the scanner's
    // character classes: with a non-zero format the bytes 128-159 start binary tokens, with 0 they are
    // regular characters. Binary tokens are read from creation until a format of 0 is set.
    void setObjectFormat(int inFormat);
    // The character classes the scanner uses now.
    const uint16_t* charClasses() const { return mCharClasses; }

    // --- save and restore --------------------------------------------------------------------
    // A restore to a save made in local allocation makes allocation local again. A save object stands
    // for one save only: once restored past, it is invalidrestore, even when a newer save reopened its
    // level; and it belongs to the level below the one it opened, so that a restore below that finds
    // it too new.
    PSError save(PSObject& outSave);
    PSError restore(const PSObject& inSave);
    // Restores to a save level (0 undoes every save): invalidrestore unless 0 <= level < the current one.
    PSError restoreToLevel(int inLevel);

private:
    friend class SaveHookGuard;
    friend class ReclaimHold;
    friend class OperatorLimit;
    // Whether a level runs and whether a stop was asked for: the one field another thread touches.
    enum class RunState : uint8_t { Idle, Running, StopRequested };
    struct Level {
        int32_t base;
    };
    class CallerState;
    void initSystemDicts();
    // The hot loop of one level.
    MV_INTERP_HOT void run(int32_t inBase);
    MV_INTERP_HOT void runProcedure(int32_t inBase);
    MV_INTERP_HOT void runOperator(const PSObject& inOperator);
    // Calls an operator object (its entry already off the execution stack).
    MV_INTERP_HOT void callOperator(const PSObject& inOperator);
    MV_INTERP_HOT void execPending(const PSObject& inElement);
    MV_INTERP_HOT bool runConditional(OpInline inKind);
    MV_INTERP_HOT bool tryInline(const PSObject& inOperator, OpInline inKind);
    // Whether an inlined operator may allocate (save a block for restore, grow a dictionary): not where
    // a failure could not be reported as the operator's.
    enum class InlineMemory { None, Allowed };
    MV_INTERP_HOT bool runInline(OpInline inKind, InlineMemory inMemory, StackCursor& ioOperands);
    MV_INTERP_HOT void execName(const PSObject& inName);
    // Runs the value a name was found to have.
    MV_INTERP_HOT void execNameValue(const PSObject& inName, const PSObject& inValue);
    MV_INTERP_HOT void execElement(const PSObject& inElement);
    MV_INTERP_HOT void execToken(PSObject& ioToken);
    // Puts the files a comment asked for above the object scanned after it (inEnded: the token's
    // stream ended instead).
    MV_INTERP_HOT void startIncludes(const PSObject& inObject, bool inExecute, bool inEnded);
    MV_INTERP_HOT void execControl(PSObject& ioControl);
    // The rounds execControl leaves to the general way (kept apart so that its short way stays light).
    MV_INTERP_HOT __attribute__((noinline)) void execControlRound(PSObject& ioControl);
    MV_INTERP_HOT void execOperatorWithSpec(const OpEntry& inEntry);
    // Polled with the deadline: reclaims unreachable VM storage once enough has been allocated since
    // the last time.
    void pollDeadline();
    // A stop request taken from another thread ends the whole job, at whatever level it runs.
    void endJobIfStopRequested();
    // The job is past its deadline: answers timeout the first time, ends the job (while a level runs)
    // after that.
    PSError timedOut();
    MV_INTERP_HOT void reclaimIfDue();
    MV_INTERP_HOT void scheduleReclaim();
    void forgetKeys(const PSObject& inDict);
    // The character classes for the binary-token setting of the user parameters (after a restore).
    void selectCharClasses();

    PSContext& mContext;
    const uint16_t* mCharClasses;
    ObjStack& mOperands;
    ObjStack& mDicts;
    PSObject mExecInline[200];
    ObjStack mExec;
    Level mLevels[kMaxLevels + 1]{};
    int mLevel = 0;
    PSObject mCurrentOp;
    static constexpr int kOperandSlots = 10;
    PSObject mArgs[kOperandSlots];
    int mPopped = 0;
    // The save levels open when the innermost operator now running PostScript of its own began: its
    // C++ frame may hold what they own (a show's font and text), so no restore goes below them.
    int mRestoreFloor = 0;
    PSObject mWellKnown[static_cast<int>(WellKnown::Count)];
    int mPermanentDicts = 3;
    int32_t mDictLimit = kMaxDictStack;
    uint32_t mPoll = 0;
    int mTimeouts = 0;
    bool mJobEnded = false;
    int mCompatibility = 0;     // open BX sections
    int mUnknownKeywords = 0;   // reported in this job (the first few are)
    // The operand depth after the last PDF operator of the content running (where it began, before its
    // first): an unknown keyword pops down to it.
    int32_t mPdfOperandFloor = 0;
    std::atomic<RunState> mRunState{RunState::Idle};
    bool mPagePending = false;  // a page shown at a nested level pauses the job back at the outermost
    bool mSavedGlobal[VMemory::kMaxLevels]{};  // the allocation mode at each open save
    std::vector<SaveHook*> mSaveHooks;
    RefCounted* mCharSlots[kCharSlots + 1] = {};
    int mCharSlotCount = 0;
    int64_t mReclaimAt = INT64_MAX;  // the job's memory use at which the next reclaim runs
    int64_t mReclaimStep = 0;        // setReclaimStep's pace (0: the usual one)
    int mReclaimHolds = 0;           // open ReclaimHolds: no reclaim runs while any is
    // While set (OperatorLimit), an operator outside the set is invalidaccess: the PDF reader runs a
    // document's font and CMap programs so, which build a font or a CMap and nothing else.
    const AllowedOperators* mAllowed = nullptr;
    bool mFailed = false;
    bool mErrorReportPrinted = false;
    std::string mErrorText;
};

// Defers collections for its lifetime; the one due runs at the first poll after the last hold ends.
// The PDF reader holds one while it reads an object: whoever asked for the object may hold objects it
// has just made (a copy half built, a dictionary not yet stored) in C++ locals no root reaches, and
// reading an object runs the execution loop, whose poll would collect them. A read is bounded by its
// object's text, so what it defers is small.
class ReclaimHold {
public:
    explicit ReclaimHold(Interpreter& ioInterp) : mInterp(ioInterp) { ++mInterp.mReclaimHolds; }
    ~ReclaimHold() {
        if (--mInterp.mReclaimHolds == 0) mInterp.mPoll = Interpreter::kPollForce;
    }
    ReclaimHold(const ReclaimHold&) = delete;
    ReclaimHold& operator=(const ReclaimHold&) = delete;

private:
    Interpreter& mInterp;
};

// Limits the operators the interpreter calls to a set for its lifetime (limits nest: the innermost
// holds). The set outlives the limit.
class OperatorLimit {
public:
    OperatorLimit(Interpreter& ioInterp, const AllowedOperators& inAllowed) : mInterp(ioInterp), mPrevious(ioInterp.mAllowed) {
        ioInterp.mAllowed = &inAllowed;
    }
    ~OperatorLimit() { mInterp.mAllowed = mPrevious; }
    OperatorLimit(const OperatorLimit&) = delete;
    OperatorLimit& operator=(const OperatorLimit&) = delete;

private:
    Interpreter& mInterp;
    const AllowedOperators* mPrevious;
};

// Registers a save hook with the interpreter for the guard's lifetime.
class QPS_EXPORT SaveHookGuard {
public:
    SaveHookGuard(Interpreter& ioInterp, SaveHook& ioHook);
    ~SaveHookGuard();
    SaveHookGuard(const SaveHookGuard&) = delete;
    SaveHookGuard& operator=(const SaveHookGuard&) = delete;

private:
    Interpreter& mInterp;
    SaveHook& mHook;
};
