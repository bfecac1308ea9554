// A PDF string: its bytes (Windows-1252, or UTF-16BE after FE FF) and the wide text built from them.
#pragma once

#include "PDFLib/Atoms/Atom.h"

#include <cstddef>
#include <string>
#include <vector>

class StringAtom : public Atom {
public:
    StringAtom() : Atom(kStringAtom) {}
    explicit StringAtom(const StringAtom& inOther);
    explicit StringAtom(PDFStream& inStream) : Atom(kStringAtom) { Read(inStream); }
    StringAtom(const void* inBytes, size_t inLength) : Atom(kStringAtom) { SetBytes(inBytes, inLength); }

    void Read(PDFStream& inStream);
    // Always the literal form, with escapes and a line continuation after every 100 bytes written.
    void Write(PDFStream& inStream, AtomCipher* inCipher) override;
    std::unique_ptr<Atom> Clone() const override;

    void Assign(const StringAtom* inOther);
    // Windows-1252 when every character fits, else FE FF and big-endian pairs.
    void SetWide(const char16_t* inText, size_t inCount);
    void SetWideZ(const char16_t* inText);
    void SetText(const char* inText);
    const char16_t* GetWide();  // null for an empty string
    uint8_t* GetBytesForUpdate();  // the bytes, to change in place (the wide text is rebuilt)
    const uint8_t* GetBytes() const { return mData.data(); }
    size_t GetLength() const { return mLength; }
    bool IsUnicode() const { return mLength > 1 && mData[0] == 0xFE && mData[1] == 0xFF; }
    void SetBytes(const void* inBytes, size_t inLength);

private:
    void BuildWide();

    std::vector<uint8_t> mData = std::vector<uint8_t>(3, 0);  // the bytes and three zero bytes
    size_t mLength = 0;
    std::u16string mWide;
    bool mHasWide = false;
};

// Writes the bytes as a literal string.
void WriteLiteralString(PDFStream& inStream, const uint8_t* inBytes, size_t inLength);
bool IsPlainStringChar(int32_t inChar);
