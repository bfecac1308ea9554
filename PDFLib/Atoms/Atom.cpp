#include "PDFLib/Atoms/Atom.h"

#include "PDFLib/Atoms/ArrayAtom.h"
#include "PDFLib/Atoms/DictAtom.h"
#include "PDFLib/Atoms/StreamAtom.h"
#include "PDFLib/Atoms/StringAtom.h"
#include "PDFLib/PDFBase.h"
#include "PDFLib/PDFStream.h"
#include "PDFLib/PDFText.h"
#include "Utilities/Errors/Assertions.h"

#include <cmath>
#include <cstring>
#include <new>

const char* Atom::GetText(std::string& outText) {
    PDFMemStream theStream;
    Write(theStream, nullptr);
    outText.assign(reinterpret_cast<const char*>(theStream.GetData()), static_cast<size_t>(theStream.GetLength()));
    return outText.c_str();
}

Atom* CopyAtom(const Atom* inAtom) {
    if (!inAtom) {
        ReportAssertion(__FILE_NAME__, __LINE__, "inAtom");
        return nullptr;
    }
    switch (inAtom->GetType()) {
    case kBoolAtom: return new (std::nothrow) BoolAtom(*static_cast<const BoolAtom*>(inAtom));
    case kNumAtom: return new (std::nothrow) NumAtom(*static_cast<const NumAtom*>(inAtom));
    case kStringAtom: return new (std::nothrow) StringAtom(*static_cast<const StringAtom*>(inAtom));
    case kNameAtom: return new (std::nothrow) NameAtom(*static_cast<const NameAtom*>(inAtom));
    case kArrayAtom: return new (std::nothrow) ArrayAtom(*static_cast<const ArrayAtom*>(inAtom));
    case kDictAtom: return new (std::nothrow) DictAtom(*static_cast<const DictAtom*>(inAtom));
    case kStreamAtom: return new (std::nothrow) StreamAtom(*static_cast<const StreamAtom*>(inAtom));
    case kNullAtom: return new (std::nothrow) NullAtom(*static_cast<const NullAtom*>(inAtom));
    case kRefAtom: return new (std::nothrow) RefAtom(*static_cast<const RefAtom*>(inAtom));
    }
    ReportAssertion(__FILE_NAME__, __LINE__, "FALSE");
    return nullptr;
}

void BoolAtom::Read(PDFStream& inStream) {
    char theToken[16];
    ReadToken(inStream, theToken, sizeof theToken);
    mValue = std::strcmp(theToken, "true") == 0;
    if (!mValue && std::strcmp(theToken, "false") != 0)
        ParseDiagnostic(inStream, "Boolean value is neither true nor false.");
}

void BoolAtom::Write(PDFStream& inStream, PDFEncoder*) { inStream.PutText(mValue ? "true" : "false"); }

NumAtom::NumAtom(const NumAtom& inOther)
    : Atom(kNumAtom), mIsInteger(inOther.mIsInteger), mInt(inOther.mInt), mReal(inOther.mReal) {}

void NumAtom::Read(PDFStream& inStream) {
    char theToken[32];
    ReadToken(inStream, theToken, sizeof theToken);
    SetFromText(theToken);
}

void NumAtom::Write(PDFStream& inStream, PDFEncoder*) {
    if (mIsInteger) {
        inStream.Printf("%d", mInt);
    } else {
        char theText[32];
        inStream.PutText(FormatPDFReal(mReal, theText));
    }
}

void NumAtom::SetFromWide(const char16_t* inText) {
    SetFromText(WideToUTF8(inText, WideLength(inText)).c_str());
}

void NumAtom::SetFromText(const char* inText) {
    if (std::strchr(inText, '.')) {
        double theValue = 0;
        SetReal(ParseReal(inText, theValue) ? theValue : 0.0);
    } else {
        int32_t theValue = 0;
        SetInt(ParseInt32(inText, theValue) ? theValue : 0);
    }
}

void NumAtom::SetReal(double inValue) {
    if (!std::isfinite(inValue))
        inValue = 0;
    mIsInteger = false;
    mReal = inValue;
    const double theRounded = inValue > 0 ? std::trunc(inValue + 0.5) : std::trunc(inValue - 0.5);
    mInt = theRounded >= 2147483647.0 ? INT32_MAX : theRounded <= -2147483648.0 ? INT32_MIN : static_cast<int32_t>(theRounded);
}

void NumAtom::SetInt(int32_t inValue) {
    mIsInteger = true;
    mInt = inValue;
    mReal = inValue;
}

void NameAtom::Read(PDFStream& inStream) {
    mName.clear();
    const int32_t theFirst = inStream.ReadByte();
    if (theFirst != '/' && theFirst > 0) {
        ParseDiagnostic(inStream, "Name does not start with a slash.");
        inStream.Skip(-1);
    }
    for (;;) {
        int32_t theChar = inStream.ReadByte();
        if (theChar < 0) {
            ParseDiagnostic(inStream, "Name terminated unexpectedly.");
            break;
        }
        if (IsWhiteSpace(theChar) || IsDelimiter(theChar)) {
            inStream.Skip(-1);
            break;
        }
        if (theChar == '#') {
            const int32_t theHigh = inStream.ReadByte();
            const int32_t theLow = inStream.ReadByte();
            theChar = HexDigitValue(HexDigitValue(0, theHigh), theLow) & 0xFF;
            if (theChar == 0) {
                ParseDiagnostic(inStream, "Name contains illegal null character.");
                theChar = ' ';
            }
        }
        mName.push_back(static_cast<char>(theChar));
    }
}

size_t EncodeName(const char* inName, char* outText, size_t inRoom) {
    size_t n = 0;
    if (inRoom == 0)
        return 0;
    for (const char* p = inName; *p && inRoom - n >= 10; ++p) {
        const uint8_t c = static_cast<uint8_t>(*p);
        if (c < 33 || c > 126 || c == '#' || IsDelimiter(c))
            n += static_cast<size_t>(std::snprintf(outText + n, inRoom - n, "#%02X", c));
        else
            outText[n++] = static_cast<char>(c);
    }
    outText[n] = 0;
    return n;
}

void NameAtom::Write(PDFStream& inStream, PDFEncoder*) {
    char theText[256];
    EncodeName(mName.c_str(), theText, 255);
    inStream.PutText("/");
    inStream.PutText(theText);
}

void NameAtom::SetWide(const char16_t* inText) {
    std::string theName = WideToUTF8(inText, WideLength(inText));
    if (theName.size() > 255)
        theName.resize(255);
    SetName(theName.c_str());
}

void NullAtom::Read(PDFStream& inStream) {
    char theToken[16];
    ReadToken(inStream, theToken, sizeof theToken);
    if (std::strcmp(theToken, "null") != 0)
        ParseDiagnostic(inStream, "Null keyword expected but not found.");
}

void NullAtom::Write(PDFStream& inStream, PDFEncoder*) { inStream.PutText("null"); }

RefAtom::RefAtom(const RefAtom& inOther)
    : Atom(kRefAtom), mValid(inOther.mValid), mID(inOther.mID), mGeneration(inOther.mGeneration) {}

void RefAtom::Read(PDFStream& inStream) {
    mValid = false;
    mID = mGeneration = 0;
    char theWords[3][16];
    ReadToken(inStream, theWords[0], 16);
    int64_t thePos = inStream.Tell();
    SkipWhiteSpace(inStream);
    if (inStream.Tell() == thePos)
        return;
    ReadToken(inStream, theWords[1], 16);
    thePos = inStream.Tell();
    SkipWhiteSpace(inStream);
    if (inStream.Tell() == thePos)
        return;
    ReadToken(inStream, theWords[2], 16);
    if (std::strcmp(theWords[2], "R") != 0)
        return;
    ParseInt32(theWords[0], mID);
    ParseInt32(theWords[1], mGeneration);
    mValid = true;
}

void RefAtom::Write(PDFStream& inStream, PDFEncoder*) { inStream.Printf("%d %d R", mID, mGeneration); }
