// The Ghostscript engine's parts that need no rendering: the argument vector, the child runner (time-out,
// exit codes, no child left behind), the DSC header, the EPS sections and the BMP reader.
#include "Graphics/Bitmap.h"
#include "Graphics/BitmapLock.h"
#include "ImportExport/eps/PSFileInfo.h"
#include "ImportExport/ghostscript/GhostscriptCommand.h"
#include "ImportExport/ghostscript/ReadBMPResult.h"
#include "Utilities/Errors/ErrorList.h"
#include "Utilities/Settings/GhostscriptDiscovery.h"
#include "platform/logon/Logon.h"
#include "tests/support/Oracles.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr char kGhostscript[] = "/usr/bin/gs";

// The renderer the engine finds (registry, else PATH); the test fails under scripts/test.sh when
// Ghostscript is missing.
#define REQUIRE_PS_RENDERER()                                                           \
    do {                                                                                \
        MV_REQUIRE_ORACLES(kGhostscript);                                               \
        ASSERT_FALSE(FindPSRenderer().empty()) << kGhostscript << " is installed but not found"; \
    } while (false)

// The span borrows the string's storage. A temporary, as in Bytes("%!PS"), lives only to the end
// of the full expression, so a span kept longer needs a named string behind it.
std::span<const uint8_t> Bytes(const std::string& inText) {
    return {reinterpret_cast<const uint8_t*>(inText.data()), inText.size()};
}

// Writes the value low byte first, the order DOS EPS and BMP headers use: 30 becomes 1E 00 00 00.
// There is no bounds check, so ioBytes must already hold inAt + 4 bytes.
void Put32(std::string& ioBytes, size_t inAt, uint32_t inValue) {
    for (int i = 0; i < 4; ++i) ioBytes[inAt + i] = char(inValue >> (8 * i));
}

// A DOS EPS file: the 30-byte header, then the sections; a TIFF section may claim more than is there.
std::string DOSEPS(const std::string& inPostScript, const std::string& inMetafile, const std::string& inTIFF,
                   uint32_t inTIFFLengthExtra = 0) {
    std::string theFile(30, '\0');
    Put32(theFile, 0, kDOSEPSKey);
    Put32(theFile, 4, 30);
    Put32(theFile, 8, uint32_t(inPostScript.size()));
    // An empty section gets offset 0. Otherwise the offsets follow from the sections' order in the
    // file: with 51 bytes of PostScript and 7 of metafile, the metafile starts at 30 + 51 = 81 and
    // the TIFF at 88.
    Put32(theFile, 12, inMetafile.empty() ? 0 : uint32_t(30 + inPostScript.size()));
    Put32(theFile, 16, uint32_t(inMetafile.size()));
    Put32(theFile, 20, inTIFF.empty() ? 0 : uint32_t(30 + inPostScript.size() + inMetafile.size()));
    // Only the length field grows by the extra, not the data: a 4-byte TIFF with an extra of 1
    // claims 5 bytes and so reaches one byte past the end of the file.
    Put32(theFile, 24, uint32_t(inTIFF.size()) + inTIFFLengthExtra);
    theFile[28] = theFile[29] = '\xFF';  // no checksum
    return theFile + inPostScript + inMetafile + inTIFF;
}

TEST(GhostscriptCommand, IsAnArgumentVectorWithSafer) {
    REQUIRE_PS_RENDERER();
    // The pixel size is points * resolution / 72: 612 at 144 dpi gives 1224, and 101 at 50 dpi
    // gives 70.1, hence 70. Ghostscript reads % in an output name as a page number format, so it
    // is doubled, and "./" keeps an input name with a leading dash from being taken for a switch.
    struct Case {
        const char* what;
        GhostscriptJob job;
        std::vector<std::string> expected;  // after the program
    } theCases[] = {
        {"anti-aliased page of a PDF",
         {"/in/a b.pdf", "/out/x.bmp", 612, 792, 3, 144.0, true},
         {"-dMaxBitmap=300000000", "-sDEVICE=bmp16m", "-q", "-dNOPAUSE", "-dSAFER", "-dTextAlphaBits=4",
          "-dGraphicsAlphaBits=4", "-g1224x1584", "-r144x144", "-dFirstPage=3", "-dLastPage=3",
          "-sOutputFile=/out/x.bmp", "/in/a b.pdf", "-c", "quit"}},
        {"PostScript, sizes rounded, a relative name that looks like a switch",
         {"-dNOSAFER.ps", "/out/100%d.bmp", 101, 51, 0, 50.0, false},
         {"-dMaxBitmap=300000000", "-sDEVICE=bmp16m", "-q", "-dNOPAUSE", "-dSAFER", "-dTextAlphaBits=1",
          "-dGraphicsAlphaBits=1", "-g70x35", "-r50x50", "-dFirstPage=0", "-dLastPage=0",
          "-sOutputFile=/out/100%%d.bmp", "./-dNOSAFER.ps", "-c", "quit"}},
    };
    for (const Case& theCase : theCases) {
        std::vector<std::string> theCommand = MakeGhostscriptCommand(theCase.job);
        ASSERT_FALSE(theCommand.empty()) << theCase.what;
        EXPECT_EQ(theCommand.front(), FindPSRenderer()) << theCase.what;
        // The program's path depends on the machine, so it is compared with FindPSRenderer() and
        // removed; the remaining arguments must match exactly, order included.
        theCommand.erase(theCommand.begin());
        EXPECT_EQ(theCommand, theCase.expected) << theCase.what;
    }
}

// No child of this process, living or unreaped, but the GDI+ helper started ahead for the next picture.
bool NoChildLeft() {
    for (const auto& theEntry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream theStat(theEntry.path() / "stat");
        std::string theLine;
        // Entries of /proc that are not processes have no readable stat line, and a process may
        // end between the listing and the read; both are passed over.
        if (!std::getline(theStat, theLine) || theLine.rfind(')') == std::string::npos) continue;
        // The name stands in parentheses and may itself hold spaces or parentheses, so its end is
        // the last ')' in the line, not the first.
        const std::string theName = theLine.substr(theLine.find('(') + 1, theLine.rfind(')') - theLine.find('(') - 1);
        char theState = 0;
        pid_t theParent = 0;
        // After ") " come the state and the parent's id, as in "1234 (gs) Z 1200". A child that
        // ended but was not waited for still has such a line, which is how an unreaped one is
        // found.
        std::istringstream(theLine.substr(theLine.rfind(')') + 2)) >> theState >> theParent;
        if (theParent == getpid() && theName != "mvgdiplus" && theName != "mvqtcodecs" && theName != "mvmagick") return false;
    }
    return true;
}

// The PostScript program "{} loop" never ends by itself, so the call can only come back in good
// time if the runner stops the child after 700 ms. The 3 second bound leaves room for a slow
// machine, and NoChildLeft() then shows that the stopped child was also waited for.
TEST(RunGhostscript, EndsAHangingJobAtTheTimeOutAndReapsIt) {
    REQUIRE_PS_RENDERER();
    const auto theStart = std::chrono::steady_clock::now();
    std::string theErrors;
    const int32_t theResult = RunGhostscript({FindPSRenderer(), "-q", "-dSAFER", "-dNOPAUSE", "-dBATCH", "-sDEVICE=nullpage",
                                              "-c", "{} loop"},
                                             700, &theErrors);
    // Taken before the checks, so that the walk through /proc does not count towards the elapsed
    // time.
    const auto theElapsed = std::chrono::steady_clock::now() - theStart;
    EXPECT_EQ(theResult, kGhostscriptTimedOut);
    EXPECT_LT(theElapsed, std::chrono::seconds(3));
    EXPECT_TRUE(NoChildLeft());
}

TEST(RunGhostscript, AnswersExitCodesAndStartFailures) {
    std::string theErrors;
    EXPECT_EQ(RunGhostscript({"/bin/true"}, 5000), 0);
    EXPECT_EQ(RunGhostscript({"/bin/false"}, 5000), 1);
    // Only a non-zero result is asked for, which leaves open how a program that cannot be executed
    // is reported; an empty vector, below, has a code of its own.
    EXPECT_NE(RunGhostscript({"/nonexistent/gs"}, 5000), 0);
    EXPECT_EQ(RunGhostscript({}, 5000), kGhostscriptNoStart);
    // GNU ls exits with 2 when a path named on its command line cannot be read, and writes the
    // path to stderr. The two checks thus cover both the passing on of the exit code and the
    // capture of stderr.
    EXPECT_EQ(RunGhostscript({"/bin/ls", "/nonexistent-folder"}, 5000, &theErrors), 2);
    EXPECT_NE(theErrors.find("nonexistent-folder"), std::string::npos);
    EXPECT_TRUE(NoChildLeft());
}

// A new program takes the process's user: under impersonation the child would run as root with the
// user's groups.
TEST(RunGhostscript, RunsAsTheUserTheThreadImpersonates) {
    if (geteuid() != 0) GTEST_SKIP() << "only root may impersonate";
    mvtest::TempDir theDir;  // where the impersonated job's scratch folder is made
    // The folder belongs to root, so it is opened to everyone; otherwise user 65534 could not
    // create anything in it.
    std::filesystem::permissions(theDir.path(), std::filesystem::perms::all);
    const mvtest::ScopedEnv theTemporary("TMPDIR", theDir.path().string());
    // Prints the user id, the group id and then the full group list. It goes to stderr because
    // that is the stream whose text RunGhostscript hands back.
    const std::vector<std::string> theIds = {"/bin/sh", "-c", "echo $(id -u) $(id -g) $(id -G) >&2"};
    const platform::logon::Identity theUser{65534, 65534, {65534, 100}};
    platform::logon::ThreadIdentity thePrevious;
    ASSERT_TRUE(platform::logon::ImpersonateOnThread(theUser, thePrevious));
    std::string theImpersonated;
    // The result is stored and checked only after the revert: a fatal assertion here would leave
    // the test with the thread still impersonating.
    const int32_t theResult = RunGhostscript(theIds, 10000, &theImpersonated);
    ASSERT_TRUE(platform::logon::RevertOnThread(thePrevious));
    EXPECT_EQ(theResult, 0);
    EXPECT_EQ(theImpersonated, "65534 65534 65534 100\n");
    // The second run shows that the revert reached child processes too. Only the leading user and
    // group are compared, as root's further groups differ between machines.
    std::string theOwn;
    EXPECT_EQ(RunGhostscript(theIds, 10000, &theOwn), 0);
    EXPECT_TRUE(theOwn.starts_with("0 0")) << theOwn;
    EXPECT_TRUE(NoChildLeft());
}

TEST(DSCHeader, ReadsBoxesResolutionAndVersion) {
    // A version of 0 means that the first line has no EPSF mark. A high resolution box replaces
    // the plain one and is rounded to whole points, 100.4 x 50.6 giving 100 x 51. Size is the
    // difference of the corners, so 10 20 110 70 gives 100 x 50 at origin (10, 20). Resolution is
    // 72 unless image data tells more: 300 samples across 72 points, one inch, make 300.
    struct Case {
        const char* what;
        std::string text;
        int32_t version;
        uint32_t width, height;
        double llx, lly, xRes;
    } theCases[] = {
        {"box", "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 612 792\n%%EndComments\n", 3, 612, 792, 0, 0, 72},
        {"high resolution box later", "%!PS-Adobe-3.0\n%%BoundingBox: 0 0 612 792\n%%HiResBoundingBox: 0 0 100.4 50.6\n",
         0, 100, 51, 0, 0, 72},
        {"(atend) read from the trailer",
         "%!PS-Adobe-2.0 EPSF-2.0\r%%BoundingBox: (atend)\r%%EndComments\rnewpath\r%%Trailer\r%%BoundingBox: 10 20 110 70\r", 2,
         100, 50, 10, 20, 72},
        {"document media", "%!PS-Adobe-3.0\n%%DocumentMedia: A4 595 842 0 () ()\n", 0, 595, 842, 0, 0, 72},
        {"image data resolution",
         "%!PS-Adobe-3.0 EPSF-3.0\n%%HiResBoundingBox: 0 0 72 36\n%ImageData: 300 150 8 3 0 1 1 \"beginimage\"\n", 3, 72,
         36, 0, 0, 300},
        {"the first non-comment line ends the header", "%!PS-Adobe-3.0\n%%BoundingBox: 0 0 10 10\nshowpage\n%%BoundingBox: 0 0 99 99\n",
         0, 10, 10, 0, 0, 72},
    };
    for (const Case& theCase : theCases) {
        const DSCHeader theHeader = ParseDSCHeader(Bytes(theCase.text));
        EXPECT_EQ(theHeader.epsfVersion, theCase.version) << theCase.what;
        EXPECT_EQ(theHeader.width, theCase.width) << theCase.what;
        EXPECT_EQ(theHeader.height, theCase.height) << theCase.what;
        EXPECT_DOUBLE_EQ(theHeader.llx, theCase.llx) << theCase.what;
        EXPECT_DOUBLE_EQ(theHeader.lly, theCase.lly) << theCase.what;
        EXPECT_DOUBLE_EQ(theHeader.xRes, theCase.xRes) << theCase.what;
    }
    // Without any box the size falls back to 612 x 792 points, US Letter.
    const std::string theNoBox = "%!PS-Adobe-3.0\n%%Title: no box at all\nshowpage\n";
    const PSFileInfo theInfo(Bytes(theNoBox));
    EXPECT_TRUE(theInfo.IsPostScript());
    EXPECT_EQ(theInfo.Header().width, 612u);
    EXPECT_EQ(theInfo.Header().height, 792u);
    // The bare four-byte mark is refused, although longer data that begins with it is accepted
    // above.
    EXPECT_FALSE(PSFileInfo(Bytes("%!PS")).IsPostScript());
    EXPECT_FALSE(PSFileInfo(Bytes("%PDF-1.4 and more")).IsPostScript());
}

TEST(EPSSections, SplitsDOSHeadersWithCheckedOffsets) {
    // A Ctrl-D stands at both ends. The renderer rule strips the two, hence substr(1, size - 2)
    // below, while the preview rule returns the section at its full length.
    const std::string thePS = "\x04%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n\x04";
    // The explicit length 8 is needed because the TIFF bytes contain a zero, at which a plain
    // literal would be cut.
    const std::string theEPS = DOSEPS(thePS, "WMFDATA", std::string("II*\0TIFF", 8));
    const EPSSections theRenderer = SplitEPSSections(Bytes(theEPS), EPSSplitRule::kRenderer);
    EXPECT_EQ(std::string(theRenderer.postScript.begin(), theRenderer.postScript.end()), thePS.substr(1, thePS.size() - 2));
    EXPECT_EQ(std::string(theRenderer.metafile.begin(), theRenderer.metafile.end()), "WMFDATA");
    EXPECT_EQ(theRenderer.tiff.size(), 8u);
    const EPSSections thePreview = SplitEPSSections(Bytes(theEPS), EPSSplitRule::kPreview);
    EXPECT_EQ(thePreview.postScript.size(), thePS.size()) << "the preview road keeps Ctrl-D";

    const std::string theShort = DOSEPS("%!PS-Adobe-3.0 EPSF-3.0\n", "", "TIFF", 1);
    EXPECT_TRUE(SplitEPSSections(Bytes(theShort), EPSSplitRule::kPreview).tiff.empty()) << "a section past the end";
    std::string theHuge = DOSEPS("%!PS-Adobe-3.0 EPSF-3.0\n", "", "TIFF");
    Put32(theHuge, 20, 0xFFFFFFF0u);
    EXPECT_TRUE(SplitEPSSections(Bytes(theHuge), EPSSplitRule::kPreview).tiff.empty()) << "an offset that wraps";
    // 31 bytes hold the whole header but a single byte of the 51 it declares for the PostScript.
    // The section comes back empty, not shortened.
    EXPECT_TRUE(SplitEPSSections(Bytes(theEPS.substr(0, 31)), EPSSplitRule::kRenderer).postScript.empty());
    EXPECT_TRUE(HasEPSFHeader(Bytes("%!PS-Adobe-3.0 EPSF-3.0\n")));
    // The EPSF mark counts only in the first line, and only near its start: in the next check it
    // begins at offset 265 and is not accepted.
    EXPECT_FALSE(HasEPSFHeader(Bytes("%!PS-Adobe-3.0\n%%EPSF\n")));
    EXPECT_FALSE(HasEPSFHeader(Bytes("%!PS-Adobe-3.0 " + std::string(250, ' ') + "EPSF\n")));
}

// A 24-bit BMP whose pixel (x, y) has the given colours.
std::string BMP(int32_t inWidth, int32_t inHeight, uint16_t inBits = 24) {
    // BMP rows are padded to a multiple of four bytes: 5 pixels take 15 bytes, stored as 16, and 3
    // pixels take 9, stored as 12.
    const uint32_t theStride = (uint32_t(inWidth) * 3 + 3) & ~3u;
    std::string theFile(54 + theStride * uint32_t(inHeight), '\0');
    theFile[0] = 'B', theFile[1] = 'M';
    Put32(theFile, 10, 54);
    Put32(theFile, 14, 40);
    Put32(theFile, 18, uint32_t(inWidth));
    Put32(theFile, 22, uint32_t(inHeight));
    theFile[26] = 1;
    // Changes the declared depth alone; the pixels below are still written as three bytes each, so
    // a call with 32 yields a header that disagrees with its data.
    theFile[28] = char(inBits);
    for (int32_t y = 0; y < inHeight; ++y)
        for (int32_t x = 0; x < inWidth; ++x) {
            // A positive height means that the bottom row is stored first. In a 5 x 4 picture the
            // top row, y = 0, therefore starts at 54 + 3 * 16 = 102. The bytes of a pixel run
            // blue, green, red.
            const size_t theAt = 54 + size_t(inHeight - 1 - y) * theStride + size_t(x) * 3;
            theFile[theAt] = char(10 * x), theFile[theAt + 1] = char(10 * y), theFile[theAt + 2] = char(200);
        }
    return theFile;
}

// Blue grows with x and green with y, so a flipped, shifted or wrongly padded copy shows up in the
// values. The odd width of 5 checks that halving drops the unpaired last column: 5 x 4 becomes 2 x
// 2.
TEST(ReadBMPResult, CopiesOrAveragesRowsTopFirst) {
    mvtest::TempDir theDir;
    mvtest::WriteFileBytes(theDir / "a.bmp", BMP(5, 4));
    for (HalveBMP theHalve : {HalveBMP::No, HalveBMP::Yes}) {
        ErrorList theErrors;
        Bitmap theBitmap;
        ReadBMPResult(theErrors, theHalve, (theDir / "a.bmp").string(), theBitmap);
        ASSERT_FALSE(theErrors.HasErrors()) << theErrors.GetText();
        const int32_t theFactor = theHalve == HalveBMP::Yes ? 2 : 1;
        ASSERT_EQ(theBitmap.mWidth, 5 / theFactor);
        ASSERT_EQ(theBitmap.mHeight, 4 / theFactor);
        BitmapLock theLock(theBitmap);
        LockedPixels thePixels;
        ASSERT_TRUE(theLock.Lock(thePixels));
        for (int32_t y = 0; y < thePixels.rows; ++y)
            for (int32_t x = 0; x < thePixels.width; ++x) {
                // The bitmap has four bytes per pixel where the file has three. Rows are reached
                // through rowBytes, and the fourth byte is not compared.
                const uint8_t* p = thePixels.base + y * thePixels.rowBytes + 4 * x;
                // Averaging 2 x 2: blue 10x, 10x+10 -> 10x+5 (x in source pixels), green likewise.
                const int theBlue = theFactor == 1 ? 10 * x : 20 * x + 5, theGreen = theFactor == 1 ? 10 * y : 20 * y + 5;
                EXPECT_EQ(p[0], theBlue);
                EXPECT_EQ(p[1], theGreen);
                EXPECT_EQ(p[2], 200);
            }
    }
}

TEST(ReadBMPResult, RefusesWhatIsNotAWholeBMP) {
    mvtest::TempDir theDir;
    const std::string theFull = BMP(3, 3);
    // Each case breaks one thing. 53 bytes are one short of the 54 that the two headers take,
    // "deep" declares 32 bits, and "cut" lacks the last byte of the 90 in a full 3 x 3 file (54 +
    // 3 * 12).
    const struct {
        const char* name;
        std::string bytes;
        const char* error;
    } theCases[] = {
        {"short", theFull.substr(0, 53), "BMP header too small."},
        {"deep", BMP(3, 3, 32), "Unsupported BMP format."},
        {"cut", theFull.substr(0, theFull.size() - 1), "BMP data too small."},
    };
    for (const auto& theCase : theCases) {
        mvtest::WriteFileBytes(theDir / theCase.name, theCase.bytes);
        ErrorList theErrors;
        Bitmap theBitmap;
        ReadBMPResult(theErrors, HalveBMP::No, (theDir / theCase.name).string(), theBitmap);
        // Looks for the message anywhere in the error text, so wording around it does not matter.
        EXPECT_NE(std::string(theErrors.GetText()).find(theCase.error), std::string::npos) << theCase.name;
    }
}

}  // namespace

#include "ImportExport/registry/InfoAll.h"
#include "ImportExport/PictureSource.h"
#include "ImportExport/ImageInfo.h"
#include "Utilities/Settings/Settings.h"

namespace {

TEST(PostScriptInformation, NamesAndMeasuresWithoutRunningAnything) {
    const struct {
        std::string text;
        const char* name;
        IntRect rect;
        double resolution;
    } theCases[] = {
        {"%!PS-Adobe-3.0\n%%BoundingBox: 0 0 300 200\n%%EndComments\nshowpage\n", "PostScript", {0, 0, 300, 200}, 72},
        {"%!PS-Adobe-3.0 EPSF-3.0\n%%HiResBoundingBox: 0 0 72 36\n%ImageData: 300 150 8 3 0 1 1 \"x\"\nshowpage\n", "EPSF",
         {0, 0, 72, 36}, 300},
        {"%PDF-1.4 is not measured here, nor is anything else\n", "", {}, 0},
    };
    // Data reaches this module when the interpreter's decoder is off.
    mvtest::TempDir theDir;
    // Must be set before the preference is written, so that the write goes to the temporary
    // registry and not to the user's own. Being declared after theDir, it is also undone before
    // the folder goes.
    const mvtest::ScopedEnv theRegistry("MORVELLAN_REGISTRY", (theDir / "registry").string());
    ASSERT_EQ(WritePrefLong("APSImport", 0), 0);
    for (const auto& theCase : theCases) {
        InfoAll theSearch;
        PictureSource theSource =
            PictureSource::FromBytes(reinterpret_cast<const uint8_t*>(theCase.text.data()), int32_t(theCase.text.size()));
        theSearch.Search(theSource);
        GraphicInfo* theFound = theSearch.Found();
        // An empty name marks data that must not be reported as PostScript. Another format may
        // claim it or none may, so a null result is accepted and nothing is measured.
        if (!*theCase.name) {
            EXPECT_TRUE(!theFound || std::string(theFound->GetFormatName()) != "PostScript") << theCase.text;
            continue;
        }
        ASSERT_NE(theFound, nullptr) << theCase.text;
        EXPECT_STREQ(theFound->GetFormatName(), theCase.name);
        ImageInfo theInfo;
        ASSERT_TRUE(theFound->GetImageInfo(&theInfo, 0));
        EXPECT_EQ(theInfo.rect, theCase.rect) << theCase.name;
        EXPECT_DOUBLE_EQ(theInfo.resolution, theCase.resolution) << theCase.name;
        // Both PostScript cases must report a depth of 32, whatever their image data line says
        // about bits.
        EXPECT_EQ(theInfo.depth, 32);
    }
}

}  // namespace
