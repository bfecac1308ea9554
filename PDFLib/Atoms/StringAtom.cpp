/*
 * Parses the literal and hexadecimal strings of a PDF into bytes, converts between those bytes and
 * wide text, and writes them back in literal form. Read picks one of the two parsers by the next
 * character. The setters end in SetBytes, which replaces the bytes and drops the cached wide text,
 * and GetWide builds that text again when next asked. Write runs a copy through the cipher when
 * one is given, so the atom itself keeps its plain bytes.
 */
#include "PDFLib/Atoms/StringAtom.h"

#include "PDFLib/PDFBase.h"
#include "PDFLib/PDFStream.h"
#include "PDFLib/PDFText.h"

#include <cstring>

namespace {

// The position must be at the opening parenthesis: it raises the depth from 0 to 1 without being
// stored, and the loop ends when the depth is back at 0. Balanced inner parentheses are kept, so
// (a(b)c) gives a(b)c. If the input ends early, the bytes read so far stay in outBytes.
void ReadLiteralString(PDFStream& inStream, std::vector<uint8_t>& outBytes) {
    int32_t theDepth = 0;
    do {
        int32_t c = inStream.ReadByte();
        if (c < 0) {
            ParseDiagnostic(inStream, "Literal string terminated unexpectedly.");
            return;
        }
        if (c == '(') {
            if (theDepth > 0)
                outBytes.push_back('(');
            ++theDepth;
        } else if (c == ')') {
            if (theDepth > 1)
                outBytes.push_back(')');
            --theDepth;
        } else if (c == '\\') {
            const int32_t next = inStream.PeekByte();
            switch (next) {
            case '\n': inStream.Skip(1); break;
            case '\r':
                inStream.Skip(1);
                if (inStream.PeekByte() == '\n')
                    inStream.Skip(1);
                break;
            case '(': case ')': case '\\': outBytes.push_back(static_cast<uint8_t>(next)); inStream.Skip(1); break;
            case 'b': outBytes.push_back(8); inStream.Skip(1); break;
            case 'f': outBytes.push_back(12); inStream.Skip(1); break;
            case 'n': outBytes.push_back(10); inStream.Skip(1); break;
            case 'r': outBytes.push_back(13); inStream.Skip(1); break;
            case 't': outBytes.push_back(9); inStream.Skip(1); break;
            // Up to three octal digits make one byte: \053 gives 0, 5, then 5 * 8 + 3 = 43, a plus
            // sign. A value over 255 keeps its low eight bits. Before any other character the
            // backslash is dropped, and the next pass reads that character itself.
            default:
                if (next >= '0' && next <= '7') {
                    int32_t theValue = 0;
                    for (int k = 0; k < 3 && inStream.PeekByte() >= '0' && inStream.PeekByte() <= '7'; ++k)
                        theValue = theValue * 8 + (inStream.ReadByte() - '0');
                    outBytes.push_back(static_cast<uint8_t>(theValue));
                }
                break;
            }
        } else {
            outBytes.push_back(static_cast<uint8_t>(c));
        }
    } while (theDepth >= 1);
}

void ReadHexString(PDFStream& inStream, std::vector<uint8_t>& outBytes) {
    inStream.Skip(1);
    int32_t theDigits = 0;
    int32_t theValue = 0;
    for (;;) {
        const int32_t c = inStream.ReadByte();
        if (c < 0) {
            ParseDiagnostic(inStream, "Hexadecimal string terminated unexpectedly.");
            break;
        }
        if (c == '>')
            break;
        if (IsWhiteSpace(c) || c == '<')
            continue;
        theValue = HexDigitValue(theValue, c);
        if (++theDigits == 2) {
            outBytes.push_back(static_cast<uint8_t>(theValue));
            theDigits = theValue = 0;
        }
    }
    // A missing last digit counts as 0: <ABC> gives AB and then 12 * 16 = 192, which is C0.
    if (theDigits == 1)
        outBytes.push_back(static_cast<uint8_t>(theValue * 16));
}

}  // namespace

StringAtom::StringAtom(const StringAtom& inOther) : Atom(kStringAtom) { Assign(&inOther); }

std::unique_ptr<Atom> StringAtom::Clone() const { return std::make_unique<StringAtom>(*this); }

void StringAtom::Read(PDFStream& inStream) {
    std::vector<uint8_t> theBytes;
    const int32_t c = inStream.PeekByte();
    if (c == '(')
        ReadLiteralString(inStream, theBytes);
    else if (c == '<')
        ReadHexString(inStream, theBytes);
    else
        ParseDiagnostic(inStream, "String value is neither literal nor hexadecimal.");
    SetBytes(theBytes.data(), theBytes.size());
}

bool IsPlainStringChar(int32_t c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        return true;
    // The test for c > 0 is needed because strchr also finds the terminating zero, which would
    // make a zero byte count as plain.
    return c > 0 && std::strchr(" \"!#$&'*+,-./:;=?@", c) != nullptr;
}

void WriteLiteralString(PDFStream& inStream, const uint8_t* inBytes, size_t inLength) {
    const int64_t theStart = inStream.Tell();
    int64_t theLineStart = theStart;
    inStream.PutText("(");
    for (size_t i = 0; i < inLength; ++i) {
        const uint8_t c = inBytes[i];
        switch (c) {
        case 8: inStream.PutText("\\b"); break;
        case 9: inStream.PutText("\\t"); break;
        case 10: inStream.PutText("\\n"); break;
        case 12: inStream.PutText("\\f"); break;
        case 13: inStream.PutText("\\r"); break;
        case '(': inStream.PutText("\\("); break;
        case ')': inStream.PutText("\\)"); break;
        case '\\': inStream.PutText("\\\\"); break;
        default:
            // Three digits are written even for small values, so that a digit which follows is not
            // read as part of the escape: byte 1 before the character 2 becomes \0012.
            if (IsPlainStringChar(c))
                inStream.WriteByte(c);
            else
                inStream.Printf("\\%03o", c);
            break;
        }
        // Tested between characters, so a line break does not split an escape. ReadLiteralString
        // drops the backslash, CR and LF again.
        if (inStream.Tell() - theLineStart > 100) {
            inStream.PutText("\\\r\n");
            theLineStart = inStream.Tell();
        }
    }
    inStream.PutText(")");
}

void StringAtom::Write(PDFStream& inStream, AtomCipher* inCipher) {
    if (!inCipher) {
        WriteLiteralString(inStream, mData.data(), mLength);
        return;
    }
    std::vector<uint8_t> theCopy(mData.begin(), mData.begin() + static_cast<std::ptrdiff_t>(mLength));
    inCipher->Encrypt(theCopy.data(), theCopy.size());
    WriteLiteralString(inStream, theCopy.data(), theCopy.size());
}

void StringAtom::Assign(const StringAtom* inOther) {
    if (inOther)
        SetBytes(inOther->mData.data(), inOther->mLength);
    else
        SetBytes(nullptr, 0);
}

void StringAtom::SetWide(const char16_t* inText, size_t inCount) {
    bool theAllFit = true;
    const std::string theBytes = WideToCP1252(inText, inCount, theAllFit);
    if (theAllFit) {
        SetBytes(theBytes.data(), theBytes.size());
        return;
    }
    std::vector<uint8_t> theUnicode{0xFE, 0xFF};
    for (size_t i = 0; i < inCount; ++i) {
        theUnicode.push_back(static_cast<uint8_t>(inText[i] >> 8));
        theUnicode.push_back(static_cast<uint8_t>(inText[i]));
    }
    SetBytes(theUnicode.data(), theUnicode.size());
}

void StringAtom::SetWideZ(const char16_t* inText) { SetWide(inText, WideLength(inText)); }

void StringAtom::SetText(const char* inText) { SetBytes(inText, inText ? std::strlen(inText) : 0); }

const char16_t* StringAtom::GetWide() {
    if (!mHasWide)
        BuildWide();
    return mLength == 0 ? nullptr : mWide.c_str();
}

// The wide text is dropped at the time of the call, so finish writing through the pointer before
// calling GetWide, and fetch the pointer again for later changes. The length stays as it is.
uint8_t* StringAtom::GetBytesForUpdate() {
    mHasWide = false;
    mWide.clear();
    return mData.data();
}

// Null input gives an empty string whatever the length. inBytes must not point into mData, which
// is overwritten before the copy.
void StringAtom::SetBytes(const void* inBytes, size_t inLength) {
    if (!inBytes)
        inLength = 0;
    mData.assign(inLength + 3, 0);
    if (inLength)
        std::memcpy(mData.data(), inBytes, inLength);
    mLength = inLength;
    mHasWide = false;
    mWide.clear();
}

void StringAtom::BuildWide() {
    mWide.clear();
    if (IsUnicode()) {
        // Starts behind FE FF, and an odd last byte is left out. The bytes 20 AC become 0x20AC.
        for (size_t i = 2; i + 1 < mLength; i += 2)
            mWide.push_back(static_cast<char16_t>(mData[i] << 8 | mData[i + 1]));
    } else {
        mWide = CP1252ToWide(mData.data(), mLength);
    }
    mHasWide = true;
}
