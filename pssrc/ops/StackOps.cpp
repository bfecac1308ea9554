// The operand-stack group: most are direct operators working on the stack in place.
#include "pssrc/core/CPSStream.h"
#include "pssrc/ops/OperatorSupport.h"

namespace {

// copy: n copy, or composite-into-composite copy.
PSError opCopy(Interpreter& ioInterp, int) {
    // This operator has no operand spec, so depth, types and access are checked here by hand, and
    // operands stay on the stack until a form succeeds.
    ObjStack& theOperands = ioInterp.operands();
    if (theOperands.depth() < 1) return PSError::stackunderflow;
    PSObject& theTop = theOperands.top();
    if (theTop.isNumber()) {
        const int32_t theCount = truncatedInt(theTop);
        // The count itself is on the stack and must not be counted: with a b 2 the depth is 3, so
        // at most 2 objects can be copied. A negative count passes this test and is left to
        // copyTop.
        if (theCount > theOperands.depth() - 1) return PSError::stackunderflow;
        // A negative count must not reach the cast, which would turn it into a huge unsigned
        // charge.
        if (theCount > 0) spendWork(ioInterp, static_cast<uint64_t>(theCount) * kObjectWork);
        // The count has to come off before copyTop, so that the objects below it are the top ones.
        // Keeping its value lets a failed copy put it back and leave the stack as it was.
        const PSObject theSaved = theTop;
        theOperands.pop();
        if (const PSError theError = theOperands.copyTop(theCount); theError != PSError::noerror) {
            theOperands.push(theSaved);
            return theError;
        }
        return PSError::noerror;
    }
    const ObjType theType = theTop.type();
    if (theType != OT_STRING && theType != OT_ARRAY && theType != OT_DICT) return PSError::typecheck;
    if (theOperands.depth() < 2) return PSError::stackunderflow;
    // The target is held by value because it is shortened below and pushed after both stack slots
    // are popped. The source stays a reference into the stack, so it must not be used after that
    // pop.
    PSObject theTarget = theTop;
    const PSObject& theSource = theOperands.top(1);
    // A packed array may be copied into an ordinary array, but it cannot be the target, since the
    // type test above has already refused it.
    const bool theSourceOk = theSource.type() == theType || (theType == OT_ARRAY && theSource.type() == OT_PACKEDARRAY);
    if (!theSourceOk) return PSError::typecheck;
    if (!theTarget.checkAccess(Access::Unlimited) || !theSource.checkAccess(Access::ReadOnly)) return PSError::invalidaccess;
    PSContext& theContext = ioInterp.context();
    if (theType == OT_DICT) {
        const int32_t theLength = theSource.dictLength();
        // Each entry is charged as two objects, a key and a value, so 10 entries cost 20 times
        // kObjectWork.
        spendWork(ioInterp, static_cast<uint64_t>(theLength) * 2 * kObjectWork);
        for (int32_t i = 0; i < theLength; ++i) {
            PSObject theKey, theValue;
            // An entry that cannot be fetched is skipped, while a failing dictPut ends the copy
            // with the earlier entries already in the target.
            if (theSource.dictEntry(i, theKey, theValue) != PSError::noerror) continue;
            MV_TRY(ioInterp.dictPut(theTarget, theKey, theValue));
        }
    } else {
        // The length is tested before any element is written, so a target that is too short is
        // left unchanged.
        if (theTarget.mLen < theSource.mLen) return PSError::rangecheck;
        spendWork(ioInterp, uint64_t{theSource.mLen} * (theType == OT_STRING ? 1 : kObjectWork));
        for (int32_t i = 0; i < theSource.mLen; ++i) {
            PSObject theElement;
            MV_TRY(theSource.get(i, theElement));
            MV_TRY(theTarget.put(theContext, i, theElement));
        }
        // The result covers just the copied part: copying 5 elements into an array of 8 returns a
        // subarray of 5, and elements 5 to 7 keep their old values.
        theTarget = theTarget.type() == OT_STRING ? theTarget.withLength(theSource.mLen)
                                                  : PSObject::makeSubArray(theTarget, 0, theSource.mLen);
    }
    theOperands.pop(2);
    theOperands.push(theTarget);
    return PSError::noerror;
}

// Moves the top theCount objects around by theShift, with the shift on top of the stack and the
// count just below it.
PSError opRoll(Interpreter& ioInterp, int) {
    ObjStack& theOperands = ioInterp.operands();
    if (theOperands.depth() < 2) return PSError::stackunderflow;
    if (!theOperands.top(0).isNumber() || !theOperands.top(1).isNumber()) return PSError::typecheck;
    const int32_t theShift = truncatedInt(theOperands.top(0));
    const int32_t theCount = truncatedInt(theOperands.top(1));
    // The two numbers are left out of the depth: a b c 3 1 gives depth 5, so a count of up to 3 is
    // accepted. A negative count is reported as stackunderflow too.
    if (theCount < 0 || theCount > theOperands.depth() - 2) return PSError::stackunderflow;
    spendWork(ioInterp, static_cast<uint64_t>(theCount) * kObjectWork);
    // Both numbers must be gone before the roll, or they would be among the objects moved.
    theOperands.pop(2);
    return theOperands.roll(theCount, theShift);
}

// Writes the dictionary stack into the start of the given array and returns only the filled part,
// so an array of 10 with 4 dictionaries on the stack yields a subarray of 4. Length is checked
// first, so a short array is not partly filled.
PSError opDictStack(Interpreter& ioInterp, int) {
    PSObject theArray = ioInterp.operand(0);
    const ObjStack& theDicts = ioInterp.dictStack();
    if (!theArray.checkAccess(Access::Unlimited)) return PSError::invalidaccess;
    if (theArray.mLen < theDicts.depth()) return PSError::rangecheck;
    for (int32_t i = 0; i < theDicts.depth(); ++i) {
        MV_TRY(theArray.put(ioInterp.context(), i, theDicts.at(i)));
    }
    MV_PUSH(ioInterp, PSObject::makeSubArray(theArray, 0, theDicts.depth()));
    return PSError::noerror;
}

// Spreads the elements on the operand stack and then pushes the array above them, so [1 2 3]
// leaves 1 2 3 [1 2 3]. The work is charged from the length before the elements are moved.
PSError opAload(Interpreter& ioInterp, int) {
    const PSObject& theArray = ioInterp.operand(0);
    spendWork(ioInterp, uint64_t{theArray.mLen} * kObjectWork);
    MV_TRY(theArray.aload(ioInterp.operands()));
    MV_PUSH(ioInterp, theArray);
    return PSError::noerror;
}

// Tests the depth itself because its table entry has no operand spec.
PSError opPop(Interpreter& ioInterp, int) {
    ObjStack& theOperands = ioInterp.operands();
    if (theOperands.depth() < 1) return PSError::stackunderflow;
    theOperands.pop();
    return PSError::noerror;
}

PSError opExch(Interpreter& ioInterp, int) { return ioInterp.operands().exch(); }

PSError opDup(Interpreter& ioInterp, int) {
    ObjStack& theOperands = ioInterp.operands();
    if (theOperands.depth() < 1) return PSError::stackunderflow;
    // push reports a full stack by returning false, which is turned into stackoverflow here.
    return theOperands.push(theOperands.top()) ? PSError::noerror : PSError::stackoverflow;
}

// clear, cleardictstack, counttomark, cleartomark, pstack, count, countexecstack, countdictstack,
// mark, null (sub-codes 0-9).
PSError opStackMisc(Interpreter& ioInterp, int inSubCode) {
    ObjStack& theOperands = ioInterp.operands();
    // Cases that break leave their number here for the shared push at the end; the others return
    // directly.
    int32_t theCount = 0;
    switch (inSubCode) {
    case 0: theOperands.clear(); return PSError::noerror;
    case 1: ioInterp.clearDictStack(); return PSError::noerror;
    case 2:
        // The count is pushed above the objects it counted, and the mark stays in place.
        MV_TRY(theOperands.countToMark(theCount, 0));
        break;
    case 3: return theOperands.clearToMark(0);
    case 4: theOperands.printAll(ioInterp.context().stdoutStream(), kPrintReport); return PSError::noerror;
    // The depth is read before the result is pushed, so count does not include itself: three
    // operands give 3.
    case 5: theCount = theOperands.depth(); break;
    case 6: theCount = ioInterp.execStack().depth(); break;
    case 7: theCount = ioInterp.dictStack().depth(); break;
    case 8: return theOperands.pushMark(0) ? PSError::noerror : PSError::stackoverflow;
    // A default-constructed object serves as null. Any sub-code without a case of its own ends up
    // here as well.
    default: return theOperands.push(PSObject()) ? PSError::noerror : PSError::stackoverflow;
    }
    return theOperands.pushInt(theCount) ? PSError::noerror : PSError::stackoverflow;
}

// The index has already been taken off the stack, so depth covers only the objects under it: with
// a b 1 index the depth is 2, and valid indexes are 0 and 1.
PSError opIndex(Interpreter& ioInterp, int) {
    const int32_t theIndex = truncatedInt(ioInterp.operand(0));
    ObjStack& theOperands = ioInterp.operands();
    if (theIndex < 0 || theIndex >= theOperands.depth()) return PSError::stackunderflow;
    return theOperands.index(theIndex);
}

// Fills the array from the stack, then removes the stored objects and pushes the array in their
// place. The pop waits until storing has succeeded, so a failure leaves the elements on the stack.
PSError opAstore(Interpreter& ioInterp, int) {
    PSObject& theArray = ioInterp.operand(0);
    ObjStack& theOperands = ioInterp.operands();
    spendWork(ioInterp, uint64_t{theArray.mLen} * kObjectWork);
    MV_TRY(theArray.astoreFromStack(ioInterp.context(), theOperands));
    theOperands.pop(theArray.mLen);
    theOperands.push(theArray);
    return PSError::noerror;
}

// Entries with a null spec do their own depth and type checks; copy needs this because its top
// operand decides which form runs. The sub-codes must agree with the cases in opStackMisc. The
// entries [ and << share sub-code 8 with mark, so all three push the same object.
const OpEntry kEntries[] = {
    {"copy", nullptr, opCopy, 0, kOpSystemDict},
    {"roll", nullptr, opRoll, 0, kOpSystemDict, OpInline::Roll},
    {"dictstack", &kSpecArray, opDictStack, 0, kOpSystemDict},
    {"aload", &kSpecArray, opAload, 0, kOpSystemDict},
    {"pop", nullptr, opPop, 0, kOpSystemDict, OpInline::Pop},
    {"exch", nullptr, opExch, 0, kOpSystemDict, OpInline::Exch},
    {"dup", nullptr, opDup, 0, kOpSystemDict, OpInline::Dup},
    {"clear", nullptr, opStackMisc, 0, kOpSystemDict},
    {"cleardictstack", nullptr, opStackMisc, 1, kOpSystemDict},
    {"counttomark", nullptr, opStackMisc, 2, kOpSystemDict},
    {"cleartomark", nullptr, opStackMisc, 3, kOpSystemDict},
    {"pstack", nullptr, opStackMisc, 4, kOpSystemDict},
    {"count", nullptr, opStackMisc, 5, kOpSystemDict},
    {"countexecstack", nullptr, opStackMisc, 6, kOpSystemDict},
    {"countdictstack", nullptr, opStackMisc, 7, kOpSystemDict},
    {"mark", nullptr, opStackMisc, 8, kOpSystemDict},
    {"[", nullptr, opStackMisc, 8, kOpSystemDict},
    {"<<", nullptr, opStackMisc, 8, kOpSystemDict},
    {"null", nullptr, opStackMisc, 9, kOpSystemDict},
    {"index", &kSpecNumber, opIndex, 0, kOpSystemDict, OpInline::Index},
    {"astore", &kSpecArray, opAstore, 0, kOpSystemDict},
};

}  // namespace

// The literal 21 equals the number of rows in kEntries, so adding or removing a row means looking
// at it too.
const OpGroup kStackOps{kEntries, static_cast<int32_t>(std::size(kEntries)), 21};
