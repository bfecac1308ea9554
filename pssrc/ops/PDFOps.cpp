// The PDF file-structure operators: the keywords that end an object, indirect references, marked
// content (ignored), compatibility sections (unknown operators pass inside them without a message) and
// Do, which paints an XObject resource.
#include <algorithm>
#include <vector>

#include "pssrc/filter/ReusableStream.h"
#include "pssrc/gstate/GStateStack.h"
#include "pssrc/image/ImageXObject.h"
#include "pssrc/ops/FormDict.h"
#include "pssrc/ops/OperatorSupport.h"
#include "pssrc/ops/PDFResources.h"
#include "pssrc/paint/PaintImage.h"
#include "pssrc/pdf/PDFState.h"

namespace {

constexpr OpSpec kSpecTwoNumbers{2, {OT_NUMBER, OT_NUMBER}};
constexpr OpSpec kSpecAnyName{2, {OT_NULL, OT_NAME}};
constexpr OpSpec kSpecName{1, {OT_NAME}};
// The images skipped on a page that are reported.
constexpr int kReportedSkips = 16;

bool readingObject(Interpreter& ioInterp) {
    const ObjStack& theExec = ioInterp.execStack();
    for (int32_t i = 0; i < theExec.depth(); ++i) {
        const PSObject& theEntry = theExec.top(i);
        if (theEntry.type() == OT_MARK && theEntry.mValue.i == kPdfObjectMark) return true;
    }
    return false;
}

// Ends the object being read: the execution stack goes down to the reader's mark. Outside an object
// (in a content stream) there is nothing to end.
void endObject(Interpreter& ioInterp) {
    if (readingObject(ioInterp)) ioInterp.unwind(kPdfObjectMark);
}

// trailer, endstream (0), startxref, xref, endobj (1): end the object; marked content (2): nothing; BX
// (3) and EX (4): open and close a compatibility section.
PSError opPDFStructure(Interpreter& ioInterp, int inSubCode) {
    if (inSubCode <= 1) endObject(ioInterp);
    if (inSubCode == 3) ioInterp.beginCompatibility();
    if (inSubCode == 4) ioInterp.endCompatibility();
    return PSError::noerror;
}

// R (generation, number): a reference to that object.
PSError opPDFRef(Interpreter& ioInterp, int) {
    const PSObject theRef =
        makeIndirectRef(ioInterp.context(), truncatedInt(ioInterp.operand(1)), truncatedInt(ioInterp.operand(0)));
    MV_PUSH(ioInterp, theRef);
    return PSError::noerror;
}

// obj (generation, number): goes on while it heads the object being loaded; any other object ends it.
PSError opPDFObj(Interpreter& ioInterp, int) {
    const PDFState* theState = PDFState::current(ioInterp.context());
    const XRefEntry* theEntry = theState ? theState->loading : nullptr;
    if (!theEntry || theEntry->number != truncatedInt(ioInterp.operand(1)) ||
        theEntry->generation != truncatedInt(ioInterp.operand(0))) {
        endObject(ioInterp);
    }
    return PSError::noerror;
}

// A Mask or SMask entry's stream, rewound.
bool maskStream(PSContext& ioContext, const PSObject& inEntry, ImageStream& outStream) {
    PSObject theValue = inEntry, theDict, theFile;
    if (resolvePDF(ioContext, theValue) != PSError::noerror || getStreamDict(theValue, theDict, theFile) != 2) return false;
    theFile.mValue.stream->setPosition(0);
    outStream = ImageStream{theDict, theFile.mValue.stream};
    return true;
}

// The image's dictionary with its colour space as cs takes one: references resolved, an ICC profile's
// or a lookup's stream made a DataSource. A colour space named by its family stays as it is.
PSError imageDict(PSContext& ioContext, const PSObject& inDict, PSObject& outDict) {
    outDict = inDict;
    PSObject theSpace;
    if (inDict.dictGetByName(ioContext, "ColorSpace", theSpace) != PSError::noerror || theSpace.type() == OT_NAME) return PSError::noerror;
    PSObject theConverted;
    MV_TRY(pdfToPostScript(ioContext, theSpace, theConverted));
    MV_TRY(PSObject::newDict(ioContext, inDict.dictLength() + 1, outDict));
    for (int32_t i = 0; i < inDict.dictCapacity(); ++i) {
        PSObject theKey, theValue;
        if (inDict.dictEntry(i, theKey, theValue) != PSError::noerror || theKey.isNull()) continue;
        MV_TRY(outDict.dictPut(ioContext, theKey, theValue));
    }
    return outDict.dictPutByName(ioContext, "ColorSpace", theConverted);
}

// The error that kept the filters of a stream's data from being made; noerror when they were.
PSError filterErrorOf(const CPSStream* inData) {
    const auto* theData = dynamic_cast<const ReusableStreamSrc*>(inData);
    return theData ? theData->filterError() : PSError::noerror;
}

// An image whose data, or whose mask's, cannot be decoded is not drawn (from no data it would paint a
// black block) and the page goes on. The first few of a page are reported.
void skipImage(PSContext& ioContext, PSError inError) {
    PDFState* const theState = PDFState::current(ioContext);
    if (theState && theState->imagesSkipped++ >= kReportedSkips) return;
    ioContext.message("An image's filters cannot be made (/%s): the image is skipped", psErrorName(inError));
}

PSError paintImage(PSContext& ioContext, const PSObject& inDict, const PSObject& inFile) {
    PSError theUnmade = filterErrorOf(inFile.mValue.stream);
    if (theUnmade != PSError::noerror) {
        skipImage(ioContext, theUnmade);
        return PSError::noerror;
    }
    PSObject theDict;
    MV_TRY(imageDict(ioContext, inDict, theDict));
    const RootGuard theDictGuard(ioContext, &theDict, 1);
    GraphicsState& theState = currentGState(ioContext);
    // The image's colour space is its own: set in a copy of the state, not in the current one.
    GraphicsState theCopy(theState);
    theCopy.uniqueDev();
    const ImageTarget theTarget(ioContext, theState.device());
    Ref<ImageRaster> theImage, theMask;
    inFile.mValue.stream->setPosition(0);
    const ImageStream theStream{theDict, inFile.mValue.stream};
    const ImageStreamResolver theResolve = [&](const PSObject& inEntry, ImageStream& outStream) {
        if (!maskStream(ioContext, inEntry, outStream)) return false;
        theUnmade = filterErrorOf(outStream.data);
        return true;
    };
    const PSError theError =
        paintImageXObject(ioContext, theStream, theResolve, *theCopy.dev, theTarget, theState.ctm, theImage, theMask);
    if (theUnmade != PSError::noerror) {
        skipImage(ioContext, theUnmade);
        return PSError::noerror;
    }
    MV_TRY(theError);
    if (theMask && !theMask->masks()) return PSError::limitcheck;  // never painted unmasked
    DeviceOutput* const theDevice = theTarget.device();
    if (!theDevice || !theImage) return PSError::noerror;
    if (theMask) paintMaskedImage(*theDevice, theImage, theMask, theCopy.dev);
    else ::paintImage(*theDevice, theImage, theCopy.dev->paint[DevGState::kFill].chain.converted, theCopy.dev);
    return PSError::noerror;
}

PSError paintForm(Interpreter& ioInterp, const PSObject& inDict, const PSObject& inFile) {
    PSContext& theContext = ioInterp.context();
    PDFState* const thePDF = PDFState::current(theContext);
    if (!thePDF) return PSError::undefined;
    // Checked before the stream is rewound: rewinding a running form would run it forever.
    std::vector<const void*>& theRunning = thePDF->formsRunning;
    if (std::find(theRunning.begin(), theRunning.end(), inFile.mValue.stream) != theRunning.end()) return PSError::noerror;
    PSObject theDict = inDict;
    for (const char* theKey : {"BBox", "Matrix"}) {
        PSObject theValue;
        if (theDict.dictGetByName(theContext, theKey, theValue) == PSError::noerror && theValue.type() == OT_INDIRECT &&
            resolvePDF(theContext, theValue) == PSError::noerror) {
            theDict.dictPutByName(theContext, theKey, theValue, true);
        }
    }
    // A group form of its own: resources, BBox clip and transparency group.
    GroupFormDict theForm(theContext, inFile, theDict);
    if (theForm.error() != PSError::noerror) return theForm.error();
    struct Scope {
        std::vector<const void*>& running;
        ~Scope() { running.pop_back(); }
    } theScope{theRunning};
    theRunning.push_back(inFile.mValue.stream);
    const PSObject theRoots[] = {theDict, inFile};
    const RootGuard theGuard(theContext, theRoots, std::size(theRoots));
    return theForm.run(ioInterp);
}

// Do (name): the XObject resource of that name; forms and images are drawn, anything else is not.
PSError opPDFDo(Interpreter& ioInterp, int) {
    PSContext& theContext = ioInterp.context();
    PSObject theXObject, theDict, theFile;
    if (ioInterp.findPdfResource("XObject", ioInterp.operand(0), theXObject) != PSError::noerror ||
        getStreamDict(theXObject, theDict, theFile) != 2) {
        return PSError::noerror;
    }
    const RootGuard theGuard(theContext, &theXObject, 1);
    PSObject theSubtype;
    if (theDict.dictGetByName(theContext, "Subtype", theSubtype) != PSError::noerror ||
        resolvePDF(theContext, theSubtype) != PSError::noerror || theSubtype.type() != OT_NAME) {
        return PSError::noerror;
    }
    char theName[8] = {};
    theSubtype.getNameText(theName, sizeof theName);
    // A form rewinds its content itself once it may run (not while it is running: that one reaches itself).
    if (std::string_view(theName) == "Form") return paintForm(ioInterp, theDict, theFile);
    if (std::string_view(theName) == "Image") return paintImage(theContext, theDict, theFile);
    return PSError::noerror;
}

constexpr uint32_t kPDF = kOpPDFDict;

const OpEntry kEntries[] = {
    {"trailer", &kSpecNone, opPDFStructure, 0, kPDF},
    {"endstream", &kSpecNone, opPDFStructure, 0, kPDF},
    {"startxref", &kSpecNone, opPDFStructure, 1, kPDF},
    {"xref", &kSpecNone, opPDFStructure, 1, kPDF},
    {"R", &kSpecTwoNumbers, opPDFRef, 0, kPDF},
    {"obj", &kSpecTwoNumbers, opPDFObj, 0, kPDF},
    {"endobj", &kSpecNone, opPDFStructure, 1, kPDF},
    {"DP", &kSpecAnyName, opPDFStructure, 2, kPDF},
    {"BDC", &kSpecAnyName, opPDFStructure, 2, kPDF},
    {"MP", &kSpecAny, opPDFStructure, 2, kPDF},
    {"BMC", &kSpecAny, opPDFStructure, 2, kPDF},
    {"EMC", &kSpecNone, opPDFStructure, 2, kPDF},
    {"BX", &kSpecNone, opPDFStructure, 3, kPDF},
    {"EX", &kSpecNone, opPDFStructure, 4, kPDF},
    {"Do", &kSpecName, opPDFDo, 0, kPDF},
};

}  // namespace

const OpGroup kPDFOps{kEntries, static_cast<int32_t>(std::size(kEntries)), 15};
