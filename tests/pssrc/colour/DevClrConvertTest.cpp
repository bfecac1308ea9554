// Conversions between the device spaces: single colours by the formulas, rows that agree with them,
// black generation and undercolour removal, one stage per pair in a context, and the formulas against
// Ghostscript's current*color with its device formulas (-dUseFastColor).
#include "pssrc/colour/DevClrConvert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "pssrc/colour/ClrXFer.h"
#include "pssrc/core/Interpreter.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/gstate/DevGStateOperands.h"
#include "pssrc/pixel/ScanAl16.h"
#include "pssrc/pixel/ScanAlD.h"
#include "tests/support/Oracles.h"
#include "tests/support/TestSupport.h"

namespace {

constexpr char kGhostscript[] = "/usr/bin/gs";
constexpr ClrSpace kSpaces[] = {CS_DeviceGray, CS_DeviceRGB, CS_DeviceCMYK};

PSObject made(PSContext& ioContext, const char* inProgram) {
    ioContext.interpreter().runString(inProgram, -1);
    const PSObject theObject = ioContext.operands().top(0);
    ioContext.operands().pop();
    return theObject;
}

Ref<ClrStage> converter(PSContext& ioContext, ClrSpace inSource, ClrSpace inTarget) {
    PSError theError = PSError::noerror;
    Ref<ClrStage> theStage = getClrConverter(ioContext, ClrDef(inSource), ClrDef(inTarget), theError);
    EXPECT_EQ(theError, PSError::noerror);
    return theStage;
}

ClrComp colourOf(ClrSpace inSpace, const std::vector<double>& inComps) {
    ClrComp theColour(ClrDef(inSpace), ClrBlend(), 0);
    for (size_t i = 0; i < inComps.size(); ++i) theColour.mComp[i] = inComps[i];
    return theColour;
}

// Colours of every device space: corners, mid tones, and inks that add up past 1.
const std::vector<std::vector<double>> kSamples[3] = {
    {{0}, {1}, {0.25}, {0.5}, {0.9}},
    {{0, 0, 0}, {1, 1, 1}, {0.2, 0.4, 0.6}, {1, 0, 0.5}, {0.05, 0.95, 0.3}},
    {{0, 0, 0, 0}, {0, 0, 0, 1}, {0.5, 0, 0, 0.6}, {0.1, 0.2, 0.3, 0.4}, {1, 1, 1, 1}, {0.9, 0.05, 0.7, 0.2}},
};

TEST(DevClrConvert, SingleColoursFollowTheFormulas) {
    struct Case {
        ClrSpace from;
        std::vector<double> in;
        ClrSpace to;
        std::vector<double> out;
    };
    const Case kCases[] = {
        {CS_DeviceRGB, {1, 1, 1}, CS_DeviceCMYK, {0, 0, 0, 0}},
        {CS_DeviceRGB, {0, 0, 0}, CS_DeviceCMYK, {1, 1, 1, 0}},
        {CS_DeviceCMYK, {0.5, 0, 0, 0.6}, CS_DeviceRGB, {0, 0.4, 0.4}},
        {CS_DeviceCMYK, {0.5, 0, 0, 0.6}, CS_DeviceGray, {0.25}},
        {CS_DeviceCMYK, {1, 1, 1, 1}, CS_DeviceGray, {0}},
        {CS_DeviceGray, {0.3}, CS_DeviceCMYK, {0, 0, 0, 0.7}},  // black ink alone
        {CS_DeviceGray, {0.3}, CS_DeviceRGB, {0.3, 0.3, 0.3}},
        {CS_DeviceRGB, {0.2, 0.4, 0.6}, CS_DeviceGray, {0.362}},
        {CS_DeviceRGB, {0.2, 0.4, 0.6}, CS_DeviceRGB, {0.2, 0.4, 0.6}},
    };
    PSContext theContext;
    for (const Case& theCase : kCases) {
        const Ref<ClrStage> theStage = converter(theContext, theCase.from, theCase.to);
        ClrComp theOut;
        ClrComp theIn = colourOf(theCase.from, theCase.in);
        theIn.mBlend.setOpacity(0.5);
        theStage->convert(theIn, theOut);
        EXPECT_EQ(theOut.whatSpace(), theCase.to);
        EXPECT_EQ(theOut.mMask1, ClrDef::maskFor(ClrDef::numcomp(theCase.to)));
        EXPECT_EQ(theOut.mBlend.opacity(), 0.5);
        for (size_t c = 0; c < theCase.out.size(); ++c)
            EXPECT_NEAR(theOut[static_cast<int>(c)], theCase.out[c], 1e-12) << theCase.from << " to " << theCase.to << " " << c;
    }
}

// Each pair's rows, 16-bit and double, give what its single colours give.
TEST(DevClrConvert, RowsAgreeWithSingleColours) {
    PSContext theContext;
    for (ClrSpace theFrom : kSpaces) {
        for (ClrSpace theTo : kSpaces) {
            SCOPED_TRACE(testing::Message() << theFrom << " to " << theTo);
            const Ref<ClrStage> theStage = converter(theContext, theFrom, theTo);
            const std::vector<std::vector<double>>& theSamples = kSamples[theFrom];
            const int theWidth = static_cast<int>(theSamples.size());
            std::vector<uint16_t> the16(4 * theWidth);
            std::vector<double> theD(4 * theWidth);
            ScanAlClr16 theRow16(ClrDef(theFrom), theWidth);
            ScanAlClrD theRowD(ClrDef(theFrom), theWidth);
            for (int c = 0; c < 4; ++c) {
                theRow16.mPlane[c] = &the16[c * theWidth];
                theRowD.mPlane[c] = &theD[c * theWidth];
            }
            for (int x = 0; x < theWidth; ++x) {
                for (size_t c = 0; c < theSamples[x].size(); ++c) {
                    theRow16.mPlane[c][x] = static_cast<uint16_t>(std::lround(theSamples[x][c] * 65535));
                    theRowD.mPlane[c][x] = theSamples[x][c];
                }
            }
            theStage->convertLine16(theRow16);
            theStage->convertLineD(theRowD);
            EXPECT_EQ(theRow16.mDef.space(), theTo);
            EXPECT_EQ(theRowD.mDef.space(), theTo);
            for (int x = 0; x < theWidth; ++x) {
                ClrComp theOut;
                theStage->convert(colourOf(theFrom, theSamples[x]), theOut);
                for (int c = 0; c < ClrDef::numcomp(theTo); ++c) {
                    EXPECT_NEAR(theRowD.mPlane[c][x], theOut[c], 1e-12) << "column " << x << " component " << c;
                    EXPECT_NEAR(theRow16.mPlane[c][x], theOut[c] * 65535, 2) << "column " << x << " component " << c;
                }
            }
        }
    }
}

TEST(DevClrConvert, SixteenBitInksPastFullGiveNoLight) {
    PSContext theContext;
    uint16_t thePlanes[4] = {0xC000, 0x1000, 0, 0x8000};
    ScanAlClr16 theRow(ClrDef(CS_DeviceCMYK), 1);
    for (int c = 0; c < 4; ++c) theRow.mPlane[c] = &thePlanes[c];
    converter(theContext, CS_DeviceCMYK, CS_DeviceRGB)->convertLine16(theRow);
    EXPECT_EQ(thePlanes[0], 0) << "c + k above 0xFFFF";
    EXPECT_EQ(thePlanes[1], 0x6FFF);
    EXPECT_EQ(thePlanes[2], 0x7FFF);
}

TEST(DevClrConvert, BlackGenerationAndUndercolourRemovalApplyToColoursAndRows) {
    struct Case {
        const char* blackGeneration;  // null: not set
        const char* undercolourRemoval;
        double cmyk[4];  // of RGB (0.2, 0.4, 0.6): c, m, y 0.8, 0.6, 0.4 and k = min 0.4
    };
    const Case kCases[] = {
        {"{}", "{}", {0.4, 0.2, 0, 0.4}},
        {"{}", nullptr, {0.8, 0.6, 0.4, 0.4}},
        {nullptr, "{}", {0.4, 0.2, 0, 0}},
        {"{2 mul}", "{pop -0.5}", {0.8, 0.6, 0.4, 0.8}},  // negative removal removes nothing
        {"{pop 3}", "{pop 0.5}", {0.3, 0.1, 0, 1}},       // black clamped to 1
        {"{pop (x)}", "{pop}", {0.8, 0.6, 0.4, 0}},       // procedures that fail leave ink as without them
    };
    PSContext theContext;
    for (const Case& theCase : kCases) {
        SCOPED_TRACE(testing::Message() << theCase.blackGeneration << " " << theCase.undercolourRemoval);
        const Ref<ClrStage> theStage = converter(theContext, CS_DeviceRGB, CS_DeviceCMYK)->copy();
        ASSERT_TRUE(theStage);
        if (theCase.blackGeneration)
            theStage->setBlackGeneration(colourProcedureFunction(theContext, made(theContext, theCase.blackGeneration)));
        if (theCase.undercolourRemoval)
            theStage->setUndercolorRemoval(colourProcedureFunction(theContext, made(theContext, theCase.undercolourRemoval)));
        ClrComp theOut;
        theStage->convert(colourOf(CS_DeviceRGB, {0.2, 0.4, 0.6}), theOut);

        double theD[4][1] = {{0.2}, {0.4}, {0.6}, {0}};
        uint16_t the16[4][1] = {{13107}, {26214}, {39321}, {0}};
        ScanAlClrD theRowD(ClrDef(CS_DeviceRGB), 1);
        ScanAlClr16 theRow16(ClrDef(CS_DeviceRGB), 1);
        for (int c = 0; c < 4; ++c) {
            theRowD.mPlane[c] = theD[c];
            theRow16.mPlane[c] = the16[c];
        }
        theStage->convertLineD(theRowD);
        theStage->convertLine16(theRow16);
        for (int c = 0; c < 4; ++c) {
            EXPECT_NEAR(theOut[c], theCase.cmyk[c], 1e-3) << c;
            EXPECT_NEAR(theD[c][0], theCase.cmyk[c], 1e-3) << c;
            EXPECT_NEAR(the16[c][0], theCase.cmyk[c] * 65535, 70) << c;
        }
    }
}

TEST(DevClrConvert, AContextKeepsOneStagePerPairAndRefusesOtherTargets) {
    PSContext theContext;
    PSError theError = PSError::noerror;
    const Ref<ClrStage> theFirst = getClrConverter(theContext, ClrDef(CS_DeviceCMYK), ClrDef(CS_DeviceRGB), theError);
    EXPECT_EQ(getClrConverter(theContext, ClrDef(CS_DeviceCMYK), ClrDef(CS_DeviceRGB), theError).get(), theFirst.get());
    EXPECT_NE(getClrConverter(theContext, ClrDef(CS_DeviceRGB), ClrDef(CS_DeviceCMYK), theError).get(), theFirst.get());
    PSContext theOther;
    EXPECT_NE(getClrConverter(theOther, ClrDef(CS_DeviceCMYK), ClrDef(CS_DeviceRGB), theError).get(), theFirst.get());
    for (ClrSpace theTarget : {CS_CalRGB, CS_None}) {
        EXPECT_FALSE(getClrConverter(theContext, ClrDef(CS_DeviceRGB), ClrDef(theTarget), theError));
        EXPECT_EQ(theError, PSError::rangecheck);
    }
    // a device that works in Lab gets its colours through XYZ
    const Ref<ClrStage> theLab = getClrConverter(theContext, ClrDef(CS_DeviceRGB), ClrDef(CS_Lab), theError);
    ASSERT_TRUE(theLab);
    EXPECT_EQ(theLab->outputDef().space(), CS_Lab);
    EXPECT_EQ(getClrConverter(theContext, ClrDef(CS_DeviceRGB), ClrDef(CS_Lab), theError).get(), theLab.get());
    PSObject theName;
    ASSERT_TRUE(theFirst->spaceObject(theName));
    char theText[32];
    theName.getNameText(theText, sizeof theText);
    EXPECT_STREQ(theText, "DeviceCMYK");
}

TEST(DevClrConvert, SixteenBitRowsClampTransferredValues) {
    PSContext theContext;
    ClrXFer theTransfer(&theContext, ClrDef(CS_DeviceGray));
    ASSERT_TRUE(theTransfer.setTransfer(0, transferFunction(theContext, made(theContext, "{2 mul}"))));
    uint16_t thePlane[3] = {0x2000, 0xC000, 0xFFFF};
    ScanAlClr16 theRow(ClrDef(CS_DeviceGray), 3);
    theRow.mPlane[0] = thePlane;
    theTransfer.convertLine16(theRow);
    EXPECT_NEAR(thePlane[0], 0x4000, 16);
    EXPECT_EQ(thePlane[1], 0xFFFF) << "clamped before scaling, not wrapped";
    EXPECT_EQ(thePlane[2], 0xFFFF);
}

// The formulas against Ghostscript: each sample set in each space, then read back in every space.
TEST(DevClrConvert, AgreesWithGhostscriptsCurrentColours) {
    MV_REQUIRE_ORACLES(kGhostscript);
    static const char* const kSetters[] = {"setgray", "setrgbcolor", "setcmykcolor"};
    static const char* const kReaders[] = {"currentgray", "currentrgbcolor", "currentcmykcolor"};
    std::ostringstream theProgram;
    for (ClrSpace theFrom : kSpaces) {
        for (const std::vector<double>& theSample : kSamples[theFrom]) {
            for (ClrSpace theTo : kSpaces) {
                for (double theValue : theSample) theProgram << theValue << ' ';
                theProgram << kSetters[theFrom] << ' ' << kReaders[theTo] << ' ' << ClrDef::numcomp(theTo)
                           << " array astore {=only ( ) print} forall () =\n";
            }
        }
    }
    mvtest::TempDir theDir;
    mvtest::WriteFileBytes(theDir.path() / "colours.ps", theProgram.str());
    const mvtest::ProgramRun theRun =
        mvtest::RunProgram(kGhostscript,
                           {"-q", "-dNODISPLAY", "-dUseFastColor", "-dBATCH", "-dNOPAUSE", "-dSAFER",
                            (theDir.path() / "colours.ps").string()},
                           theDir.path());
    ASSERT_EQ(theRun.exitCode, 0) << theRun.err;
    std::istringstream theLines(theRun.out);
    PSContext theContext;
    for (ClrSpace theFrom : kSpaces) {
        for (const std::vector<double>& theSample : kSamples[theFrom]) {
            for (ClrSpace theTo : kSpaces) {
                std::string theLine;
                ASSERT_TRUE(std::getline(theLines, theLine));
                std::istringstream theValues(theLine);
                ClrComp theOut;
                converter(theContext, theFrom, theTo)->convert(colourOf(theFrom, theSample), theOut);
                for (int c = 0; c < ClrDef::numcomp(theTo); ++c) {
                    double theExpected = -1;
                    theValues >> theExpected;
                    EXPECT_NEAR(theOut[c], theExpected, 1e-5)
                        << theFrom << " to " << theTo << " component " << c << ": " << theLine;
                }
            }
        }
    }
}

}  // namespace
