// Hostile user paths and rectangle number strings: whatever the bytes, the user-path, rectangle,
// insideness and enumeration operators end normally or in a PostScript error, within the job's
// deadline and memory cap.
// Input: a byte for the form, then
//   0: the rest is a number string given to rectfill, rectclip and rectstroke;
//   1: an encoded user path: a byte n, then n bytes of operand string (a number string) and the rest as
//      the operator codes;
//   2: an encoded user path whose operands are an array: a byte n, n numbers of two bytes (integers,
//      or reals at an odd first byte), the rest the codes;
//   3: an array-form user path: each byte an operator (below 12), a string (12), a boolean (13), an
//      unknown name (14), or a number (its value less 128).
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pssrc/core/Interpreter.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/geom/UserPath.h"

namespace {

constexpr char kExercise[] =
    "/U exch def { newpath U uappend } stopped pop { U ufill } stopped pop { U ueofill } stopped pop "
    "{ U ustroke } stopped pop { U [2 0 0 0.5 0 0] ustroke } stopped pop { U ustrokepath } stopped pop "
    "{ newpath U uappend false upath pop true upath pop } stopped pop "
    "{ 5 5 U inufill pop } stopped pop { U U inueofill pop } stopped pop { 5 5 U inustroke pop } stopped pop "
    "{ U infill pop } stopped pop { 3 3 instroke pop } stopped pop "
    "{ 0 { pop pop 1 add } { pop pop 1 add } { 6 { pop } repeat 1 add } { 1 add } pathforall pop } stopped pop "
    "{ pathbbox } stopped pop clear";

PSObject bytesString(PSContext& ioContext, const uint8_t* inBytes, size_t inSize) {
    return PSObject::newStringFrom(ioContext, inBytes, static_cast<int32_t>(std::min<size_t>(inSize, 65535)));
}

PSObject encodedPath(PSContext& ioContext, const PSObject& inOperands, const uint8_t* inCodes, size_t inSize) {
    const PSObject theItems[2] = {inOperands, bytesString(ioContext, inCodes, inSize)};
    PSObject thePath;
    PSObject::newArrayFrom(ioContext, theItems, 2, thePath);
    thePath.setExec(true);
    return thePath;
}

PSObject arrayForm(PSContext& ioContext, const uint8_t* inBytes, size_t inSize) {
    std::vector<PSObject> theItems;
    for (size_t i = 0; i < inSize && i < 60000; ++i) {
        const uint8_t b = inBytes[i];
        PSObject theItem;
        if (b < kUserPathOpCount) {
            theItem.makeName(ioContext, userPathOpName(static_cast<UserPathOp>(b)), TextStorage::Static);
            theItem.setExec(true);
        } else if (b == 12) {
            theItem = bytesString(ioContext, inBytes, 1);
        } else if (b == 13) {
            theItem = PSObject::makeBool(true);
        } else if (b == 14) {
            theItem.makeName(ioContext, "lineto2", TextStorage::Static);
            theItem.setExec(true);
        } else {
            theItem = PSObject::makeInt(b - 128);
        }
        theItems.push_back(theItem);
    }
    PSObject thePath;
    PSObject::newArrayFrom(ioContext, theItems.data(), static_cast<int32_t>(theItems.size()), thePath);
    thePath.setExec(true);
    return thePath;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    PSJobLimits theLimits;
    theLimits.memoryCap = 64 << 20;
    theLimits.timeLimit = std::chrono::milliseconds(500);
    PSContext theContext(theLimits);
    Interpreter& theInterp = theContext.interpreter();
    theInterp.beginJob();
    const uint8_t theForm = data[0] % 4;
    const uint8_t* theRest = data + 1;
    size_t theLeft = size - 1;
    const size_t theSplit = theLeft > 0 ? std::min<size_t>(theRest[0], theLeft - 1) : 0;
    PSObject theUserPath;
    if (theForm == 0) {
        theContext.operands().push(bytesString(theContext, theRest, theLeft));
        theInterp.runString("{ dup rectfill } stopped pop { dup rectclip } stopped pop { dup rectstroke } stopped pop "
                            "{ [1 0 0 1 0 0] rectstroke } stopped pop clear", -1);
        return 0;
    }
    if (theForm == 1 && theLeft > 0) {
        theUserPath = encodedPath(theContext, bytesString(theContext, theRest + 1, theSplit), theRest + 1 + theSplit,
                                  theLeft - 1 - theSplit);
    } else if (theForm == 2 && theLeft > 0) {
        std::vector<PSObject> theNumbers;
        const uint8_t* p = theRest + 1;
        size_t theBytes = std::min(theSplit * 2, theLeft - 1);
        for (size_t i = 0; i + 1 < theBytes; i += 2) {
            const int theValue = (p[i] << 8 | p[i + 1]) - 32768;
            theNumbers.push_back((p[i] & 1) ? PSObject::makeReal(theValue / 7.0) : PSObject::makeInt(theValue));
        }
        PSObject theArray;
        PSObject::newArrayFrom(theContext, theNumbers.data(), static_cast<int32_t>(theNumbers.size()), theArray);
        theUserPath = encodedPath(theContext, theArray, p + theBytes, theLeft - 1 - theBytes);
    } else {
        theUserPath = arrayForm(theContext, theRest, theLeft);
    }
    theContext.operands().push(theUserPath);
    theInterp.runString(kExercise, -1);
    theContext.takeOutput();
    return 0;
}
