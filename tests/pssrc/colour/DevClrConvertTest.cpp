// Conversions between the device spaces: single colours by the formulas, rows that agree with them,
// black generation and undercolour removal, one stage per pair in a context, and the formulas against
// Ghostscript's current*color with its device formulas (-dUseFastColor). CMYK to RGB through the device
// profiles against transicc over the same profiles; the host's own RGB profile after the formula; device
// colours towards an ICCBased or CalRGB target.
#include "pssrc/colour/DevClrConvert.h"

#include <gtest/gtest.h>

#include <lcms2.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "pssrc/colour/ClrChain.h"
#include "pssrc/colour/ClrXFer.h"
#include "pssrc/core/Interpreter.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/gstate/DevGStateOperands.h"
#include "pssrc/pixel/ScanAl16.h"
#include "pssrc/pixel/ScanAlD.h"
#include "pssrc/stream/FileAccess.h"
#include "tests/pssrc/colour/ProfileFolder.h"
#include "tests/support/Oracles.h"
#include "tests/support/TestSupport.h"

namespace {

// The same constant goes to MV_REQUIRE_ORACLES and to RunProgram, so the program checked for is
// the program that runs.
constexpr char kGhostscript[] = "/usr/bin/gs";
constexpr char kTransicc[] = "/usr/bin/transicc";
// A ClrSpace value from this list also indexes kSamples, kSetters and kReaders, so those tables
// must stay in the order gray, RGB, CMYK.
constexpr ClrSpace kSpaces[] = {CS_DeviceGray, CS_DeviceRGB, CS_DeviceCMYK};

// Builds a PostScript object by running its source text. The program must leave its result on top
// of the operand stack: "{2 mul}" leaves the procedure itself, unexecuted.
PSObject made(PSContext& ioContext, const char* inProgram) {
    ioContext.interpreter().runString(inProgram, -1);
    // Copied into a local before the pop, which takes the operand off the stack and leaves it
    // clean for the next call.
    const PSObject theObject = ioContext.operands().top(0);
    ioContext.operands().pop();
    return theObject;
}

// Callers that expect a stage come through here; tests of refused targets call getClrConverter
// themselves to look at the error. EXPECT is used because gtest's ASSERT macros can't stand in a
// function that returns a value, so a failure is reported and the stage is returned as it came.
Ref<ClrStage> converter(PSContext& ioContext, ClrSpace inSource, ClrSpace inTarget) {
    PSError theError = PSError::noerror;
    Ref<ClrStage> theStage = getClrConverter(ioContext, ClrDef(inSource), ClrDef(inTarget), theError);
    EXPECT_EQ(theError, PSError::noerror);
    return theStage;
}

// The number of values must fit inSpace: the loop writes as many components as it is given and
// compares the count with nothing.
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

// Checks the arithmetic against numbers worked out by hand, and also what has to travel with a
// colour: its space, its component mask and its opacity.
TEST(DevClrConvert, SingleColoursFollowTheFormulas) {
    struct Case {
        ClrSpace from;
        std::vector<double> in;
        ClrSpace to;
        std::vector<double> out;
    };
    // CMYK (0.5, 0, 0, 0.6) shows the clamp: red is 1 - min(1, 0.5 + 0.6) = 0, while green and
    // blue are 1 - 0.6 = 0.4. Its gray is 1 - (0.3 * 0.5 + 0.6) = 0.25. RGB (0.2, 0.4, 0.6) gives
    // 0.3 * 0.2 + 0.59 * 0.4 + 0.11 * 0.6 = 0.362. RGB black becomes three full inks with k 0,
    // since no black generation is set.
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
        // A value set on the input alone, so finding it in the fresh theOut shows that convert
        // carries the blend across.
        theIn.mBlend.setOpacity(0.5);
        theStage->convert(theIn, theOut);
        EXPECT_EQ(theOut.whatSpace(), theCase.to);
        // The mask has to follow the target's component count: gray to CMYK goes from one
        // component to four, and a mask kept from the source would be too narrow.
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
        // The pairs include each space with itself, so the stages that change nothing are checked
        // too.
        for (ClrSpace theTo : kSpaces) {
            SCOPED_TRACE(testing::Message() << theFrom << " to " << theTo);
            const Ref<ClrStage> theStage = converter(theContext, theFrom, theTo);
            const std::vector<std::vector<double>>& theSamples = kSamples[theFrom];
            // One column per sample, which makes rows of 5 for gray and RGB and 6 for CMYK.
            const int theWidth = static_cast<int>(theSamples.size());
            // Four planes whatever the source, because the row is converted in place and may gain
            // components: gray to CMYK reads one plane and fills four. Component c starts at c *
            // theWidth.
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
                    // Rounded, not cut off: 0.25 * 65535 is 16383.75 and becomes 16384, which
                    // keeps the input within half a step of the sample.
                    theRow16.mPlane[c][x] = static_cast<uint16_t>(std::lround(theSamples[x][c] * 65535));
                    theRowD.mPlane[c][x] = theSamples[x][c];
                }
            }
            // From here the planes hold converted values, so the comparison below takes its single
            // colours from theSamples again. The row's mDef changes along with the planes.
            theStage->convertLine16(theRow16);
            theStage->convertLineD(theRowD);
            EXPECT_EQ(theRow16.mDef.space(), theTo);
            EXPECT_EQ(theRowD.mDef.space(), theTo);
            for (int x = 0; x < theWidth; ++x) {
                ClrComp theOut;
                theStage->convert(colourOf(theFrom, theSamples[x]), theOut);
                for (int c = 0; c < ClrDef::numcomp(theTo); ++c) {
                    EXPECT_NEAR(theRowD.mPlane[c][x], theOut[c], 1e-12) << "column " << x << " component " << c;
                    // Two steps of 65535 leave room for the rounded input and for integer
                    // arithmetic; the double row above has to match almost exactly.
                    EXPECT_NEAR(theRow16.mPlane[c][x], theOut[c] * 65535, 2) << "column " << x << " component " << c;
                }
            }
        }
    }
}

TEST(DevClrConvert, SixteenBitInksPastFullGiveNoLight) {
    PSContext theContext;
    // Cyan and black add up to 0xC000 + 0x8000 = 0x14000, which doesn't fit 16 bits. A wrapped sum
    // of 0x4000 would give 0xBFFF, a bright red, where no light is right.
    uint16_t thePlanes[4] = {0xC000, 0x1000, 0, 0x8000};
    ScanAlClr16 theRow(ClrDef(CS_DeviceCMYK), 1);
    // Four planes of one pixel each; after the conversion the first three hold red, green and
    // blue.
    for (int c = 0; c < 4; ++c) theRow.mPlane[c] = &thePlanes[c];
    converter(theContext, CS_DeviceCMYK, CS_DeviceRGB)->convertLine16(theRow);
    EXPECT_EQ(thePlanes[0], 0) << "c + k above 0xFFFF";
    // Magenta and black stay in range: 0xFFFF - (0x1000 + 0x8000) = 0x6FFF. With no yellow, the
    // third plane is 0xFFFF - 0x8000 = 0x7FFF.
    EXPECT_EQ(thePlanes[1], 0x6FFF);
    EXPECT_EQ(thePlanes[2], 0x7FFF);
}

// Runs each pair of procedures through the three entry points, convert, convertLineD and
// convertLine16, which must agree on the inks.
TEST(DevClrConvert, BlackGenerationAndUndercolourRemovalApplyToColoursAndRows) {
    struct Case {
        const char* blackGeneration;  // null: not set
        const char* undercolourRemoval;
        double cmyk[4];  // of RGB (0.2, 0.4, 0.6): c, m, y 0.8, 0.6, 0.4 and k = min 0.4
    };
    // Both procedures get k = 0.4. Black generation's answer becomes the black ink, and
    // undercolour removal's answer is taken from c, m and y. In the fifth row 0.5 is removed: 0.8
    // and 0.6 become 0.3 and 0.1, and 0.4 - 0.5 stops at 0. The two are independent, so removal
    // without generation lowers the inks and leaves k at 0.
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
        // A null procedure can be streamed as it is, since gtest's Message writes a null pointer
        // as (null).
        SCOPED_TRACE(testing::Message() << theCase.blackGeneration << " " << theCase.undercolourRemoval);
        // The context hands out one shared stage per pair. Procedures set on that stage would
        // still be there in the next case, and the rows with a null procedure count on finding
        // none, so each case works on a copy.
        const Ref<ClrStage> theStage = converter(theContext, CS_DeviceRGB, CS_DeviceCMYK)->copy();
        ASSERT_TRUE(theStage);
        if (theCase.blackGeneration)
            theStage->setBlackGeneration(colourProcedureFunction(theContext, made(theContext, theCase.blackGeneration)));
        if (theCase.undercolourRemoval)
            theStage->setUndercolorRemoval(colourProcedureFunction(theContext, made(theContext, theCase.undercolourRemoval)));
        ClrComp theOut;
        theStage->convert(colourOf(CS_DeviceRGB, {0.2, 0.4, 0.6}), theOut);

        double theD[4][1] = {{0.2}, {0.4}, {0.6}, {0}};
        // The same colour in 16 bits, exact here: 0.2 * 65535 = 13107. The fourth plane starts at
        // 0 and receives the black ink.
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
            // 70 steps of 65535 are about 0.001, the same tolerance as for the doubles.
            EXPECT_NEAR(the16[c][0], theCase.cmyk[c] * 65535, 70) << c;
        }
    }
}

TEST(DevClrConvert, AContextKeepsOneStagePerPairAndRefusesOtherTargets) {
    PSContext theContext;
    PSError theError = PSError::noerror;
    // Holding this Ref keeps the stage alive, so the pointer comparisons below can't be misled by
    // a new stage at a freed address.
    const Ref<ClrStage> theFirst = getClrConverter(theContext, ClrDef(CS_DeviceCMYK), ClrDef(CS_DeviceRGB), theError);
    EXPECT_EQ(getClrConverter(theContext, ClrDef(CS_DeviceCMYK), ClrDef(CS_DeviceRGB), theError).get(), theFirst.get());
    // Direction is part of the pair: CMYK to RGB and RGB to CMYK are two stages.
    EXPECT_NE(getClrConverter(theContext, ClrDef(CS_DeviceRGB), ClrDef(CS_DeviceCMYK), theError).get(), theFirst.get());
    PSContext theOther;
    // Stages belong to their context, so a second context asked for the same pair must not share
    // the first one's.
    EXPECT_NE(getClrConverter(theOther, ClrDef(CS_DeviceCMYK), ClrDef(CS_DeviceRGB), theError).get(), theFirst.get());
    // CalRGB is refused here because no space object comes with it;
    // OtherTargetsGetAStageThroughTheirProfile passes one and gets a stage.
    for (ClrSpace theTarget : {CS_CalRGB, CS_None}) {
        EXPECT_FALSE(getClrConverter(theContext, ClrDef(CS_DeviceRGB), ClrDef(theTarget), theError));
        EXPECT_EQ(theError, PSError::rangecheck);
    }
    // a device that works in Lab gets its colours through XYZ
    const Ref<ClrStage> theLab = getClrConverter(theContext, ClrDef(CS_DeviceRGB), ClrDef(CS_Lab), theError);
    ASSERT_TRUE(theLab);
    EXPECT_EQ(theLab->outputDef().space(), CS_Lab);
    // The Lab stage is kept like the device pairs: asking twice gives the same object.
    EXPECT_EQ(getClrConverter(theContext, ClrDef(CS_DeviceRGB), ClrDef(CS_Lab), theError).get(), theLab.get());
    PSObject theName;
    // The name is that of the space the stage converts from, so a CMYK to RGB stage answers
    // DeviceCMYK.
    ASSERT_TRUE(theFirst->spaceObject(theName));
    char theText[32];
    theName.getNameText(theText, sizeof theText);
    EXPECT_STREQ(theText, "DeviceCMYK");
}

TEST(DevClrConvert, SixteenBitRowsClampTransferredValues) {
    PSContext theContext;
    ClrXFer theTransfer(&theContext, ClrDef(CS_DeviceGray));
    // The object made from "{2 mul}" is turned into a function first and then set for component 0,
    // the one component gray has.
    ASSERT_TRUE(theTransfer.setTransfer(0, transferFunction(theContext, made(theContext, "{2 mul}"))));
    uint16_t thePlane[3] = {0x2000, 0xC000, 0xFFFF};
    ScanAlClr16 theRow(ClrDef(CS_DeviceGray), 3);
    theRow.mPlane[0] = thePlane;
    theTransfer.convertLine16(theRow);
    // 0x2000 doubles to 0x4000. The tolerance of 16 steps is about 65535 / 4095, one cell of a
    // cached transfer.
    EXPECT_NEAR(thePlane[0], 0x4000, 16);
    // 0xC000 doubled is 0x18000, which would wrap to 0x8000 in 16 bits, a mid gray in place of
    // white.
    EXPECT_EQ(thePlane[1], 0xFFFF) << "clamped before scaling, not wrapped";
    EXPECT_EQ(thePlane[2], 0xFFFF);
}

// The formulas against Ghostscript: each sample set in each space, then read back in every space.
TEST(DevClrConvert, AgreesWithGhostscriptsCurrentColours) {
    MV_REQUIRE_ORACLES(kGhostscript);
    static const char* const kSetters[] = {"setgray", "setrgbcolor", "setcmykcolor"};
    static const char* const kReaders[] = {"currentgray", "currentrgbcolor", "currentcmykcolor"};
    std::ostringstream theProgram;
    // The 16 samples read back in 3 spaces make 48 output lines. A line carries no label, so its
    // place in this order is what ties it to a conversion.
    for (ClrSpace theFrom : kSpaces) {
        for (const std::vector<double>& theSample : kSamples[theFrom]) {
            for (ClrSpace theTo : kSpaces) {
                for (double theValue : theSample) theProgram << theValue << ' ';
                // The reader leaves its numbers with the last component on top, so printing
                // straight off the stack would reverse them. Gathering them with astore and
                // walking the array with forall prints the first component first, and "() =" ends
                // the line.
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
    // These loops must nest exactly as those that wrote the program, since lines are matched by
    // position alone.
    for (ClrSpace theFrom : kSpaces) {
        for (const std::vector<double>& theSample : kSamples[theFrom]) {
            for (ClrSpace theTo : kSpaces) {
                std::string theLine;
                // Output that ends early stops the test here, before an empty line could be read
                // as colours.
                ASSERT_TRUE(std::getline(theLines, theLine));
                std::istringstream theValues(theLine);
                ClrComp theOut;
                converter(theContext, theFrom, theTo)->convert(colourOf(theFrom, theSample), theOut);
                for (int c = 0; c < ClrDef::numcomp(theTo); ++c) {
                    // A component can't be -1, so a line that runs out of numbers leaves a value
                    // that fails the comparison.
                    double theExpected = -1;
                    theValues >> theExpected;
                    // Ghostscript's values arrive as printed decimals, hence a wider tolerance
                    // than the 1e-12 used between our own doubles.
                    EXPECT_NEAR(theOut[c], theExpected, 1e-5)
                        << theFrom << " to " << theTo << " component " << c << ": " << theLine;
                }
            }
        }
    }
}

}  // namespace

namespace {

// A context whose ICC folder holds the built-in profiles, with the host's CMYK and RGB settings.
struct ProfiledContext {
    PSContext context;
    // "standard" takes the folder's profiles, "device" for CMYK leaves the conversion to the
    // formula, and a file path names the host's own profile. The settings are made here, before a
    // stage is asked for, because a context keeps the first stage it makes for a pair.
    ProfiledContext(const std::string& inCMYK = "standard", const std::string& inRGB = "standard") {
        const std::filesystem::path& theFolder = colourtest::profileFolder();
        setFileRoots(context, "", theFolder.string());
        context.platform().setIccFolderOption(theFolder.string());
        context.platform().setProfileSetting(PlatformServices::kCMYKProfile, inCMYK);
        context.platform().setProfileSetting(PlatformServices::kRGBProfile, inRGB);
    }
};

// transicc's RGB (0..255, clamped) for each colour (given 0..1, written scaled by inScale into transicc's
// units) from profile inFrom to inTo, with black point compensation when inCompensated.
std::vector<std::vector<double>> transiccOf(const std::string& inFrom, const std::string& inTo, int inIntent,
                                            bool inCompensated, const std::vector<std::vector<double>>& inColours,
                                            double inScale) {
    // One colour per line. The scale depends on the source: 100 for inks, which transicc takes in
    // percent, and 255 for RGB.
    std::ostringstream theInput;
    for (const std::vector<double>& theColour : inColours) {
        for (double theValue : theColour) theInput << theValue * inScale << ' ';
        theInput << '\n';
    }
    // The intent goes in as its ICC number, 1 for relative and 3 for absolute colorimetric; -n
    // asks for terse output that can be parsed.
    std::vector<std::string> theArguments = {"-i", inFrom, "-o", inTo, "-t", std::to_string(inIntent), "-n"};
    if (inCompensated) theArguments.push_back("-b");
    mvtest::TempDir theDir;
    const mvtest::ProgramRun theRun = mvtest::RunProgram(kTransicc, theArguments, theDir.path(), theInput.str());
    EXPECT_EQ(theRun.exitCode, 0) << theRun.err;
    std::istringstream theLines(theRun.out);
    std::vector<std::vector<double>> theResults;
    std::string theLine;
    // Stops once there is a result for each colour or the output ends, so the list may come back
    // short. Callers assert its size before they index it.
    while (std::getline(theLines, theLine) && theResults.size() < inColours.size()) {
        std::istringstream theValues(theLine);
        std::vector<double> theRGB(3, -1);
        for (double& theValue : theRGB) theValues >> theValue;
        if (!theValues) continue;  // transicc's prompts and blank lines
        // A colour outside the target's gamut can come back below 0 or above 255, while the
        // stage's results stay within the range of a device colour.
        for (double& theValue : theRGB) theValue = std::clamp(theValue, 0.0, 255.0);
        theResults.push_back(theRGB);
    }
    return theResults;
}

// Solid inks, an overprint, mixed tones, full black with other inks under it, and bare paper.
// Expected colours are found by position, so the order must hold for the length of a test.
const std::vector<std::vector<double>> kInks = {
    {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}, {1, 1, 0, 0}, {0.6, 0.4, 0.4, 1},
    {0.5, 0.5, 0.5, 0}, {0.2, 0.1, 0.6, 0.3}, {0, 0, 0, 0}, {0.3, 0, 0, 0}};

}  // namespace

// With both device profiles CMYK reaches RGB through them (black point compensated, as transicc -b
// does), single colours and rows alike; the context keeps the one stage.
TEST(DevClrConvert, CMYKReachesRGBThroughTheDeviceProfiles) {
    MV_REQUIRE_ORACLES(kTransicc);
    const std::filesystem::path& theFolder = colourtest::profileFolder();
    // Checked before ProfiledContext is made, since it takes its folder from the same call.
    ASSERT_FALSE(theFolder.empty());
    ProfiledContext theJob;
    const Ref<ClrStage> theStage = converter(theJob.context, CS_DeviceCMYK, CS_DeviceRGB);
    ASSERT_TRUE(theStage);
    // The rule of one stage per pair holds for profile stages as well as for the formulas.
    EXPECT_EQ(converter(theJob.context, CS_DeviceCMYK, CS_DeviceRGB).get(), theStage.get());
    PSObject theName;
    ASSERT_TRUE(theStage->spaceObject(theName));
    char theText[32];
    theName.getNameText(theText, sizeof theText);
    EXPECT_STREQ(theText, "DeviceCMYK");
    const auto theExpected = transiccOf((theFolder / "jqxcmyk.icc").string(), (theFolder / "srgb.icc").string(), 1, true,
                                        kInks, 100);
    // Must be an assertion, because theExpected[x] is indexed for every ink below.
    ASSERT_EQ(theExpected.size(), kInks.size());
    const int theWidth = static_cast<int>(kInks.size());
    // Four planes go in and the first three come back as RGB, so the inks are read from kInks
    // again for the single colours.
    std::vector<uint16_t> the16(4 * theWidth);
    std::vector<double> theD(4 * theWidth);
    ScanAlClr16 theRow16(ClrDef(CS_DeviceCMYK), theWidth);
    ScanAlClrD theRowD(ClrDef(CS_DeviceCMYK), theWidth);
    for (int c = 0; c < 4; ++c) {
        theRow16.mPlane[c] = &the16[c * theWidth];
        theRowD.mPlane[c] = &theD[c * theWidth];
        for (int x = 0; x < theWidth; ++x) {
            theRow16.mPlane[c][x] = static_cast<uint16_t>(std::lround(kInks[x][c] * 65535));
            theRowD.mPlane[c][x] = kInks[x][c];
        }
    }
    theStage->convertLine16(theRow16);
    theStage->convertLineD(theRowD);
    EXPECT_EQ(theRow16.mDef.space(), CS_DeviceRGB);
    EXPECT_EQ(theRowD.mDef.space(), CS_DeviceRGB);
    for (int x = 0; x < theWidth; ++x) {
        ClrComp theOut, theAgain;
        theStage->convert(colourOf(CS_DeviceCMYK, kInks[x]), theOut);
        theStage->convert(colourOf(CS_DeviceCMYK, kInks[x]), theAgain);  // from the colour cache
        EXPECT_EQ(theOut.whatSpace(), CS_DeviceRGB);
        for (int c = 0; c < 3; ++c) {
            SCOPED_TRACE(testing::Message() << "colour " << x << " component " << c);
            EXPECT_NEAR(theOut[c] * 255, theExpected[x][c], 0.6);
            // Compared exactly: a remembered colour has to be the very value computed the first
            // time, or equal colours on a page could differ.
            EXPECT_EQ(theAgain[c], theOut[c]);
            EXPECT_NEAR(theRowD.mPlane[c][x] * 255, theExpected[x][c], 0.6);
            // Dividing by 257 takes 16 bits to the scale of transicc, as 65535 / 257 = 255.
            EXPECT_NEAR(theRow16.mPlane[c][x] / 257.0, theExpected[x][c], 1.5);  // the 16-bit transform's grid
        }
    }
    // not the formula's cyan (0, 255, 255)
    ClrComp theCyan;
    theStage->convert(colourOf(CS_DeviceCMYK, {1, 0, 0, 0}), theCyan);
    // Green tells the two ways apart: the formula gives 1 - 0 = 1 for pure cyan, so a value under
    // 0.8 must have come through the profiles.
    EXPECT_LT(theCyan[1], 0.8);
}

// Without a CMYK profile the formula converts; a host's own RGB profile then takes the formula's RGB as
// sRGB into that profile (absolute colorimetric, as transicc -t 3). Without one the formula stands.
TEST(DevClrConvert, WithoutACMYKProfileTheFormulaFeedsTheHostsRGBProfile) {
    MV_REQUIRE_ORACLES(kTransicc);
    ASSERT_FALSE(colourtest::profileFolder().empty());
    mvtest::TempDir theDir;
    // a linear-light RGB profile with sRGB's primaries: far from sRGB in the mid tones
    const std::string theLinear = (theDir.path() / "linear.icc").string();
    // Gamma 1.0 makes the curve a straight line. One curve serves the three channels and is
    // therefore freed once.
    cmsToneCurve* theCurve = cmsBuildGamma(nullptr, 1.0);
    cmsToneCurve* theCurves[3] = {theCurve, theCurve, theCurve};
    const cmsCIExyYTRIPLE kPrimaries = {{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}};
    cmsCIExyY theWhite;
    // 6504 K is close to D65, sRGB's white point, so the profile differs from sRGB in its tone
    // curve and hardly in its colours.
    cmsWhitePointFromTemp(&theWhite, 6504);
    cmsHPROFILE theProfile = cmsCreateRGBProfile(&theWhite, &kPrimaries, theCurves);
    ASSERT_TRUE(theProfile && cmsSaveProfileToFile(theProfile, theLinear.c_str()));
    // Closed after the file is written. The curve still belongs to the caller, as the profile
    // holds its own copy.
    cmsCloseProfile(theProfile);
    cmsFreeToneCurve(theCurve);

    const std::vector<double> kInk = {0.5, 0, 0.2, 0.1};  // the formula's RGB (0.4, 0.9, 0.7)
    // The RGB setting stays "standard" here, and the result is the bare formula: 1 - (0.5 + 0.1) =
    // 0.4 for red and 1 - 0.1 = 0.9 for green.
    ProfiledContext thePlain("device");
    ClrComp theOut;
    converter(thePlain.context, CS_DeviceCMYK, CS_DeviceRGB)->convert(colourOf(CS_DeviceCMYK, kInk), theOut);
    EXPECT_NEAR(theOut[0], 0.4, 1e-12);
    EXPECT_NEAR(theOut[1], 0.9, 1e-12);

    // A context of its own, since thePlain already keeps a stage for this pair, made under other
    // settings.
    ProfiledContext theHosted("device", theLinear);
    const Ref<ClrStage> theStage = converter(theHosted.context, CS_DeviceCMYK, CS_DeviceRGB);
    // The formula's RGB is the input here, so transicc does the second step alone, from its
    // built-in sRGB to the linear profile.
    const auto theExpected = transiccOf("*sRGB", theLinear, 3, false, {{0.4, 0.9, 0.7}}, 255);
    ASSERT_EQ(theExpected.size(), 1u);
    theStage->convert(colourOf(CS_DeviceCMYK, kInk), theOut);
    // The ink of kInk in 16 bits: 0.5 is 32768, 0.2 is 13107 and 0.1 is 6554, after rounding.
    uint16_t thePlanes[4] = {32768, 0, 13107, 6554};
    ScanAlClr16 theRow(ClrDef(CS_DeviceCMYK), 1);
    for (int c = 0; c < 4; ++c) theRow.mPlane[c] = &thePlanes[c];
    theStage->convertLine16(theRow);
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(theOut[c] * 255, theExpected[0][c], 0.6) << c;
        EXPECT_NEAR(thePlanes[c] / 257.0, theExpected[0][c], 1.5) << c;
    }
    // sRGB 0.4 is about 0.13 in linear light, so anything near 0.4 would mean the host's profile
    // was left out.
    EXPECT_LT(theOut[0], 0.3) << "linear light: the formula's 0.4 is darker";
}

// A target other than the device spaces gets a stage of its own from the source's device profile to
// the target's (ICCBased, CalRGB), made anew each time; a target without a usable profile is refused.
TEST(DevClrConvert, OtherTargetsGetAStageThroughTheirProfile) {
    const std::filesystem::path& theFolder = colourtest::profileFolder();
    ASSERT_FALSE(theFolder.empty());
    ProfiledContext theJob;
    PSContext& theContext = theJob.context;
    // the profile as a string: a file DataSource is read once, by the first stage made of it
    const PSObject theICC = made(theContext, ("[/ICCBased << /N 3 /DataSource (" + (theFolder / "srgb.icc").string() +
                                              ") (r) file 65535 string readstring pop >>]").c_str());
    // The matrix lists the XYZ of red, then green, then blue. Its X values add up to 0.9505 and
    // its Z values to 1.089, the white point given, so RGB (1, 1, 1) lands on white.
    const PSObject theCalRGB = made(theContext, "[/CalRGB << /WhitePoint [0.9505 1 1.089] /Gamma [2.2 2.2 2.2] "
                                                "/Matrix [0.4124 0.2126 0.0193 0.3576 0.7152 0.1192 0.1805 0.0722 0.9505] >>]");
    struct Case {
        const PSObject* target;
        ClrSpace space;
        double tolerance;  // against the RGB given: sRGB, and CalRGB's gamma 2.2 near sRGB
    };
    // Both targets lie close to the source's sRGB, so the numbers should come back nearly
    // unchanged. CalRGB gets more room because a plain 2.2 power departs from sRGB's curve, most
    // of all in dark tones.
    for (const Case& theCase : {Case{&theICC, CS_ICCBased, 1e-3}, Case{&theCalRGB, CS_CalRGB, 0.03}}) {
        SCOPED_TRACE(theCase.space);
        PSError theError = PSError::noerror;
        // The definition names the kind of space; the object is passed beside it because it holds
        // the profile data or the white point, gamma and matrix.
        const ClrDef theTarget = clrDefOfObj(theContext, *theCase.target);
        const Ref<ClrStage> theStage =
            getClrConverter(theContext, ClrDef(CS_DeviceRGB), theTarget, theError, theCase.target, 1);
        ASSERT_TRUE(theStage) << static_cast<int>(theError);
        EXPECT_EQ(theStage->outputDef().space(), theCase.space);
        // theStage is still held while the second one is made, so different pointers do mean
        // different stages.
        EXPECT_NE(getClrConverter(theContext, ClrDef(CS_DeviceRGB), theTarget, theError, theCase.target, 1).get(),
                  theStage.get());
        ClrComp theOut;
        theStage->convert(colourOf(CS_DeviceRGB, {0.2, 0.5, 0.8}), theOut);
        EXPECT_NEAR(theOut[0], 0.2, theCase.tolerance);
        EXPECT_NEAR(theOut[1], 0.5, theCase.tolerance);
        EXPECT_NEAR(theOut[2], 0.8, theCase.tolerance);
    }
    // Three ways to lack a usable profile: data that isn't a profile, a CalRGB space with no
    // WhitePoint, and one whose white point is zero.
    for (const char* theBad : {"[/ICCBased << /N 3 /DataSource (not a profile) >>]", "[/CalRGB << /Gamma [1 1 1] >>]",
                               "[/CalRGB << /WhitePoint [0 0 0] >>]"}) {
        SCOPED_TRACE(theBad);
        const PSObject theTarget = made(theContext, theBad);
        // Starts again at noerror for each target, so the rangecheck found below comes from this
        // call.
        PSError theError = PSError::noerror;
        EXPECT_FALSE(getClrConverter(theContext, ClrDef(CS_DeviceRGB), clrDefOfObj(theContext, theTarget), theError,
                                     &theTarget, 1));
        EXPECT_EQ(theError, PSError::rangecheck);
    }
    // a chain's device conversion replaced by one towards the ICCBased space
    ClrChain theChain;
    // The chain's colour gets its source space first, and then the stage that leads from that
    // space to the device.
    theChain.colour.init(ClrDef(CS_DeviceCMYK), ClrBlend());
    PSError theError = PSError::noerror;
    theChain.setStage(getClrConverter(theContext, ClrDef(CS_DeviceCMYK), ClrDef(CS_DeviceRGB), theError).get());
    // Replaces the CMYK to RGB stage set above, so the chain ends in the ICCBased space while its
    // input stays CMYK.
    EXPECT_EQ(theChain.setOutputSpace(theContext, theICC, 1), PSError::noerror);
    // No ink at all is paper white, which should reach the RGB target with its components near 1.
    const double kWhite[4] = {0, 0, 0, 0};
    theChain.convert(kWhite);
    EXPECT_EQ(theChain.converted.whatSpace(), CS_ICCBased);
    EXPECT_NEAR(theChain.converted[1], 1, 2e-3);
}
