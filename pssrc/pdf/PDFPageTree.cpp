/*
 * Finds the dictionaries that lead from a PDF page up to the root of its page tree, and reads
 * inherited attributes along them. open makes only the root node; path goes down from it, making
 * children through makeNode as far as the wanted page needs and keeping them for later calls. Page
 * lookup and the attribute methods all go through path. The nodes hold PostScript objects, which
 * markRoots reports to the memory manager.
 */
#include "pssrc/pdf/PDFPageTree.h"

#include <algorithm>
#include <set>

#include "pssrc/core/PSContext.h"
#include "pssrc/pdf/PDFState.h"

namespace {

PSObject nameOf(PSContext& ioContext, const char* inText) {
    PSObject theName;
    theName.makeName(ioContext, inText, TextStorage::Static);
    return theName;
}

// False both when the key is missing and when its reference cannot be resolved, so callers treat
// the two alike.
bool valueOf(PSContext& ioContext, const PSObject& inDict, const char* inKey, PSObject& outValue) {
    return inDict.dictGet(nameOf(ioContext, inKey), outValue) == PSError::noerror &&
           resolvePDF(ioContext, outValue) == PSError::noerror;
}

}  // namespace

// A page or a node of pages: the pages numbered [first, first + count) lie under it. Children are
// made in order, as far as a page asked for needs them.
struct PDFPageTree::Node {
    PSObject dict;
    PSObject kids;
    bool page = false;
    int64_t first = 0;
    int64_t count = 0;
    int64_t nextFirst = 0;  // the first page of the next child to be made
    std::vector<std::unique_ptr<Node>> children;
};

// outNode is set only on success; on an error the caller's pointer stays as it was.
PSError PDFPageTree::makeNode(PSContext& ioContext, const PSObject& inDict, int64_t inFirst, std::unique_ptr<Node>& outNode) {
    if (inDict.type() != OT_DICT) return PSError::typecheck;
    auto theNode = std::make_unique<Node>();
    theNode->dict = inDict;
    theNode->first = theNode->nextFirst = inFirst;
    // Type names the kind; without it (or with a name of neither kind) a node with Kids is a node of
    // pages and any other a page, as the peers read such files.
    PSObject theType;
    const bool theTyped = valueOf(ioContext, inDict, "Type", theType) && theType.type() == OT_NAME;
    const bool theHasKids = valueOf(ioContext, inDict, "Kids", theNode->kids) && theNode->kids.type() == OT_ARRAY;
    if (theTyped && theType.equals(nameOf(ioContext, "Page"))) {
        theNode->page = true;
    } else if (theTyped && theType.equals(nameOf(ioContext, "Pages"))) {
        theNode->page = false;
    } else {
        theNode->page = !theHasKids;
    }
    if (theNode->page) {
        // A page may carry a Kids entry by mistake; dropping it leaves the page a leaf with a
        // count of one.
        theNode->kids.clear();
        theNode->count = 1;
    } else {
        // Reached only for a node whose Type is Pages, since an untyped node without Kids has been
        // taken for a page.
        if (!theHasKids) return PSError::typecheck;
        PSObject theCount;
        // A missing or non-numeric Count stands as one page, and a negative one becomes zero
        // below, so page numbers never run backwards.
        theNode->count = 1;
        if (valueOf(ioContext, inDict, "Count", theCount) && theCount.isNumber()) {
            theNode->count = std::max<int64_t>(0, static_cast<int64_t>(theCount.numberValue()));
        }
        theNode->children.reserve(theNode->kids.mLen);
    }
    outNode = std::move(theNode);
    return PSError::noerror;
}

PDFPageTree::PDFPageTree(PSContext& ioContext) : mContext(ioContext) {}

// Defined here because destroying mRoot needs the complete Node, which the header only declares.
PDFPageTree::~PDFPageTree() { free(); }

PSError PDFPageTree::open(const PSObject& inPages) {
    // The old tree goes first, so a failed open leaves no root and count gives 0.
    free();
    return makeNode(mContext, inPages, 1, mRoot);
}

int32_t PDFPageTree::count() const {
    return mRoot ? static_cast<int32_t>(std::min<int64_t>(mRoot->count, INT32_MAX)) : 0;
}

// Take a root with two nodes of pages, of Count 2 and 3. For page 4 the first child covers pages 1
// and 2 and moves nextFirst to 3; the second covers 3 to 5 and is entered. Its own children are
// then numbered from 3, and the second of them is page 4.
std::vector<PSObject> PDFPageTree::path(int32_t inPage) {
    std::vector<PSObject> thePath;
    if (!mRoot || inPage < mRoot->first || inPage >= mRoot->first + mRoot->count) return thePath;
    std::vector<const Node*> theNodes;
    std::set<const void*> theOnPath;  // a node met again on the way down ends the descent
    Node* theNode = mRoot.get();
    for (;;) {
        theNodes.push_back(theNode);
        theOnPath.insert(theNode->dict.mValue.ptr);
        if (theNode->page || static_cast<int>(theNodes.size()) > kMaxDepth) break;
        Node* theNext = nullptr;
        for (size_t i = 0; i < static_cast<size_t>(theNode->kids.mLen) && !theNext; ++i) {
            // A child's first page depends on the counts of all children before it, so children
            // are made strictly in order and children[i] always belongs to kid i.
            if (i == theNode->children.size()) {
                // The next child: made from the resolved kid; an unusable or repeated kid holds no pages.
                mContext.checkDeadline();
                PSObject theKid;
                std::unique_ptr<Node> theChild;
                if (theNode->kids.get(static_cast<int32_t>(i), theKid) != PSError::noerror ||
                    resolvePDF(mContext, theKid) != PSError::noerror || theOnPath.count(theKid.mValue.ptr) ||
                    makeNode(mContext, theKid, theNode->nextFirst, theChild) != PSError::noerror) {
                    theChild = std::make_unique<Node>();
                    theChild->first = theNode->nextFirst;
                }
                // The count is read before the child is moved into the list, as theChild is null
                // afterwards.
                theNode->nextFirst += theChild->count;
                theNode->children.push_back(std::move(theChild));
            }
            Node* theChild = theNode->children[i].get();
            if (inPage >= theChild->first && inPage < theChild->first + theChild->count) {
                if (theOnPath.count(theChild->dict.mValue.ptr) || theChild->dict.isNull()) return {};
                theNext = theChild;
            }
        }
        if (!theNext) break;
        theNode = theNext;
    }
    // A path of more than 100 nodes is given up and comes back empty.
    if (static_cast<int>(theNodes.size()) > kMaxDepth) return thePath;
    // The nodes were collected from the root down; callers search from the page upwards.
    for (auto theAt = theNodes.rbegin(); theAt != theNodes.rend(); ++theAt) thePath.push_back((*theAt)->dict);
    return thePath;
}

bool PDFPageTree::findPage(int32_t inPage, PSObject& outPage) {
    const std::vector<PSObject> thePath = path(inPage);
    if (thePath.empty()) return false;
    outPage = thePath.front();
    return true;
}

bool PDFPageTree::inherited(int32_t inPage, const PSObject& inKey, PSObject& outValue) {
    // Only the nearest stored value is tried: if it does not resolve, no further ancestor is
    // asked.
    return stored(inPage, inKey, outValue) && resolvePDF(mContext, outValue) == PSError::noerror;
}

bool PDFPageTree::inheritedByKey(int32_t inPage, const char* inKey, PSObject& outValue) {
    PSObject theKey;
    // The key's text belongs to the caller, so a copy is asked for, unlike the literals that
    // nameOf passes as static.
    return theKey.makeName(mContext, inKey, TextStorage::Copy) && inherited(inPage, theKey, outValue);
}

bool PDFPageTree::stored(int32_t inPage, const PSObject& inKey, PSObject& outValue) {
    // The path starts with the page, so its own entry wins over an ancestor's.
    for (const PSObject& theDict : path(inPage)) {
        if (theDict.dictGet(inKey, outValue) == PSError::noerror) return true;
    }
    return false;
}

bool PDFPageTree::storedByKey(int32_t inPage, const char* inKey, PSObject& outValue) {
    PSObject theKey;
    return theKey.makeName(mContext, inKey, TextStorage::Copy) && stored(inPage, theKey, outValue);
}

void PDFPageTree::free() { mRoot.reset(); }

void PDFPageTree::markRoots(PSContext& ioContext) const {
    // A list of pending nodes takes the place of recursion. Children not made yet are reached only
    // through the marked Kids array.
    std::vector<const Node*> thePending;
    if (mRoot) thePending.push_back(mRoot.get());
    while (!thePending.empty()) {
        const Node* theNode = thePending.back();
        thePending.pop_back();
        theNode->dict.mark(ioContext, 0);
        theNode->kids.mark(ioContext, 0);
        for (const auto& theChild : theNode->children) thePending.push_back(theChild.get());
    }
}
