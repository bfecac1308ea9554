/*
 * Turns rows of packed pixels into CCITT fax codes that FaxDecoder can read back with the same
 * FaxParams. Each row is first reduced to the columns where its colour changes; these are then
 * written as plain run lengths or as differences from the previous row's changes, depending on K.
 * Rows must come in order, since each one becomes the reference for the next. Codes pass through a
 * bit buffer that carries an unfinished byte from row to row, so finish must come last to deliver
 * it.
 */
#include "SharedCodecs/fax/FaxEncoder.h"

#include <algorithm>
#include <array>

#include "SharedCodecs/fax/FaxCodes.h"

namespace {

// A code list indexed by value: terminating codes by run, make-up codes by run / 64.
struct RunCodes {
    std::array<const char*, 64> terminating{};
    std::array<const char*, 41> makeUp{};  // 64 .. 2560
};

RunCodes MakeRunCodes(int inColour) {
    RunCodes codes;
    auto add = [&](const FaxCodeText& inCode) {
        if (inCode.value < 64) codes.terminating[inCode.value] = inCode.bits;
        else codes.makeUp[inCode.value / 64] = inCode.bits;
    };
    for (const auto& code : FaxRunCodeList(inColour)) add(code);
    for (const auto& code : FaxSharedMakeUpList()) add(code);
    return codes;
}

// Each table is built once, on first use, and then shared by every encoder.
const RunCodes& Codes(int inColour) {
    static const RunCodes white = MakeRunCodes(0);
    static const RunCodes black = MakeRunCodes(1);
    return inColour ? black : white;
}

const char* ModeCode(FaxMode inMode) {
    for (const auto& code : FaxModeList())
        if (code.value == inMode) return code.bits;
    return "";
}

}  // namespace

FaxEncoder::FaxEncoder(const FaxParams& inParams) : mParams(inParams) {
    // The row before the first counts as white: no changes, only the two end entries at the width.
    mReference.assign(2, mParams.columns);
}

void FaxEncoder::putBits(uint32_t inBits, int inLength) {
    for (int i = inLength - 1; i >= 0; --i) {
        mBitBuffer = (mBitBuffer << 1) | ((inBits >> i) & 1);
        if (++mBitCount == 8) {
            mBytes.push_back(static_cast<uint8_t>(mBitBuffer));
            mBitBuffer = 0;
            mBitCount = 0;
        }
    }
    // Counts across rows and is not reset when moveBytes empties mBytes, because the alignment
    // sums need the position in the whole output.
    mTotalBits += static_cast<uint64_t>(inLength);
}

void FaxEncoder::putCode(const char* inBits) {
    for (const char* c = inBits; *c; ++c) putBits(*c == '1', 1);
}

// A terminating code always closes the run, even for a remainder of 0, because readRun stops only
// at a value below 64. A run of 5200 becomes 2560, 2560, 64 and 16.
void FaxEncoder::putRun(int64_t inRun, int inColour) {
    const RunCodes& codes = Codes(inColour);
    while (inRun >= 2560) {
        putCode(codes.makeUp[40]);
        inRun -= 2560;
    }
    if (inRun >= 64) putCode(codes.makeUp[inRun / 64]);
    putCode(codes.terminating[inRun % 64]);
}

void FaxEncoder::putEOL(int inTag) {
    // With 5 bits written and no tag, (5 + 12) % 8 = 1 gives 7 fill bits, and the EOL ends at bit
    // 24.
    const int length = inTag < 0 ? 12 : 13;
    // Fill bits so that the EOL (with its tag) ends on a byte boundary: the row then starts on one.
    if (mParams.has(FaxParams::kEncodedByteAlign))
        putBits(0, static_cast<int>((8 - (mTotalBits + length) % 8) % 8));
    putBits(1, 12);
    if (inTag >= 0) putBits(static_cast<uint32_t>(inTag), 1);
}

void FaxEncoder::moveBytes(std::vector<uint8_t>& ioOut) {
    ioOut.insert(ioOut.end(), mBytes.begin(), mBytes.end());
    mBytes.clear();
}

void FaxEncoder::encodeRow(const uint8_t* inRow, std::vector<uint8_t>& ioOut) {
    // The row's changing elements, with black as 1.
    const bool blackIs1 = mParams.has(FaxParams::kBlackIs1);
    mChanges.clear();
    int colour = 0;
    for (uint32_t x = 0; x < mParams.columns; ++x) {
        const int bit = ((inRow[x >> 3] >> (7 - (x & 7))) & 1) == (blackIs1 ? 1 : 0);
        if (bit != colour) {
            mChanges.push_back(x);
            colour = bit;
        }
    }

    // With K = 4, rows 0, 4, 8 are one-dimensional. Without EOLs no tag is written, so the decoder
    // relies on this same count.
    const bool oneD = mParams.K == 0 || (mParams.K > 0 && mRow % mParams.K == 0);
    const int tag = mParams.K > 0 ? (oneD ? 1 : 0) : -1;
    if (mParams.has(FaxParams::kEndOfLine)) {
        putEOL(mParams.K < 0 ? -1 : tag);
    } else {
        if (mParams.has(FaxParams::kEncodedByteAlign)) putBits(0, static_cast<int>((8 - mTotalBits % 8) % 8));
    }
    if (oneD) encode1D();
    else encode2D();
    // Must follow the encoding, which still reads the old reference. One-dimensional rows are kept
    // too, as the next row may be two-dimensional.
    mReference = mChanges;
    mReference.push_back(mParams.columns);
    mReference.push_back(mParams.columns);
    ++mRow;
    moveBytes(ioOut);
}

void FaxEncoder::encode1D() {
    uint32_t a0 = 0;
    int colour = 0;
    // Runs alternate starting with white, so a row that begins black gets a white run of 0:
    // changes 0 and 3 at width 8 give runs 0, 3, 5.
    for (uint32_t change : mChanges) {
        putRun(change - a0, colour);
        a0 = change;
        colour ^= 1;
    }
    putRun(mParams.columns - a0, colour);
}

void FaxEncoder::encode2D() {
    const int64_t width = mParams.columns;
    const auto& line = mChanges;
    // Starts left of the row so that a change at column 0 still counts as right of a0.
    int64_t a0 = -1;
    int colour = 0;
    size_t lineIndex = 0;  // the first change of the coding line right of a0
    size_t refIndex = 0;
    while (a0 < width) {
        while (lineIndex < line.size() && line[lineIndex] <= a0) ++lineIndex;
        const int64_t a1 = lineIndex < line.size() ? line[lineIndex] : width;
        const int64_t a2 = lineIndex + 1 < line.size() ? line[lineIndex + 1] : width;
        while (refIndex > 0 && mReference[refIndex - 1] > a0) --refIndex;
        // Even indexes turn black, so b1's index must have the parity of colour. The index may
        // first have to step back: with reference changes 4, 9, 10 and a0 = 5 in white, b1 is 10;
        // coding a1 = 8 makes the next b1 9. The decoder searches identically, and both must
        // agree.
        while ((mReference[refIndex] <= a0 || (refIndex & 1) != static_cast<size_t>(colour)) &&
               refIndex + 1 < mReference.size())
            ++refIndex;
        const int64_t b1 = mReference[refIndex];
        const int64_t b2 = refIndex + 1 < mReference.size() ? mReference[refIndex + 1] : width;
        if (b2 < a1) {
            putCode(ModeCode(kFaxPass));
            a0 = b2;
        } else if (a1 - b1 >= -3 && a1 - b1 <= 3) {
            static constexpr FaxMode kVertical[] = {kFaxVL3, kFaxVL2, kFaxVL1, kFaxV0, kFaxVR1, kFaxVR2, kFaxVR3};
            putCode(ModeCode(kVertical[a1 - b1 + 3]));
            a0 = a1;
            colour ^= 1;
        } else {
            // Two runs are written, so colour stays as it was. The starting a0 of -1 counts as 0,
            // or the first run would be one pixel too long.
            putCode(ModeCode(kFaxHorizontal));
            putRun(a1 - std::max<int64_t>(a0, 0), colour);
            putRun(a2 - a1, colour ^ 1);
            a0 = a2;
        }
    }
}

void FaxEncoder::finish(std::vector<uint8_t>& ioOut) {
    if (mParams.has(FaxParams::kEndOfBlock)) {
        // The code begins where a row would: the decoder skips to the byte boundary after each row.
        if (mParams.has(FaxParams::kEncodedByteAlign) && !mParams.has(FaxParams::kEndOfLine))
            putBits(0, static_cast<int>((8 - mTotalBits % 8) % 8));
        // Written without putEOL, so no fill separates the two EOLs: skipEndOfBlock expects them
        // as 24 adjacent bits.
        if (mParams.K < 0) {
            putBits(1, 12);
            putBits(1, 12);
        } else {
            for (int i = 0; i < 6; ++i) putEOL(mParams.K > 0 ? 1 : -1);
        }
    }
    if (mBitCount > 0) putBits(0, 8 - mBitCount);
    moveBytes(ioOut);
}
