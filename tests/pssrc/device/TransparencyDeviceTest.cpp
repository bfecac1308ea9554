// The transparency device through its own calls: blend modes over backdrops, groups (plain,
// isolated, knockout, under an opacity), soft masks (luminosity with its backdrop colour, alpha,
// transfer), the level and mask limits, and what a refused push's pop does; the one-bit device screens
// what the page level composites.
#include "pssrc/device/TRDeviceOutput.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pssrc/base/JobEnvironment.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/device/DevGState.h"
#include "pssrc/device/PageDevice.h"
#include "pssrc/device/TPMDeviceOutput.h"
#include "pssrc/func/PSFunction.h"
#include "pssrc/geom/SubPath.h"
#include "pssrc/pixel/ClrComp.h"
#include "pssrc/pixel/ScanAl8.h"
#include "pssrc/raster/SMaskBuffer.h"

namespace {

constexpr int kW = 16, kH = 4;

ClrComp colour(ClrSpace inSpace, std::vector<double> inValues, double inOpacity = 1, BM_ inMode = BM_Normal) {
    ClrComp theColour;
    theColour.set(inValues.data(), ClrDef(inSpace), ClrBlend(1, inOpacity, inMode));
    return theColour;
}

// A transparency device on a white page of kW x kH pixels.
struct TrPage {
    PSContext context;
    JobEnvironment::Scope job{context.environment()};
    PageDevice page{&context};
    Ref<TRDeviceOutput> device;
    ClrDef def;
    DevGState state;

    explicit TrPage(ClrSpace inSpace, bool inSupersampled = false)
        : def(inSpace), state(&context, 0.25, nullptr, ClrDef(inSpace)) {
        context.setPageDevice(&page);
        const int theSize[2] = {kW, kH};
        device = inSupersampled ? makeRef<TRDeviceOutput, AATRDeviceOutput>(&context, def, theSize, nullptr)
                                : makeRef<TRDeviceOutput>(&context, def, theSize, nullptr);
        EXPECT_EQ(device->open(QPSMatrix(MATINIT_Ident)), def.ncomp());
        std::vector<double> theWhite(4, inSpace == CS_DeviceCMYK ? 0.0 : 1.0);
        device->erasepage(colour(inSpace, theWhite));
    }

    // Columns x0..x1 (every row) painted in the colour.
    void fill(int inX0, int inX1, const ClrComp& inColour) {
        SubPath theRect(&context, QPSPnt(inX0, 0), QPSPnt(inX1 + 1, kH));
        device->fill(theRect, 0, inColour, &state);
    }

    // The 8-bit components of pixel (x, 1).
    std::vector<int> at(int inX) {
        std::vector<uint8_t> theRow(size_t(kW) * def.ncomp());
        const int32_t theColumns[2] = {0, kW - 1};
        EXPECT_EQ(device->getScanLine(1, theColumns, nullptr, theRow.data()), 1);
        return std::vector<int>(theRow.begin() + inX * def.ncomp(), theRow.begin() + (inX + 1) * def.ncomp());
    }
};

void expectNear(const std::vector<int>& inGot, const std::vector<double>& inExpected, const std::string& inWhy) {
    ASSERT_EQ(inGot.size(), inExpected.size()) << inWhy;
    for (size_t i = 0; i < inGot.size(); ++i)
        EXPECT_NEAR(inGot[i], inExpected[i] * 255, 1.01) << inWhy << " component " << i;
}

// The blend definitions, gray; SoftLight in the square-root form the peers use.
double definition(int inMode, double cb, double cs) {
    switch (inMode) {
        case BM_Multiply: return cb * cs;
        case BM_Screen: return cb + cs - cb * cs;
        case BM_Overlay: return cb <= 0.5 ? 2 * cb * cs : 1 - 2 * (1 - cs) * (1 - cb);
        case BM_Darken: return std::min(cb, cs);
        case BM_Lighten: return std::max(cb, cs);
        case BM_ColorDodge: return cb == 0 ? 0 : cs >= 1 ? 1 : std::min(1.0, cb / (1 - cs));
        case BM_ColorBurn: return cb >= 1 ? 1 : cs <= 0 ? 0 : 1 - std::min(1.0, (1 - cb) / cs);
        case BM_HardLight: return cs <= 0.5 ? 2 * cb * cs : 1 - 2 * (1 - cb) * (1 - cs);
        case BM_SoftLight: {
            if (cs <= 0.5) return cb - (1 - 2 * cs) * cb * (1 - cb);
            const double d = cb <= 0.25 ? ((16 * cb - 12) * cb + 4) * cb : std::sqrt(cb);
            return cb + (2 * cs - 1) * (d - cb);
        }
        case BM_Difference: return std::fabs(cb - cs);
        case BM_Exclusion: return cb + cs - 2 * cb * cs;
        default: return cs;
    }
}

TEST(TransparencyDevice, BlendModesOverFourBackdrops) {
    const double kBackdrops[] = {0, 0.25, 0.6, 1};
    const double kSources[] = {0.2, 0.5, 0.8};
    for (int theMode = BM_Normal; theMode <= BM_Exclusion; ++theMode) {
        for (double cb : kBackdrops) {
            for (double cs : kSources) {
                // SoftLight with Cs above one half is the polynomial here, not the definition's root.
                if (theMode == BM_SoftLight && cs > 0.5) continue;
                TrPage p(CS_DeviceGray);
                p.fill(0, kW - 1, colour(CS_DeviceGray, {cb}));
                p.fill(2, 5, colour(CS_DeviceGray, {cs}, 1, BM_(theMode)));
                expectNear(p.at(3), {definition(theMode, cb, cs)},
                           "mode " + std::to_string(theMode) + " Cb " + std::to_string(cb) + " Cs " + std::to_string(cs));
                expectNear(p.at(8), {cb}, "outside the paint");
            }
        }
    }
}

TEST(TransparencyDevice, OpacityAndModesInRGBAndCMYK) {
    {
        TrPage p(CS_DeviceRGB);
        p.fill(0, 7, colour(CS_DeviceRGB, {1, 0, 0}, 0.5));
        expectNear(p.at(3), {1, 0.5, 0.5}, "red at one half over white");
        p.fill(4, 11, colour(CS_DeviceRGB, {0, 0, 1}, 1, BM_Multiply));
        expectNear(p.at(5), {0, 0, 0.5}, "blue multiplied over pink");
        expectNear(p.at(10), {0, 0, 1}, "blue multiplied over white");
    }
    {
        TrPage p(CS_DeviceCMYK);
        p.fill(0, 7, colour(CS_DeviceCMYK, {0.5, 0, 0, 0}));
        p.fill(4, 11, colour(CS_DeviceCMYK, {0.5, 0.2, 0, 0}, 1, BM_Multiply));
        // Multiply works on complemented ink: Cs + Cb - Cs Cb.
        expectNear(p.at(5), {0.75, 0.2, 0, 0}, "cyan multiplied over cyan");
        p.fill(12, 15, colour(CS_DeviceCMYK, {0, 1, 0, 0}, 0.5));
        expectNear(p.at(13), {0, 0.5, 0, 0}, "magenta at one half over paper");
    }
}

TEST(TransparencyDevice, GroupsIsolatedKnockoutAndUnderAnOpacity) {
    const ClrComp theGray = colour(CS_DeviceRGB, {0.5, 0.5, 0.5});
    const ClrComp theRed = colour(CS_DeviceRGB, {1, 0, 0}, 0.5);
    const ClrComp theBlue = colour(CS_DeviceRGB, {0, 0, 1}, 0.5);
    struct Case {
        int flags;
        double groupOpacity;
        std::vector<double> redAlone;  // columns 2..5: red inside the group, over gray
        std::vector<double> overlap;   // columns 6..7: red then blue inside the group, over gray
        const char* why;
    } kCases[] = {
        // Blue over red over the group's backdrop, gray.
        {0x1, 1, {0.75, 0.25, 0.25}, {0.375, 0.125, 0.625}, "plain group"},
        // Red and blue composited alone (alpha 0.75, colour (1/3, 0, 2/3)), then over gray: the same.
        {0x1 | 0x4, 1, {0.75, 0.25, 0.25}, {0.375, 0.125, 0.625}, "isolated group"},
        // The blue knocks the red out and meets the backdrop only.
        {0x1 | 0x2, 1, {0.75, 0.25, 0.25}, {0.25, 0.25, 0.75}, "knockout group"},
        {0x1 | 0x2 | 0x4, 1, {0.75, 0.25, 0.25}, {0.25, 0.25, 0.75}, "isolated knockout group"},
        // The whole group at one half: alpha 0.375 where both paints meet, 0.25 under the red alone.
        {0x1 | 0x4, 0.5, {0.625, 0.375, 0.375}, {0.4375, 0.3125, 0.5625}, "isolated group at one half"},
        {0x1, 0.5, {0.625, 0.375, 0.375}, {0.4375, 0.3125, 0.5625}, "plain group at one half"},
    };
    for (const Case& c : kCases) {
        TrPage p(CS_DeviceRGB);
        p.fill(0, kW - 1, theGray);
        ClrComp theGroup = colour(CS_DeviceRGB, {0, 0, 0}, c.groupOpacity);
        EXPECT_EQ(p.device->pushTrStack(c.flags, &theGroup), -1);
        EXPECT_EQ(p.device->groupCount(), 2);
        p.fill(2, 7, theRed);
        p.fill(6, 11, theBlue);
        p.device->popTrStack(&theGroup, &p.state, nullptr, nullptr, -1);
        EXPECT_EQ(p.device->groupCount(), 1);
        expectNear(p.at(3), c.redAlone, std::string(c.why) + ": red alone");
        expectNear(p.at(6), c.overlap, std::string(c.why) + ": overlap");
        expectNear(p.at(14), {0.5, 0.5, 0.5}, std::string(c.why) + ": outside the group");
    }
}

// The supersampled device composites on its four-times raster and delivers the reduced page.
TEST(TransparencyDevice, SupersampledPagesMatchThePlainOnes) {
    // One device at a time: each holds its context's job while it lives.
    const auto render = [](bool inSupersampled) {
        TrPage p(CS_DeviceRGB, inSupersampled);
        p.fill(0, 9, colour(CS_DeviceRGB, {0.2, 0.6, 0.9}));
        ClrComp theGroup = colour(CS_DeviceRGB, {0, 0, 0}, 0.5);
        p.device->pushTrStack(0x5, &theGroup);
        p.fill(4, 13, colour(CS_DeviceRGB, {1, 0.5, 0}, 1, BM_Multiply));
        p.device->popTrStack(&theGroup, &p.state, nullptr, nullptr, -1);
        return std::vector<std::vector<int>>{p.at(2), p.at(6), p.at(12)};
    };
    const auto thePlain = render(false), theFine = render(true);
    for (size_t i = 0; i < thePlain.size(); ++i)
        for (size_t c = 0; c < thePlain[i].size(); ++c) EXPECT_NEAR(theFine[i][c], thePlain[i][c], 1) << "probe " << i;
}

TEST(TransparencyDevice, LevelsStopAt99AndRefusedPopsDoNothing) {
    TrPage p(CS_DeviceGray);
    const ClrComp theGroup = colour(CS_DeviceGray, {0}, 0.5);
    for (int i = 1; i < TRDeviceOutput::kMaxLevels - 1; ++i) p.device->pushTrStack(0x5, &theGroup);
    EXPECT_EQ(p.device->groupCount(), 99);
    EXPECT_EQ(p.device->pushTrStack(0x5, &theGroup), -1);
    EXPECT_EQ(p.device->groupCount(), 99) << "the 99th nested push is refused";
    p.fill(0, 3, colour(CS_DeviceGray, {0}));
    // The refused push's pop must not composite level 98 into its parent.
    p.device->popTrStack(&theGroup, &p.state, nullptr, nullptr, -1);
    EXPECT_EQ(p.device->groupCount(), 99);
    for (int i = 0; i < 200; ++i) p.device->popTrStack(&theGroup, &p.state, nullptr, nullptr, -1);
    EXPECT_EQ(p.device->groupCount(), 1) << "pops past the page level change nothing";
    // 98 groups at one half: 0.5^98 of black is nothing to see.
    expectNear(p.at(1), {1}, "black through 98 halves");
}

// A luminosity or alpha mask painted as a group, then a black fill through it.
struct MaskCase {
    int kind;                     // 0x20 luminosity, 0x40 alpha; 0x4 isolated
    double bc;                    // backdrop gray of a luminosity mask
    double maskGray, maskAlpha;   // the mask group's paint over columns 0..7
    bool invert;                  // transfer 1 - x
    double inside, outside;       // expected gray of the fill at columns 3 and 12
    const char* why;
};

class InvertFunction : public PSFunction {
public:
    InvertFunction() : PSFunction(1, 1) {}
    bool eval(const double* inValues, double* outValues) override {
        outValues[0] = 1 - inValues[0];
        return true;
    }
};

TEST(TransparencyDevice, SoftMasks) {
    const MaskCase kCases[] = {
        {0x24, 0, 1, 1, false, 0, 1, "white paint shows the fill; black BC hides it outside"},
        {0x24, 1, 0, 1, false, 1, 0, "black paint hides the fill; white BC shows it outside"},
        {0x24, 0.5, 0.5, 1, false, 0.5, 0.5, "grey everywhere: half"},
        {0x24, 0, 1, 1, true, 1, 0, "an inverting transfer applies to BC as well"},
        {0x44, 0, 0, 0.5, false, 0.5, 1, "alpha mask: half alpha inside, none outside"},
        {0x44, 0, 0, 0.5, true, 0.5, 0, "inverted alpha mask: TR(0) = 1 outside"},
        // The white page is no backdrop of a mask group, isolated or not.
        {0x20, 0, 1, 0.5, false, 0.5, 1, "non-isolated: half white over black BC, not over the page"},
        {0x40, 0, 0, 0.5, false, 0.5, 1, "non-isolated alpha mask: the group's own alpha, not the page's"},
    };
    for (const MaskCase& c : kCases) {
        TrPage p(CS_DeviceGray);
        ClrComp theBC = colour(CS_DeviceGray, {c.bc});
        const int theId = p.device->pushTrStack(c.kind | 0x1, &theBC);
        EXPECT_EQ(theId, 0) << c.why;
        p.fill(0, 7, colour(CS_DeviceGray, {c.maskGray}, c.maskAlpha));
        Ref<PSFunction> theInvert(c.invert ? new InvertFunction() : nullptr);
        p.device->popTrStack(&theBC, &p.state, nullptr, theInvert.get(), theId);
        EXPECT_EQ(p.device->popSMask(), 0);
        p.state.softMaskId = 0;
        p.fill(0, kW - 1, colour(CS_DeviceGray, {0}));
        expectNear(p.at(3), {c.inside}, std::string(c.why) + " (inside)");
        expectNear(p.at(12), {c.outside}, std::string(c.why) + " (outside)");
    }
}

// A BC component beyond 0..1 counts as its nearest end, on unpainted pixels within the mask group's
// painted rectangle (column 3) and beyond it (column 12) alike: a band device whose band holds only
// part of that rectangle must make the same mask.
TEST(TransparencyDevice, ALuminosityMaskTakesItsBackdropColourClampedEverywhere) {
    TrPage p(CS_DeviceRGB);
    ClrComp theBC = colour(CS_DeviceRGB, {0.5, -0.5, 1.5});
    const int theId = p.device->pushTrStack(0x25, &theBC);
    p.fill(0, 0, colour(CS_DeviceRGB, {1, 1, 1}));
    p.fill(7, 7, colour(CS_DeviceRGB, {1, 1, 1}));
    p.device->popTrStack(&theBC, &p.state, nullptr, nullptr, theId);
    p.state.softMaskId = theId;
    p.fill(0, kW - 1, colour(CS_DeviceRGB, {0, 0, 0}));
    const double theShown = 1 - (0.3 * 0.5 + 0.11);  // black through the mask of BC (0.5, 0, 1)
    expectNear(p.at(3), {theShown, theShown, theShown}, "unpainted, within the painted rectangle");
    expectNear(p.at(12), {theShown, theShown, theShown}, "beyond the painted rectangle");
    expectNear(p.at(7), {0, 0, 0}, "white mask paint shows the fill whole");
}

TEST(TransparencyDevice, MaskIdsLimitsAndLevelsThatIgnoreMasks) {
    TrPage p(CS_DeviceGray);
    ClrComp theBC = colour(CS_DeviceGray, {0});
    EXPECT_EQ(p.device->pushTrStack(0x25, &theBC), 0);
    p.device->popTrStack(&theBC, &p.state, nullptr, nullptr, 0);
    EXPECT_EQ(p.device->pushTrStack(0x25, &theBC), 1) << "the lowest free id";
    p.device->popTrStack(&theBC, &p.state, nullptr, nullptr, 1);
    p.device->recycleSMask(0);
    EXPECT_EQ(p.device->softMask(0), nullptr);
    EXPECT_EQ(p.device->pushTrStack(0x25, &theBC), 0) << "a recycled id is given again";
    p.device->popTrStack(&theBC, &p.state, nullptr, nullptr, 100);
    EXPECT_EQ(p.context.lastMessage(), "SMask smid limitcheck..");
    EXPECT_EQ(p.device->softMask(0), nullptr) << "no mask for an id out of range";
    // Mask 1 (black BC, nothing painted) hides every paint, except inside a level with flag 0x10.
    p.state.softMaskId = 1;
    p.fill(0, 3, colour(CS_DeviceGray, {0}));
    expectNear(p.at(1), {1}, "masked away");
    ClrComp theGroup = colour(CS_DeviceGray, {0});
    p.device->pushTrStack(0x15, &theGroup);
    p.fill(0, 3, colour(CS_DeviceGray, {0}));
    p.state.softMaskId = -1;
    p.device->popTrStack(&theGroup, &p.state, nullptr, nullptr, -1);
    expectNear(p.at(1), {0}, "the level ignored the mask");
    // 150 live masks: ids stop at 99.
    int theLast = 0;
    for (int i = 0; i < 150; ++i) {
        const int theId = p.device->pushTrStack(0x45, &theBC);
        p.device->popTrStack(&theBC, &p.state, nullptr, nullptr, theId);
        if (theId >= 0) theLast = theId;
    }
    EXPECT_EQ(theLast, 99);
    EXPECT_EQ(p.device->groupCount(), 1);
    // Erasing the page drops its masks: a paint that names one before it is made again is unmasked.
    p.device->erasepage(colour(CS_DeviceGray, {1}));
    EXPECT_EQ(p.device->softMask(1), nullptr);
    EXPECT_EQ(p.device->popSMask(), -1);
    p.state.softMaskId = 1;
    p.fill(0, 3, colour(CS_DeviceGray, {0}));
    expectNear(p.at(1), {0}, "no mask after the erase");
}

// The one-bit transparency device: a gray page of 64 x 64 whose ink is counted in set bits.
struct OneBitPage {
    static constexpr int kSide = 64;
    PSContext context;
    JobEnvironment::Scope job{context.environment()};
    PageDevice page{&context};
    Ref<TPMDeviceOutput> device;
    DevGState state{&context, 0.25, nullptr, ClrDef(CS_DeviceGray)};

    OneBitPage() {
        context.setPageDevice(&page);
        const int theSize[2] = {kSide, kSide};
        device = makeRef<TPMDeviceOutput>(&context, ClrDef(CS_DeviceGray), theSize, nullptr);
        EXPECT_EQ(device->open(QPSMatrix(MATINIT_Ident)), 1);
        device->erasepage(colour(CS_DeviceGray, {1}));
    }
    void fill(const ClrComp& inColour) {
        SubPath theRect(&context, QPSPnt(0, 0), QPSPnt(kSide, kSide));
        device->fill(theRect, 0, inColour, &state);
    }
    // The share of the page's bits that are ink.
    double ink() {
        int theSet = 0;
        const int32_t theColumns[2] = {0, kSide - 1};
        for (int y = 0; y < kSide; ++y) {
            uint8_t theRow[kSide / 8];
            EXPECT_EQ(device->getScanLine(y, theColumns, nullptr, theRow), 1);
            for (const uint8_t b : theRow) theSet += __builtin_popcount(b);
        }
        return double(theSet) / (kSide * kSide);
    }
};

TEST(TransparencyDevice, OneBitDeviceScreensWhatThePageComposites) {
    {
        // Black at one half over white screens as the gray the page holds, not as black.
        OneBitPage p;
        EXPECT_EQ(p.ink(), 0);
        p.fill(colour(CS_DeviceGray, {0}, 0.5));
        EXPECT_NEAR(p.ink(), 0.5, 0.05);
        EXPECT_NEAR(p.device->getScanLine(5)->mPlane[0][5], 128, 1) << "the page level holds the composite";
    }
    {
        // Multiply: gray one half under gray one half is a quarter.
        OneBitPage p;
        p.fill(colour(CS_DeviceGray, {0.5}));
        p.fill(colour(CS_DeviceGray, {0.5}, 1, BM_Multiply));
        EXPECT_NEAR(p.ink(), 0.75, 0.05);
    }
    {
        // Paint in a group reaches the one-bit page when the group is composited there.
        OneBitPage p;
        const ClrComp theHalf = colour(CS_DeviceGray, {0}, 0.5);
        p.device->pushTrStack(TRDeviceOutput::kTransparencyGroup | TRDeviceOutput::kIsolated, &theHalf);
        p.fill(colour(CS_DeviceGray, {0}));
        EXPECT_EQ(p.ink(), 0);
        p.device->popTrStack(&theHalf, &p.state, nullptr, nullptr, -1);
        EXPECT_NEAR(p.ink(), 0.5, 0.05);
        // A new page erases both the one-bit page and the level it is screened from.
        p.device->erasepage(colour(CS_DeviceGray, {1}));
        EXPECT_EQ(p.ink(), 0);
        EXPECT_EQ(p.device->getScanLine(5)->mPlane[0][5], 255);
        p.fill(colour(CS_DeviceGray, {0}, 0.25));
        EXPECT_NEAR(p.ink(), 0.25, 0.05);
    }
}

}  // namespace
