// save and restore of local VM, as the interpreter runs them.
#include "pssrc/core/Interpreter.h"

#include "pssrc/core/ExtObject.h"
#include "pssrc/core/PSContext.h"

PSError Interpreter::save(PSObject& outSave) {
    VMemory& theVM = mContext.localVM();
    if (!theVM.save()) return PSError::limitcheck;
    outSave = PSObject::makeSave(theVM.topLevel());
    return PSError::noerror;
}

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
    selectCharClasses();  // the object format came back with the user parameters
    clearNameCache();
    return PSError::noerror;
}
