/*
 * Holds a document as a table of numbered objects and reaches every part of it by object number.
 * OpenPDFDocument trims the bytes and calls Read, which swaps in the parsed soup and encoder; the
 * getters then go from the root to the catalog, the page tree and the pages, creating a missing
 * tree or outline on the way. A look-up through the soup can replace an object, so pointers are
 * fetched again by number after calls that may do so. Write loads the objects first, then emits
 * them, the cross-reference table and the trailer.
 */
#include "PDFLib/PDFDocInfo.h"

#include "PDFLib/Atoms/ArrayAtom.h"
#include "PDFLib/Atoms/DictAtom.h"
#include "PDFLib/Atoms/StreamAtom.h"
#include "PDFLib/Objects/PDFCatalog.h"
#include "PDFLib/Objects/PDFEmpty.h"
#include "PDFLib/Objects/PDFGeneric.h"
#include "PDFLib/Objects/PDFOutlines.h"
#include "PDFLib/Objects/PDFPage.h"
#include "PDFLib/Objects/PDFPages.h"
#include "PDFLib/PDFRect.h"
#include "PDFLib/Objects/PDFTrailer.h"
#include "PDFLib/PDFEncoder.h"
#include "PDFLib/PDFReader.h"
#include "PDFLib/PDFSoup.h"
#include "PDFLib/PDFStream.h"
#include "Utilities/Errors/Assertions.h"

#include <algorithm>
#include <cstring>
#include <vector>

PDFDocInfo::PDFDocInfo() { Reset(); }

PDFDocInfo::~PDFDocInfo() = default;

// Builds the empty document: object 0 is a placeholder, so usable numbers start at 1. The soup has
// to exist before the trailer, which is given a pointer to it.
void PDFDocInfo::Reset() {
    mError.Reset(ErrorList::KeepStrings::No);
    mSoup = std::make_unique<PDFSoup>();
    mSoup->Add(new PDFEmpty(0));
    mSoup->SetTrailer(new PDFTrailer(nullptr, mSoup.get()));
    mEncoder = std::make_unique<PDFEncoder>();
    mCurrentPage = 0;
    mJunk = false;
}

// A missing number is reported and gives null. An inactive object is only asserted on and still
// returned.
PDFObj* PDFDocInfo::GetObject(int32_t inID) {
    PDFObj* theObj = mSoup->Get(inID);
    if (!theObj) {
        ReportAssertion(__FILE_NAME__, __LINE__, "theObj");
        return nullptr;
    }
    MV_ASSERT(theObj->GetActive());
    return theObj;
}

int32_t PDFDocInfo::GetRootID() const { return mSoup->GetRootID(); }

// Null and "" mean different things here: null makes the reader ignore encryption, while "" is
// tried as a real password.
bool PDFDocInfo::Read(const void* inData, size_t inLength, const char* inPassword) {
    auto* theStream = new PDFMemStream;
    theStream->SetData(inData, static_cast<int64_t>(inLength));
    PDFReader theReader;
    if (!inPassword)
        theReader.IgnoreEncryption();
    theReader.AllowRebuild();
    // A failed parse leaves the document's present soup and encoder in place. The soup built so
    // far is taken from the reader, cut off from its source and deleted here.
    if (const char* theError = theReader.Parse(theStream, inPassword ? inPassword : "")) {
        mError.AddError(theError);
        PDFSoup* theSoup = theReader.TakeSoup();
        theSoup->SetSource(nullptr);
        delete theSoup;
        return false;
    }
    SetSoup(theReader.TakeSoup());
    SetEncoder(theReader.TakeEncoder());
    mSourceData = static_cast<const uint8_t*>(inData);
    mSourceLength = inLength;
    return !mError.HasErrors();
}

// Takes ownership and deletes the former soup, so object pointers obtained from that one are no
// longer valid. Slot 0 of the new soup is expected to be free for the placeholder.
void PDFDocInfo::SetSoup(PDFSoup* inSoup) {
    mSoup.reset(inSoup);
    if (mSoup->GetCount() > 0 && mSoup->GetItem(0))
        ReportAssertion(__FILE_NAME__, __LINE__, "mSoup->FindByID(0) == NULL");
    mSoup->Add(new PDFEmpty(0));
}

// Takes ownership. Null is refused and the old encoder kept, so mEncoder is never null and Write
// can ask for its type without a test.
void PDFDocInfo::SetEncoder(PDFEncoder* inEncoder) {
    if (!inEncoder) {
        ReportAssertion(__FILE_NAME__, __LINE__, "inEnc");
        return;
    }
    mEncoder.reset(inEncoder);
}

// Root may name an object that is not a catalog, and that object is returned too. Callers
// therefore test the tag "cata" before they cast.
PDFObj* PDFDocInfo::GetCatalog() {
    const int32_t theRoot = GetRootID();
    if (theRoot != 0)
        if (PDFObj* theObj = mSoup->Get(theRoot); theObj && theObj->GetTypeTag() == PDFTag("cata"))
            return theObj;
    PDFObj* theCatalog = mSoup->Get(theRoot);
    MV_ASSERT(theCatalog);
    return theCatalog;
}

// A Pages number that is 0, finds no object or finds one of another type leads to a new, empty
// tree, which is entered in the catalog if there is one.
PDFPages* PDFDocInfo::GetPages() {
    PDFObj* theCatalog = GetCatalog();
    // Only a catalog names the page tree; any other object at Root gets a tree of its own nowhere.
    const bool theIsCatalog = theCatalog && theCatalog->GetTypeTag() == PDFTag("cata");
    const int32_t thePagesID = theIsCatalog ? static_cast<PDFCatalog*>(theCatalog)->GetPagesID() : 0;
    if (thePagesID != 0) {
        if (PDFObj* thePages = mSoup->Get(thePagesID)) {
            if (thePages->GetTypeTag() == PDFTag("pags"))
                return static_cast<PDFPages*>(thePages);
            ReportAssertion(__FILE_NAME__, __LINE__, "!thePages");
        }
    }
    const int32_t theID = mSoup->NextFreeID();
    auto* thePages = new PDFPages(theID, 0, nullptr, mSoup.get());
    mSoup->Add(thePages);
    if (theIsCatalog) {
        // The look-ups above may have replaced the catalog: take it again by number.
        if (PDFObj* theNow = GetCatalog(); theNow && theNow->GetTypeTag() == PDFTag("cata"))
            static_cast<PDFCatalog*>(theNow)->SetPagesID(theID);
    }
    return thePages;
}

// A negative Count in the tree is answered as 0.
int32_t PDFDocInfo::GetPageCount() { return std::max(GetPages()->GetCount(), 0); }

PDFPage* PDFDocInfo::GetPage(int32_t inN) {
    Atom* theRef = GetPages()->GetPageRef(inN, nullptr);
    if (!Atom::IsRef(theRef))
        return nullptr;
    PDFObj* thePage = mSoup->Get(static_cast<RefAtom*>(theRef)->GetID());
    return thePage && thePage->GetTypeTag() == PDFTag("page") ? static_cast<PDFPage*>(thePage) : nullptr;
}

// mCurrentPage is an object number, not a page index. When it finds no page, as with the initial
// 0, page 1 becomes the current page; without a page 1 the number stays as it was.
PDFPage* PDFDocInfo::GetCurrentPage() {
    if (PDFObj* thePage = mSoup->FindTyped(mCurrentPage, PDFTag("page")))
        return static_cast<PDFPage*>(thePage);
    Atom* theRef = GetPages()->GetPageRef(1, nullptr);
    if (Atom::IsRef(theRef))
        mCurrentPage = static_cast<RefAtom*>(theRef)->GetID();
    return static_cast<PDFPage*>(mSoup->FindTyped(mCurrentPage, PDFTag("page")));
}

int32_t PDFDocInfo::GetCurrentPageIndex() { return GetPages()->GetPageIndex(mCurrentPage); }

// An existing object of the wrong type gives null; a new outline is made only when the number is 0
// or finds nothing, and only for a real catalog.
PDFOutlines* PDFDocInfo::GetOutlinesByID(int32_t inID, PDFObj* inCatalog) {
    if (inID != 0) {
        if (PDFObj* theObj = mSoup->Get(inID)) {
            // A placeholder holding a dictionary gets its Type set before Convert, and the
            // converted object is then added to the soup. If Convert gives nothing, the tag test
            // below answers null.
            if (theObj->GetTypeTag() == PDFTag("plac") && Atom::IsDict(theObj->GetAtom())) {
                theObj->SetName("Type", "Outlines");
                if (PDFObj* theNew = static_cast<PDFGeneric*>(theObj)->Convert()) {
                    mSoup->Add(theNew);
                    theObj = theNew;
                }
            }
            return theObj->GetTypeTag() == PDFTag("outl") ? static_cast<PDFOutlines*>(theObj) : nullptr;
        }
    }
    if (!inCatalog || inCatalog->GetTypeTag() != PDFTag("cata"))
        return nullptr;
    // The number is kept because inCatalog may be stale once the soup has changed; the catalog is
    // looked up again by it below.
    const int32_t theCatalogID = inCatalog->GetID();
    const int32_t theID = mSoup->NextFreeID();
    auto* theOutlines = new PDFOutlines(theID, 0, nullptr, mSoup.get());
    mSoup->Add(theOutlines);
    if (PDFObj* theCatalog = mSoup->Get(theCatalogID); theCatalog && theCatalog->GetTypeTag() == PDFTag("cata"))
        static_cast<PDFCatalog*>(theCatalog)->SetOutlinesID(theID);
    return theOutlines;
}

PDFOutlines* PDFDocInfo::GetOutlines() {
    PDFObj* theCatalog = GetCatalog();
    // Without a catalog the number is 0, and GetOutlinesByID then answers null instead of making
    // an outline nothing refers to.
    const int32_t theID = theCatalog && theCatalog->GetTypeTag() == PDFTag("cata")
                              ? static_cast<PDFCatalog*>(theCatalog)->GetOutlinesID() : 0;
    return GetOutlinesByID(theID, GetCatalog());
}

PDFPage* PDFDocInfo::AddPage(int32_t inN, double inWidth, double inHeight) {
    const int32_t theID = mSoup->NextFreeID();
    auto* thePage = new PDFPage(theID, 0, nullptr, mSoup.get());
    PDFRect theBox;
    theBox.x2 = inWidth;
    theBox.y2 = inHeight;
    thePage->SetMediaBox(theBox);
    // The page joins the soup before GetPages runs, because GetPages may itself take NextFreeID
    // for a new tree and must not be given the same number.
    mSoup->Add(thePage);
    PDFObj* theNode = GetPages()->InsertPage(theID, 0, inN);
    // The page is fetched again by number after the insertion, and Parent is set only when
    // InsertPage names the node that received it.
    thePage = static_cast<PDFPage*>(mSoup->GetItem(theID));
    if (theNode)
        thePage->SetParent(theNode->GetID(), theNode->GetGeneration());
    return thePage;
}

bool PDFDocInfo::RemovePage(int32_t inN) {
    PDFPage* thePage = GetPage(inN);
    if (!thePage)
        return false;
    // Parent is read from the page after this call, so the object must outlive its own Delete.
    thePage->Delete();
    // The parent drops the dead reference at its next look-up.
    if (Atom* theParent = thePage->GetValue("Parent"); Atom::IsRef(theParent))
        mSoup->Get(static_cast<RefAtom*>(theParent)->GetID());
    return true;
}

bool PDFDocInfo::Write(PDFStream& outStream) {
    // Every object is read first: objects inside object streams are written as plain objects, and the
    // object and cross-reference streams of the file are dropped.
    const int32_t theCount = mSoup->GetCount();
    // Get is called for its loading effect on each occupied slot; the later loops use GetItem and
    // work on what was loaded here.
    for (int32_t theID = 1; theID < theCount; ++theID) {
        PDFObj* theObj = mSoup->GetItem(theID) ? mSoup->Get(theID) : nullptr;
        if (!theObj || !IsStream(theObj->GetAtom()))
            continue;
        const DictAtom* theDict = static_cast<StreamAtom*>(theObj->GetAtom())->GetDict();
        const Atom* theType = theDict ? theDict->Get("Type") : nullptr;
        if (IsName(theType) && (!std::strcmp(static_cast<const NameAtom*>(theType)->GetName(), "ObjStm") ||
                                !std::strcmp(static_cast<const NameAtom*>(theType)->GetName(), "XRef")))
            theObj->Free();
    }
    // Nothing has been written to the stream yet when a missing trailer ends the call.
    auto* theTrailer = static_cast<PDFTrailer*>(mSoup->GetTrailer());
    if (!theTrailer)
        return false;
    // With type 0 the null encoder makes WriteObject write plain bytes.
    PDFEncoder* theEncoder = mEncoder->GetType() != 0 ? mEncoder.get() : nullptr;
    if (theEncoder)
        theTrailer->SetEncryption(theEncoder);
    // The minor version is the highest that an active object asks for, held within 4 to 7: a need
    // of 5 gives 1.5, a need of 9 gives 1.7.
    int32_t theVersion = 4;
    for (int32_t theID = 1; theID < mSoup->GetCount(); ++theID)
        if (PDFObj* theObj = mSoup->GetItem(theID); theObj && theObj->GetActive())
            theVersion = std::max(theVersion, theObj->GetVersion());
    if (theEncoder)
        theVersion = std::max(theVersion, theEncoder->RequiredMinorVersion());
    // The four bytes above 127 in the second line tell transfer programs that the file is binary.
    outStream.Printf("%%PDF-1.%d\r\n%%\xE2\xE3\xCF\xD3\r\n", std::min(theVersion, 7));
    const int32_t theSize = mSoup->GetCount();
    std::vector<bool> theLive(static_cast<size_t>(theSize), false);
    for (int32_t theID = 1; theID < theSize; ++theID) {
        PDFObj* theObj = mSoup->GetItem(theID);
        if (!theObj || !theObj->GetActive())
            continue;
        // Finalize comes before the object is written. An active object whose WriteObject answers
        // 0 counts as not live and goes into the free list.
        theObj->Finalize();
        theLive[static_cast<size_t>(theID)] = theObj->WriteObject(outStream, theEncoder) != 0;
    }
    // The free list runs from object 0 through every number without a live object, back to 0.
    std::vector<int32_t> theFree;
    for (int32_t theID = 1; theID < theSize; ++theID)
        if (!theLive[static_cast<size_t>(theID)])
            theFree.push_back(theID);
    // The position is taken before the keyword "xref" because startxref must point at it. It is
    // used unchanged as a file offset, so the document has to begin at position 0 of outStream.
    const int64_t theXRef = outStream.Tell();
    outStream.Printf("xref\r\n0 %d\r\n", theSize);
    // Each free entry names the next free number. With size 6 and objects 1, 2 and 4 live, theFree
    // is 3, 5: entry 0 names 3, entry 3 names 5 and entry 5 names 0.
    size_t theNextFree = 0;
    const auto nextFree = [&]() { return theNextFree < theFree.size() ? theFree[theNextFree] : 0; };
    outStream.Printf("%010d %05d f\r\n", nextFree(), 65535);
    for (int32_t theID = 1; theID < theSize; ++theID) {
        PDFObj* theObj = mSoup->GetItem(theID);
        if (theLive[static_cast<size_t>(theID)]) {
            // Each entry must be exactly 20 bytes, since readers compute its place: 10 digits, a
            // space, 5 digits, a space, the letter and the two line-end bytes.
            outStream.Printf("%010d %05d n\r\n", static_cast<int32_t>(theObj->GetOffset()), theObj->GetGeneration());
            continue;
        }
        ++theNextFree;
        // The cap at 65535 keeps the generation within its five digits.
        const int32_t theGeneration = theObj ? std::min(theObj->GetGeneration(), 65535) : 0;
        outStream.Printf("%010d %05d f\r\n", nextFree(), theGeneration);
    }
    // A copy is edited, so the document's own trailer keeps its entries. Prev and XRefStm would
    // point at tables of the source file, while this file has a single table.
    std::unique_ptr<DictAtom> theDict(std::make_unique<DictAtom>(*static_cast<DictAtom*>(theTrailer->GetDictionary())));
    theDict->Remove("Prev");
    theDict->Remove("XRefStm");
    // Size is the highest object number plus one, which equals the slot count because slot 0 is
    // included.
    theDict->Set("Size", std::make_unique<NumAtom>(theSize));
    outStream.PutText("trailer\r\n");
    // The trailer is written without a cipher, as a reader needs it before it can have a key.
    theDict->Write(outStream, nullptr);
    outStream.Printf("\r\nstartxref\r\n%d\r\n%%%%EOF\r\n", static_cast<int32_t>(theXRef));
    return outStream.GetStatus() == 0;
}

PDFDocInfo* OpenPDFDocument(const void* inData, size_t inLength, std::string* outError) {
    const auto fail = [&](const char* inText) -> PDFDocInfo* {
        if (outError)
            *outError = inText;
        return nullptr;
    };
    if (!inData || inLength < 10)
        return fail("The data is too short to be a PDF document.");
    PDFMemStream theStream;
    theStream.SetData(inData, static_cast<int64_t>(inLength));
    if (!SearchForward(theStream, "%PDF-"))
        return fail("The data holds no PDF header.");
    const size_t theLead = static_cast<size_t>(theStream.Tell());
    // The search starts from the end because an incrementally updated file holds several markers
    // and the last one counts.
    theStream.Seek(static_cast<int64_t>(inLength));
    if (!SearchBackward(theStream, "EOF"))
        return fail("The data holds no end-of-file marker.");
    const int64_t theEOF = theStream.Tell();
    // Up to five bytes from the position found are kept, the rest is tail. With 1000 bytes and a
    // position of 990 the tail is 5; from 995 on it is 0.
    const int64_t theTail = std::max<int64_t>(0, static_cast<int64_t>(inLength) - theEOF - 5);
    // Refuses a marker that lies before the header: with 1000 bytes, a header at 900 and a marker
    // at 100, the tail is 895 and the data would end at 105.
    if (static_cast<int64_t>(theLead) >= static_cast<int64_t>(inLength) - theTail)
        return fail("The data holds no end-of-file marker.");
    auto theDocument = std::make_unique<PDFDocInfo>();
    theDocument->SetJunk(theLead != 0 || theTail != 0);
    // On failure the error text belongs to theDocument; fail copies it into outError before the
    // document is destroyed.
    if (!theDocument->Read(static_cast<const uint8_t*>(inData) + theLead, inLength - theLead - static_cast<size_t>(theTail)))
        return fail(theDocument->GetErrorText());
    return theDocument.release();
}
