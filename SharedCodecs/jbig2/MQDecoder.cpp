/*
 * Decodes adaptive arithmetic-coded bits and builds integers and symbol IDs from them. InitDecoder
 * has to load the registers first; Decode then splits the interval mA, compares the upper half of
 * mC with the estimate, updates the caller's context and draws bytes through ByteIn when mCT
 * reaches zero. DecodeInteger and DecodeIAID call Decode bit by bit, letting the bits read so far
 * choose the next context.
 */
#include "SharedCodecs/jbig2/MQDecoder.h"

namespace {

// qe is the size of the less probable part of the interval; nmps and nlps are the rows to move to,
// and switchMps flips which bit value counts as more probable.
struct QeEntry {
    uint16_t qe;
    uint8_t nmps;
    uint8_t nlps;
    uint8_t switchMps;
};

// Probability estimates and state transitions of the MQ coder, 47 states.
constexpr QeEntry kQeTable[47] = {
    {0x5601, 1, 1, 1},   {0x3401, 2, 6, 0},   {0x1801, 3, 9, 0},   {0x0AC1, 4, 12, 0},
    {0x0521, 5, 29, 0},  {0x0221, 38, 33, 0}, {0x5601, 7, 6, 1},   {0x5401, 8, 14, 0},
    {0x4801, 9, 14, 0},  {0x3801, 10, 14, 0}, {0x3001, 11, 17, 0}, {0x2401, 12, 18, 0},
    {0x1C01, 13, 20, 0}, {0x1601, 29, 21, 0}, {0x5601, 15, 14, 1}, {0x5401, 16, 14, 0},
    {0x5101, 17, 15, 0}, {0x4801, 18, 16, 0}, {0x3801, 19, 17, 0}, {0x3401, 20, 18, 0},
    {0x3001, 21, 19, 0}, {0x2801, 22, 19, 0}, {0x2401, 23, 20, 0}, {0x2201, 24, 21, 0},
    {0x1C01, 25, 22, 0}, {0x1801, 26, 23, 0}, {0x1601, 27, 24, 0}, {0x1401, 28, 25, 0},
    {0x1201, 29, 26, 0}, {0x1101, 30, 27, 0}, {0x0AC1, 31, 28, 0}, {0x09C1, 32, 29, 0},
    {0x08A1, 33, 30, 0}, {0x0521, 34, 31, 0}, {0x0441, 35, 32, 0}, {0x02A1, 36, 33, 0},
    {0x0221, 37, 34, 0}, {0x0141, 38, 35, 0}, {0x0111, 39, 36, 0}, {0x0085, 40, 37, 0},
    {0x0049, 41, 38, 0}, {0x0025, 42, 39, 0}, {0x0015, 43, 40, 0}, {0x0009, 44, 41, 0},
    {0x0005, 45, 42, 0}, {0x0001, 45, 43, 0}, {0x5601, 46, 46, 0},
};

}  // namespace

void MQDecoder::InitDecoder(const JBIG2Data& inData) {
    mBytes = inData.Current();
    mSize = inData.Remaining();
    mPos = 0;
    mC = static_cast<uint32_t>(ByteAt(0)) << 16;
    ByteIn();
    // ByteIn left 8 or 7 bits to consume; this shift leaves 1 or 0, and at 0 the first
    // renormalisation fetches a byte at once.
    mC <<= 7;
    mCT -= 7;
    mA = 0x8000;
}

void MQDecoder::ByteIn() {
    if (ByteAt(mPos) == 0xFF) {
        // After 0xFF, a byte above 0x8F is a marker: mPos stays put, so later calls feed 1-bits
        // again. Positions past the span take this path too.
        if (ByteAt(mPos + 1) > 0x8F) {
            mC += 0xFF00;
            mCT = 8;
        } else {
            ++mPos;
            mC += static_cast<uint32_t>(ByteAt(mPos)) << 9;
            mCT = 7;
        }
    } else {
        ++mPos;
        mC += static_cast<uint32_t>(ByteAt(mPos)) << 8;
        mCT = 8;
    }
}

int MQDecoder::Decode(MQContext& ioContext) {
    int index = ioContext >> 1;
    int mps = ioContext & 1;
    if (index > 46) index = 46;  // a context can only hold states the table reaches
    const QeEntry& entry = kQeTable[index];
    int bit;
    mA -= entry.qe;
    if ((mC >> 16) < entry.qe) {
        // LPS exchange
        if (mA < entry.qe) {
            // The parts swap roles when the remainder is the smaller: mA 0x8000 less qe 0x5601
            // leaves 0x29FF, so the lower part yields the more probable bit.
            bit = mps;
            index = entry.nmps;
        } else {
            bit = 1 - mps;
            if (entry.switchMps) mps = 1 - mps;
            index = entry.nlps;
        }
        mA = entry.qe;
    } else {
        mC -= static_cast<uint32_t>(entry.qe) << 16;
        if (mA & 0x8000) return mps;
        // MPS exchange
        if (mA < entry.qe) {
            bit = 1 - mps;
            if (entry.switchMps) mps = 1 - mps;
            index = entry.nlps;
        } else {
            bit = mps;
            index = entry.nmps;
        }
    }
    ioContext = static_cast<MQContext>((index << 1) | mps);
    do {
        if (mCT == 0) ByteIn();
        mA <<= 1;
        mC <<= 1;
        --mCT;
    } while ((mA & 0x8000) == 0);
    return bit;
}

namespace {

struct IntegerRange {
    int bits;
    int64_t offset;
};
// Prefixes 0, 10, 110, 1110, 11110, 11111 select these.
constexpr IntegerRange kIntegerRanges[6] = {{2, 0}, {4, 4}, {6, 20}, {8, 84}, {12, 340}, {32, 4436}};

}  // namespace

bool DecodeInteger(MQDecoder& ioDecoder, MQIntegerContexts& ioContexts, int32_t& outValue) {
    uint32_t prev = 1;
    auto bit = [&]() {
        const int d = ioDecoder.Decode(ioContexts[prev]);
        // From 256 on, bit 8 stays set above the last eight bits, which keeps the index within 512
        // entries.
        prev = prev < 256 ? ((prev << 1) | d) : ((((prev << 1) | d) & 511) | 256);
        return d;
    };
    const int sign = bit();
    int range = 0;
    while (range < 5 && bit()) ++range;
    int64_t value = 0;
    // Prefix 10 selects four bits and offset 4, so the bits 0001 give 5.
    for (int i = 0; i < kIntegerRanges[range].bits; ++i) value = (value << 1) | bit();
    value += kIntegerRanges[range].offset;
    // Minus zero is the out-of-band mark; outValue is left untouched.
    if (sign && value == 0) return false;
    if (value > INT32_MAX) JBIG2Fail(kJBIG2BadData);
    outValue = static_cast<int32_t>(sign ? -value : value);
    return true;
}

uint32_t DecodeIAID(MQDecoder& ioDecoder, MQIntegerContexts& ioContexts, int inCodeLength) {
    uint32_t prev = 1;
    for (int i = 0; i < inCodeLength; ++i) prev = (prev << 1) | static_cast<uint32_t>(ioDecoder.Decode(ioContexts[prev]));
    // Removes the leading 1: for length 3, the bits 101 make prev 13, and 13 - 8 = 5.
    return prev - (1u << inCodeLength);
}
