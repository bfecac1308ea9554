// CIE-based spaces, colour rendering dictionaries and ICC colour: the XYZ a space's stage gives, what
// devices receive through colour renderings and profiles, and the errors and messages of bad
// dictionaries and profiles.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "pssrc/base/JobEnvironment.h"
#include "pssrc/colour/CIEColor.h"
#include "pssrc/colour/ClrChain.h"
#include "pssrc/colour/ColourJob.h"
#include "pssrc/core/Interpreter.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/device/PageDevice.h"
#include "pssrc/stream/FileAccess.h"
#include "tests/pssrc/colour/ProfileFolder.h"
#include "tests/pssrc/support/RecordingDevice.h"

namespace {

struct Job {
    PSContext context;
    const JobEnvironment::Scope job{context.environment()};
    PageDevice page{&context};
    Ref<RecordingDevice> device;

    explicit Job(ClrSpace inModel = CS_DeviceRGB) {
        setDefaultPageGeometry(page);
        page.outputColorModel = inModel;
        page.componentCount = static_cast<uint16_t>(ClrDef::numcomp(inModel));
        device = RecordingDevice::install(context, page, ClrDef(inModel));
    }
    // The folder as the job's ICC folder, readable.
    void useProfiles(const std::filesystem::path& inFolder) {
        setFileRoots(context, "", inFolder.string());
        context.platform().setIccFolderOption(inFolder.string());
    }
    // The object the program leaves on the stack.
    PSObject value(const std::string& inProgram) {
        context.interpreter().beginJob();
        context.interpreter().runString(inProgram.c_str(), -1);
        PSObject theValue;
        if (context.operands().depth() > 0) theValue = context.operands().top(0);
        return theValue;
    }
    // Runs the program, then fills a square: the last fill's colour and what the program printed.
    std::vector<double> fillColour(const std::string& inProgram, std::string* outPrinted = nullptr) {
        context.interpreter().beginJob();
        context.interpreter().runString((inProgram + " 0 0 moveto 10 0 lineto 0 10 lineto fill").c_str(), -1);
        if (outPrinted) *outPrinted = context.takeOutput();
        std::vector<double> theComps;
        const auto theFills = device->callsOf(RecordingDevice::Kind::Fill);
        if (theFills.empty()) return theComps;
        const ClrComp& theColour = theFills.back()->colour;
        for (int c = 0; c < theColour.ncomp(); ++c) theComps.push_back(theColour[c]);
        return theComps;
    }
};

constexpr char kD65[] = "/WhitePoint [0.9505 1 1.089]";

TEST(CIEColour, SpacesGiveXYZ) {
    struct Case {
        std::string space;  // the operand, with a dictionary
        std::vector<double> colour;
        std::vector<double> xyz;
    };
    const std::string kTable =  // 2 x 2 x 2 entries; the last (1, 1, 1) is 255 128 0
        "/Table [2 2 2 [<000000 101010 202020 303030> <404040 505050 606060 FF8000>]]";
    const Case kCases[] = {
        // only WhitePoint: A B C clamped to 0..1
        {std::string("[/CIEBasedABC <<") + kD65 + ">>]", {0.3, 1.5, -0.2}, {0.3, 1, 0}},
        // a Decode procedure sees its component over its own range
        {std::string("[/CIEBasedABC <<") + kD65 + " /RangeABC [0 100 0 100 0 100] /DecodeABC [{100 div} dup dup]>>]",
         {50, 25, 200}, {0.5, 0.25, 1}},
        {std::string("[/CIEBasedABC <<") + kD65 + " /MatrixABC [0 1 0 1 0 0 0 0 1]>>]", {0.1, 0.2, 0.3}, {0.2, 0.1, 0.3}},
        {std::string("[/CIEBasedA <<") + kD65 + " /MatrixA [0.5 1 0.25] /DecodeA {dup mul}>>]", {0.5}, {0.125, 0.25, 0.0625}},
        {std::string("[/CIEBasedA <<") + kD65 + ">>]", {0.4}, {0.4, 0.4, 0.4}},
        // the white of a D65 Lab or CalGray keeps its Z (no RangeLMN clamps it to 1)
        {std::string("[/Lab <<") + kD65 + ">>]", {100, 0, 0}, {0.9505, 1, 1.089}},
        {std::string("[/Lab <<") + kD65 + ">>]", {-5, 0, 0}, {0, 0, 0}},
        {std::string("[/Lab <<") + kD65 + ">>]", {50, 20, -30}, {0.21465, 0.18419, 0.40472}},
        {std::string("[/Lab <<") + kD65 + " /Range [-10 10 -10 10]>>]", {50, 20, -30}, {0.19419, 0.18419, 0.25824}},
        {std::string("[/CalGray <<") + kD65 + ">>]", {1}, {0.9505, 1, 1.089}},
        {std::string("[/CalGray <<") + kD65 + " /Gamma 2.2>>]", {0.5}, {0.2069, 0.2176, 0.2370}},
        {std::string("[/CalRGB <<") + kD65 + " /Gamma [1 2 1] /Matrix [1 0 0 0 1 0 0 0 1]>>]", {0.25, 0.5, 1},
         {0.25, 0.25, 1}},
        // a table value at the top of RangeHIJ takes the last entry, never one past it
        {std::string("[/CIEBasedDEF <<") + kD65 + kTable + ">>]", {1, 1, 1}, {1, 128 / 255.0, 0}},
        {std::string("[/CIEBasedDEF <<") + kD65 + kTable + ">>]", {0, 0, 1}, {0x10 / 255.0, 0x10 / 255.0, 0x10 / 255.0}},
        {std::string("[/CIEBasedDEF <<") + kD65 + kTable + ">>]", {0, 0, 0.5}, {8 / 255.0, 8 / 255.0, 8 / 255.0}},
        {std::string("[/CIEBasedDEFG <<") + kD65 +
             " /Table [2 2 2 2 [[<000000000000000000000000> <000000000000000000000000>]"
             " [<FFFFFF40404000000000000> <000000000000000000000000>]]]>>]",
         {1, 0, 0, 1}, {0x40 / 255.0, 0x40 / 255.0, 0x40 / 255.0}},
    };
    for (const Case& theCase : kCases) {
        SCOPED_TRACE(theCase.space);
        Job theJob;
        const PSObject theSpace = theJob.value(theCase.space);
        PSError theError = PSError::noerror;
        const Ref<ClrStage> theStage = makeCIEColor(theJob.context, clrSpaceOfObj(theSpace), theSpace, theError);
        ASSERT_EQ(theError, PSError::noerror);
        ASSERT_TRUE(theStage);
        ClrComp theIn(theStage->inputDef(), ClrBlend(), 0), theOut;
        for (size_t c = 0; c < theCase.colour.size(); ++c) theIn.mComp[c] = theCase.colour[c];
        theStage->convert(theIn, theOut);
        EXPECT_EQ(theOut.whatSpace(), CS_CIE3);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(theOut[c], theCase.xyz[c], 1e-4) << c;
    }
}

TEST(CIEColour, LabOnTheUnitCube) {
    const double kWhite[3] = {0.9505, 1, 1.089};
    const ClrConvert theConvert(nullptr, kWhite);
    struct Case {
        double xyz[3], unit[3];
    };
    const Case kCases[] = {
        {{0.9505, 1, 1.089}, {1, 0.5, 0.5}},
        {{0, 0, 0}, {0, 0.5, 0.5}},
        {{0.2146497, 0.1841865, 0.4047176}, {0.5, (20 + 128) / 256.0, (-30 + 128) / 256.0}},
    };
    for (const Case& theCase : kCases) {
        double theValues[3] = {theCase.xyz[0], theCase.xyz[1], theCase.xyz[2]};
        theConvert.toLab(theValues);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(theValues[c], theCase.unit[c], 2e-4) << c;
    }
    double theUnit[3];
    const double kLab[3] = {50, -128, 128};
    labToUnit(kLab, theUnit);
    EXPECT_DOUBLE_EQ(theUnit[0], 0.5);
    EXPECT_DOUBLE_EQ(theUnit[1], 0);
    EXPECT_DOUBLE_EQ(theUnit[2], 1);
}

TEST(CIEColour, MatricesKnowTheIdentityAndTheirInverse) {
    Job theJob;
    CIEMatrix theMatrix;
    ASSERT_EQ(theMatrix.read(theJob.value("[1 0 0 0 1.0 0 0 0 1]"), 9), PSError::noerror);
    EXPECT_TRUE(theMatrix.identity);
    ASSERT_EQ(theMatrix.read(theJob.value("[2 0 0 1 1 0 0 0 4]"), 9), PSError::noerror);
    EXPECT_FALSE(theMatrix.identity);
    CIEMatrix theInverse;
    ASSERT_TRUE(theMatrix.inverse(theInverse));
    double theValues[3] = {0.3, 0.6, 0.9};
    theMatrix.apply(theValues);
    theInverse.apply(theValues);
    EXPECT_NEAR(theValues[0], 0.3, 1e-12);
    EXPECT_NEAR(theValues[1], 0.6, 1e-12);
    EXPECT_NEAR(theValues[2], 0.9, 1e-12);
    ASSERT_EQ(theMatrix.read(theJob.value("[1 2 3 2 4 6 0 0 1]"), 9), PSError::noerror);
    EXPECT_FALSE(theMatrix.inverse(theInverse));
    EXPECT_EQ(theMatrix.read(theJob.value("[1 2 3]"), 9), PSError::rangecheck);
    EXPECT_EQ(theMatrix.read(theJob.value("[1 2 (x) 0 0 0 0 0 0]"), 9), PSError::typecheck);
}

// Bad dictionaries: setcolorspace and setcolorrendering raise the error, report what the message
// names and leave the state as it was.
TEST(CIEColour, BadDictionariesAreErrors) {
    struct Case {
        std::string program;
        const char* error;
        const char* message;  // the last message, or empty
    };
    const std::string kABC = std::string("/CIEBasedABC <<") + kD65;
    const std::string kPQR = " /TransformPQR [{} {} {}]";
    const Case kCases[] = {
        {"[/CIEBasedABC << >>] setcolorspace", "undefined", "CIEColor WhitePoint does not exist"},
        {"[/CalGray << /WhitePoint [1 1] >>] setcolorspace", "rangecheck", "CIEColor WhitePoint is invalid"},
        {"[/Lab << /WhitePoint [0.9 1 -1] >>] setcolorspace", "rangecheck", "CIEColor WhitePoint is invalid"},
        {"[/Lab << /WhitePoint 1 >>] setcolorspace", "typecheck", "CIEColor WhitePoint is invalid"},
        {"[" + kABC + " /DecodeABC [{} {}]>>] setcolorspace", "rangecheck", ""},
        {"[" + kABC + " /DecodeABC 5>>] setcolorspace", "typecheck", ""},
        {"[" + kABC + " /RangeABC [0 1 0 1]>>] setcolorspace", "rangecheck", ""},
        {"[" + kABC + " /MatrixLMN [1 0 0]>>] setcolorspace", "rangecheck", ""},
        {"[/CIEBasedABC 5] setcolorspace", "typecheck", ""},
        {"[/CIEBasedABC] setcolorspace", "rangecheck", ""},
        {"[/CIEBasedDEF <<" + std::string(kD65) + ">>] setcolorspace", "undefined", ""},
        {"[/CIEBasedDEF <<" + std::string(kD65) + " /Table [2 2 2 [<00>]]>>] setcolorspace", "rangecheck", ""},
        {"[/CIEBasedDEF <<" + std::string(kD65) + " /Table [2 2 2 [<00> <00>]]>>] setcolorspace", "rangecheck", ""},
        {"[/CIEBasedDEF <<" + std::string(kD65) + " /Table [1 2 2 [<000000000000000000000000>]]>>] setcolorspace",
         "rangecheck", ""},
        {"[/CIEBasedDEF <<" + std::string(kD65) + " /Table [4096 4096 4096 []]>>] setcolorspace", "limitcheck", ""},
        {"[/CIEBasedDEFG <<" + std::string(kD65) + " /Table [2 2 2 2 [<000000> <000000>]]>>] setcolorspace", "typecheck", ""},
        {"<<" + std::string(kD65) + ">> setcolorrendering", "undefined", "CRDType1 transformPQR does not exist"},
        {"<<" + kPQR + ">> setcolorrendering", "undefined", "CRDType1 WhitePoint does not exist"},
        {"<<" + std::string(kD65) + kPQR + " /MatrixPQR [1 2 3 2 4 6 0 0 1]>> setcolorrendering", "undefinedresult",
         "CRDType1: matrixPQR is not unique"},
        {"<<" + std::string(kD65) + kPQR + " /RenderTable 5>> setcolorrendering", "typecheck", ""},
        {"<<" + std::string(kD65) + kPQR + " /RenderTable [2 2 2 [<00> <00>] 3 {} {} {}]>> setcolorrendering",
         "rangecheck", ""},
        {"<<" + std::string(kD65) + kPQR + " /RenderTable [2 2 2 [(123456789012) (123456789012)] 3 {} {}]>> "
         "setcolorrendering",
         "rangecheck", ""},
        {"<<" + std::string(kD65) + kPQR + " /RenderTable [8192 8192 8192 [] 3 {} {} {}]>> setcolorrendering",
         "limitcheck", ""},
    };
    for (const Case& theCase : kCases) {
        SCOPED_TRACE(theCase.program);
        Job theJob;
        std::string thePrinted;
        theJob.fillColour("{" + theCase.program +
                              "} stopped {$error /errorname get =} if currentcolorspace 0 get /DeviceGray eq = "
                              "currentcolorrendering type /dicttype ne =",
                          &thePrinted);
        EXPECT_EQ(thePrinted, std::string(theCase.error) + "\ntrue\ntrue\n");
        if (*theCase.message) {
            EXPECT_EQ(theJob.context.lastMessage(), theCase.message);
        }
    }
}

TEST(CIEColour, RenderingsReachTheDevice) {
    const std::string kIdentityCRD = std::string("<< ") + kD65 +
                                     " /TransformPQR [{/n n 1 add def 4 {pop} repeat} dup dup] /RenderTable ";
    const std::string kABC = std::string("[/CIEBasedABC <<") + kD65 + ">>] setcolorspace ";
    struct Case {
        ClrSpace model;
        std::string program;
        std::vector<double> colour;
    };
    const Case kCases[] = {
        // no render table: the encoded values are RGB
        {CS_DeviceRGB, std::string("<< ") + kD65 + " /TransformPQR [{4 {pop} repeat} dup dup]>> setcolorrendering " +
                           kABC + "0.5 0.5 0.5 setcolor",
         {0.5, 0.5, 0.5}},
        {CS_DeviceRGB, std::string("<< ") + kD65 + " /TransformPQR [{4 {pop} repeat} dup dup] /EncodeABC [{1 exch sub} dup dup]>> "
                           "setcolorrendering " + kABC + "0.2 0.4 0.6 setcolor",
         {0.8, 0.6, 0.4}},
        // the rendering comes after the space as well, and gray devices get its RGB as gray
        {CS_DeviceGray, kABC + "0.2 0.4 0.6 setcolor << " + kD65 + " /TransformPQR [{4 {pop} repeat} dup dup]>> setcolorrendering",
         {0.3 * 0.2 + 0.59 * 0.4 + 0.11 * 0.6}},
        // a render table: the top of RangeABC takes the last entry; four outputs are CMYK
        {CS_DeviceRGB, kIdentityCRD + "[2 2 2 [<000000 000000 000000 000000> <000000 000000 000000 FF8040>] 3 {} {} {}]>> "
                           "setcolorrendering /n 0 def " + kABC + "1 1 1 setcolor",
         {1, 128 / 255.0, 64 / 255.0}},
        {CS_DeviceCMYK, kIdentityCRD + "[1 1 1 [<10203040>] 4 {} {} {} {}]>> setcolorrendering /n 0 def " + kABC + "0 0 0 setcolor",
         {0x10 / 255.0, 0x20 / 255.0, 0x30 / 255.0, 0x40 / 255.0}},
        {CS_DeviceRGB, kIdentityCRD + "[1 1 1 [<102030>] 3 {} {1 exch sub} {}]>> setcolorrendering /n 0 def " + kABC + "0 0 0 setcolor",
         {0x10 / 255.0, 1 - 0x20 / 255.0, 0x30 / 255.0}},
        // type 5 and unknown types render through the colour-management output
        {CS_DeviceRGB, "<< /ColorRenderingType 7 >> setcolorrendering << /ColorRenderingType 5 >> setcolorrendering " + kABC +
                           "0 0 0 setcolor",
         {0, 0, 0}},
        // a device that works in Lab gets CIE and device colours as Lab on the unit cube
        {CS_Lab, std::string("[/Lab <<") + kD65 + ">>] setcolorspace 50 20 -30 setcolor", {0.5, 148 / 256.0, 98 / 256.0}},
        {CS_Lab, "1 setgray", {1, 0.5, 0.5}},
        {CS_Lab, "0 0 0 setrgbcolor", {0, 0.5, 0.5}},
        {CS_Lab, "0.5 0.5 0.5 setrgbcolor", {0.5339, 0.5, 0.5}},
        // setcolorrendering is undone by grestore
        {CS_DeviceRGB, "gsave << " + std::string(kD65) + " /TransformPQR [{} {} {}] /EncodeABC [{1 exch sub} dup dup]>> "
                           "setcolorrendering grestore " + kABC + "0 0 0 setcolor",
         {0, 0, 0}},
    };
    for (const Case& theCase : kCases) {
        SCOPED_TRACE(theCase.program);
        Job theJob(theCase.model);
        const std::vector<double> theColour = theJob.fillColour(theCase.program);
        ASSERT_EQ(theColour.size(), theCase.colour.size());
        for (size_t c = 0; c < theColour.size(); ++c) EXPECT_NEAR(theColour[c], theCase.colour[c], 2e-3) << c;
    }
}

// TransformPQR runs only when the source's points differ from the rendering's, with the four points
// (X Y Z P Q R each) above the component.
TEST(CIEColour, PQRAdaptsOnlyBetweenDifferentPoints) {
    const std::string kCRD =
        std::string("/n 0 def << ") + kD65 +
        " /TransformPQR [{/n n 1 add def 4 array astore /pts exch def} bind dup dup]>> setcolorrendering ";
    Job theJob;
    std::string thePrinted;
    theJob.fillColour(kCRD + "[/CIEBasedABC <<" + kD65 + ">>] setcolorspace 0.5 0.5 0.5 setcolor n =", &thePrinted);
    EXPECT_EQ(thePrinted, "0\n");
    theJob.fillColour(kCRD +
                          "[/CIEBasedABC << /WhitePoint [0.9642 1 0.8249] >>] setcolorspace 0.5 0.5 0.5 setcolor n 0 gt = "
                          "pts 0 get 0 get = pts 2 get 2 get = pts 3 get length =",
                      &thePrinted);
    EXPECT_EQ(thePrinted, "true\n0.9642\n1.089\n6\n");
}

TEST(CIEColour, CurrentColorRenderingAnswersTheDictionary) {
    Job theJob;
    std::string thePrinted;
    theJob.fillColour(std::string("/d << ") + kD65 +
                          " /TransformPQR [{} {} {}]>> def d setcolorrendering currentcolorrendering d eq = "
                          "gsave << /ColorRenderingType 9 >> setcolorrendering currentcolorrendering /ColorRenderingType get = "
                          "grestore currentcolorrendering d eq =",
                      &thePrinted);
    EXPECT_EQ(thePrinted, "true\n9\ntrue\n");
}

// ICCBased: the profile of DataSource converts to the device's profile, made once per dictionary; a
// profile that does not open is reported and the Alternate (or the device space of N) paints.
TEST(CIEColour, ICCBasedSpacesConvertThroughTheirProfile) {
    const std::filesystem::path& theFolder = colourtest::profileFolder();
    ASSERT_FALSE(theFolder.empty());
    const std::string theGray = "(" + (theFolder / "jqxgray.icc").string() + ") (r) file";
    Job theJob;
    theJob.useProfiles(theFolder);
    std::string thePrinted;
    // the file is read once: the second setcolorspace finds the stage its dictionary names
    std::vector<double> theColour = theJob.fillColour(
        "/s [/ICCBased << /N 1 /DataSource " + theGray + " >>] def s setcolorspace 0.2 setcolor "
        "s 1 get /Implementation known = s setcolorspace 0.5 setcolor",
        &thePrinted);
    EXPECT_EQ(thePrinted, "true\n");
    ASSERT_EQ(theColour.size(), 3u);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(theColour[c], 0.5, 2.0 / 255);
    // the device's own profile passes colours as they are
    theColour = theJob.fillColour("[/ICCBased << /N 3 /DataSource (" + (theFolder / "srgb.icc").string() +
                                  ") (r) file >>] setcolorspace 0.2 0.4 0.6 setcolor");
    ASSERT_EQ(theColour.size(), 3u);
    EXPECT_NEAR(theColour[0], 0.2, 1e-6);
    EXPECT_NEAR(theColour[2], 0.6, 1e-6);

    Job theBad;
    theBad.useProfiles(theFolder);
    theColour = theBad.fillColour("[/ICCBased << /N 1 /DataSource (not a profile) /Alternate /DeviceGray >>] "
                                  "setcolorspace 0.25 setcolor");
    EXPECT_EQ(theBad.context.lastMessage().rfind("LCMS Error: ", 0), 0u) << theBad.context.lastMessage();
    ASSERT_EQ(theColour.size(), 3u);
    EXPECT_NEAR(theColour[0], 0.25, 1e-6);
}

// A page that names one ICCBased space before every colour, through a dictionary read afresh each time
// (as a PDF page's `/Cs1 cs` does), builds one transform for it: the stages are kept by their profile's
// bytes, Range, target and intent. Another Range or another profile is another stage; the colours stay
// each profile's.
TEST(CIEColour, OneProfileNamedAgainBuildsOneTransform) {
    const std::filesystem::path& theFolder = colourtest::profileFolder();
    ASSERT_FALSE(theFolder.empty());
    // each use opens the file again, as each read of a PDF page's resource gives a new stream
    auto theFile = [&](const char* inName) { return "(" + (theFolder / inName).string() + ") (r) file"; };
    Job theJob;
    theJob.useProfiles(theFolder);
    const std::string theProgram = "/p { " + theFile("jqxcmyk.icc") + " } def /q { " + theFile("jqxgray.icc") +
                                   " } def 1 1 200 { pop [/ICCBased << /N 4 /DataSource p >>] setcolorspace 0.1 0.7 0.2 0 setcolor "
                                   "0 0 1 1 rectfill } for "
                                   "[/ICCBased << /N 4 /DataSource p /Range [0 2 0 2 0 2 0 2] >>] setcolorspace 0.2 1.4 0.4 0 setcolor "
                                   "0 0 1 1 rectfill [/ICCBased << /N 1 /DataSource q >>] setcolorspace 0.5 setcolor "
                                   "0 0 1 1 rectfill [/ICCBased << /N 4 /DataSource p >>] setcolorspace 0.1 0.7 0.2 0 setcolor";
    const std::vector<double> theColour = theJob.fillColour(theProgram);
    const ColourJob& theColourJob = ColourJob::of(theJob.context);
    EXPECT_EQ(theColourJob.lastICCId, 3) << "one stage for each profile and Range";
    EXPECT_EQ(theColourJob.iccStages.size(), 3u);
    EXPECT_EQ(theColourJob.iccProfiles.size(), 2u) << "each profile opened once";
    Job theOnce;
    theOnce.useProfiles(theFolder);
    const std::vector<double> theExpected =
        theOnce.fillColour("[/ICCBased << /N 4 /DataSource " + theFile("jqxcmyk.icc") + " >>] setcolorspace 0.1 0.7 0.2 0 setcolor");
    ASSERT_EQ(theColour.size(), 3u);
    ASSERT_EQ(theExpected.size(), 3u);
    for (int c = 0; c < 3; ++c) EXPECT_DOUBLE_EQ(theColour[c], theExpected[c]);
}

// The host's profile settings: "device" has no profile (the plain formulas convert), a file of another
// colour space is refused for the built-in one.
TEST(CIEColour, ProfileSettingsChooseTheDeviceProfile) {
    const std::filesystem::path& theFolder = colourtest::profileFolder();
    ASSERT_FALSE(theFolder.empty());
    const std::string kCMYKSpace = "[/ICCBased << /N 4 /DataSource (" + (theFolder / "jqxcmyk.icc").string() +
                                   ") (r) file >>] setcolorspace 0 0 0 0.5 setcolor";
    struct Case {
        const char* setting;
        bool plain;  // the plain formula's 0.5 gray
    };
    for (const Case& theCase : {Case{"device", true}, Case{"DEVICE", true}, Case{"standard", false}, Case{"", false}}) {
        SCOPED_TRACE(theCase.setting);
        Job theJob;
        theJob.useProfiles(theFolder);
        theJob.context.platform().setProfileSetting(PlatformServices::kRGBProfile, theCase.setting);
        const std::vector<double> theColour = theJob.fillColour(kCMYKSpace);
        ASSERT_EQ(theColour.size(), 3u);
        if (theCase.plain) {
            EXPECT_NEAR(theColour[0], 0.5, 1e-6);
        } else {
            EXPECT_GT(std::abs(theColour[0] - 0.5), 0.02);  // the press's half black is lighter
        }
    }
    Job theJob;
    theJob.useProfiles(theFolder);
    theJob.context.platform().setProfileSetting(PlatformServices::kRGBProfile, (theFolder / "jqxcmyk.icc").string());
    const std::vector<double> theColour = theJob.fillColour(
        "[/ICCBased << /N 3 /DataSource (" + (theFolder / "srgb.icc").string() + ") (r) file >>] setcolorspace 0.2 0.4 0.6 setcolor");
    ASSERT_EQ(theColour.size(), 3u);
    EXPECT_NEAR(theColour[2], 0.6, 2.0 / 255);
}

// Contexts on two threads paint CIE, rendered and ICC colours at once: each has its own colour-management
// context, so each gets its own colours and its own profile errors (the threads check under TSan).
TEST(CIEColour, TwoContextsPaintAtOnce) {
    const std::filesystem::path& theFolder = colourtest::profileFolder();
    ASSERT_FALSE(theFolder.empty());
    const std::string theGray = "(" + (theFolder / "jqxgray.icc").string() + ") (r) file";
    std::string theResults[2];
    std::vector<double> theColours[2];
    auto theJob = [&](int inIndex) {
        Job theJob;
        theJob.useProfiles(theFolder);
        const std::string theTag = std::to_string(inIndex);
        std::string theProgram = "1 1 40 {pop [/ICCBased << /N 3 /DataSource (bad " + theTag +
                                 ") /Alternate /DeviceRGB >>] setcolorspace "
                                 "[/ICCBased << /N 1 /DataSource " + theGray + " >>] setcolorspace 0.5 setcolor "
                                 "[/Lab << " + kD65 + " >>] setcolorspace 50 10 -10 setcolor 0 0 9 9 rectfill "
                                 "<< " + kD65 + " /TransformPQR [{4 {pop} repeat} dup dup] >> setcolorrendering "
                                 "[/CalGray << /WhitePoint [0.9642 1 0.8249] >>] setcolorspace 0.5 setcolor} for";
        theColours[inIndex] = theJob.fillColour(theProgram);
        theResults[inIndex] = theJob.context.lastMessage();
    };
    std::thread theFirst(theJob, 0), theSecond(theJob, 1);
    theFirst.join();
    theSecond.join();
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(theResults[i].rfind("LCMS Error: ", 0), 0u) << theResults[i];
        ASSERT_EQ(theColours[i].size(), 3u);
        EXPECT_EQ(theColours[i], theColours[0]);
    }
}

// Procedures of spaces and renderings that fail, undo their state or reach themselves: the job goes on
// or ends with an error, without a crash.
TEST(CIEColour, HostileProceduresDoNoHarm) {
    const std::string kSpace = std::string("[/CIEBasedABC << ") + kD65 + " /WhitePoint [0.9642 1 0.8249] >>]";
    const std::string kCRD = std::string("<< ") + kD65 + " /TransformPQR [";
    const char* const kProcedures[] = {
        "{pop pop pop pop 1 0 div}",
        "{pop pop pop pop grestore 0.5}",
        "{pop pop pop pop showpage 0.5}",
        "{pop pop pop pop 0.2 0.4 0.6 setcolor 0.5}",
        "{pop pop pop pop SPACE setcolorspace 0.1 0.2 0.3 setcolor 0.5}",
        "{pop pop pop pop currentcolorrendering setcolorrendering 0.5}",
        "{clear}",
        "{clear 0.5}",
        "{pop pop pop pop (x)}",
        "{pop pop pop pop vmreclaim 0.5}",
    };
    for (const char* theProcedure : kProcedures) {
        SCOPED_TRACE(theProcedure);
        Job theJob;
        std::string theProgram = "/SPACE " + kSpace + " def gsave " + kCRD + theProcedure + " dup dup] >> setcolorrendering "
                                 "SPACE setcolorspace 0.2 0.4 0.6 setcolor";
        theJob.fillColour(theProgram);
        theJob.fillColour("save /s exch def " + kCRD + "{pop pop pop pop s restore 0.5} dup dup] >> setcolorrendering "
                          "SPACE setcolorspace 0.3 0.3 0.3 setcolor");
        theJob.fillColour(std::string("[/CIEBasedABC << ") + kD65 + " /DecodeABC [" + theProcedure + " dup dup] >>] "
                          "setcolorspace 0.1 0.2 0.3 setcolor");
    }
}

}  // namespace
