/*
 * Runs PostScript objects from an execution stack: run looks at the top entry, takes its next
 * element or token, and pushes an operand, calls an operator or pushes more work. An error pushes
 * its handler procedure, which the same loop then runs. A call through execute nests another
 * execLoop level, and C++ exceptions carry an unwinding or the job's end across the levels. Name
 * lookups go through a value cached in the name record, which the dictionary methods must update
 * or clear whenever the dictionary stack or its contents change.
 */
#include "pssrc/Interp/Interpreter.h"

#include <cstring>
#include <memory>

#include "pssrc/Interp/ExtObject.h"
#include "pssrc/Interp/Operator.h"
#include "pssrc/Interp/PSContext.h"
#include "pssrc/Interp/StringDataSource.h"

namespace {

// The deadline is looked at once per this many passes of the loop.
constexpr uint32_t kDeadlinePoll = 1u << 14;

// Mark kinds on the execution stack.
constexpr int32_t kLoopMark = 0;
// Reached in normal running, this mark pushes false; reached by unwind, it pushes true.
constexpr int32_t kStopMark = 1;
// Reached either way, this mark calls end, so the dictionary begun with it comes off the
// dictionary stack.
constexpr int32_t kBeginMark = 4;

// Leaves the running levels of the loop: Unwind continues the unwinding one level down, JobEnd ends
// every level.
struct UnwindSignal {
    int code;
    bool resume;  // false: the level that throws ran out; true: the level that catches goes on popping
};
// Carries no data: the code here that calls abortJob sets the error text first.
struct JobEndSignal {};

// A program text owned by its stream.
struct TextHolder {
    std::string text;
};
// TextHolder has to be the first base. Bases are constructed in this order, so text is complete
// before StringDataSource receives a pointer into it.
class OwnedTextSource : private TextHolder, public StringDataSource {
public:
    OwnedTextSource(PSContext& inContext, std::string inText)
        : TextHolder{std::move(inText)},
          StringDataSource(inContext, reinterpret_cast<const uint8_t*>(text.data()), text.size(), StreamMode::Read,
                           ExtLink::No) {}
};

}  // namespace

Interpreter::Interpreter(PSContext& inContext)
    : mContext(inContext), mOperands(inContext.operands()), mDicts(inContext.dictionaries()) {
    mExec.init(inContext.memory(), "Execution", mExecInline, 200, kExecStackLimit);
    initSystemDicts();
}

Interpreter::~Interpreter() = default;


// Resetting mTimeouts gives each job one timeout that goes through the error protocol before a
// further one ends it.
void Interpreter::beginJob() {
    mFailed = false;
    mErrorText.clear();
    mTimeouts = 0;
    mContext.restartDeadline();
}

// --- the loop --------------------------------------------------------------------------------------
int Interpreter::execLoop(int32_t inTarget) {
    if (inTarget < 0) inTarget = mExec.depth();
    // Tested before mLevel goes up, so the index into mLevels stays below kMaxLevels and there is
    // no level to take back.
    if (mLevel + 1 >= kMaxLevels) {
        mContext.message("Exceeded execute recursion limit of %d", kMaxLevels);
        setErrorText(mContext.lastMessage());
        abortJob();
    }
    ++mLevel;
    mLevels[mLevel].base = inTarget;
    // Lowers mLevel however the function is left, by return or by exception. unwind reads the base
    // of mLevels[mLevel], so the number must match the running level.
    struct LevelGuard {
        int& level;
        ~LevelGuard() { --level; }
    } theGuard{mLevel};
    // The code of an unwinding still to be done, or -1 for none. It is carried out inside the try,
    // so that the signal unwind throws when it runs out of entries is caught by this same level.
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
            // With resume set, a nested level ran out of entries, and the next pass goes on
            // popping this level's own.
            if (theSignal.resume) {
                thePending = theSignal.code;
                continue;
            }
            // There is no level below to continue in, so no mark takes the unwinding: everything
            // left is dropped and the call returns normally.
            if (mLevel == 1) {
                mExec.clear();
                return 0;
            }
            thePending = theSignal.code;
        } catch (const JobEndSignal&) {
            // A nested level just passes the signal on; level 1 clears the execution stack and
            // reports the end with 1.
            if (mLevel > 1) throw;
            mExec.clear();
            return 1;
        } catch (const PSException& theError) {
            // This puts the handler on the execution stack, and the next pass runs it ahead of
            // what was interrupted.
            raiseError(theError.code, &mCurrentOp);
            continue;
        }
        // This level ran out while unwinding: the level below goes on.
        throw UnwindSignal{thePending, true};
    }
}

// The depth before the push is the target, so the loop ends once the object and whatever it put
// above itself are gone, and the entries that were there before stay.
bool Interpreter::execute(const PSObject& inObject) {
    const int32_t theDepth = mExec.depth();
    if (!mExec.push(inObject)) return true;
    execLoop(theDepth);
    return mExec.depth() == theDepth;
}

// A negative length means zero-terminated text. The length is charged before the copy is made, so
// a refusal is reported as VMerror before any of the text runs.
bool Interpreter::runString(const char* inText, int64_t inLength) {
    const size_t theLength = inLength < 0 ? std::strlen(inText) : static_cast<size_t>(inLength);
    std::unique_ptr<OwnedTextSource> theSource;
    try {
        mContext.memory().charge(theLength);
        theSource = std::make_unique<OwnedTextSource>(mContext, std::string(inText, theLength));
    } catch (const PSException&) {
        setErrorText("/VMerror in --runString--");
        return false;
    }
    // theSource keeps the stream until this function returns, so it outlives the token that refers
    // to it during execute.
    const bool theResult = execute(PSObject::makeToken(theSource.get()));
    mContext.memory().release(theLength);
    return theResult;
}

void Interpreter::abortJob() { throw JobEndSignal{}; }

void Interpreter::pollDeadline() {
    try {
        mContext.checkDeadline();
    } catch (const PSException& theError) {
        // The first time the job hears of it through the error protocol; a job that goes on anyway
        // (a stopped context catching it) ends at the next poll.
        if (mTimeouts++ > 0) {
            // With no current operator the message names exec.
            setErrorText("/timeout in --" + std::string(mCurrentOp.isNull() ? "exec" : opEntryOf(mCurrentOp).name) + "--");
            abortJob();
        }
        raiseError(theError.code, &mCurrentOp);
    }
}

// Works until the stack is back at inBase. An array entry is advanced or popped before its element
// runs, so whatever the element pushes lies above an entry that already points at the next one.
void Interpreter::run(int32_t inBase) {
    ObjStack& theOperands = mOperands;
    while (mExec.depth() > inBase) {
        // Looks at the clock once in 16384 counts. This comes before theTop is taken, because a
        // timeout can push a handler and so change the top entry.
        if (++mPoll % kDeadlinePoll == 0) pollDeadline();
        PSObject& theTop = mExec.top();
        if (!theTop.isExec()) {
            // Copied before the pop, because theTop refers to the slot being given up.
            const PSObject theObject = theTop;
            mExec.pop();
            if (!theOperands.push(theObject)) raiseError(PSError::stackoverflow, &theObject);
            continue;
        }
        switch (theTop.type()) {
        case OT_ARRAY: runProcedure(); break;
        case OT_PACKEDARRAY: {
            if (theTop.mLen == 0) {
                mExec.pop();
                break;
            }
            PSObject theElement;
            // unpack decodes one element and returns where the next one starts; mLen counts the
            // elements still to run.
            const uint8_t* theNext = theElement.unpack(theTop.mValue.bytes);
            if (--theTop.mLen == 0) {
                // The array is gone before its last element runs, so a procedure that ends by
                // calling itself does not deepen the execution stack.
                mExec.pop();
            } else {
                // The offset and the flag record that the pointer has moved on from the array's
                // first element.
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
            // Popped before the call, so an operator that works on the execution stack finds its
            // caller's entry on top.
            mExec.pop();
            callOperator(theOperator);
            break;
        }
        case OT_STRING: {
            // The string is replaced in its own slot by a stream over it, and the next pass scans
            // tokens from that stream.
            auto* theSource = new StringDataSource(mContext, theTop, StreamMode::Read, ExtLink::Yes);
            theTop = PSObject::makeToken(theSource);
            break;
        }
        case OT_TOKEN:
        case OT_FILE: execToken(theTop); break;
        case OT_MARK: {
            const int32_t theKind = theTop.mValue.i;
            mExec.pop();
            if (theKind == kStopMark) {
                // Getting here means that the code above the mark ended by itself. A loop mark
                // needs nothing beyond the pop.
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
        case OT_REPEATCTL: execControl(theTop); break;
        case OT_NULL: mExec.pop(); break;
        default: {
            const PSObject theObject = theTop;
            mExec.pop();
            if (!theOperands.push(theObject)) raiseError(PSError::stackoverflow, &theObject);
            break;
        }
        }
    }
}

// In {1 2 add}, 1 and 2 go straight to the operand stack while mLen falls from 3 to 1; add brings
// it to 0, so the procedure is popped before add runs.
void Interpreter::runProcedure() {
    // Runs the elements in place while they leave the execution stack alone; anything that pushes,
    // pops or replaces entries hands control back to the main loop.
    for (;;) {
        PSObject& theTop = mExec.top();
        if (theTop.mLen == 0) {
            mExec.pop();
            return;
        }
        const PSObject theElement = *theTop.mValue.elems;
        if (--theTop.mLen == 0) {
            mExec.pop();  // the last element runs as a tail call
            execElement(theElement);
            return;
        }
        ++theTop.mValue.elems;
        theTop.mOffset += sizeof(PSObject);
        theTop.mFlags |= kObjInterior;
        // Literals and nested procedures touch the operand stack alone, so theTop is still the
        // same entry and the checks further down can be skipped.
        if (!theElement.isExec() || theElement.type() == OT_ARRAY || theElement.type() == OT_PACKEDARRAY) {
            if (!mOperands.push(theElement)) {
                raiseError(PSError::stackoverflow, &theElement);
                // The error handler may now be on top of the execution stack, so this loop must
                // not go on with the old procedure.
                return;
            }
            continue;
        }
        const int32_t theDepth = mExec.depth();
        const PSObject* theNext = theTop.mValue.elems;
        execElement(theElement);
        // An equal depth is not enough, since the element may have popped this entry and pushed
        // another. The unchanged element pointer and the type show that it is still this
        // procedure.
        if (mExec.depth() != theDepth || mExec.top().mValue.elems != theNext || mExec.top().type() != OT_ARRAY) return;
        // A long procedure stays in this loop without passing the poll in run, so it counts here
        // too. The return is needed because pollDeadline may have pushed a handler.
        if (++mPoll % kDeadlinePoll == 0) {
            pollDeadline();
            return;
        }
    }
}

// Runs an element taken from a procedure or a token stream. A procedure met here becomes an
// operand, whereas execName runs one that it finds as a name's value; so in {true {2} if} the
// inner {2} waits on the operand stack for if.
void Interpreter::execElement(const PSObject& inElement) {
    if (!inElement.isExec()) {
        if (!mOperands.push(inElement)) raiseError(PSError::stackoverflow, &inElement);
        return;
    }
    switch (inElement.type()) {
    case OT_NAME: execName(inElement); return;
    case OT_OPERATOR:
    case OT_DIRECTOP: callOperator(inElement); return;
    case OT_ARRAY:
    case OT_PACKEDARRAY:
        // A procedure inside a procedure is data.
        if (!mOperands.push(inElement)) raiseError(PSError::stackoverflow, &inElement);
        return;
    case OT_NULL: return;
    default:
        // Other executable types, such as strings and files, wait on the execution stack for run
        // to open them.
        if (!mExec.push(inElement)) raiseError(PSError::execstackoverflow, &inElement);
        return;
    }
}

void Interpreter::execName(const PSObject& inName) {
    // A cached value saves the dictionary search. Null means not cached, so a name whose value is
    // the null object is searched for each time.
    PSObject theValue = inName.mValue.name->mCached;
    if (theValue.isNull() && lookup(inName, theValue) != PSError::noerror) {
        raiseError(PSError::undefined, &inName);
        return;
    }
    if (!theValue.isExec()) {
        if (!mOperands.push(theValue)) raiseError(PSError::stackoverflow, &inName);
        return;
    }
    switch (theValue.type()) {
    case OT_OPERATOR:
    case OT_DIRECTOP: callOperator(theValue); return;
    case OT_NULL: return;
    case OT_ARRAY:
    case OT_PACKEDARRAY:
        // An empty procedure has nothing to run, so it is not pushed at all.
        if (theValue.mLen == 0) return;
        [[fallthrough]];
    default:
        if (!mExec.push(theValue)) raiseError(PSError::execstackoverflow, &inName);
        return;
    }
}

// Takes one token and leaves the stream on the execution stack, so work that the token pushes runs
// first and scanning resumes after it.
void Interpreter::execToken(PSObject& ioToken) {
    PSObject theObject;
    bool theExecute = false;
    const PSError theError = ioToken.nextToken(theObject, theExecute);
    if (theError != PSError::noerror) {
        // Copied because ioToken refers to the slot that is popped next. The pop must come before
        // raiseError, or it would remove the handler instead of the stream.
        const PSObject theToken = ioToken;
        mExec.pop();
        raiseError(theError, &theToken);
        return;
    }
    // A null, non-executable object together with mLen at 1 marks the end of the stream; a null
    // with another mLen goes on as an ordinary operand.
    if (ioToken.mLen == 1 && theObject.isNull() && !theExecute) {
        mExec.pop();
        return;
    }
    if (theExecute && theObject.isExec()) {
        execElement(theObject);
    } else if (!mOperands.push(theObject)) {
        raiseError(PSError::stackoverflow, &theObject);
    }
}

// --- operators -------------------------------------------------------------------------------------
void Interpreter::callOperator(const PSObject& inOperator) {
    // Remembered for error reports: execLoop, pollDeadline and execOperatorWithSpec take the
    // failing operator from here.
    mCurrentOp = inOperator;
    const OpEntry& theEntry = opEntryOf(inOperator);
    // An entry with a spec has its operands checked and popped before its handler runs; without
    // one the handler deals with the operand stack itself.
    if (theEntry.spec) {
        execOperatorWithSpec(theEntry);
        return;
    }
    mPopped = 0;
    PSError theError;
    // A handler may return its error or throw it, and both end in raiseError. The unwinding and
    // job-end signals are other types and pass through to execLoop.
    try {
        theError = theEntry.handler(*this, theEntry.subCode);
    } catch (const PSException& theException) {
        theError = theException.code;
    }
    if (theError != PSError::noerror) raiseError(theError, &inOperator);
}

// Checks the operands in place and pops them only when count and types fit, so a failed check
// leaves the operand stack untouched. mArgs[0] is the former top. mArgs and mPopped are shared by
// all operators, so a handler has to take its arguments before it runs other code through execute.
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
            // OT_NULL in the spec accepts any type.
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
        // On failure the loop below restores the order: for operands 7 3, mArgs holds 3 and then
        // 7, and 7 is pushed before 3.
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
    // Without an object the top execution entry stands in for it. The handler is pushed here but
    // not run, so callers must get back to the loop without touching the execution stack further.
    const PSObject theObject = inObject ? *inObject : (mExec.depth() > 0 ? mExec.top() : PSObject());
    PSObject theName;
    PSObject theProcedure;
    if (!theName.makeName(mContext, psErrorName(inError), TextStorage::Static) ||
        wellKnown(WellKnown::ErrorDict).dictGet(theName, theProcedure) != PSError::noerror) {
        // With no procedure for this error in errordict, nothing is pushed and running goes on.
        return;
    }
    // The result is not tested: on a full operand stack, as in a stackoverflow, the object is left
    // out and the handler still runs.
    mOperands.push(theObject);
    if (!mExec.push(theProcedure)) {
        // No room to run the handler: the job cannot go on.
        setErrorText(std::string("/") + psErrorName(inError) + " (execution stack full)");
        abortJob();
    }
}

// Pops entries down to the nearest mark of kind inCode. With a stop mark, a procedure, a loop mark
// and another procedure on the stack, code 1 removes all four, passing the loop mark because its
// kind is 0, and then pushes true.
void Interpreter::unwind(int inCode) {
    if (mLevel == 0) return;
    for (;;) {
        // The base is tested before each pop, so entries of the level below stay for that level to
        // unwind.
        if (mExec.depth() <= mLevels[mLevel].base) throw UnwindSignal{inCode, false};
        const PSObject theEntry = mExec.top();
        mExec.pop();
        if (theEntry.type() == OT_MARK) {
            // Dictionaries begun inside the abandoned code come off on the way; otherwise they
            // would go on hiding the definitions beneath them.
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
    // top(0) is the newest dictionary, so its definitions hide those further down.
    for (int32_t i = 0; i < theDicts.depth(); ++i) {
        if (theDicts.top(i).dictGet(inKey, outValue) == PSError::noerror) {
            // The rule for mCached: it is null or the value that a search from the top would find
            // now.
            if (inKey.type() == OT_NAME) inKey.mValue.name->mCached = outValue;
            return PSError::noerror;
        }
    }
    return PSError::undefined;
}

// Writes to the top dictionary, which hides all the others, so the new value can go straight into
// the cache. A string key becomes a name first, so (x) and /x reach the same entry.
PSError Interpreter::def(const PSObject& inKey, const PSObject& inValue) {
    PSObject theKey = inKey.type() == OT_STRING ? PSObject::nameFromString(mContext, inKey) : inKey;
    PSObject& theDict = mContext.dictionaries().top();
    if (!theDict.checkAccess(Access::Unlimited)) return PSError::invalidaccess;
    const PSError theError = theDict.dictPut(mContext, theKey, inValue);
    if (theError == PSError::noerror && theKey.type() == OT_NAME) theKey.mValue.name->mCached = inValue;
    return theError;
}

// Replaces the value in the topmost dictionary that has the key, and uses def when none has it.
// With x defined in the middle one of three dictionaries, that one changes and the top one stays
// as it is. Since no dictionary above holds the key, the value can be cached.
PSError Interpreter::store(const PSObject& inKey, const PSObject& inValue) {
    PSObject theKey = inKey.type() == OT_STRING ? PSObject::nameFromString(mContext, inKey) : inKey;
    ObjStack& theDicts = mContext.dictionaries();
    for (int32_t i = 0; i < theDicts.depth(); ++i) {
        PSObject theOld;
        PSObject& theDict = theDicts.top(i);
        if (theDict.dictGet(theKey, theOld) != PSError::noerror) continue;
        if (!theDict.checkAccess(Access::Unlimited)) return PSError::invalidaccess;
        const PSError theError = theDict.dictPut(mContext, theKey, inValue);
        if (theError == PSError::noerror && theKey.type() == OT_NAME) theKey.mValue.name->mCached = inValue;
        return theError;
    }
    return def(theKey, inValue);
}

PSError Interpreter::undefKey(PSObject& ioDict, const PSObject& inKey) {
    if (!ioDict.checkAccess(Access::Unlimited)) return PSError::invalidaccess;
    const PSError theError = ioDict.dictUndef(mContext, inKey);
    // Cleared and not replaced, since a dictionary further down may still define the key.
    if (inKey.type() == OT_NAME) inKey.mValue.name->mCached.clear();
    return theError;
}

PSError Interpreter::dictPut(PSObject& ioDict, const PSObject& inKey, const PSObject& inValue) {
    if (!ioDict.checkAccess(Access::Unlimited)) return PSError::invalidaccess;
    PSObject theKey = inKey.type() == OT_STRING ? PSObject::nameFromString(mContext, inKey) : inKey;
    // ioDict may be off the dictionary stack or hidden by another dictionary, so the new value
    // cannot be cached; clearing makes the next lookup search.
    if (theKey.type() == OT_NAME) theKey.mValue.name->mCached.clear();
    return ioDict.dictPut(mContext, theKey, inValue);
}

// begin and end call this because the names in the dictionary change meaning when it is pushed or
// popped. Other names keep their cached values, which stay right. The cost grows with the size of
// the dictionary.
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
    // The permanent dictionaries at the bottom stay, and clearDictStack relies on this refusal to
    // end its loop.
    if (theDicts.depth() <= permanentDicts()) return PSError::dictstackunderflow;
    const PSObject theDict = theDicts.top();
    theDicts.pop();
    forgetKeys(theDict);
    return PSError::noerror;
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

// --- save and restore ------------------------------------------------------------------------------
PSError Interpreter::save(PSObject& outSave) {
    VMemory& theVM = mContext.localVM();
    if (!theVM.save()) return PSError::limitcheck;
    // The save object carries the number of the level just made, which restore checks and steps
    // back from.
    outSave = PSObject::makeSave(theVM.topLevel());
    return PSError::noerror;
}

// All checks come before the memory is touched, so a refused restore changes nothing. With
// topLevel at 2, restoring save 1 goes back to level 0 and undoes both saves; a number above
// topLevel is refused because no such level exists.
PSError Interpreter::restore(const PSObject& inSave) {
    VMemory& theVM = mContext.localVM();
    const int theLevel = inSave.mValue.i - 1;
    if (inSave.mValue.i < 1 || inSave.mValue.i > theVM.topLevel()) return PSError::invalidrestore;
    for (const ObjStack* theStack : {&mOperands, &mExec, &mContext.dictionaries()}) {
        if (const PSError theError = theStack->checkRestore(theLevel); theError != PSError::noerror) return theError;
    }
    // A stream being run that the restore would delete (an executable string begun after the save).
    for (int32_t i = 0; i < mExec.depth(); ++i) {
        const PSObject& theEntry = mExec.at(i);
        if ((theEntry.type() == OT_TOKEN || theEntry.type() == OT_FILE) && theEntry.mValue.ext &&
            (theEntry.mValue.ext->flags() & kExtLinked) && theEntry.mValue.ext->level() > theLevel) {
            return PSError::invalidrestore;
        }
    }
    theVM.restore(theLevel);
    // Cached values may refer to definitions or objects that the restore has just undone.
    clearNameCache();
    return PSError::noerror;
}

// The execution stack is a root because running procedures and streams may be referred to from
// nowhere else.
void Interpreter::markRoots() {
    mExec.markAll(mContext);
    for (const PSObject& theObject : mWellKnown) theObject.mark(mContext, 1);
}

// --- the system dictionaries -----------------------------------------------------------------------
PSError Interpreter::defineOperators(PSObject& ioDict, uint32_t inMask) {
    const OperatorTable& theTable = OperatorTable::instance();
    for (int32_t i = 0; i < theTable.size(); ++i) {
        // Each bit of the mask must be set in the flags: mask 2 takes an operator with flags 6 but
        // not one with flags 4. An operator can therefore enter several dictionaries, and mask 0
        // takes none.
        if (inMask == 0 || (theTable[i].flags & inMask) != inMask) continue;
        PSObject theKey;
        if (!theKey.makeName(mContext, theTable[i].name, TextStorage::Static)) return PSError::VMerror;
        if (const PSError theError = ioDict.dictPut(mContext, theKey, theTable.object(i)); theError != PSError::noerror)
            return theError;
    }
    return PSError::noerror;
}

// The dictionaries are created, filled, registered as well-known objects and then stacked.
// setGlobalAllocation applies to whatever is created after it, so moving a line across one of its
// calls changes where that object is kept.
void Interpreter::initSystemDicts() {
    const auto theNewDict = [this](int32_t inCapacity, const char* inTag) {
        PSObject theDict;
        PSObject::newDict(mContext, inCapacity, theDict, inTag);
        return theDict;
    };
    const auto thePut = [this](PSObject& ioDict, const char* inKey, const PSObject& inValue) {
        ioDict.dictPutByName(mContext, inKey, inValue, true);
    };
    mContext.setGlobalAllocation(true);
    PSObject theSystemDict = theNewDict(300, "systemdict");
    mContext.setGlobalAllocation(false);
    PSObject theDollarError = theNewDict(20, "$error");
    PSObject theErrorDict = theNewDict(40, "errordict");
    PSObject theUserDict = theNewDict(200, "userdict");
    PSObject theStatusDict = theNewDict(40, "statusdict");
    PSObject theInternalDict = theNewDict(20, "_internaldict");
    defineOperators(theInternalDict, kOpInternalDict);
    defineOperators(theStatusDict, kOpStatusDict);
    mContext.setGlobalAllocation(true);
    defineOperators(theSystemDict, kOpSystemDict);
    // systemdict holds itself, so that programs can reach it by name.
    thePut(theSystemDict, "systemdict", theSystemDict);
    thePut(theSystemDict, "statusdict", theStatusDict);
    thePut(theSystemDict, "languagelevel", PSObject::makeInt(3));
    thePut(theSystemDict, "version", PSObject::newStringFrom(mContext, "3010", -1));
    PSObject theGlobalDict = theNewDict(20, "globaldict");
    thePut(theSystemDict, "globaldict", theGlobalDict);
    thePut(theSystemDict, "shareddict", theGlobalDict);
    defineOperators(theErrorDict, kOpErrorDict);
    PSObject theBuiltin;
    // This can be read only after defineOperators has filled errordict. The built-in and the user
    // slot start out with the same handler.
    theErrorDict.dictGetByName(mContext, "handleerror", theBuiltin);
    setWellKnown(WellKnown::BuiltinHandleError, theBuiltin);
    setWellKnown(WellKnown::UserHandleError, theBuiltin);
    thePut(theSystemDict, "$error", theDollarError);
    thePut(theSystemDict, "errordict", theErrorDict);
    thePut(theSystemDict, "userdict", theUserDict);
    thePut(theSystemDict, "true", PSObject::makeBool(true));
    thePut(theSystemDict, "false", PSObject::makeBool(false));
    thePut(theSystemDict, "revision", PSObject::makeInt(1));
    thePut(theSystemDict, "serialnumber", PSObject::makeInt(0));
    thePut(theSystemDict, "product", PSObject::newStringFrom(mContext, "Morvellan6", -1));
    thePut(theStatusDict, "revision", PSObject::makeInt(1));
    thePut(theStatusDict, "serialnumber", PSObject::makeInt(0));
    thePut(theStatusDict, "product", PSObject::newStringFrom(mContext, "Morvellan6", -1));
    mContext.setGlobalAllocation(false);
    setWellKnown(WellKnown::SystemDict, theSystemDict);
    setWellKnown(WellKnown::GlobalDict, theGlobalDict);
    setWellKnown(WellKnown::UserDict, theUserDict);
    setWellKnown(WellKnown::ErrorDict, theErrorDict);
    setWellKnown(WellKnown::StatusDict, theStatusDict);
    setWellKnown(WellKnown::InternalDict, theInternalDict);
    setWellKnown(WellKnown::DollarError, theDollarError);
    ObjStack& theDicts = mContext.dictionaries();
    theDicts.clear();
    // Pushed from the bottom up: userdict ends on top, so def writes there and lookups search it
    // before globaldict and systemdict.
    theDicts.push(theSystemDict);
    theDicts.push(theGlobalDict);
    theDicts.push(theUserDict);
}
