// Double rows: three alpha planes 0..1 and components 0..1. The alpha planes are declared and laid
// out shape, first alpha (group alpha), second alpha (total alpha), 8 x width bytes each, then
// ScanAlClrD's component planes. Memory and copies as ScanB.h says; what every row shares is in
// ScanAlOf.h and ScanAlClrOf.h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "pssrc/base/PSCEExport.h"
#include "pssrc/pixel/ClrDef.h"
#include "pssrc/pixel/ScanAlClrOf.h"
#include "pssrc/pixel/ScanAlOf.h"
#include "pssrc/pixel/ScanB.h"

class ClrComp;
class ScanAl8;
class ScanAl16;
class ScanAlClr8;
class ScanAlClr16;

// The fields of a double row (see ScanAlOf.h), declared and laid out shape, first alpha, second alpha.
// A copy of its colour row shares the source's component planes.
struct QPS_EXPORT ScanAlDLayout : ScanB {
    using Sample = double;
    static constexpr bool kCopySharesAlpha = false;
    static constexpr bool kCopySharesComponents = true;

    double* mShape;   // shape plane; the start of the block
    double* mAlpha1;  // first alpha plane (group alpha)
    double* mAlpha2;  // second alpha plane (total alpha)

    explicit ScanAlDLayout(int inWidth) : ScanB(inWidth), mShape(nullptr), mAlpha1(nullptr), mAlpha2(nullptr) {}
    static constexpr std::array<double* ScanAlDLayout::*, 3> alphaPlanes() {
        return {&ScanAlDLayout::mShape, &ScanAlDLayout::mAlpha1, &ScanAlDLayout::mAlpha2};
    }
    size_t planeBytes() const { return 8 * columns(); }
};

class QPS_EXPORT ScanAlD : public ScanAlOf<ScanAlDLayout> {
public:
    using ScanAlOf::ScanAlOf;

    // Over first..last: shape plane the colour's shape, both alpha planes shape x opacity.
    void setalpha(const ClrComp& inColour);
    // Over inSource's first..last: all three planes inSource's alpha / 128.
    void setalpha(const ScanAl8* inSource);
    // Over first..last: each plane inSource's value / 32768.
    void setalpha(const ScanAl16* inSource);
    // Over first..last: the three planes copied.
    void setalpha(const ScanAlD* inSource);
};

class QPS_EXPORT ScanAlClrD : public ScanAlClrOf<ScanAlD> {
public:
    using ScanAlClrOf::ScanAlClrOf;

    // Width and definition only.
    void init(const ClrDef& inDef, int inWidth);
    // (count + 3) x width x 8, count at most 32; 0 for a negative width.
    static size_t reqbytes(int inCount, int inWidth);
    using ScanAlClrOf::reqbytes;

    using ScanAlD::setalpha;
    // setcoloronly, then the alpha planes from the colour's blend.
    void setcolor(const ClrComp& inColour);
    // inSource's definition; count planes over first..last = inSource's byte / 255; then the alpha
    // planes from inSource's alpha over inSource's first..last.
    void setcolor(const ScanAlClr8* inSource);
    // setcoloronly, then setalpha, from inSource.
    void setcolor(const ScanAlClr16* inSource);
    void setcolor(const ScanAlClrD* inSource);
    // The definition of inColour; each of count planes over first..last is the component.
    void setcoloronly(const ClrComp& inColour);
    // inSource's definition; its values / 65535 over first..last.
    void setcoloronly(const ScanAlClr16* inSource);
    // inSource's definition; its planes copied over first..last.
    void setcoloronly(const ScanAlClrD* inSource);
    // Count planes over first..last become 1 - value.
    void invertclr();
    // DeviceCMYK only: planes 0..2 become 1 - min(1, c + k) and the k plane 0; the definition
    // becomes DeviceRGB.
    void cmyk2rgb();
};
