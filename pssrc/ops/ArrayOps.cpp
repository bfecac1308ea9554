// The array group: array, get, getinterval, put, putinterval, length.
#include <algorithm>

#include "pssrc/ops/OperatorSupport.h"
#include "pssrc/core/TypeHandler.h"

namespace {

// Implements the operators that create arrays and that read, write, slice or measure composite
// objects. The handlers read their operands in place, with operand(0) the topmost, and report
// failure through the returned PSError; kEntries ties them to their PostScript names and operand
// specs. Tests come before effects: type, access and range are settled before a result is pushed
// or an element is stored. Element reads ask for ReadOnly access and element writes for Unlimited,
// while put hands a dictionary straight to dictPut.
bool indexable(const PSObject& inObject) { return TypeTable::instance()[inObject.type()].flags() & kHandlerIndexable; }

PSError opArray(Interpreter& ioInterp, int) {
    const int32_t theCount = truncatedInt(ioInterp.operand(0));
    // 65535 is the largest length the 16-bit mLen of an object can hold.
    if (theCount > 65535) return PSError::rangecheck;
    // The sign test guards the cast: a count of -1 would turn into a huge unsigned charge.
    if (theCount > 0) spendWork(ioInterp, static_cast<uint64_t>(theCount) * kObjectWork);
    PSObject theArray;
    MV_TRY(PSObject::newArray(ioInterp.context(), theCount, theArray));
    MV_PUSH(ioInterp, theArray);
    return PSError::noerror;
}

PSError opGet(Interpreter& ioInterp, int) {
    const PSObject& theContainer = ioInterp.operand(1);
    const PSObject& theKey = ioInterp.operand(0);
    if (!indexable(theContainer)) return PSError::typecheck;
    if (!theContainer.checkAccess(Access::ReadOnly)) return PSError::invalidaccess;
    PSObject theValue;
    if (theContainer.type() == OT_DICT) {
        // A string key is turned into a name first, so (abc) and /abc find the same dictionary
        // entry.
        const PSObject theName =
            theKey.type() == OT_STRING ? PSObject::nameFromString(ioInterp.context(), theKey) : theKey;
        // Whatever dictGet reports, the program sees undefined.
        if (theContainer.dictGet(theName, theValue) != PSError::noerror) return PSError::undefined;
    } else {
        if (!theKey.isNumber()) return PSError::typecheck;
        const int32_t theIndex = truncatedInt(theKey);
        if (theIndex < 0 || theIndex >= theContainer.mLen) return PSError::rangecheck;
        MV_TRY(theContainer.get(theIndex, theValue));
    }
    MV_PUSH(ioInterp, theValue);
    return PSError::noerror;
}

PSError opPut(Interpreter& ioInterp, int) {
    PSObject& theContainer = ioInterp.operand(2);
    const PSObject& theKey = ioInterp.operand(1);
    const PSObject& theValue = ioInterp.operand(0);
    // Dictionaries leave here, before the number and range tests, because their keys need not be
    // numbers. Packed arrays are refused by the next test.
    if (theContainer.type() == OT_DICT) return ioInterp.dictPut(theContainer, theKey, theValue);
    if (theContainer.type() != OT_ARRAY && theContainer.type() != OT_STRING) return PSError::typecheck;
    if (!theKey.isNumber()) return PSError::typecheck;
    if (!theContainer.checkAccess(Access::Unlimited)) return PSError::invalidaccess;
    const int32_t theIndex = truncatedInt(theKey);
    if (theIndex < 0 || theIndex >= theContainer.mLen) return PSError::rangecheck;
    return theContainer.put(ioInterp.context(), theIndex, theValue);
}

PSError opGetInterval(Interpreter& ioInterp, int) {
    const PSObject& theContainer = ioInterp.operand(2);
    if (!ioInterp.operand(1).isNumber() || !ioInterp.operand(0).isNumber()) return PSError::typecheck;
    const ObjType theType = theContainer.type();
    if (theType != OT_ARRAY && theType != OT_STRING && theType != OT_PACKEDARRAY) return PSError::typecheck;
    if (!theContainer.checkAccess(Access::ReadOnly)) return PSError::invalidaccess;
    // Held in 64 bits so that the sum below cannot wrap: 2147483647 + 1 would overflow an int32_t
    // and could slip past the range test. An index equal to the length is allowed with a count of
    // 0 and gives an empty interval.
    const int64_t theIndex = truncatedInt(ioInterp.operand(1));
    const int64_t theCount = truncatedInt(ioInterp.operand(0));
    if (theIndex < 0 || theCount < 0 || theIndex + theCount > theContainer.mLen) return PSError::rangecheck;
    PSObject theResult;
    const auto theStart = static_cast<int32_t>(theIndex);
    const auto theLength = static_cast<int32_t>(theCount);
    if (theType == OT_STRING) {
        theResult = PSObject::makeSubString(theContainer, theStart, theLength);
    } else if (theType == OT_ARRAY) {
        theResult = PSObject::makeSubArray(theContainer, theStart, theLength);
    } else {
        // Packed elements differ in size: walk to the start.
        spendWork(ioInterp, static_cast<uint64_t>(theStart) * kObjectWork);
        theResult = theContainer;
        const uint8_t* theBytes = theContainer.mValue.bytes;
        PSObject theElement;
        // Each unpack returns the address just behind the element it decoded, so after theStart
        // rounds theBytes points at the first wanted element. Only the skipped elements are
        // decoded, which is why the charge depends on theStart alone.
        for (int32_t i = 0; i < theStart; ++i) theBytes = theElement.unpack(theBytes);
        // The offset grows by the bytes skipped, not by the elements: if the first two take 1 and
        // 5 bytes, a start of 2 adds 6. The result shares the container's bytes.
        theResult.mOffset += static_cast<uint32_t>(theBytes - theContainer.mValue.bytes);
        theResult.mValue.bytes = const_cast<uint8_t*>(theBytes);
        theResult.mLen = static_cast<uint16_t>(theLength);
        // With a start of 0 the result still begins where the container does, so the flags stay as
        // copied.
        if (theStart > 0) theResult.mFlags |= kObjInterior;
    }
    MV_PUSH(ioInterp, theResult);
    return PSError::noerror;
}

PSError opPutInterval(Interpreter& ioInterp, int) {
    PSObject& theTarget = ioInterp.operand(2);
    const PSObject& theSource = ioInterp.operand(0);
    if (!ioInterp.operand(1).isNumber()) return PSError::typecheck;
    const bool theSourceOk = theSource.type() == OT_STRING || theSource.type() == OT_ARRAY || theSource.type() == OT_PACKEDARRAY;
    // Source and target must be of one type, except that a packed array may be copied into an
    // ordinary one. A packed target is refused below.
    const bool theSame = theTarget.type() == theSource.type() ||
                         (theTarget.type() == OT_ARRAY && theSource.type() == OT_PACKEDARRAY);
    if (!theSourceOk || !theSame || theTarget.type() == OT_PACKEDARRAY) return PSError::typecheck;
    if (!theSource.checkAccess(Access::ReadOnly) || !theTarget.checkAccess(Access::Unlimited)) return PSError::invalidaccess;
    const int64_t theIndex = truncatedInt(ioInterp.operand(1));
    // The whole interval is tested before the first put, so a rangecheck leaves the target
    // untouched: 3 elements at index 3 of a 5-element target give 6 > 5.
    if (theIndex < 0 || theIndex + theSource.mLen > theTarget.mLen) return PSError::rangecheck;
    spendWork(ioInterp, uint64_t{theSource.mLen} * (theSource.type() == OT_STRING ? 1 : kObjectWork));
    for (int32_t i = 0; i < theSource.mLen; ++i) {
        PSObject theElement;
        MV_TRY(theSource.get(i, theElement));
        // A put that fails ends the copy at once; elements stored before it stay stored.
        MV_TRY(theTarget.put(ioInterp.context(), static_cast<int32_t>(theIndex) + i, theElement));
    }
    return PSError::noerror;
}

PSError opLength(Interpreter& ioInterp, int) {
    const PSObject& theObject = ioInterp.operand(0);
    int32_t theLength = 0;
    switch (theObject.type()) {
    case OT_DICT:
        if (!theObject.checkAccess(Access::ReadOnly)) return PSError::invalidaccess;
        theLength = theObject.dictLength();
        break;
    case OT_ARRAY:
    case OT_PACKEDARRAY:
    case OT_STRING:
        if (!theObject.checkAccess(Access::ReadOnly)) return PSError::invalidaccess;
        theLength = theObject.mLen;
        break;
    // A name's length comes from its name record, and no access test applies to it.
    case OT_NAME: theLength = static_cast<int32_t>(theObject.mValue.name->length); break;
    default: return PSError::typecheck;
    }
    MV_PUSH(ioInterp, PSObject::makeInt(theLength));
    return PSError::noerror;
}

// The operand types are tested in opGetInterval itself, which accepts three kinds of container.
constexpr OpSpec kSpecGetInterval{3, {OT_NULL, OT_NULL, OT_NULL}};

const OpEntry kEntries[] = {
    {"array", &kSpecNumber, opArray, 0, kOpSystemDict},
    {"get", &kSpecAny2, opGet, 0, kOpSystemDict, OpInline::Get},
    {"getinterval", &kSpecGetInterval, opGetInterval, 0, kOpSystemDict},
    {"put", &kSpecAny3, opPut, 0, kOpSystemDict, OpInline::Put},
    {"putinterval", &kSpecAny3, opPutInterval, 0, kOpSystemDict},
    {"length", &kSpecAny, opLength, 0, kOpSystemDict},
};

}  // namespace

// The 6 is written by hand and equals the number of rows in kEntries, whereas std::size follows
// the table by itself.
const OpGroup kArrayOps{kEntries, static_cast<int32_t>(std::size(kEntries)), 6};
