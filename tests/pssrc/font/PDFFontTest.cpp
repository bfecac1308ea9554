// PDF font dictionaries shown by the PDF text operators. Pages of every font kind (make_pdf_fonts.py:
// embedded Type 1, TrueType, Type1C, OpenType, Type0 over CIDFontType2 and CIDFontType0C (also vertical), Type 3, and
// a font without a program) rendered by psrun in PDF mode and by Ghostscript from the same objects in
// a PDF file. Widths and Differences of the PDF dictionary override the program's; broken programs,
// CMaps, width arrays, CIDToGIDMaps and Type 3 glyphs end in a substitute, a .notdef or an error. Text
// state changed between the strings of a text object, or brought back by Q inside it, shapes the glyphs
// that follow.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "pssrc/api/JobRunner.h"
#include "pssrc/core/Interpreter.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/core/StringDataSource.h"
#include "pssrc/font/FontBase.h"
#include "pssrc/font/FontState.h"
#include "pssrc/font/ShowState.h"
#include "pssrc/geom/PSPath.h"
#include "pssrc/gstate/GStateStack.h"
#include "pssrc/pdf/PDFState.h"
#include "pssrc/pdf/XRefTable.h"
#include "pssrc/stream/FileAccess.h"
#include "tests/pssrc/font/Type1TestSupport.h"
#include "tests/pssrc/ops/RunBoth.h"
#include "tests/pssrc/support/EmbeddedResources.h"
#include "tests/support/Oracles.h"
#include "tests/support/PDFWriter.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

constexpr char kPython[] = "/usr/bin/python3";
constexpr char kMutool[] = "/usr/bin/mutool";
constexpr char kScript[] = MV_SOURCE_DIR "/tests/pssrc/font/make_pdf_fonts.py";

// The PDF operators in a dictionary of their own under userdict, PDF mode on: a program after this shows
// text and defines into userdict.
constexpr char kPDFBegin[] = "/PDFOps 400 dict def PDFOps begin (_PDF) _regproc end 1 _setpdfflag PDFOps begin userdict begin\n";

// A context with the resource files (CMaps, procedure sets) and the prolog.
struct PDFContext {
    PSContext context;
    PDFContext() {
        addEmbeddedResources(context);
        setFileRoots(context, "");
        EXPECT_TRUE(runPrologFile(context, "prolog.ps"));
    }
    std::string run(const std::string& inProgram) { return t1test::runPS(context, kPDFBegin + inProgram); }
    // The text matrix's x translation of the open text object.
    double textX() {
        FontState::TextObject* theObject = FontState::of(context).currentTextObject();
        return theObject ? theObject->textMatrix.e : -1;
    }
};

// The objects of the generated pages (fonts.ps up to its first page), defined as O<number>.
std::string generatedObjects(const fs::path& inFolder) {
    const auto theRun = mvtest::RunProgram(kPython, {kScript, inFolder.string()}, inFolder);
    EXPECT_EQ(theRun.exitCode, 0) << theRun.err;
    const std::string thePages = mvtest::ReadFileBytes(inFolder / "fonts.ps");
    return thePages.substr(0, thePages.find("1 _setpdfflag"));
}

TEST(PDFFontDifferential, PagesAreCloseToThePeers) {
    MV_REQUIRE_ORACLES(pstest::kGhostscript, kMutool, kPython, "/usr/bin/pyftsubset", mvtest::kCompare);
    mvtest::TempDir theDir;
    const fs::path theFolder = theDir.path();
    const auto theScript = mvtest::RunProgram(kPython, {kScript, theFolder.string()}, theFolder);
    ASSERT_EQ(theScript.exitCode, 0) << theScript.err;
    const auto theOurs = mvtest::RunProgram(MV_BINARY_DIR "/psrun", {"-r", "150", "-a", "7", "-d", "gray", "-o", (theFolder / "ours").string(),
                                                                     (theFolder / "fonts.ps").string()},
                                            theFolder);
    ASSERT_EQ(theOurs.exitCode, 0) << theOurs.err;
    const auto theGs = mvtest::RunProgram(pstest::kGhostscript, {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pnggray", "-r150",
                                                                 "-dTextAlphaBits=4", "-dGraphicsAlphaBits=4",
                                                                 "-sOutputFile=" + (theFolder / "gs-%d.png").string(),
                                                                 (theFolder / "fonts.pdf").string()},
                                          theFolder);
    ASSERT_EQ(theGs.exitCode, 0) << theGs.err;
    const auto theMu = mvtest::RunProgram(kMutool, {"draw", "-q", "-r", "150", "-c", "gray", "-o", (theFolder / "mu-%d.png").string(),
                                                    (theFolder / "fonts.pdf").string()},
                                          theFolder);
    ASSERT_EQ(theMu.exitCode, 0) << theMu.err;
    // Each page beside Ghostscript, except where it draws another glyph than the font means.
    const std::pair<const char*, const char*> kPages[] = {
        {"Type 1 (FontFile)", "gs"},
        {"TrueType (FontFile2)", "gs"},
        {"Type1C (FontFile3)", "gs"},
        {"OpenType (FontFile3)", "gs"},
        {"Type0, CIDFontType2, embedded CMap", "gs"},
        {"Type0, CIDFontType0C, UniJIS-UCS2-H", "gs"},
        {"Type0 vertical, UniJIS-UCS2-V and Identity-V with W2", "gs"},
        {"Type 3", "gs"},
        {"no program (Helvetica)", "gs"},
        {"Type0 vertical, Identity-V without W2 or DW2", "gs"},
        {"Type0, name-keyed CFF as CIDFontType0C", "gs"},
        {"Widths for A to Z, MissingWidth and none", "gs"},
        {"Type0, Adobe-Japan1 without a program (Ghostscript draws CIDs as glyph indices)", "mu"},
        {"Type0 vertical, CIDFontType2 through Identity-V without W2", "gs"},
    };
    for (int thePage = 1; thePage <= static_cast<int>(std::size(kPages)); ++thePage) {
        const auto& [theName, thePeer] = kPages[thePage - 1];
        const std::string theNumber = std::to_string(thePage);
        const auto theCompare = mvtest::RunProgram(mvtest::kCompare, {"-metric", "PSNR", (theFolder / ("ours-" + theNumber + ".png")).string(),
                                                                      (theFolder / (std::string(thePeer) + "-" + theNumber + ".png")).string(), "null:"},
                                                   theFolder);
        const double theRatio = std::atof(theCompare.err.c_str());
        std::printf("PDF fonts page %d (%s) beside %s: %.2f dB\n", thePage, theName, thePeer, theRatio);
        EXPECT_GE(theRatio, 30.0) << theName << ": " << theCompare.err;
    }
}

// The first page of a PDF file at 150 dpi in gray, ours and MuPDF's, each beside Ghostscript's (PSNR in
// dB); a peer that fails gives no figures.
struct BesideGhostscript {
    bool ran = false;
    double ours = 0, mutool = 0;
};

BesideGhostscript pageBesideGhostscript(const fs::path& inFolder, const std::string& inPdf) {
    BesideGhostscript theResult;
    const auto theOurs = mvtest::RunProgram(MV_BINARY_DIR "/psrun", {"-r", "150", "-a", "7", "-d", "gray", "-o", (inFolder / "ours").string(), inPdf},
                                            inFolder);
    EXPECT_EQ(theOurs.exitCode, 0) << theOurs.err;
    const auto theGs = mvtest::RunProgram(pstest::kGhostscript, {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pnggray", "-r150",
                                                                 "-dTextAlphaBits=4", "-dGraphicsAlphaBits=4",
                                                                 "-sOutputFile=" + (inFolder / "gs-1.png").string(), inPdf},
                                          inFolder);
    EXPECT_EQ(theGs.exitCode, 0) << theGs.err;
    const auto theMu =
        mvtest::RunProgram(kMutool, {"draw", "-q", "-r", "150", "-c", "gray", "-o", (inFolder / "mu-1.png").string(), inPdf}, inFolder);
    EXPECT_EQ(theMu.exitCode, 0) << theMu.err;
    if (theOurs.exitCode != 0 || theGs.exitCode != 0 || theMu.exitCode != 0) return theResult;
    const auto psnr = [&](const char* inPage) {
        const auto theCompare = mvtest::RunProgram(mvtest::kCompare, {"-metric", "PSNR", (inFolder / inPage).string(),
                                                                      (inFolder / "gs-1.png").string(), "null:"},
                                                   inFolder);
        return std::atof(theCompare.err.c_str());
    };
    theResult = {true, psnr("ours-1.png"), psnr("mu-1.png")};
    return theResult;
}

// Fonts the file names without carrying them (make_substitute_fonts.py) beside both peers: ours at least as
// near Ghostscript as MuPDF is (MuPDF stretches every substitute's glyph to its width; Ghostscript and we
// only compress the glyphs of a face chosen by the descriptor).
TEST(PDFFontDifferential, FontsTheFileDoesNotCarryAreAsNearGhostscriptAsMuPDF) {
    constexpr char kSubstitutes[] = MV_SOURCE_DIR "/tests/pssrc/font/make_substitute_fonts.py";
    MV_REQUIRE_ORACLES(pstest::kGhostscript, kMutool, kPython, mvtest::kCompare);
    mvtest::TempDir theDir;
    const fs::path theFolder = theDir.path();
    ASSERT_EQ(mvtest::RunProgram(kPython, {kSubstitutes, theFolder.string()}, theFolder).exitCode, 0);
    const BesideGhostscript thePages = pageBesideGhostscript(theFolder, (theFolder / "substitutes.pdf").string());
    ASSERT_TRUE(thePages.ran);
    std::printf("Substituted fonts beside gs: ours %.2f dB, mutool %.2f dB\n", thePages.ours, thePages.mutool);
    EXPECT_GE(thePages.ours, thePages.mutool);
}

// A page of PDF content in Helvetica (/F1) and Times-Roman (/F2), 240 x 110 points, beside both peers.
BesideGhostscript textPageBesideGhostscript(const std::string& inContent) {
    mvtest::TempDir theDir;
    const fs::path thePdf = theDir.path() / "text-state.pdf";
    mvtest::WriteFileBytes(thePdf, mvtest::WritePDF({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                                     "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 240 110] /Resources << /Font << /F1 5 0 R "
                                                     "/F2 6 0 R >> >> /Contents 4 0 R >>",
                                                     mvtest::PDFStream(inContent),
                                                     "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
                                                     "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding /WinAnsiEncoding >>"}));
    return pageBesideGhostscript(theDir.path(), thePdf.string());
}

// Text state changed inside one text object, ours at least as near Ghostscript as MuPDF: between the
// strings, rise (a superscript and back), horizontal scaling, character and word spacing, leading and
// size; inside q ... Q, where the state Q brings back (rise, scaling, size, spacing, the font) shapes
// the glyphs after it; and the CTM, changed by cm and brought back by Q. (A string shown inside q ... Q
// is left out: Ghostscript alone brings the text position back at Q.)
TEST(PDFFontDifferential, TextStateInATextObjectIsAsNearGhostscriptAsMuPDF) {
    MV_REQUIRE_ORACLES(pstest::kGhostscript, kMutool, mvtest::kCompare);
    const struct {
        const char* what;
        const char* content;
    } kCases[] = {
        {"between strings",
         "BT /F1 24 Tf 10 20 Td (x) Tj 10 Ts (2) Tj 0 Ts (y) Tj 50 Tz (wide) Tj 100 Tz (z) Tj ET\n"
         "BT /F1 18 Tf 10 80 Td (a) Tj 6 Tc (bc) Tj 0 Tc 12 Tw (d e) Tj 0 Tw 22 TL (f) Tj T* (g) Tj /F1 30 Tf (h) Tj -8 Ts (i) Tj ET\n"},
        {"restored by Q",
         "BT /F1 24 Tf 10 20 Td (x) Tj q 10 Ts Q (xx) Tj q 40 Tz Q (xx) Tj q 10 Ts Q 0 Ts (xx) Tj ET\n"
         "BT /F1 18 Tf 10 80 Td q /F1 30 Tf 6 Tc 12 Tw Q (a b) Tj q /F2 30 Tf Q (cd) Tj q 3 Tr Q (ef) Tj ET\n"},
        {"with cm inside",
         "BT /F1 24 Tf 10 20 Td (x) Tj 1.5 0 0 1.5 0 0 cm (x) Tj q 0.5 0 0 0.5 0 0 cm Q (x) Tj ET\n"
         "BT /F1 18 Tf 10 45 Td (a) Tj 1 0 0.3 1 0 0 cm (bc) Tj ET\n"},
    };
    for (const auto& theCase : kCases) {
        SCOPED_TRACE(theCase.what);
        const BesideGhostscript thePages = textPageBesideGhostscript(theCase.content);
        ASSERT_TRUE(thePages.ran);
        std::printf("Text state %s beside gs: ours %.2f dB, mutool %.2f dB\n", theCase.what, thePages.ours, thePages.mutool);
        EXPECT_GE(thePages.ours, thePages.mutool);
    }
}

// Names of the families documents use most without carrying them are their standard fonts' faces, in the
// style of the name or the descriptor; others are chosen by the descriptor, and only those are fitted to
// the widths.
TEST(PDFFont, FamiliesOfStandardMetricsTakeTheirStandardFaces) {
    const struct {
        const char* baseFont;
        const char* descriptor;
        const char* face;  // null: any face but the serif one of the standard fonts
        bool substituted;
    } kCases[] = {
        {"ArialMT", "/Flags 32", "NimbusSans-Regular", false},
        {"Arial,Bold", "/Flags 32", "NimbusSans-Bold", false},
        {"Arial", "/Flags 32 /FontWeight 700", "NimbusSans-Bold", false},
        {"ABCDEF+Arial-BoldItalicMT", "/Flags 32", "NimbusSans-BoldItalic", false},
        {"TimesNewRomanPSMT", "/Flags 34", "NimbusRoman-Regular", false},
        {"TimesNewRoman,Italic", "/Flags 34", "NimbusRoman-Italic", false},
        {"Times New Roman", "/Flags 98", "NimbusRoman-Italic", false},
        {"CourierNewPSMT", "/Flags 35", "NimbusMonoPS-Regular", false},
        {"CourierNewPS-BoldMT", "/Flags 35", "NimbusMonoPS-Bold", false},
        {"ArialNarrow", "/Flags 32", "NimbusSansNarrow-Regular", false},
        {"Verdana", "/Flags 32", nullptr, true},
    };
    for (const auto& theCase : kCases) {
        SCOPED_TRACE(theCase.baseFont);
        PDFContext thePDF;
        ASSERT_EQ(thePDF.run(std::string("/A << /Type /Font /Subtype /TrueType /BaseFont (") + theCase.baseFont +
                             ") cvn /FontDescriptor << " + theCase.descriptor + " /FontBBox [0 0 1000 1000] >> >> def"),
                  "");
        PSObject theDict = t1test::userValue(thePDF.context, "A");
        FontRequest theRequest;
        FontBase* theFont = makePDFFont(thePDF.context, theDict, theRequest);
        ASSERT_NE(theFont, nullptr);
        if (theCase.face) {
            EXPECT_EQ(theFont->fontName, theCase.face);
        } else {
            EXPECT_EQ(theFont->fontName.find("Roman"), std::string::npos) << theFont->fontName;
        }
        EXPECT_EQ((theFont->flags & FontBase::kSubstituted) != 0, theCase.substituted) << theFont->fontName;
    }
}

// A face chosen by the descriptor is compressed to the widths the file gives where its glyphs are wider,
// and left at its size where they are narrower; a face of the name keeps its glyphs.
TEST(PDFFont, SubstitutesAreCompressedToTheWidths) {
    const auto inkWidth = [](const char* inBaseFont, int inWidth) {
        PDFContext thePDF;
        const std::string theFont = std::string("/F << /Type /Font /Subtype /TrueType /BaseFont /") + inBaseFont +
                                    " /FirstChar 87 /LastChar 87 /Widths [" + std::to_string(inWidth) +
                                    "] /FontDescriptor << /Flags 32 /FontBBox [0 0 1000 1000] >> >> def ";
        // The outline of W at 100 units, collected by a clipping text object still open; its box's width.
        EXPECT_EQ(thePDF.run(theFont + "BT 7 Tr /F 100 Tf (W) Tj"), "");
        FontState::TextObject* theObject = FontState::of(thePDF.context).currentTextObject();
        PSPath* theOutline = theObject && theObject->show ? theObject->show->collected() : nullptr;
        if (!theOutline) return 0.0;
        const PathBBox theBox = theOutline->bbox();
        return theBox.x1 - theBox.x0;
    };
    const double theNatural = inkWidth("Verdana", 2000);
    EXPECT_GT(theNatural, 0);
    EXPECT_NEAR(inkWidth("Verdana", 1500), theNatural, 1e-6);
    // W is about as wide as the em in every sans face: 300 compresses it to less than a third.
    EXPECT_LT(inkWidth("Verdana", 300), theNatural * 0.34);
    EXPECT_NEAR(inkWidth("ArialMT", 300), inkWidth("ArialMT", 2000), 1e-6);
}

// The generated Type 1 font with its Widths replaced: every code 1000 wide. Its Differences put Q at X.
TEST(PDFFont, WidthsAndDifferencesOverrideTheProgram) {
    MV_REQUIRE_ORACLES(kPython, "/usr/bin/pyftsubset");
    mvtest::TempDir theDir;
    const std::string theObjects = generatedObjects(theDir.path());
    PDFContext thePDF;
    // O3 is the Type 1 font (its program O1, its descriptor O2).
    ASSERT_EQ(thePDF.run(theObjects + "/F O3 def BT /F 10 Tf (XY) Tj"), "");
    const double theNatural = thePDF.textX();
    PSObject theFont = t1test::userValue(thePDF.context, "O3");
    ASSERT_EQ(theFont.type(), OT_DICT);
    FontRequest theRequest;
    FontBase* theObject = makePDFFont(thePDF.context, theFont, theRequest);
    ASSERT_NE(theObject, nullptr);
    EXPECT_EQ(theObject->fontName, "NimbusRoman-Regular");
    char theName[16] = {};
    PSObject::fromName(const_cast<NameRec*>(theObject->encoding[88].name), false).getNameText(theName, sizeof theName);
    EXPECT_STREQ(theName, "Q");
    // Q 722 and Y 722 wide in the font's metrics.
    EXPECT_NEAR(theNatural, 10 * (0.722 + 0.722), 1e-4);

    PDFContext theWide;
    ASSERT_EQ(theWide.run(theObjects + "O3 /Widths [95 { 1000 } repeat] put /F O3 def BT /F 10 Tf (XY) Tj"), "");
    EXPECT_NEAR(theWide.textX(), 20, 1e-4);
}

// A Type 3 glyph advances by its Widths entry, in glyph space through the font's FontMatrix: one glyph
// at 12 points advances 6 units under every matrix. Where Widths disagree with d0 or d1 (or the glyph
// declares no width) the Widths hold, as both peers take them; a code the Widths leave out advances by
// its d0 or d1, and one without a CharProc by its Widths entry alone.
TEST(PDFFont, Type3GlyphsAdvanceByTheirWidthsThroughTheFontMatrix) {
    struct Case {
        const char* what;
        const char* matrix;
        const char* glyph;  // null: no CharProc for the code
        const char* widths;
        double advance;
    };
    const Case kCases[] = {
        {"thousandths", "0.001 0 0 0.001 0 0", "500 0 d0", "500", 6},
        {"hundredths", "0.01 0 0 0.01 0 0", "50 0 d0", "50", 6},
        {"units, y flipped, fractional widths", "1 0 0 -1 0 0", "0.5 0 d0", "0.5", 6},
        {"d1", "0.002 0 0 0.002 0 0", "250 0 0 0 250 250 d1 0 0 250 250 re f", "250", 6},
        {"Widths disagreeing with d0", "0.001 0 0 0.001 0 0", "500 0 d0", "800", 9.6},
        {"Widths disagreeing with d1", "0.01 0 0 0.01 0 0", "70 0 0 0 50 50 d1 0 0 50 50 re f", "50", 6},
        {"a glyph that declares no width", "0.001 0 0 0.001 0 0", "", "500", 6},
        {"a code the Widths leave out: its d0", "0.001 0 0 0.001 0 0", "500 0 d0", "", 6},
        {"a code the Widths leave out: its d1", "0.01 0 0 0.01 0 0", "50 0 0 0 50 50 d1 0 0 50 50 re f", "", 6},
        {"a code without a CharProc: its Widths entry", "0.001 0 0 0.001 0 0", nullptr, "500", 6},
        {"a code without a CharProc, hundredths", "0.01 0 0 0.01 0 0", nullptr, "50", 6},
        {"a code without a CharProc or a Widths entry", "0.001 0 0 0.001 0 0", nullptr, "", 0},
    };
    for (const Case& theCase : kCases) {
        SCOPED_TRACE(theCase.what);
        PDFContext thePDF;
        const std::string theFont = std::string("/F << /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [") + theCase.matrix +
                                    "] /FirstChar 97 /LastChar 97 /Widths [" + theCase.widths + "] /Encoding << /Differences [97 /a] >> "
                                    "/CharProcs << " + (theCase.glyph ? std::string("/a (") + theCase.glyph + ") /ReusableStreamDecode filter" : "") +
                                    " >> >> def ";
        ASSERT_EQ(thePDF.run(theFont + "BT /F 12 Tf (a) Tj"), "");
        EXPECT_NEAR(thePDF.textX(), theCase.advance, 1e-6);
    }
}

// Hostile and broken fonts: each ends in a substitute, a .notdef glyph or an error, never a crash.
TEST(PDFFont, BrokenFontsEndInSubstitutesOrErrors) {
    const char kCIDFont[] =
        "/cid { << /Type /Font /Subtype /CIDFontType2 /BaseFont /LiberationSans /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) "
        "/Supplement 0 >> /FontDescriptor << /Flags 32 /FontBBox [0 0 1000 1000] >> >> dup 4 2 roll put } def\n"
        "/t0 { << /Type /Font /Subtype /Type0 /BaseFont /X /Encoding /Identity-H >> dup /DescendantFonts 4 -1 roll 1 array astore put } def\n";
    const char kType3[] =
        "/t3 { /ReusableStreamDecode filter /glyph exch def << /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] "
        "/FontMatrix [0.001 0 0 0.001 0 0] /FirstChar 97 /LastChar 97 /Widths [500] /Encoding << /Differences [97 /a] >> "
        "/CharProcs << /a glyph >> >> } def\n";
    struct Case {
        const char* what;
        std::string program;
        const char* error;  // empty: runs clean
    };
    const Case kCases[] = {
        {"a FontFile of garbage",
         "/F << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FontDescriptor << /Flags 32 /FontFile (garbage) /ReusableStreamDecode "
         "filter >> >> def BT /F 12 Tf (abc) Tj ET",
         ""},
        {"a FontFile2 of garbage",
         "/F << /Type /Font /Subtype /TrueType /BaseFont /Arial /FontDescriptor << /Flags 32 /FontFile2 <00010000 0004> "
         "/ReusableStreamDecode filter >> >> def BT /F 12 Tf (abc) Tj ET",
         ""},
        {"a FontFile3 of garbage",
         "/F << /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /FontDescriptor << /Flags 34 /FontFile3 <0100040401> "
         "/ReusableStreamDecode filter >> >> def BT /F 12 Tf (abc) Tj ET",
         ""},
        {"a W array of huge ranges", std::string(kCIDFont) + "/F /W [0 1000000000 500 1 2147483647 600 -5 [1 2 3]] cid t0 def BT /F 12 Tf <00410042> Tj ET",
         ""},
        {"a W array of a thousand ranges",
         std::string(kCIDFont) + "/F /W [0 1 999 { dup 1000000 mul exch 1 add 1000000 mul 500 } for] cid t0 def BT /F 12 Tf <00410042> Tj ET", ""},
        {"a W array repeating its whole range 20000 times",
         std::string(kCIDFont) + "/F /W [20000 { 0 65535 500 } repeat] cid t0 def BT /F 12 Tf <00410042> Tj ET", ""},
        {"a CIDToGIDMap too short",
         std::string(kCIDFont) + "/F /CIDToGIDMap <0001> /ReusableStreamDecode filter cid t0 def BT /F 12 Tf <00410042FFFF> Tj ET", ""},
        {"a Type0 font without descendants",
         "/F << /Type /Font /Subtype /Type0 /BaseFont /X /Encoding /Identity-H >> def BT /F 12 Tf <0041> Tj ET", "invalidfont"},
        {"a Type0 font with an unknown CMap",
         std::string(kCIDFont) + "/F /DW 500 cid t0 dup /Encoding /No-Such-CMap put def BT /F 12 Tf <0041> Tj ET", "invalidfont"},
        {"an embedded CMap of garbage",
         std::string(kCIDFont) + "/F /DW 500 cid t0 dup /Encoding (garbage) /ReusableStreamDecode filter put def BT /F 12 Tf <0041> Tj ET",
         "invalidfont"},
        {"a Type 3 font without CharProcs", "/F << /Type /Font /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] >> def BT /F 12 Tf (a) Tj ET",
         "invalidfont"},
        {"a Type 3 glyph showing its own font", std::string(kType3) + "/F (500 0 d0 BT /F 1000 Tf (a) Tj ET) t3 def BT /F 12 Tf (a) Tj ET",
         "limitcheck"},
        // An error in a glyph's content passes over its operator, as one in a page's content does.
        {"a Type 3 glyph with an error", std::string(kType3) + "/F (500 0 d0 1 0 div) t3 def BT /F 12 Tf (a) Tj ET", ""},
    };
    for (const Case& theCase : kCases) {
        SCOPED_TRACE(theCase.what);
        PDFContext thePDF;
        const std::string theError = thePDF.run(theCase.program);
        if (*theCase.error == 0) {
            EXPECT_EQ(theError, "");
        } else {
            EXPECT_NE(theError.find(theCase.error), std::string::npos) << theError;
        }
    }
}

// An embedded Type 1 program (cleartext, then eexec, which puts systemdict on top of the dictionary
// stack) is the font itself, not a substitute, and stays out of FontDirectory: a second subset of the
// same face, whose program finds no font of its name loaded, is a font of its own too.
TEST(PDFFont, EmbeddedType1ProgramsAreTheirOwnFonts) {
    constexpr char kProgram[] = "/usr/share/fonts/type1/urw-base35/NimbusRoman-Regular.t1";
    PDFContext thePDF;
    const std::string theFont = std::string("<< /Type /Font /Subtype /Type1 /FontDescriptor << /Flags 34 /FontFile (") + kProgram +
                                ") (r) file /ReusableStreamDecode filter >> >>";
    ASSERT_EQ(thePDF.run("/A " + theFont + " def /B " + theFont + " def"), "");
    FontBase* theFonts[2] = {};
    for (int i = 0; i < 2; ++i) {
        PSObject theDict = t1test::userValue(thePDF.context, i == 0 ? "A" : "B");
        FontRequest theRequest;
        theRequest.name = i == 0 ? "AAAAAA+NimbusRoman-Regular" : "BBBBBB+NimbusRoman-Regular";
        theFonts[i] = makePDFFont(thePDF.context, theDict, theRequest);
        ASSERT_NE(theFonts[i], nullptr) << i;
        EXPECT_EQ(theFonts[i]->kind, 1) << i;
        EXPECT_EQ(theFonts[i]->flags & FontBase::kSubstituted, 0) << i;
    }
    EXPECT_NE(theFonts[0], theFonts[1]);
    EXPECT_EQ(thePDF.context.lastMessage(), "");
    ASSERT_EQ(thePDF.run("/Known FontDirectory /NimbusRoman-Regular known def"), "");
    const PSObject theKnown = t1test::userValue(thePDF.context, "Known");
    EXPECT_TRUE(theKnown.isBool() && theKnown.mValue.i == 0);
}

// A font without a program is the finder's face of its name (a font file, or a face the host embedded),
// or the face its descriptor scores closest (marked substituted), and a second Tf reuses the font object.
TEST(PDFFont, FontsWithoutProgramsComeFromTheFinder) {
    PDFContext thePDF;
    ASSERT_EQ(thePDF.run("/A << /Type /Font /Subtype /Type1 /BaseFont /NimbusSans-Bold >> def "
                         "/B << /Type /Font /Subtype /TrueType /BaseFont /NoSuchFont,Bold /FontDescriptor << /Flags 34 /FontWeight 700 "
                         "/FontBBox [0 0 1000 1000] /AvgWidth 500 >> >> def "
                         "/C << /Type /Font /Subtype /TrueType /BaseFont /JQXSuperSymbol >> def"),
              "");
    // A and C are found by name: C is the face the host embedded, read from its data.
    for (const char* theKey : {"A", "B", "C"}) {
        PSObject theDict = t1test::userValue(thePDF.context, theKey);
        FontRequest theRequest;
        FontBase* theFont = makePDFFont(thePDF.context, theDict, theRequest);
        ASSERT_NE(theFont, nullptr) << theKey;
        EXPECT_EQ(theFont->flags & FontBase::kSubstituted, *theKey == 'B' ? FontBase::kSubstituted : 0) << theKey;
        FontRequest theAgain;
        EXPECT_EQ(makePDFFont(thePDF.context, theDict, theAgain), theFont) << theKey;
    }
}

// Symbol without a program keeps its own encoding under a named one, as Ghostscript shows it: a named
// WinAnsiEncoding or BaseEncoding leaves code 97 alpha; Differences still apply.
TEST(PDFFont, SymbolKeepsItsEncodingUnderANamedOne) {
    PDFContext thePDF;
    ASSERT_EQ(thePDF.run("/A << /Type /Font /Subtype /Type1 /BaseFont /Symbol /Encoding /WinAnsiEncoding >> def "
                         "/B << /Type /Font /Subtype /Type1 /BaseFont /Symbol /FontDescriptor << /Flags 4 >> "
                         "/Encoding << /BaseEncoding /WinAnsiEncoding /Differences [98 /delta] >> >> def "
                         "/C << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >> def"),
              "");
    const struct {
        const char* font;
        int code;
        const char* glyph;
    } kCases[] = {{"A", 97, "alpha"}, {"A", 98, "beta"}, {"B", 97, "alpha"}, {"B", 98, "delta"}, {"C", 39, "quotesingle"}};
    for (const auto& theCase : kCases) {
        SCOPED_TRACE(std::string(theCase.font) + " " + std::to_string(theCase.code));
        PSObject theDict = t1test::userValue(thePDF.context, theCase.font);
        FontRequest theRequest;
        FontBase* theFont = makePDFFont(thePDF.context, theDict, theRequest);
        ASSERT_NE(theFont, nullptr);
        ASSERT_NE(theFont->encoding[theCase.code].name, nullptr);
        char theName[32] = {};
        PSObject::fromName(const_cast<NameRec*>(theFont->encoding[theCase.code].name), false).getNameText(theName, sizeof theName);
        EXPECT_STREQ(theName, theCase.glyph);
    }
}

// A text state change between the strings of one text object shapes the next glyph, before any glyph is
// shown with it: the rise lifts it, the horizontal scaling narrows it, and a rise taken back puts it
// where it was.
TEST(PDFFont, TextStateChangesReachTheNextGlyph) {
    const auto glyphMatrix = [](const char* inChange) {
        PDFContext thePDF;
        EXPECT_EQ(thePDF.run(std::string("/F << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> def BT /F 10 Tf (x) Tj ") + inChange), "");
        const FontState::TextObject* theObject = FontState::of(thePDF.context).currentTextObject();
        return theObject && theObject->show ? theObject->show->glyphToDevice() : QPSMatrix(MATINIT_Ident);
    };
    const QPSMatrix theBase = glyphMatrix("");
    // Glyph space is a thousandth of text space at size 10: a text-space unit is 100 times d.
    const double theUnit = theBase.d * 100;
    ASSERT_GT(theUnit, 0);
    const struct {
        const char* change;
        double scaleX, riseUnits;
    } kCases[] = {{"10 Ts", 1, 10}, {"50 Tz", 0.5, 0}, {"10 Ts 0 Ts", 1, 0}, {"2 Tc 5 Tw 12 TL", 1, 0}};
    for (const auto& theCase : kCases) {
        SCOPED_TRACE(theCase.change);
        const QPSMatrix theMatrix = glyphMatrix(theCase.change);
        EXPECT_NEAR(theMatrix.a, theBase.a * theCase.scaleX, 1e-9);
        EXPECT_NEAR(theMatrix.d, theBase.d, 1e-9);
        EXPECT_NEAR(theMatrix.e, theBase.e, 1);
        EXPECT_NEAR(theMatrix.f - theBase.f, theCase.riseUnits * theUnit, 1);
    }
}

// A document's symbolic TrueType program with neither glyph names nor a Unicode charmap (only the Symbol
// one: A at 0xF041) draws its glyphs through that charmap and is no fault to report.
TEST(PDFFont, AnEmbeddedSymbolicTrueTypeDrawsWithoutComplaint) {
    MV_REQUIRE_ORACLES(kPython);
    mvtest::TempDir theDir;
    const auto theFonts = mvtest::RunProgram(kPython, {MV_SOURCE_DIR "/tests/pssrc/font/make_charmap_fonts.py", theDir.path().string()},
                                             theDir.path());
    ASSERT_EQ(theFonts.exitCode, 0) << theFonts.err;
    // The program in hex, its closing '>' the filter's end of data.
    const std::string theHex = t1test::hexString(mvtest::ReadFileBytes(theDir.path() / "symbol.ttf")).substr(1);
    PDFContext thePDF;
    std::string theMessages;
    thePDF.context.setNotify([&theMessages](const std::string& inText) { theMessages += inText; });
    // Clipping mode: the text object collects the glyph's outline, a box 600 units wide and 700 high.
    ASSERT_EQ(thePDF.run("/Prog currentfile /ASCIIHexDecode filter /ReusableStreamDecode filter\n" + theHex +
                         "\ndef /F << /Type /Font /Subtype /TrueType /BaseFont /Symbolic /FirstChar 65 /LastChar 65 /Widths [700] "
                         "/FontDescriptor << /Type /FontDescriptor /FontName /Symbolic /Flags 4 /FontBBox [0 0 700 700] /FontFile2 Prog >> >> def "
                         "BT /F 100 Tf 7 Tr (A) Tj"),
              "");
    EXPECT_EQ(theMessages.find("UNICODE"), std::string::npos) << theMessages;
    const FontState::TextObject* theObject = FontState::of(thePDF.context).currentTextObject();
    ASSERT_TRUE(theObject && theObject->show && theObject->show->collected());
    const PathBBox theBox = theObject->show->collected()->bbox();
    ASSERT_TRUE(theBox.valid);
    const double theWidth = std::abs(theBox.x1 - theBox.x0), theHeight = std::abs(theBox.y1 - theBox.y0);
    ASSERT_GT(theWidth, 0);
    EXPECT_NEAR(theHeight / theWidth, 700.0 / 600.0, 0.02);
}

// Font dictionaries whose every value is an indirect reference, read from a PDF file: a Type 3 font
// (FontMatrix, CharProcs, its glyph's stream, Encoding and Widths by reference; it advances by its
// glyph's d1) and a Type0 font (its DescendantFonts, W and DW by reference, advancing by those widths). Reading CharProcs and W
// reclaims VM (the reader runs reclaimnow) while the fonts are made: nothing made so far is freed.
TEST(PDFFont, IndirectValuesResolve) {
    const std::string kGlyph = "600 0 0 0 500 700 d1 0 0 500 700 re f";
    const std::pair<int, std::string> kObjects[] = {
        {1, "<< /Type /Font /Subtype /Type3 /FontMatrix 2 0 R /CharProcs 3 0 R /Encoding 4 0 R /FirstChar 97 /LastChar 97 "
            "/Widths 5 0 R /Resources << >> >>"},
        {2, "[0.001 0 0 0.001 0 0]"},
        {3, "<< /a 6 0 R >> reclaimnow"},
        {4, "<< /Differences [97 /a] >>"},
        {5, "[600]"},
        {6, "<< /Length " + std::to_string(kGlyph.size()) + " >>\nstream\n" + kGlyph + "\nendstream"},
        {7, "<< /Type /Font /Subtype /Type0 /BaseFont /LiberationSans /Encoding /Identity-H /DescendantFonts 8 0 R >>"},
        {8, "[9 0 R]"},
        {9, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /LiberationSans /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) "
            "/Supplement 0 >> /W 10 0 R /DW 11 0 R /FontDescriptor << /Flags 32 /FontBBox [0 0 1000 1000] >> >>"},
        {10, "[65 [700]] reclaimnow"},
        {11, "400"},
    };
    mvtest::PDFWriter theWriter("%PDF-1.5\n");
    for (const auto& [theNumber, theBody] : kObjects) theWriter.object(theNumber, theBody);
    const size_t theTable = theWriter.table(12, "<< /Size 12 >>");
    const std::string& theFile = theWriter.bytes();

    PDFContext thePDF;
    ASSERT_EQ(t1test::runPS(thePDF.context, "userdict /reclaimnow { 1 vmreclaim } put"), "");
    PSContext& theContext = thePDF.context;
    std::unique_ptr<StringDataSource> theSource(new StringDataSource(theContext, reinterpret_cast<const uint8_t*>(theFile.data()),
                                                                     theFile.size(), StreamMode::Read, ExtLink::No));
    XRefTable theXRef(theContext, *theSource);
    PDFState theState(theContext, theXRef, *theSource);
    theContext.setPdfMode(true);
    theContext.interpreter().beginJob();
    ASSERT_EQ(theContext.interpreter().beginPdfOperators(), PSError::noerror);
    PSObject theTrailer;
    ASSERT_TRUE(theXRef.readSection(static_cast<int64_t>(theTable), theTrailer));
    const struct {
        int32_t object;
        const char* text;
        double advance;  // at size 10
    } kShows[] = {
        {1, "a", 6.0},         // Widths 600
        {7, "\0A\0B", 11.0},  // W 700 for CID 65, DW 400 for CID 66
    };
    for (const auto& theShow : kShows) {
        SCOPED_TRACE(theShow.object);
        PSObject theFont;
        XRefEntry* theEntry = theXRef.findEntry(theShow.object, 0);
        ASSERT_NE(theEntry, nullptr);
        ASSERT_EQ(theXRef.load(*theEntry, theFont), PSError::noerror);
        FontRequest theRequest;
        FontBase* theObject = makePDFFont(theContext, theFont, theRequest);
        ASSERT_NE(theObject, nullptr);
        // Selected as Tf selects it: a Type 3 glyph's d1 reaches the show through the current font.
        currentGState(theContext).font = theFont;
        currentGState(theContext).fontObject = theObject;
        DevGState& theText = currentGState(theContext).uniqueDev();
        theText.fontSize = 10;
        theText.horizScaling = 1.0;
        ShowState theState10(theContext.interpreter(), *theObject, theFont);
        ASSERT_EQ(theState10.begin(ShowState::kPDF, 0x04, nullptr), PSError::noerror);
        const std::string theBytes = theShow.object == 1 ? std::string("a") : std::string("\0A\0B", 4);
        const std::unique_ptr<CharCodeReader> theReader =
            theState10.makeCodeReader(reinterpret_cast<const uint8_t*>(theBytes.data()), static_cast<int32_t>(theBytes.size()));
        ASSERT_EQ(theState10.run(*theReader), PSError::noerror);
        EXPECT_NEAR(theState10.textMatrix.e, theShow.advance, 1e-4);
    }
    theContext.setPdfMode(false);
}

}  // namespace
