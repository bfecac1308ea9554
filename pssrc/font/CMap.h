// A CMap: the code space of a composite font's strings (codes of one to four bytes), the CIDs and
// notdef CIDs those codes select, the Unicode values of CIDs (bf mappings) and the matrices usefont
// blocks give descendants. Built by the CMap operators between begincmap and endcmap (CMapOps.cpp) and
// kept as the CodeMap entry of the CMap dictionary.
//
// A range covers the codes whose every byte lies between the bytes of its low and high codes. Lookups
// scan ranges of the code's length, later definitions first; one- and two-byte codes are answered from
// a table built on first use. Every mapping is owned by its CMap: usecmap copies them, so a CMap never
// points into another.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "pssrc/core/ExtObject.h"
#include "pssrc/core/PSError.h"
#include "pssrc/core/PSObject.h"
#include "pssrc/geom/QPSMatrix.h"

class CMap final : public ExtObject {
public:
    static constexpr char kTypeName[] = "CMap";
    // The most bf mappings one CMap holds and the most codes one bf range may give.
    static constexpr size_t kMaxBfMappings = size_t{1} << 20;
    static constexpr uint32_t kMaxBfRangeCodes = 65536;
    // The most Unicode values one CID gives.
    static constexpr int kMaxUnicodeValues = 320;

    struct Range {
        uint8_t low[4]{};
        uint8_t high[4]{};
        uint32_t lowValue = 0;
        int32_t cid = 0;
        int32_t font = 0;
    };

    // An empty CMap (begincmap), linked to the current save level, or surviving restores when made in
    // global VM.
    explicit CMap(PSContext& ioContext);
    // The CMap of a CodeMap entry, or null for anything else.
    static CMap* of(const PSObject& inObject);
    // Marks the rearranged font's name and component fonts for VM reclaim.
    void mark(int inMode) override;

    // What the operators build: a CMap (begincmap) or a rearranged font (beginrearrangedfont), whose
    // code space selects among its component fonts.
    enum class Kind : uint8_t { CodeMap = 1, RearrangedFont = 2 };
    Kind kind = Kind::CodeMap;
    PSObject fontName;        // a rearranged font's name
    PSObject componentFonts;  // and the array of its component fonts
    int32_t wmode = 0;
    bool building = false;  // between begincmap and endcmap
    int32_t currentFont = 0;     // usefont
    int32_t useMatrixFont = 0;   // beginusematrix
    int32_t announced = 0;       // the count of the last begin operator
    std::string registry;
    std::string ordering;

    // Code lengths 1 to 4; the caller checks that both codes have that length.
    void addCodeSpaceRange(const uint8_t* inLow, const uint8_t* inHigh, int inLength);
    void addCidMapping(const uint8_t* inLow, const uint8_t* inHigh, int32_t inCID, int inLength);
    void addNotdefMapping(const uint8_t* inLow, const uint8_t* inHigh, int32_t inCID, int inLength);
    // A code's destination bytes (Unicode, UTF-16BE): limitcheck past kMaxBfMappings.
    PSError addBfMapping(uint32_t inCode, int inLength, std::string_view inDestination);
    void addUseMatrix(const QPSMatrix& inMatrix);
    // 1 with the matrix of the first use-matrix entry of the font number, else 0.
    int findUseMatrix(int32_t inFont, QPSMatrix& outMatrix) const;
    // usecmap: this CMap takes the other's mappings, counts and matrices (its own are replaced).
    void copyMappings(const CMap& inOther);

    // The code at the start of the bytes: 1 with its value, length and the range's font number, or 0.
    int matchCodeSpace(const uint8_t* inBytes, int32_t inAvailable, uint32_t& outValue, int& outLength, int32_t& outFont) const;
    // 1 with the code's CID (a CID mapping, else a notdef mapping) and font number, or 0.
    int lookupCID(uint32_t inValue, int inLength, int32_t& outCID, int32_t& outFont) const;
    // The Unicode values of a CID taken as a code of inLength bytes: their number (0 for none).
    int lookupUnicode(uint32_t inCID, int inLength, uint16_t* outValues) const;

    // The big-endian value of 1 to 4 bytes (0 for another length).
    static uint32_t codeValue(const uint8_t* inBytes, int inLength);

private:
    static bool covers(const Range& inRange, const uint8_t* inBytes, int inLength);
    static Range makeRange(const uint8_t* inLow, const uint8_t* inHigh, int32_t inCID, int32_t inFont, int inLength);
    // The table of one- or two-byte codes: per code the CID range (index + 1) or notdef range
    // (-(index + 1)) that answers it; empty when the ranges would take too long to enter.
    void buildTable(int inLength) const;

    std::vector<Range> mCodeSpace[4];
    std::vector<Range> mCids[4];
    std::vector<Range> mNotdefs[4];
    std::map<uint32_t, std::string> mBf[4];  // code -> destination bytes
    size_t mBfCount = 0;
    std::vector<std::pair<int32_t, QPSMatrix>> mUseMatrices;
    mutable std::vector<int32_t> mTable[2];
    mutable bool mTableBuilt[2] = {false, false};
};
