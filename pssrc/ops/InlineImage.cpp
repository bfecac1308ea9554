#include "pssrc/ops/InlineImage.h"

#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "pssrc/colour/ClrChain.h"
#include "pssrc/core/CharClass.h"
#include "pssrc/core/StringDataSource.h"
#include "pssrc/filter/FilterFactory.h"
#include "pssrc/filter/FilterParams.h"
#include "pssrc/gstate/GStateStack.h"
#include "pssrc/image/ImageReader.h"
#include "pssrc/image/ImageXObject.h"
#include "pssrc/ops/OperatorSupport.h"
#include "pssrc/ops/PDFResources.h"
#include "pssrc/paint/PaintImage.h"
#include "pssrc/paint/PaintSpace.h"

namespace {

struct Abbreviation {
    std::string_view shortName, fullName;
};

constexpr Abbreviation kKeys[] = {
    {"W", "Width"},           {"H", "Height"},        {"BPC", "BitsPerComponent"}, {"IM", "ImageMask"},
    {"DP", "DecodeParms"},    {"F", "Filter"},        {"I", "Interpolate"},        {"CS", "ColorSpace"},
    {"D", "Decode"},
};
constexpr Abbreviation kSpaces[] = {
    {"G", "DeviceGray"}, {"RGB", "DeviceRGB"}, {"CMYK", "DeviceCMYK"}, {"I", "Indexed"}};

std::string_view nameText(const PSObject& inName, char (&ioBuffer)[128]) {
    return {ioBuffer, inName.getNameText(ioBuffer, sizeof ioBuffer)};
}

// The full name of a key or colour-space name (itself when it is already one); empty when unknown.
std::string_view fullName(std::string_view inName, const Abbreviation* inTable, size_t inCount) {
    for (size_t i = 0; i < inCount; ++i) {
        if (inName == inTable[i].shortName || inName == inTable[i].fullName) return inTable[i].fullName;
    }
    return {};
}

PSObject makeName(PSContext& ioContext, std::string_view inText) {
    PSObject theName;
    const std::string theCopy(inText);
    theName.makeName(ioContext, theCopy.c_str(), TextStorage::Copy);
    return theName;
}

// A colour space with its abbreviations spelled out: the name itself, or an Indexed array's first
// element and base.
PSError expandSpace(PSContext& ioContext, const PSObject& inSpace, PSObject& outSpace) {
    char theText[128];
    outSpace = inSpace;
    if (inSpace.type() == OT_NAME) {
        const std::string_view theFull = fullName(nameText(inSpace, theText), kSpaces, std::size(kSpaces));
        if (!theFull.empty()) outSpace = makeName(ioContext, theFull);
        return PSError::noerror;
    }
    if (inSpace.type() != OT_ARRAY && inSpace.type() != OT_PACKEDARRAY) return PSError::noerror;
    if (inSpace.mLen < 1 || inSpace.mLen > 4) return PSError::noerror;
    PSObject theElements[4];
    for (int32_t i = 0; i < inSpace.mLen; ++i) inSpace.get(i, theElements[i]);
    for (int32_t i = 0; i < std::min<int32_t>(inSpace.mLen, 2); ++i) {
        if (theElements[i].type() != OT_NAME) continue;
        const std::string_view theFull = fullName(nameText(theElements[i], theText), kSpaces, std::size(kSpaces));
        if (!theFull.empty()) theElements[i] = makeName(ioContext, theFull);
    }
    return PSObject::newArrayFrom(ioContext, theElements, inSpace.mLen, outSpace);
}

// The stream the content is read from: the innermost file or token source being executed.
CPSStream* contentStream(Interpreter& ioInterp) {
    const ObjStack& theExec = ioInterp.execStack();
    for (int32_t i = 0; i < theExec.depth(); ++i) {
        const PSObject& theEntry = theExec.top(i);
        if ((theEntry.type() == OT_FILE || theEntry.type() == OT_TOKEN) && theEntry.mValue.stream)
            return theEntry.mValue.stream;
    }
    return nullptr;
}

// Reads the content up to the "EI" that ends the image data: one with white space (or the data's
// start) before it and white space, a delimiter or the end after it, at inMinimum bytes or later
// (unfiltered samples may hold the letters). outData receives the bytes before it, charged to the
// job; the stream is left after "EI". False when the content ends first.
bool readToEndMark(CPSStream& ioContent, size_t inMinimum, std::vector<uint8_t>& outData, MemoryCharge& ioCharge) {
    const uint16_t* const theClasses = charClassTable(false);
    outData.clear();
    for (int theByte; (theByte = ioContent.getChar()) >= 0;) {
        if (outData.size() == outData.capacity()) {
            const size_t theCapacity = std::max<size_t>(4096, 2 * outData.capacity());
            ioCharge.set(theCapacity);
            outData.reserve(theCapacity);
        }
        outData.push_back(static_cast<uint8_t>(theByte));
        const size_t theSize = outData.size();
        if (theSize < inMinimum + 2 || outData[theSize - 2] != 'E' || outData[theSize - 1] != 'I') continue;
        const size_t theOffset = theSize - 2;
        if (theOffset > 0 && theOffset != inMinimum && !(theClasses[outData[theOffset - 1]] & kCharWhite)) continue;
        const int theNext = ioContent.getChar();
        ioContent.ungetChar(theNext);
        if (theNext >= 0 && !(theClasses[theNext] & (kCharWhite | kCharDelim))) continue;
        outData.resize(theOffset);
        return true;
    }
    return false;
}

bool isDeviceSpace(ClrSpace inCode) { return inCode == CS_DeviceGray || inCode == CS_DeviceRGB || inCode == CS_DeviceCMYK; }

// The image dictionary (full keys) and the colour space from the pairs above the mark;
// other keys are written to the output. The colour space is installed as the fill space of ioState.
PSError readPairs(Interpreter& ioInterp, int32_t inCount, PSObject& outDict, GraphicsState& ioState) {
    PSContext& theContext = ioInterp.context();
    const ObjStack& theOperands = ioInterp.operands();
    MV_TRY(PSObject::newDict(theContext, 12, outDict));
    CPSStream& theOut = theContext.stdoutStream();
    for (int32_t i = inCount - 1; i > 0; i -= 2) {
        const PSObject& theKey = theOperands.top(i);
        const PSObject& theValue = theOperands.top(i - 1);
        char theText[128];
        const std::string_view theFull =
            theKey.type() == OT_NAME ? fullName(nameText(theKey, theText), kKeys, std::size(kKeys)) : std::string_view();
        if (theFull.empty()) {
            theKey.print(theOut, kPrintReport);
            theOut.putc(' ');
            theValue.print(theOut, kPrintReport);
            theOut.putc('\n');
            continue;
        }
        if (theFull == "Decode" && theValue.type() != OT_ARRAY && theValue.type() != OT_PACKEDARRAY)
            return PSError::typecheck;
        if (theFull == "ColorSpace") {
            PSObject theSpace;
            MV_TRY(expandSpace(theContext, theValue, theSpace));
            if (theSpace.type() == OT_NAME && clrSpaceOfObj(theSpace) == CS_None) {
                // Another name is a ColorSpace resource.
                PSObject theFound;
                MV_TRY(findContentResource(ioInterp, "ColorSpace", theSpace, theFound));
                MV_TRY(pdfToPostScript(theContext, theFound, theSpace));
            }
            DevGState& theDev = ioState.uniqueDev();
            PaintState& theFill = theDev.paint[DevGState::kFill];
            const ClrSpace theCode = clrSpaceOfObj(theSpace);
            if (isDeviceSpace(theCode)) theDev.setDeviceSpace(theFill, theCode);
            else if (const PSError e = setSpaceObject(theDev, theFill, theSpace); e != PSError::noerror) return e;
            // Kept in the dictionary too, which holds it while the image is read.
            MV_TRY(outDict.dictPutByName(theContext, "ColorSpace", theSpace));
            continue;
        }
        MV_TRY(outDict.dictPut(theContext, makeName(theContext, theFull), theValue));
    }
    return PSError::noerror;
}

// The bytes of unfiltered samples; 0 when the dictionary cannot say (the image then fails).
int64_t sampleBytes(PSContext& ioContext, const PSObject& inDict, const DevGState& inDev) {
    PSObject theWidth, theHeight, theBits, theMask;
    if (inDict.dictGetByName(ioContext, "Width", theWidth) != PSError::noerror || !theWidth.isInt() ||
        inDict.dictGetByName(ioContext, "Height", theHeight) != PSError::noerror || !theHeight.isInt())
        return 0;
    const bool theStencil = inDict.dictGetByName(ioContext, "ImageMask", theMask) == PSError::noerror && theMask.isBool() &&
                            theMask.mValue.i;
    int64_t theBitsPer = 1, theComps = 1;
    if (!theStencil) {
        if (inDict.dictGetByName(ioContext, "BitsPerComponent", theBits) != PSError::noerror || !theBits.isInt()) return 0;
        theBitsPer = theBits.mValue.i;
        theComps = inDev.paint[DevGState::kFill].chain.colour.mDef.ncomp();
    }
    const int64_t w = theWidth.mValue.i, h = theHeight.mValue.i;
    if (w <= 0 || h <= 0 || theBitsPer <= 0 || theBitsPer > 16 || theComps <= 0 || theComps > ImageReader::kMaxComps) return 0;
    const int64_t theRow = (w * theComps * theBitsPer + 7) / 8;
    if (theRow > ImageReader::kMaxImageBytes / h) return 0;
    return theRow * h;
}

// Whether the first filter of a Filter entry is DCT or Fl, which find the end of their data.
bool filterFindsEnd(const PSObject& inFilter) {
    PSObject theFirst = inFilter;
    if (inFilter.type() == OT_ARRAY || inFilter.type() == OT_PACKEDARRAY) {
        if (inFilter.mLen < 1) return false;
        inFilter.get(0, theFirst);
    }
    char theText[128];
    if (theFirst.type() != OT_NAME) return false;
    const std::string_view theName = nameText(theFirst, theText);
    return theName == "DCT" || theName == "Fl";
}

struct StreamDeleter {
    void operator()(CPSStream* inStream) const { delete inStream; }
};
using OwnedStream = std::unique_ptr<CPSStream, StreamDeleter>;

// Reads the image after ID and paints it; any failure is the caller's limitcheck.
PSError readAndPaint(Interpreter& ioInterp, int32_t inPairs, CPSStream& ioContent) {
    PSContext& theContext = ioInterp.context();
    GraphicsState& theState = currentGState(theContext);
    // The image's colour space is its own: the graphics state's fill space stays as it was.
    GraphicsState theCopy(theState);
    PSObject theDict;
    const PSError thePairsError = readPairs(ioInterp, inPairs, theDict, theCopy);
    const RootGuard theGuard(theContext, &theDict, 1);
    DevGState& theDev = theCopy.uniqueDev();

    PSObject theFilter, theParams;
    const bool theFiltered = theDict.type() == OT_DICT && theDict.dictGetByName(theContext, "Filter", theFilter) == PSError::noerror;
    if (theFiltered) theDict.dictGetByName(theContext, "DecodeParms", theParams);
    MemoryCharge theCharge(theContext);
    std::vector<uint8_t> theData;
    std::vector<OwnedStream> theChain;
    CPSStream* theSource = nullptr;
    bool theAtEnd = false;  // whether the content stands after the end mark
    if (theFiltered && filterFindsEnd(theFilter)) {
        theSource = &ioContent;
    } else {
        const int64_t theNeeded = theFiltered || thePairsError != PSError::noerror ? 0 : sampleBytes(theContext, theDict, theDev);
        if (!theFiltered && theNeeded == 0) {
            readToEndMark(ioContent, 0, theData, theCharge);
            return thePairsError != PSError::noerror ? thePairsError : PSError::rangecheck;
        }
        if (!readToEndMark(ioContent, static_cast<size_t>(theNeeded), theData, theCharge) ||
            static_cast<int64_t>(theData.size()) < theNeeded)
            return PSError::ioerror;
        theAtEnd = true;
        theChain.emplace_back(new StringDataSource(theContext, theData.data(), theData.size(), StreamMode::Read, ExtLink::No));
        theSource = theChain.back().get();
    }
    PSError theError = thePairsError;
    if (theError == PSError::noerror && theFiltered) {
        std::vector<CPSStream*> theFilters;
        theError = makeDecodeChain(theContext, theFilter, theParams, theSource, &theFilters, ExtLink::No);
        for (CPSStream* f : theFilters) theChain.emplace_back(f);
    }
    Ref<ImageRaster> theImage, theMask;
    const ImageTarget theTarget(theContext, theState.device());
    if (theError == PSError::noerror) {
        const ImageStream theStream{theDict, theSource};
        theError = paintImageXObject(theContext, theStream, {}, theDev, theTarget, theState.ctm, theImage, theMask);
        // Broken data ends the reading as the data's end would: the image is not drawn.
        if (theError == PSError::noerror && theSource->hasError()) theError = PSError::ioerror;
    }
    for (size_t i = theChain.size(); i-- > 0;) theChain[i].reset();
    // What the filter left unread of its data, and the end mark, are no content.
    if (!theAtEnd) readToEndMark(ioContent, 0, theData, theCharge);
    if (theError != PSError::noerror) return theError;
    if (!theImage) return PSError::ioerror;
    if (DeviceOutput* const theDevice = theTarget.device())
        paintImage(*theDevice, theImage, theDev.paint[DevGState::kFill].chain.converted, theCopy.dev);
    return PSError::noerror;
}

}  // namespace

PSError opInlineImage(Interpreter& ioInterp, int inSubCode) {
    ObjStack& theOperands = ioInterp.operands();
    if (inSubCode == 0) return theOperands.pushMark(0) ? PSError::noerror : PSError::stackoverflow;
    if (inSubCode == 2) return PSError::noerror;
    PSContext& theContext = ioInterp.context();
    int32_t thePairs = 0;
    if (theOperands.countToMark(thePairs, 0) != PSError::noerror) {
        // An ID out of place is passed over, as the peers pass it: the content goes on.
        theContext.message("ID: no BI before the image");
        return PSError::noerror;
    }
    CPSStream* const theContent = contentStream(ioInterp);
    PSError theError = thePairs % 2 || !theContent ? PSError::syntaxerror : PSError::noerror;
    if (theError == PSError::noerror) theError = readAndPaint(ioInterp, thePairs, *theContent);
    theOperands.pop(thePairs + 1);
    if (theError == PSError::noerror) return theError;
    theContext.message("ID: inline image failed (%s)", psErrorName(theError));
    return PSError::limitcheck;
}
