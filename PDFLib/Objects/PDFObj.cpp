/*
 * Holds what the document's numbered objects have in common: a value tree owned through mAtom,
 * typed access to its entries, reading and writing by path, output, marking and the removal of
 * dead references. References are plain numbers resolved through mSoup. A look-up may replace an
 * unread object by one of another class, so pointers kept across look-ups have to be fetched again
 * by number. For output, WriteObject must come before WriteXRefEntry, which prints the offset it
 * recorded. The tree walk near the end serves any hierarchy linked by Kids, form fields among
 * them.
 */
#include "PDFLib/Objects/PDFObj.h"

#include "PDFLib/Atoms/AtomReader.h"
#include "PDFLib/Atoms/ArrayAtom.h"
#include "PDFLib/Atoms/DictAtom.h"
#include "PDFLib/Atoms/StreamAtom.h"
#include "PDFLib/Atoms/StringAtom.h"
#include "PDFLib/PDFRect.h"
#include "PDFLib/PDFEncoder.h"
#include "PDFLib/Objects/ObjectTable.h"
#include "PDFLib/PDFStream.h"
#include "PDFLib/PDFText.h"
#include "Utilities/Errors/Assertions.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <locale>
#include <sstream>
#include <strings.h>
#include <vector>

namespace {

// Atoms nest at most this deep when walked (the parser makes none deeper).
constexpr int32_t kMaxAtomDepth = 250;
// Marking follows references recursively this deep; deeper objects wait in a list.
constexpr int32_t kMaxMarkNesting = 64;
// Counts the Mark calls now nested on this thread; MarkID compares it with the limit.
thread_local int32_t tMarkNesting = 0;
// Points to the waiting list of the outermost Mark, and is null while no marking runs on this
// thread.
thread_local std::vector<PDFObj*>* tMarkPending = nullptr;

// A stream counts as its dictionary here, so a path such as /Length works on stream objects.
// GetValue and the typed getters accept plain dictionaries only.
DictAtom* AsDict(Atom* inAtom) {
    if (IsStream(inAtom))
        return static_cast<StreamAtom*>(inAtom)->GetDict();
    return Atom::IsDict(inAtom) ? static_cast<DictAtom*>(inAtom) : nullptr;
}

void WriteAtomText(Atom* inAtom, PDFStream& outSink) {
    if (inAtom)
        inAtom->Write(outSink, nullptr);
}

}  // namespace

PDFObj::PDFObj(int32_t inID, int32_t inGeneration, std::unique_ptr<Atom> inAtom, uint32_t inTag, ObjectTable* inSoup)
    : mID(inID), mTag(inTag), mGeneration(inGeneration), mAtom(std::move(inAtom)), mSoup(inSoup) {}

PDFObj::~PDFObj() = default;

std::string PDFObj::Describe() const {
    char theText[64];
    // The tag packs four characters, the first in the highest byte.
    std::snprintf(theText, sizeof theText, "Item %d Type '%c%c%c%c'", mID, char(mTag >> 24), char(mTag >> 16),
                  char(mTag >> 8), char(mTag));
    return theText;
}

// After the swap inAtom holds the former value, whose ownership passes to the caller.
std::unique_ptr<Atom> PDFObj::ReplaceAtom(std::unique_ptr<Atom> inAtom) {
    std::swap(mAtom, inAtom);
    return inAtom;
}

DictAtom* PDFObj::GetDict() const { return AsDict(mAtom.get()); }

int32_t PDFObj::WriteObject(PDFStream& inStream, PDFEncoder* inEncoder) {
    // Recorded before anything is written, since the cross-reference entry must point at the first
    // byte of "N G obj".
    mOffset = inStream.Tell();
    // The usual PDF encryption schemes mix the object's number and generation into the key, so the
    // encoder needs them before the value is written.
    if (inEncoder)
        inEncoder->SetCurrentObject(mID, mGeneration);
    return mActive ? Write(inStream, inEncoder) : 0;
}

void PDFObj::WriteXRefEntry(PDFStream& inStream) {
    MV_ASSERT(mOffset > 0);
    // An entry has a fixed 20 bytes: ten digits, a space, five digits, a space, the letter and a
    // two-byte line end. Offset 1234 with generation 0 gives "0000001234 00000 n".
    if (mActive)
        inStream.Printf("%010d %05d n\r\n", static_cast<int32_t>(mOffset), mGeneration);
    else
        inStream.Printf("%010d %05d f\r\n", mNextFree, mGeneration);
}

int32_t PDFObj::Write(PDFStream& inStream, PDFEncoder* inEncoder) {
    if (!mAtom) {
        ReportAssertion(__FILE_NAME__, __LINE__, "mAtom");
        return 0;
    }
    inStream.Printf("%d %d obj\r\n", mID, mGeneration);
    mAtom->Write(inStream, inEncoder);
    inStream.PutText("\r\nendobj\r\n\r\n");
    return 1;
}

// Returns the new generation, so that a later use of the number differs from old references:
// generation 0 becomes 1. An object already free returns 0 and keeps its generation.
int32_t PDFObj::Free() {
    if (!mActive)
        return 0;
    mActive = false;
    return ++mGeneration;
}

int32_t PDFObj::Delete() {
    MV_ASSERT(mCanDelete);
    return Free();
}

// Takes one element off the path and returns the rest. The leading character is kept, as callers
// tell the kinds of element apart by it: "/Kids[2]/Rect:text" yields "/Kids", "[2", "/Rect" and
// ":text" in turn. At the end of the path the element is empty.
const char* ParsePDFPath(const char* inPath, char* outElement) {
    if (!inPath) {
        ReportAssertion(__FILE_NAME__, __LINE__, "inPath");
        outElement[0] = 0;
        return nullptr;
    }
    size_t n = 0;
    if (*inPath)
        outElement[n++] = *inPath++;
    // At most 251 characters and the closing zero are stored, which fits the callers' buffers of
    // 260. What is left of a longer element is returned as the start of the next one.
    while (*inPath && n < 251) {
        const char c = *inPath;
        if (c == '/' || c == ':' || c == '[')
            break;
        // Steps over the character before the test, so a closing bracket is consumed but not
        // stored.
        ++inPath;
        if (c == ']')
            break;
        outElement[n++] = c;
    }
    outElement[n] = 0;
    return inPath;
}

// Writes what the path leads to, or nothing when a step fails. A reference is resolved just before
// a step goes into it, so a path that ends on a reference writes the reference itself; the suffix
// ":obj" writes the value behind it. An empty path writes the starting value.
void PDFObj::GetPathProperty(Atom* inStart, const char* inPath, PDFStream& outSink) {
    if (!inPath) {
        ReportAssertion(__FILE_NAME__, __LINE__, "inPath");
        return;
    }
    Atom* theAtom = inStart;
    char theElement[260];
    while (*inPath) {
        inPath = ParsePDFPath(inPath, theElement);
        if (theElement[0] == '/') {
            DictAtom* theDict = AsDict(ResolveAtom(theAtom, kMaxRefDepth));
            if (!theDict)
                return;
            theAtom = theDict->Get(theElement + 1);
            if (!theAtom)
                return;
        } else if (theElement[0] == '[') {
            Atom* theArray = ResolveAtom(theAtom, kMaxRefDepth);
            int32_t theIndex = -1;
            if (!Atom::IsArray(theArray) || !ParseInt32(theElement + 1, theIndex) || theIndex < 0)
                return;
            theAtom = static_cast<ArrayAtom*>(theArray)->GetAt(static_cast<size_t>(theIndex));
            if (!theAtom)
                return;
        } else if (theElement[0] == ':') {
            // A suffix ends the path; anything after it is ignored.
            const char* theWord = theElement + 1;
            Atom* theResolved = ResolveAtom(theAtom, kMaxRefDepth);
            if (!strcasecmp(theWord, "ref") || !strcasecmp(theWord, "id")) {
                // Tests the unresolved atom, because the number is lost once the reference has
                // been followed.
                if (Atom::IsRef(theAtom))
                    outSink.Printf("%d", static_cast<RefAtom*>(theAtom)->GetID());
            } else if (!strcasecmp(theWord, "obj")) {
                WriteAtomText(theResolved, outSink);
            } else if (!strcasecmp(theWord, "text")) {
                if (Atom::IsString(theResolved))
                    WriteWideText(outSink, static_cast<StringAtom*>(theResolved)->GetWide());
                else if (IsName(theResolved))
                    outSink.PutText(static_cast<NameAtom*>(theResolved)->GetName());
                else
                    WriteAtomText(theResolved, outSink);
            } else if (!strcasecmp(theWord, "rect")) {
                PDFRect theRect;
                if (Atom::IsArray(theResolved) && static_cast<ArrayAtom*>(theResolved)->GetRect(theRect))
                    outSink.PutText(theRect.GetText().c_str());
            } else if (!strcasecmp(theWord, "count")) {
                if (Atom::IsArray(theResolved))
                    outSink.Printf("%d", static_cast<int32_t>(static_cast<ArrayAtom*>(theResolved)->GetCount()));
            }
            return;
        } else {
            return;
        }
    }
    WriteAtomText(theAtom, outSink);
}

// The fixed words win over dictionary keys and ignore case. "Type" therefore answers the
// four-character tag, while "/Type" answers the dictionary's entry.
void PDFObj::GetProperty(const char* inName, PDFStream& outSink) {
    if (inName[0] == '/' || inName[0] == '[') {
        GetPathProperty(mAtom.get(), inName, outSink);
    } else if (!strcasecmp(inName, "value")) {
        WriteAtomText(mAtom.get(), outSink);
    } else if (!strcasecmp(inName, "id")) {
        outSink.Printf("%d", mID);
    } else if (!strcasecmp(inName, "active")) {
        outSink.Printf("%d", mActive ? 1 : 0);
    } else if (!strcasecmp(inName, "type")) {
        outSink.Printf("%c%c%c%c", char(mTag >> 24), char(mTag >> 16), char(mTag >> 8), char(mTag));
    } else if (DictAtom* theDict = GetDict()) {
        Atom* theValue = theDict->Get(inName);
        // A plain key gives just the number of a reference, such as "12"; the same key as a path
        // writes the whole reference.
        if (Atom::IsRef(theValue))
            outSink.Printf("%d", static_cast<RefAtom*>(theValue)->GetID());
        else
            WriteAtomText(theValue, outSink);
    }
}

// Sets, creates or deletes the value at the end of a path inside this object's own value;
// references on the way are not followed. For "/Border[2]:num" with the text 5, a missing Border
// is first made as an array, then the number 5 goes in at index 2.
void PDFObj::SetPathProperty(Atom* inStart, const char* inPath, const char16_t* inValue) {
    if (!inPath) {
        ReportAssertion(__FILE_NAME__, __LINE__, "inPath");
        return;
    }
    Atom* theAtom = inStart;
    char theElement[260];
    char theNext[260];
    const char* theRest = ParsePDFPath(inPath, theElement);
    while (theElement[0] == '/' || theElement[0] == '[') {
        DictAtom* theDict = theElement[0] == '/' ? AsDict(theAtom) : nullptr;
        ArrayAtom* theArray = theElement[0] == '[' && Atom::IsArray(theAtom) ? static_cast<ArrayAtom*>(theAtom) : nullptr;
        int32_t theIndex = 0;
        if ((!theDict && !theArray) || (theArray && (!ParseInt32(theElement + 1, theIndex) || theIndex < 0)))
            return;
        // Looks one element ahead: the next element tells whether this step is an inner one and
        // which container it needs, or which suffix shapes the value.
        const char* theAfter = ParsePDFPath(theRest, theNext);
        const char* theKey = theElement + 1;
        if (theNext[0] == '/' || theNext[0] == '[') {
            // An inner step: make the container the next element needs.
            Atom* theChild = theDict ? theDict->Get(theKey) : theArray->GetAt(static_cast<size_t>(theIndex));
            const bool theWantDict = theNext[0] == '/';
            if (theWantDict ? !AsDict(theChild) : !Atom::IsArray(theChild)) {
                std::unique_ptr<Atom> theNew;
                if (theWantDict)
                    theNew = std::make_unique<DictAtom>();
                else
                    theNew = std::make_unique<ArrayAtom>();
                // Taken before the move. The pointer stays usable, since the move hands over
                // ownership and leaves the atom where it is.
                theChild = theNew.get();
                if (theDict)
                    theDict->Set(theKey, std::move(theNew));
                else
                    theArray->InsertAt(std::move(theNew), static_cast<size_t>(theIndex));
            }
            theAtom = theChild;
            std::strcpy(theElement, theNext);
            theRest = theAfter;
            continue;
        }
        // The target: the suffix decides the value.
        const char* theSuffix = theNext[0] == ':' ? theNext + 1 : nullptr;
        std::unique_ptr<Atom> theValue;
        const std::string theUTF8 = WideToUTF8(inValue, WideLength(inValue));
        // Without a suffix the text is read as PDF syntax, so "[0 0 10 10]" becomes an array. Text
        // that gives no value leaves the target as it was.
        if (!theSuffix) {
            theValue = ParsePDFText(theUTF8.c_str(), mSoup);
        } else if (!strcasecmp(theSuffix, "text")) {
            auto theString = std::make_unique<StringAtom>();
            theString->SetWideZ(inValue);
            theValue = std::move(theString);
        } else if (!strcasecmp(theSuffix, "name")) {
            auto theName = std::make_unique<NameAtom>("");
            // "/Fit" and "Fit" give the same name.
            theName->SetWide(inValue && inValue[0] == u'/' ? inValue + 1 : inValue);
            theValue = std::move(theName);
        } else if (!strcasecmp(theSuffix, "num")) {
            auto theNumber = std::make_unique<NumAtom>(int32_t(0));
            theNumber->SetFromWide(inValue);
            theValue = std::move(theNumber);
        } else if (!strcasecmp(theSuffix, "ref") || !strcasecmp(theSuffix, "id")) {
            int32_t theID = 0;
            ParseInt32(theUTF8.c_str(), theID);
            theValue = std::make_unique<RefAtom>(theID, 0);
        } else if (!strcasecmp(theSuffix, "rect")) {
            // "x1 y1 x2 y2" in the C locale, whatever the host's; the corners not given stay 0.
            PDFRect theRect;
            std::istringstream theCorners(theUTF8);
            theCorners.imbue(std::locale::classic());
            theCorners >> theRect.x1 >> theRect.y1 >> theRect.x2 >> theRect.y2;
            theValue = std::make_unique<ArrayAtom>(theRect);
        } else if (!strcasecmp(theSuffix, "bool")) {
            // "true" in any case or exactly "1" is true; everything else, "yes" included, is
            // false.
            theValue = std::make_unique<BoolAtom>(!strcasecmp(theUTF8.c_str(), "true") || theUTF8 == "1");
        } else if (!strcasecmp(theSuffix, "del")) {
            if (theDict)
                theDict->Remove(theKey);
            else
                theArray->RemoveAt(static_cast<size_t>(theIndex));
            return;
        } else {
            return;
        }
        if (!theValue)
            return;
        if (theDict)
            theDict->Set(theKey, std::move(theValue));
        else
            theArray->InsertAt(std::move(theValue), static_cast<size_t>(theIndex));
        return;
    }
}

void PDFObj::SetProperty(const char* inName, const char16_t* inValue) {
    if (inName[0] == '/' || inName[0] == '[') {
        SetPathProperty(mAtom.get(), inName, inValue);
        return;
    }
    if (strcasecmp(inName, "value") != 0)
        return;
    std::unique_ptr<Atom> theValue = ParsePDFText(WideToUTF8(inValue, WideLength(inValue)).c_str(), mSoup);
    if (!theValue)
        return;
    // The whole value can be exchanged only for one of the same type, so a dictionary object stays
    // a dictionary for the code that relies on it. An object without a value takes any type.
    if (!mAtom || mAtom->GetType() == theValue->GetType())
        mAtom = std::move(theValue);
}

// Cuts references to absent or inactive objects out of the value tree and returns how many were
// cut. Live references are not followed, so other objects stay untouched.
int32_t PDFObj::RemoveDeadRefs(Atom* inAtom, int32_t inDepth) {
    if (!inAtom || inDepth > kMaxAtomDepth)
        return 0;
    int32_t theCount = 0;
    switch (inAtom->GetType()) {
    case kArrayAtom: {
        auto* theArray = static_cast<ArrayAtom*>(inAtom);
        for (size_t i = 0; i < theArray->GetCount();) {
            Atom* theElement = theArray->GetAt(i);
            if (Atom::IsRef(theElement) && !IsLiveRef(theElement)) {
                // The next element moves into this index, so i must not advance. With the second
                // of three references dead, the third is examined at index 1 as well.
                theArray->RemoveAt(i);
                ++theCount;
                continue;
            }
            theCount += RemoveDeadRefs(theElement, inDepth + 1);
            ++i;
        }
        break;
    }
    case kDictAtom: {
        auto& theMap = static_cast<DictAtom*>(inAtom)->GetMap();
        for (auto theEntry = theMap.begin(); theEntry != theMap.end();) {
            if (Atom::IsRef(theEntry->second.get()) && !IsLiveRef(theEntry->second.get())) {
                // Erasing invalidates the iterator, so the loop goes on from the one returned.
                theEntry = theMap.erase(theEntry);
                ++theCount;
                continue;
            }
            theCount += RemoveDeadRefs(theEntry->second.get(), inDepth + 1);
            ++theEntry;
        }
        break;
    }
    case kStreamAtom:
        theCount += RemoveDeadRefs(static_cast<StreamAtom*>(inAtom)->GetDict(), inDepth + 1);
        break;
    case kRefAtom:
        // Dead references in arrays and dictionaries are removed above. One that gets here is the
        // object's whole value and has no container to leave, so it is turned into a reference to
        // object 0.
        if (!IsLiveRef(inAtom)) {
            static_cast<RefAtom*>(inAtom)->SetID(0);
            static_cast<RefAtom*>(inAtom)->SetGeneration(0);
            ++theCount;
        }
        break;
    default:
        break;
    }
    return theCount;
}

bool PDFObj::IsLiveID(int32_t inID) const {
    if (!mSoup) {
        ReportAssertion(__FILE_NAME__, __LINE__, "mSoup");
        return false;
    }
    const PDFObj* theObj = mSoup->GetItem(inID);
    return theObj && theObj->GetActive();
}

// Judged by the number alone; the generation in the reference is not compared.
bool PDFObj::IsLiveRef(const Atom* inRef) const {
    return inRef && Atom::IsRef(inRef) && IsLiveID(static_cast<const RefAtom*>(inRef)->GetID());
}

void PDFObj::MarkID(int32_t inID) {
    if (!mSoup || !mSoup->GetItem(inID))
        return;
    PDFObj* theObj = mSoup->FindByID(inID);
    if (!theObj || theObj->GetMarked())
        return;
    // Past the limit the object waits in the outermost call's list, which bounds the stack on long
    // chains such as linked siblings. It is not marked while it waits, so it may be listed more
    // than once.
    if (tMarkNesting >= kMaxMarkNesting && tMarkPending)
        tMarkPending->push_back(theObj);
    else
        theObj->Mark();
}

void PDFObj::MarkAtom(Atom* inAtom, int32_t inDepth) {
    if (!inAtom || inDepth > kMaxAtomDepth)
        return;
    switch (inAtom->GetType()) {
    case kArrayAtom: {
        auto* theArray = static_cast<ArrayAtom*>(inAtom);
        for (size_t i = 0; i < theArray->GetCount(); ++i)
            MarkAtom(theArray->GetAt(i), inDepth + 1);
        break;
    }
    case kDictAtom:
        for (auto& theEntry : static_cast<DictAtom*>(inAtom)->GetMap())
            MarkAtom(theEntry.second.get(), inDepth + 1);
        break;
    case kStreamAtom:
        // The references of a stream are in its dictionary; its data is not searched.
        MarkAtom(static_cast<StreamAtom*>(inAtom)->GetDict(), inDepth + 1);
        break;
    case kRefAtom:
        MarkID(static_cast<RefAtom*>(inAtom)->GetID());
        break;
    default:
        break;
    }
}

// Marks this object and what can be reached from it. Returns true if it was marked before, false
// if this call did it.
bool PDFObj::Mark() {
    if (mMarked)
        return true;
    // Set before the references are followed, or a cycle such as page to parent and back to the
    // page would not end.
    mMarked = true;
    std::vector<PDFObj*> thePending;
    const bool theOutermost = tMarkPending == nullptr;
    if (theOutermost)
        tMarkPending = &thePending;
    ++tMarkNesting;
    MarkAtom(mAtom.get());
    --tMarkNesting;
    if (theOutermost) {
        // Objects beyond the nesting limit, marked here one level down each. Their numbers are looked up
        // again: a look-up may have replaced an object since it waited.
        while (!thePending.empty()) {
            // Marking below can add to thePending, so the batch is copied out and the list emptied
            // first. The outer loop runs until a batch adds nothing more.
            std::vector<int32_t> theIDs;
            for (PDFObj* theObj : thePending)
                theIDs.push_back(theObj->GetID());
            thePending.clear();
            for (int32_t theID : theIDs)
                if (PDFObj* theObj = mSoup ? mSoup->GetItem(theID) : nullptr; theObj && !theObj->GetMarked()) {
                    // The nesting is back at 0 by now, so a waiting object gets nearly the full
                    // depth again.
                    ++tMarkNesting;
                    theObj->Mark();
                    --tMarkNesting;
                }
        }
        // The list is local to this call, so the pointer must be cleared before it goes.
        tMarkPending = nullptr;
    }
    return false;
}

// Returns the entry as stored, with references unresolved. The getters built on it answer null or
// 0 both for a missing entry and for one of another type.
Atom* PDFObj::GetValue(const char* inKey) const {
    return Atom::IsDict(mAtom.get()) ? static_cast<DictAtom*>(mAtom.get())->Get(inKey) : nullptr;
}

void PDFObj::RemoveValue(const char* inKey) {
    if (Atom::IsDict(mAtom.get()))
        static_cast<DictAtom*>(mAtom.get())->Remove(inKey);
}

const char* PDFObj::GetName(const char* inKey) const {
    Atom* theValue = GetValue(inKey);
    return IsName(theValue) ? static_cast<NameAtom*>(theValue)->GetName() : nullptr;
}

const char16_t* PDFObj::GetText(const char* inKey) const {
    Atom* theValue = GetValue(inKey);
    return Atom::IsString(theValue) ? static_cast<StringAtom*>(theValue)->GetWide() : nullptr;
}

int32_t PDFObj::GetRefID(const char* inKey) const {
    Atom* theValue = GetValue(inKey);
    // 0 can stand for "no reference", because object 0 is the head of the free list and holds no
    // value.
    return Atom::IsRef(theValue) ? static_cast<RefAtom*>(theValue)->GetID() : 0;
}

int32_t PDFObj::GetInt(const char* inKey) const {
    Atom* theValue = GetValue(inKey);
    return IsNumber(theValue) ? static_cast<NumAtom*>(theValue)->GetInt() : 0;
}

PDFRect& PDFObj::GetRect(const char* inKey, PDFRect& outRect) const {
    // When the entry is not an array, outRect keeps what the caller put there, so preset it if a
    // default is needed.
    AtomGetRect(GetValue(inKey), outRect);
    return outRect;
}

// Takes ownership in any case: if this object's value is not a dictionary, the assertion is
// reported and inAtom is destroyed on return.
void PDFObj::SetValue(const char* inKey, std::unique_ptr<Atom> inAtom) {
    if (!Atom::IsDict(mAtom.get())) {
        ReportAssertion(__FILE_NAME__, __LINE__, "FALSE");
        return;
    }
    static_cast<DictAtom*>(mAtom.get())->Set(inKey, std::move(inAtom));
}

void PDFObj::SetName(const char* inKey, const char* inName) { SetValue(inKey, std::make_unique<NameAtom>(inName)); }

void PDFObj::SetText(const char* inKey, const char16_t* inText) {
    auto theString = std::make_unique<StringAtom>();
    theString->SetWideZ(inText);
    SetValue(inKey, std::move(theString));
}

void PDFObj::SetRef(const char* inKey, int32_t inID) { SetValue(inKey, std::make_unique<RefAtom>(inID, 0)); }

// Uses the generation of the object itself, where SetRef assumes 0.
void PDFObj::SetRefTo(const char* inKey, const PDFObj* inObj) {
    SetValue(inKey, std::make_unique<RefAtom>(inObj->GetID(), inObj->GetGeneration()));
}

void PDFObj::SetInt(const char* inKey, int32_t inValue) { SetValue(inKey, std::make_unique<NumAtom>(inValue)); }

void PDFObj::SetRect(const char* inKey, const PDFRect& inRect) { SetValue(inKey, std::make_unique<ArrayAtom>(inRect)); }

// Gives back a direct value as it is. A reference that leads nowhere comes back as the reference
// itself, so callers have to test the type of the result.
Atom* PDFObj::ResolveAtom(Atom* inAtom, int32_t inDepth) const {
    PDFObj* theObj = ResolveObject(inAtom, inDepth);
    return theObj ? theObj->GetAtom() : inAtom;
}

// Follows a chain of references and returns the last object on it. If object 5 holds just "6 0 R",
// a reference to 5 gives object 6. A direct value gives null, and so does a broken link anywhere
// in the chain; inDepth ends a circular one.
PDFObj* PDFObj::ResolveObject(Atom* inAtom, int32_t inDepth) const {
    if (!mSoup) {
        ReportAssertion(__FILE_NAME__, __LINE__, "inSoup");
        return nullptr;
    }
    PDFObj* theResult = nullptr;
    Atom* theAtom = inAtom;
    for (int32_t i = 0; i < inDepth; ++i) {
        if (!Atom::IsRef(theAtom))
            break;
        const int32_t theID = static_cast<RefAtom*>(theAtom)->GetID();
        // Number -1 is passed on as a special case; other numbers must lie within the table before
        // they are looked up.
        PDFObj* theObj = theID == -1 ? mSoup->Get(-1) : theID >= 0 && theID < mSoup->GetCount() ? mSoup->FindByID(theID) : nullptr;
        if (!theObj)
            return nullptr;
        theResult = theObj;
        theAtom = theObj->GetAtom();
    }
    return theResult;
}

bool PDFObj::AtomGetRect(const Atom* inAtom, PDFRect& outRect) {
    return Atom::IsArray(inAtom) && static_cast<const ArrayAtom*>(inAtom)->GetRect(outRect);
}

// Carries over what the constructor of the replacing object does not take. The version is the
// higher of both: a placeholder of 4 and a new object of 5 give 5. The other fields are
// overwritten, so a placeholder that cannot be deleted passes that on.
void PDFObj::AdoptState(const PDFObj& inOther) {
    mVersion = std::max(mVersion, inOther.mVersion);
    mOffset = inOther.mOffset;
    mCanDelete = inOther.mCanDelete;
    mNextFree = inOther.mNextFree;
}

int32_t PDFObj::StartPageTreeWalk(PageTreeVisitor inVisitor, void* inContext, Atom* inNode) {
    // The counters start at 0 for each walk. The answer is 0 unless a visitor, the depth limit or
    // the visit budget stopped it.
    int32_t theDepth = 0, theVisits = 0, theStop = 0;
    WalkPageTree(inVisitor, inContext, inNode, nullptr, theDepth, theVisits, theStop);
    return theStop;
}

// Visits kids before their parent and tells the visitor whether the node is a leaf. Nodes that are
// not dictionaries are skipped without a visit.
void PDFObj::WalkPageTree(PageTreeVisitor inVisitor, void* inContext, Atom* inNode, PDFObj* inParent,
                          int32_t& ioDepth, int32_t& ioVisits, int32_t& ioStop) {
    PDFObj* theNode = ResolveObject(inNode, kMaxRefDepth);
    if (!theNode || !Atom::IsDict(theNode->GetAtom()))
        return;
    // The depth limit alone would let kids shared by many parents be visited a huge number of
    // times, so the total is bounded too.
    if (++ioVisits > VisitBudget()) {
        ioStop = 1;
        return;
    }
    const int32_t theNodeID = theNode->GetID();
    // Gives a node without a way up a link to the parent it was reached from. It is set before the
    // kids are walked, so a visitor can climb from any leaf. Root nodes have no inParent and get
    // none.
    if (inParent && !theNode->GetValue("Parent") && !theNode->GetValue("JQXParent"))
        theNode->SetValue("JQXParent", std::make_unique<RefAtom>(inParent->GetID(), inParent->GetGeneration()));
    Atom* theKids = theNode->ResolveAtom(theNode->GetValue("Kids"), kMaxRefDepth);
    bool theLeaf = true;
    if (Atom::IsArray(theKids)) {
        for (size_t i = 0; i < static_cast<ArrayAtom*>(theKids)->GetCount(); ++i) {
            // A single entry in Kids is enough to make the node an inner one, even if that entry
            // cannot be resolved.
            theLeaf = false;
            if (++ioDepth > kMaxRefDepth)
                ioStop = 1;
            else
                WalkPageTree(inVisitor, inContext, static_cast<ArrayAtom*>(theKids)->GetAt(i), theNode, ioDepth, ioVisits, ioStop);
            // Runs after both branches, so the depth stays balanced for the next kid and for the
            // callers.
            --ioDepth;
            if (ioStop)
                return;
            // A look-up below may have replaced the node or its kids: take them again by number.
            if (theNodeID >= 0 && mSoup->GetItem(theNodeID) != theNode)
                return;
            theKids = theNode->ResolveAtom(theNode->GetValue("Kids"), kMaxRefDepth);
            if (!Atom::IsArray(theKids))
                break;
        }
    }
    // Reached after the kids are done. A stop below returns earlier, so the ancestors of the
    // stopping node are not visited.
    inVisitor(theNode, inContext, theLeaf, &ioStop);
}

int32_t PDFObj::VisitBudget() const {
    const int64_t theObjects = mSoup ? mSoup->GetCount() : 0;
    // With 500 objects the budget is 12000 visits. The product is made in 64 bits and capped, so
    // the cast cannot overflow.
    return static_cast<int32_t>(std::min<int64_t>(4 * theObjects + 10000, INT32_MAX));
}

void PDFObj::Dump() {
    PDFMemStream theStream;
    // WriteObject also records its position in this memory stream as the object's offset, so do
    // not dump an object between writing it and writing its cross-reference entry.
    WriteObject(theStream, nullptr);
    // The stream holds bare bytes; the zero makes them a string, an empty one for an inactive
    // object.
    theStream.WriteByte(0);
    DebugPrintf("%s", reinterpret_cast<const char*>(theStream.GetData()));
}
