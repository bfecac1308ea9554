/*
 * Builds the document's root dictionary and answers queries about the form's fields. Those queries
 * share one pattern: a visitor goes to ForEachField, which sends the entries of the form's Fields
 * array through the tree walk inherited from PDFObj, and its state travels in a FieldSearch passed
 * as the context. Leaves count as fields, and a visitor ends the walk by setting the stop value.
 * Full names are built in the other direction, climbing from a leaf to its ancestors. That climb
 * may need the JQXParent links a walk adds, so a walk has to come before a name is written.
 */
#include "PDFLib/Objects/PDFCatalog.h"

#include "PDFLib/Atoms/ArrayAtom.h"
#include "PDFLib/Atoms/DictAtom.h"
#include "PDFLib/Atoms/StringAtom.h"
#include "PDFLib/Objects/ObjectTable.h"
#include "PDFLib/PDFStream.h"
#include "PDFLib/PDFText.h"
#include "Utilities/Errors/Assertions.h"

#include <cstring>
#include <strings.h>
#include <vector>

namespace {

constexpr int32_t kMaxFieldCount = 10001;
constexpr int32_t kMaxFieldParents = 20;

// Context of one walk. A query fills in what it needs: wanted for an index, name for a look-up,
// leaves for a listing. When nothing matches, found stays 0, and that is the answer the caller
// gets.
struct FieldSearch {
    explicit FieldSearch(PDFCatalog* inCatalog) : catalog(inCatalog) {}
    PDFCatalog* catalog;
    int32_t count = 0;
    int32_t wanted = -1;
    int32_t found = 0;
    const char* name = nullptr;
    std::vector<int32_t> leaves;
};

// True when the value holds a reference to an absent or inactive object, searched through nested
// arrays and dictionaries down to 50 levels. A live reference ends its branch; the object behind
// it is not opened.
bool HasReference(PDFObj& inObj, Atom* inAtom, int32_t inDepth) {
    if (!inAtom || inDepth > 50)
        return false;
    if (Atom::IsRef(inAtom))
        return !inObj.IsLiveRef(inAtom);
    if (Atom::IsArray(inAtom)) {
        auto* theArray = static_cast<ArrayAtom*>(inAtom);
        for (size_t i = 0; i < theArray->GetCount(); ++i)
            if (HasReference(inObj, theArray->GetAt(i), inDepth + 1))
                return true;
    } else if (Atom::IsDict(inAtom)) {
        for (auto& theEntry : static_cast<DictAtom*>(inAtom)->GetMap())
            if (HasReference(inObj, theEntry.second.get(), inDepth + 1))
                return true;
    }
    return false;
}

}  // namespace

PDFCatalog::PDFCatalog(int32_t inID, int32_t inGeneration, std::unique_ptr<Atom> inAtom, ObjectTable* inSoup)
    : PDFObj(inID, inGeneration, std::move(inAtom), PDFTag("cata"), inSoup) {
    mCanDelete = false;
    if (Atom::IsDict(mAtom.get())) {
        const char* theVersion = GetName("Version");
        // "1.7" raises mVersion to at least 7; any other form, such as "1.10" with its four
        // characters, is ignored. The entry is removed in both cases, leaving mVersion as the one
        // record of the version.
        if (theVersion && std::strlen(theVersion) == 3 && !std::strncmp(theVersion, "1.", 2) && theVersion[2] >= '0' &&
            theVersion[2] <= '9')
            mVersion = std::max(mVersion, theVersion[2] - '0');
        RemoveValue("Version");
    } else {
        // Any other value, null included, gives way to a minimal catalog, because SetValue needs a
        // dictionary to write to. Pages is still absent until SetPagesID is called.
        auto theDict = std::make_unique<DictAtom>();
        theDict->Set("Type", std::make_unique<NameAtom>("Catalog"));
        theDict->Set("PageMode", std::make_unique<NameAtom>("UseNone"));
        mAtom = std::move(theDict);
    }
    MV_ASSERT(Atom::IsDict(mAtom.get()));
}

void PDFCatalog::SetOpenPage(int32_t inID) {
    // For page object 12 this stores [12 0 R /Fit].
    auto theAction = std::make_unique<ArrayAtom>();
    theAction->Append(std::make_unique<RefAtom>(inID, 0));
    theAction->Append(std::make_unique<NameAtom>("Fit"));
    SetValue("OpenAction", std::move(theAction));
}

void PDFCatalog::DropDeadRefs() {
    // The whole action goes when a reference in it is dead. RemoveDeadRefs would cut out just the
    // reference, turning [12 0 R /Fit] into [/Fit], a destination without a page, so this test has
    // to come first.
    if (HasReference(*this, GetValue("OpenAction"), 0))
        RemoveValue("OpenAction");
    PDFObj::DropDeadRefs();
}

int32_t PDFCatalog::ForEachField(PageTreeVisitor inVisitor, void* inContext) {
    Atom* theForm = ResolveAtom(GetValue("AcroForm"), kMaxRefDepth);
    if (!Atom::IsDict(theForm))
        return 0;
    Atom* theFields = ResolveAtom(static_cast<DictAtom*>(theForm)->Get("Fields"), kMaxRefDepth);
    if (!Atom::IsArray(theFields))
        return 0;
    for (size_t i = 0; i < static_cast<ArrayAtom*>(theFields)->GetCount(); ++i) {
        // Depth and visit counts start afresh for each root field, while a stop value ends the
        // remaining roots as well.
        if (int32_t theStop = StartPageTreeWalk(inVisitor, inContext, static_cast<ArrayAtom*>(theFields)->GetAt(i)))
            return theStop;
        // Walking may have replaced objects: take the array again.
        theForm = ResolveAtom(GetValue("AcroForm"), kMaxRefDepth);
        theFields = Atom::IsDict(theForm) ? ResolveAtom(static_cast<DictAtom*>(theForm)->Get("Fields"), kMaxRefDepth) : nullptr;
        if (!Atom::IsArray(theFields))
            break;
    }
    return 0;
}

int32_t PDFCatalog::GetFieldCount() {
    FieldSearch theSearch{this};
    ForEachField(
        [](PDFObj*, void* inContext, bool inLeaf, int32_t* ioStop) {
            auto* theSearch = static_cast<FieldSearch*>(inContext);
            // The field that exceeds the limit is still counted, so a result of 10002 stands for
            // "more than 10001".
            if (inLeaf && ++theSearch->count > kMaxFieldCount)
                *ioStop = 1;
        },
        &theSearch);
    mFieldsWalked = true;
    return theSearch.count;
}

int32_t PDFCatalog::GetFieldID(int32_t inIndex) {
    FieldSearch theSearch{this};
    theSearch.wanted = inIndex;
    ForEachField(
        [](PDFObj* inNode, void* inContext, bool inLeaf, int32_t* ioStop) {
            auto* theSearch = static_cast<FieldSearch*>(inContext);
            if (!inLeaf)
                return;
            // Indices start at 0. A negative index, or one past the last leaf, matches nothing and
            // leaves found at 0.
            if (theSearch->count++ == theSearch->wanted) {
                theSearch->found = inNode->GetID();
                *ioStop = 1;
            }
        },
        &theSearch);
    return theSearch.found;
}

int32_t PDFCatalog::FindFieldByName(const char* inName) {
    FieldSearch theSearch{this};
    theSearch.name = inName;
    ForEachField(
        [](PDFObj* inNode, void* inContext, bool inLeaf, int32_t* ioStop) {
            auto* theSearch = static_cast<FieldSearch*>(inContext);
            if (!inLeaf)
                return;
            PDFMemStream theText;
            // The way up is already linked although the walk is still running, since WalkPageTree
            // links a node to its parent before it goes down to the kids.
            theSearch->catalog->WriteFullFieldName(inNode, theText);
            theText.WriteByte(0);
            // The comparison is case-sensitive and covers 255 bytes, so longer names that agree
            // that far count as equal. The first match in walk order wins.
            if (!std::strncmp(reinterpret_cast<const char*>(theText.GetData()), theSearch->name, 255)) {
                theSearch->found = inNode->GetID();
                *ioStop = 1;
            }
        },
        &theSearch);
    return theSearch.found;
}

// The parent's name is written first, so a field "name" below "person" comes out as "person.name".
// The depth limit also ends a circular chain of parents; ancestors beyond it are left out.
void PDFCatalog::WriteFieldName(PDFObj* inField, PDFStream& outSink, int32_t inDepth) {
    if (!inField || inDepth > kMaxFieldParents)
        return;
    PDFObj* theParent = inField->ResolveObject(inField->GetValue("Parent"), kMaxRefDepth);
    if (!theParent)
        theParent = inField->ResolveObject(inField->GetValue("JQXParent"), kMaxRefDepth);
    // A field that names itself as its parent counts as a root; otherwise its name would repeat up
    // to the depth limit.
    if (theParent && theParent != inField) {
        WriteFieldName(theParent, outSink, inDepth + 1);
        outSink.PutText(".");
    }
    // A field without a partial name adds nothing but its separator.
    if (const char16_t* theName = inField->GetText("T")) {
        const std::string theText = WideToUTF8(theName, WideLength(theName));
        outSink.PutText(theText.c_str());
    }
}

void PDFCatalog::WriteWidgetFieldName(PDFObj* inAnnot, PDFStream& outSink) {
    if (!inAnnot || inAnnot->GetTypeTag() != PDFTag("anno"))
        return;
    const char* theSubtype = inAnnot->GetName("Subtype");
    if (!theSubtype || std::strcmp(theSubtype, "Widget") != 0)
        return;
    // The count is not used here. The call is made for the JQXParent links its walk leaves behind,
    // and the flag keeps later calls from walking again.
    if (!mFieldsWalked)
        GetFieldCount();
    WriteFullFieldName(inAnnot, outSink);
}

void PDFCatalog::GetProperty(const char* inName, PDFStream& outSink) {
    if (!strcasecmp(inName, "pages")) {
        outSink.Printf("%d", GetPagesID());
    } else if (!strcasecmp(inName, "outlines")) {
        outSink.Printf("%d", GetOutlinesID());
    } else if (!strncasecmp(inName, "field ", 6)) {
        // After "field " the fixed words are tried first, then a number, then a full name. A field
        // named "12" is therefore taken as the twelfth field.
        const char* theRest = inName + 6;
        int32_t theN = 0;
        if (!strcasecmp(theRest, "count")) {
            outSink.Printf("%d", GetFieldCount());
        } else if (!strcasecmp(theRest, "ids") || !strcasecmp(theRest, "names")) {
            const bool theIDs = !strcasecmp(theRest, "ids");
            FieldSearch theSearch{this};
            ForEachField(
                [](PDFObj* inNode, void* inContext, bool inLeaf, int32_t* ioStop) {
                    auto* theSearch = static_cast<FieldSearch*>(inContext);
                    if (inLeaf && theSearch->leaves.size() < kMaxFieldCount)
                        theSearch->leaves.push_back(inNode->GetID());
                    else if (inLeaf)
                        *ioStop = 1;
                },
                &theSearch);
            mFieldsWalked = true;
            // Names are written after the walk, from objects looked up again by number. An object
            // no longer found leaves an empty place between the commas, so positions still match
            // those of the "ids" list.
            for (size_t i = 0; i < theSearch.leaves.size(); ++i) {
                if (i > 0)
                    outSink.PutText(",");
                if (theIDs)
                    outSink.Printf("%d", theSearch.leaves[i]);
                else if (PDFObj* theField = mSoup ? mSoup->Get(theSearch.leaves[i]) : nullptr)
                    WriteFullFieldName(theField, outSink);
            }
        } else if (ParseInt32(theRest, theN)) {
            // Callers count from 1: "field 3" asks for index 2, and "field 0" becomes -1, which
            // answers 0.
            outSink.Printf("%d", GetFieldID(theN - 1));
        } else {
            outSink.Printf("%d", FindFieldByName(theRest));
        }
    } else {
        PDFObj::GetProperty(inName, outSink);
    }
}
