#include "pssrc/pdf/PDFStream.h"

#include <algorithm>
#include <cstring>

#include "pssrc/core/Interpreter.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/core/VMemory.h"
#include "pssrc/filter/RC4Filter.h"
#include "pssrc/pdf/PDFSecurityHandler.h"
#include "pssrc/pdf/PDFState.h"

namespace {

constexpr char kEndStream[] = "endstream";
constexpr int32_t kEndStreamLength = 9;

// Moves the source past the end of the line the keyword stands on. The scanner has read the keyword
// and the delimiter after it: 5 bytes back is inside the keyword whatever that delimiter was.
int64_t dataStart(CPSStream& ioSource) {
    ioSource.setPosition(std::max<int64_t>(0, ioSource.position() - 5));
    for (int theByte; (theByte = ioSource.getChar()) >= 0;) {
        if (theByte == '\n') break;
        if (theByte == '\r') {
            const int theNext = ioSource.getChar();
            if (theNext != '\n') ioSource.ungetChar(theNext);
            break;
        }
    }
    return ioSource.position();
}

// Whether "endstream" follows the data's end (after white space).
bool endsAt(CPSStream& ioSource, int64_t inEnd) {
    if (!ioSource.setPosition(inEnd)) return false;
    char theText[kEndStreamLength + 1] = {};
    int theByte = ioSource.getChar();
    for (int i = 0; i < 32 && (theByte == ' ' || theByte == '\r' || theByte == '\n' || theByte == '\t' || theByte == '\f' || theByte == 0);
         ++i) {
        theByte = ioSource.getChar();
    }
    for (int i = 0; i < kEndStreamLength && theByte >= 0; ++i) {
        theText[i] = static_cast<char>(theByte);
        if (i + 1 < kEndStreamLength) theByte = ioSource.getChar();
    }
    return std::memcmp(theText, kEndStream, kEndStreamLength) == 0;
}

// The data's length when Length cannot be trusted: up to the next "endstream" without the line end
// before it, or to the end of the input.
int64_t searchedLength(CPSStream& ioSource, int64_t inStart) {
    ioSource.setPosition(inStart);
    int64_t theLength = ioSource.find(kEndStream, kEndStreamLength);
    if (theLength <= 0) {
        const int64_t theTotal = ioSource.length();
        return theTotal > inStart ? theTotal - inStart : 0;
    }
    ioSource.setPosition(inStart + theLength - 1);
    if (theLength > 0 && ioSource.getChar() == '\n') --theLength;
    ioSource.setPosition(inStart + theLength - 1);
    if (theLength > 0 && ioSource.getChar() == '\r') --theLength;
    return theLength;
}

// An RC4 filter over the source, keyed for the object whose stream it is (outermost save level, like
// the stream over it).
CPSStream* decryptingSource(const PDFSecurityHandler& inSecurity, CPSStream& ioSource, const XRefEntry& inEntry) {
    uint8_t theKey[16];
    const int theLength = inSecurity.objectKey(theKey, inEntry.number, inEntry.generation);
    auto* theFilter = new RC4Filter(ioSource, ExtLink::No);
    ioSource.context().localVM().linkExt(theFilter, 0);
    theFilter->setKey(theKey, static_cast<size_t>(std::clamp(theLength, 0, 16)));
    return theFilter;
}

PSObject nameOf(PSContext& ioContext, const char* inText) {
    PSObject theName;
    theName.makeName(ioContext, inText, TextStorage::Static);
    return theName;
}

}  // namespace

PDFStreamData::PDFStreamData(CPSStream& inSource, const PSObject& inDict)
    : ReusableStreamSrc(inSource, PSObject(), ExtLink::No, "PDFStream"), mDict(inDict) {
    context().localVM().linkExt(this, 0);
    setPdfSyntax(true);
}

void PDFStreamData::markOwn(int inMode) {
    ReusableStreamSrc::markOwn(inMode);
    mDict.mark(context(), inMode);
}

PSError readPdfStream(Interpreter& ioInterp) {
    PSContext& theContext = ioInterp.context();
    ObjStack& theOperands = ioInterp.operands();
    if (theOperands.depth() < 1) return PSError::stackunderflow;
    PSObject theDict = theOperands.top();
    MV_TRY(resolvePDF(theContext, theDict));
    if (theDict.type() != OT_DICT) return PSError::typecheck;
    CPSStream* theSource = ioInterp.currentTokenStream();
    if (!theSource || !theSource->isPositionable()) return PSError::ioerror;
    const RootGuard theRoots(theContext, &theDict, 1);

    PSObject theExternal;
    if (theDict.dictGet(nameOf(theContext, "F"), theExternal) == PSError::noerror) {
        // Data in another file would let a document read any file the job can: refused.
        theContext.message("PDF stream data in an external file is not read");
        return PSError::invalidfileaccess;
    }
    const PSObject theLengthKey = nameOf(theContext, "Length");
    // A Length that is missing, no integer, or a reference to this very stream or anywhere unusable:
    // the data ends at "endstream", as the peers read it.
    PSObject theLength;
    theDict.dictGet(theLengthKey, theLength);
    const int64_t thePosition = theSource->position();
    if (theLength.type() == OT_INDIRECT && resolvePDF(theContext, theLength) != PSError::noerror) theLength.clear();
    theSource->setPosition(thePosition);

    const int64_t theStart = dataStart(*theSource);
    const int64_t theTotal = theSource->length();
    int64_t theCount = theLength.isInt() ? theLength.mValue.i : -1;
    if (theCount < 0 || theStart + theCount > theTotal || !endsAt(*theSource, theStart + theCount)) {
        theCount = searchedLength(*theSource, theStart);
    }
    theDict.dictPut(theContext, theLengthKey, PSObject::makeInt(static_cast<int32_t>(std::min<int64_t>(theCount, INT32_MAX))));
    theSource->setPosition(theStart);

    PSObject theFilter, theParams;
    theDict.dictGet(nameOf(theContext, "Filter"), theFilter);
    theDict.dictGet(nameOf(theContext, "DecodeParms"), theParams);
    theFilter.resolveAll(theContext);
    theParams.resolveAll(theContext);
    theSource->setPosition(theStart);

    CPSStream* theData = theSource;
    PDFState* theState = PDFState::current(theContext);
    if (theState && theState->security && theState->loading) {
        theData = decryptingSource(*theState->security, *theSource, *theState->loading);
    }
    auto* theStream = new PDFStreamData(*theData, theDict);
    theStream->configure(theFilter, theParams, theCount, true);
    theSource->setPosition(theStart + theCount);
    PSObject theFile = PSObject::makeOfType(OT_FILE);
    theFile.mValue.stream = theStream;
    theFile.mFlags |= kObjGlobal;  // its stream belongs to no save level
    // What the Length's object did to the operand stack (a hostile one may clear it) is not trusted.
    if (theOperands.depth() > 0) theOperands.pop();
    if (!theOperands.push(theFile)) return PSError::stackoverflow;
    return PSError::noerror;
}
