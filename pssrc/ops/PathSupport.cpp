/*
 * Reads operands for the path operators: plain numbers, matrices and user paths, from ordinary or
 * packed arrays. matrixOf and both forms of user path walk arrays through forEachElement.
 * readUserPath picks the encoded or the element-by-element form, and in both a UserPathReader
 * builds the caller's path under the matrix given. Failures come back as a PSError, and popping
 * operands is left to the caller.
 */
#include "pssrc/ops/PathSupport.h"

#include <cstring>

#include "pssrc/core/BinaryToken.h"
#include "pssrc/core/Interpreter.h"
#include "pssrc/core/Operator.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/geom/PSPath.h"
#include "pssrc/geom/UserPath.h"

namespace {

// Calls inVisit on each element of an array or packed array; invalidaccess for an unreadable one.
template <typename Visit>
PSError forEachElement(const PSObject& inArray, Visit&& inVisit) {
    if (!inArray.checkAccess(Access::ReadOnly)) return PSError::invalidaccess;
    // Whatever is not OT_ARRAY is read below as packed bytes, so callers must have tested isArray
    // first. The first error from inVisit ends the walk.
    if (inArray.type() == OT_ARRAY) {
        for (int32_t i = 0; i < inArray.mLen; ++i) {
            MV_TRY(inVisit(inArray.mValue.elems[i]));
        }
        return PSError::noerror;
    }
    // Packed elements can only be walked from the front, since unpack returns where the next one
    // starts. The visitor gets a temporary that is gone after the call.
    const uint8_t* theNext = inArray.mValue.bytes;
    for (int32_t i = 0; i < inArray.mLen; ++i) {
        PSObject theElement;
        theNext = theElement.unpack(theNext);
        MV_TRY(inVisit(theElement));
    }
    return PSError::noerror;
}

// The array's element inIndex (arrays and packed arrays).
PSObject elementOf(const PSObject& inArray, int32_t inIndex) {
    PSObject theElement;
    inArray.get(inIndex, theElement);
    return theElement;
}

// The encoded form: numbers (an array, or a string holding a homogeneous number array) and codes. The
// operand array is only read: integers count as reals of their value without being written back.
PSError readEncoded(PSContext& ioContext, const PSObject& inNumbers, const PSObject& inCodes, PSPath& ioPath,
                    const QPSMatrix& inM) {
    std::vector<UserPathReader::Operand> theOperands;
    if (inNumbers.type() == OT_STRING) {
        if (!inNumbers.checkAccess(Access::ReadOnly)) return PSError::invalidaccess;
        std::vector<double> theValues;
        // Every decoding failure is reported as a typecheck, whatever error the decoder gave.
        if (decodeNumberString(inNumbers.mValue.bytes, inNumbers.mLen, theValues) != PSError::noerror) {
            ioContext.message("interpretEnc: expecting Homogeneous number array");
            return PSError::typecheck;
        }
        theOperands.reserve(theValues.size());
        for (double v : theValues) theOperands.push_back({v, true});
    } else if (isArray(inNumbers)) {
        theOperands.reserve(inNumbers.mLen);
        MV_TRY(forEachElement(inNumbers, [&](const PSObject& inElement) {
            // A non-number keeps its place as 0.0 flagged false, so the operands after it do not
            // shift.
            theOperands.push_back({inElement.isNumber() ? inElement.numberValue() : 0.0, inElement.isNumber()});
            return PSError::noerror;
        }));
    } else {
        return PSError::typecheck;
    }
    // The caller has already established that inCodes is a string; only its access is still open.
    if (!inCodes.checkAccess(Access::ReadOnly)) return PSError::invalidaccess;
    UserPathReader theReader(ioPath, inM);
    theReader.runEncoded(theOperands.data(), theOperands.size(), inCodes.mValue.bytes, inCodes.mLen);
    return PSError::noerror;
}

}  // namespace

bool isArray(const PSObject& inObject) { return inObject.type() == OT_ARRAY || inObject.type() == OT_PACKEDARRAY; }

// Fills outNumbers deepest operand first and pops nothing, so a failing operator leaves its
// operands in place. For two numbers with inBelow 0, i = 0 reads top(1) and i = 1 reads top(0): x,
// then y. On a typecheck the numbers before the bad one are already written.
PSError peekNumbers(const ObjStack& inStack, int inCount, double* outNumbers, int inBelow) {
    if (inStack.depth() < inBelow + inCount) return PSError::stackunderflow;
    for (int i = 0; i < inCount; ++i) {
        const PSObject& theObject = inStack.top(inBelow + inCount - 1 - i);
        if (!theObject.isNumber()) return PSError::typecheck;
        outNumbers[i] = theObject.numberValue();
    }
    return PSError::noerror;
}

PSError matrixOf(const PSObject& inArray, QPSMatrix& outM) {
    if (!isArray(inArray)) return PSError::typecheck;
    // The walk below stores without a bounds check, so the length must be exactly six before it
    // starts.
    if (inArray.mLen != 6) return PSError::rangecheck;
    double theValues[6];
    int i = 0;
    MV_TRY(forEachElement(inArray, [&](const PSObject& inElement) {
        if (!inElement.isNumber()) return PSError::typecheck;
        theValues[i++] = inElement.numberValue();
        return PSError::noerror;
    }));
    // Set only after all six elements passed, so a failure leaves outM as it was.
    outM.set(theValues);
    return PSError::noerror;
}

bool isMatrix(const PSObject& inObject) {
    QPSMatrix theM;
    return matrixOf(inObject, theM) == PSError::noerror;
}

PSError readUserPath(Interpreter& ioInterp, const PSObject& inUserPath, PSPath& ioPath, const QPSMatrix& inM) {
    if (!isArray(inUserPath)) return PSError::typecheck;
    if (!inUserPath.checkAccess(Access::ReadOnly)) return PSError::invalidaccess;
    // Two elements with a string second mean the encoded form; any other two-element array is read
    // as an ordinary user path.
    if (inUserPath.mLen == 2) {
        const PSObject theCodes = elementOf(inUserPath, 1);
        if (theCodes.type() == OT_STRING) return readEncoded(ioInterp.context(), elementOf(inUserPath, 0), theCodes, ioPath, inM);
    }
    UserPathReader theReader(ioPath, inM);
    int theCode = 0;
    PSError theError = forEachElement(inUserPath, [&](const PSObject& inElement) {
        if (inElement.isNumber()) {
            theReader.number(inElement.numberValue());
            return PSError::noerror;
        }
        const char* theText = nullptr;
        size_t theLength = 0;
        char theName[32];
        if (inElement.type() == OT_NAME) {
            theLength = inElement.getNameText(theName, sizeof theName);
            theText = theName;
        } else if (inElement.type() == OT_OPERATOR || inElement.type() == OT_DIRECTOP) {
            // A procedure may hold operators instead of names, so these are matched by the name in
            // their table entry.
            theText = opEntryOf(inElement).name;
            theLength = std::strlen(theText);
        } else {
            return PSError::typecheck;
        }
        UserPathOp theOp;
        // Names of 32 bytes or more are not looked up, and a name that is no user path operator is
        // passed over.
        if (theLength < sizeof theName && userPathOpOfName(theText, theLength, &theOp)) theCode = theReader.op(theOp);
        return PSError::noerror;
    });
    // An error from the walk itself takes precedence over the reader's code.
    if (theError == PSError::noerror) theError = static_cast<PSError>(theCode);
    ObjStack& theOperands = ioInterp.operands();
    // Numbers the reader still holds go onto the operand stack, even after an error; withUserPath
    // then removes them and puts the user path back.
    for (double v : theReader.operands()) {
        if (!theOperands.pushReal(v)) return PSError::stackoverflow;
    }
    return theError;
}

// The result is also the number of operands above the user path, which withUserPath takes as
// inBelow. outM is for the stroke only; the path itself is built under the CTM.
int strokeMatrix(Interpreter& ioInterp, const GraphicsState& inState, QPSMatrix& outM) {
    const ObjStack& theOperands = ioInterp.operands();
    QPSMatrix theMatrix;
    // Six numbers on top count as a matrix only with another array beneath. Otherwise the top is
    // taken as the user path, and a failed matrixOf is no error here.
    if (theOperands.depth() >= 2 && matrixOf(theOperands.top(), theMatrix) == PSError::noerror &&
        isArray(theOperands.top(1))) {
        outM = QPSMatrix(theMatrix, inState.ctm);
        return 1;
    }
    outM = inState.ctm;
    return 0;
}
