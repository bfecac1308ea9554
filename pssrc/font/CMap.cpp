/*
 * Decodes and maps the character codes of composite fonts. Ranges and bf entries are kept in
 * arrays indexed by code length minus one, and each range is stamped with the font number current
 * when it was added, so currentFont has to be set before the add calls. A string is read by
 * matchCodeSpace, whose value and length then go to lookupCID. That call answers one- and two-byte
 * codes from a table built on demand, and scans the ranges for longer codes or when the table
 * would cost too much to fill.
 */
#include "pssrc/font/CMap.h"

#include <algorithm>
#include <cstring>

#include "pssrc/core/PSContext.h"
#include "pssrc/core/PSObject.h"

namespace {

// Table entries one CMap may write while building its lookup tables: past it, lookups scan.
constexpr int64_t kMaxTableWork = int64_t{1} << 22;

}  // namespace

CMap::CMap(PSContext& ioContext) : ExtObject(ioContext, ExtLink::Yes, kTypeName) {
    // A CMap made for a global dictionary (CMap resources usually are) must outlive local restores.
    if (ioContext.globalAllocation()) setFlags(static_cast<uint8_t>(flags() | kExtSurvives));
}

void CMap::mark(int inMode) {
    if (flags() & kExtMarked) return;
    ExtObject::mark(inMode);
    // These two are the PSObjects the class itself declares; another such field would need marking
    // here too.
    fontName.mark(context(), inMode);
    componentFonts.mark(context(), inMode);
}

CMap* CMap::of(const PSObject& inObject) {
    if (inObject.type() != OT_EXTOBJ || !inObject.mValue.ext) return nullptr;
    // The type name is the class's own text: another extension object never has this pointer.
    if (inObject.mValue.ext->name() != kTypeName) return nullptr;
    return static_cast<CMap*>(inObject.mValue.ext);
}

// Leading zero bytes vanish from the value: 41 and 00 41 both give 0x41. The length therefore has
// to travel with it.
uint32_t CMap::codeValue(const uint8_t* inBytes, int inLength) {
    if (inLength < 1 || inLength > 4) return 0;
    uint32_t theValue = 0;
    for (int i = 0; i < inLength; ++i) theValue = theValue << 8 | inBytes[i];
    return theValue;
}

CMap::Range CMap::makeRange(const uint8_t* inLow, const uint8_t* inHigh, int32_t inCID, int32_t inFont, int inLength) {
    Range theRange;
    std::memcpy(theRange.low, inLow, static_cast<size_t>(inLength));
    std::memcpy(theRange.high, inHigh, static_cast<size_t>(inLength));
    theRange.lowValue = codeValue(inLow, inLength);
    theRange.cid = inCID;
    theRange.font = inFont;
    return theRange;
}

// Bytes are compared one by one, not as a whole number: 81FF is outside 8140 to 9FFC because FF
// exceeds FC, though its value lies between them.
bool CMap::covers(const Range& inRange, const uint8_t* inBytes, int inLength) {
    for (int i = 0; i < inLength; ++i) {
        if (inBytes[i] < inRange.low[i] || inBytes[i] > inRange.high[i]) return false;
    }
    return true;
}

// The tables hold nothing from the code space, so they stay valid here, unlike after the two
// methods below.
void CMap::addCodeSpaceRange(const uint8_t* inLow, const uint8_t* inHigh, int inLength) {
    mCodeSpace[inLength - 1].push_back(makeRange(inLow, inHigh, 0, currentFont, inLength));
}

void CMap::addCidMapping(const uint8_t* inLow, const uint8_t* inHigh, int32_t inCID, int inLength) {
    mCids[inLength - 1].push_back(makeRange(inLow, inHigh, inCID, currentFont, inLength));
    // Clearing the flag makes the next lookup rebuild; without it a table already built would miss
    // the new range. Lengths 3 and 4 have no table.
    if (inLength <= 2) mTableBuilt[inLength - 1] = false;
}

void CMap::addNotdefMapping(const uint8_t* inLow, const uint8_t* inHigh, int32_t inCID, int inLength) {
    mNotdefs[inLength - 1].push_back(makeRange(inLow, inHigh, inCID, currentFont, inLength));
    if (inLength <= 2) mTableBuilt[inLength - 1] = false;
}

// The limit is shared by all four code lengths and tested only for a new code, so an existing code
// can still be redefined when the CMap is full.
PSError CMap::addBfMapping(uint32_t inCode, int inLength, std::string_view inDestination) {
    if (inLength < 1 || inLength > 4) return PSError::rangecheck;
    auto& theMap = mBf[inLength - 1];
    auto it = theMap.find(inCode);
    if (it == theMap.end()) {
        if (mBfCount >= kMaxBfMappings) return PSError::limitcheck;
        it = theMap.emplace(inCode, std::string()).first;
        ++mBfCount;
    }
    it->second.assign(inDestination);
    return PSError::noerror;
}

void CMap::addUseMatrix(const QPSMatrix& inMatrix) { mUseMatrices.emplace_back(useMatrixFont, inMatrix); }

// outMatrix is left untouched when no entry has the font number.
int CMap::findUseMatrix(int32_t inFont, QPSMatrix& outMatrix) const {
    for (const auto& [theFont, theMatrix] : mUseMatrices) {
        if (theFont == inFont) {
            outMatrix = theMatrix;
            return 1;
        }
    }
    return 0;
}

void CMap::copyMappings(const CMap& inOther) {
    currentFont = inOther.currentFont;
    useMatrixFont = inOther.useMatrixFont;
    announced = inOther.announced;
    mUseMatrices = inOther.mUseMatrices;
    for (int i = 0; i < 4; ++i) {
        mCodeSpace[i] = inOther.mCodeSpace[i];
        mCids[i] = inOther.mCids[i];
        mNotdefs[i] = inOther.mNotdefs[i];
        mBf[i] = inOther.mBf[i];
    }
    mBfCount = inOther.mBfCount;
    // Table entries are indexes into this CMap's own range lists, which have just been replaced,
    // so old tables would select wrong ranges.
    mTableBuilt[0] = mTableBuilt[1] = false;
}

// Shorter codes are tried first, and within a length the range added first wins. With ranges 00 to
// 80 and 8140 to 9FFC, the bytes 81 40 fail as one byte and match as two, giving 0x8140 and length
// 2. The outputs are set only on a match.
int CMap::matchCodeSpace(const uint8_t* inBytes, int32_t inAvailable, uint32_t& outValue, int& outLength, int32_t& outFont) const {
    for (int theLength = 1; theLength <= 4 && theLength <= inAvailable; ++theLength) {
        for (const Range& theRange : mCodeSpace[theLength - 1]) {
            if (covers(theRange, inBytes, theLength)) {
                outValue = codeValue(inBytes, theLength);
                outLength = theLength;
                outFont = theRange.font;
                return 1;
            }
        }
    }
    return 0;
}

void CMap::buildTable(int inLength) const {
    std::vector<int32_t>& theTable = mTable[inLength - 1];
    // Set even if the work limit stops the build, so the ranges are not counted again on every
    // lookup.
    mTableBuilt[inLength - 1] = true;
    theTable.clear();
    int64_t theWork = 0;
    // The number of codes a range covers: 8140 to 9FFC gives 31 * 189 = 5859. A byte whose high is
    // below its low makes it 0, as covers would match nothing.
    const auto theSize = [&](const Range& inRange) {
        int64_t theCount = 1;
        for (int i = 0; i < inLength; ++i) theCount *= inRange.high[i] >= inRange.low[i] ? inRange.high[i] - inRange.low[i] + 1 : 0;
        return theCount;
    };
    for (const auto* theList : {&mCids[inLength - 1], &mNotdefs[inLength - 1]}) {
        for (const Range& theRange : *theList) theWork += theSize(theRange);
    }
    // The limit equals 64 full two-byte ranges. The table stays empty past it, which tells
    // lookupCID to scan.
    if (theWork > kMaxTableWork) return;
    theTable.assign(size_t{1} << (8 * inLength), 0);
    // Notdef mappings answer only where no CID mapping does: entered first, then overwritten.
    for (const bool theNotdef : {true, false}) {
        const std::vector<Range>& theList = theNotdef ? mNotdefs[inLength - 1] : mCids[inLength - 1];
        for (size_t r = 0; r < theList.size(); ++r) {
            const Range& theRange = theList[r];
            // Adding 1 keeps 0 free for codes without an answer, and the sign tells which list the
            // index belongs to.
            const int32_t theEntry = theNotdef ? -static_cast<int32_t>(r + 1) : static_cast<int32_t>(r + 1);
            if (inLength == 1) {
                // The counters are int because a byte counter could never pass a high of FF.
                for (int b = theRange.low[0]; b <= theRange.high[0]; ++b) theTable[static_cast<size_t>(b)] = theEntry;
            } else {
                for (int b0 = theRange.low[0]; b0 <= theRange.high[0]; ++b0)
                    for (int b1 = theRange.low[1]; b1 <= theRange.high[1]; ++b1) theTable[static_cast<size_t>(b0 << 8 | b1)] = theEntry;
            }
        }
    }
}

int CMap::lookupCID(uint32_t inValue, int inLength, int32_t& outCID, int32_t& outFont) const {
    if (inLength < 1 || inLength > 4) return 0;
    const auto answer = [&](const Range& inRange, bool inNotdef) {
        // A CID range counts up from its first code: with low 8140 and CID 633, code 8145 gives
        // 638. A notdef range gives the same CID for all its codes. The unsigned sum avoids signed
        // overflow with large CIDs.
        outCID = inNotdef ? inRange.cid : static_cast<int32_t>(static_cast<uint32_t>(inRange.cid) + (inValue - inRange.lowValue));
        outFont = inRange.font;
        return 1;
    };
    if (inLength <= 2) {
        if (!mTableBuilt[inLength - 1]) buildTable(inLength);
        const std::vector<int32_t>& theTable = mTable[inLength - 1];
        if (!theTable.empty()) {
            const int32_t theEntry = theTable[inValue];
            if (theEntry > 0) return answer(mCids[inLength - 1][static_cast<size_t>(theEntry - 1)], false);
            if (theEntry < 0) return answer(mNotdefs[inLength - 1][static_cast<size_t>(-theEntry - 1)], true);
            return 0;
        }
    }
    uint8_t theBytes[4];
    for (int i = 0; i < inLength; ++i) theBytes[i] = static_cast<uint8_t>(inValue >> (8 * (inLength - 1 - i)));
    const std::vector<Range>& theCids = mCids[inLength - 1];
    // Scanning backwards lets the latest range win, matching the table, where later ranges
    // overwrite earlier ones.
    for (auto it = theCids.rbegin(); it != theCids.rend(); ++it) {
        if (covers(*it, theBytes, inLength)) return answer(*it, false);
    }
    const std::vector<Range>& theNotdefs = mNotdefs[inLength - 1];
    for (auto it = theNotdefs.rbegin(); it != theNotdefs.rend(); ++it) {
        if (covers(*it, theBytes, inLength)) return answer(*it, true);
    }
    return 0;
}

int CMap::lookupUnicode(uint32_t inCID, int inLength, uint16_t* outValues) const {
    if (inLength < 1 || inLength > 4) return 0;
    const auto it = mBf[inLength - 1].find(inCID);
    if (it == mBf[inLength - 1].end() || it->second.size() < 2) return 0;
    const std::string& theBytes = it->second;
    // An odd last byte is dropped, so 5 bytes give 2 values. The caller's buffer needs room for
    // kMaxUnicodeValues; surrogate pairs are not joined and take two places.
    const int theCount = static_cast<int>(std::min<size_t>(theBytes.size() / 2, kMaxUnicodeValues));
    for (int i = 0; i < theCount; ++i)
        outValues[i] = static_cast<uint16_t>(static_cast<uint8_t>(theBytes[2 * i]) << 8 | static_cast<uint8_t>(theBytes[2 * i + 1]));
    return theCount;
}
