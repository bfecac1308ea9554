/*
 * Reads a CFF table: first the header and the four INDEXes that open the set, then, for each font
 * asked for, its Top DICT and what that points to. parse must succeed before makeFont, which
 * passes one Top DICT to parseTopDict. There the offsets are gathered first and followed
 * afterwards, glyphs before charset and charset before encoding, since each step uses the result
 * of the one before. Indexes and string views refer into the bytes the set owns, so the set must
 * outlive its fonts. readCFFFontNames stands apart and fetches just the names through a read
 * callback.
 */
#include "pssrc/font/CFFFontSet.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <unordered_map>

#include "pssrc/font/CFFStandardData.h"

namespace {

// Top DICT and Private DICT operators; the two-byte ones (12 b) are 1200 + b.
enum DictOperator : int {
    // The bytes 12 7, for instance, arrive as 1207, kFontMatrix, so one switch can serve both
    // kinds of operator.
    kVersion = 0, kNotice = 1, kFullName = 2, kFamilyName = 3, kWeight = 4, kFontBBox = 5, kUniqueID = 13,
    kCharset = 15, kEncoding = 16, kCharStrings = 17, kPrivate = 18, kSubrs = 19, kDefaultWidthX = 20,
    kNominalWidthX = 21, kCopyright = 1200, kCharstringType = 1206, kFontMatrix = 1207, kPaintType = 1205,
    kStrokeWidth = 1208, kPostScript = 1221, kBaseFontName = 1222, kBaseFontBlend = 1223, kROS = 1230,
    kCIDFontVersion = 1231, kCIDFontRevision = 1232, kCIDFontType = 1233, kCIDCount = 1234, kUIDBase = 1235,
    kFDArray = 1236, kFDSelect = 1237, kFontName = 1238,
};

// The longest real a DICT may spell (digits, point, exponent): more is a broken number.
constexpr size_t kMaxRealText = 64;

// The caller makes sure that inSize bytes are there. Sizes up to 4 fit the result; the bytes 01 2C
// give 300.
uint32_t bigEndian(const uint8_t* inBytes, int inSize) {
    uint32_t theValue = 0;
    for (int i = 0; i < inSize; ++i) theValue = (theValue << 8) | inBytes[i];
    return theValue;
}

// An operand used as an offset or size into a table of inLimit bytes.
bool toOffset(double inValue, size_t inLimit, size_t& outOffset) {
    // Written as a negated comparison so that a NaN is refused too. A value equal to the limit
    // passes, so whoever reads at the offset must still check for room.
    if (!(inValue >= 0.0) || inValue > static_cast<double>(inLimit)) return false;
    outOffset = static_cast<size_t>(inValue);
    return true;
}

// Clamped first, because converting a double outside the range of int32_t is undefined: 3e9
// becomes 2147483647 and -2.7 becomes -2.
int32_t toInt(double inValue) {
    return static_cast<int32_t>(std::clamp(std::trunc(inValue), -2147483648.0, 2147483647.0));
}

// The header of a set this reader takes: version 1.0 or 1.1, a header of at least its four bytes.
bool cffHeaderUsable(const uint8_t* inHeader) { return inHeader[0] == 1 && inHeader[1] <= 1 && inHeader[2] >= 4; }

// The inCount + 1 offsets of an INDEX: the first is 1, each one is at least the one before and none
// lies past inLimit (the bytes from the data's start to the table's end); the last one out.
bool cffOffsetsRise(const uint8_t* inOffsets, uint32_t inCount, uint8_t inOffSize, size_t inLimit, uint32_t& outLast) {
    // Offsets 1, 4, 4, 9 describe entries of 3, 0 and 5 bytes: equal neighbours are an empty
    // entry, not an error. outLast is written on success alone.
    uint32_t thePrevious = 1;
    for (uint32_t i = 0; i <= inCount; ++i) {
        const uint32_t theOffset = bigEndian(inOffsets + i * inOffSize, inOffSize);
        if ((i == 0 && theOffset != 1) || theOffset < thePrevious || theOffset > inLimit) return false;
        thePrevious = theOffset;
    }
    outLast = thePrevious;
    return true;
}

}  // namespace

// Relies on an index filled by readIndex, whose checks guarantee that the end is not before the
// start and lies within the table. The view points into inTable and is valid as long as those
// bytes stay put.
std::string_view CFFIndex::entry(const std::vector<uint8_t>& inTable, uint32_t i) const {
    if (i >= count) return {};
    const uint32_t theStart = bigEndian(inTable.data() + offsets + i * offSize, offSize);
    const uint32_t theEnd = bigEndian(inTable.data() + offsets + (i + 1) * offSize, offSize);
    return {reinterpret_cast<const char*>(inTable.data() + data + theStart), theEnd - theStart};
}

// A charstring calls a subroutine by its number minus this bias, so with fewer than 1240
// subroutines the operand -107 means subroutine 0.
int32_t cffSubrBias(uint32_t inCount) {
    return inCount < 1240 ? 107 : inCount < 33900 ? 1131 : 32768;
}

// Operands pile up until an operator byte comes, and the callback then gets them in the order
// written. The array is reused afterwards, so the callback must copy what it keeps. Operands with
// no operator after them are dropped without an error.
PSError decodeCFFDict(std::string_view inDict,
                      PSError (*inCallback)(void* ioState, int inOperator, const double* inOperands, int inCount),
                      void* ioState) {
    const auto* theBytes = reinterpret_cast<const uint8_t*>(inDict.data());
    const size_t theSize = inDict.size();
    double theOperands[CFFFontSet::kMaxDictOperands];
    int theCount = 0;
    size_t i = 0;
    while (i < theSize) {
        const uint8_t b0 = theBytes[i++];
        double theValue;
        if (b0 <= 21) {
            int theOperator = b0;
            if (b0 == 12) {
                // An escape byte at the very end has no second byte to name the operator.
                if (i >= theSize) return PSError::invalidfont;
                theOperator = 1200 + theBytes[i++];
            }
            MV_TRY(inCallback(ioState, theOperator, theOperands, theCount));
            theCount = 0;
            continue;
        }
        if (b0 == 28) {
            if (theSize - i < 2) return PSError::invalidfont;
            // The cast through int16_t restores the sign: FF FE is -2, not 65534.
            theValue = static_cast<int16_t>(bigEndian(theBytes + i, 2));
            i += 2;
        } else if (b0 == 29) {
            if (theSize - i < 4) return PSError::invalidfont;
            theValue = static_cast<int32_t>(bigEndian(theBytes + i, 4));
            i += 4;
        } else if (b0 == 30) {
            std::string theText;
            bool theEnd = false;
            while (!theEnd) {
                // Stops a real whose end nibble never comes, either at the end of the DICT or once
                // its text is too long.
                if (i >= theSize || theText.size() > kMaxRealText) return PSError::invalidfont;
                const uint8_t theByte = theBytes[i++];
                // Two characters are packed in a byte, high nibble first: 12 A5 FF spells 12.5,
                // and the nibble after the first F is ignored.
                for (const int theNibble : {theByte >> 4, theByte & 15}) {
                    if (theEnd) break;
                    if (theNibble <= 9) theText += static_cast<char>('0' + theNibble);
                    else if (theNibble == 0xa) theText += '.';
                    else if (theNibble == 0xb) theText += 'E';
                    else if (theNibble == 0xc) theText += "E-";
                    else if (theNibble == 0xe) theText += '-';
                    else if (theNibble == 0xf) theEnd = true;
                }
            }
            char* theStop = nullptr;
            theValue = std::strtod(theText.c_str(), &theStop);
            // The conversion must use up the whole text, so a spelling such as 1.2.3 is refused
            // instead of being read as 1.2.
            if (theText.empty() || theStop != theText.c_str() + theText.size()) return PSError::invalidfont;
        } else if (b0 >= 32 && b0 <= 246) {
            // One byte covers -107 to 107: 139 is 0 and 239 is 100.
            theValue = b0 - 139;
        } else if (b0 >= 247 && b0 <= 254) {
            if (i >= theSize) return PSError::invalidfont;
            const int b1 = theBytes[i++];
            // Continues where the one-byte form stops: 247 0 is 108 and 250 255 is 1131, while 251
            // 0 is -108 and 254 255 is -1131.
            theValue = b0 <= 250 ? (b0 - 247) * 256 + b1 + 108 : -(b0 - 251) * 256 - b1 - 108;
        } else {
            return PSError::invalidfont;  // 22-27, 31 and 255 are reserved
        }
        // A real such as 1E999 overflows to infinity and is refused here. The count test keeps the
        // write below inside theOperands.
        if (!std::isfinite(theValue) || theCount >= CFFFontSet::kMaxDictOperands) return PSError::invalidfont;
        theOperands[theCount++] = theValue;
    }
    return PSError::noerror;
}

PSError CFFFontSet::readIndex(size_t inOffset, CFFIndex& outIndex) const {
    // Reset first, so a failed read leaves an empty index and not a stale one.
    outIndex = CFFIndex();
    const size_t theSize = mTable.size();
    // The room is found by subtraction, after the offset is known to be within the table, so that
    // no sum can wrap around.
    if (inOffset > theSize || theSize - inOffset < 2) return PSError::invalidfont;
    const uint32_t theCount = bigEndian(mTable.data() + inOffset, 2);
    // An empty INDEX is just its two-byte count, with no offset size or offsets, and the next
    // structure follows directly.
    if (theCount == 0) {
        outIndex.offsets = outIndex.data = outIndex.end = inOffset + 2;
        return PSError::noerror;
    }
    if (theSize - inOffset < 3) return PSError::invalidfont;
    const uint8_t theOffSize = mTable[inOffset + 2];
    if (theOffSize < 1 || theOffSize > 4) return PSError::invalidfont;
    const size_t theOffsets = inOffset + 3;
    const size_t theOffsetBytes = (static_cast<size_t>(theCount) + 1) * theOffSize;
    if (theSize - theOffsets < theOffsetBytes) return PSError::invalidfont;
    // Offsets count from 1, so the base is one byte before the data. For an INDEX at 100 with two
    // entries and one-byte offsets 1, 4, 6, the offsets lie at 103 to 105, the base is 105, the
    // first entry starts at 106 and the end is 111.
    const size_t theData = theOffsets + theOffsetBytes - 1;
    uint32_t thePrevious = 1;
    if (!cffOffsetsRise(mTable.data() + theOffsets, theCount, theOffSize, theSize - theData, thePrevious))
        return PSError::invalidfont;
    outIndex.count = theCount;
    outIndex.offSize = theOffSize;
    outIndex.offsets = theOffsets;
    outIndex.data = theData;
    outIndex.end = theData + thePrevious;
    return PSError::noerror;
}

PSError CFFFontSet::parse(std::vector<uint8_t> inTable) {
    *this = CFFFontSet();
    // Takes the bytes over after the reset above; views into an earlier table are no longer valid.
    mTable = std::move(inTable);
    if (mTable.size() < 4) return PSError::invalidfont;
    if (!cffHeaderUsable(mTable.data())) return PSError::invalidfont;
    const uint8_t theHeaderSize = mTable[2];
    // The four INDEXes carry no offsets of their own: each starts where the one before ends, so
    // they can be found in this order alone. The header gives its own size and may be longer than
    // four bytes.
    PSError theError = readIndex(theHeaderSize, mNames);
    if (theError == PSError::noerror) theError = readIndex(mNames.end, mTopDicts);
    if (theError == PSError::noerror) theError = readIndex(mTopDicts.end, mStrings);
    if (theError == PSError::noerror) theError = readIndex(mStrings.end, mGlobalSubrs);
    // Names and Top DICTs are paired by position, so a name without a Top DICT makes the set
    // unusable; surplus Top DICTs are tolerated.
    if (theError == PSError::noerror && mTopDicts.count < mNames.count) theError = PSError::invalidfont;
    if (theError != PSError::noerror) {
        // An INDEX read before the failure must not remain, or a set that failed would still seem
        // to hold fonts.
        mNames = mTopDicts = mStrings = mGlobalSubrs = CFFIndex();
        return theError;
    }
    mGlobalBias = cffSubrBias(mGlobalSubrs.count);
    return PSError::noerror;
}

// Follows the same layout as parse but asks inRead for just the header, the offsets and the names,
// so a caller can list the fonts without loading the table. Names are appended after the checks
// have passed, so a failure returns an empty list.
PSError readCFFFontNames(const std::function<size_t(uint64_t inOffset, uint8_t* outBytes, size_t inCount)>& inRead,
                         std::vector<std::string>& outNames) {
    outNames.clear();
    uint8_t theHeader[4];
    if (inRead(0, theHeader, 4) != 4 || !cffHeaderUsable(theHeader)) return PSError::invalidfont;
    const uint64_t theIndex = theHeader[2];
    uint8_t theStart[3];
    // Three bytes are asked for, but two are enough for an empty INDEX at the end of the data.
    const size_t theStartCount = inRead(theIndex, theStart, 3);
    if (theStartCount < 2) return PSError::invalidfont;
    const uint32_t theCount = bigEndian(theStart, 2);
    if (theCount == 0) return PSError::noerror;
    const uint8_t theOffSize = theStart[2];
    if (theStartCount < 3 || theOffSize < 1 || theOffSize > 4) return PSError::invalidfont;
    // At most 65536 offsets of 4 bytes, then at most kMaxCFFNameData bytes of names.
    std::vector<uint8_t> theOffsets((static_cast<size_t>(theCount) + 1) * theOffSize);
    if (inRead(theIndex + 3, theOffsets.data(), theOffsets.size()) != theOffsets.size()) return PSError::invalidfont;
    uint32_t theLast = 1;
    // The last offset is one more than the size of the data, hence the 1 added to the limit here
    // and taken off below.
    if (!cffOffsetsRise(theOffsets.data(), theCount, theOffSize, kMaxCFFNameData + 1, theLast)) return PSError::invalidfont;
    std::vector<uint8_t> theData(theLast - 1);
    // Names that are all empty leave nothing to read (a reader is never handed an empty buffer).
    if (!theData.empty() && inRead(theIndex + 3 + theOffsets.size(), theData.data(), theData.size()) != theData.size())
        return PSError::invalidfont;
    for (uint32_t i = 0; i < theCount; ++i) {
        // Makes the one-based offsets indexes into theData: offsets 1 and 4 select the bytes 0 to
        // 2.
        const uint32_t theFrom = bigEndian(theOffsets.data() + i * theOffSize, theOffSize) - 1;
        const uint32_t theTo = bigEndian(theOffsets.data() + (i + 1) * theOffSize, theOffSize) - 1;
        outNames.emplace_back(reinterpret_cast<const char*>(theData.data()) + theFrom, theTo - theFrom);
    }
    return PSError::noerror;
}

std::string CFFFontSet::fontName(uint32_t i) const {
    return std::string(mNames.entry(mTable, i));
}

std::string_view CFFFontSet::stringOf(uint32_t inSID) const {
    // SIDs below kCFFStandardStringCount name the standard strings, and the set's own follow from
    // there. A SID past both gives an empty view.
    if (inSID < kCFFStandardStringCount) return kCFFStandardStrings[inSID];
    return mStrings.entry(mTable, inSID - kCFFStandardStringCount);
}

// The reverse of stringOf, by a linear search. Standard strings go first, so a text the set
// repeats gets its standard SID; an unknown text gives -1.
int32_t CFFFontSet::sidOf(std::string_view inText) const {
    for (int32_t i = 0; i < kCFFStandardStringCount; ++i) {
        if (inText == kCFFStandardStrings[i]) return i;
    }
    for (uint32_t i = 0; i < mStrings.count; ++i) {
        if (mStrings.entry(mTable, i) == inText) return static_cast<int32_t>(i) + kCFFStandardStringCount;
    }
    return -1;
}

PSError CFFFontSet::makeFont(uint32_t i, std::unique_ptr<CFFFont>& outFont) const {
    outFont.reset();
    if (i >= mNames.count) return PSError::invalidfont;
    auto theFont = std::make_unique<CFFFont>();
    // A plain pointer: the set must neither move nor go while the font exists. The INDEX name is
    // set before the Top DICT is parsed, so that a FontName operator there can replace it.
    theFont->mSet = this;
    theFont->mFontName = fontName(i);
    MV_TRY(theFont->parseTopDict(mTopDicts.entry(mTable, i)));
    outFont = std::move(theFont);
    return PSError::noerror;
}

// The callback below just records values and offsets, because the operators may come in any order
// and whether the font is CID-keyed is not known until the DICT ends. The structures are read
// after that.
PSError CFFFont::parseTopDict(std::string_view inDict) {
    const std::vector<uint8_t>& theTable = mSet->table();
    const size_t theSize = theTable.size();
    size_t theCharset = 0, theEncoding = 0, theCharStrings = 0, theFDArray = 0, theFDSelect = 0;
    size_t thePrivateSize = 0, thePrivateOffset = 0;
    bool theHasCharStrings = false, theHasPrivate = false, theHasFDSelect = false;
    auto theTopDict = [&](int inOperator, const double* s, int n) -> PSError {
        // The operand nearest the operator is used. A missing or out-of-range SID skips the entry
        // and does not fail the font, since these texts are not needed to draw.
        const auto theString = [&](const char* inKey) {
            if (n >= 1 && s[n - 1] >= 0 && s[n - 1] <= 65535)
                mInfo.emplace_back(inKey, std::string(mSet->stringOf(static_cast<uint32_t>(s[n - 1]))));
        };
        const auto theNumber = [&](const char* inKey) {
            if (n >= 1) mNumbers.emplace_back(inKey, s[n - 1]);
        };
        // A bad offset, unlike a bad text, fails the font, because the data it points to could not
        // be read.
        const auto theOffset = [&](size_t& outOffset) {
            return n >= 1 && toOffset(s[n - 1], theSize, outOffset) ? PSError::noerror : PSError::invalidfont;
        };
        switch (inOperator) {
        case kVersion: theString("version"); break;
        case kNotice: theString("Notice"); break;
        case kFullName: theString("FullName"); break;
        case kFamilyName: theString("FamilyName"); break;
        case kWeight: theString("Weight"); break;
        case kCopyright: theString("Copyright"); break;
        case kBaseFontName: theString("BaseFontName"); break;
        case kFontName:
            if (n >= 1 && s[n - 1] >= 0 && s[n - 1] <= 65535)
                mFontName = std::string(mSet->stringOf(static_cast<uint32_t>(s[n - 1])));
            break;
        case kFontBBox:
            if (n < 4) return PSError::invalidfont;
            // The last four operands count, so extra ones in front are ignored; the matrix below
            // does the same with six.
            for (int i = 0; i < 4; ++i) mFontBBox[i] = s[n - 4 + i];
            break;
        case kFontMatrix:
            if (n < 6) return PSError::invalidfont;
            for (int i = 0; i < 6; ++i) mFontMatrix[i] = s[n - 6 + i];
            break;
        case kPaintType: if (n >= 1) mPaintType = s[n - 1]; break;
        case kStrokeWidth: if (n >= 1) mStrokeWidth = s[n - 1]; break;
        case kCharstringType:
            if (n >= 1) {
                mCharstringType = toInt(s[n - 1]);
                mNumbers.emplace_back("CharstringType", mCharstringType);
            }
            break;
        case kBaseFontBlend: theNumber("BaseFontBlend"); break;
        case kCIDFontVersion: theNumber("CIDFontVersion"); break;
        case kCIDFontRevision: theNumber("CIDFontRevision"); break;
        case kCIDFontType: theNumber("CIDFontType"); break;
        case kUIDBase: if (n >= 1) mNumbers.emplace_back("UIDBase", toInt(s[n - 1])); break;
        case kPostScript:
            if (n >= 1 && s[n - 1] >= 0 && s[n - 1] <= 65535) mPostScript = std::string(mSet->stringOf(static_cast<uint32_t>(s[n - 1])));
            break;
        case kUniqueID:
            if (n >= 1) {
                mHasUniqueID = true;
                mUniqueID = toInt(s[n - 1]);
            }
            break;
        case kROS:
            // The operator alone makes the font CID-keyed, even when its operands are unusable and
            // the collection is left unset.
            mCIDKeyed = true;
            if (n >= 3 && s[n - 3] >= 0 && s[n - 3] <= 65535 && s[n - 2] >= 0 && s[n - 2] <= 65535) {
                mRegistry = std::string(mSet->stringOf(static_cast<uint32_t>(s[n - 3])));
                mOrdering = std::string(mSet->stringOf(static_cast<uint32_t>(s[n - 2])));
                mSupplement = toInt(s[n - 1]);
            }
            break;
        case kCIDCount: if (n >= 1) mCIDCount = toInt(s[n - 1]); break;
        case kCharset: return theOffset(theCharset);
        case kEncoding: return theOffset(theEncoding);
        case kCharStrings:
            theHasCharStrings = true;
            return theOffset(theCharStrings);
        case kFDArray: return theOffset(theFDArray);
        case kFDSelect:
            theHasFDSelect = true;
            return theOffset(theFDSelect);
        case kPrivate:
            // The size comes first and the offset second. Each is checked here against the table
            // by itself; parsePrivate checks the two together.
            if (n < 2 || !toOffset(s[n - 2], theSize, thePrivateSize) || !toOffset(s[n - 1], theSize, thePrivateOffset))
                return PSError::invalidfont;
            theHasPrivate = true;
            break;
        default: break;  // the operators nothing here acts on
        }
        return PSError::noerror;
    };
    PSError theError = forEachDictOperator(inDict, theTopDict);
    if (theError != PSError::noerror) return theError;
    if (mCharstringType != 1 && mCharstringType != 2) return PSError::invalidfont;
    // An offset of 0 counts as no CharStrings: the index stays empty and the font has no glyphs.
    if (theHasCharStrings && theCharStrings > 0) {
        MV_TRY(theError = mSet->readIndex(theCharStrings, mCharStrings));
    }
    // Needs the glyph count just read, and must come before the encoding, which finds glyphs
    // through the charset's reverse map.
    theError = parseCharset(theCharset);
    if (theError == PSError::noerror && !mCIDKeyed) theError = parseEncoding(theEncoding);
    if (theError != PSError::noerror) return theError;
    if (mCIDKeyed) {
        CFFIndex theFDs;
        MV_TRY(theError = mSet->readIndex(theFDArray, theFDs));
        // FDSelect names an FD with one byte, so more than 256 could not be addressed. At least
        // one is needed because privateFor falls back to entry 0.
        if (theFDs.count == 0 || theFDs.count > 256) return PSError::invalidfont;
        mFDs.resize(theFDs.count);
        for (uint32_t i = 0; i < theFDs.count; ++i) {
            size_t theSize2 = 0, theOffset2 = 0;
            bool theFound = false;
            auto theFDDict = [&](int inOperator, const double* s, int n) -> PSError {
                if (inOperator != kPrivate) return PSError::noerror;
                if (n < 2 || !toOffset(s[n - 2], theSize, theSize2) || !toOffset(s[n - 1], theSize, theOffset2))
                    return PSError::invalidfont;
                theFound = true;
                return PSError::noerror;
            };
            theError = forEachDictOperator(theFDs.entry(theTable, i), theFDDict);
            // An FD without a Private operator keeps its default values and does not fail the
            // font.
            if (theError == PSError::noerror && theFound) theError = parsePrivate(theSize2, theOffset2, mFDs[i]);
            if (theError != PSError::noerror) return theError;
        }
        // Glyphs start out with FD 0, which is what they use when there is no FDSelect. The size
        // must be set before parseFDSelect, which writes by glyph index.
        mFDSelect.assign(mCharStrings.count, 0);
        if (theHasFDSelect) theError = parseFDSelect(theFDSelect);
        return theError;
    }
    if (theHasPrivate) theError = parsePrivate(thePrivateSize, thePrivateOffset, mPrivate);
    return theError;
}

PSError CFFFont::parsePrivate(size_t inSize, size_t inOffset, CFFPrivate& outPrivate) {
    const std::vector<uint8_t>& theTable = mSet->table();
    // Size and offset may each fit the table and still overrun it together: offset 900 and size
    // 200 in a table of 1000 bytes.
    if (inOffset > theTable.size() || theTable.size() - inOffset < inSize) return PSError::invalidfont;
    size_t theSubrs = 0;
    auto thePrivate = [&](int inOperator, const double* s, int n) -> PSError {
        if (n < 1) return PSError::noerror;
        switch (inOperator) {
        case kDefaultWidthX: outPrivate.defaultWidthX = s[n - 1]; break;
        case kNominalWidthX: outPrivate.nominalWidthX = s[n - 1]; break;
        case kSubrs:
            // The Subrs offset counts from the start of the Private DICT, not of the table, so its
            // limit is what remains after inOffset.
            if (!toOffset(s[n - 1], theTable.size() - inOffset, theSubrs)) return PSError::invalidfont;
            break;
        default: break;
        }
        return PSError::noerror;
    };
    const PSError theError = forEachDictOperator(
        std::string_view(reinterpret_cast<const char*>(theTable.data() + inOffset), inSize), thePrivate);
    if (theError != PSError::noerror || theSubrs == 0) return theError;
    // Set for an empty index first, so the bias agrees with the subrs that readIndex leaves empty
    // when it fails.
    outPrivate.subrBias = cffSubrBias(0);
    const PSError theIndexError = mSet->readIndex(inOffset + theSubrs, outPrivate.subrs);
    if (theIndexError == PSError::noerror) outPrivate.subrBias = cffSubrBias(outPrivate.subrs.count);
    return theIndexError;
}

// Fills mCharset, from glyph to SID or CID, and mGlyphOf, the reverse. A SID and a CID are handled
// alike here, which is why glyphOfCID serves name-keyed fonts as well.
PSError CFFFont::parseCharset(size_t inOffset) {
    const uint32_t theGlyphs = mCharStrings.count;
    mCharset.assign(theGlyphs, 0);
    mGlyphOf.clear();
    if (theGlyphs == 0) return PSError::noerror;
    // A name or CID given twice: format 0 keeps the later glyph, the range formats the first.
    const auto theIndexGlyphs = [&](bool inLaterWins) {
        // Glyph 0 is left out, as glyphOfCID answers 0 by itself. Assignment overwrites an earlier
        // glyph, while emplace keeps it.
        for (uint32_t g = 1; g < theGlyphs; ++g) {
            if (inLaterWins)
                mGlyphOf[mCharset[g]] = g;
            else
                mGlyphOf.emplace(mCharset[g], g);
        }
    };
    // The values 0 to 2 choose a predefined charset and are not offsets. Without a table the SID
    // equals the glyph index, and glyphs past the charset's end keep 0.
    if (inOffset <= 2) {
        // The predefined charsets of name-keyed fonts.
        const uint16_t* theTable = nullptr;
        uint32_t theCount = kCFFISOAdobeLast + 1;
        if (inOffset == 1) theTable = kCFFExpertCharset, theCount = 166;
        if (inOffset == 2) theTable = kCFFExpertSubsetCharset, theCount = 87;
        for (uint32_t i = 1; i < theGlyphs && i < theCount; ++i)
            mCharset[i] = theTable ? theTable[i] : static_cast<uint16_t>(i);
        theIndexGlyphs(false);
        return PSError::noerror;
    }
    const std::vector<uint8_t>& theTable = mSet->table();
    size_t thePos = inOffset;
    const auto theRead = [&](int inBytes, uint32_t& outValue) {
        if (thePos > theTable.size() || theTable.size() - thePos < static_cast<size_t>(inBytes)) return false;
        outValue = bigEndian(theTable.data() + thePos, inBytes);
        thePos += inBytes;
        return true;
    };
    uint32_t theFormat = 0;
    if (!theRead(1, theFormat) || theFormat > 2) return PSError::invalidfont;
    // The data does not list glyph 0, so its first entry belongs to glyph 1.
    uint32_t theGlyph = 1;
    while (theGlyph < theGlyphs) {
        uint32_t theFirst = 0, theLeft = 0;
        if (!theRead(2, theFirst)) return PSError::invalidfont;
        // Format 0 has no count, so theLeft stays 0 and each entry names one glyph. In the other
        // formats a first of 34 with 25 left gives 26 glyphs, 34 to 59.
        if (theFormat != 0 && !theRead(theFormat == 1 ? 1 : 2, theLeft)) return PSError::invalidfont;
        // A last range longer than the font is cut at the glyph count and not refused.
        for (uint32_t i = 0; i <= theLeft && theGlyph < theGlyphs; ++i) {
            if (theFirst + i > 65535) return PSError::invalidfont;
            mCharset[theGlyph++] = static_cast<uint16_t>(theFirst + i);
        }
    }
    theIndexGlyphs(theFormat == 0);
    return PSError::noerror;
}

int32_t CFFFont::glyphOfCID(uint32_t inCID) const {
    if (inCID == 0) return mCharStrings.count > 0 ? 0 : -1;
    const auto theFound = mGlyphOf.find(static_cast<uint16_t>(inCID));
    // The cast above keeps 16 bits, so 65537 would find the glyph of 1; the range test is what
    // rejects it.
    return inCID <= 65535 && theFound != mGlyphOf.end() ? static_cast<int32_t>(theFound->second) : -1;
}

int32_t CFFFont::glyphOfName(std::string_view inName) const {
    if (mCIDKeyed) return -1;
    if (inName == ".notdef") return mCharStrings.count > 0 ? 0 : -1;
    const int32_t theSID = mSet->sidOf(inName);
    // Excludes -1 for an unknown name, and 0, which belongs to .notdef and was answered above.
    return theSID > 0 ? glyphOfCID(static_cast<uint32_t>(theSID)) : -1;
}

int32_t CFFFont::glyphOfStandardCode(int32_t inCode) const {
    if (inCode < 0 || inCode > 255 || mCIDKeyed) return -1;
    const uint16_t theSID = kCFFStandardEncoding[inCode];
    return theSID == 0 ? -1 : glyphOfCID(theSID);
}

// Must run after parseCharset, since both the standard encoding and the supplements look glyphs up
// by SID. An entry of 0 in mEncoding means that the code selects no glyph.
PSError CFFFont::parseEncoding(size_t inOffset) {
    std::fill(std::begin(mEncoding), std::end(mEncoding), 0u);
    mEncodingKind = 1;
    if (inOffset == 0) {
        for (int i = 0; i < 256; ++i) {
            const int32_t theGlyph = glyphOfStandardCode(i);
            mEncoding[i] = theGlyph > 0 ? static_cast<uint32_t>(theGlyph) : 0;
        }
        return PSError::noerror;
    }
    if (inOffset == 1) return PSError::noerror;  // expert encoding: its glyphs are reached by name
    mEncodingKind = 2;
    const std::vector<uint8_t>& theTable = mSet->table();
    size_t thePos = inOffset;
    const auto theByte = [&](uint32_t& outValue) {
        if (thePos >= theTable.size()) return false;
        outValue = theTable[thePos++];
        return true;
    };
    uint32_t theFormat = 0, theCount = 0;
    if (!theByte(theFormat) || !theByte(theCount)) return PSError::invalidfont;
    uint32_t theGlyph = 1;
    const auto theSet = [&](uint32_t inCode) {
        // Codes are handed out to glyphs 1, 2, 3 and so on. The glyph advances even when its code
        // is not stored, so a code past 255 does not shift the ones that follow.
        if (inCode < 256 && theGlyph < mCharStrings.count) mEncoding[inCode] = theGlyph;
        ++theGlyph;
    };
    // The low seven bits are the format, and the top bit says that supplements follow.
    if ((theFormat & 0x7f) == 0) {
        for (uint32_t i = 0; i < theCount; ++i) {
            uint32_t theCode = 0;
            if (!theByte(theCode)) return PSError::invalidfont;
            theSet(theCode);
        }
    } else if ((theFormat & 0x7f) == 1) {
        for (uint32_t i = 0; i < theCount; ++i) {
            uint32_t theFirst = 0, theLeft = 0;
            if (!theByte(theFirst) || !theByte(theLeft)) return PSError::invalidfont;
            // A range of first 65 with 25 left gives the codes 65 to 90 to 26 glyphs in a row.
            for (uint32_t j = 0; j <= theLeft; ++j) theSet(theFirst + j);
        }
    } else {
        return PSError::invalidfont;
    }
    if (theFormat & 0x80) {
        uint32_t theSupplements = 0;
        if (!theByte(theSupplements)) return PSError::invalidfont;
        // Supplements give a glyph further codes: each pairs a code with a two-byte SID and
        // overrides what the code had. A SID the font lacks is passed over.
        for (uint32_t i = 0; i < theSupplements; ++i) {
            uint32_t theCode = 0, theHigh = 0, theLow = 0;
            if (!theByte(theCode) || !theByte(theHigh) || !theByte(theLow)) return PSError::invalidfont;
            const int32_t theTarget = glyphOfCID((theHigh << 8) | theLow);
            if (theTarget > 0) mEncoding[theCode] = static_cast<uint32_t>(theTarget);
        }
    }
    return PSError::noerror;
}

// Expects mFDs and mFDSelect to be sized already: every FD number is tested against the first, and
// glyph indexes write into the second.
PSError CFFFont::parseFDSelect(size_t inOffset) {
    const std::vector<uint8_t>& theTable = mSet->table();
    const uint32_t theGlyphs = mCharStrings.count;
    const size_t theFDCount = mFDs.size();
    if (inOffset >= theTable.size()) return PSError::invalidfont;
    const uint8_t theFormat = theTable[inOffset];
    const size_t theAt = inOffset + 1;
    const size_t theLeft = theTable.size() - theAt;
    if (theFormat == 0) {
        if (theLeft < theGlyphs) return PSError::invalidfont;
        for (uint32_t i = 0; i < theGlyphs; ++i) {
            if (theTable[theAt + i] >= theFDCount) return PSError::invalidfont;
            mFDSelect[i] = theTable[theAt + i];
        }
        return PSError::noerror;
    }
    if (theFormat != 3 || theLeft < 2) return PSError::invalidfont;
    const uint32_t theRanges = bigEndian(theTable.data() + theAt, 2);
    // Three bytes a range and two for the closing sentinel: two ranges need 8 bytes after the
    // count.
    if (theRanges == 0 || (theLeft - 2) < static_cast<size_t>(theRanges) * 3 + 2) return PSError::invalidfont;
    const uint8_t* theRange = theTable.data() + theAt + 2;
    for (uint32_t i = 0; i < theRanges; ++i, theRange += 3) {
        const uint32_t theFirst = bigEndian(theRange, 2);
        // After the last range this reads the sentinel, which the size test above has left room
        // for.
        const uint32_t theNext = bigEndian(theRange + 3, 2);  // the next range's first, or the sentinel
        const uint8_t theFD = theRange[2];
        // Ranges start at glyph 0, rise, stay within the glyphs and name an FD that exists.
        if ((i == 0 && theFirst != 0) || theNext < theFirst || theNext > theGlyphs || theFD >= theFDCount)
            return PSError::invalidfont;
        // The range's end is exclusive: firsts of 0 and 10 with a sentinel of 25 cover the glyphs
        // 0 to 9 and 10 to 24. Glyphs from the sentinel on keep FD 0.
        for (uint32_t g = theFirst; g < theNext; ++g) mFDSelect[g] = theFD;
    }
    return PSError::noerror;
}

// The view points into the set's table; a glyph index past the end gives an empty one.
std::string_view CFFFont::charstring(uint32_t inGid) const {
    return mCharStrings.entry(mSet->table(), inGid);
}

const CFFPrivate& CFFFont::privateFor(uint32_t inGid) const {
    if (!mCIDKeyed) return mPrivate;
    // A glyph past the end of mFDSelect uses FD 0, which exists because parseTopDict refuses a
    // CID-keyed font without FDs.
    return mFDs[inGid < mFDSelect.size() ? mFDSelect[inGid] : 0];
}
