// The blend kernels over a grid of backdrop and source values, against the blend definitions, and
// the cases where the system's own forms differ from them or leave the line alone.
#include "pssrc/raster/BlendKernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "pssrc/pixel/ClrBlend.h"
#include "pssrc/pixel/ScanAl16.h"
#include "pssrc/pixel/ScanAlD.h"

namespace {

// One column: line components inSource, backdrop components inBackdrop (0..1), blended by inMode.
std::vector<double> blend(int inMode, ClrSpace inSpace, const std::vector<double>& inBackdrop,
                          const std::vector<double>& inSource) {
    const ClrDef theDef(inSpace, static_cast<int>(inSource.size()));
    ScanAlClrD theLine(theDef, 1);
    theLine.manageMem();
    ScanAlClr16 theBack;
    theBack.init(theDef, 1, RowAlloc::Yes);
    for (size_t p = 0; p < inSource.size(); ++p) {
        theLine.mPlane[p][0] = inSource[p];
        // The backdrop loses precision here: 0.25 becomes 16384 / 65535, about 0.250004. An error
        // of up to half a level, 7.6e-6, is why tests with fixed expected values allow 2e-5.
        theBack.mPlane[p][0] = static_cast<uint16_t>(std::lround(inBackdrop[p] * 65535));
    }
    theLine.mShape[0] = theLine.mAlpha1[0] = theLine.mAlpha2[0] = 0.25;
    // The result replaces the source components in the line; the backdrop is read alone.
    applyBlendMode(inMode, &theLine, &theBack);
    EXPECT_EQ(theLine.mShape[0], 0.25);  // alpha planes are never touched
    EXPECT_EQ(theLine.mAlpha2[0], 0.25);
    std::vector<double> theOut;
    for (size_t p = 0; p < inSource.size(); ++p) theOut.push_back(theLine.mPlane[p][0]);
    return theOut;
}

double blend1(int inMode, double inCb, double inCs) { return blend(inMode, CS_DeviceGray, {inCb}, {inCs})[0]; }

// The blend definitions the separable kernels follow (SoftLight below has its own form).
double definition(int inMode, double cb, double cs) {
    switch (inMode) {
        case BM_Multiply: return cb * cs;
        // Multiply applied to the complements: 1 - (1 - cb)(1 - cs).
        case BM_Screen: return cb + cs - cb * cs;
        // HardLight with the two arguments exchanged. For cb 0.75 and cs 0.4 the second branch
        // gives 1 - 0.6 x 0.5 = 0.7.
        case BM_Overlay: return cb <= 0.5 ? cs * 2 * cb : 1 - (1 - cs) * (1 - (2 * cb - 1));
        case BM_Darken: return std::min(cb, cs);
        case BM_Lighten: return std::max(cb, cs);
        // The test on cs keeps the division away from 0. At cs = 1 the result depends on whether
        // there is any backdrop at all.
        case BM_ColorDodge: return cs < 1 ? std::min(1.0, cb / (1 - cs)) : (cb > 0 ? 1 : 0);
        // The mirror image of ColorDodge, on complements, so its special case is cs = 0 and just a
        // completely full backdrop stays 1.
        case BM_ColorBurn: return cs > 0 ? 1 - std::min(1.0, (1 - cb) / cs) : (cb == 1 ? 1 : 0);
        case BM_HardLight: return cs <= 0.5 ? cb * 2 * cs : 1 - (1 - cb) * (1 - (2 * cs - 1));
        case BM_Difference: return std::fabs(cb - cs);
        case BM_Exclusion: return cb + cs - 2 * cb * cs;
        default: return cs;
    }
}

TEST(BlendKernels, SeparableModesFollowTheDefinitionsOverAGrid) {
    // Holds the ends, where dodge and burn have their special cases, and 0.5, where Overlay and
    // HardLight change branch.
    const double kGrid[] = {0, 0.1, 0.25, 0.4, 0.5, 0.6, 0.75, 0.9, 1};
    // Relies on the mode numbers from Multiply to Exclusion being consecutive and on the
    // definition having a case for each one except SoftLight; its default would return the source
    // unnoticed.
    for (int theMode = BM_Multiply; theMode <= BM_Exclusion; ++theMode) {
        if (theMode == BM_SoftLight) continue;
        // The definition gets the backdrop rounded as the kernel sees it, which is what allows a
        // tolerance of 1e-9. A cb of 0.5 becomes 32768 / 65535, just above one half, so Overlay is
        // checked there on its second branch.
        for (double cb : kGrid)
            for (double cs : kGrid)
                // The backdrop is read from 16 bits.
                EXPECT_NEAR(blend1(theMode, cb, cs), definition(theMode, std::lround(cb * 65535) / 65535.0, cs), 1e-9)
                    << "mode " << theMode << " Cb " << cb << " Cs " << cs;
    }
}

TEST(BlendKernels, EdgeCases) {
    // The SoftLight rows all fit one polynomial, Cb^2 + 2 Cb Cs - 2 Cb^2 Cs: Cs = 0.5 leaves Cb,
    // Cs = 1 gives 2 Cb - Cb^2, and Cb = 1 gives 1 whatever the source.
    const struct {
        int mode;
        double cb, cs, expected;
        const char* why;
    } kCases[] = {
        {BM_Normal, 0.3, 0.7, 0.7, "Normal leaves the line"},
        {16, 0.3, 0.7, 0.7, "a number past the table leaves the line"},
        {-1, 0.3, 0.7, 0.7, "so does a negative one"},
        {BM_ColorDodge, 0.2, 1, 1, "dodge by 1 over a non-zero backdrop"},
        {BM_ColorDodge, 0, 1, 0, "dodge by 1 over zero"},
        {BM_ColorBurn, 0.99, 0, 0, "burn by 0 below full"},
        {BM_ColorBurn, 1, 0, 1, "burn by 0 over exactly full"},
        {BM_SoftLight, 0.3, 0.5, 0.3, "soft light by one half returns the backdrop"},
        {BM_SoftLight, 0.3, 1, 2 * 0.3 - 0.09, "soft light by 1 is 2 Cb - Cb^2"},
        {BM_SoftLight, 1, 1, 1, "and never above 1"},
        {BM_SoftLight, 0.25, 0.25, 0.0625 + 0.125 - 0.03125, "the polynomial"},
        {BM_Luminosity, 0.3, 0.7, 0.7, "luminosity in a gray group changes nothing"},
        {BM_Hue, 0.3, 0.7, 0.3, "hue in a gray group is the backdrop"},
        {BM_Saturation, 0.3, 0.7, 0.3, "saturation in a gray group is the backdrop"},
        {BM_Color, 0.3, 0.7, 0.3, "colour in a gray group is the backdrop"},
    };
    for (const auto& c : kCases) EXPECT_NEAR(blend1(c.mode, c.cb, c.cs), c.expected, 2e-5) << c.why;
}

TEST(BlendKernels, NonSeparableRGB) {
    // In the Color case red has luminance 0.3 and the gray 0.5, so red is raised by 0.2 to (1.2,
    // 0.2, 0.2). Scaling about 0.5 by 0.5 / 0.7 brings the top to 1 and the others to 0.5 - 0.3 x
    // 5 / 7 = 2 / 7.
    const struct {
        int mode;
        std::vector<double> cb, cs, expected;
        const char* why;
    } kCases[] = {
        {BM_Color, {0.5, 0.5, 0.5}, {1, 0, 0}, {1, 2.0 / 7, 2.0 / 7}, "red hue on mid gray, clipped at the top"},
        {BM_Saturation, {0.5, 0.5, 0.5}, {1, 0, 0}, {0.5, 0.5, 0.5}, "a gray backdrop stays"},
        {BM_Luminosity, {0.5, 0.5, 0.5}, {1, 1, 1}, {1, 1, 1}, "white's luminance"},
        {BM_Hue, {0.2, 0.6, 0.2}, {0.5, 0.5, 0.5}, {0.436, 0.436, 0.436}, "a gray source gives gray at the backdrop luminance"},
    };
    // The Hue expectation is the backdrop's luminance, 0.3 x 0.2 + 0.59 x 0.6 + 0.11 x 0.2 =
    // 0.436, in each component, since a gray source has no hue to give.
    for (const auto& c : kCases) {
        const std::vector<double> r = blend(c.mode, CS_DeviceRGB, c.cb, c.cs);
        for (int p = 0; p < 3; ++p) EXPECT_NEAR(r[p], c.expected[p], 2e-5) << c.why << " component " << p;
    }
    // Luminosity onto a saturated backdrop: scaled about the source's luminance, which it keeps.
    const std::vector<double> theSource{0.9, 0.9, 0.9};
    // The backdrop's luminance is 0.44, so it is raised by 0.46 to (1.46, 0.66, 0.66). Scaling
    // about 0.9 by 0.1 / 0.56 gives about (1, 0.857, 0.857), whose luminance is again 0.9. Cutting
    // the red off at 1 instead would lower it.
    const std::vector<double> r = blend(BM_Luminosity, CS_DeviceRGB, {1, 0.2, 0.2}, theSource);
    for (double v : r) EXPECT_LE(v, 1.0 + 1e-12);
    EXPECT_NEAR(0.3 * r[0] + 0.59 * r[1] + 0.11 * r[2], 0.9, 1e-6);
}

TEST(BlendKernels, NonSeparableCMYKWorkOnComplementedInk) {
    // Complemented components: 1 - C ... Luminosity takes the backdrop's K', Color keeps the line's.
    const std::vector<double> theBack{1, 1, 1, 1};      // white paper, complemented
    const std::vector<double> theSource{0, 1, 1, 1};    // full cyan, complemented
    const std::vector<double> theLum = blend(BM_Luminosity, CS_DeviceCMYK, theBack, theSource);
    EXPECT_NEAR(theLum[3], 1, 1e-9);
    // White has luminance 1 and moves down by 0.3 to 0.7 in each component, with nothing to clip.
    const double theL = 0.3 * 0 + 0.59 * 1 + 0.11 * 1;
    for (int p = 0; p < 3; ++p) EXPECT_NEAR(theLum[p], theL, 1e-6) << "white takes cyan's luminance";
    // The two K' values differ, 0.5 in the backdrop and 1 in the line, so the result shows which
    // one was taken.
    const std::vector<double> theColour = blend(BM_Color, CS_DeviceCMYK, {1, 1, 1, 0.5}, {0, 1, 1, 1});
    EXPECT_NEAR(theColour[3], 1, 1e-9) << "Color keeps the line's K'";
}

TEST(BlendKernels, OnlyTheLineColumnsChange) {
    const ClrDef theDef(CS_DeviceGray, 1);
    ScanAlClrD theLine(theDef, 4);
    theLine.manageMem();
    ScanAlClr16 theBack;
    theBack.init(theDef, 4, RowAlloc::Yes);
    // Multiplying by a backdrop of 0 gives exactly 0, so a column that was blended cannot be
    // mistaken for one still at 0.5.
    for (int x = 0; x < 4; ++x) theLine.mPlane[0][x] = 0.5, theBack.mPlane[0][x] = 0;
    // The cover is columns 1 to 2, both included; the untouched columns on either side catch a
    // kernel that runs over the whole width.
    theLine.setcover(1, 2, 0);
    applyBlendMode(BM_Multiply, &theLine, &theBack);
    EXPECT_EQ(theLine.mPlane[0][0], 0.5);
    EXPECT_EQ(theLine.mPlane[0][1], 0);
    EXPECT_EQ(theLine.mPlane[0][2], 0);
    EXPECT_EQ(theLine.mPlane[0][3], 0.5);
}

}  // namespace
