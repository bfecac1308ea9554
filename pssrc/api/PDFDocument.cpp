#include "pssrc/api/PDFDocument.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "SharedCodecs/pdf/PDFObjectScan.h"
#include "pssrc/api/JobRunner.h"
#include "pssrc/core/CPSStream.h"
#include "pssrc/core/Interpreter.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/core/StringDataSource.h"
#include "pssrc/device/PageDevice.h"
#include "pssrc/filter/FilterParams.h"
#include "pssrc/gstate/GStateStack.h"
#include "pssrc/gstate/GraphicsState.h"
#include "pssrc/image/ImageXObject.h"
#include "pssrc/ops/FormDict.h"
#include "pssrc/pdf/ContentSequence.h"
#include "pssrc/pdf/PDFPageTree.h"
#include "pssrc/pdf/PDFSecurityHandler.h"
#include "pssrc/pdf/PDFState.h"
#include "pssrc/pdf/XRefTable.h"

namespace {

constexpr size_t kHeaderWindow = 2000;
constexpr size_t kHeaderLimit = 1996;  // "%PDF" must start below this
constexpr const char* kInvalid = "Invalid PDF file";
// The errors of a page's content reported through the context's messages (the rest pass in silence).
constexpr int kReportedErrors = 16;
// Global VM past which the objects read are dropped after a page.
constexpr int64_t kKeptObjectBytes = int64_t{32} << 20;
enum TrailerSlot { kRoot = 0, kEncrypt = 1, kID = 2 };
// Bits of the file information's restrictions.
constexpr int32_t kNoPrinting = 0x1, kNoCopying = 0x2;
// Bits of an annotation's F: hidden, and printed.
constexpr int32_t kAnnotationHidden = 2, kAnnotationPrint = 4;

bool isDict(const PSObject& inObject) { return inObject.type() == OT_DICT; }
bool isArray(const PSObject& inObject) { return inObject.type() == OT_ARRAY || inObject.type() == OT_PACKEDARRAY; }

bool isName(PSContext& ioContext, const PSObject& inObject, const char* inText) {
    if (inObject.type() != OT_NAME) return false;
    PSObject theName;
    return theName.makeName(ioContext, inText, TextStorage::Copy) && theName.equals(inObject);
}

// A dictionary's value, resolved: false when absent or unresolvable.
bool entry(PSContext& ioContext, const PSObject& inDict, const char* inKey, PSObject& outValue) {
    if (!isDict(inDict) || inDict.dictGetByName(ioContext, inKey, outValue) != PSError::noerror) return false;
    return resolvePDF(ioContext, outValue) == PSError::noerror && !outValue.isNull();
}

// An array's element, resolved.
bool element(PSContext& ioContext, const PSObject& inArray, int32_t inIndex, PSObject& outValue) {
    return inArray.get(inIndex, outValue) == PSError::noerror && resolvePDF(ioContext, outValue) == PSError::noerror;
}

// The dictionary of a PDF stream or of a dictionary.
bool dictOf(const PSObject& inObject, PSObject& outDict) {
    PSObject theStream;
    return getStreamDict(inObject, outDict, theStream) > 0 && isDict(outDict);
}

bool number(PSContext& ioContext, const PSObject& inDict, const char* inKey, double& outValue) {
    PSObject theValue;
    if (!entry(ioContext, inDict, inKey, theValue) || !theValue.isNumber()) return false;
    outValue = theValue.numberValue();
    return true;
}

// The damaged-file scan of the document, its lists charged to the job while they live (a file of very
// many objects ends in VMerror at the job's cap).
struct ChargedScan {
    ChargedScan(PSContext& ioContext, const uint8_t* inData, size_t inSize)
        : scan(ScanPDFObjects(inData, inSize)), charge(ioContext) {
        charge.set(scan.objects.capacity() * sizeof(PDFScannedObject) + scan.trailers.capacity() * sizeof(int64_t));
    }
    PDFObjectScan scan;
    MemoryCharge charge;
};

// An ExtGState resource dictionary with a state that makes its painting transparent.
bool extGStatesUseTransparency(PSContext& ioContext, const PSObject& inResources) {
    PSObject theStates;
    if (!entry(ioContext, inResources, "ExtGState", theStates) || !isDict(theStates)) return false;
    for (int32_t i = 0; i < theStates.dictCapacity(); ++i) {
        PSObject theKey, theState;
        if (theStates.dictEntry(i, theKey, theState) != PSError::noerror || theKey.isNull()) continue;
        if (resolvePDF(ioContext, theState) != PSError::noerror || !isDict(theState)) continue;
        double theAlpha = 1;
        if ((number(ioContext, theState, "ca", theAlpha) && theAlpha < 1) || (number(ioContext, theState, "CA", theAlpha) && theAlpha < 1))
            return true;
        PSObject theValue;
        if (entry(ioContext, theState, "BM", theValue) && !isName(ioContext, theValue, "Normal")) return true;
        if (theState.dictGetByName(ioContext, "SMask", theValue) == PSError::noerror) return true;
    }
    return false;
}

// An XObject resource dictionary with a form that has a group or transparent states, or an image with a
// soft mask.
bool xObjectsUseTransparency(PSContext& ioContext, const PSObject& inResources) {
    PSObject theObjects;
    if (!entry(ioContext, inResources, "XObject", theObjects) || !isDict(theObjects)) return false;
    for (int32_t i = 0; i < theObjects.dictCapacity(); ++i) {
        PSObject theKey, theObject, theDict, theValue;
        if (theObjects.dictEntry(i, theKey, theObject) != PSError::noerror || theKey.isNull()) continue;
        if (resolvePDF(ioContext, theObject) != PSError::noerror || !dictOf(theObject, theDict)) continue;
        if (!entry(ioContext, theDict, "Subtype", theValue)) continue;
        if (isName(ioContext, theValue, "Form")) {
            if (entry(ioContext, theDict, "Group", theValue)) return true;
            if (entry(ioContext, theDict, "Resources", theValue) && extGStatesUseTransparency(ioContext, theValue)) return true;
        } else if (isName(ioContext, theValue, "Image") && entry(ioContext, theDict, "SMask", theValue)) {
            return true;
        }
    }
    return false;
}

// The appearance stream of an annotation: the entry of AP named N, or within a dictionary of states
// the one AS names.
bool appearanceOf(PSContext& ioContext, const PSObject& inAnnotation, PSObject& outAppearance) {
    PSObject theAP, theState;
    if (!entry(ioContext, inAnnotation, "AP", theAP) || !entry(ioContext, theAP, "N", outAppearance)) return false;
    PSObject theDict, theStream;
    if (getStreamDict(outAppearance, theDict, theStream) == 2) return true;
    if (!isDict(outAppearance) || !entry(ioContext, inAnnotation, "AS", theState) || theState.type() != OT_NAME) return false;
    PSObject theStates = outAppearance;
    return theStates.dictGet(theState, outAppearance) == PSError::noerror &&
           resolvePDF(ioContext, outAppearance) == PSError::noerror && getStreamDict(outAppearance, theDict, theStream) == 2;
}

// Pages are printed: an annotation is drawn when its flags ask for printing and do not hide it (as
// Ghostscript prints; MuPDF's view leaves NoView out instead and draws those without flags).
// The name of the error $error last recorded; empty when it holds none.
std::string lastErrorName(PSContext& ioContext) {
    PSObject theName;
    if (!entry(ioContext, ioContext.interpreter().wellKnown(WellKnown::DollarError), "errorname", theName) ||
        theName.type() != OT_NAME)
        return {};
    char theText[64];
    return std::string(theText, std::min(theName.getNameText(theText, sizeof theText), sizeof theText - 1));
}

// The text of the command the last error stopped in (an operator's name), at most 63 bytes; empty without one.
std::string lastErrorCommand(PSContext& ioContext) {
    PSObject theCommand;
    if (!entry(ioContext, ioContext.interpreter().wellKnown(WellKnown::DollarError), "command", theCommand)) return {};
    char theText[64];
    theCommand.toText(ioContext, theText, sizeof theText);  // a longer text is cut
    return theText;
}

bool printed(PSContext& ioContext, const PSObject& inAnnotation) {
    double theFlags = 0;
    if (!number(ioContext, inAnnotation, "F", theFlags)) return false;
    const int64_t theBits = static_cast<int64_t>(theFlags);
    return (theBits & kAnnotationPrint) && !(theBits & kAnnotationHidden);
}

}  // namespace

int64_t PDFDocument::findHeader(const uint8_t* inData, size_t inSize) {
    if (!inData) return -1;
    const size_t theWindow = std::min(inSize, kHeaderWindow);
    for (size_t i = 0; i + 4 <= theWindow && i < kHeaderLimit; ++i) {
        if (std::memcmp(inData + i, "%PDF", 4) == 0) return static_cast<int64_t>(i);
    }
    return -1;
}

PDFDocument::PDFDocument(PSContext& ioContext, const uint8_t* inData, size_t inSize, QPS_Fileinfo& ioInfo)
    : mContext(ioContext), mInfo(ioInfo) {
    const int64_t theHeader = findHeader(inData, inSize);
    if (theHeader < 0) return;
    mInfo.fileType = QPS_FT_PDF;
    mData = inData + theHeader;
    mSize = inSize - static_cast<size_t>(theHeader);
    // "%PDF-1.4": the fifth and seventh characters.
    if (mSize >= 8 && mData[5] >= '0' && mData[5] <= '9' && mData[7] >= '0' && mData[7] <= '9')
        mInfo.pdfVersion = 10 * (mData[5] - '0') + (mData[7] - '0');
    // Every offset counts from the header.
    mSource = std::make_unique<StringDataSource>(mContext, mData, mSize, StreamMode::Read, ExtLink::No);
    mSource->setPdfSyntax(true);
    mXRef = std::make_unique<XRefTable>(mContext, *mSource);
    mState = std::make_unique<PDFState>(mContext, *mXRef, *mSource);
    mContext.setPdfMode(true);
    mContext.interpreter().beginPdfOperators();
    const RootGuard theGuard(mContext, mTrailerObjects, 3);
    const bool theGlobal = mContext.globalAllocation();
    mContext.setGlobalAllocation(true);
    try {
        const int64_t theStart = findStartXRef();
        bool theRead = theStart >= 0 && readXRef(theStart);
        if (const int64_t theNear = theRead || theStart < 0 ? -1 : sectionNear(theStart); theNear >= 0) theRead = readXRef(theNear);
        openSecurity();
        theRead = theRead && !xrefDamaged() && readPageTree();
        if (!theRead) {
            // The cross-reference data is damaged: the objects come from a scan of the file.
            mContext.interpreter().beginJob();
            theRead = rebuildXRef() && readPageTree();
        }
        if (!theRead) invalid();
    } catch (const PSException& theError) {
        invalid();
        // A file too large for the job's memory or time is not a damaged one.
        if (theError.code == PSError::VMerror || theError.code == PSError::timeout)
            mContext.interpreter().setErrorText(std::string("/") + psErrorName(theError.code));
    }
    mContext.setGlobalAllocation(theGlobal);
    if (mTrailerObjects[kRoot].type() == OT_INDIRECT) mRootReference = mTrailerObjects[kRoot];
    for (PSObject& theObject : mTrailerObjects) theObject.clear();
}

bool PDFDocument::awaitsPassword() const {
    return !opened() && mSecurity && mSecurity->supported() && !mSecurity->accepted() && mRootReference.type() == OT_INDIRECT;
}

void PDFDocument::openWithKey() {
    const RootGuard theGuard(mContext, mTrailerObjects, 3);
    mTrailerObjects[kRoot] = mRootReference;
    const bool theGlobal = mContext.globalAllocation();
    mContext.setGlobalAllocation(true);
    mContext.interpreter().beginJob();
    try {
        if (!readPageTree()) invalid();
    } catch (const PSException&) {
        invalid();
    }
    mContext.setGlobalAllocation(theGlobal);
    mTrailerObjects[kRoot].clear();
}

PDFDocument::~PDFDocument() {
    if (mContext.pdfLink() == mState.get()) mContext.setPdfMode(false);
    mPages.reset();
    mState.reset();
    mXRef.reset();
}

void PDFDocument::invalid() {
    mState->setPage(nullptr, 0);
    mPages.reset();
    // A document whose catalog or page tree is only readable decrypted says why it cannot be.
    mContext.interpreter().setErrorText(mSecurity && mSecurity->pageError() ? mSecurity->pageError() : kInvalid);
}

int64_t PDFDocument::findStartXRef() const {
    // The last "%%EO" (else the end), then the line before the one it stands on.
    size_t theEnd = mSize;
    for (size_t i = mSize; i >= 4; --i) {
        if (std::memcmp(mData + i - 4, "%%EO", 4) == 0) {
            theEnd = i - 4;
            break;
        }
    }
    auto theLineEnd = [&](size_t inAt) { return mData[inAt] == '\r' || mData[inAt] == '\n'; };
    // Back over the end of the previous line, then to its start.
    size_t i = theEnd;
    while (i > 0 && !theLineEnd(i - 1)) --i;  // the start of the "%%EO" line
    while (i > 0 && theLineEnd(i - 1)) --i;
    const size_t theLast = i;
    while (i > 0 && !theLineEnd(i - 1)) --i;
    int64_t theOffset = -1;
    for (size_t j = i; j < theLast; ++j) {
        const uint8_t c = mData[j];
        if (c >= '0' && c <= '9') {
            theOffset = (theOffset < 0 ? 0 : theOffset) * 10 + (c - '0');
            if (theOffset > static_cast<int64_t>(mSize)) return -1;
        } else if (c != ' ' && c != '\t') {
            return -1;
        } else if (theOffset >= 0) {
            break;
        }
    }
    return theOffset;
}

int64_t PDFDocument::sectionNear(int64_t inOffset) const {
    constexpr int64_t kNear = 16;
    const auto theWhite = [](uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == 0; };
    const auto theDigits = [&](size_t& ioAt) {
        const size_t theFrom = ioAt;
        while (ioAt < mSize && mData[ioAt] >= '0' && mData[ioAt] <= '9') ++ioAt;
        const bool theAny = ioAt > theFrom;
        const size_t theNumberEnd = ioAt;
        while (ioAt < mSize && theWhite(mData[ioAt])) ++ioAt;
        return theAny && ioAt > theNumberEnd;
    };
    const auto theStartsAt = [&](size_t inAt) {
        if (inAt > 0 && !theWhite(mData[inAt - 1])) return false;
        if (mSize - inAt >= 4 && std::memcmp(mData + inAt, "xref", 4) == 0) return true;
        size_t i = inAt;
        return theDigits(i) && theDigits(i) && mSize - i >= 3 && std::memcmp(mData + i, "obj", 3) == 0;
    };
    for (int64_t theStep = 1; theStep <= kNear; ++theStep) {
        for (const int64_t theAt : {inOffset + theStep, inOffset - theStep}) {
            if (theAt >= 0 && theAt < static_cast<int64_t>(mSize) && theStartsAt(static_cast<size_t>(theAt))) return theAt;
        }
    }
    return -1;
}

void PDFDocument::takeTrailer(const PSObject& inTrailer, bool inOverride) {
    static constexpr const char* kKeys[3] = {"Root", "Encrypt", "ID"};
    for (int i = 0; i < 3; ++i) {
        PSObject theValue;
        if ((inOverride || mTrailerObjects[i].isNull()) &&
            inTrailer.dictGetByName(mContext, kKeys[i], theValue) == PSError::noerror && !theValue.isNull())
            mTrailerObjects[i] = theValue;
    }
}

bool PDFDocument::readXRef(int64_t inOffset) {
    // The newest section comes first; a trailer's XRefStm (the hidden part of a hybrid file) is read
    // before its Prev, so that its entries stand in front of the older sections'. The table refuses an
    // offset read before, which ends a loop.
    std::vector<int64_t> thePending{inOffset};
    while (!thePending.empty()) {
        const int64_t theOffset = thePending.back();
        thePending.pop_back();
        PSObject theTrailer;
        if (theOffset < 0 || static_cast<uint64_t>(theOffset) >= mSize || !mXRef->readSection(theOffset, theTrailer) ||
            !isDict(theTrailer))
            continue;
        const RootGuard theGuard(mContext, &theTrailer, 1);
        takeTrailer(theTrailer, false);
        PSObject theValue;
        if (theTrailer.dictGetByName(mContext, "Prev", theValue) == PSError::noerror && theValue.isNumber() &&
            theValue.numberValue() > 0)
            thePending.push_back(static_cast<int64_t>(theValue.numberValue()));
        if (theTrailer.dictGetByName(mContext, "XRefStm", theValue) == PSError::noerror && theValue.isNumber() &&
            theValue.numberValue() > 0)
            thePending.push_back(static_cast<int64_t>(theValue.numberValue()));
    }
    return !mTrailerObjects[kRoot].isNull();
}

bool PDFDocument::xrefDamaged() {
    const ChargedScan theCharged(mContext, mData, mSize);
    for (const PDFScannedObject& theObject : theCharged.scan.objects) {
        const XRefEntry* theEntry = mXRef->findEntry(theObject.number, theObject.generation);
        if (!theEntry) return true;
        if (!theEntry->inObjectStream() && !PDFObjectStartsAt(mData, mSize, theEntry->offset, theObject.number, theObject.generation))
            return true;
    }
    return false;
}

bool PDFDocument::rebuildXRef() {
    const ChargedScan theCharged(mContext, mData, mSize);
    const PDFObjectScan& theScan = theCharged.scan;
    PSObject theTrailer;
    const RootGuard theGuard(mContext, &theTrailer, 1);
    // The scan answers where the "trailer" keyword ends; the table reads from where it starts.
    const int64_t theKeyword = theScan.trailer >= 7 ? theScan.trailer - 7 : -1;
    bool theFound = mXRef->rebuild(theScan.objects, theKeyword, theTrailer) && isDict(theTrailer);
    if (!theFound && theScan.xrefStream >= 0) {
        // A file written with cross-reference streams only: the newest one's dictionary is the trailer.
        for (const PDFScannedObject& theObject : theScan.objects) {
            XRefEntry* theEntry = theObject.offset == theScan.xrefStream
                                      ? mXRef->findEntry(theObject.number, theObject.generation)
                                      : nullptr;
            PSObject theStream;
            if (theEntry && mXRef->load(*theEntry, theStream) == PSError::noerror && dictOf(theStream, theTrailer)) {
                theFound = true;
                break;
            }
        }
    }
    if (theFound) takeTrailer(theTrailer, true);
    // No trailer can be read (or it names no Root): the newest catalog is the root, as the peers take it.
    PDFScannedObject theCatalog;
    if (mTrailerObjects[kRoot].isNull() && FindPDFCatalog(mData, mSize, theScan, theCatalog)) {
        // A trailer the scanner could not read failed the job: the repair goes on without it.
        mContext.interpreter().beginJob();
        mTrailerObjects[kRoot] = makeIndirectRef(mContext, theCatalog.number, theCatalog.generation);
    }
    openSecurity();
    return !mTrailerObjects[kRoot].isNull();
}

bool PDFDocument::readPageTree() {
    mState->setPage(nullptr, 0);
    mPages.reset();
    PSObject theObjects[2];  // the catalog, the root of the page tree
    const RootGuard theGuard(mContext, theObjects, 2);
    theObjects[0] = mTrailerObjects[kRoot];
    if (resolvePDF(mContext, theObjects[0]) != PSError::noerror || !isDict(theObjects[0]) ||
        !entry(mContext, theObjects[0], "Pages", theObjects[1]) || !isDict(theObjects[1]))
        return false;
    // The state marks the tree's objects for reclaim.
    mPages = std::make_unique<PDFPageTree>(mContext);
    mState->setPage(mPages.get(), 0);
    // Every page is an object of its own: a larger count is not the file's.
    const int32_t theCount = mPages->open(theObjects[1]) == PSError::noerror ? mPages->count() : -1;
    if (theCount < 0 || static_cast<size_t>(theCount) > mXRef->entryCount() || mContext.interpreter().failed()) {
        mState->setPage(nullptr, 0);
        mPages.reset();
        return false;
    }
    mPageCount = theCount;
    mInfo.pageCount = theCount;
    return true;
}

void PDFDocument::openSecurity() {
    if (mSecurity || mTrailerObjects[kEncrypt].isNull()) return;
    PSObject theObjects[3];  // Encrypt, a copy with its values resolved, ID
    const RootGuard theGuard(mContext, theObjects, 3);
    theObjects[0] = mTrailerObjects[kEncrypt];
    theObjects[2] = mTrailerObjects[kID];
    if (resolvePDF(mContext, theObjects[0]) != PSError::noerror || !isDict(theObjects[0])) return;
    if (resolvePDF(mContext, theObjects[2]) != PSError::noerror) theObjects[2].clear();
    if (theObjects[0].copyDict(mContext, theObjects[1], 0) != PSError::noerror) return;
    for (int32_t i = 0; i < theObjects[1].dictCapacity(); ++i) {
        PSObject theKey, theValue;
        if (theObjects[1].dictEntry(i, theKey, theValue) != PSError::noerror || theKey.isNull()) continue;
        if (theValue.type() == OT_INDIRECT && resolvePDF(mContext, theValue) == PSError::noerror)
            theObjects[1].dictPut(mContext, theKey, theValue);
    }
    mSecurity = std::make_unique<PDFSecurityHandler>(mContext, theObjects[1], theObjects[2]);
    mState->security = mSecurity.get();
    const uint32_t theGranted = mSecurity->granted();
    mInfo.restrictions = ((theGranted & PDFSecurityHandler::kPermitPrinting) ? 0 : kNoPrinting) |
                         ((theGranted & PDFSecurityHandler::kPermitCopying) ? 0 : kNoCopying);
}

bool PDFDocument::ownerPassword(const char* inPassword) {
    if (!mSecurity) return true;
    if (!mSecurity->setOwnerPassword(inPassword, std::strlen(inPassword))) return false;
    mInfo.restrictions = 0;
    // Objects read so far were decrypted with the key of no password.
    mXRef->releaseObjects();
    if (!opened()) openWithKey();
    return true;
}

bool PDFDocument::userPassword(const char* inPassword) {
    if (!mSecurity) return true;
    if (!mSecurity->setUserPassword(inPassword, std::strlen(inPassword))) return false;
    const uint32_t theGranted = mSecurity->granted();
    if (theGranted & PDFSecurityHandler::kPermitPrinting) mInfo.restrictions &= ~kNoPrinting;
    if (theGranted & PDFSecurityHandler::kPermitCopying) mInfo.restrictions &= ~kNoCopying;
    mXRef->releaseObjects();
    if (!opened()) openWithKey();
    return true;
}

bool PDFDocument::pageFound(int32_t inPage) {
    // A walk that ended on an inner node (a Kids cycle, a Count that lies) found no page.
    PSObject thePage, theKids;
    return mPages->findPage(inPage, thePage) && isDict(thePage) &&
           thePage.dictGetByName(mContext, "Kids", theKids) != PSError::noerror;
}

double PDFDocument::userUnit(int32_t inPage) {
    // The page's own key (not inherited); values outside the range are not the page's.
    PSObject thePage;
    if (!mPages->findPage(inPage, thePage)) return 1;
    double theUnit = 1;
    if (!number(mContext, thePage, "UserUnit", theUnit) || !(theUnit > 0 && theUnit <= kMaxUserUnit)) return 1;
    return theUnit;
}

bool PDFDocument::pageValue(int32_t inPage, const char* inKey, PSObject& outValue) {
    return mPages->inheritedByKey(inPage, inKey, outValue) && resolvePDF(mContext, outValue) == PSError::noerror &&
           !outValue.isNull();
}

bool PDFDocument::pageBox(int32_t inPage, const char* inKey, double outBox[4]) {
    PSObject theValue;
    const RootGuard theGuard(mContext, &theValue, 1);
    if (!pageValue(inPage, inKey, theValue) || !isArray(theValue) || theValue.mLen != 4) return false;
    for (int32_t i = 0; i < 4; ++i) {
        PSObject theCorner;
        if (!element(mContext, theValue, i, theCorner) || !theCorner.isNumber()) return false;
        outBox[i] = theCorner.numberValue();
    }
    return true;
}

int PDFDocument::pageInfo(QPS_Fileinfo& outInfo, int32_t inPage, const char* inBox) {
    if (!opened() || inPage < 1 || inPage > mPageCount) return 0;
    QPS_Pageinfo& thePage = outInfo.page;
    const bool theGlobal = mContext.globalAllocation();
    mContext.setGlobalAllocation(true);
    bool theGood = true;
    try {
        theGood = pageFound(inPage);
        PSObject theValue;
        const RootGuard theGuard(mContext, &theValue, 1);
        // Negative angles are raised by whole turns; others are taken as they stand (450 stays 450).
        thePage.rotation = 0;
        if (pageValue(inPage, "Rotate", theValue) && theValue.isNumber()) {
            const double theAngle = std::clamp(std::trunc(theValue.numberValue()), -2147483647.0, 2147483647.0);
            int64_t theRotation = static_cast<int64_t>(theAngle);
            if (theRotation < 0) theRotation = (theRotation % 360 + 360) % 360;
            thePage.rotation = static_cast<int32_t>(theRotation);
        }
        thePage.boxPresent = 0;
        if (double theBox[4]; pageBox(inPage, inBox, theBox)) {
            const double theUnit = userUnit(inPage);
            for (int32_t i = 0; i < 4; ++i) thePage.box[i] = theBox[i] / 72.0 * theUnit;
            thePage.boxPresent = 1;
        }
        thePage.thumbnailPresent = 0;
        thePage.thumbnailWidth = thePage.thumbnailHeight = 0;
        PSObject theDict;
        double theWidth = 0, theHeight = 0;
        if (pageValue(inPage, "Thumb", theValue) && dictOf(theValue, theDict) && number(mContext, theDict, "Width", theWidth) &&
            number(mContext, theDict, "Height", theHeight) && theWidth >= -1 && theWidth <= 2147483647.0 &&
            theHeight >= -1 && theHeight <= 2147483647.0) {
            thePage.thumbnailPresent = 1;
            thePage.thumbnailWidth = static_cast<int32_t>(theWidth);
            thePage.thumbnailHeight = static_cast<int32_t>(theHeight);
        }
        thePage.transparency = theGood && scanTransparency(inPage) ? 1 : 0;
        mThumbnailPage = inPage;
    } catch (const PSException&) {
        theGood = false;
    }
    mContext.setGlobalAllocation(theGlobal);
    if (!theGood || mContext.interpreter().failed()) {
        mContext.interpreter().setErrorText(kInvalid);
        return 0;
    }
    return 1;
}

bool PDFDocument::scanTransparency(int32_t inPage) {
    const auto theKnown = mTransparency.find(inPage);
    if (theKnown != mTransparency.end()) return theKnown->second;
    PSObject theValue;
    const RootGuard theGuard(mContext, &theValue, 1);
    bool theUses = pageValue(inPage, "Group", theValue) && isDict(theValue);
    // The page's and its ancestors' resources.
    std::vector<PSObject> thePath = mPages->path(inPage);
    if (thePath.size() > static_cast<size_t>(kMaxLevels)) thePath.resize(kMaxLevels);
    const RootGuard thePathGuard(mContext, thePath.data(), thePath.size());
    for (size_t i = 0; i < thePath.size() && !theUses; ++i) {
        theUses = entry(mContext, thePath[i], "Resources", theValue) &&
                  (extGStatesUseTransparency(mContext, theValue) || xObjectsUseTransparency(mContext, theValue));
    }
    PSObject theAnnots;
    const RootGuard theAnnotsGuard(mContext, &theAnnots, 1);
    if (!theUses && pageValue(inPage, "Annots", theAnnots) && isArray(theAnnots)) {
        for (int32_t i = 0; i < theAnnots.mLen && !theUses; ++i) {
            PSObject theAnnotation, theAppearance, theDict;
            if (!element(mContext, theAnnots, i, theAnnotation) || !printed(mContext, theAnnotation))
                continue;
            theUses = appearanceOf(mContext, theAnnotation, theAppearance) && dictOf(theAppearance, theDict) &&
                      entry(mContext, theDict, "Resources", theValue) && extGStatesUseTransparency(mContext, theValue);
        }
    }
    mTransparency[inPage] = theUses;
    return theUses;
}

bool PDFDocument::usesTransparency(int32_t inPage) {
    if (inPage <= 0) inPage = mNextPage;
    if (!opened() || inPage < 1 || inPage > mPageCount) return false;
    const bool theGlobal = mContext.globalAllocation();
    mContext.setGlobalAllocation(true);
    bool theUses = false;
    try {
        theUses = scanTransparency(inPage);
    } catch (const PSException&) {
    }
    mContext.setGlobalAllocation(theGlobal);
    return theUses;
}

int PDFDocument::thumbnail(uint8_t* outPixels, int32_t inLength) {
    if (!opened() || !outPixels || inLength <= 0) return 0;
    const bool theGlobal = mContext.globalAllocation();
    mContext.setGlobalAllocation(true);
    int theResult = 0;
    try {
        PSObject theThumb[2];
        const RootGuard theGuard(mContext, theThumb, 2);
        ImageStream theImage;
        if (pageValue(mThumbnailPage, "Thumb", theThumb[0]) && getStreamDict(theThumb[0], theImage.dict, theThumb[1]) == 2) {
            theImage.data = theThumb[1].mValue.stream;
            std::vector<uint8_t> theRGB;
            if (decodeThumbnail(theRGB, mContext, theImage) && !theRGB.empty()) {
                std::memcpy(outPixels, theRGB.data(), std::min(theRGB.size(), static_cast<size_t>(inLength)));
                theResult = 1;
            }
        }
    } catch (const PSException&) {
    }
    mContext.setGlobalAllocation(theGlobal);
    return theResult;
}

QPS_Stat PDFDocument::runToPage(Ref<DeviceOutput> inDevice, int32_t inPage) {
    if (!opened()) return QPS_Fail;
    const int32_t thePage = inPage > 0 ? inPage : mNextPage;
    if (thePage > mPageCount) return QPS_JobDone;
    mNextPage = thePage + 1;
    Interpreter& theInterp = mContext.interpreter();
    if (mSecurity && mSecurity->pageError()) {
        theInterp.setErrorText(mSecurity->pageError());
        return QPS_Fail;
    }
    if (!mPrologRun) {
        theInterp.beginJob();
        // The PostScript prolog first: findfont and definefont over the resource categories serve the
        // fonts, CMaps and other resources a page loads as PostScript.
        if (!runPrologFile(mContext, "prolog.ps") || !runPrologFile(mContext, "pdfprolog.ps")) return QPS_Fail;
        mPrologRun = true;
    }
    theInterp.beginJob();
    if (!pageFound(thePage)) {
        theInterp.setErrorText(kInvalid);
        return QPS_Fail;
    }
    inDevice->erasepage();
    if (!renderPage(thePage) || theInterp.failed()) return QPS_Fail;
    return inDevice->markedOrShown() ? QPS_PageDone : QPS_Ok;
}

bool PDFDocument::renderPage(int32_t inPage) {
    Interpreter& theInterp = mContext.interpreter();
    PSObject theObjects[4];  // Contents, Annots, the save, Group
    const RootGuard theGuard(mContext, theObjects, 4);
    bool theFresh = false;
    if (!mPages->storedByKey(inPage, "Contents", theObjects[0]) ||
        mState->resolveForOneUse(theObjects[0], theFresh) != PSError::noerror || theObjects[0].isNull())
        return true;
    mState->setPage(mPages.get(), inPage);
    if (theInterp.beginPdfOperators() != PSError::noerror || theInterp.save(theObjects[2]) != PSError::noerror) return false;
    GStateStack& theStates = GStateStack::of(mContext);
    theStates.current().initFromDevice();
    const double theUnit = userUnit(inPage);
    theStates.current().ctm = QPSMatrix(QPSMatrix(theUnit, 0, 0, theUnit, 0, 0), theStates.current().ctm);
    const QPSMatrix thePageMatrix = theStates.current().ctm;
    clipToCropBox(inPage);
    pageValue(inPage, "Group", theObjects[3]);
    PageGroup theGroup(mContext, theObjects[3]);
    runContents(theObjects[0], theFresh);
    theGroup.end();
    if (!theInterp.failed() && pageValue(inPage, "Annots", theObjects[1]) && isArray(theObjects[1])) {
        theStates.current().ctm = thePageMatrix;
        for (int32_t i = 0; i < theObjects[1].mLen && !theInterp.failed(); ++i) {
            PSObject theAnnotation;
            if (element(mContext, theObjects[1], i, theAnnotation)) drawAnnotation(theAnnotation);
        }
    }
    // An annotation's error ends only the annotation; one past the deadline or stopped ends the page.
    if (theInterp.failed() || theInterp.jobEnded()) return false;
    mContext.checkDeadline();
    theInterp.restore(theObjects[2]);
    theStates.showpage(theInterp);
    // Objects stay from page to page (a font's program is read and set up once), until they hold too much.
    if (mContext.globalVM().bytesInUse() > kKeptObjectBytes) mXRef->releaseObjects();
    mState->setPage(mPages.get(), 0);
    return true;
}

void PDFDocument::clipToCropBox(int32_t inPage) {
    const PageDevice* const theDevice = mContext.pageDevice();
    GraphicsState& theState = GStateStack::of(mContext).current();
    double theBox[4], r[4];
    if (!theDevice || !pageBox(inPage, "CropBox", theBox)) return;
    const double* const thePage = theDevice->pageBox;
    if (pixelRectOf(theBox, theState.ctm, r) && r[0] <= thePage[0] && r[1] <= thePage[1] && r[2] >= thePage[2] &&
        r[3] >= thePage[3])
        return;
    clipToBox(theState, theBox);
}

void PDFDocument::runContents(const PSObject& inContents, bool inFresh) {
    Interpreter& theInterp = mContext.interpreter();
    // The data of each stream: the one stream, or each element of the array that is one. Streams read
    // for this page alone, and the sequence made of them, are closed after it: their data goes then,
    // rather than piling up from page to page until a reclaim.
    std::vector<PSObject> theParts;
    std::vector<CPSStream*> theClosed;
    const auto theAdd = [&](PSObject inStream, bool inStreamFresh) {
        PSObject theDict, theData;
        if (getStreamDict(inStream, theDict, theData) != 2) return;
        theParts.push_back(theData);
        if (inStreamFresh) theClosed.push_back(theData.mValue.stream);
    };
    if (isArray(inContents)) {
        theParts.reserve(static_cast<size_t>(inContents.mLen));
        for (int32_t i = 0; i < inContents.mLen; ++i) {
            PSObject theStream;
            bool theStreamFresh = false;
            if (inContents.get(i, theStream) == PSError::noerror &&
                mState->resolveForOneUse(theStream, theStreamFresh) == PSError::noerror) {
                theAdd(theStream, theStreamFresh);
            }
        }
    } else {
        theAdd(inContents, inFresh);
    }
    if (theParts.empty()) return;
    PSObject theContent = theParts.front();
    const RootGuard theGuard(mContext, theParts.data(), static_cast<int32_t>(theParts.size()));
    if (theParts.size() > 1) {
        std::vector<CPSStream*> theStreams;
        for (const PSObject& thePart : theParts) theStreams.push_back(thePart.mValue.stream);
        theContent.mValue.stream = new ContentSequence(mContext, theStreams);
        theClosed.push_back(theContent.mValue.stream);
    }
    struct CloseAfter {
        std::vector<CPSStream*>& streams;
        ~CloseAfter() {
            for (CPSStream* theStream : streams) theStream->close();
        }
    } const theCloseAfter{theClosed};
    const RootGuard theContentGuard(mContext, &theContent, 1);
    theContent.setExec(true);
    CPSStream& theStream = *theContent.mValue.stream;
    ObjStack& theOperands = theInterp.operands();
    const int32_t theBase = theOperands.depth();
    int64_t theErrorAt = -1;
    for (int theErrors = 0;; ++theErrors) {
        if (theInterp.executeStopped(theContent) || theInterp.failed()) return;
        // A page cut off (a stop request, the deadline, the memory cap) is not a drawn page.
        const std::string theError = lastErrorName(mContext);
        if (theInterp.jobEnded() || theError == "timeout" || theError == "VMerror") {
            theInterp.setErrorText(theInterp.jobEnded() ? std::string("/interrupt") : "/" + theError + " in the page's content");
            return;
        }
        // Another error passes over the operator it stands in, as the peers pass it: the content goes on
        // after it, without its operands. An error that read nothing more than the last ends the content.
        const int64_t thePosition = theStream.position();
        if (thePosition <= theErrorAt) return;
        theErrorAt = thePosition;
        if (theOperands.depth() > theBase) theOperands.pop(theOperands.depth() - theBase);
        if (theErrors < kReportedErrors)
            mContext.message("An error in the page's content (/%s in %s): the operator was passed over", theError.c_str(),
                             lastErrorCommand(mContext).c_str());
    }
}

void PDFDocument::drawAnnotation(const PSObject& inAnnotation) {
    if (!isDict(inAnnotation) || !printed(mContext, inAnnotation)) return;
    PSObject theHeld[4];  // the appearance, its dictionary, Rect, Resources
    const RootGuard theGuard(mContext, theHeld, 4);
    PSObject& theAppearance = theHeld[0];
    PSObject& theDict = theHeld[1];
    PSObject& theRect = theHeld[2];
    if (!appearanceOf(mContext, inAnnotation, theAppearance) || !dictOf(theAppearance, theDict)) return;
    double theTarget[4];
    bool theGood = entry(mContext, inAnnotation, "Rect", theRect) && isArray(theRect) && theRect.mLen == 4;
    for (int32_t i = 0; i < 4 && theGood; ++i) {
        PSObject theCorner;
        theGood = element(mContext, theRect, i, theCorner) && theCorner.isNumber();
        if (theGood) theTarget[i] = theCorner.numberValue();
    }
    if (!theGood) {
        mContext.message("Required rectangle not present");
        return;
    }
    // An appearance is a form whether or not its dictionary says Subtype Form (many writers leave it
    // out): its box, transformed by its matrix, fitted onto the rectangle; nothing shows outside the box.
    const double thePlace[4] = {std::min(theTarget[0], theTarget[2]), std::min(theTarget[1], theTarget[3]),
                                std::max(theTarget[0], theTarget[2]), std::max(theTarget[1], theTarget[3])};
    FormDict theForm(mContext, theDict, thePlace);
    if (theForm.error() != PSError::noerror) return;
    const bool theResources = entry(mContext, theDict, "Resources", theHeld[3]) && isDict(theHeld[3]);
    if (theResources) mState->pushResources(theHeld[3]);
    // { content } stopped pop: an error ends the appearance, as one in the page's contents does.
    Interpreter& theInterp = mContext.interpreter();
    PSObject theRun[6];  // the stream's dictionary, its data, the procedure, stopped, pop, the runner
    const RootGuard theRunGuard(mContext, theRun, 6);
    getStreamDict(theAppearance, theRun[0], theRun[1]);
    theRun[1].setExec(true);
    PSObject theNames[2];
    if (!theNames[0].makeName(mContext, "stopped", TextStorage::Static) ||
        !theNames[1].makeName(mContext, "pop", TextStorage::Static) ||
        theInterp.lookup(theNames[0], theRun[3]) != PSError::noerror || theInterp.lookup(theNames[1], theRun[4]) != PSError::noerror ||
        PSObject::newArrayFrom(mContext, &theRun[1], 1, theRun[2]) != PSError::noerror) {
        if (theResources) mState->popResources();
        return;
    }
    theRun[2].setExec(true);
    if (PSObject::newArrayFrom(mContext, &theRun[2], 3, theRun[5]) == PSError::noerror) {
        theRun[5].setExec(true);
        theForm.runContent(theInterp, theRun[5], false, true);
    }
    if (theResources) mState->popResources();
}
