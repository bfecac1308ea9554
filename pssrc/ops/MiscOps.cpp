// The few miscellaneous and VM operators the core needs: writing to the standard output, type,
// the clocks, save and restore.
#include <chrono>
#include <ctime>

#include "pssrc/core/CPSStream.h"
#include "pssrc/ops/OperatorSupport.h"

namespace {

// = (0), == (1), print (2), stack (3), flush (4).
PSError opWrite(Interpreter& ioInterp, int inSubCode) {
    CPSStream& theOut = ioInterp.context().stdoutStream();
    ObjStack& theOperands = ioInterp.operands();
    if (inSubCode == 3) {
        theOperands.printAll(theOut, kPrintText);
        return PSError::noerror;
    }
    if (inSubCode == 4) return PSError::noerror;
    if (theOperands.depth() < 1) return PSError::stackunderflow;
    const PSObject& theTop = theOperands.top();
    if (inSubCode == 2) {
        if (theTop.type() != OT_STRING) return PSError::typecheck;
        if (!theTop.checkAccess(Access::ReadOnly)) return PSError::invalidaccess;
        theOut.write(theTop.mValue.bytes, theTop.mLen);
    } else {
        theTop.print(theOut, inSubCode == 0 ? kPrintText : kPrintReport);
        theOut.putc('\n');
    }
    theOperands.pop();
    return PSError::noerror;
}

PSError opType(Interpreter& ioInterp, int) {
    ObjStack& theOperands = ioInterp.operands();
    if (theOperands.depth() < 1) return PSError::stackunderflow;
    theOperands.top() = theOperands.top().typeName(ioInterp.context());
    return PSError::noerror;
}

// usertime (0: the calling thread's processor time) and realtime (1), in milliseconds.
PSError opClock(Interpreter& ioInterp, int inSubCode) {
    int64_t theMilliseconds;
    if (inSubCode == 0) {
        timespec theTime{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &theTime);
        theMilliseconds = int64_t{theTime.tv_sec} * 1000 + theTime.tv_nsec / 1'000'000;
    } else {
        theMilliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::system_clock::now().time_since_epoch()).count();
    }
    MV_PUSH(ioInterp, PSObject::makeInt(static_cast<int32_t>(theMilliseconds & 0x7FFFFFFF)));
    return PSError::noerror;
}

PSError opSave(Interpreter& ioInterp, int) {
    PSObject theSave;
    if (const PSError theError = ioInterp.save(theSave); theError != PSError::noerror) return theError;
    MV_PUSH(ioInterp, theSave);
    return PSError::noerror;
}

PSError opRestore(Interpreter& ioInterp, int) { return ioInterp.restore(ioInterp.operand(0)); }

// setglobal (0), currentglobal (1).
PSError opGlobal(Interpreter& ioInterp, int inSubCode) {
    ObjStack& theOperands = ioInterp.operands();
    if (inSubCode == 1) return theOperands.pushBool(ioInterp.context().globalAllocation()) ? PSError::noerror : PSError::stackoverflow;
    if (theOperands.depth() < 1) return PSError::stackunderflow;
    if (!theOperands.top().isBool()) return PSError::typecheck;
    ioInterp.context().setGlobalAllocation(theOperands.top().mValue.i != 0);
    theOperands.pop();
    return PSError::noerror;
}

constexpr OpSpec kSpecSave{1, {OT_SAVE}};

const OpEntry kMiscEntries[] = {
    {"=", nullptr, opWrite, 0, kOpSystemDict},
    {"==", nullptr, opWrite, 1, kOpSystemDict},
    {"print", nullptr, opWrite, 2, kOpSystemDict},
    {"stack", nullptr, opWrite, 3, kOpSystemDict},
    {"flush", nullptr, opWrite, 4, kOpSystemDict},
    {"type", nullptr, opType, 0, kOpSystemDict},
    {"usertime", nullptr, opClock, 0, kOpSystemDict},
    {"realtime", nullptr, opClock, 1, kOpSystemDict},
};

const OpEntry kVMEntries[] = {
    {"save", &kSpecNone, opSave, 0, kOpSystemDict},
    {"restore", &kSpecSave, opRestore, 0, kOpSystemDict},
    {"setglobal", nullptr, opGlobal, 0, kOpSystemDict},
    {"currentglobal", nullptr, opGlobal, 1, kOpSystemDict},
};

}  // namespace

const OpGroup kMiscOps{kMiscEntries, static_cast<int32_t>(std::size(kMiscEntries))};
const OpGroup kVMOps{kVMEntries, static_cast<int32_t>(std::size(kVMEntries))};
