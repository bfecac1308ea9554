// The VM group: save and restore, the VM status, the allocation mode, packing, gcheck and reclaim
// control.
#include <climits>

#include "pssrc/ops/OperatorSupport.h"

namespace {

// save (0); vmstatus (1): the save level, the bytes the job's VMs hold and the job's memory cap.
PSError opSave(Interpreter& ioInterp, int inSubCode) {
    PSContext& theContext = ioInterp.context();
    if (inSubCode == 1) {
        const int64_t theUsed = theContext.localVM().bytesInUse() + theContext.globalVM().bytesInUse();
        const int64_t theCap = theContext.memory().cap();
        MV_PUSH(ioInterp, PSObject::makeInt(theContext.localVM().topLevel()));
        MV_PUSH(ioInterp, PSObject::makeInt(static_cast<int32_t>(std::min<int64_t>(theUsed, INT32_MAX))));
        MV_PUSH(ioInterp, PSObject::makeInt(theCap > 0 ? static_cast<int32_t>(std::min<int64_t>(theCap, INT32_MAX)) : INT32_MAX));
        return PSError::noerror;
    }
    PSObject theSave;
    // A save past the VM's levels is limitcheck: taking it silently would lose what the next restore
    // undoes.
    MV_TRY(ioInterp.save(theSave));
    MV_PUSH(ioInterp, theSave);
    return PSError::noerror;
}

// restore: a save object, or a save level as a number (0 undoes every save).
PSError opRestore(Interpreter& ioInterp, int) {
    const PSObject& theOperand = ioInterp.operand(0);
    if (theOperand.type() == OT_SAVE) return ioInterp.restore(theOperand);
    if (theOperand.type() == OT_NUMBER && !theOperand.isBool()) return ioInterp.restoreToLevel(truncatedInt(theOperand));
    return PSError::typecheck;
}

// setglobal and setshared (0), currentglobal and currentshared (1), setpacking (2), currentpacking (3).
PSError opVMMode(Interpreter& ioInterp, int inSubCode) {
    PSContext& theContext = ioInterp.context();
    ObjStack& theOperands = ioInterp.operands();
    uint16_t& theFlags = theContext.localVM().userParams().flags;
    if (inSubCode == 1) return theOperands.pushBool(theContext.globalAllocation()) ? PSError::noerror : PSError::stackoverflow;
    if (inSubCode == 3) return theOperands.pushBool((theFlags & kUserPacking) != 0) ? PSError::noerror : PSError::stackoverflow;
    if (theOperands.depth() < 1) return PSError::stackunderflow;
    if (!theOperands.top().isBool()) return PSError::typecheck;
    const bool theOn = theOperands.top().mValue.i != 0;
    if (inSubCode == 0) ioInterp.setAllocationMode(theOn);
    else theFlags = static_cast<uint16_t>(theOn ? theFlags | kUserPacking : theFlags & ~kUserPacking);
    theOperands.pop();
    return PSError::noerror;
}

// gcheck, scheck: whether the object lives in global VM (false for simple objects).
PSError opGcheck(Interpreter& ioInterp, int) {
    MV_PUSH(ioInterp, PSObject::makeBool(ioInterp.operand(0).isGlobal()));
    return PSError::noerror;
}

// vmreclaim (0): -2 to 0 set the automatic reclaim mode, 1 and 2 reclaim now; setvmthreshold (1).
PSError opVmreclaim(Interpreter& ioInterp, int inSubCode) {
    PSContext& theContext = ioInterp.context();
    UserParams& theParams = theContext.localVM().userParams();
    const int32_t theValue = truncatedInt(ioInterp.operand(0));
    if (inSubCode == 1) {
        theParams.vmThreshold = theValue;
        return PSError::noerror;
    }
    if (theValue >= -2 && theValue <= 0) {
        theParams.vmReclaim = static_cast<int16_t>(theValue);
        return PSError::noerror;
    }
    if (theValue != 1 && theValue != 2) return PSError::rangecheck;
    theContext.reclaim();
    return PSError::noerror;
}

constexpr OpSpec kSpecSaveOrLevel{1, {}};

const OpEntry kEntries[] = {
    {"save", &kSpecNone, opSave, 0, kOpSystemDict},
    {"vmstatus", &kSpecNone, opSave, 1, kOpSystemDict},
    {"setglobal", nullptr, opVMMode, 0, kOpSystemDict},
    {"setshared", nullptr, opVMMode, 0, kOpSystemDict},
    {"currentglobal", nullptr, opVMMode, 1, kOpSystemDict},
    {"currentshared", nullptr, opVMMode, 1, kOpSystemDict},
    {"setpacking", nullptr, opVMMode, 2, kOpSystemDict},
    {"currentpacking", nullptr, opVMMode, 3, kOpSystemDict},
    {"gcheck", &kSpecAny, opGcheck, 0, kOpSystemDict},
    {"scheck", &kSpecAny, opGcheck, 0, kOpSystemDict},
    {"vmreclaim", &kSpecNumber, opVmreclaim, 0, kOpSystemDict},
    {"setvmthreshold", &kSpecNumber, opVmreclaim, 1, kOpSystemDict},
    {"restore", &kSpecSaveOrLevel, opRestore, 0, kOpSystemDict},
};

}  // namespace

const OpGroup kVMOps{kEntries, static_cast<int32_t>(std::size(kEntries)), 13};
