// A colour value: its definition, up to 32 components (nominally 0..1; the first ncomp() count)
// and its blend. A value type that owns nothing. The graphics library allocates ClrComp values
// itself and builds them through the exported constructors, so the layout is part of the interface.
#pragma once

#include <cstdint>

#include "pssrc/pixel/ClrBlend.h"
#include "pssrc/pixel/ClrDef.h"
#include "pssrc/base/PSCEExport.h"

class Clr16;

class QPS_EXPORT ClrComp {
public:
    ClrDef mDef;
    double mComp[kMaxClrComps];
    ClrBlend mBlend;
    // Component masks of the device space a colour was converted into (1, 7 or 15).
    uint16_t mMask1;
    uint16_t mMask2;

    // Definition and components 0, blend (1, 1, Normal), masks 0.
    ClrComp();
    // Definition and blend copied; components 0..7 set to inValue, the others 0.
    ClrComp(ClrDef inDef, const ClrBlend& inBlend, double inValue);

    // Definition and blend only.
    void initonly(ClrDef inDef, const ClrBlend& inBlend);
    // Definition and blend, and the initial colour of the space: Separation and DeviceN all 32
    // components 1; every other space components 0..2 set to 0 and, for DeviceCMYK, component 3 to 1.
    void init(ClrDef inDef, const ClrBlend& inBlend);
    // Shape and opacity of the blend (mode kept); components 0..7 set to inValue.
    void transparent(double inValue, double inShape, double inOpacity);
    // Copies ncomp() components from inValues (eight for a count of 0 or 8, at most 32); a
    // DeviceGray value then copies component 0 into components 1, 2 and 3.
    void setcomp(const double* inValues);
    void set(const double* inValues, ClrDef inDef, const ClrBlend& inBlend);
    // Definition from inColour, components from its 16-bit values / 65535 counted as setcomp counts
    // (at most the eight it has); the blend is kept.
    void set(const Clr16& inColour);
    // Copies ncomp() components (1 to 32) into outValues; nothing for a count of 0.
    void getcomp(double* outValues) const;
    // Component inIndex (0..31) written or read; other indexes write nothing and read 0.
    void set(double inValue, int inIndex);
    double operator[](int inIndex) const;
    operator const double*() const { return mComp; }

    int ncomp() const { return mDef.ncomp(); }
    ClrSpace whatSpace() const { return mDef.space(); }

    // Same space and this value's first ncomp() components equal byte for byte; blends and the
    // other value's count are not compared.
    bool operator==(const ClrComp& inOther) const;
    bool operator!=(const ClrComp& inOther) const { return !(*this == inOther); }

    static double rgb2gray(const double* inRGB);
    static void cmyk2rgb(const double* inCMYK, double* outRGB);
    static double cmyk2gray(const double* inCMYK);
    static void hsb2rgb(const double* inHSB, double* outRGB);
    static void rgb2hsb(const double* inRGB, double* outHSB);

    // Components 0..3 from CMYK to RGB in place; the definition is kept.
    void cmyk2rgb();
    // Components 0..2 from RGB to CMYK (k 0); the definition becomes DeviceCMYK (flags kept) and
    // both component masks 15.
    void rgb2cmyk();
    // The same from inSource's components, with inSource's blend; this value's flags are kept.
    void rgb2cmyk(const ClrComp& inSource);
    void getrgb(double* outRGB) const;
    void getgray(double* outGray) const;
    void getcmyk(double* outCMYK) const;
    // outColour takes this definition; for DeviceCMYK its components become the CMYK form of the
    // complementary colour. Its blend and, for other spaces, its components are left as they were.
    void invert(ClrComp* outColour) const;
};
