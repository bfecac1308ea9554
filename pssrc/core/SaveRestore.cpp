// save and restore of local VM, as the interpreter runs them, with the hooks that carry state kept
// outside VM.
#include "pssrc/core/Interpreter.h"

#include <algorithm>

#include "pssrc/core/PSContext.h"

namespace {

// With the verbose option, a refused restore shows what holds it back: the first object of the stack
// made above the level restored to, printed in full, then the stack's name and the two levels.
void reportRefusedRestore(PSContext& ioContext, const ObjStack& inStack, int inLevel) {
    if (!ioContext.platform().verbose()) return;
    for (int32_t i = 0; i < inStack.depth(); ++i) {
        const PSObject& theObject = inStack.at(i);
        // A save object belongs to the level below the one it opened.
        const int theLevel = std::max(theObject.saveLevel(), theObject.type() == OT_SAVE ? theObject.mValue.i - 1 : 0);
        if (theLevel <= inLevel) continue;
        CPSStream& theOut = ioContext.stdoutStream();
        theObject.print(theOut, 2);
        theOut.printf("\n%s stack invalid restore (%d > %d)\n", inStack.name(), theLevel, inLevel);
        return;
    }
}

}  // namespace

PSError Interpreter::save(PSObject& outSave) {
    VMemory& theVM = mContext.localVM();
    if (!theVM.save()) return PSError::limitcheck;
    const int theLevel = theVM.topLevel();
    mSavedGlobal[theLevel] = mContext.globalAllocation();
    outSave = PSObject::makeSave(theLevel, theVM.saveId(theLevel));
    for (SaveHook* theHook : mSaveHooks) theHook->saved(theLevel);
    return PSError::noerror;
}

PSError Interpreter::restore(const PSObject& inSave) {
    VMemory& theVM = mContext.localVM();
    const int theSaveLevel = inSave.mValue.i;
    if (theSaveLevel < 1 || theSaveLevel > theVM.topLevel() || inSave.mOffset != theVM.saveId(theSaveLevel))
        return PSError::invalidrestore;
    return restoreToLevel(theSaveLevel - 1);
}

PSError Interpreter::restoreToLevel(int inLevel) {
    VMemory& theVM = mContext.localVM();
    if (inLevel < mRestoreFloor || inLevel >= theVM.topLevel()) return PSError::invalidrestore;
    const int theLevel = inLevel;
    const int theSaveLevel = inLevel + 1;
    for (const ObjStack* theStack : {&mOperands, &mExec, &mContext.dictionaries()}) {
        if (const PSError theError = theStack->checkRestore(theLevel); theError != PSError::noerror) {
            reportRefusedRestore(mContext, *theStack, theLevel);
            return theError;
        }
    }
    for (auto theHook = mSaveHooks.rbegin(); theHook != mSaveHooks.rend(); ++theHook) (*theHook)->restoring(theLevel);
    theVM.restore(theLevel);
    selectCharClasses();  // the object format came back with the user parameters
    // Local allocation at the save is local again; global allocation at the save is not brought back.
    if (!mSavedGlobal[theSaveLevel]) setAllocationMode(false);
    clearNameCache();
    return PSError::noerror;
}

SaveHookGuard::SaveHookGuard(Interpreter& ioInterp, SaveHook& ioHook) : mInterp(ioInterp), mHook(ioHook) {
    mInterp.mSaveHooks.push_back(&ioHook);
}

SaveHookGuard::~SaveHookGuard() {
    auto& theHooks = mInterp.mSaveHooks;
    theHooks.erase(std::find(theHooks.begin(), theHooks.end(), &mHook));
}
