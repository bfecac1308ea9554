// The interpreter's PostScript/PDF decoder (module "APS"): PostScript, EPS and PDF files drawn by
// DrawFile, every page through "image", beside Ghostscript at 150 dpi; page numbers outside a PDF file and
// PDF pages without contents; EPS files including procedure sets; PDF page boxes and rotation; Ghostscript reached only with APSImport 0;
// jobs that loop or flood memory ending in an error with the next drawing unharmed; the working folder
// as the job's search root; the size rules, backdrops and texts of the decoder itself.
#include <algorithm>

#include "ESource/ECanvas.h"
#include "ImportExport/GraphicInfo.h"
#include "ImportExport/PictureSource.h"
#include "ImportExport/aps/PSPDFDecoder.h"
#include "ImportExport/registry/InfoAll.h"
#include "Utilities/Errors/ErrorList.h"
#include "Utilities/Params/Params.h"
#include "Utilities/Settings/GhostscriptDiscovery.h"
#include "Utilities/Settings/Settings.h"
#include "pssrc/pixel/ScanAl.h"
#include "tests/Graphics/Color/ICCFixtures.h"
#include "tests/ImportExport/jpeg/JpegFixtures.h"
#include "tests/support/Oracles.h"
#include "tests/support/PDFWriter.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using jpegtest::Picture;

namespace {

constexpr char kGs[] = "/usr/bin/gs";

// Three letter pages of text in two fonts, strokes, fills and a gradient of grays.
std::string ThreePages() {
    std::string theFile = "%!PS-Adobe-3.0\n%%Pages: 3\n%%EndComments\n";
    const char* const kColours[] = {"0.8 0.1 0.1", "0.1 0.6 0.2", "0.1 0.2 0.8"};
    for (int p = 1; p <= 3; ++p) {
        theFile += "%%Page: " + std::to_string(p) + " " + std::to_string(p) + "\n";
        theFile += std::string(kColours[p - 1]) + " setrgbcolor 72 600 200 120 rectfill\n";
        theFile += "0 setgray 3 setlinewidth 400 500 80 0 360 arc stroke\n";
        theFile += "/Times-Roman findfont 18 scalefont setfont\n";
        for (int line = 0; line < 20; ++line)
            theFile += "72 " + std::to_string(460 - 18 * line) + " moveto (Page " + std::to_string(p) + ", line " +
                       std::to_string(line + 1) + ": the quick brown fox jumps over the lazy dog) show\n";
        theFile += "/Helvetica-Bold findfont 36 scalefont setfont 300 700 moveto (" + std::to_string(p) + ") show\n";
        theFile += "0 1 9 { dup 10 div setgray 40 mul 72 add 60 40 40 rectfill } for\nshowpage\n";
    }
    return theFile + "%%EOF\n";
}

// An EPS figure away from the origin: shapes and text inside its bounding box.
std::string Figure() {
    return "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 50 30 250 130\n%%EndComments\n"
           "1 0 0 setrgbcolor 60 40 80 40 rectfill\n"
           "0 0.5 1 setrgbcolor 4 setlinewidth 200 80 30 0 360 arc stroke\n"
           "0 0.6 0 setrgbcolor /Helvetica findfont 24 scalefont setfont 70 100 moveto (Figure) show\n";
}

// A PDF file of pages given by their dictionary entries past /Type, /Parent and /Contents, each drawing
// a coloured band, a stroke and a triangle (no text: PDF fonts are another piece of the reader).
std::string PDFFile(const std::vector<std::string>& inPages) {
    std::vector<std::string> theObjects = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
    std::string theKids;
    for (size_t i = 0; i < inPages.size(); ++i) {
        const size_t thePage = theObjects.size() + 1;
        theKids += std::to_string(thePage) + " 0 R ";
        const std::string theContent = std::to_string(0.3 * double(i)) + " 0.2 0.6 rg 10 10 150 40 re f 0 g 3 w 20 60 m 180 90 l S " +
                                       "0.9 0.6 0.1 rg 120 55 m 150 " + std::to_string(75 + 5 * i) + " l 180 55 l f";
        theObjects.push_back("<< /Type /Page /Parent 2 0 R /Contents " + std::to_string(thePage + 1) + " 0 R " +
                             inPages[i] + " >>");
        theObjects.push_back(mvtest::PDFStream(theContent));
    }
    theObjects[1] = "<< /Type /Pages /Kids [" + theKids + "] /Count " + std::to_string(inPages.size()) + " >>";
    return mvtest::WritePDF(theObjects);
}

void Put32(std::string& ioBytes, size_t inAt, uint32_t inValue) {
    for (int i = 0; i < 4; ++i) ioBytes[inAt + i] = char(inValue >> (8 * i));
}

// A DOS EPS file: the 30-byte header, the PostScript, then a preview the interpreter never looks at (a
// TIFF's or a metafile's bytes, by the header's slot).
std::string DOSEPS(const std::string& inPostScript, bool inTIFF) {
    const std::string thePreview = inTIFF ? std::string("II*\0\x08\0\0\0 a preview", 18)
                                          : std::string("\xD7\xCD\xC6\x9A\0\0 a metafile preview", 26);
    std::string theFile(30, '\0');
    Put32(theFile, 0, 0xC6D3D0C5);
    Put32(theFile, 4, 30);
    Put32(theFile, 8, uint32_t(inPostScript.size()));
    Put32(theFile, inTIFF ? 20 : 12, uint32_t(30 + inPostScript.size()));
    Put32(theFile, inTIFF ? 24 : 16, uint32_t(thePreview.size()));
    theFile[28] = theFile[29] = '\xFF';
    return theFile + inPostScript + thePreview;
}

class PSPDFDecoderTest : public ::testing::Test {
protected:
    fs::path Write(const std::string& inName, const std::string& inBytes) {
        mvtest::WriteFileBytes(mDir / inName, inBytes);
        return mDir / inName;
    }
    // Ghostscript at the resolution with its anti-aliasing, one page of a fixed size (points).
    Picture Ghostscript(const fs::path& inFile, int inResolution, std::vector<std::string> inExtra) {
        std::vector<std::string> theArguments = {"-q", "-dSAFER", "-dNOPAUSE", "-dBATCH", "-sDEVICE=ppmraw",
                                                 "-dTextAlphaBits=4", "-dGraphicsAlphaBits=4",
                                                 "-r" + std::to_string(inResolution)};
        theArguments.insert(theArguments.end(), inExtra.begin(), inExtra.end());
        theArguments.push_back("-sOutputFile=" + (mDir / "gs.ppm").string());
        theArguments.push_back(inFile.string());
        const mvtest::ProgramRun theRun = mvtest::RunProgram(kGs, theArguments, mDir.path());
        EXPECT_EQ(theRun.exitCode, 0) << theRun.err;
        std::string thePPM = mvtest::ReadFileBytes(mDir / "gs.ppm");
        if (thePPM.starts_with("P6\n#")) thePPM.erase(3, thePPM.find('\n', 3) - 2);  // Ghostscript's comment line
        return jpegtest::ReadPNM(thePPM);
    }
    // A stand-in for Ghostscript, first on PATH, that notes each run and fails (the comparisons run
    // /usr/bin/gs by its path).
    void StubGhostscript() {
        const fs::path theBin = mDir / "bin";
        fs::create_directories(theBin);
        mvtest::WriteFileBytes(theBin / "gs", "#!/bin/sh\necho ran >> \"" + (mDir / "gs-ran").string() + "\"\nexit 1\n");
        ::chmod((theBin / "gs").c_str(), 0755);
        mPath = std::make_unique<mvtest::ScopedEnv>("PATH", theBin.string() + ":/usr/bin:/bin");
        ForgetPSRendererForTesting();
    }
    void TearDown() override {
        if (mPath) {
            mPath.reset();
            ForgetPSRendererForTesting();
        }
    }
    static std::string Errors(ECanvas& inCanvas) { return inCanvas.GetError() ? inCanvas.GetError()->GetText() : ""; }

    mvtest::TempDir mDir;
    mvtest::ScopedEnv mRegistry{"MORVELLAN_REGISTRY", (mDir / "registry").string()};
    std::unique_ptr<mvtest::ScopedEnv> mPath;
};

TEST_F(PSPDFDecoderTest, EveryPageOfAPostScriptFileDrawsAsGhostscriptDrawsIt) {
    MV_REQUIRE_ORACLES(kGs);
    StubGhostscript();  // drawn without Ghostscript: the stand-in would fail the drawing
    const fs::path theFile = Write("pages.ps", ThreePages());
    for (int thePage = 1; thePage <= 3; ++thePage) {
        SCOPED_TRACE(thePage);
        ECanvas theCanvas;
        std::string theRect;
        ASSERT_EQ(theCanvas.DrawFile(theFile.string(), "res=150 image=" + std::to_string(thePage), theRect), 0)
            << Errors(theCanvas);
        EXPECT_EQ(theRect, "0,0,1275,1650");
        const Picture theExpected =
            Ghostscript(theFile, 150, {"-dDEVICEWIDTHPOINTS=612", "-dDEVICEHEIGHTPOINTS=792", "-dFIXEDMEDIA",
                                       "-dFirstPage=" + std::to_string(thePage), "-dLastPage=" + std::to_string(thePage)});
        EXPECT_GE(jpegtest::PSNR(jpegtest::BitmapPicture(theCanvas.GetBitmap()), theExpected), 30.0);
    }
    EXPECT_FALSE(fs::exists(mDir / "gs-ran"));
    // A page the file does not have: the decoder refuses it (the next module, Ghostscript, may try).
    ECanvas theCanvas;
    std::string theRect;
    EXPECT_NE(theCanvas.DrawFile(theFile.string(), "image=4", theRect), 0);
}

TEST_F(PSPDFDecoderTest, WithoutABoundingBoxThePageIsTheMediumTheHeaderNames) {
    MV_REQUIRE_ORACLES(kGs);
    // As groff writes A4: the medium in the header, the page size in the set-up; a band along the top
    // edge that a Letter page would lose.
    const fs::path theFile = Write("a4.ps",
                                   "%!PS-Adobe-3.0\n%%DocumentMedia: A4 595 842 0 () ()\n%%EndComments\n%%BeginSetup\n"
                                   "<< /PageSize [595 842] >> setpagedevice\n%%EndSetup\n%%Page: 1 1\n"
                                   "0 0 1 setrgbcolor 20 800 555 30 rectfill 0 setgray 20 20 100 100 rectfill showpage\n");
    ECanvas theCanvas;
    std::string theRect;
    ASSERT_EQ(theCanvas.DrawFile(theFile.string(), "res=72", theRect), 0) << Errors(theCanvas);
    EXPECT_EQ(theRect, "0,0,595,842");
    EXPECT_GE(jpegtest::PSNR(jpegtest::BitmapPicture(theCanvas.GetBitmap()), Ghostscript(theFile, 72, {})), 30.0);
}

// The page a PostScript file is drawn on: the size its job asks for with setpagedevice before it marks
// the page, else the medium its header names, else its bounding box; an EPS keeps its box. Each page
// is drawn beside Ghostscript; Ghostscript reads no medium from the header, so it is given it.
TEST_F(PSPDFDecoderTest, ThePageIsTheSizeTheJobAsksFor) {
    MV_REQUIRE_ORACLES(kGs);
    const std::string kMark = "0 0 1 setrgbcolor 0 0 40 30 rectfill 1 0 0 setrgbcolor 5 5 moveto 400 560 lineto 8 setlinewidth stroke\n";
    const struct {
        const char* name;
        std::string document;
        int width, height;  // the canvas at 72 dpi
        std::vector<std::string> gsOptions;
        const char* gsDiffers = nullptr;  // why Ghostscript's page is another: only ours is checked
    } kCases[] = {
        {"a4_request",
         "%!PS-Adobe-3.0\n<< /PageSize [595 842] >> setpagedevice\n/Times-Roman 12 selectfont 72 770 moveto (A4) show\n" +
             kMark + "showpage\n",
         595, 842, {}},
        {"dvips_a4_over_its_box",
         "%!PS-Adobe-2.0\n%%BoundingBox: 0 0 596 842\n%%EndComments\n%%BeginPaperSize: a4\n"
         "/setpagedevice where { pop << /PageSize [595 842] >> setpagedevice } if\n%%EndPaperSize\n" + kMark + "showpage\n",
         595, 842, {}},
        {"request_over_the_medium",
         "%!PS-Adobe-3.0\n%%DocumentMedia: A5 420 595 0 () ()\n%%EndComments\n<< /PageSize [612 792] >> setpagedevice\n" +
             kMark + "showpage\n",
         612, 792, {}},
        {"paper_procedure", "%!PS-Adobe-3.0\n%%BoundingBox: 0 0 300 400\n%%EndComments\nletter\n" + kMark + "showpage\n", 612,
         792, {}},
        {"landscape_request", "%!PS-Adobe-3.0\n<< /PageSize [842 595] >> setpagedevice\n" + kMark + "showpage\n", 842, 595, {}},
        {"medium_over_the_box",
         "%!PS-Adobe-3.0\n%%BoundingBox: 0 0 300 400\n%%DocumentMedia: A5 420 595 0 () ()\n%%EndComments\n" + kMark +
             "showpage\n",
         420, 595, {"-dDEVICEWIDTHPOINTS=420", "-dDEVICEHEIGHTPOINTS=595", "-dFIXEDMEDIA"}},
        {"box_without_medium", "%!PS-Adobe-3.0\n%%BoundingBox: 0 0 300 400\n%%EndComments\n" + kMark + "showpage\n", 300, 400,
         {"-dDEVICEWIDTHPOINTS=300", "-dDEVICEHEIGHTPOINTS=400", "-dFIXEDMEDIA"}},
        {"request_after_the_first_mark",
         "%!PS-Adobe-3.0\n%%BoundingBox: 0 0 300 400\n%%EndComments\n" + kMark +
             "<< /PageSize [595 842] >> setpagedevice showpage\n",
         300, 400, {}, "Ghostscript erases the marked page at the request and shows it blank at the new size"},
        {"eps_keeps_its_box",
         "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 300 400\n%%DocumentMedia: A5 420 595 0 () ()\n%%EndComments\n"
         "<< /PageSize [595 842] >> setpagedevice\n" + kMark,
         300, 400, {"-dEPSCrop"}, "Ghostscript takes the request even under -dEPSCrop"},
    };
    for (const auto& theCase : kCases) {
        SCOPED_TRACE(theCase.name);
        const fs::path theFile = Write(std::string(theCase.name) + ".ps", theCase.document);
        ECanvas theCanvas;
        std::string theRect;
        ASSERT_EQ(theCanvas.DrawFile(theFile.string(), "res=72", theRect), 0) << Errors(theCanvas);
        EXPECT_EQ(theRect, "0,0," + std::to_string(theCase.width) + "," + std::to_string(theCase.height));
        if (theCase.gsDiffers) continue;
        const Picture theOurs = jpegtest::BitmapPicture(theCanvas.GetBitmap());
        const Picture theTheirs = Ghostscript(theFile, 72, theCase.gsOptions);
        EXPECT_EQ(theTheirs.width, theCase.width);
        EXPECT_EQ(theTheirs.height, theCase.height);
        EXPECT_GE(jpegtest::PSNR(theOurs, theTheirs), 30.0);
    }
    // A page beyond the pixel limit is refused before it is rendered; one beyond any raster is passed
    // over, and the page keeps the size it had.
    ECanvas theCanvas;
    std::string theRect;
    const std::string kAsks = "%!PS-Adobe-3.0\n<< /PageSize [";
    EXPECT_NE(theCanvas.DrawFile(Write("huge.ps", kAsks + "90000 90000] >> setpagedevice " + kMark + "showpage\n").string(),
                                 "res=72", theRect),
              0);
    EXPECT_NE(Errors(theCanvas).find("Image is bigger than the maximum"), std::string::npos) << Errors(theCanvas);
    ASSERT_EQ(theCanvas.DrawFile(Write("beyond.ps", kAsks + "1e30 1e30] >> setpagedevice " + kMark + "showpage\n").string(),
                                 "res=72", theRect),
              0)
        << Errors(theCanvas);
    EXPECT_EQ(theRect, "0,0,612,792");
}

TEST_F(PSPDFDecoderTest, APageIsDrawnAtExactlyTheResolutionAskedFor) {
    MV_REQUIRE_ORACLES(kGs);
    // A4 at 150 dpi is 1240 x 1754 whole pixels; the page keeps 150 dpi (not 1240 / 595 x 72), so a
    // square from 547.2 to 576 points covers columns 1140 to 1199 exactly, as Ghostscript draws it.
    const fs::path theFile = Write("a4-square.ps", "%!PS-Adobe-3.0\n%%DocumentMedia: A4 595 842 0 () ()\n%%EndComments\n"
                                                   "0 setgray 547.2 57.6 28.8 28.8 rectfill showpage\n");
    ECanvas theCanvas;
    std::string theRect;
    ASSERT_EQ(theCanvas.DrawFile(theFile.string(), "res=150", theRect), 0) << Errors(theCanvas);
    EXPECT_EQ(theRect, "0,0,1240,1754");
    const Picture theOurs = jpegtest::BitmapPicture(theCanvas.GetBitmap());
    const Picture theTheirs = Ghostscript(theFile, 150, {});
    ASSERT_EQ(theOurs.width, theTheirs.width);
    ASSERT_EQ(theOurs.height, theTheirs.height);
    const auto theGreen = [](const Picture& inPicture, int inX, int inY) {
        return int(inPicture.bytes[(size_t(inY) * inPicture.width + inX) * inPicture.channels + 1]);
    };
    // The square's first and last columns and rows and the pixels before them (the anti-aliased
    // filler's own fringe after a whole-pixel edge is another matter).
    for (const auto& [x, y] : {std::pair{1139, 1604}, {1140, 1604}, {1199, 1604}, {1170, 1573}, {1170, 1574}, {1170, 1633}}) {
        EXPECT_EQ(theGreen(theOurs, x, y), theGreen(theTheirs, x, y)) << x << "," << y;
    }
    EXPECT_EQ(theGreen(theOurs, 1140, 1604), 0);
}

TEST_F(PSPDFDecoderTest, EveryPageOfAPDFFileDrawsAsGhostscriptDrawsIt) {
    MV_REQUIRE_ORACLES(kGs);
    // The last page is drawn inside a page group of its own (as pdftocairo writes every page).
    const fs::path theFile = Write("pages.pdf", PDFFile({"/MediaBox [0 0 200 100]", "/MediaBox [0 0 200 100] /CropBox [36 24 180 96]",
                                                        "/MediaBox [0 0 200 100] /Rotate 90",
                                                        "/MediaBox [0 0 200 100] /Group << /S /Transparency /CS /DeviceRGB /I true >>"}));
    const char* const kRects[] = {"0,0,417,208", "0,0,300,150", "0,0,208,417", "0,0,417,208"};
    StubGhostscript();  // drawn without Ghostscript: the stand-in would fail the drawing
    for (int thePage = 1; thePage <= 4; ++thePage) {
        SCOPED_TRACE(thePage);
        const Picture theExpected = Ghostscript(theFile, 150, {"-dUseCropBox", "-dFirstPage=" + std::to_string(thePage),
                                                              "-dLastPage=" + std::to_string(thePage)});
        ECanvas theCanvas;
        std::string theRect;
        ASSERT_EQ(theCanvas.DrawFile(theFile.string(), "res=150 image=" + std::to_string(thePage), theRect), 0)
            << Errors(theCanvas);
        EXPECT_EQ(theRect, kRects[thePage - 1]);
        EXPECT_GE(jpegtest::PSNR(jpegtest::BitmapPicture(theCanvas.GetBitmap()), theExpected), 30.0);
    }
    EXPECT_FALSE(fs::exists(mDir / "gs-ran"));
}

TEST_F(PSPDFDecoderTest, APageOutsideAPDFFileIsAnErrorAndAPageWithoutContentsDrawsBlank) {
    StubGhostscript();  // a drawing that fell through to Ghostscript would fail, not draw another page
    const fs::path theFile = Write("three.pdf", PDFFile({"/MediaBox [0 0 200 100]", "/MediaBox [0 0 200 100]", "/MediaBox [0 0 200 100]"}));
    for (const int thePage : {9, 4, 0, -1}) {
        SCOPED_TRACE(thePage);
        ECanvas theCanvas;
        std::string theRect;
        EXPECT_NE(theCanvas.DrawFile(theFile.string(), "image=" + std::to_string(thePage), theRect), 0);
        EXPECT_EQ(Errors(theCanvas).rfind("Image " + std::to_string(thePage) + " not available\n\n", 0), 0u) << Errors(theCanvas);
    }
    // The peers draw such a page blank, and so does psrun.
    const fs::path theBare = Write("bare.pdf", mvtest::WritePDF({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                                                 "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] >>"}));
    ECanvas theCanvas;
    std::string theRect;
    ASSERT_EQ(theCanvas.DrawFile(theBare.string(), "", theRect), 0) << Errors(theCanvas);
    EXPECT_EQ(theRect, "0,0,200,100");
    const jpegtest::Picture thePicture = jpegtest::BitmapPicture(theCanvas.GetBitmap());
    ASSERT_FALSE(thePicture.bytes.empty());
    EXPECT_EQ(*std::min_element(thePicture.bytes.begin(), thePicture.bytes.end()), 255);
}

TEST_F(PSPDFDecoderTest, APDFPageReportsItsBoxAndRotation) {
    const std::string thePDF = PDFFile({"/MediaBox [0 0 144 72] /ArtBox [0 0 72 72]", "/MediaBox [0 0 144 72] /Rotate -90",
                                        "/MediaBox [0 0 144 72] /CropBox [0 0 72 36] /TrimBox [0 0 36 36]"});
    const struct {
        const char* params;
        IntRect rect;
        int32_t rotation;
    } kCases[] = {
        {"image=1", {0, 0, 72, 72}, 0},                         // no CropBox: the ArtBox
        {"image=2", {0, 0, 144, 72}, 270},                      // nor ArtBox: the MediaBox; -90 is 270
        {"image=3", {0, 0, 72, 36}, 0},                         // the CropBox
        {"image=3 pdfcropbox=trimbox", {0, 0, 36, 36}, 0},
        {"image=1 pdfcropbox=trimbox", {0, 0, 612, 792}, 0},    // chosen and missing: the record's Letter
    };
    for (const auto& theCase : kCases) {
        SCOPED_TRACE(theCase.params);
        Params theParams;
        ASSERT_EQ(theParams.Parse(theCase.params), 0);
        ErrorList theErrors;
        PSPDFDecoder theDecoder(&theErrors, &theParams, InfoOnly::No);
        ASSERT_EQ(theDecoder.OpenData(thePDF.data(), int32_t(thePDF.size()), "pdf"), DecodeStatus::Ok) << theErrors.GetText();
        ASSERT_EQ(theDecoder.Load(0xFFFF), DecodeStatus::Ok) << theErrors.GetText();
        EXPECT_EQ(theDecoder.mRect, theCase.rect);
        EXPECT_EQ(theDecoder.mRotation, theCase.rotation);
        EXPECT_EQ(theDecoder.mPageCount, 3);
        EXPECT_EQ(theDecoder.mFormat, 2);
    }
}

TEST_F(PSPDFDecoderTest, EPSFilesDrawTheirPostScriptWithOrWithoutAPreview) {
    MV_REQUIRE_ORACLES(kGs);
    StubGhostscript();
    const Picture theExpected = Ghostscript(Write("plain.eps", Figure()), 150, {"-dEPSCrop"});
    const struct {
        const char* name;
        std::string bytes;
    } kCases[] = {
        {"plain.eps", Figure()},
        {"tiff-preview.eps", DOSEPS(Figure(), true)},
        {"wmf-preview.eps", DOSEPS(Figure(), false)},
    };
    for (const auto& theCase : kCases) {
        SCOPED_TRACE(theCase.name);
        ECanvas theCanvas;
        std::string theRect;
        ASSERT_EQ(theCanvas.DrawFile(Write(theCase.name, theCase.bytes).string(), "res=150", theRect), 0)
            << Errors(theCanvas);
        EXPECT_EQ(theRect, "0,0,417,208");
        EXPECT_GE(jpegtest::PSNR(jpegtest::BitmapPicture(theCanvas.GetBitmap()), theExpected), 30.0);
    }
    EXPECT_FALSE(fs::exists(mDir / "gs-ran"));
}

// A procedure set an EPS file includes by its comment is found as findresource finds it: the set takes
// nothing of the job's operands, whichever set of the resource map it is (but _AI, which findresource
// refuses).
TEST_F(PSPDFDecoderTest, AnEPSFileIncludesEachProcedureSetOfTheResourceMap) {
    StubGhostscript();
    for (const char* theSet : {"CIDInit", "FontSetInit", "ColorRendering", "_PDF"}) {
        SCOPED_TRACE(theSet);
        const std::string theEPS = std::string("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 40 20\n%%EndComments\n"
                                               "0 0 40 20\n%%IncludeResource: procset ") +
                                   theSet + " 1.0 0\nrectfill\n";
        ECanvas theCanvas;
        std::string theRect;
        ASSERT_EQ(theCanvas.DrawFile(Write("procset.eps", theEPS).string(), "", theRect), 0) << Errors(theCanvas);
        EXPECT_EQ(theRect, "0,0,40,20");
        const Picture thePicture = jpegtest::BitmapPicture(theCanvas.GetBitmap());
        ASSERT_FALSE(thePicture.bytes.empty());
        EXPECT_EQ(*std::max_element(thePicture.bytes.begin(), thePicture.bytes.end()), 0);
    }
    EXPECT_FALSE(fs::exists(mDir / "gs-ran"));
}

TEST_F(PSPDFDecoderTest, WithAPSImportOffGhostscriptDraws) {
    const fs::path theFile = Write("figure.eps", Figure());
    StubGhostscript();
    ASSERT_EQ(WritePrefLong("APSImport", 0), 0);
    ECanvas theCanvas;
    std::string theRect;
    EXPECT_NE(theCanvas.DrawFile(theFile.string(), "", theRect), 0);
    EXPECT_TRUE(fs::exists(mDir / "gs-ran")) << Errors(theCanvas);
    fs::remove(mDir / "gs-ran");
    ASSERT_EQ(WritePrefLong("APSImport", 1), 0);
    EXPECT_EQ(theCanvas.DrawFile(theFile.string(), "", theRect), 0) << Errors(theCanvas);
    EXPECT_FALSE(fs::exists(mDir / "gs-ran"));
}

TEST_F(PSPDFDecoderTest, AJobThatLoopsOrFloodsMemoryFailsAndTheNextDraws) {
    StubGhostscript();  // a failed page is not handed to Ghostscript
    const std::string kHeader = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 50 50\n";
    const struct {
        const char* name;
        std::string job;
        const char* params;
        const char* text;
    } kCases[] = {
        {"loop.eps", kHeader + "{} loop\n", "timeout=2", "1460"},
        // Ended by the memory cap well before the time-out.
        {"flood.eps", kHeader + "[ { 60000 string } loop ] showpage\n", "timeout=60", "VMerror"},
        {"undefined.eps", kHeader + "nosuchoperator\n", "timeout=2", "undefined"},
        // Cut at the time-out with marks on its page: a part of a page is no page.
        {"cut.eps", kHeader + "0 0 50 50 rectfill {} loop\n", "timeout=2", "1460"},
        // A document (no EPS) runs first to find the page it asks for, under the same time-out and cap.
        {"loop.ps", "%!PS-Adobe-3.0\n{} loop\n", "timeout=2", "1460"},
        {"flood.ps", "%!PS-Adobe-3.0\n[ { 60000 string } loop ] showpage\n", "timeout=60", "VMerror"},
    };
    for (const auto& theCase : kCases) {
        SCOPED_TRACE(theCase.name);
        ECanvas theCanvas;
        std::string theRect;
        EXPECT_NE(theCanvas.DrawFile(Write(theCase.name, theCase.job).string(), theCase.params, theRect), 0);
        const std::string theText = Errors(theCanvas);
        EXPECT_NE(theText.find("Could not render PostScript or PDF file."), std::string::npos) << theText;
        EXPECT_NE(theText.find(theCase.text), std::string::npos) << theText;
        EXPECT_EQ(theRect, "0,0,0,0");
        EXPECT_EQ(theCanvas.DrawFile(Write("next.eps", Figure()).string(), "", theRect), 0) << Errors(theCanvas);
        EXPECT_EQ(theRect, "0,0,200,100");
    }
    EXPECT_FALSE(fs::exists(mDir / "gs-ran"));
}

// The colour at the middle of a 10 x 10 canvas drawn from the file.
std::string CentreColour(const fs::path& inFile, const std::string& inParams) {
    ECanvas theCanvas;
    std::string theRect;
    if (theCanvas.DrawFile(inFile.string(), inParams, theRect) != 0) return theCanvas.GetError()->GetText();
    std::string theColour;
    theCanvas.GetPixelColor("5,5", theColour);
    return theColour;
}

// The CMYK profile the settings name (icccmyk) is the interpreter's: a file that is missing or holds
// another kind of profile fails the draw, naming the file, where the built-in profile once stood in
// without a word; a CMYK profile file, named as passed, and the keywords draw.
TEST_F(PSPDFDecoderTest, ACMYKProfileTheInterpreterCannotTakeFailsTheDrawNamingIt) {
    const fs::path theFile = Write("cmyk.eps", "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n0 0.8 0.8 0 setcmykcolor 0 0 10 10 rectfill\n");
    const std::string theCMYK = Write("press.icc", icctest::MakeCMYKProfile("Press CMYK")).string();
    const std::string theRGB = Write("display.icc", icctest::MakeRGBProfile("Display", icctest::kSRGBPrimaries, 2.2)).string();
    const std::string theMissing = (mDir / "nosuch.icc").string();
    for (const std::string& theBad : {theMissing, theRGB}) {
        SCOPED_TRACE(theBad);
        const std::string theError = CentreColour(theFile, "icccmyk=" + theBad);
        EXPECT_NE(theError.find("The CMYK profile " + theBad + " cannot be read or is not a CMYK ICC profile."), std::string::npos) << theError;
    }
    for (const std::string& theGood : {theCMYK, std::string("standard"), std::string("device")}) {
        SCOPED_TRACE(theGood);
        const std::string theColour = CentreColour(theFile, "icccmyk=" + theGood);
        EXPECT_EQ(theColour.find("CMYK profile"), std::string::npos) << theColour;
        EXPECT_FALSE(theColour.empty());
    }
}

// A document whose page tree lies in encrypted object streams (AES-256, revision 6) opens with its
// password only: the right one draws it, a wrong one fails.
TEST_F(PSPDFDecoderTest, AnEncryptedPageTreeOpensWithItsPassword) {
    constexpr char kQpdf[] = "/usr/bin/qpdf";
    MV_REQUIRE_ORACLES(kQpdf);
    const fs::path thePlain = Write("plain.pdf", mvtest::WritePDF({"<< /Type /Catalog /Pages 2 0 R >>",
                                                                    "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 10 10] >>",
                                                                    "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>",
                                                                    mvtest::PDFStream("1 0 0 rg 0 0 10 10 re f")}));
    const fs::path theLocked = mDir.path() / "locked.pdf";
    const auto theRun = mvtest::RunProgram(kQpdf, {"--object-streams=generate", "--encrypt", "user", "owner", "256", "--",
                                                   thePlain.string(), theLocked.string()},
                                           mDir.path());
    ASSERT_EQ(theRun.exitCode, 0) << theRun.err;
    EXPECT_EQ(CentreColour(theLocked, "password=user"), "100.0,0.0,0.0,100.0");
    EXPECT_EQ(CentreColour(theLocked, "password=owner"), "100.0,0.0,0.0,100.0");
    EXPECT_NE(CentreColour(theLocked, "password=wrong"), "100.0,0.0,0.0,100.0");
}

// A page whose encrypted content does not decrypt whole (AES data cut inside a block) fails with the
// interpreter's words, as the intact file draws; the failure goes to no other module.
TEST_F(PSPDFDecoderTest, APageOfDamagedAESDataFails) {
    StubGhostscript();
    const fs::path theFolder = fs::path(MV_SOURCE_DIR) / "tests/pssrc/pdf/encrypted";
    ECanvas theIntact;
    std::string theRect;
    ASSERT_EQ(theIntact.DrawFile((theFolder / "aes-128-clearmeta.pdf").string(), "", theRect), 0) << Errors(theIntact);
    EXPECT_EQ(theRect, "0,0,300,300");
    ECanvas theDamaged;
    EXPECT_NE(theDamaged.DrawFile((theFolder / "aes-128-cut-inside-a-block.pdf").string(), "", theRect), 0);
    const std::string theText = Errors(theDamaged);
    EXPECT_NE(theText.find("Could not render PostScript or PDF file."), std::string::npos) << theText;
    EXPECT_NE(theText.find("Damaged AES data: cut inside a block"), std::string::npos) << theText;
    EXPECT_FALSE(fs::exists(mDir / "gs-ran"));
}

// An image whose encrypted data does not decrypt whole fails the page, whatever its padding's last byte
// says: a damaged block before the padding, with the padding's bytes then no longer equal (its last byte
// still in range, which read as padding once) or its last byte out of range. The intact file draws red.
TEST_F(PSPDFDecoderTest, APageWithAnImageOfDamagedAESDataFails) {
    StubGhostscript();
    constexpr char kQpdf[] = "/usr/bin/qpdf";
    MV_REQUIRE_ORACLES(kQpdf);
    std::string theRed;
    for (int i = 0; i < 64; ++i) theRed += std::string("\xFF\0\0", 3);  // 8 x 8 RGB: twelve blocks, then padding
    const fs::path thePlain = Write(
        "image.pdf",
        mvtest::WritePDF({"<< /Type /Catalog /Pages 2 0 R >>",
                          "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 10 10] >>",
                          "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources << /XObject << /Im1 5 0 R >> >> >>",
                          mvtest::PDFStream("q 10 0 0 10 0 0 cm /Im1 Do Q"),
                          mvtest::PDFStream(theRed,
                                            "/Type /XObject /Subtype /Image /Width 8 /Height 8 "
                                            "/ColorSpace /DeviceRGB /BitsPerComponent 8")}));
    const fs::path theLocked = mDir.path() / "locked.pdf";
    const auto theRun = mvtest::RunProgram(kQpdf, {"--static-id", "--static-aes-iv", "--compress-streams=n",
                                                   "--object-streams=disable", "--encrypt", "", "owner", "128",
                                                   "--use-aes=y", "--", thePlain.string(), theLocked.string()},
                                           mDir.path());
    ASSERT_EQ(theRun.exitCode, 0) << theRun.err;
    EXPECT_EQ(CentreColour(theLocked, ""), "100.0,0.0,0.0,100.0");

    // The image's data: the IV, twelve blocks of pixels, the block of padding (sixteen 16s).
    const std::string theFile = mvtest::ReadFileBytes(theLocked);
    const size_t theImage = theFile.find("/Subtype /Image");
    ASSERT_NE(theImage, std::string::npos);
    const size_t theData = theFile.find("stream", theImage) + std::string("stream\n").size();
    const size_t theEnd = theData + 16 + 208;
    ASSERT_TRUE(theFile.compare(theEnd, 9, "endstream") == 0 || theFile.compare(theEnd, 10, "\nendstream") == 0)
        << "the image's data is 16 + 208 bytes";
    const struct {
        uint8_t flip;  // flipped in the last byte of the block before the padding: the padding's last byte too
        const char* damage;
    } kCases[] = {{0x18, "Damaged AES data: padding broken"}, {0x01, "Damaged AES data: padding out of range"}};
    for (const auto& theCase : kCases) {
        SCOPED_TRACE(theCase.damage);
        std::string theDamaged = theFile;
        theDamaged[theData + 16 + 192 - 1] = char(theDamaged[theData + 16 + 192 - 1] ^ theCase.flip);
        const fs::path theBroken = Write("broken.pdf", theDamaged);
        ECanvas theCanvas;
        std::string theRect;
        EXPECT_NE(theCanvas.DrawFile(theBroken.string(), "", theRect), 0);
        const std::string theText = Errors(theCanvas);
        EXPECT_NE(theText.find("Could not render PostScript or PDF file."), std::string::npos) << theText;
        EXPECT_NE(theText.find(theCase.damage), std::string::npos) << theText;
    }
    EXPECT_FALSE(fs::exists(mDir / "gs-ran"));
}

// Content whose data lies in another file (/F) is never read from it: that stream is empty and the
// page's other content draws.
TEST_F(PSPDFDecoderTest, ContentInAnExternalFileIsNotReadAndThePageDraws) {
    Write("outside.txt", "1 0 0 rg 0 0 10 10 re f\n");
    const fs::path theFile = Write("external.pdf", mvtest::WritePDF({"<< /Type /Catalog /Pages 2 0 R >>",
                                                                      "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 10 10] >>",
                                                                      "<< /Type /Page /Parent 2 0 R /Contents [4 0 R 5 0 R] >>",
                                                                      mvtest::PDFStream("0 1 0 rg 0 0 10 10 re f"),
                                                                      mvtest::PDFStream("", "/F (outside.txt)")}));
    EXPECT_EQ(CentreColour(theFile, ""), "0.0,100.0,0.0,100.0");
}

TEST_F(PSPDFDecoderTest, TheWorkingFolderIsWhereTheJobFindsItsFiles) {
    fs::create_directories(mDir / "doc");
    fs::create_directories(mDir / "other");
    const std::string kJob = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n(colour.ps) run 0 0 10 10 rectfill\n";
    mvtest::WriteFileBytes(mDir / "doc" / "colour.ps", "1 0 0 setrgbcolor\n");
    mvtest::WriteFileBytes(mDir / "other" / "colour.ps", "0 0 1 setrgbcolor\n");
    mvtest::WriteFileBytes(mDir / "doc" / "job.eps", kJob);
    EXPECT_EQ(CentreColour(mDir / "doc" / "job.eps", ""), "100.0,0.0,0.0,100.0");
    EXPECT_EQ(CentreColour(mDir / "doc" / "job.eps", "workingdir=\"" + (mDir / "other/").string() + "\""),
              "0.0,0.0,100.0,100.0");
    // The process's own folder does not decide.
    const fs::path theHere = fs::current_path();
    fs::current_path(mDir / "other");
    const std::string theColour = CentreColour(mDir / "doc" / "job.eps", "");
    fs::current_path(theHere);
    EXPECT_EQ(theColour, "100.0,0.0,0.0,100.0");
}

TEST_F(PSPDFDecoderTest, ResourcesBesideADocumentDoNotReplaceTheBuiltInOnes) {
    // Uploaded beside the document: a prolog that would paint every page red, or one that fails, and
    // a resource map and procedure set of garbage. The document's own file there is still found.
    const std::string kJob = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n"
                             "(colour.ps) run 0 0 10 10 rectfill /StandardEncoding /Encoding findresource pop\n";
    const struct {
        const char* name;
        std::string prolog;
    } kCases[] = {
        {"painting prolog", "/showpage { 1 0 0 setrgbcolor 0 0 10 10 rectfill } bind def /_execprocstopped { pop } def\n"},
        {"failing prolog", "nosuchoperator\n"},
    };
    for (const auto& theCase : kCases) {
        SCOPED_TRACE(theCase.name);
        const fs::path theFolder = mDir / theCase.name;
        fs::create_directories(theFolder);
        mvtest::WriteFileBytes(theFolder / "prolog.ps", theCase.prolog);
        mvtest::WriteFileBytes(theFolder / "resource.map", "garbage ( \n");
        mvtest::WriteFileBytes(theFolder / "colour.ps", "0 0 1 setrgbcolor\n");
        mvtest::WriteFileBytes(theFolder / "job.eps", kJob);
        EXPECT_EQ(CentreColour(theFolder / "job.eps", ""), "0.0,0.0,100.0,100.0");
    }
}

// Collects the rows the decoder pushes: their count and the alpha at the centre of the first row.
class RowCounter : public ScanFilter {
public:
    RowFlow PutRowClr8(ScanAlClr8* inRow) override {
        if (mRows++ == 0) mFirstAlpha = inRow->mData[inRow->mWidth / 2];
        mYs.push_back(inRow->mY);
        return RowFlow::Continue;
    }
    int mRows = 0;
    int mFirstAlpha = -1;
    std::vector<int32_t> mYs;
};

TEST_F(PSPDFDecoderTest, RowsComeTopFirstOverAnOpaqueOrAClearPage) {
    const std::string theEPS = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 20 10\n0 0 20 5 rectfill\n";
    for (const char* theMode : {"", "mode=transparent"}) {
        SCOPED_TRACE(theMode);
        Params theParams;
        ASSERT_EQ(theParams.Parse(theMode), 0);
        ErrorList theErrors;
        PSPDFDecoder theDecoder(&theErrors, &theParams, InfoOnly::No);
        ASSERT_EQ(theDecoder.OpenData(theEPS.data(), int32_t(theEPS.size()), "eps"), DecodeStatus::Ok);
        ASSERT_EQ(theDecoder.Load(0xFFFF), DecodeStatus::Ok);
        RowCounter theRows;
        theDecoder.SetDownstream(&theRows);
        ASSERT_EQ(theDecoder.drawdownstream(), RowFlow::Continue) << theErrors.GetText();
        EXPECT_EQ(theRows.mRows, 10);
        EXPECT_EQ(theRows.mYs.front(), 0);
        EXPECT_EQ(theRows.mYs.back(), 9);
        // The top half is unpainted: white and opaque, or clear.
        EXPECT_EQ(theRows.mFirstAlpha, *theMode ? 0 : 128);
    }
}

TEST_F(PSPDFDecoderTest, TheSizeParametersChooseTheResolution) {
    const std::string theEPS = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 612 792\nshowpage\n";
    const struct {
        const char* params;
        int32_t width, height;
        double xres, yres;
    } kCases[] = {
        {"", 612, 792, 72, 72},
        {"res=144", 1224, 1584, 144, 144},
        {"size=400,300", 400, 300, 400 / 8.5, 300 / 11.0},
        {"width=400", 400, 518, 400 / 8.5, 400 / 8.5},
        {"height=110", 85, 110, 10, 10},
        {"width<1000", 612, 792, 72, 72},
        {"width<306", 306, 396, 36, 36},
        {"width>306", 612, 792, 72, 72},
        {"width>1224", 1224, 1584, 144, 144},
    };
    for (const auto& theCase : kCases) {
        SCOPED_TRACE(theCase.params);
        Params theParams;
        ASSERT_EQ(theParams.Parse(theCase.params), 0);
        PSPDFDecoder theDecoder(nullptr, &theParams, InfoOnly::No);
        ASSERT_EQ(theDecoder.OpenData(theEPS.data(), int32_t(theEPS.size()), "eps"), DecodeStatus::Ok);
        ASSERT_EQ(theDecoder.Load(0xFFFF), DecodeStatus::Ok);
        EXPECT_EQ(theDecoder.mRect, (IntRect{0, 0, theCase.width, theCase.height}));
        EXPECT_DOUBLE_EQ(theDecoder.mResX, theCase.xres);
        EXPECT_DOUBLE_EQ(theDecoder.mResY, theCase.yres);
    }
    // A bitmap of a size set beforehand: the page is rendered at that size; a missing side keeps the aspect.
    Params theParams;
    PSPDFDecoder theDecoder(nullptr, &theParams, InfoOnly::No);
    ASSERT_EQ(theDecoder.OpenData(theEPS.data(), int32_t(theEPS.size()), "eps"), DecodeStatus::Ok);
    ASSERT_EQ(theDecoder.Load(0xFFFF), DecodeStatus::Ok);
    EXPECT_EQ(theDecoder.SetTargetSize({0, 0}), 0);
    EXPECT_EQ(theDecoder.mRect, (IntRect{0, 0, 612, 792}));
    EXPECT_EQ(theDecoder.SetTargetSize({306, 0}), 1);
    EXPECT_EQ(theDecoder.mRect, (IntRect{0, 0, 306, 396}));
}

TEST_F(PSPDFDecoderTest, TheKindComesFromTheTypeOrTheFirstBytes) {
    const std::string kNoSignature = "0 0 10 10 rectfill showpage\n";
    const struct {
        const char* what;
        std::string bytes;
        const char* type;
        int32_t image;
        const char* error;  // null: loads
        int32_t format, pages;
    } kCases[] = {
        {"PostScript without a signature, typed ps", kNoSignature, "ps", 1, nullptr, 16, 1},
        {"... typed application/postscript", kNoSignature, "application/postscript", 1, nullptr, 16, 1},
        {"... typed by a path", kNoSignature, "/in/page.PS", 1, nullptr, 16, 1},
        {"... typed eps", kNoSignature, "eps", 1, "Unknown file type", 16, 0},
        {"a file without a page count has one page", "%!PS\nshowpage\n", "", 2, "Image 2 not available", 16, 1},
        {"a DOS EPS", DOSEPS(Figure(), true), "", 1, nullptr, 3, 1},
        {"fewer than four bytes", "%!P", "ps", 1, "Cannot read mapped file", 16, 0},
    };
    for (const auto& theCase : kCases) {
        SCOPED_TRACE(theCase.what);
        Params theParams;
        theParams.mImage = theCase.image;
        ErrorList theErrors;
        PSPDFDecoder theDecoder(&theErrors, &theParams, InfoOnly::No);
        const bool theOpened =
            theDecoder.OpenData(theCase.bytes.data(), int32_t(theCase.bytes.size()), theCase.type) == DecodeStatus::Ok;
        const bool theLoaded = theOpened && theDecoder.Load(0xFFFF) == DecodeStatus::Ok;
        EXPECT_EQ(theLoaded, theCase.error == nullptr) << theErrors.GetText();
        if (theCase.error) {
            EXPECT_NE(std::string(theErrors.GetText()).find(theCase.error), std::string::npos) << theErrors.GetText();
        }
        EXPECT_EQ(theDecoder.mFormat, theCase.format);
        EXPECT_EQ(theDecoder.mPageCount, theCase.pages);
    }
}

TEST_F(PSPDFDecoderTest, TheInformationSearchMeasuresPostScriptWithTheInterpreter) {
    const fs::path theFile = Write("pages.ps", ThreePages());
    ASSERT_EQ(WritePrefLong("APSImport", 0), 0);  // a file is measured all the same
    PictureSource theSource = PictureSource::FromPath(theFile.string());
    InfoAll theSearch;
    theSearch.Search(theSource);
    ASSERT_NE(theSearch.Found(), nullptr);
    EXPECT_NE(dynamic_cast<DecoderInfo*>(theSearch.Found()), nullptr);
    EXPECT_STREQ(theSearch.Found()->GetFormatName(), "PS");
    EXPECT_EQ(theSearch.Found()->GetCount(), 3);
    ImageInfo theInfo;
    ASSERT_TRUE(theSearch.Found()->GetImageInfo(&theInfo, 2));
    EXPECT_EQ(theInfo.rect, (IntRect{0, 0, 612, 792}));
    EXPECT_EQ(theInfo.depth, 24);
    // Data is measured by the interpreter only while APSImport is on.
    const std::string theBytes = ThreePages();
    PictureSource theData = PictureSource::FromBytes(reinterpret_cast<const uint8_t*>(theBytes.data()), int32_t(theBytes.size()));
    InfoAll theDataSearch;
    theDataSearch.Search(theData, "ps");
    EXPECT_EQ(dynamic_cast<DecoderInfo*>(theDataSearch.Found()), nullptr);
}

// The information search gives a PostScript page the size drawing gives it, measured once by the same
// run: the size its job asks for before its first mark (dvips's A4 over its 596-point box), else its
// box; an EPS keeps its box. A file and data alike.
TEST_F(PSPDFDecoderTest, TheInformationSearchGivesTheSizeDrawingGives) {
    ASSERT_EQ(WritePrefLong("APSImport", 1), 0);
    const std::string kMark = "0 0 20 20 rectfill showpage\n";
    const struct {
        const char* name;
        std::string document;
        int width, height;
    } kCases[] = {
        {"dvips_a4",
         "%!PS-Adobe-2.0\n%%BoundingBox: 0 0 596 842\n%%EndComments\n%%BeginPaperSize: a4\n"
         "/setpagedevice where { pop << /PageSize [595 842] >> setpagedevice } if\n%%EndPaperSize\n" + kMark,
         595, 842},
        {"request_after_the_mark",
         "%!PS-Adobe-3.0\n%%BoundingBox: 0 0 300 400\n%%EndComments\n0 0 20 20 rectfill << /PageSize [595 842] >> "
         "setpagedevice showpage\n",
         300, 400},
        {"eps_keeps_its_box",
         "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 300 400\n%%EndComments\n<< /PageSize [595 842] >> setpagedevice " +
             kMark,
         300, 400},
    };
    for (const auto& theCase : kCases) {
        SCOPED_TRACE(theCase.name);
        const fs::path theFile = Write(std::string(theCase.name) + ".ps", theCase.document);
        ECanvas theCanvas;
        std::string theRect;
        ASSERT_EQ(theCanvas.DrawFile(theFile.string(), "res=72", theRect), 0) << Errors(theCanvas);
        EXPECT_EQ(theRect, "0,0," + std::to_string(theCase.width) + "," + std::to_string(theCase.height));
        PictureSource theSource = PictureSource::FromPath(theFile.string());
        PictureSource theData =
            PictureSource::FromBytes(reinterpret_cast<const uint8_t*>(theCase.document.data()), int32_t(theCase.document.size()));
        InfoAll theFileSearch, theDataSearch;
        theFileSearch.Search(theSource);
        theDataSearch.Search(theData, "ps");
        for (InfoAll* theSearch : {&theFileSearch, &theDataSearch}) {
            ASSERT_NE(theSearch->Found(), nullptr);
            ImageInfo theInfo;
            ASSERT_TRUE(theSearch->Found()->GetImageInfo(&theInfo, 0));
            EXPECT_EQ(theInfo.rect, (IntRect{0, 0, theCase.width, theCase.height}));
        }
    }
}

// A job that never asks for a page (it loops) is measured within the search's own short budget, not a
// drawing's time-out: its header's box answers.
TEST_F(PSPDFDecoderTest, TheInformationSearchOfALoopingJobAnswersItsHeadersBox) {
    ASSERT_EQ(WritePrefLong("APSImport", 1), 0);
    const fs::path theFile = Write("loop.ps", "%!PS-Adobe-3.0\n%%BoundingBox: 0 0 300 400\n%%EndComments\n{ } loop\n");
    PictureSource theSource = PictureSource::FromPath(theFile.string());
    InfoAll theSearch;
    const auto theStart = std::chrono::steady_clock::now();
    theSearch.Search(theSource);
    const auto theTook = std::chrono::steady_clock::now() - theStart;
    ASSERT_NE(theSearch.Found(), nullptr);
    ImageInfo theInfo;
    ASSERT_TRUE(theSearch.Found()->GetImageInfo(&theInfo, 0));
    EXPECT_EQ(theInfo.rect, (IntRect{0, 0, 300, 400}));
    // Far below the 45 s a drawing allows, whatever the machine's load.
    EXPECT_LT(theTook, std::chrono::seconds(30));
    // A search for a call of less time than that budget ends at the call's deadline.
    PictureSource theAgain = PictureSource::FromPath(theFile.string());
    InfoAll theShortSearch;
    const auto theShortStart = std::chrono::steady_clock::now();
    theShortSearch.Search(theAgain, "", Deadline::After(0.2));
    EXPECT_LT(std::chrono::steady_clock::now() - theShortStart, std::chrono::milliseconds(1500));
}

}  // namespace
