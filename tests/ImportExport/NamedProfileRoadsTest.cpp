// The profiles a drawing names (iccRgb, icccmyk, iccgray), on every road that converts colour through
// them: the TIFF, PSD and JPEG decoders, the interpreter's, Ghostscript's, ImageMagick's and the media
// engine's. A name that cannot be read or names a profile of another kind fails the drawing with a
// message naming it (where a CMYK profile named as iccRgb once overflowed the heap, and a missing name
// was replaced by another profile); a profile of the key's kind draws, through the profiles named, as
// transicc converts.
#include "ESource/ECanvas.h"
#include "Utilities/Errors/ErrorList.h"
#include "Utilities/Settings/Settings.h"
#include "tests/Graphics/Color/ICCFixtures.h"
#include "tests/Graphics/ColorTestSupport.h"
#include "tests/support/Oracles.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The colour the drawing names, by the kind its key expects.
enum class Kind { RGB, CMYK, Gray };

struct Road {
    const char* what;
    const char* file;     // made in SetUp
    const char* modules;  // the one module drawing it
    std::vector<Kind> keys;  // the keys the road converts through
};

const Road kRoads[] = {
    {"gray TIFF", "gray.tif", "TIF", {Kind::RGB}},
    {"CMYK TIFF", "cmyk.tif", "TIF", {Kind::RGB, Kind::CMYK}},
    {"RGB TIFF with a profile", "rgbp.tif", "TIF", {Kind::RGB}},
    {"CMYK PSD", "cmyk.psd", "PSD", {Kind::RGB, Kind::CMYK}},
    {"CMYK JPEG", "cmyk.jpg", "IJL", {Kind::RGB, Kind::CMYK}},
    {"gray JPEG", "gray.jpg", "IJL", {Kind::RGB}},
    {"EPS through the interpreter", "page.eps", "APS", {Kind::RGB, Kind::CMYK, Kind::Gray}},
    {"CMYK JPEG through ImageMagick", "cmyk.jpg", "IM", {Kind::RGB, Kind::CMYK}},
    {"CMYK JPEG through the media engine", "cmyk.jpg", "QTI", {Kind::RGB, Kind::CMYK}},
    {"EPS through Ghostscript", "page.eps", "PS", {Kind::RGB, Kind::CMYK}},
};

const char* KeyOf(Kind inKind) { return inKind == Kind::RGB ? "iccRgb" : inKind == Kind::CMYK ? "icccmyk" : "iccgray"; }

std::string ProblemText(Kind inKind, const std::string& inName) {
    const char* theKind = inKind == Kind::RGB ? "RGB" : inKind == Kind::CMYK ? "CMYK" : "gray";
    const char* theArticle = inKind == Kind::RGB ? "an" : "a";
    return std::string("The ") + theKind + " profile " + inName + " cannot be read or is not " + theArticle + " " + theKind +
           " ICC profile.";
}

class NamedProfileRoadsTest : public colortest::ColorFixture {
protected:
    void SetUp() override {
        ColorFixture::SetUp();
        fs::create_directories(mFolder);
        ASSERT_EQ(0, SetColorProfileDirectory((mFolder.string() + "/").c_str()));
        mvtest::WriteFileBytes(mFolder / "display.icc", icctest::MakeRGBProfile("Display", icctest::kWidePrimaries, 1.8));
        mvtest::WriteFileBytes(mFolder / "press.icc", icctest::MakeCMYKProfile("Press"));
        mvtest::WriteFileBytes(mFolder / "gray.icc", icctest::MakeGrayProfile("Gray", 2.2));
        mvtest::WriteFileBytes(mFolder / "notes.icc", std::string(300, 'x'));
        mvtest::WriteFileBytes(mDir / "embedded.icc", icctest::MakeRGBProfile("Embedded", icctest::kSRGBPrimaries, 2.2));
        const std::string kCMYK = "xc:cmyk(51,153,26,13)";
        Convert({"-size", "8x8", "xc:gray(40%)", "-type", "Grayscale", "-depth", "8", "gray.tif"});
        Convert({"-size", "8x8", kCMYK, "-depth", "8", "cmyk.tif"});
        Convert({"-size", "8x8", "xc:rgb(200,100,50)", "-profile", (mDir / "embedded.icc").string(), "rgbp.tif"});
        Convert({"-size", "8x8", kCMYK, "-depth", "8", "cmyk.psd"});
        Convert({"-size", "8x8", kCMYK, "-quality", "100", "cmyk.jpg"});
        Convert({"-size", "8x8", "xc:gray(40%)", "-type", "Grayscale", "-quality", "100", "gray.jpg"});
        mvtest::WriteFileBytes(mDir / "page.eps", "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 24 8\n"
                                                  "0.4 setgray 0 0 8 8 rectfill 0.8 0.4 0.2 setrgbcolor 8 0 8 8 rectfill\n"
                                                  "0.2 0.6 0.1 0.05 setcmykcolor 16 0 8 8 rectfill\n");
    }

    void Convert(std::vector<std::string> inArguments) {
        inArguments.back() = (mDir / inArguments.back()).string();
        const mvtest::ProgramRun theRun = mvtest::RunProgram(mvtest::kConvert, inArguments, mDir.path());
        ASSERT_EQ(0, theRun.exitCode) << theRun.err;
    }

    // Draws the road's file with the parameters; the error text, or empty with the colour (0..255) at
    // the point.
    std::string Draw(const Road& inRoad, const std::string& inParams, const char* inPoint = "4,4",
                     std::vector<double>* outColour = nullptr) {
        ECanvas theCanvas;
        std::string theRect;
        const std::string theParams = "modules=" + std::string(inRoad.modules) + " res=72 " + inParams;
        if (theCanvas.DrawFile((mDir / inRoad.file).string(), theParams, theRect) != 0)
            return theCanvas.GetError() ? theCanvas.GetError()->GetText() : "failed without a text";
        if (outColour) {
            std::string theText;
            theCanvas.GetPixelColor(inPoint, theText);
            double c[4] = {};
            if (std::sscanf(theText.c_str(), "%lf,%lf,%lf,%lf", &c[0], &c[1], &c[2], &c[3]) < 3) return "colour " + theText;
            *outColour = {c[0] * 2.55, c[1] * 2.55, c[2] * 2.55};
        }
        return {};
    }

    const fs::path mFolder = mDir / "profiles";
};

// Every key a road converts through, named as a profile of each kind, a missing file and a file that
// holds no profile: only the key's own kind draws.
TEST_F(NamedProfileRoadsTest, AProfileNotOfItsKeysKindFailsTheDrawingNamingIt) {
    MV_REQUIRE_ORACLES(mvtest::kConvert);
    struct Named {
        std::string name;
        Kind kind;
        bool profile;  // false: no profile of any kind
    };
    const std::vector<Named> kNames = {
        {"display.icc", Kind::RGB, true},
        {"press.icc", Kind::CMYK, true},
        {"gray.icc", Kind::Gray, true},
        {"/nonexistent.icc", Kind::RGB, false},
        {"notes.icc", Kind::RGB, false},
        {(mFolder / "press.icc").string(), Kind::CMYK, true},
    };
    for (const Road& theRoad : kRoads) {
        ASSERT_EQ("", Draw(theRoad, "")) << theRoad.what << " draws with the settings' profiles";
        for (Kind theKey : theRoad.keys) {
            for (const Named& theName : kNames) {
                SCOPED_TRACE(std::string(theRoad.what) + ", " + KeyOf(theKey) + "=" + theName.name);
                const std::string theResult = Draw(theRoad, std::string(KeyOf(theKey)) + "=" + theName.name);
                if (theName.profile && theName.kind == theKey)
                    EXPECT_EQ("", theResult);
                else
                    EXPECT_NE(std::string::npos, theResult.find(ProblemText(theKey, theName.name))) << theResult;
            }
        }
    }
}

// Drawn through the named profiles, the colours are transicc's from the press profile into the display
// profile (CMYK roads) and from the embedded profile into the display profile.
TEST_F(NamedProfileRoadsTest, NamedProfilesConvertAsTransicc) {
    MV_REQUIRE_ORACLES(mvtest::kConvert, colortest::kTransicc);
    const std::string theDisplay = (mFolder / "display.icc").string(), thePress = (mFolder / "press.icc").string();
    const auto theCMYK = colortest::RunTransicc(mDir, {"-i" + thePress, "-o" + theDisplay, "-t0"}, {{20, 60, 10, 5}});
    const auto theEmbedded =
        colortest::RunTransicc(mDir, {"-i" + (mDir / "embedded.icc").string(), "-o" + theDisplay, "-t0"}, {{200, 100, 50}});
    ASSERT_EQ(1u, theCMYK.size());
    ASSERT_EQ(1u, theEmbedded.size());
    struct Case {
        const Road& road;
        std::vector<double> expected;
        double tolerance;  // JPEG's own loss on top of the conversion
    } const kCases[] = {
        {kRoads[1], theCMYK[0], 3},
        {kRoads[2], theEmbedded[0], 3},
        {kRoads[3], theCMYK[0], 3},
        {kRoads[4], theCMYK[0], 6},
        {kRoads[8], theCMYK[0], 6},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.road.what);
        std::vector<double> theColour;
        ASSERT_EQ("", Draw(c.road, "iccRgb=display.icc icccmyk=press.icc", "4,4", &theColour));
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(c.expected[size_t(i)], theColour[size_t(i)], c.tolerance) << i;
    }
}

}  // namespace
