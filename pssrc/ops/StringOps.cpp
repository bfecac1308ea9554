// The string group: string, cvs, cvrs, cvn, readstring, search, anchorsearch.
#include <algorithm>
#include <cstring>

#include "pssrc/core/CPSStream.h"
#include "pssrc/ops/OperatorSupport.h"

namespace {

// Accepts lengths from 0 to 65535. The range test comes before the charge because a negative
// length cast to unsigned would become an enormous amount of work.
PSError opString(Interpreter& ioInterp, int) {
    const int32_t theLength = truncatedInt(ioInterp.operand(0));
    if (theLength < 0 || theLength > 65535) return PSError::rangecheck;
    spendWork(ioInterp, static_cast<uint64_t>(theLength));
    MV_PUSH(ioInterp, PSObject::newString(ioInterp.context(), theLength));
    return PSError::noerror;
}

// cvs (sub-code 0) and cvrs (1): the text form of the object into the start of the target string.
PSError opConvertToString(Interpreter& ioInterp, int inSubCode) {
    PSObject& theTarget = ioInterp.operand(0);
    if (!theTarget.checkAccess(Access::Unlimited)) return PSError::invalidaccess;
    PSContext& theContext = ioInterp.context();
    // The whole text is collected here first, so its length can be compared with the target before
    // a single byte of the target changes.
    TextSink theText(theContext, "cvs");
    if (inSubCode == 0) {
        ioInterp.operand(1).print(theText, kPrintText);
    } else {
        const PSObject& theNumber = ioInterp.operand(2);
        const PSObject& theRadix = ioInterp.operand(1);
        // The cvrs spec gives OT_NULL for the radix and the number, so their types are checked
        // here. A real number is accepted, but the radix must be an integer.
        if (!theNumber.isNumber() || !theRadix.isInt()) return PSError::typecheck;
        if (theRadix.mValue.i < 2 || theRadix.mValue.i > 36) return PSError::rangecheck;
        // Radix 10 prints the number as it stands, so a negative value keeps its sign; in radix
        // 16, -1 comes out as FFFFFFFF.
        if (theRadix.mValue.i == 10) {
            theNumber.print(theText, kPrintText);
        } else {
            // Other radices write the 32-bit two's complement of the integer value, upper-case digits.
            PSObject theInteger = theNumber;
            // The conversion works on a copy, leaving the operand as it was, and its error is
            // passed on.
            MV_TRY(theInteger.toInteger());
            auto theValue = static_cast<uint32_t>(theInteger.mValue.i);
            // Radix 2 is the longest case and needs at most 32 digits, which fits.
            char theDigits[40];
            int theCount = 0;
            // Digits come out lowest first and are written in reverse: 26 in radix 16 stores A,
            // then 1, and prints 1A. Testing at the end of the loop lets zero still produce one
            // digit.
            do {
                theDigits[theCount++] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"[theValue % static_cast<uint32_t>(theRadix.mValue.i)];
                theValue /= static_cast<uint32_t>(theRadix.mValue.i);
            } while (theValue != 0);
            while (theCount > 0) theText.putc(theDigits[--theCount]);
        }
    }
    const std::string& theResult = theText.text();
    // A text that does not fit is rangecheck for both operators, never cut short.
    if (theResult.size() > theTarget.mLen) return PSError::rangecheck;
    const auto theLength = static_cast<int32_t>(theResult.size());
    if (theLength > 0) std::memcpy(theTarget.mValue.bytes, theResult.data(), static_cast<size_t>(theLength));
    // The result is the target cut to the text length: a two-character text in a 10-byte string
    // returns length 2, and the other 8 bytes keep their contents.
    MV_PUSH(ioInterp, theTarget.withLength(theLength));
    return PSError::noerror;
}

// Makes a name from the characters of the string and carries over its executable flag, so a
// literal string gives a literal name and an executable string an executable one.
PSError opCvn(Interpreter& ioInterp, int) {
    const PSObject& theString = ioInterp.operand(0);
    if (!theString.checkAccess(Access::ReadOnly)) return PSError::invalidaccess;
    PSObject theName = PSObject::nameFromString(ioInterp.context(), theString);
    theName.setExec(theString.isExec());
    MV_PUSH(ioInterp, theName);
    return PSError::noerror;
}

PSError opReadString(Interpreter& ioInterp, int) {
    PSObject& theString = ioInterp.operand(0);
    const PSObject& theFile = ioInterp.operand(1);
    // The spec does not fix the type of the second operand, so it is checked here, along with the
    // stream pointer that is dereferenced below.
    if (theFile.type() != OT_FILE || !theFile.mValue.stream) return PSError::typecheck;
    if (!theString.checkAccess(Access::Unlimited) || !theFile.checkAccess(Access::ReadOnly)) return PSError::invalidaccess;
    // A file open for writing is not read from.
    if (theFile.mValue.stream->mode() != StreamMode::Read) return PSError::invalidaccess;
    // With an empty string the count would equal the length without reading anything, so the
    // operator would report true and never reach the end of the file.
    if (theString.mLen == 0) return PSError::rangecheck;
    const size_t theCount = theFile.mValue.stream->readBytes(theString.mValue.bytes, theString.mLen);
    // Room for both results is secured first, so the string is not pushed without its boolean.
    if (ioInterp.operands().reserve(2) != PSError::noerror) return PSError::stackoverflow;
    ioInterp.push(theString.withLength(static_cast<int32_t>(theCount)));
    // False means the data ran out before the string was full: with 4 bytes left and a 10-byte
    // string, the result is a 4-byte string and false.
    ioInterp.push(PSObject::makeBool(theCount == theString.mLen));
    return PSError::noerror;
}

// search (0) and anchorsearch (1).
PSError opSearch(Interpreter& ioInterp, int inSubCode) {
    const PSObject& theString = ioInterp.operand(1);
    const PSObject& theSeek = ioInterp.operand(0);
    if (!theString.checkAccess(Access::ReadOnly) || !theSeek.checkAccess(Access::ReadOnly)) return PSError::invalidaccess;
    spendWork(ioInterp, uint64_t{theString.mLen} + theSeek.mLen);
    PSObject thePost, theMatch, thePre;
    bool theFound;
    if (inSubCode == 0) {
        theFound = theString.searchString(theSeek, thePost, theMatch, thePre);
    } else {
        theFound = theString.anchorSearch(theSeek, thePost);
        // anchorSearch returns only the rest, so the match is taken as the leading bytes of the
        // string, as long as the sought one. It is used only when the search succeeded.
        theMatch = PSObject::makeSubString(theString, 0, theSeek.mLen);
    }
    ObjStack& theOperands = ioInterp.operands();
    // Four is the largest number of results: the rest, the match, the part before it, and true.
    if (theOperands.reserve(4) != PSError::noerror) return PSError::stackoverflow;
    // Without a match the original string goes back with false.
    if (!theFound) {
        theOperands.push(theString);
        theOperands.pushBool(false);
        return PSError::noerror;
    }
    // The push order leaves the boolean on top: searching (abbc) for (bb) gives (c) (bb) (a) true,
    // while anchorsearch for (ab) gives (bc) (ab) true, with no part before the match.
    theOperands.push(thePost);
    theOperands.push(theMatch);
    if (inSubCode == 0) theOperands.push(thePre);
    theOperands.pushBool(true);
    return PSError::noerror;
}

// Types are listed from the top of the stack down, so the first one belongs to operand(0).
constexpr OpSpec kSpecCvs{2, {OT_STRING, OT_NULL}};
constexpr OpSpec kSpecCvrs{3, {OT_STRING, OT_NULL, OT_NULL}};
constexpr OpSpec kSpecReadString{2, {OT_STRING, OT_NULL}};
constexpr OpSpec kSpecSearch{2, {OT_STRING, OT_STRING}};

// cvs and cvrs share one function, as do search and anchorsearch, and the sub-code picks the
// variant. opReadString ignores the sub-code it is given.
const OpEntry kEntries[] = {
    {"string", &kSpecNumber, opString, 0, kOpSystemDict},
    {"cvs", &kSpecCvs, opConvertToString, 0, kOpSystemDict},
    {"cvrs", &kSpecCvrs, opConvertToString, 1, kOpSystemDict},
    {"cvn", &kSpecString, opCvn, 0, kOpSystemDict},
    {"readstring", &kSpecReadString, opReadString, 1, kOpSystemDict},
    {"search", &kSpecSearch, opSearch, 0, kOpSystemDict},
    {"anchorsearch", &kSpecSearch, opSearch, 1, kOpSystemDict},
};

}  // namespace

// The literal 7 equals the number of rows in kEntries.
const OpGroup kStringOps{kEntries, static_cast<int32_t>(std::size(kEntries)), 7};
