// Faults real documents met, each beside Ghostscript: the page size a job asks for, image masks and
// images thinner than a pixel (table rules), the null font, the dingbat face under its other name, strings of
// the longest length the language allows, names in raw UTF-8 and the WinAnsi bullet at code 127, pages after
// the null device and after a replaced device, states brought back whole onto a page the job sized again,
// and psrun naming the operator a page's content stopped in.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "tests/pssrc/ops/RunBoth.h"
#include "tests/pssrc/support/GrayPages.h"
#include "tests/support/Oracles.h"
#include "tests/support/PDFWriter.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using pstest::DiffCase;
using pstest::GrayPage;

constexpr const char* kOperandStays = "the dictionary stays on the stack, as after any operator's error (Ghostscript leaves false)";

const DiffCase kCases[] = {
    // psrun's page device is gs -dNODISPLAY's: A4, the clip the whole page
    {"page_size", "currentpagedevice /PageSize get aload pop", nullptr, nullptr},
    {"clippath_is_the_page", "clippath pathbbox", nullptr, nullptr},
    {"page_size_request", "<< /PageSize [612 792] >> setpagedevice clippath pathbbox matrix defaultmatrix", nullptr, nullptr},
    {"page_size_as_requested", "currentpagedevice /PageSize get aload pop", "R:612 R:792 ",
     "PageSize is given in reals whatever the request held"},
    {"page_size_back_to_a4", "<< /PageSize [595 842] >> setpagedevice clippath pathbbox", nullptr, nullptr},
    {"page_size_zero", "<< /PageSize [0 842] >> setpagedevice", "D:1 ERR:configurationerror ", kOperandStays},
    {"page_size_not_numbers", "<< /PageSize [1 (a)] >> setpagedevice", "D:1 ERR:configurationerror ", kOperandStays},
    {"page_size_not_an_array", "<< /PageSize 5 >> setpagedevice", "D:1 ERR:typecheck ", kOperandStays},
    {"page_size_unchanged_by_errors", "currentpagedevice /PageSize get aload pop", "R:595 R:842 ",
     "PageSize is given in reals whatever the request held"},
    // a size asked for inside a save or gsave ends with it
    {"page_size_back_after_restore",
     "save << /PageSize [612 792] >> setpagedevice restore clippath pathbbox matrix defaultmatrix", nullptr, nullptr},
    {"page_size_back_after_grestore",
     "gsave << /PageSize [300 400] >> setpagedevice grestore clippath pathbbox matrix defaultmatrix", nullptr, nullptr},
    // a gstate object or a grestore brings the page size back with the whole state; only the matrix
    // and clip start over on the page made again
    {"gstate_whole_after_page_size",
     "1 0 0 setrgbcolor 12 setlinewidth [6.0 6.0] 0 setdash 10 20 translate /g gstate def << /PageSize [300 300] >> setpagedevice "
     "g setgstate currentlinewidth currentdash currentrgbcolor matrix currentmatrix clippath pathbbox initgraphics",
     nullptr, nullptr},
    {"grestore_whole_after_page_size",
     "0 1 0 setrgbcolor 7 setlinewidth gsave << /PageSize [300 400] >> setpagedevice grestore currentlinewidth currentrgbcolor "
     "clippath pathbbox initgraphics",
     nullptr, nullptr},
    // the null font: what currentfont gives before a font is set, and setfont takes back
    {"null_font", "currentfont dup /FontName get length exch /FontType get", nullptr, nullptr},
    {"null_font_round_trip", "currentfont setfont 10 10 moveto (ab) show currentpoint", nullptr, nullptr},
    {"null_font_width", "currentfont setfont (abc) stringwidth", nullptr, nullptr},
    // the dingbat face under the name the URW fonts once gave it
    {"dingbats", "/Dingbats findfont dup /FontName get exch 10 scalefont setfont (a) stringwidth pop 10 mul round cvi",
     nullptr, nullptr},
};

std::string differentialProgram() {
    std::string theProgram = pstest::kDumpPrologue;
    for (const DiffCase& theCase : kCases) theProgram += pstest::snippetLines(theCase.name, theCase.program);
    return theProgram;
}

TEST(RealDocumentFaults, SnippetsAgreeWithGhostscript) {
    MV_REQUIRE_ORACLES(pstest::kGhostscript);
    mvtest::TempDir theDir;
    const auto [theOurs, theGs] = pstest::runBoth(differentialProgram(), theDir.path());
    ASSERT_EQ(theOurs.exitCode, 0) << theOurs.out << theOurs.err;
    pstest::expectCasesAgree(kCases, theOurs.out, theGs.out);
}

// Strings up to 65535 bytes read, as literals and in hexadecimal (matplotlib splits the TrueType fonts
// it embeds into strings that long).
TEST(RealDocumentFaults, TheLongestStringsRead) {
    MV_REQUIRE_ORACLES(pstest::kGhostscript);
    mvtest::TempDir theDir;
    const std::string theProgram = "(" + std::string(65535, 'x') + ") length ==\n<" + std::string(2 * 65535, 'a') +
                                   "> dup length == 65534 get ==\n";
    const auto [theOurs, theGs] = pstest::runBoth(theProgram, theDir.path());
    EXPECT_EQ(theOurs.exitCode, 0) << theOurs.err;
    EXPECT_EQ(theOurs.out, "65535\n65535\n170\n");
    EXPECT_EQ(theOurs.out, theGs.out);
}

// One page drawn by psrun and by Ghostscript, aliased, in gray at 72 dpi.
struct PageCase {
    const char* name;
    std::string document;  // a PostScript program, or a PDF file when it starts with %PDF
    std::vector<std::string> ourOptions;
    std::vector<std::string> gsOptions;
    int width, height;  // the page both must deliver
    int x, y;           // a pixel both must paint (-1: none named)
    const char* gsDiffers = nullptr;  // why Ghostscript's page is another: only ours is checked
};

// PDF: a 100 x 100 page whose content is inContent, with the one-pixel image mask /M.
std::string maskPage(const std::string& inContent) {
    return mvtest::WritePDF({"<< /Type /Catalog /Pages 2 0 R >>",
                             "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R "
                             "/Resources << /XObject << /M 5 0 R >> >> >>",
                             mvtest::PDFStream(inContent),
                             mvtest::PDFStream(std::string(1, '\0'), "/Type /XObject /Subtype /Image /Width 1 /Height 1 "
                                                                     "/ImageMask true /BitsPerComponent 1")});
}

// Renders inFile through psrun (aliased gray) and Ghostscript (pnggray), both at 72 dpi with their
// extra options, as ours-N.png and gs-N.png in inFolder; false, with the run's error, when one fails.
// What each printed goes to outOurText and outGsText when given.
bool renderOursAndGs(const fs::path& inFile, const std::vector<std::string>& inOurOptions,
                     const std::vector<std::string>& inGsOptions, const fs::path& inFolder, std::string* outOurText = nullptr,
                     std::string* outGsText = nullptr) {
    std::vector<std::string> theOurArgs = {"-r", "72", "-a", "0", "-d", "gray", "-o", (inFolder / "ours").string()};
    theOurArgs.insert(theOurArgs.end(), inOurOptions.begin(), inOurOptions.end());
    theOurArgs.push_back(inFile.string());
    const auto theOurs = mvtest::RunProgram(MV_BINARY_DIR "/psrun", theOurArgs, inFolder);
    EXPECT_EQ(theOurs.exitCode, 0) << theOurs.err;
    std::vector<std::string> theGsArgs = {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pnggray", "-r72",
                                          "-sOutputFile=" + (inFolder / "gs-%d.png").string()};
    theGsArgs.insert(theGsArgs.end(), inGsOptions.begin(), inGsOptions.end());
    theGsArgs.push_back(inFile.string());
    const auto theGs = mvtest::RunProgram(pstest::kGhostscript, theGsArgs, inFolder);
    EXPECT_EQ(theGs.exitCode, 0) << theGs.err;
    if (outOurText) *outOurText = theOurs.out;
    if (outGsText) *outGsText = theGs.out;
    return theOurs.exitCode == 0 && theGs.exitCode == 0;
}

const std::string kA4Request = "%!PS-Adobe-3.0\n<< /PageSize [595 842] >> setpagedevice\n"
                               "/Times-Roman 12 selectfont 72 770 moveto (A4) show showpage\n";
const std::string kMask = " 1 1 false [1 0 0 1 0 0] {<00>} imagemask showpage\n";

TEST(RealDocumentFaults, PagesAgreeWithGhostscript) {
    MV_REQUIRE_ORACLES(pstest::kGhostscript);
    const std::vector<std::string> kSquare = {"-p", "100x100"};
    const std::vector<std::string> kGsSquare = {"-g100x100", "-dFIXEDMEDIA"};
    const PageCase kPages[] = {
        // the page a job asks for, before it marks the page
        {"job_asks_for_a4", kA4Request, {}, {}, 595, 842, -1, -1},
        {"request_over_the_bounding_box",
         "%!PS-Adobe-2.0\n%%BoundingBox: 0 0 596 842\n%%EndComments\n%%BeginPaperSize: a4\n"
         "/setpagedevice where { pop << /PageSize [595 842] >> setpagedevice } if\n%%EndPaperSize\n"
         "0 0 20 20 rectfill showpage\n",
         {}, {}, 595, 842, 5, 836},
        {"request_over_the_medium",
         "%!PS-Adobe-3.0\n%%DocumentMedia: A5 420 595 0 () ()\n%%EndComments\n<< /PageSize [612 792] >> setpagedevice\n"
         "0 0 20 20 rectfill showpage\n",
         {}, {}, 612, 792, 5, 787},
        {"paper_procedure", "%!PS-Adobe-3.0\n%%BoundingBox: 0 0 300 400\n%%EndComments\nletter 0 0 20 20 rectfill showpage\n",
         {}, {}, 612, 792, 5, 787},
        // a document's medium before its box (Ghostscript reads neither: it is given the medium)
        {"medium_over_the_box",
         "%!PS-Adobe-3.0\n%%BoundingBox: 0 0 300 400\n%%DocumentMedia: A5 420 595 0 () ()\n%%EndComments\n"
         "0 0 20 20 rectfill showpage\n",
         {}, {"-dDEVICEWIDTHPOINTS=420", "-dDEVICEHEIGHTPOINTS=595", "-dFIXEDMEDIA"}, 420, 595, 5, 590},
        {"an_eps_keeps_its_box",
         "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 100 50\n%%EndComments\n"
         "<< /PageSize [595 842] >> setpagedevice 0 0 20 20 rectfill showpage\n",
         {}, {"-dEPSCrop"}, 100, 50, 5, 45, "Ghostscript takes the request even under -dEPSCrop"},
        {"the_host_size_stands", kA4Request, {"-p", "300x200"}, {"-g300x200", "-dFIXEDMEDIA"}, 300, 200, -1, -1},
        // image masks thinner than a pixel paint the pixels they touch
        {"hairline_mask_column", "41.534 20 translate 0.42 50 scale" + kMask, kSquare, kGsSquare, 100, 100, 41, 59},
        {"hairline_mask_row", "20 41.534 translate 50 0.42 scale" + kMask, kSquare, kGsSquare, 100, 100, 40, 58},
        {"hairline_mask_across_two_rows", "20 41.8 translate 50 0.42 scale" + kMask, kSquare, kGsSquare, 100, 100, 40, 57},
        {"hairline_image_column", "41.534 20 translate 0.42 50 scale 1 1 8 [1 0 0 1 0 0] {<00>} image showpage\n", kSquare,
         kGsSquare, 100, 100, 41, 59},
        {"hairline_mask_in_pdf", maskPage("q 0.42 0 0 50 41.534 20 cm /M Do Q"), {}, {}, 100, 100, 41, 59},
    };
    for (const PageCase& theCase : kPages) {
        SCOPED_TRACE(theCase.name);
        mvtest::TempDir theDir;
        const bool thePDF = theCase.document.rfind("%PDF", 0) == 0;
        const fs::path theFile = theDir.path() / (thePDF ? "page.pdf" : "page.ps");
        mvtest::WriteFileBytes(theFile, theCase.document);
        ASSERT_TRUE(renderOursAndGs(theFile, theCase.ourOptions, theCase.gsOptions, theDir.path()));
        GrayPage theOurPage, theGsPage;
        ASSERT_TRUE(pstest::readGrayPng(theDir.path() / "ours-1.png", theOurPage));
        ASSERT_TRUE(pstest::readGrayPng(theDir.path() / "gs-1.png", theGsPage));
        ASSERT_EQ(theOurPage.width, theCase.width);
        ASSERT_EQ(theOurPage.height, theCase.height);
        const size_t thePixel = size_t(theCase.y) * theCase.width + theCase.x;
        if (theCase.x >= 0) {
            EXPECT_EQ(theOurPage.pixels[thePixel], 0);
        }
        if (theCase.gsDiffers) continue;
        ASSERT_EQ(theGsPage.width, theCase.width);
        ASSERT_EQ(theGsPage.height, theCase.height);
        if (theCase.x >= 0) {
            EXPECT_EQ(theGsPage.pixels[thePixel], 0);
        }
        EXPECT_LE(pstest::differingShare(theOurPage, theGsPage), 0.0002);
    }
}

// Each page has the size the job asks for before it marks it, as in Ghostscript: a later page's
// request, a size kept by the pages after it, and a size asked for inside a save or gsave that ends
// with it (the state then starts over on the page: the translate before the save is gone).
TEST(RealDocumentFaults, EachPageHasTheSizeItAsksFor) {
    MV_REQUIRE_ORACLES(pstest::kGhostscript);
    const std::string theDocument =
        "%!PS-Adobe-3.0\n"
        "/mark { 0 0 20 20 rectfill currentpagedevice /PageSize get aload pop 30 sub exch 30 sub exch 10 10 rectfill } def\n"
        "<< /PageSize [595 842] >> setpagedevice mark showpage\n"
        "<< /PageSize [842 595] >> setpagedevice mark showpage\n"
        "mark showpage\n"
        "50 50 translate save << /PageSize [612 792] >> setpagedevice mark showpage restore\n"
        "mark showpage\n"
        "gsave << /PageSize [300 400] >> setpagedevice mark showpage grestore\n"
        "mark showpage\n";
    const std::pair<int, int> kSizes[] = {{595, 842}, {842, 595}, {842, 595}, {612, 792}, {842, 595}, {300, 400}, {842, 595}};
    mvtest::TempDir theDir;
    const fs::path theFile = theDir.path() / "pages.ps";
    mvtest::WriteFileBytes(theFile, theDocument);
    const auto theOurs = mvtest::RunProgram(
        MV_BINARY_DIR "/psrun", {"-r", "72", "-a", "0", "-d", "gray", "-o", (theDir.path() / "ours").string(), theFile.string()},
        theDir.path());
    ASSERT_EQ(theOurs.exitCode, 0) << theOurs.err;
    const auto theGs = mvtest::RunProgram(pstest::kGhostscript,
                                          {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pnggray", "-r72",
                                           "-sOutputFile=" + (theDir.path() / "gs-%d.png").string(), theFile.string()},
                                          theDir.path());
    ASSERT_EQ(theGs.exitCode, 0) << theGs.err;
    for (size_t i = 0; i < std::size(kSizes); ++i) {
        SCOPED_TRACE("page " + std::to_string(i + 1));
        const std::string theName = std::to_string(i + 1) + ".png";
        GrayPage theOurPage, theGsPage;
        ASSERT_TRUE(pstest::readGrayPng(theDir.path() / ("ours-" + theName), theOurPage));
        ASSERT_TRUE(pstest::readGrayPng(theDir.path() / ("gs-" + theName), theGsPage));
        EXPECT_EQ(theGsPage.width, kSizes[i].first);
        EXPECT_EQ(theGsPage.height, kSizes[i].second);
        ASSERT_EQ(theOurPage.width, theGsPage.width);
        ASSERT_EQ(theOurPage.height, theGsPage.height);
        // Both marks, at the lower left and by the upper right corner, wherever the page's own size puts them.
        EXPECT_EQ(theOurPage.pixels[size_t(theOurPage.height - 10) * theOurPage.width + 10], 0);
        EXPECT_EQ(theOurPage.pixels[size_t(25) * theOurPage.width + theOurPage.width - 25], 0);
        // Ghostscript's rectangles take one more column and row: 41 pixels of the smallest page's 120,000.
        EXPECT_LE(pstest::differingShare(theOurPage, theGsPage), 0.0005);
    }
    EXPECT_FALSE(fs::exists(theDir.path() / "ours-8.png"));
}

// A state brought back after the job sized its own page (no size from the host: the device is made
// again at each size) keeps what it held, as in Ghostscript: a gstate object, a grestore and a restore
// bring back the line width, dash, colour and cap set on Letter after a 300 x 300 request, and a gstate
// taken on the small page brings them back onto it; only the matrix and clip follow the page made again.
// The values printed and the dashed red line alike.
TEST(RealDocumentFaults, AStateBroughtBackKeepsItsOwnOnAJobSizedPage) {
    MV_REQUIRE_ORACLES(pstest::kGhostscript);
    const std::string kSet = "%!PS\n12 setlinewidth [20.0 20.0] 0 setdash 1 0 0 setrgbcolor 1 setlinecap\n";
    const std::string kRequest = "<< /PageSize [300 300] >> setpagedevice 0 setlinewidth 0 0 1 setrgbcolor\n";
    const std::string kShow = "currentlinewidth == currentdash exch == == [currentrgbcolor] == currentlinecap ==\n"
                              "newpath 20 150 moveto 280 150 lineto stroke showpage\n";
    const struct {
        const char* name;
        std::string document;
        int width;  // of the page shown
    } kDocuments[] = {
        {"setgstate", kSet + "/g gstate def\n" + kRequest + "g setgstate\n" + kShow, 612},
        {"grestore", kSet + "gsave\n" + kRequest + "grestore\n" + kShow, 612},
        {"restore", kSet + "save\n" + kRequest + "restore\n" + kShow, 612},
        // taken on the small page and brought back onto it from Letter
        {"setgstate_back_to_the_requested_page",
         "%!PS\ngsave " + kRequest + "12 setlinewidth [20.0 20.0] 0 setdash 1 0 0 setrgbcolor 1 setlinecap /g gstate def\n"
         "grestore 3 setlinewidth g setgstate\n" + kShow,
         300},
    };
    for (const auto& theCase : kDocuments) {
        SCOPED_TRACE(theCase.name);
        mvtest::TempDir theDir;
        const fs::path theFile = theDir.path() / "page.ps";
        mvtest::WriteFileBytes(theFile, theCase.document);
        std::string theOurText, theGsText;
        ASSERT_TRUE(renderOursAndGs(theFile, {}, {"-sPAPERSIZE=letter", "-dUseFastColor"}, theDir.path(), &theOurText, &theGsText));
        EXPECT_EQ(theOurText, theGsText);
        GrayPage theOurPage, theGsPage;
        ASSERT_TRUE(pstest::readGrayPng(theDir.path() / "ours-1.png", theOurPage));
        ASSERT_TRUE(pstest::readGrayPng(theDir.path() / "gs-1.png", theGsPage));
        EXPECT_EQ(theGsPage.width, theCase.width);
        ASSERT_EQ(theOurPage.width, theGsPage.width);
        ASSERT_EQ(theOurPage.height, theGsPage.height);
        EXPECT_GE(pstest::grayPsnr(theOurPage, theGsPage), 30.0);
        EXPECT_FALSE(fs::exists(theDir.path() / "ours-2.png"));
    }
}

// The ink of the columns x0 .. x1 of a gray page.
double columnsInk(const GrayPage& inPage, int inX0, int inX1) {
    double theInk = 0;
    for (int y = 0; y < inPage.height; ++y)
        for (int x = inX0; x <= inX1; ++x) theInk += (255 - inPage.pixels[size_t(y) * inPage.width + x]) / 255.0;
    return theInk;
}

// A slide's names in raw UTF-8 (a font resource, a form, a font's BaseFont: bytes 128-159 among them)
// read whole, and WinAnsiEncoding's code 127 is the bullet, as 149 is: the page draws as both peers draw
// it, without a message, and its two bullets alike.
TEST(RealDocumentFaults, RawNamesAndTheWinAnsiBulletDrawAsThePeers) {
    constexpr char kMutool[] = "/usr/bin/mutool";
    MV_REQUIRE_ORACLES(pstest::kGhostscript, kMutool);
    const std::string kFont = "/F\xe5\xae\x8b\xe4\xbd\x93";
    const std::string kForm = "/Fm\xe5\x9b\xbe\x80\x9f";
    const std::string thePDF = mvtest::WritePDF(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 40] /Contents 4 0 R /Resources << /Font << " + kFont +
             " 5 0 R >> /XObject << " + kForm + " 6 0 R >> >> >>",
         mvtest::PDFStream("BT " + kFont + " 30 Tf 5 8 Td <7f> Tj ET BT " + kFont + " 30 Tf 55 8 Td <95> Tj ET " + kForm + " Do"),
         "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Name /ABCDEE+\xe5\xae\x8b\xe4\xbd\x93,Bold "
         "/Encoding /WinAnsiEncoding >>",
         mvtest::PDFStream("0 0 100 4 re f", "/Type /XObject /Subtype /Form /BBox [0 0 100 40]")});
    mvtest::TempDir theDir;
    const fs::path theFile = theDir.path() / "slide.pdf";
    mvtest::WriteFileBytes(theFile, thePDF);
    const auto theOurs = mvtest::RunProgram(MV_BINARY_DIR "/psrun", {"-r", "72", "-a", "7", "-d", "gray", "-o", (theDir.path() / "ours").string(),
                                                                     theFile.string()},
                                            theDir.path());
    ASSERT_EQ(theOurs.exitCode, 0) << theOurs.err;
    EXPECT_EQ(theOurs.err, "");
    const auto theGs = mvtest::RunProgram(pstest::kGhostscript, {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pnggray", "-r72",
                                                                 "-dTextAlphaBits=4", "-dGraphicsAlphaBits=4",
                                                                 "-sOutputFile=" + (theDir.path() / "gs-1.png").string(), theFile.string()},
                                          theDir.path());
    ASSERT_EQ(theGs.exitCode, 0) << theGs.err;
    const auto theMu = mvtest::RunProgram(kMutool, {"draw", "-q", "-r", "72", "-c", "gray", "-o", (theDir.path() / "mu-1.png").string(),
                                                    theFile.string()},
                                          theDir.path());
    ASSERT_EQ(theMu.exitCode, 0) << theMu.err;
    GrayPage theOurPage, theGsPage, theMuPage;
    ASSERT_TRUE(pstest::readGrayPng(theDir.path() / "ours-1.png", theOurPage));
    ASSERT_TRUE(pstest::readGrayPng(theDir.path() / "gs-1.png", theGsPage));
    ASSERT_TRUE(pstest::readGrayPng(theDir.path() / "mu-1.png", theMuPage));
    ASSERT_EQ(theOurPage.width, 100);
    ASSERT_EQ(theOurPage.height, 40);
    // The form's bar along the foot (200 pixels of ink in each half), and the bullets: the one of code 127
    // as the one of 149.
    EXPECT_EQ(theOurPage.pixels[size_t(38) * 100 + 50], 0);
    const double theLeft = columnsInk(theOurPage, 0, 49), theRight = columnsInk(theOurPage, 50, 99);
    EXPECT_GT(theLeft, 200 + 30);
    EXPECT_NEAR(theLeft, theRight, 0.5);
    for (const GrayPage* thePeer : {&theGsPage, &theMuPage}) {
        ASSERT_EQ(thePeer->width, theOurPage.width);
        ASSERT_EQ(thePeer->height, theOurPage.height);
        EXPECT_NEAR(columnsInk(*thePeer, 0, 49), theLeft, 0.1 * theLeft);
        EXPECT_GE(pstest::grayPsnr(theOurPage, *thePeer), 25.0);
    }
}

// Every page comes out, as in Ghostscript: showpage on the null device (a prolog that measures text
// under gsave nulldevice) ends no job, and a gstate object taken before a PageSize request brings back
// the page size it was taken on (as grestore does), never the device the request replaced; one taken
// on the null device stays there.
TEST(RealDocumentFaults, PagesComeOutAfterTheNullDeviceAndAReplacedDevice) {
    MV_REQUIRE_ORACLES(pstest::kGhostscript);
    const std::string kTwoPages = "20 20 60 60 rectfill showpage\n30 20 50 60 rectfill showpage\n";
    const std::vector<std::string> kSquare = {"-p", "100x100"}, kGsSquare = {"-g100x100", "-dFIXEDMEDIA"};
    const std::vector<std::string> kGsLetter = {"-sPAPERSIZE=letter"};  // psrun's page when the job asks for none
    const struct {
        const char* name;
        std::string document;
        std::vector<std::string> ourOptions, gsOptions;
        int width, height;
    } kDocuments[] = {
        {"showpage_on_the_null_device",
         "%!PS\ngsave nulldevice /Helvetica 12 selectfont 0 0 moveto (x) show showpage grestore\n" + kTwoPages, kSquare,
         kGsSquare, 100, 100},
        {"null_device_with_page_procedures",
         "%!PS\n<< /EndPage { pop 2 ne } /BeginPage { pop } >> setpagedevice\n"
         "gsave nulldevice 0 0 10 10 rectfill showpage copypage grestore\n" + kTwoPages,
         kSquare, kGsSquare, 100, 100},
        {"gstate_from_before_a_page_size_request",
         "%!PS\n/g gstate def << /PageSize [100 100] >> setpagedevice g setgstate\n" + kTwoPages, {}, kGsLetter, 612, 792},
        {"currentgstate_before_a_page_size_request",
         "%!PS\n/g gstate def << /PageSize [100 100] >> setpagedevice g currentgstate pop << /PageSize [200 300] >> setpagedevice "
         "g setgstate\n" + kTwoPages,
         {}, kGsLetter, 100, 100},
        // a gstate of the null device stays there: it neither paints nor brings the page size back
        {"null_device_gstate_after_a_page_size_request",
         "%!PS\n/nullgs gsave nulldevice gstate grestore def << /PageSize [300 200] >> setpagedevice gsave nullgs setgstate "
         "100 100 150 50 rectfill grestore\n" + kTwoPages,
         {}, kGsLetter, 300, 200},
        {"gstate_taken_inside_gsave",
         "%!PS\ngsave << /PageSize [100 100] >> setpagedevice /g gstate def grestore g setgstate\n" + kTwoPages, {}, kGsLetter,
         100, 100},
    };
    for (const auto& theCase : kDocuments) {
        SCOPED_TRACE(theCase.name);
        mvtest::TempDir theDir;
        const fs::path theFile = theDir.path() / "page.ps";
        mvtest::WriteFileBytes(theFile, theCase.document);
        ASSERT_TRUE(renderOursAndGs(theFile, theCase.ourOptions, theCase.gsOptions, theDir.path()));
        for (const char* thePage : {"1", "2"}) {
            SCOPED_TRACE(std::string("page ") + thePage);
            GrayPage theOurPage, theGsPage;
            ASSERT_TRUE(pstest::readGrayPng(theDir.path() / (std::string("ours-") + thePage + ".png"), theOurPage));
            ASSERT_TRUE(pstest::readGrayPng(theDir.path() / (std::string("gs-") + thePage + ".png"), theGsPage));
            EXPECT_EQ(theGsPage.width, theCase.width);
            EXPECT_EQ(theGsPage.height, theCase.height);
            ASSERT_EQ(theOurPage.width, theGsPage.width);
            ASSERT_EQ(theOurPage.height, theGsPage.height);
            // The page's rectangle, not an empty page.
            EXPECT_EQ(theOurPage.pixels[size_t(theOurPage.height - 50) * theOurPage.width + 50], 0);
            EXPECT_LE(pstest::differingShare(theOurPage, theGsPage), 0.0005);
        }
        EXPECT_FALSE(fs::exists(theDir.path() / "ours-3.png"));
        EXPECT_FALSE(fs::exists(theDir.path() / "gs-3.png"));
    }
}

// psrun names the operator an error in a PDF page's content stopped in, and draws the rest.
TEST(RealDocumentFaults, PsrunNamesTheOperatorPassedOver) {
    mvtest::TempDir theDir;
    const fs::path theFile = theDir.path() / "page.pdf";
    mvtest::WriteFileBytes(theFile, maskPage("(x) 0 10 10 re f 0 0 10 10 re f"));
    const auto theOurs = mvtest::RunProgram(MV_BINARY_DIR "/psrun", {"-r", "72", "-f", "null", theFile.string()}, theDir.path());
    EXPECT_EQ(theOurs.exitCode, 0) << theOurs.err;
    EXPECT_NE(theOurs.err.find("An error in the page's content (/typecheck in re): the operator was passed over"),
              std::string::npos)
        << theOurs.err;
}

}  // namespace
