// 8-bit rows: alpha 0..128 (128 is full coverage) and components 0..255. ScanAl8 carries the alpha
// plane; ScanAlClr8 adds up to 32 component planes of width bytes each, after the alpha plane in the
// block. The interpreter hands its rendered rows to the host as ScanAlClr8. Memory and copies as
// ScanB.h says; what every row shares is in ScanAlOf.h and ScanAlClrOf.h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "pssrc/base/PSCEExport.h"
#include "pssrc/pixel/ClrDef.h"
#include "pssrc/pixel/ScanAlClrOf.h"
#include "pssrc/pixel/ScanAlOf.h"
#include "pssrc/pixel/ScanB.h"

class ClrBlend;
class ClrComp;
class ScanAlBW;
class ScanAl16;

// The fields of an 8-bit row (see ScanAlOf.h).
struct QPS_EXPORT ScanAl8Layout : ScanB {
    using Sample = uint8_t;
    static constexpr bool kCopySharesAlpha = false;
    static constexpr bool kCopySharesComponents = false;

    uint8_t* mData;  // the alpha plane, 0..128; the start of the block

    explicit ScanAl8Layout(int inWidth) : ScanB(inWidth), mData(nullptr) {}
    static constexpr std::array<uint8_t* ScanAl8Layout::*, 1> alphaPlanes() { return {&ScanAl8Layout::mData}; }
    size_t planeBytes() const { return columns(); }
};

class QPS_EXPORT ScanAl8 : public ScanAlOf<ScanAl8Layout> {
public:
    using ScanAlOf::ScanAlOf;

    // Over first..last: the blend's alpha8.
    void setalpha(const ClrBlend& inBlend);
    // Over first..last: the high byte of inSource's second alpha plane.
    void setalpha(const ScanAl16* inSource);
    // Over first..last: inValue where inSource's bit is set, else 0.
    void setalpha(const ScanAlBW* inSource, int inValue);
};

class QPS_EXPORT ScanAlClr8 : public ScanAlClrOf<ScanAl8> {
public:
    using ScanAlClrOf::ScanAlClrOf;

    // The definition of inColour, alpha from its blend, then setcoloronly.
    void setcolor(const ClrComp& inColour);
    // The definition of inColour; each of count planes over first..last is the component x 255,
    // truncated into 0..255.
    void setcoloronly(const ClrComp& inColour);
    // Takes inSource's y, range and width and copies the alpha and inSource's count planes over its
    // first..last; the definition is not copied. 0, with nothing changed, when this row's width is
    // below inSource's last + 1, inSource's first is negative, or this row has fewer planes than
    // inSource's count.
    int copy(const ScanAlClr8& inSource);
    // Reverses columns first..last in the alpha and every component plane.
    void reverse();
    // DeviceCMYK only: planes 0..2 become 255 - min(255, c + k); the definition becomes DeviceRGB.
    // Like rgb2cmyk, nothing happens when the row has no fourth plane.
    void cmyk2rgb();
    // DeviceRGB only: planes 0..2 become 255 - value and plane 3 becomes 0; the definition becomes
    // DeviceCMYK.
    void rgb2cmyk();
};
