// TrueType text beside Ghostscript: Type 42 fonts made from Liberation and DejaVu files
// (make_type42.py), and a TrueType file loaded as a found face. Widths at size 1000 agree to 1e-3.
// Pages of text rendered by psrun (anti-aliased gray) and by Ghostscript (pnggray, TextAlphaBits 4) at
// 150 dpi: a single line keeps 38 to 43 dB, these full pages 40 to 47 dB. Sizes of a whole and a half
// ppem (18 pt) show whether the glyphs are fitted at the ppem Ghostscript rounds to.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "pssrc/core/Interpreter.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/font/TrueTypeFont.h"
#include "pssrc/stream/FileAccess.h"
#include "tests/pssrc/font/Type1TestSupport.h"
#include "tests/pssrc/ops/RunBoth.h"
#include "tests/support/Oracles.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

// One PostScript program is run by this interpreter and by Ghostscript, and the results are
// compared. For widths, make_type42.py writes the font programs, widthRows() or a glyphshow loop
// adds code that prints one named row per text, and numberLines() and expectRowsAgree() match the
// rows by name. For pages, the font programs and textPages() go into one file that both sides
// render to numbered PNG files. The font programs have to come first, as the text after them looks
// the fonts up by name.
constexpr char kPython[] = "/usr/bin/python3";
constexpr char kScript[] = MV_SOURCE_DIR "/tests/pssrc/font/make_type42.py";

// The name also serves as the stem of the generated .ps file and as part of the row name, so it
// must be unique within its table.
struct FontFile {
    const char* name;  // the Type 42 font's name
    const char* path;
};

const FontFile kFonts[] = {
    {"T42Serif", "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf"},
    {"T42SansBold", "/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf"},
    {"T42Mono", "/usr/share/fonts/truetype/liberation2/LiberationMono-Regular.ttf"},
    {"T42DejaVu", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"},
};

// These are PostScript string literals, parentheses and escapes included, as they are pasted into
// programs. The order matters: widthRows() can take just the first few, and the text with codes
// above 127 stands last so that it can be left off.
const char* const kTexts[] = {"(The quick brown fox, 1234567890! \\(fin\\))", "(Sphinx of black quartz; judge my vow?)",
                              "(\\341\\350\\365 \\247 \\261 \\327 \\272)"};

// The Type 42 programs of every font in kFonts.
std::string fontPrograms(const fs::path& inFolder) {
    std::string thePrograms;
    for (const FontFile& theFont : kFonts) {
        const fs::path theFile = inFolder / (std::string(theFont.name) + ".ps");
        const auto theRun = mvtest::RunProgram(kPython, {kScript, "type42", theFont.path, theFont.name, theFile.string()}, inFolder);
        // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in
        // a function that returns a string.
        EXPECT_EQ(theRun.exitCode, 0) << theRun.err;
        thePrograms += mvtest::ReadFileBytes(theFile);
    }
    return thePrograms;
}

const FontFile kCIDFonts[] = {
    {"C2Serif", "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf"},
    {"C2Sans", "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"},
};

// The CIDFontType 2 programs of kCIDFonts: CID c is the glyph of character c (below 256).
std::string cidFontPrograms(const fs::path& inFolder) {
    std::string thePrograms;
    for (const FontFile& theFont : kCIDFonts) {
        const fs::path theFile = inFolder / (std::string(theFont.name) + ".ps");
        const auto theRun = mvtest::RunProgram(kPython, {kScript, "cidtype2", theFont.path, theFont.name, theFile.string()}, inFolder);
        EXPECT_EQ(theRun.exitCode, 0) << theRun.err;
        thePrograms += mvtest::ReadFileBytes(theFile);
    }
    return thePrograms;
}

// Lines "row:name numbers..." of an output, by name.
std::map<std::string, std::vector<double>> numberLines(const std::string& inOutput) {
    std::map<std::string, std::vector<double>> theLines;
    std::istringstream theStream(inOutput);
    std::string theLine;
    while (std::getline(theStream, theLine)) {
        std::istringstream theWords(theLine);
        std::string theName;
        // Other output, such as messages or blank lines, is skipped.
        if (!(theWords >> theName) || theName.rfind("row:", 0) != 0) continue;
        // The key is what follows "row:", so "row:T42Mono/1 250 0" becomes T42Mono/1 with the
        // values 250 and 0. A name that occurs twice gathers both rows' numbers in one entry,
        // which then fails the size check or the row count.
        std::vector<double>& theValues = theLines[theName.substr(4)];
        double theValue;
        while (theWords >> theValue) theValues.push_back(theValue);
    }
    return theLines;
}

// The width rows of the first inTexts texts at size 1000 (the font is the snippet that pushes it).
std::string widthRows(const std::string& inFontName, const std::string& inFont, size_t inTexts = std::size(kTexts)) {
    std::string theRows;
    for (size_t i = 0; i < inTexts; ++i) {
        // stringwidth leaves two numbers above the mark; counttomark array astore packs them into
        // an array and exch pop drops the mark, so nothing is left on the stack for the next row.
        // The array is then printed with a space before each number, which is what numberLines()
        // splits on.
        theRows += "mark " + inFont + " 1000 scalefont setfont " + kTexts[i] + " stringwidth counttomark array astore exch pop (row:" +
                   inFontName + "/" + std::to_string(i) + " ) print { ( ) print =only } forall (\n) print flush\n";
    }
    return theRows;
}

// Ghostscript's rows lead: each must have a partner in our output, while extra rows of ours are
// not looked at. An ASSERT here ends only this helper, not the test that called it.
void expectRowsAgree(const std::string& inOurs, const std::string& inGs, size_t inRows) {
    const auto theOurs = numberLines(inOurs);
    const auto theGs = numberLines(inGs);
    // Without the count, a Ghostscript run that printed nothing would leave the loop below empty
    // and the test would pass.
    ASSERT_EQ(theGs.size(), inRows) << inGs;
    for (const auto& [theName, theExpected] : theGs) {
        const auto it = theOurs.find(theName);
        ASSERT_NE(it, theOurs.end()) << "no row " << theName << "\n" << inOurs;
        // The sizes are compared first because the loop indexes both vectors by the expected
        // length.
        ASSERT_EQ(it->second.size(), theExpected.size()) << theName;
        for (size_t i = 0; i < theExpected.size(); ++i) EXPECT_NEAR(it->second[i], theExpected[i], 1e-3) << theName << " value " << i;
    }
}

TEST(TrueTypeDifferential, Type42WidthsAreGhostscripts) {
    MV_REQUIRE_ORACLES(pstest::kGhostscript, kPython, "/usr/bin/ttx");
    mvtest::TempDir theDir;
    std::string theProgram = fontPrograms(theDir.path());
    for (const FontFile& theFont : kFonts) theProgram += widthRows(theFont.name, std::string("/") + theFont.name + " findfont");
    const auto [theOurs, theGs] = pstest::runBoth(theProgram, theDir.path());
    ASSERT_EQ(theOurs.exitCode, 0) << theOurs.err;
    // Four fonts with three texts each make 12 rows.
    expectRowsAgree(theOurs.out, theGs.out, std::size(kFonts) * std::size(kTexts));
}

// CIDFontType 2 fonts shown by CID (glyphshow), the current point after each text at size 1000.
TEST(TrueTypeDifferential, CIDFontType2AdvancesAreGhostscripts) {
    MV_REQUIRE_ORACLES(pstest::kGhostscript, kPython, "/usr/bin/ttx");
    mvtest::TempDir theDir;
    std::string theProgram = cidFontPrograms(theDir.path());
    for (const FontFile& theFont : kCIDFonts) {
        for (size_t i = 0; i < std::size(kTexts); ++i) {
            // forall over a string pushes each byte as an integer, which glyphshow takes as a CID.
            // As the text starts at 0 0, the current point at the end is the sum of the advances,
            // and it is packed and printed as in widthRows().
            theProgram += std::string("mark /") + theFont.name + " /CIDFont findresource 1000 scalefont setfont 0 0 moveto " + kTexts[i] +
                          " { glyphshow } forall currentpoint counttomark array astore exch pop (row:" + theFont.name + "/" +
                          std::to_string(i) + " ) print { ( ) print =only } forall (\n) print flush\n";
        }
    }
    const auto [theOurs, theGs] = pstest::runBoth(theProgram, theDir.path());
    ASSERT_EQ(theOurs.exitCode, 0) << theOurs.err;
    expectRowsAgree(theOurs.out, theGs.out, std::size(kCIDFonts) * std::size(kTexts));
}

// Found faces: TrueType files and an OpenType file with CFF outlines, each beside the font Ghostscript
// finds under the name.
TEST(TrueTypeDifferential, FoundFaceWidthsAreGhostscripts) {
    MV_REQUIRE_ORACLES(pstest::kGhostscript);
    // Ghostscript finds NimbusSans-Regular as the Type 1 font, in StandardEncoding: its rows are the
    // ASCII texts, which the two encodings share.
    const struct {
        const char* path;
        const char* name;
        size_t texts;
    } kFaces[] = {
        {"/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf", "LiberationSerif", std::size(kTexts)},
        {"/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", "DejaVuSans-Bold", std::size(kTexts)},
        {"/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf", "NimbusSans-Regular", 2},
    };
    for (const auto& theFace : kFaces) {
        SCOPED_TRACE(theFace.name);
        mvtest::TempDir theDir;
        // A context for each face, so that no font or userdict entry is carried over from the face
        // before.
        PSContext theContext;
        setFileRoots(theContext, fs::path(theFace.path).parent_path().string());
        PSObject theFont;
        ASSERT_EQ(loadTrueTypeFace(theContext, theFace.path, 0, theFace.name, theFont), PSError::noerror);
        PSObject theUserDict = theContext.interpreter().wellKnown(WellKnown::UserDict);
        // The rows fetch the font by the name Found. Here it is the loaded face in userdict, and
        // on Ghostscript's side a findfont result under the same name, so both run the same row
        // text.
        ASSERT_EQ(theUserDict.dictPutByName(theContext, "Found", theFont), PSError::noerror);
        const std::string theRows = widthRows(theFace.name, "Found", theFace.texts);
        theContext.interpreter().beginJob();
        theContext.interpreter().runString(theRows.c_str(), static_cast<int64_t>(theRows.size()));
        const std::string theOurs = theContext.takeOutput();
        // The closing quit ends Ghostscript once the rows are printed; without it the interpreter
        // would go on to wait for input.
        const auto theGs = mvtest::RunProgram(pstest::kGhostscript, {"-q", "-dNODISPLAY", "-dBATCH", "-dNOPAUSE", "-c",
                                                                      "/Found /" + std::string(theFace.name) + " findfont def " + theRows + " quit"},
                                              theDir.path());
        ASSERT_EQ(theGs.exitCode, 0) << theGs.err;
        expectRowsAgree(theOurs, theGs.out, theFace.texts);
    }
}

// Lines of text at the sizes in each font down the page, a new page when it is full.
std::string textPages() {
    // Each line drops the baseline by twice its size, so one font's six sizes take 2 * 108 = 216
    // points. Three fonts bring y from 760 to 112; the fourth reaches 52 after its 12 point line,
    // and as 52 - 36 is below 20, its 18 point line opens the second page at 724.
    std::string thePages;
    double y = 760;
    for (const FontFile& theFont : kFonts) {
        for (const int theSize : {8, 10, 12, 18, 24, 36}) {
            if (y - 2 * theSize < 20) {
                thePages += "showpage\n";
                y = 760;
            }
            y -= 2 * theSize;
            thePages.append("/").append(theFont.name).append(" findfont ").append(std::to_string(theSize)).append(" scalefont setfont 36 ");
            // y is converted to int so that the program reads 744 and not 744.000000.
            thePages.append(std::to_string(int(y))).append(" moveto (Sphinx of black quartz, judge my vow 0123) show\n");
        }
    }
    // CIDFontType 2 text, glyph by glyph.
    thePages += "showpage\n";
    // The two fonts here end at 760 - 432 = 328, so this page needs no check for being full. More
    // fonts in kCIDFonts could run off its foot.
    y = 760;
    for (const FontFile& theFont : kCIDFonts) {
        for (const int theSize : {8, 10, 12, 18, 24, 36}) {
            y -= 2 * theSize;
            thePages.append("/").append(theFont.name).append(" /CIDFont findresource ").append(std::to_string(theSize));
            thePages.append(" scalefont setfont 36 ").append(std::to_string(int(y)));
            thePages.append(" moveto (Sphinx of black quartz, judge my vow 0123) { glyphshow } forall\n");
        }
    }
    return thePages + "showpage\n";
}

TEST(TrueTypeDifferential, Type42PagesAreCloseToGhostscripts) {
    MV_REQUIRE_ORACLES(pstest::kGhostscript, kPython, "/usr/bin/ttx", mvtest::kCompare);
    mvtest::TempDir theDir;
    const fs::path theFolder = theDir.path();
    const fs::path theFile = theFolder / "pages.ps";
    // Both programs read this one file, so fonts and text are the same on either side.
    mvtest::WriteFileBytes(theFile, fontPrograms(theFolder) + cidFontPrograms(theFolder) + textPages());
    const auto theOurs = mvtest::RunProgram(MV_BINARY_DIR "/psrun",
                                            {"-r", "150", "-a", "7", "-d", "gray", "-o", (theFolder / "ours").string(), theFile.string()},
                                            theFolder);
    ASSERT_EQ(theOurs.exitCode, 0) << theOurs.err;
    // The fixed medium of 612 by 792 points makes each Ghostscript page 1275 by 1650 pixels at 150
    // dpi. The resolution has to match the one given to psrun, as the images are compared pixel by
    // pixel.
    const auto theGs = mvtest::RunProgram(pstest::kGhostscript, {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pnggray", "-r150",
                                                                 "-dTextAlphaBits=4", "-dGraphicsAlphaBits=4", "-dDEVICEWIDTHPOINTS=612",
                                                                 "-dDEVICEHEIGHTPOINTS=792", "-dFIXEDMEDIA",
                                                                 "-sOutputFile=" + (theFolder / "gs-%d.png").string(), theFile.string()},
                                          theFolder);
    ASSERT_EQ(theGs.exitCode, 0) << theGs.err;
    int thePages = 0;
    // Ghostscript's files set the number of pages: the loop ends at the first number it did not
    // write.
    for (int thePage = 1; fs::exists(theFolder / ("gs-" + std::to_string(thePage) + ".png")); ++thePage, ++thePages) {
        const std::string theNumber = std::to_string(thePage);
        const auto theCompare =
            mvtest::RunProgram(mvtest::kCompare, {"-metric", "PSNR", (theFolder / ("ours-" + theNumber + ".png")).string(),
                                                  (theFolder / ("gs-" + theNumber + ".png")).string(), "null:"},
                               theFolder);
        // atof gives 0 for text that does not start with a number, so an error message from
        // compare, such as one for a page psrun did not write, falls below the limit and fails the
        // page.
        const double theRatio = std::atof(theCompare.err.c_str());
        std::printf("TrueType page %d: %.2f dB\n", thePage, theRatio);
        EXPECT_GE(theRatio, 30.0) << "page " << thePage << ": " << theCompare.err;
    }
    // textPages() makes two pages of Type 42 text and one of CID text. The check also keeps the
    // test from passing when the loop found no page at all.
    EXPECT_GE(thePages, 3);
}

}  // namespace
