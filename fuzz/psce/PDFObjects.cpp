// PDF bodies are hostile: any bytes read through the cross-reference data (its Prev and XRefStm chain,
// or a scan of the file when that fails), every object it names loaded and resolved, and the page tree
// walked, must end in objects or errors within the job's deadline and memory cap.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "SharedCodecs/pdf/PDFObjectScan.h"
#include "pssrc/core/Interpreter.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/core/StringDataSource.h"
#include "pssrc/pdf/PDFPageTree.h"
#include "pssrc/pdf/PDFState.h"
#include "pssrc/pdf/XRefTable.h"

namespace {

// The number after the last "startxref", or -1.
int64_t startOffset(const uint8_t* inData, size_t inSize) {
    // The view carries its length, since the input has no terminating zero.
    const std::string_view theText(reinterpret_cast<const char*>(inData), inSize);
    const size_t theAt = theText.rfind("startxref");
    if (theAt == std::string_view::npos) return -1;
    // Skips the 9 letters of the keyword and copies at most 24 characters into a string, which
    // gives strtoll the terminator it needs. "startxref", a line end and "416" give 416; no digits
    // give 0, which the caller treats as no offset.
    return std::strtoll(std::string(theText.substr(theAt + 9, 24)).c_str(), nullptr, 10);
}

// Follows an indirect reference before checking the type. Anything but an integer gives 0, which
// walk() reads as the end of the chain, so a missing key needs no separate test.
int64_t numberIn(PSContext& ioContext, const PSObject& inDict, const char* inKey) {
    PSObject theValue;
    if (inDict.type() != OT_DICT || inDict.dictGetByName(ioContext, inKey, theValue) != PSError::noerror ||
        resolvePDF(ioContext, theValue) != PSError::noerror || !theValue.isInt()) {
        return 0;
    }
    return theValue.mValue.i;
}

void walk(PSContext& ioContext, const uint8_t* inData, size_t inSize) {
    // The order of declaration matters: the state is built on the table and the source, and so
    // must be destroyed before them.
    StringDataSource theSource(ioContext, inData, inSize, StreamMode::Read, ExtLink::No);
    XRefTable theXRef(ioContext, theSource);
    PDFState theState(ioContext, theXRef, theSource);
    PDFPageTree theTree(ioContext);
    theState.setPage(&theTree, 0);
    PSObject theRoot;
    const RootGuard theRoots(ioContext, &theRoot, 1);
    // Stops at the first section that cannot be read, or when no positive offset follows; a Root
    // found before that is kept.
    for (int64_t theOffset = startOffset(inData, inSize); theOffset > 0;) {
        PSObject theTrailer;
        if (!theXRef.readSection(theOffset, theTrailer)) break;
        PSObject theValue;
        if (theTrailer.dictGetByName(ioContext, "Root", theValue) == PSError::noerror) theRoot = theValue;
        theOffset = numberIn(ioContext, theTrailer, "Prev");
        // One link is followed for each section: XRefStm counts only where Prev gives no positive
        // offset.
        if (theOffset <= 0) theOffset = numberIn(ioContext, theTrailer, "XRefStm");
    }
    // A null Root covers a missing startxref, an unreadable section and trailers without the key
    // alike. If the rebuild fails too, Root stays null and the page part below is skipped.
    if (theRoot.isNull()) {
        const PDFObjectScan theScan = ScanPDFObjects(inData, inSize);
        std::vector<XRefTable::ScannedObject> theObjects;
        for (const PDFScannedObject& theObject : theScan.objects) theObjects.push_back({theObject.number, theObject.generation, theObject.offset});
        PSObject theTrailer;
        if (theXRef.rebuild(theObjects, theScan.trailer, theTrailer)) theTrailer.dictGetByName(ioContext, "Root", theRoot);
    }
    // Asks for fixed numbers, whether or not the table lists them, so missing entries are tried as
    // well. This comes before the page tree so that objects are loaded even when Root is unusable.
    for (int32_t theNumber = 0; theNumber < 200; ++theNumber) {
        PSObject theObject = makeIndirectRef(ioContext, theNumber, 0);
        const RootGuard theObjectRoot(ioContext, &theObject, 1);
        theObject.resolveAll(ioContext);
    }
    PSObject thePages;
    // Each test relies on the one before it: Root is resolved in place before its type is checked,
    // and Pages is looked up and resolved before the tree opens it.
    if (resolvePDF(ioContext, theRoot) != PSError::noerror || theRoot.type() != OT_DICT ||
        theRoot.dictGetByName(ioContext, "Pages", thePages) != PSError::noerror ||
        resolvePDF(ioContext, thePages) != PSError::noerror || theTree.open(thePages) != PSError::noerror) {
        return;
    }
    // The count derives from the document, so the cap of 50 bounds the work; a count of 0 or less
    // skips the loop.
    for (int32_t thePage = 1; thePage <= std::min(theTree.count(), 50); ++thePage) {
        PSObject theValue;
        theTree.inheritedByKey(thePage, "MediaBox", theValue);
        PSObject theFont;
        // Makes this page current first, so that the font lookup uses its resources and not those
        // of the page before.
        theState.setPage(&theTree, thePage);
        theState.lookupResource("Font", PSObject::nameFromString(ioContext, PSObject::newStringFrom(ioContext, "F1", 2)), theFont);
    }
    theXRef.releaseObjects();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PSJobLimits theLimits;
    theLimits.memoryCap = 64 << 20;
    theLimits.maxOperandStack = 100000;
    theLimits.timeLimit = std::chrono::milliseconds(2000);
    PSContext theContext(theLimits);
    theContext.setPdfMode(true);
    Interpreter& theInterp = theContext.interpreter();
    theInterp.beginJob();
    if (theInterp.beginPdfOperators() != PSError::noerror) return 0;
    // An exception is an accepted end for a hostile body, whatever its code, so it ends the run
    // quietly.
    try {
        walk(theContext, data, size);
    } catch (const PSException&) {
    }
    return 0;
}
