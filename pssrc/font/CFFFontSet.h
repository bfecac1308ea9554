// A CFF font set: the header, the Name, Top DICT, String and Global Subr INDEXes of a CFF table, and
// per font its Top DICT, Private DICT, charset, encoding and, for a CID-keyed font, its FDSelect and
// FDArray. Every offset and count is checked against the table's bytes before it is used, so a
// hostile table gives invalidfont, never a read past the data; allocation is bounded by the table's
// size. The glyphs run through the Type 2 interpreter (Type2Charstring.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "pssrc/core/PSError.h"

// An INDEX: count entries whose offsets (offSize bytes each, 1-based, rising) follow the header.
struct CFFIndex {
    uint32_t count = 0;
    uint8_t offSize = 0;
    size_t offsets = 0;  // where the count + 1 offsets start
    size_t data = 0;     // the byte before the first entry's data (offsets are 1-based)
    size_t end = 0;      // just past the last entry

    // The bytes of entry i (i below count).
    std::string_view entry(const std::vector<uint8_t>& inTable, uint32_t i) const;
};

// The subroutine bias of a Subrs INDEX of inCount entries.
int32_t cffSubrBias(uint32_t inCount);

// What a Private DICT gives the Type 2 interpreter.
struct CFFPrivate {
    double defaultWidthX = 0.0;
    double nominalWidthX = 0.0;
    CFFIndex subrs;
    int32_t subrBias = 0;
};

class CFFFontSet;

// One font of a set, parsed whole.
class CFFFont {
public:
    const CFFFontSet& set() const { return *mSet; }
    const std::string& fontName() const { return mFontName; }
    bool cidKeyed() const { return mCIDKeyed; }
    int32_t charstringType() const { return mCharstringType; }
    uint32_t glyphCount() const { return mCharStrings.count; }
    int32_t cidCount() const { return mCIDCount; }
    // The ROS operator's character collection (CID-keyed).
    const std::string& registry() const { return mRegistry; }
    const std::string& ordering() const { return mOrdering; }
    int32_t supplement() const { return mSupplement; }
    const double* fontMatrix() const { return mFontMatrix; }
    const double* fontBBox() const { return mFontBBox; }
    double paintType() const { return mPaintType; }
    double strokeWidth() const { return mStrokeWidth; }
    bool hasUniqueID() const { return mHasUniqueID; }
    int32_t uniqueID() const { return mUniqueID; }
    // The Top DICT's strings by name: "version", "Notice", "FullName", "FamilyName", "Weight",
    // "Copyright", "BaseFontName" (empty when absent).
    const std::vector<std::pair<std::string, std::string>>& info() const { return mInfo; }
    // The Top DICT's numbers the font dictionary takes by name, as given: "CharstringType",
    // "BaseFontBlend", "CIDFontVersion", "CIDFontRevision", "CIDFontType", "UIDBase".
    const std::vector<std::pair<std::string, double>>& numbers() const { return mNumbers; }
    // The text of the PostScript operator (empty when absent), run with the font dictionary made.
    const std::string& postScript() const { return mPostScript; }

    // The charstring of glyph inGid (empty past the glyph count).
    std::string_view charstring(uint32_t inGid) const;
    // The Private DICT the glyph draws with: its FD's in a CID-keyed font.
    const CFFPrivate& privateFor(uint32_t inGid) const;
    // The name (SID) or CID of each glyph, from the charset; glyph 0 is 0.
    uint16_t charsetEntry(uint32_t inGid) const { return inGid < mCharset.size() ? mCharset[inGid] : 0; }
    // The glyph of a name (name-keyed) or CID (CID-keyed): -1 when none has it.
    int32_t glyphOfName(std::string_view inName) const;
    int32_t glyphOfCID(uint32_t inCID) const;
    // The glyph a code selects through the font's encoding (0, .notdef, when none).
    uint32_t glyphOfCode(uint8_t inCode) const { return mEncoding[inCode]; }
    // The glyph of a StandardEncoding code, for accented characters: -1 when the font has none.
    int32_t glyphOfStandardCode(int32_t inCode) const;
    // Whether the encoding is one of the predefined ones (StandardEncoding, ExpertEncoding).
    int32_t encodingKind() const { return mEncodingKind; }

private:
    friend class CFFFontSet;
    PSError parseTopDict(std::string_view inDict);
    PSError parseCharset(size_t inOffset);
    PSError parseEncoding(size_t inOffset);
    PSError parseFDSelect(size_t inOffset);
    PSError parsePrivate(size_t inSize, size_t inOffset, CFFPrivate& outPrivate);

    const CFFFontSet* mSet = nullptr;
    std::string mFontName;
    std::vector<std::pair<std::string, std::string>> mInfo;
    std::vector<std::pair<std::string, double>> mNumbers;
    std::string mPostScript;
    bool mCIDKeyed = false;
    int32_t mCharstringType = 2;
    int32_t mCIDCount = 8720;
    std::string mRegistry;
    std::string mOrdering;
    int32_t mSupplement = 0;
    double mFontMatrix[6] = {0.001, 0, 0, 0.001, 0, 0};
    double mFontBBox[4]{};
    double mPaintType = 0.0;
    double mStrokeWidth = 0.0;
    bool mHasUniqueID = false;
    int32_t mUniqueID = 0;
    CFFIndex mCharStrings;
    CFFPrivate mPrivate;
    std::vector<CFFPrivate> mFDs;
    std::vector<uint8_t> mFDSelect;       // per glyph (CID-keyed)
    std::vector<uint16_t> mCharset;       // per glyph
    std::unordered_map<uint16_t, uint32_t> mGlyphOf;  // SID or CID -> glyph
    uint32_t mEncoding[256]{};            // code -> glyph
    int32_t mEncodingKind = 1;            // 1 standard or expert, 2 the font's own
};

class CFFFontSet {
public:
    // The most operands a DICT operator takes.
    static constexpr int kMaxDictOperands = 48;

    // Parses the header and the four top-level INDEXes: 0, or invalidfont for an unusable table.
    PSError parse(std::vector<uint8_t> inTable);

    uint32_t fontCount() const { return mNames.count; }
    std::string fontName(uint32_t i) const;
    // Builds font i: 0 with the font, or invalidfont.
    PSError makeFont(uint32_t i, std::unique_ptr<CFFFont>& outFont) const;

    // The text of a SID: a standard string or a String INDEX entry (empty when out of range).
    std::string_view stringOf(uint32_t inSID) const;
    // The SID of a text, or -1.
    int32_t sidOf(std::string_view inText) const;

    const std::vector<uint8_t>& table() const { return mTable; }
    const CFFIndex& globalSubrs() const { return mGlobalSubrs; }
    int32_t globalBias() const { return mGlobalBias; }

    // Reads an INDEX at inOffset: 0, or invalidfont when it does not fit the table or its offsets
    // do not rise.
    PSError readIndex(size_t inOffset, CFFIndex& outIndex) const;

private:
    std::vector<uint8_t> mTable;
    CFFIndex mNames;
    CFFIndex mTopDicts;
    CFFIndex mStrings;
    CFFIndex mGlobalSubrs;
    int32_t mGlobalBias = 0;
};

// The font names of a CFF table from its header and Name INDEX alone, the rest of the table unread:
// inRead fills the buffer with the bytes at an offset and answers how many it gave (fewer at the
// table's end). noerror with the names, else invalidfont (a header the set would refuse, a Name INDEX
// that is broken, runs past the table or holds more than kMaxCFFNameData bytes).
constexpr size_t kMaxCFFNameData = size_t{1} << 20;
PSError readCFFFontNames(const std::function<size_t(uint64_t inOffset, uint8_t* outBytes, size_t inCount)>& inRead,
                         std::vector<std::string>& outNames);

// DICT data as operators with their operands. The callback gets the operator (12 b as 1200 + b)
// and the operands, and its error ends the walk; the result is 0, or invalidfont for a broken
// number, more than kMaxDictOperands operands or a value that is not finite.
PSError decodeCFFDict(std::string_view inDict,
                      PSError (*inCallback)(void* ioState, int inOperator, const double* inOperands, int inCount),
                      void* ioState);
template <class Callback>
PSError forEachDictOperator(std::string_view inDict, Callback&& inCallback) {
    return decodeCFFDict(
        inDict,
        [](void* ioState, int inOperator, const double* inOperands, int inCount) {
            return (*static_cast<std::remove_reference_t<Callback>*>(ioState))(inOperator, inOperands, inCount);
        },
        &inCallback);
}
