// The transparency sheet beside Ghostscript and MuPDF: a script writes the cases as PDF pages and as
// the device calls they come to. Ours renders them both ways, through the device calls in-process and
// from the PDFs through psrun; the swatch centres must agree within two levels with both peers, the
// whole page within 30 dB. The deliberate differences are named in the script beside their swatches:
// SoftLight over sources above one half (the polynomial form), the non-separable modes in CMYK
// (computed on the reduced additive form), and a knockout group with a blend mode (the peers disagree).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pssrc/base/JobEnvironment.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/device/DevGState.h"
#include "pssrc/device/PageDevice.h"
#include "pssrc/device/TRDeviceOutput.h"
#include "pssrc/func/PSFunction.h"
#include "pssrc/geom/SubPath.h"
#include "pssrc/pixel/ClrComp.h"
#include "tests/support/Oracles.h"
#include "tests/support/TestSupport.h"

namespace {

// Size in pixels. The peers and psrun render at 72 dpi, so one PDF point is one pixel and the
// probes' coordinates fit each rendering unscaled.
constexpr int kWidth = 384, kHeight = 288;
constexpr const char* kGs = "/usr/bin/gs";
constexpr const char* kMutool = "/usr/bin/mutool";
constexpr const char* kPython = "/usr/bin/python3";
// The build supplies MV_BINARY_DIR as a string literal, which the compiler joins to the program's
// name.
constexpr const char* kPsrun = MV_BINARY_DIR "/psrun";

// Rows are packed without padding and the components of a pixel lie side by side. A default
// Picture, with width 0, stands for a file that could not be read.
struct Picture {
    int width = 0, height = 0, depth = 0;
    std::vector<uint8_t> pixels;
    // With width 384 and depth 3, component 1 of pixel (2, 1) is byte (384 + 2) * 3 + 1 = 1159.
    // There is no range check, so callers keep x, y and c inside the picture.
    int at(int x, int y, int c) const { return pixels[(size_t(y) * width + x) * depth + c]; }
};

// A P6 or P7 file; components only (a trailing alpha is dropped by the caller's count).
Picture readNetpbm(const std::string& inBytes) {
    Picture thePicture;
    std::istringstream theIn(inBytes);
    std::string theMagic;
    theIn >> theMagic;
    int theMax = 0;
    if (theMagic == "P6") {
        // Numbers, past comment lines.
        const auto number = [&theIn] {
            // White space goes first so that peek() sees a '#' at the start of a comment; the loop
            // then takes several comment lines in a row.
            theIn >> std::ws;
            while (theIn.peek() == '#') {
                std::string theComment;
                std::getline(theIn, theComment);
                theIn >> std::ws;
            }
            int theValue = 0;
            theIn >> theValue;
            return theValue;
        };
        thePicture.width = number();
        thePicture.height = number();
        theMax = number();
        thePicture.depth = 3;
        // Exactly one white-space byte ends the header. Skipping with std::ws here would also eat
        // leading pixels whose values happen to be white-space codes.
        theIn.get();
    } else if (theMagic == "P7") {
        // P7 headers are key and value pairs in no fixed order. For a key not needed here, the
        // rest of its line is dropped so that its value is not taken for the next key.
        for (std::string theKey; theIn >> theKey && theKey != "ENDHDR";) {
            if (theKey == "WIDTH") theIn >> thePicture.width;
            else if (theKey == "HEIGHT") theIn >> thePicture.height;
            else if (theKey == "DEPTH") theIn >> thePicture.depth;
            else if (theKey == "MAXVAL") theIn >> theMax;
            else std::getline(theIn, theKey);
        }
        theIn.get();
    }
    const size_t theBytes = size_t(thePicture.width) * thePicture.height * thePicture.depth;
    const size_t theStart = static_cast<size_t>(theIn.tellg());
    // An unknown magic leaves theMax at 0 and ends here too, as do samples of other than 8 bits
    // and files cut short. Bytes after the raster are ignored.
    if (theMax != 255 || theBytes == 0 || inBytes.size() < theStart + theBytes) return {};
    thePicture.pixels.assign(inBytes.begin() + long(theStart), inBytes.begin() + long(theStart + theBytes));
    return thePicture;
}

class InvertFunction : public PSFunction {
public:
    InvertFunction() : PSFunction(1, 1) {}
    bool eval(const double* inValues, double* outValues) override {
        outValues[0] = 1 - inValues[0];
        return true;
    }
};

// A pixel to compare and how: "-" holds it to both peers, a "gs-only:" or "mu-only:" prefix to
// that one, and other text to neither. The reason is read with >>, so it must be one word without
// spaces.
struct Probe {
    int x, y;
    std::string reason;
};

// Replays the sheet's calls on a transparency device; the probes are collected.
Picture renderOurs(const std::string& inOps, ClrSpace inSpace, std::vector<Probe>& outProbes) {
    // Locals are destroyed in reverse order, so the device and the state go before the job scope
    // and the context they were built on. Keep this order of declarations.
    PSContext theContext;
    const JobEnvironment::Scope theJob(theContext.environment());
    PageDevice thePage(&theContext);
    theContext.setPageDevice(&thePage);
    const ClrDef theDef(inSpace);
    const int theSize[2] = {kWidth, kHeight};
    auto theDevice = makeRef<TRDeviceOutput>(&theContext, theDef, theSize, nullptr);
    EXPECT_EQ(theDevice->open(QPSMatrix(MATINIT_Ident)), theDef.ncomp());
    DevGState theState(&theContext, 0.25, nullptr, theDef);
    const int n = theDef.ncomp();
    const auto makeColour = [](ClrDef inDef, const std::vector<double>& inValues, double inOpacity, int inMode) {
        ClrComp theColour;
        theColour.set(inValues.data(), inDef, ClrBlend(1, inOpacity, BM_(inMode)));
        return theColour;
    };
    // Paper white is no ink in CMYK and full light in RGB. Four values are enough for either
    // model.
    theDevice->erasepage(makeColour(theDef, std::vector<double>(4, inSpace == CS_DeviceCMYK ? 0.0 : 1.0), 1, 0));
    // Rectangles on pixel edges, drawn a hair inside: the aliased fill paints every pixel a shape
    // touches, where the peers' anti-aliased fills leave the pixel beyond the edge alone.
    const auto fillRect = [&](double x0, double y0, double x1, double y1, const ClrComp& inColour) {
        // A rectangle from 24 to 48 becomes 24.016 to 47.984: it still touches pixels 24 to 47 but
        // no longer reaches pixel 48.
        constexpr double kHair = 1.0 / 64;
        SubPath theRect(&theContext, QPSPnt(x0 + kHair, y0 + kHair), QPSPnt(x1 - kHair, y1 - kHair));
        theDevice->fill(theRect, 0, inColour, &theState);
    };
    // A stack, so that with nested groups each pop hands back the colour, opacity and mode of its
    // own push.
    std::vector<ClrComp> theGroups;
    // One backdrop colour and one id serve from maskpush to maskpop, so the sheet must not open a
    // mask inside another mask's group; the inner one would overwrite both.
    ClrComp theBC;
    int theMaskId = -1;
    std::istringstream theLines(inOps);
    for (std::string theLine; std::getline(theLines, theLine);) {
        std::istringstream theIn(theLine);
        std::string theOp;
        theIn >> theOp;
        if (theOp == "fill" || theOp == "gfill") {
            double x0, y0, x1, y1, theOpacity;
            int theMode = 0;
            theIn >> x0 >> y0 >> x1 >> y1 >> theOpacity;
            // Only "fill" carries a mode, followed by one value per page component. "gfill" goes
            // from the opacity straight to a single gray value and paints in DeviceGray with mode
            // 0, whatever the page's space.
            if (theOp == "fill") theIn >> theMode;
            std::vector<double> theValues(4, 0.0);
            for (int i = 0; i < (theOp == "fill" ? n : 1); ++i) theIn >> theValues[i];
            fillRect(x0, y0, x1, y1, makeColour(theOp == "fill" ? theDef : ClrDef(CS_DeviceGray), theValues, theOpacity, theMode));
        } else if (theOp == "push") {
            int theFlags, theMode;
            double theOpacity;
            theIn >> theFlags >> theOpacity >> theMode;
            theGroups.push_back(makeColour(theDef, std::vector<double>(4, 0.0), theOpacity, theMode));
            theDevice->pushTrStack(theFlags, &theGroups.back());
        } else if (theOp == "pop") {
            theDevice->popTrStack(&theGroups.back(), &theState, nullptr, nullptr, -1);
            theGroups.pop_back();
        } else if (theOp == "maskpush") {
            std::string theKind, theSpace;
            double theValue;
            theIn >> theKind >> theValue >> theSpace;
            // "L" asks for a luminosity mask (0x20); anything else is taken as an alpha mask
            // (0x40).
            const int theType = theKind == "L" ? 0x20 : 0x40;
            if (theSpace == "page") {
                // The backdrop is given as a gray level and is turned into the page's space. In
                // CMYK it becomes black ink by complement, so 0.25 gives K = 0.75; in RGB it is
                // repeated three times and the fourth value is unused.
                const std::vector<double> theGray = inSpace == CS_DeviceCMYK ? std::vector<double>{0, 0, 0, 1 - theValue}
                                                                              : std::vector<double>{theValue, theValue, theValue, 0};
                theBC = makeColour(theDef, theGray, 1, 0);
                theMaskId = theDevice->pushTrStack(theType | 0x1, &theBC);
            } else {
                // Here the mask group is isolated (0x4 is added to the flags) and its backdrop is
                // a DeviceGray colour instead of one in the page's space.
                theBC = makeColour(ClrDef(CS_DeviceGray), {theValue, 0, 0, 0}, 1, 0);
                theMaskId = theDevice->pushTrStack(theType | 0x5, &theBC);
            }
        } else if (theOp == "maskpop") {
            std::string theTransfer;
            theIn >> theTransfer;
            // The Ref keeps the function alive during the pop; a null one means the mask is used
            // without a transfer.
            Ref<PSFunction> theInvert(theTransfer == "invert" ? new InvertFunction() : nullptr);
            theDevice->popTrStack(&theBC, &theState, nullptr, theInvert.get(), theMaskId);
            // The finished mask's id goes into the state, so the fills that follow are painted
            // through it until "maskoff".
            theState.softMaskId = theDevice->popSMask();
        } else if (theOp == "maskoff") {
            // Recycling frees the id for a later mask, and ids stop at 99. It must come before the
            // reset, which would lose the id.
            theDevice->recycleSMask(theState.softMaskId);
            theState.softMaskId = -1;
        } else if (theOp == "probe") {
            Probe theProbe;
            theIn >> theProbe.x >> theProbe.y >> theProbe.reason;
            outProbes.push_back(theProbe);
        }
    }
    // The rows are read straight into the packed pixels. The column pair is inclusive, so 0 to 383
    // fills exactly kWidth * n bytes.
    Picture thePicture{kWidth, kHeight, n, std::vector<uint8_t>(size_t(kWidth) * kHeight * n)};
    const int32_t theColumns[2] = {0, kWidth - 1};
    for (int y = 0; y < kHeight; ++y)
        EXPECT_EQ(theDevice->getScanLine(y, theColumns, nullptr, &thePicture.pixels[size_t(y) * kWidth * n]), 1);
    return thePicture;
}

// Over the pixels inCompared marks.
double psnr(const Picture& inA, const Picture& inB, int inComps, const std::vector<uint8_t>& inCompared) {
    double theSum = 0, theCount = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            for (int c = 0; c < inComps && inCompared[size_t(y) * kWidth + x]; ++c) {
                ++theCount;
                const double d = inA.at(x, y, c) - inB.at(x, y, c);
                theSum += d * d;
            }
    // The floor of 1 avoids dividing by zero when no pixel is marked; the sum is then 0 and the
    // result infinite, as for equal pages.
    const double theMse = theSum / std::max(theCount, 1.0);
    // The limit of 30 dB is a mean squared error of 65.025, since 65025 / 65.025 = 1000: about 8
    // levels of typical difference.
    return theMse == 0 ? INFINITY : 10 * std::log10(255.0 * 255.0 / theMse);
}

// The name is part of the sheet's file names and is also psrun's -d argument. The extension names
// the output files and tells mutool which format to write.
struct Model {
    const char* name;
    ClrSpace space;
    const char* gsDevice;
    const char* extension;
};
constexpr Model kModels[] = {{"rgb", CS_DeviceRGB, "ppmraw", "ppm"}, {"cmyk", CS_DeviceCMYK, "pamcmyk32", "pam"}};

// The sheet's PDF of a model rendered by Ghostscript and MuPDF.
void renderPeers(const mvtest::TempDir& inDir, const Model& inModel, Picture& outGs, Picture& outMu) {
    // The name must match what the sheet script writes into the directory.
    const std::string thePdf = (inDir / ("sheet-" + std::string(inModel.name) + ".pdf")).string();
    const std::string theGsOut = (inDir / ("gs." + std::string(inModel.extension))).string();
    const std::string theMuOut = (inDir / ("mu." + std::string(inModel.extension))).string();
    // ASSERT macros return without a value, so this function is void and hands its pictures back
    // through references.
    ASSERT_EQ(mvtest::RunProgram(kGs, {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-r72", "-dGraphicsAlphaBits=4",
                                        std::string("-sDEVICE=") + inModel.gsDevice, "-o", theGsOut, thePdf},
                                 inDir.path()).exitCode, 0);
    std::vector<std::string> theMuArgs{"draw", "-q", "-r", "72", "-o", theMuOut};
    // Position 2 lies between "-q" and "-r", so the insertion does not part an option from its
    // value. The PDF is appended last, after the options.
    if (inModel.space == CS_DeviceCMYK) theMuArgs.insert(theMuArgs.begin() + 2, {"-c", "cmyk"});
    theMuArgs.push_back(thePdf);
    ASSERT_EQ(mvtest::RunProgram(kMutool, theMuArgs, inDir.path()).exitCode, 0);
    outGs = readNetpbm(mvtest::ReadFileBytes(theGsOut));
    outMu = readNetpbm(mvtest::ReadFileBytes(theMuOut));
    // A file that readNetpbm refused has width 0 and fails here.
    ASSERT_EQ(outGs.width, kWidth);
    ASSERT_EQ(outMu.width, kWidth);
}

// Swatch centres within two levels of the peers the probe names, the page within 30 dB of Ghostscript
// outside the swatches of named differences.
void expectAgreement(const Picture& inOurs, const Picture& inGs, const Picture& inMu, const std::vector<Probe>& inProbes,
                     int inComps) {
    // Guards against an empty or shortened list of calls, with which the loop below would pass
    // without comparing much.
    ASSERT_GT(inProbes.size(), 150u);
    ASSERT_EQ(inOurs.width, kWidth);
    ASSERT_EQ(inOurs.height, kHeight);
    // More components than the model has are allowed, such as a trailing alpha; only the first
    // inComps are compared.
    ASSERT_GE(inOurs.depth, inComps);
    int theChecked = 0;
    std::vector<uint8_t> theCompared(size_t(kWidth) * kHeight, 1);
    for (const Probe& p : inProbes) {
        // rfind with position 0 tests for a prefix. "gs-only:x" gives theGs true and theMu false,
        // so only Ghostscript's value can fail that probe.
        const bool theGs = p.reason == "-" || p.reason.rfind("gs-only:", 0) == 0;
        const bool theMu = p.reason == "-" || p.reason.rfind("mu-only:", 0) == 0;
        // A probe held to one peer is still checked at its centre, but its square of 24 pixels,
        // cut at the page's edges, leaves the page figure. A probe at (20, 20) clears columns and
        // rows 8 to 31.
        if (!theGs || !theMu) {
            // A named difference: its swatch stays out of the page's figure too.
            for (int y = std::max(p.y - 12, 0); y < std::min(p.y + 12, kHeight); ++y)
                for (int x = std::max(p.x - 12, 0); x < std::min(p.x + 12, kWidth); ++x) theCompared[size_t(y) * kWidth + x] = 0;
        }
        if (!theGs && !theMu) continue;
        ++theChecked;
        for (int c = 0; c < inComps; ++c) {
            const int theOur = inOurs.at(p.x, p.y, c), theGsValue = inGs.at(p.x, p.y, c), theMuValue = inMu.at(p.x, p.y, c);
            if ((theGs && std::abs(theOur - theGsValue) > 2) || (theMu && std::abs(theOur - theMuValue) > 2))
                ADD_FAILURE() << "probe " << p.x << "," << p.y << " component " << c << ": ours " << theOur << ", gs "
                              << theGsValue << ", mutool " << theMuValue << " (" << p.reason << ")";
        }
    }
    // Keeps the test meaningful if more swatches are given named differences: over 100 must still
    // be held to a peer.
    EXPECT_GT(theChecked, 100);
    EXPECT_GE(psnr(inOurs, inGs, inComps, theCompared), 30.0);
}

// One run of the script must leave a PDF and an .ops file for each entry of kModels, as the loop
// over the models reads both.
std::string makeSheets(const mvtest::TempDir& inDir) {
    const std::string theScript = std::string(MV_SOURCE_DIR) + "/tests/pssrc/device/make_transparency_sheet.py";
    EXPECT_EQ(mvtest::RunProgram(kPython, {theScript, inDir.path().string()}, inDir.path()).exitCode, 0);
    return inDir.path().string();
}

// Each colour model's sheet made and rendered by both peers; inOurs gives our page and the probes.
template <class OurPage>
void expectEachModelAgrees(OurPage inOurs) {
    MV_REQUIRE_ORACLES(kGs, kMutool, kPython);
    mvtest::TempDir theDir;
    makeSheets(theDir);
    for (const Model& m : kModels) {
        // Both models run in one test, so the trace tells which of them a failure belongs to.
        SCOPED_TRACE(m.name);
        Picture theGsPage, theMuPage;
        renderPeers(theDir, m, theGsPage, theMuPage);
        std::vector<Probe> theProbes;
        const Picture theOurs = inOurs(theDir, m, theProbes);
        expectAgreement(theOurs, theGsPage, theMuPage, theProbes, ClrDef(m.space).ncomp());
    }
}

std::string sheetOps(const mvtest::TempDir& inDir, const Model& inModel) {
    return mvtest::ReadFileBytes(inDir / ("sheet-" + std::string(inModel.name) + ".ops"));
}

TEST(TransparencySheet, SwatchesAgreeWithBothPeers) {
    expectEachModelAgrees([](const mvtest::TempDir& inDir, const Model& m, std::vector<Probe>& outProbes) {
        return renderOurs(sheetOps(inDir, m), m.space, outProbes);
    });
}

// The same sheet read from its PDFs by psrun: groups, masks and ExtGStates through the PDF reader.
TEST(TransparencySheet, ThePDFsReadBackAgreeWithBothPeers) {
    expectEachModelAgrees([](const mvtest::TempDir& inDir, const Model& m, std::vector<Probe>& outProbes) {
        // psrun adds the page number and extension to this prefix, so the RGB sheet is read back
        // from "ours-rgb-1.ppm".
        const std::string thePrefix = (inDir / ("ours-" + std::string(m.name))).string();
        EXPECT_EQ(mvtest::RunProgram(kPsrun, {"-r", "72", "-d", m.name, "-f", "pnm", "-o", thePrefix,
                                              (inDir / ("sheet-" + std::string(m.name) + ".pdf")).string()},
                                     inDir.path()).exitCode, 0);
        // The picture is dropped. The replay runs because the probes are collected from the .ops
        // lines, which the PDF does not give back.
        renderOurs(sheetOps(inDir, m), m.space, outProbes);  // for the probes
        return readNetpbm(mvtest::ReadFileBytes(thePrefix + "-1." + m.extension));
    });
}

}  // namespace
