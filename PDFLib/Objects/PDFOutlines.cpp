/*
 * Keeps the two ends of an outline's top level in the First, Last and Count entries of one
 * dictionary. An empty root is filled in here, while a later item goes through PDFBookmark::Insert
 * behind the last one. Merging joins two sibling chains by linking this root's last item to the
 * other root's first. The ends are resolved afresh at each use, and no object pointer is kept in
 * between.
 */
#include "PDFLib/Objects/PDFOutlines.h"

#include "PDFLib/Atoms/DictAtom.h"
#include "PDFLib/Objects/PDFBookmark.h"
#include "PDFLib/Objects/ObjectTable.h"
#include "Utilities/Errors/Assertions.h"

PDFOutlines::PDFOutlines(int32_t inID, int32_t inGeneration, std::unique_ptr<Atom> inAtom, ObjectTable* inSoup)
    : PDFObj(inID, inGeneration, std::move(inAtom), PDFTag("outl"), inSoup) {
    mCanDelete = false;
    // An existing dictionary is kept as it stands; any other value, null included, gives way to a
    // new one with only a Type.
    if (!Atom::IsDict(mAtom.get())) {
        auto theDict = std::make_unique<DictAtom>();
        theDict->Set("Type", std::make_unique<NameAtom>("Outlines"));
        mAtom = std::move(theDict);
    }
    MV_ASSERT(Atom::IsDict(mAtom.get()));
}

PDFBookmark* PDFOutlines::FindBookmarkByTitle(const char16_t* inTitle) {
    PDFBookmark* theFirst = PDFBookmark::AsBookmark(ResolveObject(GetValue("First"), kMaxRefDepth));
    return theFirst ? theFirst->FindSiblingByTitle(inTitle) : nullptr;
}

void PDFOutlines::AppendBookmark(PDFBookmark* inBookmark) {
    if (!inBookmark)
        return;
    const int32_t theID = mID;
    if (PDFBookmark* theLast = PDFBookmark::AsBookmark(ResolveObject(GetValue("Last"), kMaxRefDepth))) {
        // Look-ups above may have replaced this root in the soup: go on with the object stored now.
        PDFObj* theRoot = mSoup && mSoup->GetItem(theID) ? mSoup->GetItem(theID) : this;
        PDFBookmark::Insert(theRoot, theLast, inBookmark);
        return;
    }
    // With no item to follow, the new bookmark is both ends of the chain.
    SetRefTo("First", inBookmark);
    SetRefTo("Last", inBookmark);
    if (inBookmark->IsOpen())
        SetInt("Count", 1);
    else
        RemoveValue("Count");
    inBookmark->SetRefTo("Parent", this);
}

bool PDFOutlines::HasItems() const {
    // Both ends must lead to an object; a reference that resolves to nothing counts as no items.
    return ResolveObject(GetValue("First"), kMaxRefDepth) && ResolveObject(GetValue("Last"), kMaxRefDepth);
}

void PDFOutlines::Merge(PDFOutlines* inOther) {
    if (!inOther)
        return;
    Atom* theSrcFirst = inOther->GetValue("First");
    Atom* theSrcLast = inOther->GetValue("Last");
    Atom* theDstFirst = GetValue("First");
    Atom* theDstLast = GetValue("Last");
    if (!theSrcFirst || !theSrcLast) {
        ReportAssertion(__FILE_NAME__, __LINE__, "(theSrcFirst) && (theSrcLast)");
        return;
    }
    if (!theDstFirst || !theDstLast) {
        ReportAssertion(__FILE_NAME__, __LINE__, "(theDstFirst) && (theDstLast)");
        return;
    }
    const int32_t theSum = GetInt("Count") + inOther->GetInt("Count");
    // A sum of 0 is kept as no entry at all: 3 and 2 store 5, 3 and -3 remove Count.
    if (theSum != 0)
        SetInt("Count", theSum);
    else
        RemoveValue("Count");
    // Resolved before Last is overwritten below, as theDstLast points at the very entry being
    // replaced.
    PDFObj* theOldLast = ResolveObject(theDstLast, kMaxRefDepth);
    PDFObj* theNewFirst = ResolveObject(theSrcFirst, kMaxRefDepth);
    SetValue("Last", CopyAtom(theSrcLast));
    if (!theOldLast || !theNewFirst || !Atom::IsDict(theOldLast->GetAtom()) || !Atom::IsDict(theNewFirst->GetAtom())) {
        ReportAssertion(__FILE_NAME__, __LINE__, "(theBM1) && (theBM2)");
        return;
    }
    theOldLast->SetRefTo("Next", theNewFirst);
    theNewFirst->SetRefTo("Prev", theOldLast);
}
