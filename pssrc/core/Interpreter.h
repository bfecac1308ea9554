// The execution engine of one context: the execution stack and loop, operator calls, the dictionary
// stack with its name cache, the system dictionaries and the PostScript error protocol.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "pssrc/core/ObjStack.h"
#include "pssrc/core/PSObject.h"
#include "pssrc/base/PSCEExport.h"

class StackCursor;
class PSContext;
struct OpEntry;
enum class OpInline : uint8_t;

// Members of the hot path: kept out of the exported interface so the compiler may inline them.
#define MV_INTERP_HOT __attribute__((visibility("hidden")))

// Well-known dictionaries and procedures of a context.
enum class WellKnown { SystemDict, GlobalDict, UserDict, ErrorDict, StatusDict, InternalDict, DollarError,
                       UserHandleError, BuiltinHandleError, Count };

// Ownership: made by and owned by its PSContext, whose stacks and VMs it uses; one thread at a time
// (requestStop excepted).
// Unwinding: errors do not unwind by themselves. raiseError schedules the errordict procedure, which
// records $error and executes `stop`; `stop` and `exit` pop the execution stack to their mark. When
// the mark lies below the running level of the execution loop (a nested execute), the level is left
// by a C++ exception and the loop below continues the unwinding. A job that must end at once (a fatal
// report, a deadline passed twice) leaves every level the same way.
class QPS_EXPORT Interpreter {
public:
    static constexpr int kMaxLevels = 30;
    static constexpr int kMaxDictStack = 19;
    static constexpr int32_t kExecStackLimit = 100'000;
    // The loop polls (deadline, reclaim, stop requests) once per 2^14 passes; this count makes the next
    // pass poll.
    static constexpr uint32_t kPollForce = (1u << 14) - 1;

    explicit Interpreter(PSContext& inContext);
    ~Interpreter();
    Interpreter(const Interpreter&) = delete;
    Interpreter& operator=(const Interpreter&) = delete;

    PSContext& context() { return mContext; }
    ObjStack& operands() { return mOperands; }
    ObjStack& execStack() { return mExec; }
    ObjStack& dictStack() { return mDicts; }

    // --- running -----------------------------------------------------------------------------
    // Runs the execution stack down to inTarget entries (negative: the current depth); 0, or 1 when
    // the level was aborted (the job ended).
    int execLoop(int32_t inTarget);
    // Pushes the object and runs it; true when the execution stack is back at its former depth.
    bool execute(const PSObject& inObject);
    // Runs the text as a program (copied into a string in VM, scanned as it runs).
    bool runString(const char* inText, int64_t inLength);
    // Pops execution-stack entries down to the nearest mark of the code (0 exit, 1 stop).
    void unwind(int inCode);
    // Ends every level of the loop at once; the exec stack is emptied.
    [[noreturn]] void abortJob();
    // Ends the innermost running level at once (its execLoop returns 1); its entries stay on the
    // execution stack, so that a job paused at a page goes on at the next execLoop.
    [[noreturn]] void abortLevel();
    bool running() const { return mLevel > 0; }
    // Asks the innermost running level to end at the loop's next poll; does nothing while no level
    // runs. Safe from any thread: a host stops a job from another thread than the one running it.
    void requestStop() {
        RunState theRunning = RunState::Running;
        mRunState.compare_exchange_strong(theRunning, RunState::StopRequested, std::memory_order_relaxed);
    }
    // Polled by long work in C++ (fills, strokes) inside an operator: a stop request ends the running
    // level as the loop's poll does; past the deadline it throws PSException{timeout}.
    void pollLongWork();
    // Whether the last job ended through an unhandled error (its report is in errorText()).
    bool failed() const { return mFailed; }
    const std::string& errorText() const { return mErrorText; }
    void setErrorText(const std::string& inText) { mErrorText = inText; mFailed = true; }
    // Clears the failure state before a new job.
    void beginJob();

    // --- operators ---------------------------------------------------------------------------
    PSObject& operand(int inIndex) { return mArgs[inIndex]; }
    int poppedCount() const { return mPopped; }
    const PSObject& currentOperator() const { return mCurrentOp; }
    // Calls an operator object (its entry already off the execution stack).
    MV_INTERP_HOT void callOperator(const PSObject& inOperator);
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
    // Pops every dictionary above the permanent ones.
    void clearDictStack();
    int permanentDicts() const { return 3; }
    // Forgets every cached name value (after restore).
    void clearNameCache();
    // Defines every operator whose flags hold all bits of the mask into the dictionary.
    PSError defineOperators(PSObject& ioDict, uint32_t inMask);
    const PSObject& wellKnown(WellKnown inWhich) const { return mWellKnown[static_cast<int>(inWhich)]; }
    void setWellKnown(WellKnown inWhich, const PSObject& inObject) { mWellKnown[static_cast<int>(inWhich)] = inObject; }

    // Marks the execution stack and the well-known objects for VM reclaim.
    void markRoots();

    // The state of rand, srand and rrand.
    uint32_t& randomSeed() { return mRandomSeed; }

    // --- object format ---------------------------------------------------------------------
    // Stores the binary object format (0 to 4) as the user parameter and selects the scanner's
    // character classes: with a non-zero format the bytes 128-159 start binary tokens, with 0 they are
    // regular characters. Binary tokens are read from creation until a format of 0 is set.
    void setObjectFormat(int inFormat);
    // The character classes the scanner uses now.
    const uint16_t* charClasses() const { return mCharClasses; }

    // --- save and restore --------------------------------------------------------------------
    PSError save(PSObject& outSave);
    PSError restore(const PSObject& inSave);

private:
    // Whether a level runs and whether a stop was asked for: the one field another thread touches.
    enum class RunState : uint8_t { Idle, Running, StopRequested };
    struct Level {
        int32_t base;
    };
    void initSystemDicts();
    // The hot loop of one level.
    MV_INTERP_HOT void run(int32_t inBase);
    MV_INTERP_HOT void runProcedure(int32_t inBase);
    MV_INTERP_HOT void runOperator(const PSObject& inOperator);
    MV_INTERP_HOT void execPending(const PSObject& inElement);
    MV_INTERP_HOT bool runConditional(OpInline inKind);
    MV_INTERP_HOT bool tryInline(const PSObject& inOperator, OpInline inKind);
    // Whether an inlined operator may allocate (save a block for restore, grow a dictionary): not where
    // a failure could not be reported as the operator's.
    enum class InlineMemory { None, Allowed };
    MV_INTERP_HOT bool runInline(OpInline inKind, InlineMemory inMemory, StackCursor& ioOperands);
    MV_INTERP_HOT void execName(const PSObject& inName);
    MV_INTERP_HOT void execElement(const PSObject& inElement);
    MV_INTERP_HOT void execToken(PSObject& ioToken);
    MV_INTERP_HOT void execControl(PSObject& ioControl);
    // The rounds execControl leaves to the general way (kept apart so that its short way stays light).
    MV_INTERP_HOT __attribute__((noinline)) void execControlRound(PSObject& ioControl);
    MV_INTERP_HOT void execOperatorWithSpec(const OpEntry& inEntry);
    // Polled with the deadline: reclaims unreachable VM storage once enough has been allocated since
    // the last time.
    void pollDeadline();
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
    PSObject mArgs[10];
    int mPopped = 0;
    PSObject mWellKnown[static_cast<int>(WellKnown::Count)];
    uint32_t mPoll = 0;
    uint32_t mRandomSeed = 1;
    int mTimeouts = 0;
    std::atomic<RunState> mRunState{RunState::Idle};
    int64_t mReclaimAt = INT64_MAX;  // the job's memory use at which the next reclaim runs
    bool mFailed = false;
    std::string mErrorText;
};
