/*
 * Keeps a dictionary as a sorted map from key text to owned atoms and writes it as PDF text. The
 * setters and the copy constructor keep null values out, and Write relies on this when it calls
 * each value untested. Lookups lend pointers that the dictionary still owns, while Take hands the
 * value over. Indexes follow key order, so adding or removing an entry can shift them.
 */
#include "PDFLib/Atoms/DictAtom.h"

#include "PDFLib/PDFStream.h"
#include "Utilities/Errors/Assertions.h"

#include <iterator>

DictAtom::DictAtom(const DictAtom& inOther) : Atom(kDictAtom) {
    for (const auto& [theKey, theValue] : inOther.mMap)
        if (std::unique_ptr<Atom> theCopy = CopyAtom(theValue.get()))
            mMap[theKey] = std::move(theCopy);
}

void DictAtom::Write(PDFStream& inStream, AtomCipher* inCipher) {
    inStream.PutText("<<\r\n");
    for (auto& [theKey, theValue] : mMap) {
        char theName[257];
        EncodeName(theKey.c_str(), theName, 256);
        inStream.PutText("/");
        inStream.PutText(theName);
        inStream.PutText(" ");
        // The cipher goes to the values only; keys are written plain.
        theValue->Write(inStream, inCipher);
        inStream.PutText("\r\n");
    }
    inStream.PutText(">>");
}

std::unique_ptr<Atom> DictAtom::Clone() const { return std::make_unique<DictAtom>(*this); }

void DictAtom::Set(const char* inKey, std::unique_ptr<Atom> inValue) {
    if (!inKey || !inValue) {
        ReportAssertion(__FILE_NAME__, __LINE__, "inKey && inValue");
        return;
    }
    // Replacing deletes the old value, so a pointer got earlier for this key must not be used
    // afterwards.
    mMap[inKey] = std::move(inValue);
}

void DictAtom::Set(std::unique_ptr<Atom> inKey, std::unique_ptr<Atom> inValue) {
    if (!inKey) {
        ReportAssertion(__FILE_NAME__, __LINE__, "inKey");
        return;
    }
    // inKey still owns the name text during the call, and the map makes its own string from it.
    if (IsName(inKey.get()))
        Set(static_cast<NameAtom*>(inKey.get())->GetName(), std::move(inValue));
}

Atom* DictAtom::GetValueAt(size_t inIndex) const {
    if (inIndex >= mMap.size())
        return nullptr;
    // Map iterators move one entry at a time, so the cost grows with the index; walk GetMap to
    // visit all entries.
    return std::next(mMap.begin(), static_cast<std::ptrdiff_t>(inIndex))->second.get();
}

Atom* DictAtom::Get(const char* inKey) const {
    if (!inKey)
        return nullptr;
    const auto theEntry = mMap.find(inKey);
    return theEntry == mMap.end() ? nullptr : theEntry->second.get();
}

Atom* DictAtom::Get(const Atom* inKey) const {
    MV_ASSERT(IsName(inKey));
    return IsName(inKey) ? Get(static_cast<const NameAtom*>(inKey)->GetName()) : nullptr;
}

std::unique_ptr<Atom> DictAtom::Take(const char* inKey) {
    const auto theEntry = mMap.find(inKey);
    if (theEntry == mMap.end())
        return nullptr;
    // Moved out first, because erasing the entry would delete a value it still owned.
    std::unique_ptr<Atom> theValue = std::move(theEntry->second);
    mMap.erase(theEntry);
    return theValue;
}

const char* DictAtom::GetKeyAt(size_t inIndex) const {
    if (inIndex >= mMap.size())
        return nullptr;
    return std::next(mMap.begin(), static_cast<std::ptrdiff_t>(inIndex))->first.c_str();
}

void DictAtom::Remove(const char* inKey) { mMap.erase(inKey); }

void DictAtom::RemoveAt(size_t inIndex) {
    if (inIndex < mMap.size())
        mMap.erase(std::next(mMap.begin(), static_cast<std::ptrdiff_t>(inIndex)));
}
