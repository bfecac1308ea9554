// Patch-mesh dictionaries through shfill: the error each bad one gives (the job going on), and a huge
// mesh ending at the job's memory cap.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <sstream>
#include <string>

#include "tests/support/TestSupport.h"

namespace {

constexpr char kPsrun[] = MV_BINARY_DIR "/psrun";

// One square patch as numbers after its flag: p00 p01 p02 p03, the rest of the boundary, one gray
// value a corner.
const std::string kSquare =
    "0 0 0 0 10 0 20 0 30 10 30 20 30 30 30 30 20 30 10 30 0 20 0 10 0 0 0.3 0.6 1";
const std::string kStream =
    "/BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 /Decode [0 255 0 255 0 1] ";
// The same patch as bytes, flag 0.
const std::string kSquareBytes = "00 0000 000a 0014 001e 0a1e 141e 1e1e 1e14 1e0a 1e00 1400 0a00 00 4c 99 ff";

std::string runAll(const std::vector<std::string>& inPrograms, const mvtest::TempDir& inFolder) {
    std::string theProgram;
    for (const std::string& p : inPrograms) theProgram += "{" + p + "} stopped {$error /errorname get =only} if (|) print\n";
    mvtest::WriteFileBytes(inFolder / "patch.ps", theProgram);
    const auto theRun = mvtest::RunProgram(kPsrun, {"-m", "64", (inFolder / "patch.ps").string()}, inFolder.path());
    EXPECT_EQ(theRun.exitCode, 0) << theRun.err;
    return theRun.out;
}

TEST(PatchShade, BadDictionariesAreErrors) {
    struct Case {
        std::string dict;
        const char* error;
    };
    const std::string theGray = "/ColorSpace /DeviceGray ";
    const Case kCases[] = {
        {"/ShadingType 6 " + theGray + "/DataSource [" + kSquare + "]", ""},
        {"/ShadingType 7 " + theGray + "/DataSource [" + kSquare.substr(0, kSquare.size() - 12) + " 10 10 10 20 20 20 20 10 " +
             kSquare.substr(kSquare.size() - 12) + "]",
         ""},
        {"/ShadingType 6 " + theGray, "undefined"},
        {"/ShadingType 6 " + theGray + "/DataSource [1" + kSquare.substr(1) + "]", "typecheck"},   // first flag 1
        {"/ShadingType 6 " + theGray + "/DataSource [" + kSquare + " 4 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1 1]",
         "typecheck"},                                                                            // flag 4
        {"/ShadingType 6 " + theGray + "/DataSource [" + kSquare + " 1 5 5]", "typecheck"},          // incomplete
        {"/ShadingType 6 " + theGray + "/DataSource [" + kSquare.substr(0, 20) + " (x)]", "typecheck"},
        {"/ShadingType 6 " + theGray + "/DataSource []", ""},                                      // no patches
        {"/ShadingType 6 " + theGray + kStream + "/DataSource <" + kSquareBytes + ">", ""},
        {"/ShadingType 6 " + theGray + kStream + "/DataSource <" + kSquareBytes + " 00>", "ioerror"},  // incomplete
        {"/ShadingType 6 " + theGray + kStream + "/DataSource <" + kSquareBytes.substr(0, 60) + ">", "ioerror"},
        {"/ShadingType 6 " + theGray + kStream + "/DataSource <01" + kSquareBytes.substr(2) + ">", "typecheck"},
        {"/ShadingType 6 " + theGray + kStream + "/DataSource <" + kSquareBytes + " 09 00>", "typecheck"},
        {"/ShadingType 6 " + theGray + "/BitsPerCoordinate 33 /BitsPerComponent 8 /BitsPerFlag 8 "
         "/Decode [0 1 0 1 0 1] /DataSource <00>", "rangecheck"},
        {"/ShadingType 6 " + theGray + "/BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 3 "
         "/Decode [0 1 0 1 0 1] /DataSource <00>", "rangecheck"},
        {"/ShadingType 6 " + theGray + "/BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 "
         "/Decode [0 1 0 1] /DataSource <00>", "rangecheck"},
        {"/ShadingType 6 " + theGray + "/BitsPerCoordinate 8 /BitsPerComponent 8 "
         "/Decode [0 1 0 1 0 1] /DataSource <00>", "undefined"},
        {"/ShadingType 6 " + theGray + kStream + "/DataSource 5", "typecheck"},
        // A Function of three outputs for a gray space.
        {"/ShadingType 6 " + theGray + "/Function << /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 1 1] /N 1 >> "
         "/DataSource [0 0 0 0 10 0 20 0 30 10 30 20 30 30 30 30 20 30 10 30 0 20 0 10 0 0 0.3 0.6 1]",
         "rangecheck"},
    };
    std::vector<std::string> thePrograms;
    for (const Case& c : kCases) thePrograms.push_back("<< " + c.dict + " >> shfill");
    mvtest::TempDir theFolder;
    std::istringstream theAnswers(runAll(thePrograms, theFolder));
    for (const Case& c : kCases) {
        std::string theAnswer;
        std::getline(theAnswers, theAnswer, '|');
        EXPECT_EQ(theAnswer, c.error) << c.dict.substr(0, 200);
    }
}

// 10^8 vertices (8.3 million Coons patches) from a procedure handing out the same string end in VMerror
// at the job's cap; the job goes on.
TEST(PatchShade, HugeMeshStopsAtTheMemoryCap) {
    mvtest::TempDir theFolder;
    const std::string theProgram =
        "/s 29 string def s 0 <" + kSquareBytes + "> putinterval "
        "/n 8333334 def "
        "<< /ShadingType 6 /ColorSpace /DeviceGray " + kStream +
        "/DataSource {n 0 gt {/n n 1 sub def s} {()} ifelse} >> shfill";
    EXPECT_EQ(runAll({theProgram}, theFolder), "VMerror|");
}

// Hundreds of overlapping patches in one shading paint what the same patches paint as a shading each
// (all share one box, so both are drawn in the same bands): a later patch covers the earlier ones, its
// padded sides too, and a patch's padding never covers its own inside. The patches are slivers about the
// diagonal with bowed sides; the first and the 255th are wide, so that the 255th's padding falls where
// only the first painted.
TEST(PatchShade, ManyPatchesPaintAsOneShadingEach) {
    const auto sidePoint = [](const double* p, const double* q, double t, double bow, std::ostringstream& out) {
        const double dx = q[0] - p[0], dy = q[1] - p[1], theLength = std::hypot(dx, dy);
        out << " " << p[0] + dx * t - dy / theLength * bow << " " << p[1] + dy * t + dx / theLength * bow;
    };
    std::vector<std::string> thePatches;
    for (int i = 0; i < 300; ++i) {
        const double a = i == 0 ? 140 : i == 254 ? 70 : 5 + (i * 37) % 15;
        const double c = i == 0 ? 140 : i == 254 ? 70 : 5 + (i * 53) % 15, b = i % 7 - 3;
        const double theCorners[4][2] = {{10, 10}, {10 + a * 0.2, 50 + a}, {190, 190}, {50 + c, 10 + c * 0.2}};
        std::ostringstream thePatch;
        thePatch << "0 10 10";
        for (int n = 0; n < 4; ++n) {
            const double *p = theCorners[n], *q = theCorners[(n + 1) % 4];
            sidePoint(p, q, 1.0 / 3, b, thePatch);
            sidePoint(p, q, 2.0 / 3, -b, thePatch);
            if (n < 3) thePatch << " " << q[0] << " " << q[1];
        }
        for (const double theGray : {0.137, 0.291, 0.53, 0.77}) thePatch << " " << std::fmod(i * theGray, 1.0);
        thePatches.push_back(thePatch.str());
    }
    const std::string theShading = "<< /ShadingType 6 /ColorSpace /DeviceGray /DataSource [";
    std::string theOne = theShading, theEach;
    for (const std::string& p : thePatches) {
        theOne += p + "\n";
        theEach += theShading + p + "] >> shfill\n";
    }
    theOne += "] >> shfill\n";
    mvtest::TempDir theFolder;
    std::string thePages[2];
    for (int n = 0; n < 2; ++n) {
        const std::string theName = n ? "each" : "one";
        mvtest::WriteFileBytes(theFolder / (theName + ".ps"), (n ? theEach : theOne) + "showpage\n");
        const auto theRun = mvtest::RunProgram(kPsrun, {"-r", "72", "-o", (theFolder / theName).string(), "-d", "gray", "-p",
                                                        "200x200", "-f", "pnm", (theFolder / (theName + ".ps")).string()},
                                               theFolder.path());
        ASSERT_EQ(theRun.exitCode, 0) << theRun.err;
        thePages[n] = mvtest::ReadFileBytes(theFolder / (theName + "-1.pgm"));
    }
    ASSERT_GT(thePages[0].size(), size_t(200 * 200));
    EXPECT_TRUE(thePages[0] == thePages[1]);
    // The patches' grays, not a blank page.
    const std::set<char> theLevels(thePages[0].end() - 200 * 200, thePages[0].end());
    EXPECT_GT(theLevels.size(), size_t(50));
}

}  // namespace
