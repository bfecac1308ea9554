#include "pssrc/pdf/PDFStream.h"

#include <algorithm>
#include <cstring>

#include "pssrc/core/Interpreter.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/core/VMemory.h"
#include "pssrc/filter/AESFilter.h"
#include "pssrc/filter/RC4Filter.h"
#include "pssrc/filter/SubFileFilter.h"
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

// The text of a name, or an empty text when the object is no name.
std::string nameText(const PSObject& inName) {
    char theText[128] = {};
    if (inName.type() == OT_NAME) inName.getNameText(theText, sizeof theText);
    return theText;
}

// A Crypt filter standing first in Filter picks the stream's crypt filter (by the Name of its
// parameters, Identity when none): the name into outCryptFilter, and Filter and DecodeParms without it.
void takeCryptFilter(PSContext& ioContext, PSObject& ioFilter, PSObject& ioParams, std::string& outCryptFilter) {
    const bool theArray = ioFilter.type() == OT_ARRAY || ioFilter.type() == OT_PACKEDARRAY;
    PSObject theFirst = ioFilter;
    if (theArray && (ioFilter.mLen == 0 || ioFilter.get(0, theFirst) != PSError::noerror)) return;
    if (nameText(theFirst) != "Crypt") return;
    PSObject theParams = ioParams;
    const bool theParamsArray = ioParams.type() == OT_ARRAY || ioParams.type() == OT_PACKEDARRAY;
    if (theParamsArray && (ioParams.mLen == 0 || ioParams.get(0, theParams) != PSError::noerror)) theParams.clear();
    PSObject theName;
    outCryptFilter = "Identity";
    if (theParams.type() == OT_DICT && theParams.dictGetByName(ioContext, "Name", theName) == PSError::noerror &&
        theName.type() == OT_NAME)
        outCryptFilter = nameText(theName);
    // The rest of each array, from its second element.
    const auto rest = [&](PSObject& ioArray) {
        std::vector<PSObject> theElements;
        for (int32_t i = 1; i < ioArray.mLen; ++i) {
            PSObject theElement;
            if (ioArray.get(i, theElement) == PSError::noerror) theElements.push_back(theElement);
        }
        const auto theCount = static_cast<int32_t>(theElements.size());
        PSObject theRest;
        if (theCount == 0 || PSObject::newArrayFrom(ioContext, theElements.data(), theCount, theRest) != PSError::noerror)
            theRest.clear();
        ioArray = theRest;
    };
    if (theArray)
        rest(ioFilter);
    else
        ioFilter.clear();
    if (theParamsArray)
        rest(ioParams);
    else
        ioParams.clear();
}

// A decryption filter over the source, keyed for the object whose stream it is (outermost save level,
// like the stream over it). AES reads exactly the stream's data, which it must see end.
CPSStream* decryptingSource(const PDFSecurityHandler& inSecurity, PDFSecurityHandler::Method inMethod, CPSStream& ioSource,
                            const XRefEntry& inEntry, int64_t inLength) {
    using Method = PDFSecurityHandler::Method;
    uint8_t theKey[PDFSecurityHandler::kMaxKeyBytes];
    const int theLength = inSecurity.objectKey(theKey, inEntry.number, inEntry.generation, inMethod);
    const auto theKeyLength = static_cast<size_t>(std::clamp<int>(theLength, 0, PDFSecurityHandler::kMaxKeyBytes));
    VMemory& theVM = ioSource.context().localVM();
    if (inMethod == Method::kRC4) {
        auto* theFilter = new RC4Filter(ioSource, ExtLink::No);
        theVM.linkExt(theFilter, 0);
        theFilter->setKey(theKey, theKeyLength);
        return theFilter;
    }
    auto* theData = new SFSourceCount(ioSource, PSObject(), inLength, ExtLink::No);
    theVM.linkExt(theData, 0);
    auto* theFilter = new AESFilter(*theData, ExtLink::No);
    theVM.linkExt(theFilter, 0);
    theFilter->setKey(theKey, theKeyLength);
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

    // Data in another file would let a document read any file the job can: the file is never opened and
    // the stream reads as empty (its own bytes, if any, are passed over), so the rest of the page draws.
    PSObject theExternal;
    const bool theExternalData = theDict.dictGet(nameOf(theContext, "F"), theExternal) == PSError::noerror;
    if (theExternalData) theContext.message("PDF stream data in an external file is not read\n");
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
    const RootGuard theFilterRoots(theContext, &theFilter, 1);
    const RootGuard theParamsRoots(theContext, &theParams, 1);
    theFilter.resolveAll(theContext);
    theParams.resolveAll(theContext);
    theSource->setPosition(theStart);

    CPSStream* theData = theSource;
    PDFState* theState = PDFState::current(theContext);
    if (theExternalData) {
        theFilter.clear();
        theParams.clear();
    } else if (theState && theState->security && theState->loading) {
        std::string theCryptFilter;
        takeCryptFilter(theContext, theFilter, theParams, theCryptFilter);
        PSObject theType;
        theDict.dictGet(nameOf(theContext, "Type"), theType);
        const std::string theTypeName = nameText(theType);
        const auto theMethod = theState->security->streamMethod(theTypeName.empty() ? nullptr : theTypeName.c_str(),
                                                                theCryptFilter.empty() ? nullptr : theCryptFilter.c_str());
        if (theMethod != PDFSecurityHandler::Method::kIdentity)
            theData = decryptingSource(*theState->security, theMethod, *theSource, *theState->loading, theCount);
    }
    auto* theStream = new PDFStreamData(*theData, theDict);
    theStream->configure(theFilter, theParams, theExternalData ? 0 : theCount, true);
    theSource->setPosition(theStart + theCount);
    PSObject theFile = PSObject::makeOfType(OT_FILE);
    theFile.mValue.stream = theStream;
    theFile.mFlags |= kObjGlobal;  // its stream belongs to no save level
    // What the Length's object did to the operand stack (a hostile one may clear it) is not trusted.
    if (theOperands.depth() > 0) theOperands.pop();
    if (!theOperands.push(theFile)) return PSError::stackoverflow;
    return PSError::noerror;
}
