// The colour keys of an ExtGState read from a PDF page by psrun: transfer functions (TR, TR2, the
// Identity and Default names) beside Ghostscript on a gray page, and black generation and undercolour
// removal (BG, BG2, UCR, UCR2, Default) in the separations of a CMYK page, where neither peer applies
// them: there the values are the conversion's own (ink = 1 - component - UCR(k), black = BG(k)); the
// name Identity for BG and UCR is the identity. And groups that blend in gray on an RGB page (the page's
// Group, a form inside it, a form of its own gray space), beside MuPDF (Ghostscript converts through its
// profiles, to other grays); a form and a soft mask whose group is in an ICCBased space; a fill at half
// opacity after a soft mask a Q ended, beside both.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/pssrc/colour/ProfileFolder.h"
#include "tests/support/Oracles.h"
#include "tests/support/PDFWriter.h"
#include "tests/support/TestSupport.h"

namespace {

constexpr const char* kGs = "/usr/bin/gs";
constexpr const char* kPsrun = MV_BINARY_DIR "/psrun";
constexpr int kWidth = 50, kHeight = 10;

// A one-page PDF of kWidth x kHeight points: the content, its ExtGState resources by name, further
// entries of the page dictionary, and form XObjects (/F0, /F1 ...: group entries and content) that
// share the page's ExtGStates.
std::string onePage(const std::string& inContent, const std::map<std::string, std::string>& inStates,
                    const std::string& inPageEntries = "",
                    const std::vector<std::pair<std::string, std::string>>& inForms = {}) {
    std::vector<std::string> theObjects;
    const auto add = [&](const std::string& inBody) {
        theObjects.push_back(inBody);
        return std::to_string(theObjects.size());
    };
    std::string theStates;
    for (const auto& [theName, theBody] : inStates) theStates += "/" + theName + " " + add(theBody) + " 0 R ";
    std::string theForms;
    for (size_t i = 0; i < inForms.size(); ++i) {
        const std::string theEntries = "/Type /XObject /Subtype /Form /BBox [0 0 50 10] /Group " + inForms[i].first +
                                       " /Resources << /ExtGState << " + theStates + ">> >>";
        theForms += "/F" + std::to_string(i) + " " + add(mvtest::PDFStream(inForms[i].second, theEntries)) + " 0 R ";
    }
    const std::string theContent = add(mvtest::PDFStream(inContent));
    const std::string thePages = std::to_string(theObjects.size() + 2);
    const std::string thePage = add("<< /Type /Page /Parent " + thePages + " 0 R /MediaBox [0 0 50 10] " + inPageEntries + " /Resources << /ExtGState << " +
                                    theStates + ">> /XObject << " + theForms + ">> >> /Contents " + theContent + " 0 R >>");
    add("<< /Type /Pages /Kids [" + thePage + " 0 R] /Count 1 >>");
    const std::string theCatalog = add("<< /Type /Catalog /Pages " + thePages + " 0 R >>");
    return mvtest::WritePDF(theObjects, "/Root " + theCatalog + " 0 R");
}

// The samples of a PGM or PAM page after its header.
std::string samples(const std::string& inFile) {
    const size_t theEnd = inFile.find("ENDHDR\n");
    if (theEnd != std::string::npos) return inFile.substr(theEnd + 7);
    // P5 and P6: four header fields, the last followed by one white-space byte.
    size_t p = 0;
    for (int theField = 0; theField < 4; ++theField) {
        while (p < inFile.size() && (std::isspace(static_cast<unsigned char>(inFile[p])) || inFile[p] == '#')) {
            if (inFile[p] == '#') p = inFile.find('\n', p);
            ++p;
        }
        while (p < inFile.size() && !std::isspace(static_cast<unsigned char>(inFile[p]))) ++p;
    }
    return inFile.substr(p + 1);
}

// Ours renders the PDF at 72 dpi in the delivery; the samples of the row through the middle (and what
// psrun wrote to its standard error into outErr when given).
std::string oursRow(const mvtest::TempDir& inDir, const std::string& inPdf, const char* inDelivery, int inComps,
                    std::string* outErr = nullptr) {
    const std::string thePdf = (inDir / "page.pdf").string();
    mvtest::WriteFileBytes(thePdf, inPdf);
    const std::string thePrefix = (inDir / "ours").string();
    const auto theRun = mvtest::RunProgram(kPsrun, {"-r", "72", "-d", inDelivery, "-f", "pnm", "-o", thePrefix, thePdf}, inDir.path());
    EXPECT_EQ(theRun.exitCode, 0);
    if (outErr) *outErr = theRun.err;
    const std::string theSamples =
        samples(mvtest::ReadFileBytes(thePrefix + (inComps == 4 ? "-1.pam" : inComps == 3 ? "-1.ppm" : "-1.pgm")));
    const size_t theRow = size_t(kWidth) * inComps;
    return theSamples.size() >= theRow * kHeight ? theSamples.substr(theRow * (kHeight / 2), theRow) : std::string();
}

constexpr const char* kInvert = "<< /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >>";
constexpr const char* kHalf = "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [0.5] /N 1 >>";
constexpr const char* kSame = "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>";

TEST(ExtGStateColour, TransferFunctionsAgreeWithGhostscript) {
    MV_REQUIRE_ORACLES(kGs);
    mvtest::TempDir theDir;
    // Five swatches of 25 % gray: as it is; inverted; inverted, then Identity again; TR2 before TR;
    // inverted, then TR2 Default before TR.
    const std::string thePdf =
        onePage("0.25 g 0 0 10 10 re f q /T1 gs 0.25 g 10 0 10 10 re f Q q /T1 gs /T2 gs 0.25 g 20 0 10 10 re f Q "
                "q /T3 gs 0.25 g 30 0 10 10 re f Q q /T1 gs /T4 gs 0.25 g 40 0 10 10 re f Q",
                {{"T1", std::string("<< /TR ") + kInvert + " >>"}, {"T2", "<< /TR /Identity >>"},
                 {"T3", std::string("<< /TR2 ") + kHalf + " /TR /Identity >>"},
                 {"T4", std::string("<< /TR2 /Default /TR ") + kHalf + " >>"}});
    const std::string theOurs = oursRow(theDir, thePdf, "gray", 1);
    ASSERT_EQ(theOurs.size(), size_t(kWidth));
    ASSERT_EQ(mvtest::RunProgram(kGs, {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-r72", "-sDEVICE=pgmraw", "-o",
                                        (theDir / "gs.pgm").string(), (theDir / "page.pdf").string()},
                                 theDir.path()).exitCode,
              0);
    const std::string theGs = samples(mvtest::ReadFileBytes(theDir / "gs.pgm")).substr(size_t(kWidth) * (kHeight / 2), kWidth);
    const int kExpected[] = {64, 191, 64, 32, 64};
    for (int s = 0; s < 5; ++s) {
        const int x = s * 10 + 5;
        EXPECT_NEAR(static_cast<uint8_t>(theOurs[x]), kExpected[s], 1) << "swatch " << s;
        EXPECT_NEAR(static_cast<uint8_t>(theOurs[x]), static_cast<uint8_t>(theGs[x]), 1) << "swatch " << s;
    }
}

TEST(ExtGStateColour, BlackGenerationAndUndercolourRemovalSeparateRGB) {
    mvtest::TempDir theDir;
    // RGB 0.2 0.3 0.4 is 0.8 0.7 0.6 of ink with k = 0.6: without the keys, with all of k taken as
    // black and removed, with BG2 and UCR2 (half of k) before BG, back to the defaults, and with the
    // name Identity for BG and UCR (as older producers write them: the identity, as Ghostscript takes
    // it under -dUseFastColor, and no error).
    const std::string thePdf = onePage(
        "0.2 0.3 0.4 rg 0 0 10 10 re f q /G1 gs 0.2 0.3 0.4 rg 10 0 10 10 re f Q q /G2 gs 0.2 0.3 0.4 rg 20 0 10 10 re f Q "
        "q /G1 gs /G3 gs 0.2 0.3 0.4 rg 30 0 10 10 re f Q q /G4 gs 0.2 0.3 0.4 rg 40 0 10 10 re f Q",
        {{"G1", std::string("<< /BG ") + kSame + " /UCR " + kSame + " >>"},
         {"G2", std::string("<< /BG2 ") + kHalf + " /UCR2 " + kHalf + " /BG " + kSame + " >>"},
         {"G3", "<< /BG2 /Default /UCR2 /Default >>"}, {"G4", "<< /BG /Identity /UCR /Identity >>"}});
    std::string theErr;
    const std::string theOurs = oursRow(theDir, thePdf, "cmyk", 4, &theErr);
    EXPECT_EQ(theErr, "");
    ASSERT_EQ(theOurs.size(), size_t(kWidth) * 4);
    const double kExpected[5][4] = {
        {0.8, 0.7, 0.6, 0}, {0.2, 0.1, 0, 0.6}, {0.5, 0.4, 0.3, 0.3}, {0.8, 0.7, 0.6, 0}, {0.2, 0.1, 0, 0.6}};
    for (int s = 0; s < 5; ++s)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(static_cast<uint8_t>(theOurs[size_t(s * 10 + 5) * 4 + c]), kExpected[s][c] * 255, 1.01)
                << "swatch " << s << " ink " << c;
}

// Groups in gray on RGB pages beside MuPDF: content blended as grays in the page's group, a form
// inside it (its buffer takes the page group's space), and a form whose own space is gray.
TEST(ExtGStateColour, GroupsInGrayBlendThere) {
    constexpr const char* kMutool = "/usr/bin/mutool";
    MV_REQUIRE_ORACLES(kMutool);
    const std::map<std::string, std::string> kStates = {{"H", "<< /ca 0.5 >>"}, {"M", "<< /ca 1 /BM /Multiply >>"}};
    const std::string kGrayPage = "/Group << /S /Transparency /CS /DeviceGray >>";
    struct Case {
        const char* why;
        std::string content, pageEntries;
        std::vector<std::pair<std::string, std::string>> forms;
        std::vector<int> grays, colours;  // columns probed: gray there, or any colour
    };
    const Case kCases[] = {
        {"page group: red and blue at one half overlapping, green in Multiply over the blue",
         "/H gs 1 0 0 rg 0 0 25 10 re f 0 0 1 rg 15 0 35 10 re f /M gs 0 1 0 rg 40 0 10 10 re f", kGrayPage, {},
         {5, 20, 30, 45}, {}},
        {"a form inside the page group: green, blue, red at one half over a dark red",
         "0.8 0.2 0.2 rg 0 0 50 10 re f /F0 Do", kGrayPage,
         {{"<< /S /Transparency >>", "0 1 0 rg 0 0 15 10 re f 0 0 1 rg 15 0 15 10 re f /H gs 1 0 0 rg 30 0 20 10 re f"}},
         {5, 20, 40}, {}},
        {"a gray form on the RGB page: blue at one half over green, as grays",
         "0.8 0.2 0.2 rg 0 0 50 10 re f /F0 Do", "",
         {{"<< /S /Transparency /CS /DeviceGray /I true >>", "0 1 0 rg 0 0 30 10 re f /H gs 0 0 1 rg 20 0 30 10 re f"}},
         {10, 25}, {40}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.why);
        mvtest::TempDir theDir;
        const std::string thePdf = onePage(c.content, kStates, c.pageEntries, c.forms);
        const std::string theOurs = oursRow(theDir, thePdf, "rgb", 3);
        ASSERT_EQ(theOurs.size(), size_t(kWidth) * 3);
        ASSERT_EQ(mvtest::RunProgram(kMutool, {"draw", "-q", "-r", "72", "-o", (theDir / "mu.ppm").string(),
                                               (theDir / "page.pdf").string()},
                                     theDir.path()).exitCode,
                  0);
        std::string theMu = samples(mvtest::ReadFileBytes(theDir / "mu.ppm"));
        ASSERT_GE(theMu.size(), size_t(kWidth) * 3 * kHeight);
        theMu = theMu.substr(size_t(kWidth) * 3 * (kHeight / 2), size_t(kWidth) * 3);
        for (const auto& [theColumns, theGray] : {std::pair{&c.grays, true}, std::pair{&c.colours, false}}) {
            for (const int x : *theColumns) {
                for (int k = 0; k < 3; ++k) {
                    const int theOur = static_cast<uint8_t>(theOurs[size_t(x) * 3 + k]);
                    if (theGray) {
                        EXPECT_EQ(theOur, static_cast<uint8_t>(theOurs[size_t(x) * 3])) << "x " << x << ": a gray";
                    }
                    EXPECT_NEAR(theOur, static_cast<uint8_t>(theMu[size_t(x) * 3 + k]), 2) << "x " << x << " component " << k;
                }
            }
        }
    }
}

// A form whose group is in an ICCBased space (as Illustrator writes every form) is drawn and blends in
// that space, beside both peers: green, then blue at one half over it, on a dark red page. The same
// form as a luminosity soft mask masks a black fill over that red, beside MuPDF (Ghostscript takes the
// luminosity through its profiles). A profile that makes no space leaves the group to the page's
// colours, as the peers take the device space of its component count.
TEST(ExtGStateColour, AFormGroupInAnICCBasedSpaceIsDrawn) {
    constexpr const char* kMutool = "/usr/bin/mutool";
    MV_REQUIRE_ORACLES(kGs, kMutool);
    const std::filesystem::path& theProfiles = colourtest::profileFolder();
    ASSERT_FALSE(theProfiles.empty());
    const struct {
        const char* why;
        std::string profile;
    } kProfiles[] = {
        {"the sRGB profile", mvtest::ReadFileBytes(theProfiles / "srgb.icc")},
        {"bytes that are no profile", std::string(200, 'x')},
    };
    const struct {
        const char* why;
        const char* content;
        std::vector<const char*> peers;
    } kUses[] = {
        {"drawn", "0.8 0.2 0.2 rg 0 0 50 10 re f /F0 Do", {"gs.ppm", "mu.ppm"}},
        {"as a soft mask", "0.8 0.2 0.2 rg 0 0 50 10 re f /M gs 0 0 0 rg 0 0 50 10 re f", {"mu.ppm"}},
    };
    for (const auto& theProfile : kProfiles) {
        for (const auto& theUse : kUses) {
            SCOPED_TRACE(std::string(theProfile.why) + ", " + theUse.why);
            mvtest::TempDir theDir;
            const std::string thePdf = mvtest::WritePDF(
                {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                 "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 50 10] /Contents 7 0 R "
                 "/Resources << /ExtGState << /H 4 0 R /M 8 0 R >> /XObject << /F0 5 0 R >> >> >>",
                 "<< /ca 0.5 >>",
                 mvtest::PDFStream("0 1 0 rg 0 0 30 10 re f /H gs 0 0 1 rg 20 0 30 10 re f",
                                   "/Type /XObject /Subtype /Form /BBox [0 0 50 10] /Group << /S /Transparency /CS [/ICCBased 6 0 R] >> "
                                   "/Resources << /ExtGState << /H 4 0 R >> >>"),
                 mvtest::PDFStream(theProfile.profile, "/N 3"), mvtest::PDFStream(theUse.content),
                 "<< /SMask << /Type /Mask /S /Luminosity /G 5 0 R >> >>"});
            std::string theErr;
            const std::string theOurs = oursRow(theDir, thePdf, "rgb", 3, &theErr);
            ASSERT_EQ(theOurs.size(), size_t(kWidth) * 3);
            EXPECT_EQ(theErr.find("content"), std::string::npos) << theErr;  // no operator passed over
            const std::string thePage = (theDir / "page.pdf").string();
            ASSERT_EQ(mvtest::RunProgram(kGs, {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-r72", "-sDEVICE=ppmraw", "-o", (theDir / "gs.ppm").string(), thePage},
                                         theDir.path()).exitCode,
                      0);
            ASSERT_EQ(mvtest::RunProgram(kMutool, {"draw", "-q", "-r", "72", "-o", (theDir / "mu.ppm").string(), thePage}, theDir.path()).exitCode, 0);
            // Under the green alone, the blue over it, the blue alone.
            for (const char* thePeer : theUse.peers) {
                std::string theRow = samples(mvtest::ReadFileBytes(theDir / thePeer));
                ASSERT_GE(theRow.size(), size_t(kWidth) * 3 * kHeight) << thePeer;
                theRow = theRow.substr(size_t(kWidth) * 3 * (kHeight / 2), size_t(kWidth) * 3);
                for (const int x : {10, 25, 40}) {
                    for (int k = 0; k < 3; ++k)
                        EXPECT_NEAR(static_cast<uint8_t>(theOurs[size_t(x) * 3 + k]), static_cast<uint8_t>(theRow[size_t(x) * 3 + k]), 3)
                            << thePeer << " x " << x << " component " << k;
                }
            }
        }
    }
}

// A soft mask set inside q ... Q goes with the Q: a fill at half opacity after it composites with the
// page alone, as both peers draw it (the mask form is object 3, after the two states).
TEST(ExtGStateColour, ASoftMaskEndsWithTheStateThatSetIt) {
    constexpr const char* kMutool = "/usr/bin/mutool";
    MV_REQUIRE_ORACLES(kGs, kMutool);
    mvtest::TempDir theDir;
    const std::string thePdf =
        onePage("0.8 g 0 0 50 10 re f q /S gs 1 0 0 rg 0 0 20 10 re f Q /H gs 0.2 0.5 0 rg 25 0 25 10 re f",
                {{"H", "<< /ca 0.5 >>"}, {"S", "<< /SMask << /Type /Mask /S /Luminosity /G 3 0 R >> >>"}}, "",
                {{"<< /S /Transparency /CS /DeviceGray >>", "0.5 g 0 0 50 10 re f 1 g 10 0 10 10 re f"}});
    const std::string theOurs = oursRow(theDir, thePdf, "rgb", 3);
    ASSERT_EQ(theOurs.size(), size_t(kWidth) * 3);
    const std::string thePage = (theDir / "page.pdf").string();
    ASSERT_EQ(mvtest::RunProgram(kGs, {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-r72", "-sDEVICE=ppmraw", "-o", (theDir / "gs.ppm").string(), thePage},
                                 theDir.path()).exitCode,
              0);
    ASSERT_EQ(mvtest::RunProgram(kMutool, {"draw", "-q", "-r", "72", "-o", (theDir / "mu.ppm").string(), thePage}, theDir.path()).exitCode, 0);
    // The red under all of the mask and the half-opaque green on the gray page beside both; the red under
    // the mask's gray beside MuPDF (Ghostscript takes the gray's luminosity through its profiles).
    const std::pair<const char*, std::vector<int>> kPeers[] = {{"gs.ppm", {15, 40}}, {"mu.ppm", {5, 15, 40}}};
    for (const auto& [thePeer, theColumns] : kPeers) {
        std::string theRow = samples(mvtest::ReadFileBytes(theDir / thePeer));
        ASSERT_GE(theRow.size(), size_t(kWidth) * 3 * kHeight) << thePeer;
        theRow = theRow.substr(size_t(kWidth) * 3 * (kHeight / 2), size_t(kWidth) * 3);
        for (const int x : theColumns) {
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(static_cast<uint8_t>(theOurs[size_t(x) * 3 + k]), static_cast<uint8_t>(theRow[size_t(x) * 3 + k]), 2)
                    << thePeer << " x " << x << " component " << k;
        }
    }
}

}  // namespace
