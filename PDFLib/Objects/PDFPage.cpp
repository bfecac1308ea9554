/*
 * Reads and edits one page dictionary: its boxes, content streams, resources and annotations.
 * Look-ups of inheritable entries climb the Parent chain through GetInherited, and edits start
 * from GetContents or GetResources, which first bring the entry into a form that can be changed.
 * Some getters therefore alter the page: GetContents stores an array, GetResources fills in
 * missing parts, and GetAnnotID may create an object. Deleting a page also lowers the Count of its
 * ancestors, and writing it drops a Contents array that is still empty.
 */
#include "PDFLib/Objects/PDFPage.h"

#include "PDFLib/Atoms/ArrayAtom.h"
#include "PDFLib/Atoms/DictAtom.h"
#include "PDFLib/Atoms/StreamAtom.h"
#include "PDFLib/Objects/PDFAnnot.h"
#include "PDFLib/PDFRect.h"
#include "PDFLib/Objects/ObjectTable.h"
#include "PDFLib/PDFStream.h"
#include "Utilities/Errors/Assertions.h"

#include <algorithm>
#include <cstdio>
#include <strings.h>

PDFPage::PDFPage(int32_t inID, int32_t inGeneration, std::unique_ptr<Atom> inAtom, ObjectTable* inSoup)
    : PDFObj(inID, inGeneration, std::move(inAtom), PDFTag("page"), inSoup) {
    MV_ASSERT(mSoup);
    // Only a value that is no dictionary is replaced, by a bare page with parent number 0 and an
    // all-zero MediaBox; SetParent and SetMediaBox overwrite these.
    if (!Atom::IsDict(mAtom.get())) {
        auto theDict = std::make_unique<DictAtom>();
        theDict->Set("Type", std::make_unique<NameAtom>("Page"));
        theDict->Set("Parent", std::make_unique<RefAtom>(0, 0));
        theDict->Set("MediaBox", std::make_unique<ArrayAtom>(0, 0, 0, 0));
        mAtom = std::move(theDict);
        // Runs after mAtom is set, because GetResources searches and changes the page through it.
        if (mSoup)
            GetResources();
    }
}

// Looks in the page itself first, then in its ancestors. The nearest node that has the key
// decides, even if its value then resolves to null. The step limit ends the climb when Parent
// entries form a loop.
Atom* PDFPage::GetInherited(const char* inKey) {
    Atom* theNode = mAtom.get();
    for (int32_t i = 0; i < kMaxInheritance && Atom::IsDict(theNode); ++i) {
        auto* theDict = static_cast<DictAtom*>(theNode);
        if (Atom* theValue = theDict->Get(inKey))
            return ResolveAtom(theValue, kMaxRefDepth);
        theNode = ResolveAtom(theDict->Get("Parent"), kMaxRefDepth);
    }
    return nullptr;
}

void PDFPage::SetParent(int32_t inID, int32_t inGeneration) { SetValue("Parent", std::make_unique<RefAtom>(inID, inGeneration)); }

void PDFPage::SetMediaBox(const PDFRect& inRect) { SetRect("MediaBox", inRect); }

bool PDFPage::GetMediaBox(PDFRect& outRect) { return AtomGetRect(GetInherited("MediaBox"), outRect); }

bool PDFPage::GetCropBox(PDFRect& outRect) {
    // A CropBox that is missing or is no rectangle falls back to the MediaBox, which may be
    // inherited too.
    return AtomGetRect(GetInherited("CropBox"), outRect) || GetMediaBox(outRect);
}

int32_t PDFPage::GetRotate() {
    Atom* theRotate = GetInherited("Rotate");
    // The number is returned as stored, without being brought into a range; a missing or
    // non-numeric entry gives 0.
    return IsNumber(theRotate) ? static_cast<NumAtom*>(theRotate)->GetInt() : 0;
}

// Makes Contents a direct array of this page, whatever form it had, so that callers can insert
// into it. An array already in place is returned unchanged.
ArrayAtom* PDFPage::GetContents() {
    Atom* theContents = GetValue("Contents");
    if (Atom::IsArray(theContents))
        return static_cast<ArrayAtom*>(theContents);
    std::unique_ptr<ArrayAtom> theNew;
    if (Atom::IsRef(theContents)) {
        auto* theRef = static_cast<RefAtom*>(theContents);
        Atom* theValue = ResolveAtom(theContents, 1);
        // A reference to a single stream becomes an array of one reference to it. A referenced
        // array is copied, so later edits change the page's copy and not the object it came from.
        // Any other value ends as an empty array.
        if (IsStream(theValue))
            (theNew = std::make_unique<ArrayAtom>())->Append(std::make_unique<RefAtom>(theRef->GetID(), theRef->GetGeneration()));
        else if (Atom::IsArray(theValue) && theValue != theContents)
            theNew = std::make_unique<ArrayAtom>(*static_cast<ArrayAtom*>(theValue));
    }
    if (!theNew)
        theNew = std::make_unique<ArrayAtom>();
    ArrayAtom* theArray = theNew.get();
    SetValue("Contents", std::move(theNew));
    // Without a dictionary the page cannot hold the new array, so the pointer must not be handed
    // out.
    return Atom::IsDict(mAtom.get()) ? theArray : nullptr;
}

int32_t PDFPage::GetContentCount() {
    // Counting goes through GetContents and so may rewrite the Contents entry.
    ArrayAtom* theContents = GetContents();
    return theContents ? static_cast<int32_t>(theContents->GetCount()) : 0;
}

void PDFPage::AddContent(int32_t inID, int32_t inGeneration, int32_t inFromEnd) {
    ArrayAtom* theContents = GetContents();
    if (!theContents)
        return;
    const int64_t theCount = static_cast<int64_t>(theContents->GetCount());
    // Counts the place from the end: with 3 streams, inFromEnd 2 gives position 2, just before the
    // last one, while 0 and 1 both append. Values beyond the start are held at 0; 64-bit
    // arithmetic keeps the subtraction from overflowing.
    const int64_t thePos = theCount - inFromEnd + 1;
    if (thePos < theCount)
        theContents->InsertAt(std::make_unique<RefAtom>(inID, inGeneration), static_cast<size_t>(std::max<int64_t>(thePos, 0)));
    else
        theContents->Append(std::make_unique<RefAtom>(inID, inGeneration));
}

DictAtom* PDFPage::GetResources() {
    // The dictionary found may belong to an ancestor; additions then show on all pages that
    // inherit it. A new one is made in the page itself only when none is found.
    Atom* theResources = GetInherited("Resources");
    if (!Atom::IsDict(theResources)) {
        auto theNew = std::make_unique<DictAtom>();
        theResources = theNew.get();
        SetValue("Resources", std::move(theNew));
        if (!Atom::IsDict(mAtom.get()))
            return nullptr;
    }
    auto* theDict = static_cast<DictAtom*>(theResources);
    Atom* theProcSet = ResolveAtom(theDict->Get("ProcSet"), kMaxRefDepth);
    if (!Atom::IsArray(theProcSet)) {
        auto theNew = std::make_unique<ArrayAtom>();
        theProcSet = theNew.get();
        theDict->Set("ProcSet", std::move(theNew));
    }
    auto* theArray = static_cast<ArrayAtom*>(theProcSet);
    // A shorter list is replaced as a whole, not topped up: two names are cleared and all five
    // written. Five or more entries stay as they are.
    if (theArray->GetCount() < 5) {
        theArray->Clear();
        for (const char* theName : {"PDF", "Text", "ImageB", "ImageC", "ImageI"})
            theArray->Append(std::make_unique<NameAtom>(theName));
    }
    return theDict;
}

void PDFPage::AddResource(const char* inCategory, const char* inNameFormat, int32_t inID, int32_t inGeneration) {
    DictAtom* theResources = GetResources();
    if (!theResources)
        return;
    Atom* theCategory = ResolveAtom(theResources->Get(inCategory), kMaxRefDepth);
    // A category that is missing or no dictionary is replaced by an empty one before the entry is
    // added.
    if (!Atom::IsDict(theCategory)) {
        auto theNew = std::make_unique<DictAtom>();
        theCategory = theNew.get();
        theResources->Set(inCategory, std::move(theNew));
    }
    char theName[256];
    // The format must take exactly one int, the object number: "Ijqx%d" with 12 names the entry
    // Ijqx12. Names longer than 255 characters are cut.
    std::snprintf(theName, sizeof theName, inNameFormat, inID);
    static_cast<DictAtom*>(theCategory)->Set(theName, std::make_unique<RefAtom>(inID, inGeneration));
}

void PDFPage::AddXObject(int32_t inID, int32_t inGeneration) { AddResource("XObject", "Ijqx%d", inID, inGeneration); }

void PDFPage::RemoveResource(const char* inCategory, int32_t inID, int32_t inGeneration) {
    DictAtom* theResources = GetResources();
    Atom* theCategory = theResources ? ResolveAtom(theResources->Get(inCategory), kMaxRefDepth) : nullptr;
    if (!Atom::IsDict(theCategory))
        return;
    auto& theMap = static_cast<DictAtom*>(theCategory)->GetMap();
    // Removes each name that refers to this number and generation, as one object may be listed
    // under several. erase answers the next entry, so the iterator moves on only when nothing was
    // removed.
    for (auto theEntry = theMap.begin(); theEntry != theMap.end();) {
        auto* theRef = Atom::IsRef(theEntry->second.get()) ? static_cast<RefAtom*>(theEntry->second.get()) : nullptr;
        if (theRef && theRef->GetID() == inID && theRef->GetGeneration() == inGeneration)
            theEntry = theMap.erase(theEntry);
        else
            ++theEntry;
    }
}

bool PDFPage::IsPlainStream(Atom* inRef) {
    Atom* theValue = ResolveAtom(inRef, kMaxRefDepth);
    if (!IsStream(theValue))
        return false;
    DictAtom* theDict = static_cast<StreamAtom*>(theValue)->GetDict();
    // Length as the sole entry means the data has no Filter and the stream no further attributes.
    return theDict && theDict->GetCount() == 1 && theDict->Get("Length");
}

int32_t PDFPage::GetAnnotCount() {
    Atom* theAnnots = ResolveAtom(GetValue("Annots"), kMaxRefDepth);
    return Atom::IsArray(theAnnots) ? static_cast<int32_t>(static_cast<ArrayAtom*>(theAnnots)->GetCount()) : 0;
}

// The index starts at 0; a negative one, or one without an element, gives 0, which stands for no
// annotation.
int32_t PDFPage::GetAnnotID(int32_t inIndex) {
    Atom* theAnnots = ResolveAtom(GetValue("Annots"), kMaxRefDepth);
    if (!Atom::IsArray(theAnnots) || inIndex < 0)
        return 0;
    auto* theArray = static_cast<ArrayAtom*>(theAnnots);
    Atom* theElement = theArray->GetAt(static_cast<size_t>(inIndex));
    if (!theElement)
        return 0;
    if (Atom::IsRef(theElement))
        return static_cast<RefAtom*>(theElement)->GetID();
    // A direct annotation becomes an object of its own.
    const int32_t theID = mSoup->NextFreeID();
    // The reference takes the annotation's place in the array, and the old value passes to the new
    // object. Both use the same number, so later calls find a reference and return that number at
    // once.
    std::unique_ptr<Atom> theValue = theArray->ReplaceAt(static_cast<size_t>(inIndex), std::make_unique<RefAtom>(theID, 0));
    mSoup->Add(new PDFAnnot(theID, 0, std::move(theValue), mSoup));
    return theID;
}

int32_t PDFPage::Delete() {
    // The ancestors are adjusted before the base class deletes the object, while Parent can still
    // be read.
    Atom* theNode = ResolveAtom(GetValue("Parent"), kMaxRefDepth);
    for (int32_t i = 0; i < kMaxInheritance && Atom::IsDict(theNode); ++i) {
        auto* theDict = static_cast<DictAtom*>(theNode);
        Atom* theCount = theDict->Get("Count");
        if (IsNumber(theCount)) {
            auto* theNumber = static_cast<NumAtom*>(theCount);
            theNumber->SetInt(theNumber->GetInt() - 1);
        } else if (Atom::IsRef(theCount)) {
            Atom* theValue = ResolveAtom(theCount, kMaxRefDepth);
            // A Count held by reference is replaced by a direct number, leaving the referenced
            // object unchanged: a reference to 7 becomes a plain 6.
            theDict->Set("Count", std::make_unique<NumAtom>((IsNumber(theValue) ? static_cast<NumAtom*>(theValue)->GetInt() : 0) - 1));
        }
        theNode = ResolveAtom(theDict->Get("Parent"), kMaxRefDepth);
    }
    return PDFObj::Delete();
}

int32_t PDFPage::Write(PDFStream& inStream, PDFEncoder* inEncoder) {
    Atom* theContents = GetValue("Contents");
    // GetContents leaves an empty array behind on a page without content, even after a mere count;
    // it is not written out.
    if (Atom::IsArray(theContents) && static_cast<ArrayAtom*>(theContents)->GetCount() == 0)
        RemoveValue("Contents");
    return PDFObj::Write(inStream, inEncoder);
}

void PDFPage::GetProperty(const char* inName, PDFStream& outSink) {
    // Handles "content count", "content 2", "annot count" and "annot 1", in either case of
    // letters; other names go to the base class.
    const bool theContent = strncasecmp(inName, "content ", 8) == 0;
    const bool theAnnot = strncasecmp(inName, "annot ", 6) == 0;
    if (!theContent && !theAnnot) {
        PDFObj::GetProperty(inName, outSink);
        return;
    }
    const char* theRest = inName + (theContent ? 8 : 6);
    const bool theCount = !strcasecmp(theRest, "count");
    int32_t theN = 0;
    ParseInt32(theRest, theN);
    if (theContent) {
        ArrayAtom* theContents = GetContents();
        if (theCount) {
            outSink.Printf("%d", theContents ? static_cast<int32_t>(theContents->GetCount()) : 0);
        } else {
            // Numbers in the query start at 1, so "content 1" reads element 0. Number 0, a missing
            // element or one that is no reference prints 0.
            Atom* theElement = theContents && theN >= 1 ? theContents->GetAt(static_cast<size_t>(theN - 1)) : nullptr;
            outSink.Printf("%d", Atom::IsRef(theElement) ? static_cast<RefAtom*>(theElement)->GetID() : 0);
        }
    } else {
        // Asking for an annotation by number may turn a direct one into an object, so this query
        // can change the document.
        outSink.Printf("%d", theCount ? GetAnnotCount() : GetAnnotID(theN - 1));
    }
}

bool PDFPage::Mark() {
    // With mSkipResources set, the page's own Resources entry is taken out while the base class
    // marks, so nothing is reached through it from here, and put back afterwards. Inherited
    // resources are not affected.
    std::unique_ptr<Atom> theResources =
        mSkipResources && Atom::IsDict(mAtom.get()) ? static_cast<DictAtom*>(mAtom.get())->Take("Resources") : nullptr;
    const bool theResult = PDFObj::Mark();
    if (theResources)
        SetValue("Resources", std::move(theResources));
    return theResult;
}
