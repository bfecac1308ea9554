/*
 * Gives the scalar atoms (boolean, number, name, null and reference) their PDF text form in both
 * directions, and holds the copy and text helpers shared by all atoms. Reading is lenient: a bad
 * token leaves a default value, sometimes with a diagnostic, so callers must not expect a failure
 * result. A reference is the exception, because its valid flag tells the reader whether the words
 * really formed one. Number text of every kind ends in one of two setters, which keep the integer
 * and the real in step.
 */
#include "PDFLib/Atoms/Atom.h"

#include "PDFLib/PDFBase.h"
#include "PDFLib/PDFStream.h"
#include "PDFLib/PDFText.h"
#include "Utilities/Errors/Assertions.h"

#include <cmath>
#include <cstring>

// No cipher is passed, so strings come out in plain form. The pointer belongs to outText and holds
// only until that string changes.
const char* Atom::GetText(std::string& outText) {
    PDFMemStream theStream;
    Write(theStream, nullptr);
    outText.assign(reinterpret_cast<const char*>(theStream.GetData()), static_cast<size_t>(theStream.GetLength()));
    return outText.c_str();
}

// Null is reported and answered with null, which lets container copies leave the element out.
std::unique_ptr<Atom> CopyAtom(const Atom* inAtom) {
    if (!inAtom) {
        ReportAssertion(__FILE_NAME__, __LINE__, "inAtom");
        return nullptr;
    }
    return inAtom->Clone();
}

std::unique_ptr<Atom> BoolAtom::Clone() const { return std::make_unique<BoolAtom>(*this); }
std::unique_ptr<Atom> NumAtom::Clone() const { return std::make_unique<NumAtom>(*this); }
std::unique_ptr<Atom> NameAtom::Clone() const { return std::make_unique<NameAtom>(*this); }
std::unique_ptr<Atom> NullAtom::Clone() const { return std::make_unique<NullAtom>(*this); }
std::unique_ptr<Atom> RefAtom::Clone() const { return std::make_unique<RefAtom>(*this); }

void BoolAtom::Read(PDFStream& inStream) {
    char theToken[16];
    ReadToken(inStream, theToken, sizeof theToken);
    // Every token but "true" gives false; only the diagnostic sets a malformed one apart from a
    // real "false".
    mValue = std::strcmp(theToken, "true") == 0;
    if (!mValue && std::strcmp(theToken, "false") != 0)
        ParseDiagnostic(inStream, "Boolean value is neither true nor false.");
}

void BoolAtom::Write(PDFStream& inStream, AtomCipher*) { inStream.PutText(mValue ? "true" : "false"); }

NumAtom::NumAtom(const NumAtom& inOther)
    : Atom(kNumAtom), mIsInteger(inOther.mIsInteger), mInt(inOther.mInt), mReal(inOther.mReal) {}

void NumAtom::Read(PDFStream& inStream) {
    char theToken[32];
    ReadToken(inStream, theToken, sizeof theToken);
    SetFromText(theToken);
}

void NumAtom::Write(PDFStream& inStream, AtomCipher*) {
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
    // The dot alone decides: "12" is stored as an integer, while "12.5" is stored as the real 12.5
    // with 13 as its integer.
    if (std::strchr(inText, '.')) {
        double theValue = 0;
        SetReal(ParseReal(inText, theValue) ? theValue : 0.0);
    } else {
        int32_t theValue = 0;
        SetInt(ParseInt32(inText, theValue) ? theValue : 0);
    }
}

void NumAtom::SetReal(double inValue) {
    // NaN and infinity become 0 first. NaN would fail both clamp tests below and reach the cast,
    // where the result is undefined.
    if (!std::isfinite(inValue))
        inValue = 0;
    mIsInteger = false;
    mReal = inValue;
    // Adding half away from zero and truncating turns 2.5 into 3 and -2.5 into -3. The clamp comes
    // before the cast, so 3e9 gives INT32_MAX while mReal keeps 3e9.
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
    // A wrong first byte is put back and becomes part of the name. End of input falls through to
    // the loop, which reports it.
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
        // The ending byte is put back because it belongs to what follows: "/A/B" reads as two
        // names.
        if (IsWhiteSpace(theChar) || IsDelimiter(theChar)) {
            inStream.Skip(-1);
            break;
        }
        if (theChar == '#') {
            // Two separate statements fix the order of the reads, which function arguments would
            // not. "#41" becomes 0x41, the letter A.
            const int32_t theHigh = inStream.ReadByte();
            const int32_t theLow = inStream.ReadByte();
            theChar = HexDigitValue(HexDigitValue(0, theHigh), theLow) & 0xFF;
            // A zero byte would cut the name short for callers that use GetName as a C string, so
            // a space takes its place.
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
    // An escape needs three characters and a terminator, so ten free bytes are enough for either
    // branch and the closing zero. With a room of 255 the last byte is taken at n = 245 at the
    // latest.
    for (const char* p = inName; *p && inRoom - n >= 10; ++p) {
        // Unsigned, so that 0xE9 tests as above 126 and prints as "#E9" rather than as a
        // sign-extended number.
        const uint8_t c = static_cast<uint8_t>(*p);
        if (c < 33 || c > 126 || c == '#' || IsDelimiter(c))
            n += static_cast<size_t>(std::snprintf(outText + n, inRoom - n, "#%02X", c));
        else
            outText[n++] = static_cast<char>(c);
    }
    outText[n] = 0;
    return n;
}

void NameAtom::Write(PDFStream& inStream, AtomCipher*) {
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

void NullAtom::Write(PDFStream& inStream, AtomCipher*) { inStream.PutText("null"); }

RefAtom::RefAtom(const RefAtom& inOther)
    : Atom(kRefAtom), mValid(inOther.mValid), mID(inOther.mID), mGeneration(inOther.mGeneration) {}

// Succeeds only for three words ending in "R", such as "12 0 R". Otherwise the atom stays invalid
// with both numbers 0, and the stream is left wherever reading stopped; going back is the caller's
// task.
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

void RefAtom::Write(PDFStream& inStream, AtomCipher*) { inStream.Printf("%d %d R", mID, mGeneration); }
