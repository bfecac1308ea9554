/*
 * Builds the four-byte colour definition and answers questions about colour spaces from constant
 * tables. The forms that take only a space look up its standard count first; count and mask are
 * then derived from the same number, so they agree. The tables are indexed directly by enumeration
 * value or by count, so their order must follow the enumerations, and the lookup functions check
 * the range before indexing.
 */
#include "pssrc/pixel/ClrDef.h"

#include <cmath>

namespace {

// Equal to CS_None, which therefore fails the range checks and gets count 0 and type CST_None. A
// space added before it needs an entry in both 17-entry tables.
constexpr int kSpaceCount = 17;  // CS_DeviceGray .. CS_ICCBased

// Standard component counts by ClrSpace 0..16.
constexpr int kNumComp[kSpaceCount] = {1, 3, 4, 3, 3, 1, 1, 3, 3, 3, 4, 3, 1, 1, 32, 1, 1};

// A count byte holds 0..255; larger or negative counts are kept at the nearest end, never wrapped.
uint8_t countByte(int inCount) {
    return static_cast<uint8_t>(inCount < 0 ? 0 : inCount > 255 ? 255 : inCount);
}

}  // namespace

const int32_t ClrDef::m_frompt[7] = {CS_DeviceGray, CS_DeviceGray, CS_DeviceRGB, CS_DeviceRGB,
                                     CS_DeviceRGB,  CS_DeviceCMYK, CS_Lab};
const int32_t ClrDef::m_subtractive =
    (1 << CS_DeviceCMYK) | (1 << CS_Separation) | (1 << CS_DeviceN);
// Indexed by count less one; two components have no device space.
const int32_t ClrDef::m_devClrType[5] = {CS_DeviceGray, CS_None, CS_DeviceRGB, CS_DeviceCMYK,
                                         CS_DeviceGray};
const int32_t ClrDef::m_typecomp[17] = {
    CST_Device,   CST_Device,   CST_Device,   CST_CIEBased,   CST_Device,     CST_CIEBased,
    CST_CIEBased, CST_CIEBased, CST_CIEBased, CST_CIEBased,   CST_CIEBased,   CST_CIEBased,
    CST_Indexed,  CST_Separation, CST_Separation, CST_Pattern, CST_CIEBased};

ClrDef::ClrDef(int inSpace, int inCount)
    : mSpace(static_cast<uint8_t>(inSpace)), mCount(countByte(inCount)), mFlags(0),
      mMask(maskFor(inCount)) {}

// DeviceN gets count 32 and mask 0xFF, since the mask covers only the first eight components.
ClrDef::ClrDef(int inSpace) : ClrDef(inSpace, numcomp(static_cast<ClrSpace>(inSpace))) {}

void ClrDef::def(ClrSpace inSpace) { *this = ClrDef(inSpace); }

void ClrDef::def(ClrSpace inSpace, int inCount) {
    mSpace = static_cast<uint8_t>(inSpace);
    mCount = countByte(inCount);
    mMask = maskFor(inCount);
}

void ClrDef::def(ClrSpace inSpace, int inCount, int inFlags) {
    def(inSpace, inCount);
    mFlags = static_cast<uint8_t>(inFlags);
}

// The space byte can hold up to 255, and shifting a 32-bit value by 32 or more is undefined, hence
// the test before the shift.
int ClrDef::subtractive() const { return mSpace < 32 && (m_subtractive & (1 << mSpace)) ? 1 : 0; }

void ClrDef::setOVP(int inOn) {
    mFlags = static_cast<uint8_t>(inOn ? mFlags | kOverprint : mFlags & ~kOverprint);
}

int ClrDef::numcomp(ClrSpace inSpace) {
    return inSpace >= 0 && inSpace < kSpaceCount ? kNumComp[inSpace] : 0;
}

ClrSpaceType ClrDef::whattype(ClrSpace inSpace) {
    return inSpace >= 0 && inSpace < kSpaceCount ? static_cast<ClrSpaceType>(m_typecomp[inSpace])
                                                 : CST_None;
}

ClrSpace ClrDef::fromPicType(QPS_PicType inType) {
    return inType >= 0 && inType < 7 ? static_cast<ClrSpace>(m_frompt[inType]) : CS_None;
}

ClrSpace ClrDef::devClrType(int inCount) {
    return inCount >= 1 && inCount <= 4 ? static_cast<ClrSpace>(m_devClrType[inCount - 1]) : CS_None;
}

ClrSpace ClrDef::userClrType(int inCount) { return devClrType(inCount); }

void ClrDef::defaultDecode(int inBits, int inCount, double* outRanges) const {
    static constexpr double kLab[6] = {0, 100, -128, 128, -128, 128};
    for (int i = 0; i < inCount; ++i) {
        double theLow = 0;
        double theHigh = 1;
        // The limit on i keeps the index inside the six numbers of kLab; a fourth pair falls back
        // to (0, 1).
        if (mSpace == CS_Lab && i < 3) {
            theLow = kLab[2 * i];
            theHigh = kLab[2 * i + 1];
        } else if (mSpace == CS_Indexed) {
            // Eight bits give 255, so an index sample decodes to itself instead of being scaled to
            // 0..1.
            theHigh = std::ldexp(1.0, inBits) - 1;  // in doubles: no shift past the word
        }
        outRanges[2 * i] = theLow;
        outRanges[2 * i + 1] = theHigh;
    }
}
