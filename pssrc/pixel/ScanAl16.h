// 16-bit rows: three alpha planes 0..0x8000 (0x8000 is full) and components 0..0xFFFF. The alpha
// planes are the shape, the first alpha (group alpha: what was painted into a group itself) and the
// second alpha (total alpha: everything composited so far); filling from a blend puts the shape into
// the shape plane and shape x opacity into both alpha planes. In the block they lie shape, first,
// second (2 x width bytes each), then ScanAlClr16's component planes. Memory and copies as ScanB.h
// says; what every row shares is in ScanAlOf.h and ScanAlClrOf.h. Conversions into 16 bits clamp to
// the scale; nothing wraps.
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
class ScanAl8;
class ScanAlD;
class ScanAlClr8;
class ScanAlClrD;

// The fields of a 16-bit row (see ScanAlOf.h): declared second alpha, first alpha, shape; the block
// holds them shape, first alpha, second alpha.
struct QPS_EXPORT ScanAl16Layout : ScanB {
    using Sample = uint16_t;
    static constexpr bool kCopySharesAlpha = false;
    static constexpr bool kCopySharesComponents = false;

    uint16_t* mAlpha2;  // second alpha plane (total alpha)
    uint16_t* mAlpha1;  // first alpha plane (group alpha)
    uint16_t* mShape;   // shape plane; the start of the block

    explicit ScanAl16Layout(int inWidth) : ScanB(inWidth), mAlpha2(nullptr), mAlpha1(nullptr), mShape(nullptr) {}
    static constexpr std::array<uint16_t* ScanAl16Layout::*, 3> alphaPlanes() {
        return {&ScanAl16Layout::mShape, &ScanAl16Layout::mAlpha1, &ScanAl16Layout::mAlpha2};
    }
    size_t planeBytes() const { return 2 * columns(); }
};

class QPS_EXPORT ScanAl16 : public ScanAlOf<ScanAl16Layout> {
public:
    using ScanAlOf::ScanAlOf;

    // Over first..last: shape plane the blend's shape16, both alpha planes its alpha16.
    void setalpha(const ClrBlend& inBlend);
    // Over inSource's first..last: all three planes inSource's alpha << 8.
    void setalpha(const ScanAl8* inSource);
    // Over first..last: the three planes copied.
    void setalpha(const ScanAl16* inSource);
    // Over first..last: each plane inSource's value x 32768 truncated, clamped to 0..0x8000.
    void setalpha(const ScanAlD* inSource);
};

class QPS_EXPORT ScanAlClr16 : public ScanAlClrOf<ScanAl16> {
public:
    using ScanAlClrOf::ScanAlClrOf;

    using ScanAl16::setalpha;
    // The definition of inColour, alpha from its blend, then setcoloronly.
    void setcolor(const ClrComp& inColour);
    // This row's count planes over first..last = inSource's byte x 257 (definition kept); then
    // the alpha planes from inSource's alpha << 8 over inSource's first..last.
    void setcolor(const ScanAlClr8* inSource);
    // setalpha from inSource, then setcoloronly.
    void setcolor(const ScanAlClr16* inSource);
    void setcolor(const ScanAlClrD* inSource);
    // The definition of inColour; each of count planes over first..last is the component
    // x 65535 + 0.5 truncated, clamped to 0..0xFFFF.
    void setcoloronly(const ClrComp& inColour);
    // inSource's definition; its count planes copied over first..last.
    void setcoloronly(const ScanAlClr16* inSource);
    // inSource's definition; its values x 65535 truncated, clamped to 0..0xFFFF, over first..last.
    void setcoloronly(const ScanAlClrD* inSource);
    // Count planes over first..last become 0xFFFF - value.
    void invertclr();
    // outRow takes this definition, this row's alpha planes (over outRow's first..last) and the
    // inverted components (over this row's first..last).
    void invertclr(ScanAlClr16* outRow) const;
    // DeviceCMYK only: planes 0..2 become 0xFFFF - min(0xFFFF, c + k), the k plane stays; the
    // definition becomes DeviceRGB.
    void cmyk2rgb();
    // DeviceRGB only: planes 0..2 become 0xFFFF - value, plane 3 becomes 0; the definition becomes
    // DeviceCMYK. Nothing happens when the target has no fourth plane.
    void rgb2cmyk();
    void rgb2cmyk(ScanAlClr16* outRow) const;
    // Reverses columns first..last in the three alpha planes and every component plane.
    void reverse();
};
