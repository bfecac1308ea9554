/*
 * Keeps the open PDF document reachable from the context, so that indirect references and resource
 * names met during interpretation can be answered. Constructing a state links it into the context
 * and destroying it puts the earlier link back. References go through a cross-reference entry,
 * which the table then loads. Names are sought in the pushed resource dictionaries first and then
 * along the page tree's path for the current page. The free functions at the end reach the same
 * state through the context.
 */
#include "pssrc/pdf/PDFState.h"

#include "pssrc/core/CPSStream.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/pdf/PDFPageTree.h"
#include "pssrc/pdf/PDFStream.h"
#include "pssrc/pdf/XRefTable.h"

namespace {

// The category's dictionary in a resource dictionary, and the name in it.
bool findIn(PSContext& ioContext, PSObject inResources, const PSObject& inCategory, const PSObject& inName,
            PSObject& outValue) {
    // The dictionary came by value, so resolving it here leaves the caller's reference, on the
    // stack or in a page node, as it was.
    if (inResources.type() == OT_INDIRECT && inResources.resolve(ioContext) != PSError::noerror) return false;
    PSObject theCategory;
    if (inResources.type() != OT_DICT || inResources.dictGet(inCategory, theCategory) != PSError::noerror) return false;
    if (theCategory.type() == OT_INDIRECT && theCategory.resolve(ioContext) != PSError::noerror) return false;
    return theCategory.type() == OT_DICT && theCategory.dictGet(inName, outValue) == PSError::noerror;
}

}  // namespace

PDFState::PDFState(PSContext& ioContext, XRefTable& ioXRef, CPSStream& inSource)
    : mContext(ioContext), mXRef(ioXRef), mSource(inSource), mPrevious(ioContext.pdfLink()) {
    ioContext.setPdfLink(this);
}

PDFState::~PDFState() {
    // Only the state that is current may put the earlier link back; otherwise it would unlink a
    // state installed after it.
    if (mContext.pdfLink() == this) mContext.setPdfLink(mPrevious);
}

PDFState* PDFState::current(PSContext& ioContext) { return static_cast<PDFState*>(ioContext.pdfLink()); }

int PDFState::pushResources(const PSObject& inResources) {
    mResources.push_back(inResources);
    return 1;
}

int PDFState::popResources() {
    if (mResources.empty()) return 0;
    mResources.pop_back();
    return 1;
}

void PDFState::setPage(PDFPageTree* inTree, int32_t inPage) {
    mPageTree = inTree;
    mPage = inPage;
    imagesSkipped = 0;
}

PSError PDFState::lookupResource(const PSObject& inCategory, const PSObject& inName, PSObject& outValue) {
    // The index is tested before it is lowered, so with two dictionaries it takes 1, then 0, and
    // an empty stack skips the loop without the unsigned index wrapping.
    for (size_t i = mResources.size(); i-- > 0;) {
        if (findIn(mContext, mResources[i], inCategory, inName, outValue)) return PSError::noerror;
    }
    if (mPageTree) {
        PSObject theResources;
        PSObject theKey;
        theKey.makeName(mContext, "Resources", TextStorage::Static);
        for (PSObject& theNode : mPageTree->path(mPage)) {
            // A node without Resources, or whose Resources lack the name, does not end the search;
            // the next node of the path is tried.
            if (theNode.dictGet(theKey, theResources) == PSError::noerror &&
                findIn(mContext, theResources, inCategory, inName, outValue)) {
                return PSError::noerror;
            }
        }
    }
    return PSError::undefined;
}

PSError PDFState::lookupResource(const char* inCategory, const PSObject& inName, PSObject& outValue) {
    PSObject theCategory;
    if (!theCategory.makeName(mContext, inCategory, TextStorage::Copy)) return PSError::undefined;
    return lookupResource(theCategory, inName, outValue);
}

XRefEntry* PDFState::entryOf(const PSObject& inReference) {
    // A resolved reference carries its entry and needs no search; for an unresolved one, mValue.i
    // is the object number and mLen the generation.
    if (XRefEntry* theEntry = const_cast<XRefEntry*>(refEntry(inReference))) return theEntry;
    return mXRef.findEntry(inReference.mValue.i, inReference.mLen);
}

PSError PDFState::resolveReference(PSObject& ioObject) {
    if (ioObject.type() != OT_INDIRECT) return PSError::noerror;
    XRefEntry* theEntry = entryOf(ioObject);
    return theEntry ? mXRef.load(*theEntry, ioObject) : PSError::undefined;
}

PSError PDFState::resolveForOneUse(PSObject& ioObject, bool& outFresh) {
    outFresh = false;
    if (ioObject.type() != OT_INDIRECT) return PSError::noerror;
    XRefEntry* theEntry = entryOf(ioObject);
    if (!theEntry) return PSError::undefined;
    // This must be read before the load: it selects kLoadNoCache and tells the caller whether it
    // holds the object alone.
    outFresh = !theEntry->loaded();
    return mXRef.load(*theEntry, ioObject, outFresh ? kLoadNoCache : 0);
}

void PDFState::markRoots(PSContext& ioContext) const {
    // The stack is a C++ vector, so its dictionaries have to be marked here to survive a reclaim.
    for (const PSObject& theResources : mResources) theResources.mark(ioContext, 0);
    mXRef.markRoots(ioContext);
    if (mPageTree) mPageTree->markRoots(ioContext);
}

PSError resolvePDF(PSContext& ioContext, PSObject& ioObject) {
    return ioObject.type() == OT_INDIRECT ? ioObject.resolve(ioContext) : PSError::noerror;
}

PSObject makeIndirectRef(PSContext& ioContext, int32_t inNumber, int32_t inGeneration) {
    PDFState* theState = PDFState::current(ioContext);
    XRefEntry* theEntry = theState ? theState->xref().findEntry(inNumber, inGeneration) : nullptr;
    return theEntry ? makeResolvedRef(*theEntry) : makeUnresolvedRef(inNumber, inGeneration);
}

int getStreamDict(const PSObject& inObject, PSObject& outDict, PSObject& outStream) {
    // Both outputs are cleared before the input is read, so neither may be the same variable as
    // inObject.
    outDict.clear();
    outStream.clear();
    if (inObject.type() == OT_FILE) {
        // A file object whose stream is of another class fails the cast and gives 0, with both
        // outputs null.
        if (const auto* theStream = dynamic_cast<const PDFStreamData*>(inObject.mValue.stream)) {
            outDict = theStream->dict();
            outStream = inObject;
            return 2;
        }
        return 0;
    }
    if (inObject.type() != OT_DICT) return 0;
    outDict = inObject;
    return 1;
}
