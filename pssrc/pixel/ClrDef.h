// The colour definition: which colour space, how many components, overprint and paint mask, in four
// bytes. A value type that owns nothing; its layout is shared with the graphics library.
#pragma once

#include <cstdint>

#include "pssrc/base/PSCEExport.h"
#include "pssrc/pixel/QPSPicType.h"

// Component planes of a row and components of a colour value: never more than this.
inline constexpr int kMaxClrComps = 32;

// Colour spaces; the values are stored as bytes.
enum ClrSpace : int32_t {
    CS_DeviceGray = 0,
    CS_DeviceRGB = 1,
    CS_DeviceCMYK = 2,
    CS_Lab = 3,
    CS_DevRGB3 = 4,       // three-component device space without a PostScript name
    CS_CIEBasedA = 5,
    CS_CalGray = 6,
    CS_CalRGB = 7,
    CS_CIEBasedABC = 8,
    CS_CIEBasedDEF = 9,
    CS_CIEBasedDEFG = 10,
    CS_CIE3 = 11,         // three-component CIE-based space without a PostScript name
    CS_Indexed = 12,
    CS_Separation = 13,
    CS_DeviceN = 14,
    CS_Pattern = 15,
    CS_ICCBased = 16,
    CS_None = 17,         // no space, or one not recognised
};

// The family of a colour space (ClrDef::whattype).
enum ClrSpaceType : int32_t {
    CST_None = -1,        // CS_None and values outside the table
    CST_Device = 0,
    CST_CIEBased = 1,
    CST_Indexed = 2,
    CST_Separation = 3,   // Separation and DeviceN
    CST_Pattern = 5,
};

class QPS_EXPORT ClrDef {
public:
    static constexpr uint8_t kOverprint = 2;  // the flags bit of overprint

    uint8_t mSpace;  // a ClrSpace
    uint8_t mCount;  // component count
    uint8_t mFlags;  // kOverprint; the other bits are 0
    uint8_t mMask;   // bit i set when component i is painted: 2^count - 1 kept to eight bits

    // All four bytes 0.
    ClrDef() : mSpace(0), mCount(0), mFlags(0), mMask(0) {}
    ClrDef(int inSpace, int inCount);
    // The space with its standard component count.
    explicit ClrDef(int inSpace);

    void def(ClrSpace inSpace);                          // standard count, flags 0
    void def(ClrSpace inSpace, int inCount);             // flags kept
    void def(ClrSpace inSpace, int inCount, int inFlags);
    void def(const ClrDef& inOther) { *this = inOther; }

    ClrSpace space() const { return static_cast<ClrSpace>(mSpace); }
    int ncomp() const { return mCount; }
    // Nonzero for DeviceCMYK, Separation and DeviceN.
    int subtractive() const;
    void setOVP(int inOn);
    int getOVP() const { return mFlags & kOverprint; }
    // Nonzero when component inIndex is painted (components 8 and above never are).
    int paint(int inIndex) const { return inIndex >= 0 && inIndex < 8 ? mMask & (1 << inIndex) : 0; }

    // Same space and same count; flags and mask are not compared.
    bool operator==(const ClrDef& inOther) const {
        return mSpace == inOther.mSpace && mCount == inOther.mCount;
    }
    bool operator!=(const ClrDef& inOther) const { return !(*this == inOther); }

    // Standard component count of a space; 0 for CS_None and unknown values.
    static int numcomp(ClrSpace inSpace);
    static ClrSpaceType whattype(ClrSpace inSpace);
    // The colour space of a delivery picture type; CS_None for QPS_PT_Unset and unknown values.
    static ClrSpace fromPicType(QPS_PicType inType);
    // The device space of a component count: 1 gray, 3 RGB, 4 CMYK, anything else CS_None.
    static ClrSpace devClrType(int inCount);
    static ClrSpace userClrType(int inCount);
    // The default decode ranges as inCount (min, max) pairs into outRanges (2 * inCount doubles):
    // Lab (0 100) (-128 128) (-128 128), CS_CIE3 (0 1) x 3, Indexed (0, 2^inBits - 1), else (0 1);
    // pairs beyond a space's own list are (0 1).
    void defaultDecode(int inBits, int inCount, double* outRanges) const;

    // The mask that a count gives: 2^count - 1 kept to eight bits.
    static uint8_t maskFor(int inCount) {
        return inCount <= 0 ? 0 : inCount >= 8 ? 0xFF : static_cast<uint8_t>((1 << inCount) - 1);
    }

    static const int32_t m_frompt[7];       // ClrSpace by QPS_PicType 0..6
    static const int32_t m_subtractive;     // subtractive spaces by bit number
    static const int32_t m_devClrType[5];   // device space by component count 1..4
    static const int32_t m_typecomp[17];    // ClrSpaceType by ClrSpace 0..16
};

static_assert(sizeof(ClrDef) == 4, "ClrDef is four packed bytes");
