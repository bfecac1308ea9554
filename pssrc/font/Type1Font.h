// The Type 1 and CIDFontType 0 font programs: the hint parameters of a Private dictionary, and the
// holders of a font's charstrings, Subrs and OtherSubrs with the access operations through which the
// charstring interpreter (Type1Charstring.h) reaches them. A font dictionary class holds one program.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "pssrc/core/PSObject.h"

class PSContext;
class SfntsSource;

// The alignment zones and stem widths of a Private dictionary, as 16-bit values with their counts.
struct PrivateHints {
    int32_t forceBold = 0;
    int32_t blueCount = 0;
    int32_t otherBlueCount = 0;
    int32_t familyBlueCount = 0;
    int32_t familyOtherBlueCount = 0;
    int32_t stemSnapVCount = 0;
    int32_t stemSnapHCount = 0;
    double blueScale = 0.039625;
    double blueShift = 7.0;
    double blueFuzz = 1.0;
    int16_t blueValues[14]{};
    int16_t otherBlues[10]{};
    int16_t familyBlues[14]{};
    int16_t familyOtherBlues[10]{};
    int16_t stemSnapV[14]{};
    int16_t stemSnapH[14]{};

    // Reads the entries of a Private dictionary: 0, or typecheck when a number array holds a
    // non-number (the values before it stay).
    PSError read(PSContext& ioContext, const PSObject& inPrivate);
};

// The bytes of one charstring: a VM string, which the holder keeps alive while the charstring runs
// (a null holder: bytes the program owns, valid until the next glyph is mapped).
struct CharstringBytes {
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    PSObject holder;
};

// What the interpreter reads of a charstring font.
class CharstringProgram {
public:
    virtual ~CharstringProgram() = default;

    // Leading random bytes of each encrypted charstring; negative: charstrings are plain.
    int32_t lenIV = 0;
    PrivateHints hints;

    // Makes the glyph of the key current: a name (Type 1) or an integer CID. 0 or undefined.
    virtual PSError mapCID(const PSObject& inKey) = 0;
    // True with the procedure when the glyph's CharStrings entry is one.
    virtual bool isGlyphProc(const PSObject& inKey, PSObject& outProc) = 0;
    // True with the procedure when Subrs element inIndex is one.
    virtual bool getSubr(int32_t inIndex, PSObject& outProc) = 0;
    // True with the procedure when OtherSubrs element inIndex is one.
    virtual bool getOtherSubr(int32_t inIndex, PSObject& outProc) = 0;
    // The charstring of the glyph last mapped (inKey for Type 1): false when there is none.
    virtual bool getCharstring(const PSObject& inKey, CharstringBytes& outBytes) = 0;
    // The bytes of Subrs element inIndex, called from inDepth nested subroutines (the bytes of the
    // callers stay valid): false when there are none.
    virtual bool getSubrCharstring(int32_t inIndex, int32_t inDepth, CharstringBytes& outBytes) = 0;
    // Marks the objects held, for VM reclaim.
    virtual void mark(PSContext& ioContext, int inMode) const = 0;
};

// A Type 1 font program: Private, CharStrings, Subrs and OtherSubrs of a font dictionary.
class Type1Program final : public CharstringProgram {
public:
    // Reads the font dictionary; valid() tells whether it holds a usable program, and the messages
    // of a missing Private or CharStrings go to the context.
    Type1Program(PSContext& ioContext, const PSObject& inFontDict);
    // A copy sharing Private and CharStrings, with empty Subrs and OtherSubrs.
    std::unique_ptr<Type1Program> clone() const;

    PSError valid() const { return mValid; }
    const PSObject& privateDict() const { return mPrivate; }
    const PSObject& charStrings() const { return mCharStrings; }

    PSError mapCID(const PSObject& inKey) override;
    bool isGlyphProc(const PSObject& inKey, PSObject& outProc) override;
    bool getSubr(int32_t inIndex, PSObject& outProc) override;
    bool getOtherSubr(int32_t inIndex, PSObject& outProc) override;
    bool getCharstring(const PSObject& inKey, CharstringBytes& outBytes) override;
    bool getSubrCharstring(int32_t inIndex, int32_t inDepth, CharstringBytes& outBytes) override;
    void mark(PSContext& ioContext, int inMode) const override;

private:
    explicit Type1Program(PSContext& ioContext) : mContext(ioContext) {}

    PSContext& mContext;
    PSError mValid = PSError::noerror;
    PSObject mPrivate;
    PSObject mCharStrings;
    PSObject mSubrs;
    PSObject mOtherSubrs;
};

// A CIDFontType 0 font program: glyphs from GlyphDirectory or from the GlyphData strings, each
// with the Private data of its FDArray dictionary.
class CIDType0Program final : public CharstringProgram {
public:
    // Room for a glyph's charstring plus its running subroutines.
    static constexpr int32_t kBufferSize = 65000;
    static constexpr int32_t kMaxSubrDepth = 64;

    CIDType0Program(PSContext& ioContext, const PSObject& inFontDict);
    ~CIDType0Program() override;

    PSError valid() const { return mValid; }
    int32_t currentFD() const { return mFDIndex; }

    PSError mapCID(const PSObject& inKey) override;
    bool isGlyphProc(const PSObject&, PSObject&) override { return false; }
    bool getSubr(int32_t, PSObject&) override { return false; }
    bool getOtherSubr(int32_t inIndex, PSObject& outProc) override;
    bool getCharstring(const PSObject& inKey, CharstringBytes& outBytes) override;
    bool getSubrCharstring(int32_t inIndex, int32_t inDepth, CharstringBytes& outBytes) override;
    void mark(PSContext& ioContext, int inMode) const override;

private:
    // The FD record: what glyphs of one FDArray dictionary are drawn with.
    struct FDRecord {
        double fontMatrix[6]{};
        int32_t subrCount = 0;
        int32_t subrMapOffset = 0;
        int32_t sdBytes = 0;
        int32_t lenIV = 0;
        PSObject subrs;
        PSObject otherSubrs;
    };
    PSError loadFD(int32_t inIndex);
    // Reads inCount bytes at inPosition of the glyph data into the buffer at inAt: false when fewer
    // arrive or they do not fit.
    bool readGlyphData(int64_t inPosition, int64_t inCount, int32_t inAt, int32_t& outRead);
    bool readOffset(int64_t inPosition, int32_t inBytes, uint32_t& outValue);

    PSContext& mContext;
    PSError mValid = PSError::noerror;
    int32_t mCIDCount = 0;
    int32_t mCIDMapOffset = 0;
    int32_t mGDBytes = 0;
    int32_t mFDBytes = 0;
    int32_t mGlyphLength = 0;
    PSObject mGlyphDirectory;
    PSObject mGlyphData;
    PSObject mFDArray;
    int32_t mFDIndex = 0;
    FDRecord mFD;
    SfntsSource* mStream = nullptr;
    CharstringBytes mCharstring;
    // The glyph's charstring, then the bytes of each running subroutine read from the glyph data,
    // one after the other (the end of each nesting depth's bytes in mDepthEnd).
    std::unique_ptr<uint8_t[]> mBuffer;
    int32_t mDepthEnd[kMaxSubrDepth + 2]{};
};

class CPSStream;

// Before StartData reads a CIDFont's data: FDArray must be there (else undefined), and a missing
// FontMatrix becomes [0.001 0 0 0.001 0 0].
PSError loadFDArray(PSContext& ioContext, PSObject& ioCIDFont);

// The data of a CIDFont's StartData: inCount bytes of the source (pairs of hexadecimal digits for
// inHex, other characters skipped) become the font's GlyphData, an array of strings of at most
// kGlyphDataStringSize bytes. Each string is made once its bytes have arrived, so a count the data
// does not back costs nothing: a short read is ioerror, a negative count rangecheck.
inline constexpr int32_t kGlyphDataStringSize = 65528;
PSError readGlyphData(PSContext& ioContext, PSObject& ioCIDFont, CPSStream& ioSource, int64_t inCount, bool inHex);
