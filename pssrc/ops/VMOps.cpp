// The VM group as far as it is built: save and restore, and the allocation mode.
#include "pssrc/ops/OperatorSupport.h"

namespace {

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

const OpEntry kEntries[] = {
    {"save", &kSpecNone, opSave, 0, kOpSystemDict},
    {"setglobal", nullptr, opGlobal, 0, kOpSystemDict},
    {"currentglobal", nullptr, opGlobal, 1, kOpSystemDict},
    {"restore", &kSpecSave, opRestore, 0, kOpSystemDict},
};
constexpr int16_t kRows[] = {0, 2, 4, 12};
static_assert(std::size(kRows) == std::size(kEntries));

}  // namespace

const OpGroup kVMOps{kEntries, static_cast<int32_t>(std::size(kEntries)), 13, kRows};
