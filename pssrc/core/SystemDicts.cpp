// The system dictionaries of a new interpreter: the operators defined by their flags, the constants,
// the standard encodings, and the dictionary stack they start on.
#include "pssrc/core/Interpreter.h"

#include "pssrc/core/Operator.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/core/StandardEncodings.h"

// An operator is taken when its flags hold every bit of the mask: for a mask of 6, flags of 7 pass
// and flags of 2 do not. A zero mask would match all of them, so it is made to match none. A name
// that cannot be made ends the loop, and the operators defined before it stay in the dictionary.
PSError Interpreter::defineOperators(PSObject& ioDict, uint32_t inMask) {
    const OperatorTable& theTable = OperatorTable::instance();
    for (int32_t i = 0; i < theTable.size(); ++i) {
        if (inMask == 0 || !theTable.has(i) || (theTable[i].flags & inMask) != inMask) continue;
        PSObject theKey;
        if (!theKey.makeName(mContext, theTable[i].name, TextStorage::Static)) return PSError::VMerror;
        MV_TRY(ioDict.dictPut(mContext, theKey, theTable.object(i)));
    }
    return PSError::noerror;
}

// Creates the dictionaries, fills them, records them as well known and only then sets up the
// dictionary stack. Global allocation is on while systemdict, globaldict and the strings are made,
// and off for the other five dictionaries. It is left off at the end, so what is allocated next is
// local.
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
    // The dictionary holds itself, so that a job can reach it by name.
    thePut(theSystemDict, "systemdict", theSystemDict);
    thePut(theSystemDict, "statusdict", theStatusDict);
    thePut(theSystemDict, "languagelevel", PSObject::makeInt(3));
    thePut(theSystemDict, "version", PSObject::newStringFrom(mContext, "3010", -1));
    PSObject theGlobalDict = theNewDict(20, "globaldict");
    thePut(theSystemDict, "globaldict", theGlobalDict);
    // Both names lead to one dictionary, so a change made through either shows through the other.
    thePut(theSystemDict, "shareddict", theGlobalDict);
    defineOperators(theErrorDict, kOpErrorDict);
    PSObject theBuiltin;
    // This lookup needs the errordict operators defined just above. The object found is recorded
    // as both the builtin and the user handler, so the two start out the same.
    theErrorDict.dictGetByName(mContext, "handleerror", theBuiltin);
    setWellKnown(WellKnown::BuiltinHandleError, theBuiltin);
    setWellKnown(WellKnown::UserHandleError, theBuiltin);
    thePut(theSystemDict, "$error", theDollarError);
    thePut(theSystemDict, "errordict", theErrorDict);
    thePut(theSystemDict, "userdict", theUserDict);
    defineStandardEncodings(mContext, theSystemDict);
    // Before any error, as after one handled: no new error, no name.
    thePut(theDollarError, "newerror", PSObject::makeBool(false));
    thePut(theDollarError, "errorname", PSObject::makeNull());
    thePut(theDollarError, "binary", PSObject::makeBool(false));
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
    // No entry for this dictionary is put into systemdict here; this record is what keeps it
    // within the interpreter's reach.
    setWellKnown(WellKnown::InternalDict, theInternalDict);
    setWellKnown(WellKnown::DollarError, theDollarError);
    ObjStack& theDicts = mContext.dictionaries();
    // The push order sets the search order: PostScript looks names up from the top of the stack,
    // so userdict comes before globaldict, and systemdict is searched last. With userdict on top,
    // it also receives a job's first definitions.
    theDicts.clear();
    theDicts.push(theSystemDict);
    theDicts.push(theGlobalDict);
    theDicts.push(theUserDict);
}
