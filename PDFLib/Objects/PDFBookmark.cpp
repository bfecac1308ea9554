/*
 * Maintains the outline tree of a document, whose items are linked by Prev and Next among siblings
 * and by Parent, First and Last between levels. Links are object references, so each step resolves
 * one through the object table, and AsBookmark turns a plain object into a PDFBookmark when it is
 * first needed as one. Insert and Delete repair the links around an item and use AdjustCounts to
 * carry a change of Count up the Parent chain. Loops along the links have an upper bound, so a
 * circular chain still ends.
 */
#include "PDFLib/Objects/PDFBookmark.h"

#include "PDFLib/Atoms/ArrayAtom.h"
#include "PDFLib/Atoms/DictAtom.h"
#include "PDFLib/Objects/ObjectTable.h"
#include "Utilities/Errors/Assertions.h"

#include <cstring>
#include <string>

namespace {

constexpr int32_t kMaxOutlineLevels = 100;

// A null equals only another null, so null and a pointer to empty text are different.
bool SameText(const char16_t* inA, const char16_t* inB) {
    return inA && inB ? std::u16string(inA) == std::u16string(inB) : inA == inB;
}

}  // namespace

PDFBookmark::PDFBookmark(int32_t inID, int32_t inGeneration, std::unique_ptr<Atom> inAtom, ObjectTable* inSoup)
    : PDFObj(inID, inGeneration, std::move(inAtom), PDFTag("book"), inSoup) {
    if (!Atom::IsDict(mAtom.get())) {
        auto theDict = std::make_unique<DictAtom>();
        theDict->Set("Type", std::make_unique<NameAtom>("Outlines"));
        theDict->Set("Count", std::make_unique<NumAtom>(int32_t(0)));
        mAtom = std::move(theDict);
    }
    MV_ASSERT(Atom::IsDict(mAtom.get()));
    mOpen = GetInt("Count") > 0;
}

// For page 12 this stores [12 0 R /XYZ null null null]. The three nulls stand for left, top and
// zoom, and tell the viewer to keep its present values.
void PDFBookmark::SetDestPage(int32_t inPageID) {
    auto theDest = std::make_unique<ArrayAtom>();
    theDest->Append(std::make_unique<RefAtom>(inPageID, 0));
    theDest->Append(std::make_unique<NameAtom>("XYZ"));
    for (int i = 0; i < 3; ++i)
        theDest->Append(std::make_unique<NullAtom>());
    SetValue("Dest", std::move(theDest));
}

// A positive Count means open, a negative one closed. Zero says neither, so the state last seen in
// mOpen is kept: after -3 and then 0 the item is still closed.
bool PDFBookmark::IsOpen() {
    if (const int32_t theCount = GetInt("Count"); theCount != 0)
        mOpen = theCount > 0;
    return mOpen;
}

// The search begins with this item itself and goes forward only; earlier siblings are not looked
// at.
PDFBookmark* PDFBookmark::FindSiblingByTitle(const char16_t* inTitle) {
    PDFBookmark* theItem = this;
    for (int32_t i = 0; theItem && i < kMaxOutlineItems; ++i) {
        if (SameText(theItem->GetTitle(), inTitle))
            return theItem;
        theItem = theItem->GetNext();
    }
    return nullptr;
}

PDFBookmark* PDFBookmark::FindChildByTitle(const char16_t* inTitle) {
    PDFBookmark* theFirst = AsBookmark(ResolveObject(GetValue("First"), kMaxRefDepth));
    return theFirst ? theFirst->FindSiblingByTitle(inTitle) : nullptr;
}

PDFBookmark* PDFBookmark::GetNext() { return AsBookmark(ResolveObject(GetValue("Next"), kMaxRefDepth)); }

// Stops at the last sibling when inCount goes beyond it: with two items following and inCount 5,
// the result is the second of them and outSteps receives 2.
PDFBookmark* PDFBookmark::Skip(int32_t inCount, int32_t* outSteps) {
    ReportAssertion(__FILE_NAME__, __LINE__, "FALSE");
    PDFBookmark* theItem = this;
    int32_t theSteps = 0;
    for (; theSteps < inCount && theSteps < kMaxOutlineItems; ++theSteps) {
        PDFBookmark* theNext = theItem->GetNext();
        if (!theNext)
            break;
        theItem = theNext;
    }
    if (outSteps)
        *outSteps = theSteps;
    return theItem;
}

// The conversion can replace inObj in the table, which deletes it. Use only the returned pointer
// afterwards, and drop others to the same object.
PDFBookmark* PDFBookmark::AsBookmark(PDFObj* inObj) {
    if (!inObj)
        return nullptr;
    if (inObj->GetTypeTag() == PDFTag("book"))
        return static_cast<PDFBookmark*>(inObj);
    return AsBookmarkByID(inObj->GetSoup(), inObj->GetID());
}

PDFBookmark* PDFBookmark::AsBookmarkByID(ObjectTable* inSoup, int32_t inID) {
    PDFObj* theObj = inSoup ? inSoup->Get(inID) : nullptr;
    // Negative numbers are refused because -1 stands for the trailer.
    if (!theObj || inID < 0)
        return nullptr;
    if (theObj->GetTypeTag() == PDFTag("book"))
        return static_cast<PDFBookmark*>(theObj);
    // An outline item is an object whose Parent chain reaches the outline root.
    PDFObj* theClimb = theObj;
    bool theInOutline = false;
    for (int32_t i = 0; theClimb && i < kMaxOutlineLevels; ++i) {
        theClimb = theClimb->ResolveObject(theClimb->GetValue("Parent"), kMaxRefDepth);
        if (theClimb && theClimb->GetTypeTag() == PDFTag("outl")) {
            theInOutline = true;
            break;
        }
    }
    if (!theInOutline || !Atom::IsDict(theObj->GetAtom()))
        return nullptr;
    theObj = inSoup->Get(inID);
    // The item's dictionary moves into a bookmark of the same number, which replaces it in the table.
    auto* theBook = new PDFBookmark(inID, theObj->GetGeneration(), theObj->TakeAtom(), inSoup);
    // State has to be taken over before Add, which deletes the old object of this number.
    theBook->AdoptState(*theObj);
    theBook->RemoveValue("Type");
    inSoup->Add(theBook);
    return theBook;
}

void PDFBookmark::AdjustCounts(PDFObj* inStart, int32_t inDelta) {
    if (inDelta == 0) {
        ReportAssertion(__FILE_NAME__, __LINE__, "inMod");
        return;
    }
    PDFObj* theItem = inStart ? inStart->ResolveObject(inStart->GetValue("Parent"), kMaxRefDepth) : nullptr;
    for (int32_t i = 0; theItem && i < kMaxOutlineItems; ++i) {
        if (!Atom::IsDict(theItem->GetAtom()))
            return;
        const int32_t theCount = theItem->GetInt("Count");
        // The sign of a bookmark's Count shows whether it is open, so the change is applied to the
        // magnitude: with a delta of 1, an open item goes from 2 to 3 and a closed one from -2 to
        // -3.
        if (theItem->GetTypeTag() == PDFTag("book")) {
            // IsOpen also records the state in mOpen before Count changes. An open item that falls
            // from 1 to 0 is therefore still known as open, and the next child brings it to 1
            // rather than -1.
            const bool theOpen = static_cast<PDFBookmark*>(theItem)->IsOpen();
            theItem->SetInt("Count", theOpen ? theCount + inDelta : theCount - inDelta);
        } else if (theCount + inDelta != 0) {
            theItem->SetInt("Count", theCount + inDelta);
        } else {
            theItem->RemoveValue("Count");
        }
        theItem = theItem->ResolveObject(theItem->GetValue("Parent"), kMaxRefDepth);
    }
}

// Without inAfter the new item becomes both First and Last, so pass null only for a parent that
// has no children. With inAfter it goes directly behind that item: B inserted after A in A, C gets
// Prev A and Next C, and C gets Prev B.
void PDFBookmark::Insert(PDFObj* inParent, PDFObj* inAfter, PDFObj* inNew) {
    if (!inParent || !inNew) {
        ReportAssertion(__FILE_NAME__, __LINE__, "(inParent) && (inBaby)");
        return;
    }
    if (inAfter) {
        // Next must be copied before inAfter is pointed at the new item, or the rest of the list
        // would be lost. When inAfter has no Next, one already in inNew is left there, so a new
        // item should come without it.
        if (Atom* theNext = inAfter->GetValue("Next"); Atom::IsRef(theNext))
            inNew->SetValue("Next", CopyAtom(theNext));
        inAfter->SetRefTo("Next", inNew);
        inNew->SetRefTo("Prev", inAfter);
        if (PDFObj* theFollowing = inNew->ResolveObject(inNew->GetValue("Next"), kMaxRefDepth))
            if (Atom::IsDict(theFollowing->GetAtom()))
                theFollowing->SetRefTo("Prev", inNew);
    } else {
        inNew->RemoveValue("Next");
        inNew->RemoveValue("Prev");
    }
    if (!Atom::IsDict(inParent->GetAtom()))
        return;
    inNew->SetRefTo("Parent", inParent);
    if (!inAfter)
        inParent->SetRefTo("First", inNew);
    if (!inNew->GetValue("Next"))
        inParent->SetRefTo("Last", inNew);
    // Called after Parent is set, because the climb starts from the new item's Parent.
    AdjustCounts(inNew, 1);
}

void PDFBookmark::AppendChild(PDFBookmark* inBookmark) {
    PDFBookmark* theLast = AsBookmark(ResolveObject(GetValue("Last"), kMaxRefDepth));
    Insert(this, theLast, inBookmark);
}

void PDFBookmark::InsertAfterMe(PDFBookmark* inBookmark) {
    PDFObj* theParent = ResolveObject(GetValue("Parent"), kMaxRefDepth);
    if (theParent)
        Insert(theParent, this, inBookmark);
}

int32_t PDFBookmark::Delete() {
    PDFBookmark* thePrev = AsBookmark(ResolveObject(GetValue("Prev"), kMaxRefDepth));
    PDFBookmark* theNext = AsBookmark(ResolveObject(GetValue("Next"), kMaxRefDepth));
    PDFObj* theParent = ResolveObject(GetValue("Parent"), kMaxRefDepth);
    // The outline root is left unconverted: it has no Parent chain leading to a root, so
    // AsBookmark would return null and its First and Last would not be updated.
    if (theParent && theParent->GetTypeTag() != PDFTag("outl"))
        theParent = AsBookmark(theParent);
    if (thePrev) {
        if (theNext) thePrev->SetRefTo("Next", theNext);
        else thePrev->RemoveValue("Next");
    }
    if (theNext) {
        if (thePrev) theNext->SetRefTo("Prev", thePrev);
        else theNext->RemoveValue("Prev");
    }
    // The parent changes only when the item stood at an end of the list. Removing B from A, B, C
    // leaves First and Last alone; removing an only child removes both.
    if (theParent && Atom::IsDict(theParent->GetAtom())) {
        if (!thePrev) {
            if (theNext) theParent->SetRefTo("First", theNext);
            else theParent->RemoveValue("First");
        }
        if (!theNext) {
            if (thePrev) theParent->SetRefTo("Last", thePrev);
            else theParent->RemoveValue("Last");
        }
    }
    if (const int32_t theCount = GetInt("Count"); theCount != 0)
        AdjustCounts(this, -theCount);
    MV_ASSERT(mCanDelete);
    // Freeing comes last, since the steps above still read this item's links and Count.
    return Free();
}
