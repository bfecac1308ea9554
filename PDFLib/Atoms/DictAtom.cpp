#include "PDFLib/Atoms/DictAtom.h"

#include "PDFLib/PDFBase.h"
#include "PDFLib/PDFStream.h"
#include "Utilities/Errors/Assertions.h"

#include <iterator>

DictAtom::DictAtom(const DictAtom& inOther) : Atom(kDictAtom) {
    for (const auto& [theKey, theValue] : inOther.mMap)
        if (Atom* theCopy = CopyAtom(theValue.get()))
            mMap[theKey].reset(theCopy);
}

void DictAtom::Read(PDFStream& inStream) {
    Clear();
    for (int i = 0; i < 2; ++i) {
        const int32_t theChar = inStream.ReadByte();
        MV_ASSERT(theChar == '<');
    }
    SkipWhiteSpace(inStream);
    for (;;) {
        const int32_t c = inStream.PeekByte();
        if (c < 0) {
            ParseDiagnostic(inStream, "Dictionary terminated unexpectedly.");
            return;
        }
        if (c == '>') {
            inStream.Skip(1);
            if (inStream.ReadByte() != '>')
                ParseDiagnostic(inStream, "Dictionary angle bracket missing.");
            return;
        }
        Atom* theKey = ReadPDFObject(inStream, nullptr);
        if (!IsName(theKey)) {
            ParseDiagnostic(inStream, "Dictionary unable to read key object.");
            if (!theKey)
                inStream.Skip(1);
            delete theKey;
            theKey = nullptr;
        }
        Atom* theValue = ReadPDFObject(inStream, nullptr);
        if (!theValue) {
            ParseDiagnostic(inStream, "Dictionary unable to read value object.");
            inStream.Skip(1);
        } else if (theValue->GetType() == kNullAtom) {
            delete theValue;
            theValue = nullptr;
        }
        if (theKey && theValue) {
            Set(theKey, theValue);
        } else {
            delete theKey;
            delete theValue;
        }
        SkipWhiteSpace(inStream);
    }
}

void DictAtom::Write(PDFStream& inStream, PDFEncoder* inEncoder) {
    inStream.PutText("<<\r\n");
    for (auto& [theKey, theValue] : mMap) {
        char theName[257];
        EncodeName(theKey.c_str(), theName, 256);
        inStream.PutText("/");
        inStream.PutText(theName);
        inStream.PutText(" ");
        theValue->Write(inStream, inEncoder);
        inStream.PutText("\r\n");
    }
    inStream.PutText(">>");
}

void DictAtom::Set(const char* inKey, Atom* inValue) {
    if (!inKey || !inValue) {
        ReportAssertion(__FILE_NAME__, __LINE__, "inKey && inValue");
        return;
    }
    mMap[inKey].reset(inValue);
}

void DictAtom::Set(Atom* inKey, Atom* inValue) {
    if (!inKey) {
        ReportAssertion(__FILE_NAME__, __LINE__, "inKey");
        return;
    }
    if (IsName(inKey))
        Set(static_cast<NameAtom*>(inKey)->GetName(), inValue);
    delete inKey;
}

Atom* DictAtom::GetValueAt(size_t inIndex) const {
    if (inIndex >= mMap.size())
        return nullptr;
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

Atom* DictAtom::Take(const char* inKey) {
    const auto theEntry = mMap.find(inKey);
    if (theEntry == mMap.end())
        return nullptr;
    Atom* theValue = theEntry->second.release();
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
