/*
 * Wraps an annotation dictionary and answers queries for its properties by name. Subtype,
 * rectangle and contents come straight from the dictionary, while the field name and a missing
 * page number are found through the object table, by way of the document's catalog. Finding the
 * page can write to the document, because pages then store references to themselves in their
 * annotations.
 */
#include "PDFLib/Objects/PDFAnnot.h"

#include "PDFLib/Atoms/ArrayAtom.h"
#include "PDFLib/Atoms/DictAtom.h"
#include "PDFLib/Atoms/StringAtom.h"
#include "PDFLib/Objects/PDFCatalog.h"
#include "PDFLib/PDFRect.h"
#include "PDFLib/Objects/ObjectTable.h"
#include "PDFLib/PDFStream.h"
#include "Utilities/Errors/Assertions.h"

#include <cstring>
#include <strings.h>

namespace {

struct SubtypeVersionEntry {
    const char* subtype;
    int32_t version;
};

// The number is the minor version, so Squiggly with 4 needs PDF 1.4. Names are compared with case,
// and a subtype not listed here gives 0.
constexpr SubtypeVersionEntry kSubtypeVersions[] = {
    {"Text", 1},      {"Link", 1},       {"FreeText", 3},  {"Line", 3},       {"Square", 3},
    {"Circle", 3},    {"Highlight", 3},  {"Underline", 3}, {"Squiggly", 4},   {"StrikeOut", 3},
    {"Stamp", 3},     {"Ink", 3},        {"Popup", 3},     {"FileAttachment", 3}, {"Sound", 2},
    {"Movie", 2},     {"Widget", 2},     {"PrinterMark", 4}, {"TrapNet", 3},
};

// The page's annotations without P get a reference to the page.
void ClaimAnnotations(PDFObj& inPage) {
    Atom* theAnnots = inPage.ResolveAtom(inPage.GetValue("Annots"), kMaxRefDepth);
    if (!Atom::IsArray(theAnnots))
        return;
    auto* theArray = static_cast<ArrayAtom*>(theAnnots);
    for (size_t i = 0; i < theArray->GetCount(); ++i) {
        Atom* theAnnot = inPage.ResolveAtom(theArray->GetAt(i), kMaxRefDepth);
        // A P that is already a reference is kept, even if it names another page; a P of another
        // kind is replaced.
        if (Atom::IsDict(theAnnot) && !Atom::IsRef(static_cast<DictAtom*>(theAnnot)->Get("P")))
            static_cast<DictAtom*>(theAnnot)->Set("P", std::make_unique<RefAtom>(inPage.GetID(), inPage.GetGeneration()));
    }
}

}  // namespace

PDFAnnot::PDFAnnot(int32_t inID, int32_t inGeneration, std::unique_ptr<Atom> inAtom, ObjectTable* inSoup)
    : PDFObj(inID, inGeneration, std::move(inAtom), PDFTag("anno"), inSoup) {
    // Without a dictionary the object becomes an empty Text annotation with a zero rectangle, so
    // the other methods have a dictionary to work on.
    if (!Atom::IsDict(mAtom.get())) {
        auto theDict = std::make_unique<DictAtom>();
        theDict->Set("Subtype", std::make_unique<NameAtom>("Text"));
        theDict->Set("Contents", std::make_unique<StringAtom>());
        theDict->Set("Rect", std::make_unique<ArrayAtom>(0, 0, 0, 0));
        mAtom = std::move(theDict);
    }
    SetName("Type", "Annot");
    MV_ASSERT(Atom::IsDict(mAtom.get()));
}

int32_t PDFAnnot::SubtypeVersion(const PDFObj* inObj) {
    const char* theSubtype = inObj ? inObj->GetName("Subtype") : nullptr;
    if (!theSubtype)
        return 0;
    for (const auto& theEntry : kSubtypeVersions)
        if (!std::strcmp(theEntry.subtype, theSubtype))
            return theEntry.version;
    return 0;
}

// The type tag has to be checked before the cast, since the root number may lead to an object of
// another class. Without a catalog nothing is written.
void PDFAnnot::WriteFieldName(PDFStream& outSink) {
    PDFObj* theCatalog = mSoup ? mSoup->Get(mSoup->GetRootID()) : nullptr;
    if (theCatalog && theCatalog->GetTypeTag() == PDFTag("cata"))
        static_cast<PDFCatalog*>(theCatalog)->WriteWidgetFieldName(this, outSink);
}

// An existing P answers at once. Otherwise the whole page tree is walked, which also fills in P
// for annotations of other pages, so the first call on a large document can be costly. The result
// is 0 when the catalog or page tree is missing, or when no page claims the annotation.
int32_t PDFAnnot::GetPageID() {
    if (const int32_t thePage = GetRefID("P"))
        return thePage;
    const int32_t theID = mID;
    PDFObj* theCatalog = mSoup ? mSoup->Get(mSoup->GetRootID()) : nullptr;
    if (!theCatalog || theCatalog->GetTypeTag() != PDFTag("cata"))
        return 0;
    PDFObj* thePages = mSoup->Get(static_cast<PDFCatalog*>(theCatalog)->GetPagesID());
    if (!thePages || thePages->GetTypeTag() != PDFTag("pags"))
        return 0;
    // Every page of the tree gives its annotations without P a reference to itself.
    RefAtom theRoot(thePages->GetID(), thePages->GetGeneration());
    thePages->StartPageTreeWalk(
        [](PDFObj* inNode, void*, bool, int32_t*) {
            if (inNode->GetTypeTag() == PDFTag("page"))
                ClaimAnnotations(*inNode);
        },
        nullptr, &theRoot);
    // The walk may have replaced this object in the soup: read P from the one stored now.
    PDFObj* theSelf = mSoup->GetItem(theID);
    return theSelf ? theSelf->GetRefID("P") : 0;
}

// Names match without regard to case, and unknown ones go to the base class. A missing subtype
// writes nothing, but a page that is not found writes 0.
void PDFAnnot::GetProperty(const char* inName, PDFStream& outSink) {
    if (!strcasecmp(inName, "subtype")) {
        if (const char* theSubtype = GetSubtype())
            outSink.PutText(theSubtype);
    } else if (!strcasecmp(inName, "rect")) {
        PDFRect theRect;
        outSink.PutText(GetRect(theRect).GetText().c_str());
    } else if (!strcasecmp(inName, "contents")) {
        WriteWideText(outSink, GetContents());
    } else if (!strcasecmp(inName, "name")) {
        WriteFieldName(outSink);
    } else if (!strcasecmp(inName, "page")) {
        outSink.Printf("%d", GetPageID());
    } else {
        PDFObj::GetProperty(inName, outSink);
    }
}
