// The arithmetic and relational group. The binary and unary numeric operators are direct: they check
// the operand stack themselves and leave the result in the deepest operand's place.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "pssrc/core/CharClass.h"
#include "pssrc/ops/OperatorSupport.h"

namespace {

// Degrees in one radian: angles coming out of the library functions are multiplied by it, angles
// going in are divided by it.
constexpr double kDegrees = 180.0 / 3.14159265358979323846;

// The two topmost operands when both are numbers (booleans allowed where inBooleans).
PSError twoNumbers(ObjStack& ioOperands, bool inBooleans = false) {
    // The depth is tested before the operands are referenced and before their types, so a lone
    // operand of the wrong type is stackunderflow, not typecheck.
    if (ioOperands.depth() < 2) return PSError::stackunderflow;
    const PSObject& theB = ioOperands.top(0);
    const PSObject& theA = ioOperands.top(1);
    const auto theOk = [inBooleans](const PSObject& inObject) {
        return inObject.isNumber() || (inBooleans && inObject.isBool());
    };
    return theOk(theA) && theOk(theB) ? PSError::noerror : PSError::typecheck;
}

// Whether a result can be stored as a real: a number, and within the reals' range once rounded to one.
bool isRealResult(double inValue) { return std::isfinite(static_cast<float>(inValue)); }

// add, sub, mul (sub-codes 0-2); a real result beyond the reals' range is undefinedresult.
PSError opAddSubMul(Interpreter& ioInterp, int inSubCode) {
    ObjStack& theOperands = ioInterp.operands();
    MV_TRY(twoNumbers(theOperands));
    // Both are references into the stack. The result is written over theA, and the pop then
    // removes theB, which leaves one value in the deeper place.
    PSObject& theA = theOperands.top(1);
    PSObject& theB = theOperands.top(0);
    int32_t theSum;
    if (theA.mLen == kNumInt && theB.mLen == kNumInt) {
        // Two integers whose result fits stay integers without leaving this function.
        bool theOverflow;
        // The builtins report overflow instead of running into undefined signed arithmetic. For
        // 2147483647 and 1, add sets theOverflow and the wrapped sum is ignored.
        switch (inSubCode) {
        case 0: theOverflow = __builtin_add_overflow(theA.mValue.i, theB.mValue.i, &theSum); break;
        case 1: theOverflow = __builtin_sub_overflow(theA.mValue.i, theB.mValue.i, &theSum); break;
        default: theOverflow = __builtin_mul_overflow(theA.mValue.i, theB.mValue.i, &theSum); break;
        }
        if (!theOverflow) {
            theA.mValue.i = theSum;
            theOperands.pop();
            return PSError::noerror;
        }
    }
    // Reached with at least one real, or with integers whose result did not fit. The copy is
    // needed because the arithmetic below overwrites theA in place.
    const PSObject theOperand = theA;
    switch (inSubCode) {
    case 0: theA.add(theB); break;
    case 1: theA.sub(theB); break;
    default: theA.mul(theB); break;
    }
    // Multiplying 1e38 by 10 passes the largest real, about 3.4e38. The first operand is put back
    // and nothing is popped, so the error leaves both operands as they were.
    if (theA.isReal() && !isRealResult(theA.mValue.r)) {
        theA = theOperand;
        return PSError::undefinedresult;
    }
    theOperands.pop();
    return PSError::noerror;
}

// idiv, mod, and, or, xor, bitshift (0-5).
PSError opInteger(Interpreter& ioInterp, int inSubCode) {
    ObjStack& theOperands = ioInterp.operands();
    MV_TRY(twoNumbers(theOperands, true));
    PSObject& theAObject = theOperands.top(1);
    const PSObject& theBObject = theOperands.top(0);
    // One boolean operand is enough to make the operation logical: true and 6 gives true, where 1
    // & 6 taken bitwise would be 0.
    const bool theBoolean = theAObject.isBool() || theBObject.isBool();
    const int32_t theA = truncatedInt(theAObject);
    const int32_t theB = truncatedInt(theBObject);
    int32_t theResult = 0;
    switch (inSubCode) {
    case 0:
    case 1:
        // Returned before anything is written, so the operands remain on the stack.
        if (theB == 0) return PSError::undefinedresult;
        // This one division has to be caught, because INT32_MIN / -1 overflows and is undefined in
        // C++.
        if (theB == -1 && theA == INT32_MIN && inSubCode == 0) {
            // The quotient 2^31 is no 32-bit integer: it is the real, as an overflow of add or neg gives.
            theAObject = PSObject::makeReal(2147483648.0);
            theOperands.pop();
            return PSError::noerror;
        }
        // A divisor of -1 is kept away from the % operator, since INT32_MIN % -1 is undefined too;
        // the remainder is 0 for every dividend. The negation cannot overflow, as INT32_MIN was
        // dealt with above. Other divisors follow C++, which truncates towards zero: -7 idiv 2 is
        // -3 and -7 mod 2 is -1.
        if (theB == -1) theResult = inSubCode == 0 ? -theA : 0;
        else theResult = inSubCode == 0 ? theA / theB : theA % theB;
        break;
    case 2: theResult = theBoolean ? (theA != 0 && theB != 0) : (theA & theB); break;
    case 3: theResult = theBoolean ? (theA != 0 || theB != 0) : (theA | theB); break;
    case 4: theResult = theA ^ theB; break;
    default:
        // C++ leaves shifts by 32 or more undefined, so these counts get their limit values: 0, or
        // -1 for a negative number shifted right. The left shift goes through uint32_t so that
        // bits may move into or past the sign: 1 shifted by 31 is INT32_MIN. A negative count
        // shifts right: -8 by -1 is -4.
        if (theB >= 32) theResult = 0;
        else if (theB <= -32) theResult = theA < 0 ? -1 : 0;
        else if (theB >= 0) theResult = static_cast<int32_t>(static_cast<uint32_t>(theA) << theB);
        else theResult = theA >> -theB;  // arithmetic: the sign is kept
        break;
    }
    theAObject = theBoolean ? PSObject::makeBool(theResult != 0) : PSObject::makeInt(theResult);
    theOperands.pop();
    return PSError::noerror;
}

// div, exp, atan, max, min (0-4). A result that is no real (a division by 0, an overflow, a negative
// number to a fraction's power, the angle of 0 0) is undefinedresult.
PSError opReal(Interpreter& ioInterp, int inSubCode) {
    ObjStack& theOperands = ioInterp.operands();
    MV_TRY(twoNumbers(theOperands));
    PSObject& theAObject = theOperands.top(1);
    // Both operands are taken as doubles and the result is stored as a real, also for two
    // integers: 6 3 div leaves 2.0.
    const double theA = theAObject.numberValue();
    const double theB = theOperands.top(0).numberValue();
    double theResult;
    switch (inSubCode) {
    // A zero divisor is not tested here: the quotient is then infinite or NaN, which the check
    // after the switch turns into undefinedresult.
    case 0: theResult = theA / theB; break;
    case 1: theResult = std::pow(theA, theB); break;
    case 2:
        // Tested by hand because atan2 returns an ordinary 0 for two zeros, which the later check
        // would let through.
        if (theA == 0 && theB == 0) return PSError::undefinedresult;
        theResult = std::atan2(theA, theB) * kDegrees;
        // atan2 gives angles from -180 to 180; negative ones are moved up by a full turn. For -1
        // and 0 the angle -90 becomes 270.
        if (theResult < 0) theResult += 360.0;
        break;
    case 3: theResult = std::max(theA, theB); break;
    default: theResult = std::min(theA, theB); break;
    }
    // Checked before the stack is changed, so a failing operator leaves both operands in place.
    if (!isRealResult(theResult)) return PSError::undefinedresult;
    theAObject = PSObject::makeReal(theResult);
    theOperands.pop();
    return PSError::noerror;
}

// srand (0), rand and rrand (1): the context's generator. rrand gives the next value, as rand does,
// not the generator's state.
PSError opRandom(Interpreter& ioInterp, int inSubCode) {
    ObjStack& theOperands = ioInterp.operands();
    RandomGen& theRandom = ioInterp.context().random();
    if (inSubCode == 0) {
        if (theOperands.depth() < 1) return PSError::stackunderflow;
        if (!theOperands.top().isNumber()) return PSError::typecheck;
        // The seed is taken from the operand's bits as an unsigned number, so negative operands
        // are accepted as well.
        theRandom.seed(static_cast<uint32_t>(truncatedInt(theOperands.top())));
        theOperands.pop();
        return PSError::noerror;
    }
    // Nothing is popped for this sub-code; a push that fails means that the stack is full.
    return theOperands.pushInt(theRandom.nextInt()) ? PSError::noerror : PSError::stackoverflow;
}

// sqrt ln log cos sin acos asin log2 (0-7), abs neg truncate round floor ceiling not (8-14). An operand
// outside the function's domain (a negative root, the logarithm of 0) is rangecheck.
PSError opUnary(Interpreter& ioInterp, int inSubCode) {
    ObjStack& theOperands = ioInterp.operands();
    if (theOperands.depth() < 1) return PSError::stackunderflow;
    PSObject& theObject = theOperands.top();
    // Booleans share the type OT_NUMBER with numbers and have to be told apart by isBool. Only
    // sub-code 14, not, takes them.
    if (theObject.type() != OT_NUMBER || (inSubCode < 14 && theObject.isBool())) return PSError::typecheck;
    // These change the operand in place through its own methods and return without the range check
    // below. Sub-codes 0 to 7 go through a double and always leave a real.
    if (inSubCode >= 8) {
        switch (inSubCode) {
        case 8: theObject.abs(); break;
        case 9: theObject.neg(); break;
        case 10: theObject.truncate(); break;
        case 11: theObject.toNearest(); break;
        case 12: theObject.floorValue(); break;
        case 13: theObject.ceilingValue(); break;
        default: theObject.logicalNot(); break;
        }
        return PSError::noerror;
    }
    const double theValue = theObject.numberValue();
    double theResult;
    switch (inSubCode) {
    case 0: theResult = std::sqrt(theValue); break;
    case 1: theResult = std::log(theValue); break;
    case 2: theResult = std::log10(theValue); break;
    case 7: theResult = std::log2(theValue); break;
    // Whole turns are removed while the angle is still in degrees, where 360 is exact; in radians
    // the rounding of pi would grow with the number of turns. 3690 degrees is reduced to 90.
    case 3: theResult = std::cos(std::fmod(theValue, 360.0) / kDegrees); break;
    case 4: theResult = std::sin(std::fmod(theValue, 360.0) / kDegrees); break;
    default:
        theResult = (inSubCode == 5 ? std::acos(theValue) : std::asin(theValue)) * kDegrees;
        break;
    }
    // Domain errors show up here and not beforehand: the root of -1 and the arc cosine of 2 are
    // NaN, the logarithm of 0 is minus infinity. The operand is still untouched at this point.
    if (!isRealResult(theResult)) return PSError::rangecheck;
    theObject = PSObject::makeReal(theResult);
    return PSError::noerror;
}

// The number a string holds (cvi, cvr): its text parsed with the context's classes.
PSError parseStringNumber(Interpreter& ioInterp, const PSObject& inString, size_t inLimit, PSObject& outNumber) {
    if (!inString.checkAccess(Access::ReadOnly)) return PSError::invalidaccess;
    // Only the first inLimit bytes are looked at, and all the scanning below counts against this
    // length, as the text need not end in a zero byte.
    size_t theLength = std::min<size_t>(inString.mLen, inLimit);
    const char* theText = reinterpret_cast<const char*>(inString.mValue.bytes);
    const uint16_t* theClasses = ioInterp.context().charClasses();
    // The cast to an unsigned byte matters: where char is signed, bytes from 128 up would index
    // before the start of the table.
    while (theLength > 0 && (theClasses[static_cast<uint8_t>(*theText)] & kCharWhite)) {
        ++theText;
        --theLength;
    }
    size_t theEnd = 0;
    while (theEnd < theLength && !(theClasses[static_cast<uint8_t>(theText[theEnd])] & kCharWhite)) ++theEnd;
    // After the number only white space may follow: " 12 " is accepted, "12 3" is a syntaxerror.
    for (size_t i = theEnd; i < theLength; ++i) {
        if (!(theClasses[static_cast<uint8_t>(theText[i])] & kCharWhite)) return PSError::syntaxerror;
    }
    // An empty string, or one of white space only, holds no number.
    if (theEnd == 0) return PSError::syntaxerror;
    return outNumber.parseNumber(theClasses, theText, theEnd);
}

PSError opCvi(Interpreter& ioInterp, int) {
    PSObject theNumber = ioInterp.operand(0);
    if (theNumber.type() == OT_STRING) {
        // theNumber is both the source and the target of the parse, so the string is copied out
        // first.
        const PSObject theString = theNumber;
        MV_TRY(parseStringNumber(ioInterp, theString, 100, theNumber));
    } else if (!theNumber.isNumber()) {
        return PSError::typecheck;
    }
    // Text is first parsed as any number and then made an integer by the same step as a number
    // operand; a failure of that step is passed on.
    MV_TRY(theNumber.toInteger());
    MV_PUSH(ioInterp, theNumber);
    return PSError::noerror;
}

PSError opCvr(Interpreter& ioInterp, int) {
    ObjStack& theOperands = ioInterp.operands();
    if (theOperands.depth() < 1) return PSError::stackunderflow;
    PSObject theNumber = theOperands.top();
    if (theNumber.type() == OT_STRING) {
        // A number beyond the reals' range is limitcheck, as the scanner has it; any other text typecheck.
        const PSObject theString = theNumber;
        const PSError theError = parseStringNumber(ioInterp, theString, 1000, theNumber);
        // opCvi passes the errors of the parse on as they are; here everything but limitcheck
        // becomes typecheck, a string without read access included.
        if (theError != PSError::noerror) return theError == PSError::limitcheck ? theError : PSError::typecheck;
    } else if (!theNumber.isNumber()) {
        return PSError::typecheck;
    }
    theNumber.toReal();
    // The stack is written only after every check, so a failed conversion leaves the original
    // operand on it.
    theOperands.top() = theNumber;
    return PSError::noerror;
}

// ge le lt gt (0-3).
PSError opCompare(Interpreter& ioInterp, int inSubCode) {
    // theB is the topmost operand and theA the one below it, so the order found is that of theA
    // against theB: 1 2 lt asks whether 1 < 2.
    const PSObject& theB = ioInterp.operand(0);
    const PSObject& theA = ioInterp.operand(1);
    int theOrder;
    if (theA.isNumber() && theB.isNumber()) {
        // The difference of two comparisons gives -1, 0 or 1 without subtracting the values, which
        // could overflow: 2000000000 minus -2000000000 does not fit 32 bits. Two integers are
        // compared as integers; a mixed pair goes through doubles, which hold every 32-bit integer
        // exactly.
        if (theA.mLen == kNumInt && theB.mLen == kNumInt) theOrder = (theA.mValue.i > theB.mValue.i) - (theA.mValue.i < theB.mValue.i);
        else theOrder = (theA.numberValue() > theB.numberValue()) - (theA.numberValue() < theB.numberValue());
    } else if (theA.type() == OT_STRING && theB.type() == OT_STRING) {
        // The result depends on the contents of both strings, so both must be readable.
        if (!theA.checkAccess(Access::ReadOnly) || !theB.checkAccess(Access::ReadOnly)) return PSError::invalidaccess;
        theOrder = theA.compareString(theB);
    } else {
        return PSError::typecheck;
    }
    bool theResult;
    switch (inSubCode) {
    case 0: theResult = theOrder >= 0; break;
    case 1: theResult = theOrder <= 0; break;
    case 2: theResult = theOrder < 0; break;
    default: theResult = theOrder > 0; break;
    }
    MV_PUSH(ioInterp, PSObject::makeBool(theResult));
    return PSError::noerror;
}

bool textEquals(const PSObject& inString, const PSObject& inName) {
    const NameRec* theName = inName.mValue.name;
    const size_t theLength = std::min<size_t>(inString.mLen, 500);
    // A length of 0 is settled without memcmp, which must not be given a null pointer even for
    // zero bytes.
    return theLength == static_cast<size_t>(theName->length) && (theLength == 0 || std::memcmp(inString.mValue.bytes, theName->text, theLength) == 0);
}

// eq (0) and ne (1).
PSError opEqual(Interpreter& ioInterp, int inSubCode) {
    const PSObject& theB = ioInterp.operand(0);
    const PSObject& theA = ioInterp.operand(1);
    bool theEqual;
    // Two nulls are settled as equal before the types are looked at.
    if (theA.isNull() && theB.isNull()) {
        theEqual = true;
    } else if (theA.type() == theB.type()) {
        if (theA.type() == OT_STRING) {
            if (!theA.checkAccess(Access::ReadOnly) || !theB.checkAccess(Access::ReadOnly)) return PSError::invalidaccess;
            theEqual = theA.compareString(theB) == 0;
        } else if (theA.type() == OT_NUMBER && theA.isBool() != theB.isBool()) {
            // A boolean and a number have the same type but are never equal: true 1 eq is false.
            theEqual = false;
        } else {
            theEqual = theA.equals(theB);
        }
    } else if (theA.type() == OT_STRING && theB.type() == OT_NAME) {
        // A string and a name are compared by their text, in either order, so (abc) /abc eq is
        // true. No access check is made on this path.
        theEqual = textEquals(theA, theB);
    } else if (theA.type() == OT_NAME && theB.type() == OT_STRING) {
        theEqual = textEquals(theB, theA);
    } else {
        // Operands of different types are unequal, not an error, whereas opCompare answers such a
        // pair with typecheck.
        theEqual = false;
    }
    // For ne the comparison with true inverts the answer: equal operands give true != true, which
    // is false.
    MV_PUSH(ioInterp, PSObject::makeBool(theEqual != (inSubCode == 1)));
    return PSError::noerror;
}

// Both operands are listed with the same type code because the handlers sort out types themselves:
// opEqual takes any pair, and opCompare reports typecheck on its own.
constexpr OpSpec kSpecCompare{2, {OT_NULL, OT_NULL}};

// Handlers entered with a null spec check the stack depth themselves and work on the operand stack
// directly. Those with a spec read through operand() and push their result without popping, so an
// entry's spec and its handler have to be changed together. The number after the handler is the
// sub-code its switch expects; rand and rrand share one.
const OpEntry kEntries[] = {
    {"add", nullptr, opAddSubMul, 0, kOpSystemDict, OpInline::Add},
    {"sub", nullptr, opAddSubMul, 1, kOpSystemDict, OpInline::Sub},
    {"mul", nullptr, opAddSubMul, 2, kOpSystemDict, OpInline::Mul},
    {"idiv", nullptr, opInteger, 0, kOpSystemDict},
    {"mod", nullptr, opInteger, 1, kOpSystemDict},
    {"and", nullptr, opInteger, 2, kOpSystemDict},
    {"or", nullptr, opInteger, 3, kOpSystemDict},
    {"xor", nullptr, opInteger, 4, kOpSystemDict},
    {"bitshift", nullptr, opInteger, 5, kOpSystemDict},
    {"div", nullptr, opReal, 0, kOpSystemDict},
    {"exp", nullptr, opReal, 1, kOpSystemDict},
    {"atan", nullptr, opReal, 2, kOpSystemDict},
    {"max", nullptr, opReal, 3, kOpSystemDict},
    {"min", nullptr, opReal, 4, kOpSystemDict},
    {"srand", nullptr, opRandom, 0, kOpSystemDict},
    {"rand", nullptr, opRandom, 1, kOpSystemDict},
    {"rrand", nullptr, opRandom, 1, kOpSystemDict},
    {"sqrt", nullptr, opUnary, 0, kOpSystemDict},
    {"ln", nullptr, opUnary, 1, kOpSystemDict},
    {"log", nullptr, opUnary, 2, kOpSystemDict},
    {"cos", nullptr, opUnary, 3, kOpSystemDict},
    {"sin", nullptr, opUnary, 4, kOpSystemDict},
    {"acos", nullptr, opUnary, 5, kOpSystemDict},
    {"asin", nullptr, opUnary, 6, kOpSystemDict},
    {"log2", nullptr, opUnary, 7, kOpSystemDict},
    {"abs", nullptr, opUnary, 8, kOpSystemDict},
    {"neg", nullptr, opUnary, 9, kOpSystemDict},
    {"truncate", nullptr, opUnary, 10, kOpSystemDict},
    {"round", nullptr, opUnary, 11, kOpSystemDict},
    {"floor", nullptr, opUnary, 12, kOpSystemDict},
    {"ceiling", nullptr, opUnary, 13, kOpSystemDict},
    {"not", nullptr, opUnary, 14, kOpSystemDict},
    {"cvi", &kSpecAny, opCvi, 0, kOpSystemDict},
    {"cvr", nullptr, opCvr, 0, kOpSystemDict},
    {"ge", &kSpecCompare, opCompare, 0, kOpSystemDict, OpInline::Ge},
    {"le", &kSpecCompare, opCompare, 1, kOpSystemDict, OpInline::Le},
    {"lt", &kSpecCompare, opCompare, 2, kOpSystemDict, OpInline::Lt},
    {"gt", &kSpecCompare, opCompare, 3, kOpSystemDict, OpInline::Gt},
    {"eq", &kSpecCompare, opEqual, 0, kOpSystemDict, OpInline::Eq},
    {"ne", &kSpecCompare, opEqual, 1, kOpSystemDict, OpInline::Ne},
};

}  // namespace

// The entry count is taken from the table itself, so it follows when entries are added or removed.
const OpGroup kArithOps{kEntries, static_cast<int32_t>(std::size(kEntries)), 40};
