/*
 * Walks a page tree from this node down for look-ups and up through Parent for counts. FindPage
 * skips whole subtrees by their stored Count, while CheckTree adds up the leaves itself and
 * compares the sums with Count. Both throw PDFError on a malformed node and share the Search
 * counters, and GetPageRef and GetPageIndex start a fresh Search and turn the error into null or
 * 0. InsertPage combines these: GetPageRef finds the place, the new reference goes into that
 * parent's Kids, and AdjustCount then raises Count from there to the root.
 */
#include "PDFLib/Objects/PDFPages.h"

#include "PDFLib/Atoms/ArrayAtom.h"
#include "PDFLib/Atoms/DictAtom.h"
#include "PDFLib/Objects/PDFPage.h"
#include "PDFLib/Objects/ObjectTable.h"
#include "PDFLib/PDFStream.h"
#include "Utilities/Errors/Assertions.h"

#include <cstring>
#include <strings.h>

namespace {

// The cast is unchecked, so inDict must already be known to be a dictionary. Null stands for both
// a missing key and a value that is not a name.
const char* ResolvedName(const PDFObj& inObj, Atom* inDict, const char* inKey) {
    Atom* theValue = inObj.ResolveAtom(static_cast<DictAtom*>(inDict)->Get(inKey), kMaxRefDepth);
    return IsName(theValue) ? static_cast<NameAtom*>(theValue)->GetName() : nullptr;
}

[[noreturn]] void Fail(const char* inText) { throw PDFError{inText}; }

// Visits add up over the whole search, while depth belongs to one path, so Kids that lead back to
// an ancestor end in an error instead of endless recursion. With a budget of 10 the tenth visit
// passes and the eleventh throws.
void CountVisit(int32_t& ioVisits, int32_t inBudget, int32_t inDepth) {
    if (++ioVisits > inBudget)
        Fail("Page tree is too large.");
    if (inDepth > kMaxPageTreeDepth)
        Fail("Page tree is too deep.");
}

}  // namespace

PDFPages::PDFPages(int32_t inID, int32_t inGeneration, std::unique_ptr<Atom> inAtom, ObjectTable* inSoup)
    : PDFObj(inID, inGeneration, std::move(inAtom), PDFTag("pags"), inSoup) {
    mCanDelete = false;
    // A value that is no dictionary is replaced by an empty node whose Count of 0 matches its
    // empty Kids, so CheckTree accepts it as a tree without pages.
    if (!Atom::IsDict(mAtom.get())) {
        auto theDict = std::make_unique<DictAtom>();
        theDict->Set("Type", std::make_unique<NameAtom>("Pages"));
        theDict->Set("Kids", std::make_unique<ArrayAtom>());
        theDict->Set("Count", std::make_unique<NumAtom>(int32_t(0)));
        mAtom = std::move(theDict);
    }
}

// Null means that page n does not lie under this node; ioSearch.counter has then moved past the
// pages of the subtree, and the caller goes on with the next kid. The counter therefore has to be
// shared by the whole recursion.
Atom* PDFPages::FindPage(Atom* inNode, int32_t inN, Search& ioSearch, int32_t* outIndex, int32_t inDepth) {
    CountVisit(ioSearch.visits, VisitBudget(), inDepth);
    Atom* theNode = ResolveAtom(inNode, kMaxRefDepth);
    if (!Atom::IsDict(theNode))
        Fail("Object is not Dictionary.");
    const char* theType = ResolvedName(*this, theNode, "Type");
    if (!theType)
        Fail("Type is not Name.");
    if (!std::strcmp(theType, "Pages")) {
        Atom* theCount = ResolveAtom(static_cast<DictAtom*>(theNode)->Get("Count"), kMaxRefDepth);
        if (!IsNumber(theCount))
            Fail("Count is not Number.");
        // The subtree is skipped when it ends before page n. With 3 pages passed and a Count of 4,
        // page 8 gives 3 + 4 < 8, so the counter becomes 7 and no kid is read; page 7 would be
        // searched for inside. The sum is made in 64 bits so that a huge Count cannot overflow it.
        if (int64_t(ioSearch.counter) + static_cast<NumAtom*>(theCount)->GetInt() < inN) {
            ioSearch.counter += static_cast<NumAtom*>(theCount)->GetInt();
            return nullptr;
        }
        Atom* theKids = ResolveAtom(static_cast<DictAtom*>(theNode)->Get("Kids"), kMaxRefDepth);
        if (!Atom::IsArray(theKids))
            Fail("Kids are not Array.");
        auto* theArray = static_cast<ArrayAtom*>(theKids);
        for (size_t i = 0; i < theArray->GetCount(); ++i) {
            Atom* theKid = theArray->GetAt(i);
            Atom* theFound = FindPage(theKid, inN, ioSearch, outIndex, inDepth + 1);
            if (!theFound)
                continue;
            // A leaf returns its resolved dictionary, which the direct parent recognises here and
            // exchanges for its own Kids entry, normally a reference. Higher levels see a result
            // that differs from their resolved kid and pass it on, so outIndex keeps the index
            // within the direct parent.
            if (theFound == ResolveAtom(theKid, kMaxRefDepth)) {
                if (outIndex)
                    *outIndex = static_cast<int32_t>(i);
                return theKid;
            }
            return theFound;
        }
        // Reached when the kids hold fewer pages than Count promised; the search still continues
        // with this node's siblings.
        return nullptr;
    }
    // The counter rises before the comparison, which makes the first leaf page 1.
    if (!std::strcmp(theType, "Page"))
        return ++ioSearch.counter == inN ? theNode : nullptr;
    Fail("Type is not Pages or Page.");
}

// A broken tree and a page number that is not found both give null. outIndex is written only on
// success, so callers preset it.
Atom* PDFPages::GetPageRef(int32_t inN, int32_t* outIndex) {
    try {
        Search theSearch;
        return FindPage(mAtom.get(), inN, theSearch, outIndex, 0);
    } catch (const PDFError&) {
        return nullptr;
    }
}

// Returns the stored Count without checking it against the tree. A missing or non-numeric Count is
// also stored as 0, so this call can change the object.
int32_t PDFPages::GetCount() {
    Atom* theCount = ResolveAtom(GetValue("Count"), kMaxRefDepth);
    if (IsNumber(theCount))
        return static_cast<NumAtom*>(theCount)->GetInt();
    SetInt("Count", 0);
    return 0;
}

// Returns the number of leaves counted under inNode, stopping at the wanted page, which makes the
// sum its position. If the root has kids with 3 and 5 pages and the page is second in the latter,
// the inner call returns 2 and the root 3 + 2 = 5.
int32_t PDFPages::CheckTree(PDFObj* inNode, int32_t inParentID, int32_t inPageID, bool& ioFound, Search& ioSearch,
                            int32_t inDepth) {
    CountVisit(ioSearch.visits, VisitBudget(), inDepth);
    Atom* theNode = inNode->ResolveAtom(inNode->GetAtom(), kMaxRefDepth);
    if (!Atom::IsDict(theNode))
        Fail("Object is not Dictionary.");
    auto* theDict = static_cast<DictAtom*>(theNode);
    const char* theType = ResolvedName(*this, theNode, "Type");
    if (!theType)
        Fail("Type is not Name.");
    // The starting node is passed with parent number 0, so its own Parent is not checked. For the
    // others the object number has to match; the generation is not compared.
    if (inParentID) {
        Atom* theParent = theDict->Get("Parent");
        if (!Atom::IsRef(theParent))
            Fail("No parent found.");
        if (static_cast<RefAtom*>(theParent)->GetID() != inParentID)
            Fail("Parent ID incorrect.");
    }
    if (!std::strcmp(theType, "Pages")) {
        Atom* theCount = ResolveAtom(theDict->Get("Count"), kMaxRefDepth);
        if (!IsNumber(theCount))
            Fail("Count is not Number.");
        Atom* theKids = ResolveAtom(theDict->Get("Kids"), kMaxRefDepth);
        if (!Atom::IsArray(theKids))
            Fail("Kids are not Array.");
        const int32_t theExpected = static_cast<NumAtom*>(theCount)->GetInt();
        const int32_t theNodeID = inNode->GetID();
        int32_t theSum = 0;
        for (size_t i = 0; i < static_cast<ArrayAtom*>(theKids)->GetCount(); ++i) {
            Atom* theKid = static_cast<ArrayAtom*>(theKids)->GetAt(i);
            if (!Atom::IsRef(theKid))
                Fail("Kids entry is not reference.");
            PDFObj* theKidObj = mSoup->Get(static_cast<RefAtom*>(theKid)->GetID());
            if (!theKidObj)
                Fail("Kids reference not found.");
            theSum += CheckTree(theKidObj, theNodeID, inPageID, ioFound, ioSearch, inDepth + 1);
            // Once the page is found, each level returns its partial sum at once, because
            // comparing an incomplete sum with Count would fail.
            if (theSum > theExpected || ioFound)
                return theSum;
            // A look-up may have rebuilt the kids array (dead references dropped): take it again.
            theKids = ResolveAtom(static_cast<DictAtom*>(inNode->GetAtom())->Get("Kids"), kMaxRefDepth);
            if (!Atom::IsArray(theKids))
                Fail("Kids are not Array.");
        }
        if (theSum != theExpected)
            Fail("Count and number of pages do not agree.");
        return theSum;
    }
    if (!std::strcmp(theType, "Page")) {
        if (inNode->GetID() == inPageID)
            ioFound = true;
        return 1;
    }
    Fail("Type is not Pages or Page.");
}

// The error text goes to the debug output, and the caller sees just the 0.
int32_t PDFPages::GetPageIndex(int32_t inPageID) {
    try {
        bool theFound = false;
        Search theSearch;
        return CheckTree(this, 0, inPageID, theFound, theSearch, 0);
    } catch (const PDFError& inError) {
        DebugPrintf("%s\n\n", inError.text.c_str());
        return 0;
    }
}

PDFObj* PDFPages::InsertPage(int32_t inID, int32_t inGeneration, int32_t inN) {
    const int32_t theCount = GetCount();
    bool theAppend = false;
    // Beyond the end, the last page is looked up to find the node that receives the new one. With
    // 5 pages, n = 9 becomes 5 and the reference is appended to the Kids of page 5's parent.
    if (inN > theCount) {
        inN = theCount;
        theAppend = true;
    }
    int32_t theIndex = -1;
    PDFObj* theNode = nullptr;
    if (inN >= 1) {
        Atom* theRef = GetPageRef(inN, &theIndex);
        PDFObj* thePage = ResolveObject(theRef, kMaxRefDepth);
        if (thePage) {
            Atom* theParent = thePage->GetValue("Parent");
            if (Atom::IsRef(theParent)) {
                const int32_t theParentID = static_cast<RefAtom*>(theParent)->GetID();
                theNode = theParentID == -1 ? mSoup->Get(-1) : mSoup->Get(theParentID);
            }
        }
    }
    // An empty tree, n below 1, a failed look-up or a page without a usable Parent all end here:
    // the page is appended to this node. The index is reset because it would belong to another
    // node's Kids.
    if (!theNode) {
        theNode = this;
        theIndex = -1;
    }
    Atom* theNodeAtom = theNode->GetAtom();
    if (!Atom::IsDict(theNodeAtom)) {
        ReportAssertion(__FILE_NAME__, __LINE__, "Atom::IsDict(thePages)");
        return theNode;
    }
    Atom* theKids = theNode->GetValue("Kids");
    if (!Atom::IsArray(theKids)) {
        auto theNew = std::make_unique<ArrayAtom>();
        // The pointer is taken before the move, which leaves theNew empty.
        theKids = theNew.get();
        theNode->SetValue("Kids", std::move(theNew));
    }
    auto* theArray = static_cast<ArrayAtom*>(theKids);
    if (theAppend || theIndex < 0)
        theArray->Append(std::make_unique<RefAtom>(inID, inGeneration));
    else
        theArray->InsertAt(std::make_unique<RefAtom>(inID, inGeneration), static_cast<size_t>(theIndex));
    // Counting starts at the node that received the page, so that node and its ancestors grow by
    // one.
    AdjustCount(1, theNode, 0);
    return theNode;
}

// Follows Parent references upwards and adds inDelta to each Count; a Count that is not a number
// becomes inDelta itself. The walk ends at a node without a Parent reference, and the depth limit
// ends it when Parent references form a loop.
void PDFPages::AdjustCount(int32_t inDelta, PDFObj* inNode, int32_t inDepth) {
    for (; inNode && inDepth <= kMaxPageTreeDepth; ++inDepth) {
        if (!Atom::IsDict(inNode->GetAtom()))
            return;
        Atom* theOld = inNode->ResolveAtom(inNode->GetValue("Count"), kMaxRefDepth);
        const int32_t theNew = IsNumber(theOld) ? static_cast<NumAtom*>(theOld)->GetInt() + inDelta : inDelta;
        inNode->SetInt("Count", theNew);
        Atom* theParent = inNode->GetValue("Parent");
        if (!Atom::IsRef(theParent))
            return;
        inNode = mSoup->Get(static_cast<RefAtom*>(theParent)->GetID());
    }
}

void PDFPages::GetProperty(const char* inName, PDFStream& outSink) {
    if (strncasecmp(inName, "page ", 5) != 0) {
        PDFObj::GetProperty(inName, outSink);
        return;
    }
    const char* theRest = inName + 5;
    if (!strcasecmp(theRest, "count")) {
        outSink.Printf("%d", GetCount());
        return;
    }
    // Text without digits leaves theN at 0. The answer is the object number of the page, or 0 when
    // no reference was found, so "page 3" prints the number of the third page's object.
    int32_t theN = 0;
    ParseInt32(theRest, theN);
    Atom* theRef = GetPageRef(theN, nullptr);
    outSink.Printf("%d", Atom::IsRef(theRef) ? static_cast<RefAtom*>(theRef)->GetID() : 0);
}
