// The dictionary group and the user-object group.
#include <algorithm>

#include "pssrc/core/CPSStream.h"
#include "pssrc/ops/OperatorSupport.h"

namespace {

// The access number of the internal dictionary in the published Type 1 font format.
constexpr int32_t kInternalDictKey = 1183615869;

// A string key becomes a name before the lookup, so (abc) and /abc reach the same entry. Callers
// here are undef, known and where, which query a dictionary themselves; def, load and store hand
// their key to the interpreter as it stands.
PSObject keyOf(Interpreter& ioInterp, const PSObject& inKey) {
    return inKey.type() == OT_STRING ? PSObject::nameFromString(ioInterp.context(), inKey) : inKey;
}

PSError opDict(Interpreter& ioInterp, int) {
    // The range is checked after truncation: 10.9 asks for 10 entries, and -0.5 becomes 0 and
    // passes.
    const int32_t theCapacity = truncatedInt(ioInterp.operand(0));
    if (theCapacity < 0 || theCapacity > 65535) return PSError::rangecheck;
    PSObject theDict;
    MV_TRY(PSObject::newDict(ioInterp.context(), theCapacity, theDict));
    MV_PUSH(ioInterp, theDict);
    return PSError::noerror;
}

PSError opInternalDict(Interpreter& ioInterp, int) {
    // A real operand is truncated before the comparison; a number that doesn't match ends in
    // invalidaccess with nothing pushed.
    if (truncatedInt(ioInterp.operand(0)) != kInternalDictKey) return PSError::invalidaccess;
    MV_PUSH(ioInterp, ioInterp.wellKnown(WellKnown::InternalDict));
    return PSError::noerror;
}

PSError opCurrentDict(Interpreter& ioInterp, int) {
    MV_PUSH(ioInterp, ioInterp.dictStack().top());
    return PSError::noerror;
}

// begin (0) and maxlength (1).
PSError opBegin(Interpreter& ioInterp, int inSubCode) {
    const PSObject& theDict = ioInterp.operand(0);
    if (!theDict.checkAccess(Access::ReadOnly)) return PSError::invalidaccess;
    if (inSubCode == 0) return ioInterp.begin(theDict);
    // This is the capacity of the dictionary, not the number of entries it holds.
    MV_PUSH(ioInterp, PSObject::makeInt(theDict.dictCapacity()));
    return PSError::noerror;
}

// def (0) and undef (1).
PSError opDef(Interpreter& ioInterp, int inSubCode) {
    // Operand 0 is the top of the stack: the value for def, the key for undef, with the dictionary
    // below it.
    if (inSubCode == 0) return ioInterp.def(ioInterp.operand(1), ioInterp.operand(0));
    PSObject& theDict = ioInterp.operand(1);
    // The operand spec shared with def lets objects of other types through, so undef checks for a
    // dictionary here.
    if (theDict.type() != OT_DICT) return PSError::typecheck;
    // The language makes undef of a missing key do nothing, and documents undef what they may never
    // have defined (image procedures' scratch strings, say).
    const PSError theError = ioInterp.undefKey(theDict, keyOf(ioInterp, ioInterp.operand(0)));
    return theError == PSError::undefined ? PSError::noerror : theError;
}

PSError opLoad(Interpreter& ioInterp, int) {
    PSObject theValue;
    // Whatever error the lookup gives, the program sees undefined, after the key has been printed
    // on the standard output.
    if (ioInterp.lookup(ioInterp.operand(0), theValue) != PSError::noerror) {
        ioInterp.operand(0).print(ioInterp.context().stdoutStream(), kPrintElements);
        return PSError::undefined;
    }
    MV_PUSH(ioInterp, theValue);
    return PSError::noerror;
}

PSError opKnown(Interpreter& ioInterp, int) {
    const PSObject& theDict = ioInterp.operand(1);
    if (!theDict.checkAccess(Access::ReadOnly)) return PSError::invalidaccess;
    PSObject theValue;
    // A missing key is the answer false, not an error; other failures of the lookup are passed on.
    const PSError theError = theDict.dictGet(keyOf(ioInterp, ioInterp.operand(0)), theValue);
    if (theError != PSError::noerror && theError != PSError::undefined) return theError;
    MV_PUSH(ioInterp, PSObject::makeBool(theError == PSError::noerror));
    return PSError::noerror;
}

PSError opWhere(Interpreter& ioInterp, int) {
    PSObject theDict;
    const PSObject theKey = keyOf(ioInterp, ioInterp.operand(0));
    const ObjStack& theDicts = ioInterp.dictStack();
    bool theFound = false;
    // The search runs from the top of the dictionary stack down and stops at the first hit, so the
    // innermost definition wins.
    for (int32_t i = 0; i < theDicts.depth() && !theFound; ++i) {
        PSObject theValue;
        if (theDicts.top(i).dictGet(theKey, theValue) == PSError::noerror) {
            theFound = true;
            theDict = theDicts.top(i);
        }
    }
    // The pushes below are unchecked, so room for both results is made first; otherwise the
    // dictionary could be pushed without its boolean.
    if (ioInterp.operands().reserve(2) != PSError::noerror) return PSError::stackoverflow;
    if (theFound) ioInterp.push(theDict);
    ioInterp.push(PSObject::makeBool(theFound));
    return PSError::noerror;
}

PSError opStore(Interpreter& ioInterp, int) { return ioInterp.store(ioInterp.operand(1), ioInterp.operand(0)); }

PSError opEnd(Interpreter& ioInterp, int) { return ioInterp.end(); }

// defineuserobject (0), execuserobject (1), undefineuserobject (2).
PSError opUserObject(Interpreter& ioInterp, int inSubCode) {
    PSContext& theContext = ioInterp.context();
    // defineuserobject has the object on top and the index below it; the other two take the index
    // alone.
    const PSObject& theIndexObject = ioInterp.operand(inSubCode == 0 ? 1 : 0);
    if (!theIndexObject.isNumber()) return PSError::typecheck;
    const int32_t theIndex = truncatedInt(theIndexObject);
    // The array needs index + 1 elements, so 65534 leads to the longest one, 65535.
    if (theIndex < 0 || theIndex > 65534) return PSError::rangecheck;
    PSObject theUserDict = ioInterp.wellKnown(WellKnown::UserDict);
    PSObject theKey;
    theKey.makeName(theContext, "UserObjects", TextStorage::Static);
    PSObject theArray;
    // The objects live in an array in userdict; a value there that is no array counts as none, and
    // defineuserobject replaces it.
    const bool theHave = theUserDict.dictGet(theKey, theArray) == PSError::noerror && theArray.type() == OT_ARRAY;
    if (inSubCode == 0) {
        // A first index of 5 makes 101 elements, so indexes up to 100 need no new array; index 101
        // then makes one of 102.
        if (!theHave || theArray.mLen < theIndex + 1) {
            const bool theGlobal = theContext.globalAllocation();
            theContext.setGlobalAllocation(false);
            PSObject theLonger;
            const PSError theError = PSObject::newArray(theContext, std::max(theIndex, 100) + 1, theLonger);
            // The caller's allocation mode is put back before the error is looked at, so a failed
            // allocation returns with it restored.
            theContext.setGlobalAllocation(theGlobal);
            if (theError != PSError::noerror) return theError;
            // The objects defined so far stay defined.
            if (theHave) {
                for (int32_t i = 0; i < theArray.mLen; ++i) theLonger.mValue.elems[i] = theArray.mValue.elems[i];
            }
            MV_TRY(ioInterp.dictPut(theUserDict, theKey, theLonger));
            theArray = theLonger;
        }
        return theArray.put(theContext, theIndex, ioInterp.operand(0));
    }
    if (!theHave) return PSError::undefined;
    // An index past the end has nothing to remove and succeeds; within the array, the slot becomes
    // null and the length stays.
    if (inSubCode == 2) return theIndex < theArray.mLen ? theArray.put(theContext, theIndex, PSObject()) : PSError::noerror;
    // An index past the end yields a null object, not an error. The object goes on the execution
    // stack, to run after this operator returns.
    const PSObject theObject = theIndex < theArray.mLen ? theArray.mValue.elems[theIndex] : PSObject();
    return ioInterp.pushExec(theObject) ? PSError::noerror : PSError::execstackoverflow;
}

// Types are listed from the top operand down, and OT_NULL accepts any type: known takes any key
// above a dictionary.
constexpr OpSpec kSpecDef{2, {OT_NULL, OT_NULL}};
constexpr OpSpec kSpecKnown{2, {OT_NULL, OT_DICT}};
constexpr OpSpec kSpecDefineUserObject{2, {OT_NULL, OT_NUMBER}};

// The number after each function is the inSubCode it receives, which is how begin and maxlength,
// or def and undef, share one function.
const OpEntry kEntries[] = {
    {"dict", &kSpecNumber, opDict, 0, kOpSystemDict},
    {"_internaldict", &kSpecNumber, opInternalDict, 0, kOpSystemDict},
    {"currentdict", &kSpecNone, opCurrentDict, 0, kOpSystemDict},
    {"begin", &kSpecDict, opBegin, 0, kOpSystemDict},
    {"maxlength", &kSpecDict, opBegin, 1, kOpSystemDict},
    {"def", &kSpecDef, opDef, 0, kOpSystemDict, OpInline::Def},
    {"undef", &kSpecDef, opDef, 1, kOpSystemDict},
    {"load", &kSpecAny, opLoad, 0, kOpSystemDict},
    {"known", &kSpecKnown, opKnown, 0, kOpSystemDict, OpInline::Known},
    {"where", &kSpecAny, opWhere, 0, kOpSystemDict},
    {"store", &kSpecDef, opStore, 0, kOpSystemDict},
    {"end", &kSpecNone, opEnd, 0, kOpSystemDict},
};

const OpEntry kUserObjectEntries[] = {
    {"defineuserobject", &kSpecDefineUserObject, opUserObject, 0, kOpSystemDict},
    {"execuserobject", &kSpecNumber, opUserObject, 1, kOpSystemDict},
    {"undefineuserobject", &kSpecNumber, opUserObject, 2, kOpSystemDict},
};

}  // namespace

// The last number repeats the table's entry count; std::size follows an added operator by itself,
// the literal does not.
const OpGroup kDictOps{kEntries, static_cast<int32_t>(std::size(kEntries)), 12};
const OpGroup kUserObjectOps{kUserObjectEntries, static_cast<int32_t>(std::size(kUserObjectEntries)), 3};
