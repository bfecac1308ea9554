#include "SharedCodecs/fax/FaxDecoder.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

#include "SharedCodecs/fax/FaxCodes.h"

namespace {

// Bytes of consumed input kept before they are dropped; a row's own bytes stay until the row is done.
constexpr size_t kDropBits = 8 * 4096;
constexpr size_t kMaxErrorText = 4096;
// readRun's answers that are not runs.
constexpr int64_t kRunEOL = -1;
constexpr int64_t kRunBad = -2;
constexpr int64_t kRunEnd = -3;

// Sets the bits [inFrom, inTo) of a row, most significant bit first, to inValue.
void FillBits(uint8_t* ioRow, uint64_t inFrom, uint64_t inTo, bool inValue) {
    if (inFrom >= inTo) return;
    uint64_t first = inFrom >> 3;
    const uint64_t last = (inTo - 1) >> 3;
    const uint8_t head = static_cast<uint8_t>(0xFF >> (inFrom & 7));
    const uint8_t tail = static_cast<uint8_t>(0xFF << (7 - ((inTo - 1) & 7)));
    auto apply = [&](uint64_t inByte, uint8_t inMask) {
        if (inValue) ioRow[inByte] |= inMask;
        else ioRow[inByte] &= static_cast<uint8_t>(~inMask);
    };
    if (first == last) {
        apply(first, head & tail);
        return;
    }
    apply(first++, head);
    if (last > first) std::memset(ioRow + first, inValue ? 0xFF : 0x00, last - first);
    apply(last, tail);
}

}  // namespace

FaxDecoder::FaxDecoder(FaxByteSource& inSource, const FaxParams& inParams) : mSource(inSource), mParams(inParams) {
    reset();
}

void FaxDecoder::reset() {
    mReference.assign(2, mParams.columns);
    mChanges.clear();
    mNextRowIs2D = false;
    mRowCount = 0;
    mEnded = false;
    mStarted = false;
    mErrorText.clear();
}

uint32_t FaxDecoder::peek(int inBits) {
    const size_t need = (mBit + static_cast<size_t>(inBits) + 7) >> 3;
    while (mBytes.size() < need && !mSourceEnded) {
        const int byte = mSource.nextByte();
        if (byte < 0) mSourceEnded = true;
        else mBytes.push_back(static_cast<uint8_t>(byte));
    }
    const size_t at = mBit >> 3;
    uint32_t value = 0;
    for (size_t i = at; i < at + 4; ++i) value = (value << 8) | (i < mBytes.size() ? mBytes[i] : 0);
    return (value << (mBit & 7)) >> (32 - inBits);
}

bool FaxDecoder::consume(int inBits) {
    mBit += static_cast<size_t>(inBits);
    return mBit <= mBytes.size() * 8;
}

bool FaxDecoder::exhausted() {
    peek(1);
    return mBit >= mBytes.size() * 8;
}

int FaxDecoder::readBit() {
    if (exhausted()) return -1;
    const int bit = static_cast<int>(peek(1));
    ++mBit;
    return bit;
}

void FaxDecoder::dropUsedBytes() {
    const size_t used = mBit >> 3;
    mBytes.erase(mBytes.begin(), mBytes.begin() + static_cast<std::ptrdiff_t>(used));
    mDropped += used;
    mBit &= 7;
    mRowStart = kNoRowStart;
}

int FaxDecoder::scanToOne(int inZeros, bool inRestart) {
    int zeros = inZeros;
    for (;;) {
        if (mBit >= kDropBits) dropUsedBytes();
        const int bit = readBit();
        if (bit < 0) return -1;
        if (bit == 0) {
            zeros = std::min(zeros + 1, 12);
            continue;
        }
        if (zeros >= 11) return 1;
        if (!inRestart) return 0;
        zeros = 0;
    }
}

bool FaxDecoder::syncOnEOL() {
    return scanToOne(0, true) == 1;
}

bool FaxDecoder::skipEndOfBlock() {
    if (peek(24) != 0x001001) return false;
    consume(24);
    return true;
}

void FaxDecoder::note(const char* inWhat) {
    if (mErrorText.size() >= kMaxErrorText) return;
    char line[96];
    std::snprintf(line, sizeof line, "FaxDecode: %s at scanline %d\n", inWhat, static_cast<int>(mRowCount));
    mErrorText += line;
}

void FaxDecoder::addChange(int64_t inPos) {
    if (inPos >= mParams.columns) return;
    const uint32_t pos = static_cast<uint32_t>(inPos);
    if (!mChanges.empty() && mChanges.back() == pos) mChanges.pop_back();  // a run of no pixels
    else mChanges.push_back(pos);
}

int64_t FaxDecoder::readRun(int inColour) {
    const FaxCode* table = inColour ? FaxBlackCodes() : FaxWhiteCodes();
    int64_t run = 0;
    for (;;) {
        if (mCodesLeft == 0) return kRunBad;
        --mCodesLeft;
        const FaxCode code = table[peek(kFaxRunLookupBits)];
        if (code.value == kFaxZeros) {
            const int found = scanToOne(0, false);
            return found < 0 ? kRunEnd : found ? kRunEOL : kRunBad;
        }
        if (code.length == 0) return kRunBad;
        if (!consume(code.length)) return kRunEnd;
        run += code.value;
        if (code.value < 64) return run;
    }
}

FaxDecoder::RowEnd FaxDecoder::fromRun(int64_t inRun, bool inBegun) {
    if (inRun == kRunEOL) return inBegun ? RowEnd::AtEOL : RowEnd::EOLFirst;
    if (inRun == kRunEnd) return RowEnd::EndOfData;
    return RowEnd::BadCode;
}

FaxDecoder::RowEnd FaxDecoder::decode1D() {
    const int64_t width = mParams.columns;
    int64_t a0 = 0;
    int colour = 0;
    while (a0 < width) {
        const int64_t run = readRun(colour);
        if (run < 0) return fromRun(run, mRowBegun);
        mRowBegun = true;
        a0 = std::min(a0 + run, width);
        addChange(a0);
        colour ^= 1;
    }
    return RowEnd::Complete;
}

FaxDecoder::RowEnd FaxDecoder::decode2D() {
    const int64_t width = mParams.columns;
    int64_t a0 = -1;
    int colour = 0;
    size_t refIndex = 0;
    while (a0 < width) {
        // b1: the first changing element of the reference row right of a0 that turns to the other colour
        // (elements at even indexes turn black); b2: the next one.
        while (refIndex > 0 && mReference[refIndex - 1] > a0) --refIndex;
        while ((mReference[refIndex] <= a0 || (refIndex & 1) != static_cast<size_t>(colour)) &&
               refIndex + 1 < mReference.size())
            ++refIndex;
        const int64_t b1 = mReference[refIndex];
        const int64_t b2 = refIndex + 1 < mReference.size() ? mReference[refIndex + 1] : width;

        if (mCodesLeft == 0) return RowEnd::BadCode;
        --mCodesLeft;
        const FaxCode mode = FaxModeCodes()[peek(kFaxModeLookupBits)];
        if (mode.value == kFaxZeros) {
            const int found = scanToOne(0, false);
            if (found < 0) return RowEnd::EndOfData;
            if (found == 0) return RowEnd::BadCode;
            return mRowBegun ? RowEnd::AtEOL : RowEnd::EOLFirst;
        }
        if (mode.length == 0) return RowEnd::BadCode;
        if (!consume(mode.length)) return RowEnd::EndOfData;
        mRowBegun = true;
        switch (mode.value) {
        case kFaxPass:
            a0 = b2;
            break;
        case kFaxHorizontal: {
            const int64_t start = std::max<int64_t>(a0, 0);
            const int64_t run1 = readRun(colour);
            if (run1 < 0) return fromRun(run1, true);
            const int64_t run2 = readRun(colour ^ 1);
            if (run2 < 0) return fromRun(run2, true);
            const int64_t a1 = std::min(start + run1, width);
            a0 = std::min(a1 + run2, width);
            addChange(a1);
            addChange(a0);
            break;
        }
        case kFaxUncompressed: {
            const RowEnd end = decodeUncompressed(a0, colour);
            if (end != RowEnd::Complete) return end;
            break;
        }
        default: {
            static constexpr int kOffsets[] = {0, 1, 2, 3, -1, -2, -3};
            const int64_t a1 = b1 + kOffsets[mode.value - kFaxV0];
            if (a1 < 0 || a1 > width || a1 < a0) return RowEnd::BadCode;
            addChange(a1);
            a0 = a1;
            colour ^= 1;
        }
        }
    }
    return RowEnd::Complete;
}

FaxDecoder::RowEnd FaxDecoder::decodeUncompressed(int64_t& ioA0, int& ioColour) {
    const int64_t width = mParams.columns;
    int64_t pos = std::max<int64_t>(ioA0, 0);
    // Pixels of a colour from pos on; mChanges' parity is the colour at its end.
    auto paint = [&](int64_t inCount, int inColour) {
        if (inCount <= 0 || pos >= width) return;
        if ((mChanges.size() & 1) != static_cast<size_t>(inColour)) addChange(pos);
        pos = std::min(pos + inCount, width);
    };
    for (;;) {
        if (mCodesLeft == 0) return RowEnd::BadCode;
        --mCodesLeft;
        const uint32_t bits = peek(12);
        const int zeros = bits == 0 ? 12 : std::countl_zero(bits) - 20;
        if (zeros >= 11) return RowEnd::BadCode;
        if (!consume(zeros + 1)) return RowEnd::EndOfData;
        if (zeros <= 4) {  // zeros white pixels, then one black
            paint(zeros, 0);
            paint(1, 1);
        } else if (zeros == 5) {  // five white pixels
            paint(5, 0);
        } else {  // exit: zeros - 6 white pixels, then the tag bit gives the colour of the next run
            paint(zeros - 6, 0);
            const int tag = readBit();
            if (tag < 0) return RowEnd::EndOfData;
            if (pos < width && (mChanges.size() & 1) != static_cast<size_t>(tag)) addChange(pos);
            ioColour = tag;
            ioA0 = pos;
            return RowEnd::Complete;
        }
    }
}

bool FaxDecoder::readTagAfterEOL() {
    if (mParams.K <= 0) return true;
    const int tag = readBit();
    mNextRowIs2D = tag == 0;
    return tag >= 0;
}

FaxDecoder::RowEnd FaxDecoder::decodeCoded() {
    mChanges.clear();
    mRowBegun = false;
    mCodesLeft = 4 * static_cast<uint64_t>(mParams.columns) + 64;
    return mParams.K < 0 || (mParams.K > 0 && mNextRowIs2D) ? decode2D() : decode1D();
}

int FaxDecoder::finish() {
    mEnded = true;
    return kEnd;
}

int FaxDecoder::decodeRow(uint8_t* outRow) {
    if (mEnded || (mParams.rows > 0 && mRowCount >= mParams.rows)) return kEnd;
    if (!mStarted) {
        mStarted = true;
        if (mParams.has(FaxParams::kEndOfLine) && !(syncOnEOL() && readTagAfterEOL())) return finish();
    }
    if (mParams.columns == 0) {
        ++mRowCount;
        return kRow;
    }
    if (mBit >= kDropBits) dropUsedBytes();
    mRowStart = mBit;
    const uint64_t theStart = 8 * mDropped + mBit;
    const bool twoD = mParams.K < 0 || mNextRowIs2D;
    RowEnd end = decodeCoded();
    if (!twoD) {
        // A damaged row is decoded once more from the next EOL on; so is a row after an EOL that
        // EndOfLine did not announce. An EOL where a row should begin ends the block.
        if (end == RowEnd::BadCode) {
            note("Bad code word");
            if (mRowStart != kNoRowStart) mBit = mRowStart;
            if (!syncOnEOL() || !readTagAfterEOL()) return finish();
            end = decodeCoded();
        } else if (end == RowEnd::EOLFirst && !mParams.has(FaxParams::kEndOfLine)) {
            if (!readTagAfterEOL()) return finish();
            end = decodeCoded();
        }
        if (end == RowEnd::EOLFirst && mParams.has(FaxParams::kEndOfBlock)) return finish();
    } else if (end == RowEnd::AtEOL || end == RowEnd::EOLFirst) {
        // Two EOLs in a row (the second where a row should begin) end the block.
        if (end == RowEnd::EOLFirst && mParams.has(FaxParams::kEndOfBlock)) {
            if (peek(12) == 1) consume(12);
            return finish();
        }
        if (mParams.has(FaxParams::kEndOfLine)) {
            note("Premature EOL");
        } else if (mParams.has(FaxParams::kEndOfBlock)) {
            if (peek(12) == 1) consume(12);  // the second EOL of an end-of-block code
            return finish();
        } else {
            note("Bad 2D code word");
        }
    } else if (end == RowEnd::BadCode) {
        note("Bad 2D code word");
    }
    // A row that read nothing (a code that is none where it begins) steps past a bit: every row
    // takes some of the data, so damaged data cannot make rows without end.
    if (end != RowEnd::EndOfData && 8 * mDropped + mBit == theStart && !consume(1)) end = RowEnd::EndOfData;
    if (end == RowEnd::EndOfData) {
        if (mRowBegun) note("Premature EOF");
        return finish();
    }

    if (end != RowEnd::AtEOL && end != RowEnd::EOLFirst) {
        // With EOLs, fill bits before each EOL align the rows; the EOL search reads past them.
        if (mParams.has(FaxParams::kEncodedByteAlign) && !mParams.has(FaxParams::kEndOfLine)) alignToByte();
        if (mParams.has(FaxParams::kEndOfLine) && !syncOnEOL()) mEnded = true;
    }
    if (!mEnded && mParams.K > 0) {
        if (mParams.has(FaxParams::kEndOfLine) || end == RowEnd::AtEOL || end == RowEnd::EOLFirst) {
            if (!readTagAfterEOL()) mEnded = true;
        } else {
            // Without EOLs there are no tag bits: every K-th row is one-dimensional.
            mNextRowIs2D = (mRowCount + 1) % mParams.K != 0;
        }
    }
    if (mParams.K != 0) {
        mReference = mChanges;
        mReference.push_back(mParams.columns);
        mReference.push_back(mParams.columns);
    }
    renderRow(outRow);
    ++mRowCount;
    return kRow;
}

void FaxDecoder::renderRow(uint8_t* outRow) const {
    // Decoded black pixels are 1 bits; the delivered row is inverted unless BlackIs1.
    const bool black = mParams.has(FaxParams::kBlackIs1);
    std::memset(outRow, black ? 0x00 : 0xFF, rowBytes());
    for (size_t i = 0; i < mChanges.size(); i += 2) {
        const uint64_t to = i + 1 < mChanges.size() ? mChanges[i + 1] : mParams.columns;
        FillBits(outRow, mChanges[i], to, black);
    }
}
