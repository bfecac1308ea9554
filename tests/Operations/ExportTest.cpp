// The export operation: how the format is chosen, what each writer puts into its file (read back by
// ImageMagick, tiffinfo, Ghostscript and the JPEG tools), the options that show in the files, and
// failed saves that leave nothing behind.
#include "Operations/Export.h"
#include "ImportExport/FormatNames.h"
#include "tests/Operations/ExportTestSupport.h"

#include "platform/com/SafeArray.h"
#include "platform/com/Variant.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace exporttest;
namespace fs = std::filesystem;

namespace {

// Tests that save small canvases through SaveAs or GetAs and judge the result from outside, either
// by its raw bytes or by what another program reads from it. The fixture's Save gives back the
// error text, so a failed assertion prints the reason, and Output runs a reader program and
// returns what it printed. Pixel checks mostly compare the decoded file with the four-quadrant
// picture that MakeCanvas draws; the alpha and low-depth tests compare with what the canvas itself
// holds. Two plain tests at the start cover the name matchers and the JPEG quality scale without a
// canvas. The last two cover refused saves and what they leave on disk.
class ExportTest : public EventFileFixture {
protected:
    // Saves the canvas; "" on success, else the error text.
    std::string Save(ECanvas& ioCanvas, const fs::path& inPath, const std::string& inParams = "") {
        return ioCanvas.SaveAs(inPath.string(), inParams) == 0 ? "" : ErrorText(ioCanvas);
    }
    // Runs the program in the test's folder and returns its standard output. A non-zero exit is
    // recorded with EXPECT, so the test goes on and the caller still compares the returned text.
    std::string Output(const std::string& inProgram, const std::vector<std::string>& inArguments) {
        mvtest::ProgramRun theRun = mvtest::RunProgram(inProgram, inArguments, mDir.path());
        EXPECT_EQ(theRun.exitCode, 0) << theRun.err;
        return theRun.out;
    }
    static bool Contains(const std::string& inText, const std::string& inPart) {
        return inText.find(inPart) != std::string::npos;
    }
};

TEST(FormatNamesTest, TheTypeItsExtensionOrThePathsExtensionNameTheFormat) {
    struct Case {
        const char* type;
        const char* path;
        // The matchers share one signature: the type, the type's own extension and the path's
        // extension. That lets the table hold them as plain function pointers.
        bool (*matcher)(const char*, const char*, const char*);
        bool matches;
    };
    const Case kCases[] = {
        {"image/png", "", &IsPNGName, true},
        {"PNG", "", &IsPNGName, true},
        {"picture.tiff", "", &IsTIFFName, true},        // the type's own extension decides
        {"", "/out/X.JPG", &IsJPEGName, true},          // case is ignored
        {"", "/out/x.jpe", &IsJPEGName, true},
        {"ps", "", &IsEPSName, true},                   // the type "ps" is EPS ...
        {"", "/out/x.ps", &IsEPSName, false},           // ... the extension .ps is not
        {"", "/out.d/x", &IsEPSName, false},            // a dot in a folder is no extension
        {"application/x-shockwave-flash", "", &IsFlashName, true},
        {"flashpix", "", &IsFlashPixName, true},
        {"image/gif", "", &IsGIFName, true},
        {"gif image", "", &IsTIFFName, false},
        {"dng image", "", &IsDNGName, true},
    };
    for (const Case& theCase : kCases) {
        // Both extensions are kept in named strings so that the pointers from c_str() stay valid
        // during the matcher call below.
        const std::string theTypeExt(TypeExtension(theCase.type));
        const std::string thePathExt(PathExtension(theCase.path));
        EXPECT_EQ(theCase.matcher(theCase.type, theTypeExt.c_str(), thePathExt.c_str()), theCase.matches)
            << theCase.type << " " << theCase.path;
    }
    // Null for all three names is accepted input and matches nothing.
    EXPECT_FALSE(IsPNGName(nullptr, nullptr, nullptr));
}

TEST(ExportQualityTest, TheJPEGQualityOfTheParameterScale) {
    // The scale is not one straight line: 512 of 1024 gives 70, not 50. Going from 312 to 330 adds
    // 22, while the much longer way from 330 to 512 adds only 18, and 100 is already reached at
    // 900.
    const std::pair<int32_t, int32_t> kCases[] = {{512, 70}, {1024, 100}, {0, 0}, {312, 30}, {330, 52}, {900, 100}};
    for (const auto& [theQuality, theExpected] : kCases) EXPECT_EQ(Export::GetJPEGQuality(theQuality), theExpected) << theQuality;
}

TEST_F(ExportTest, EveryFormatReadsBackAsTheCanvas) {
    MV_REQUIRE_ORACLES(kConvert);
    struct Case {
        const char* name;
        const char* params;
        int tolerance;  // largest channel difference away from the quadrant edges
    };
    // Tolerance 0 marks the cases that must come back exactly. The JPEG cases get room for their
    // loss, most of all the one that also goes through CMYK.
    const Case kCases[] = {
        {"out.tif", "", 0},
        {"out.png", "", 0},
        {"IJG.jpg", "hres=300", 24},  // a resolution takes the IJG writer, at quality 50
        {"cmyk.jpg", "colorspace=cmyk", 40},
        {"out.gif", "", 0},
        {"out.jpg", "", 12},
        {"out.tiff", "compression=lzw", 0},
        {"literal.gif", "interlace=1", 0},
    };
    auto theCanvas = MakeCanvas(64, 48);
    for (const Case& theCase : kCases) {
        SCOPED_TRACE(theCase.name);
        ASSERT_EQ(Save(*theCanvas, mDir / theCase.name, theCase.params), "");
        const Picture thePicture = ReadWithImageMagick(mDir / theCase.name, mDir.path());
        // The size checks must come before the pixel check. A file that could not be read gives a
        // picture of width 0, and MaxDifference of an empty picture is 0, which would pass.
        ASSERT_EQ(thePicture.width, 64);
        ASSERT_EQ(thePicture.height, 48);
        // Lossy cases skip a margin of 8 around the quadrant edges: at 64x48 that is columns 25 to
        // 39 and rows 17 to 31. With margin 0 nothing is skipped and each pixel counts.
        EXPECT_LE(MaxDifference(thePicture, theCase.tolerance ? 8 : 0), theCase.tolerance);
    }
}

// Every alpha 0..255 drawn from a PNG and from a TIFF, saved as PNG with alpha and read back by
// ImageMagick: the file holds what the canvas holds wherever the canvas can pass it on (0 and the odd
// levels, as every alpha drawn through 0..128 rows is), one below otherwise.
TEST_F(ExportTest, AlphaSavedAsPNGReadsBackAsTheCanvasHoldsIt) {
    MV_REQUIRE_ORACLES(kConvert);
    // A PAM picture, one row of 256 pixels with four bytes each. The alpha of pixel x is x, so a
    // column number below is also the alpha that was drawn.
    std::string thePam = "P7\nWIDTH 256\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    for (int a = 0; a < 256; ++a) thePam += {char(200), char(120), char(40), char(a)};
    mvtest::WriteFileBytes(mDir / "table.pam", thePam);
    // The alpha expected after one pass: 0 and odd values stay, other even values drop by one. So
    // 127 gives 127, 128 gives 127 and 2 gives 1.
    auto Near = [](int inAlpha) { return inAlpha == 0 || inAlpha % 2 == 1 ? inAlpha : inAlpha - 1; };

    for (const char* theName : {"table.png", "table.tif"}) {
        SCOPED_TRACE(theName);
        ASSERT_EQ(Output(kConvert, {(mDir / "table.pam").string(), (mDir / theName).string()}), "");
        ECanvas theCanvas;
        std::string theRect;
        ASSERT_EQ(theCanvas.DrawFile((mDir / theName).string(), "", theRect), 0) << ErrorText(theCanvas);
        std::vector<int> theHeld;
        {
            // The inner block ends the life of theLock before the canvas is saved below.
            Bitmap& theBitmap = theCanvas.GetBitmap();
            const uint32_t* theMasks;
            const int32_t* theShifts;
            theBitmap.GetMasks(theMasks, theShifts);
            BitmapLock theLock(theBitmap);
            LockedPixels thePixels;
            ASSERT_TRUE(theLock.Lock(thePixels));
            const auto* theRow = reinterpret_cast<const uint32_t*>(thePixels.base);
            // Shift index 3 is the alpha channel, the same index MakeCanvas uses for its opaque
            // 255. The shift binds tighter than the mask, so the channel is moved down first and
            // then cut to 8 bits.
            for (int32_t x = 0; x < thePixels.width; ++x) theHeld.push_back(int(theRow[x] >> theShifts[3] & 0xFF));
        }
        ASSERT_EQ(theHeld.size(), 256u);
        ASSERT_EQ(Save(theCanvas, mDir / "saved.png", "alpha=true"), "");
        // Extracting alpha turns it into grey, and gray:- writes bare 8-bit samples to standard
        // output. The result is one byte per pixel with no header, hence exactly 256 bytes.
        const std::string theSaved =
            Output(kConvert, {(mDir / "saved.png").string(), "-alpha", "extract", "-depth", "8", "gray:-"});
        ASSERT_EQ(theSaved.size(), 256u);
        for (int a = 0; a < 256; ++a) {
            const int theHere = theHeld[size_t(a)];
            // The canvas may hold the drawn alpha or one below it. For a drawn 100 it may hold 99
            // or 100, and both must be saved as 99, since Near gives 99 for either.
            EXPECT_LE(Near(a), theHere) << "drawn alpha " << a;
            EXPECT_LE(theHere, a) << "drawn alpha " << a;
            // The cast to uint8_t matters where char is signed: a saved alpha of 200 would
            // otherwise read as -56.
            EXPECT_EQ(int(uint8_t(theSaved[size_t(a)])), Near(theHere)) << "drawn alpha " << a;
        }
    }
}

TEST_F(ExportTest, CanvasesOfFewerBitsKeepTheirColours) {
    MV_REQUIRE_ORACLES(kConvert);
    MV_REQUIRE_ORACLES(kGhostscript);
    for (int32_t theDepth : {1, 4, 8}) {
        auto theCanvas = MakeCanvas(40, 30);
        // The depth is changed after the picture is drawn, so the colours may no longer be those
        // of Expected. That is why the loop below compares with GetPixel on the canvas and not
        // with MaxDifference.
        ASSERT_EQ(theCanvas->SetBitDepth(theDepth), 0);
        for (const char* theName : {"d.tif", "d.gif", "d.eps"}) {
            SCOPED_TRACE(std::to_string(theDepth) + " bits, " + theName);
            ASSERT_EQ(Save(*theCanvas, mDir / theName), "");
            Picture thePicture;
            if (std::string(theName) == "d.eps") {
                // At 72 dpi one point is one pixel, and EPSCrop makes the page as large as the
                // bounding box. The 40x30 picture therefore comes out as 40x30 pixels, with no
                // scaling to alter colours.
                mvtest::ProgramRun theRun = mvtest::RunProgram(kGhostscript, {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dEPSCrop", "-r72",
                                                                     "-sDEVICE=ppmraw", "-sOutputFile=" + (mDir / "gs.ppm").string(),
                                                                     (mDir / theName).string()},
                                                      mDir.path());
                ASSERT_EQ(theRun.exitCode, 0) << theRun.err;
                thePicture = ReadPPM(mDir / "gs.ppm");
            } else {
                thePicture = ReadWithImageMagick(mDir / theName, mDir.path());
            }
            ASSERT_EQ(thePicture.width, 40);
            ASSERT_EQ(thePicture.height, 30);
            int theWrong = 0;
            for (int32_t y = 0; y < 30; ++y) {
                for (int32_t x = 0; x < 40; ++x) {
                    ColorRec theColor;
                    theCanvas->GetBitmap().GetPixel({x, y}, theColor);
                    const uint8_t* p = thePicture.At(x, y);
                    // The canvas colour is shifted down by 8 bits to compare with the file's 8-bit
                    // sample. The joined conditions yield one bool, so a pixel counts once however
                    // many of its channels differ.
                    theWrong += p[0] != theColor.red >> 8 || p[1] != theColor.green >> 8 || p[2] != theColor.blue >> 8;
                }
            }
            // Checked once per file, so a bad file gives one failure with a count instead of up to
            // 1200 messages.
            EXPECT_EQ(theWrong, 0);
        }
    }
}

TEST_F(ExportTest, TIFFOptionsShowInTheFile) {
    MV_REQUIRE_ORACLES(kTiffInfo);
    auto theCanvas = MakeCanvas(100, 60);
    // Values with spaces need the single quotes. Four strips over 60 rows give the 15 rows per
    // strip looked for below, and alpha adds the fourth sample, reported as an extra one.
    ASSERT_EQ(Save(*theCanvas, mDir / "a.tif",
                   "compression=lzw alpha=true hres=150 numstrips=4 title='The title' comment='A comment'"), "");
    const std::string theInfo = Output(kTiffInfo, {(mDir / "a.tif").string()});
    for (const char* thePart : {"Image Width: 100 Image Length: 60", "Resolution: 150, 150 pixels/inch",
                                "Compression Scheme: LZW", "Samples/Pixel: 4", "Extra Samples: 1<unassoc-alpha>",
                                "Rows/Strip: 15", "DocumentName: The title", "ImageDescription: A comment",
                                "Photometric Interpretation: RGB color"})
        EXPECT_TRUE(Contains(theInfo, thePart)) << thePart << "\n" << theInfo;

    // No compression is named here, and the file is expected to use PackBits.
    ASSERT_EQ(Save(*theCanvas, mDir / "c.tif", "colorspace=cmyk author=Somebody"), "");
    const std::string theCMYK = Output(kTiffInfo, {(mDir / "c.tif").string()});
    for (const char* thePart : {"Photometric Interpretation: separated", "Samples/Pixel: 4", "Artist: Somebody",
                                "Compression Scheme: PackBits"})
        EXPECT_TRUE(Contains(theCMYK, thePart)) << thePart << "\n" << theCMYK;
    // The four samples of a CMYK file are its four inks, so none of them may be declared as extra.
    EXPECT_FALSE(Contains(theCMYK, "Extra Samples"));
}

TEST_F(ExportTest, JPEGThroughTheLibraryHasTheDefaultQualityCommentAndSubsampling) {
    MV_REQUIRE_ORACLES(kIdentify);
    MV_REQUIRE_ORACLES(kRdJpgCom);
    auto theCanvas = MakeCanvas(64, 64);
    ASSERT_EQ(Save(*theCanvas, mDir / "X.JPG"), "");
    // identify estimates the quality from the quantisation tables. 70 is also what GetJPEGQuality
    // gives for 512. The factors 2x2,1x1,1x1 mean that chroma is halved in both directions.
    EXPECT_EQ(Output(kIdentify, {"-format", "%Q %[jpeg:sampling-factor]", (mDir / "X.JPG").string()}), "70 2x2,1x1,1x1");
    // rdjpgcom prints an unprintable byte as a backslash and three octal digits. The \000 shows
    // that the comment is stored together with its closing zero byte.
    EXPECT_EQ(Output(kRdJpgCom, {(mDir / "X.JPG").string()}), "Morvellan JPEG Export\\000\n");
    ASSERT_EQ(Save(*theCanvas, mDir / "c.jpg", "quality=high comment=Hello"), "");
    EXPECT_EQ(Output(kRdJpgCom, {(mDir / "c.jpg").string()}), "Hello\\000\n");
    // A resolution, lossless quality or a profile take the IJG writer, which writes no comment.
    ASSERT_EQ(Save(*theCanvas, mDir / "r.jpg", "hres=300"), "");
    EXPECT_EQ(Output(kRdJpgCom, {(mDir / "r.jpg").string()}), "");
    ASSERT_EQ(Save(*theCanvas, mDir / "l.jpg", "quality=lossless"), "");
    EXPECT_EQ(Output(kIdentify, {"-format", "%Q", (mDir / "l.jpg").string()}), "100");
}

TEST_F(ExportTest, GIFColoursTransparencyAndInterlace) {
    MV_REQUIRE_ORACLES(kIdentify);
    auto theCanvas = MakeCanvas(40, 30);
    // The point lies far outside the 40x30 picture and is clamped to (39,29), in the yellow
    // quadrant.
    ASSERT_EQ(Save(*theCanvas, mDir / "t.gif", "transparent=9999,9999 interlace=1"), "");
    const std::string theBytes = mvtest::ReadFileBytes(mDir / "t.gif");
    ASSERT_GT(theBytes.size(), 13u);
    // Transparency needs an extension block that only GIF89a defines. The plain save further down
    // has no use for it and stays GIF87a.
    EXPECT_EQ(theBytes.substr(0, 6), "GIF89a");
    // The transparent colour is the bottom right pixel's (the point is clamped into the picture).
    const std::string theInfo = Output(kIdentify, {"-format", "%[interlace] %A", (mDir / "t.gif").string()});
    EXPECT_EQ(theInfo, "GIF True");
    // Reads the alpha of two pixels: 0 at (39,29), whose yellow became transparent, and 1 at
    // (0,0), whose red did not.
    const std::string theAlpha =
        Output(kConvert, {(mDir / "t.gif").string(), "-format", "%[fx:p{39,29}.a] %[fx:p{0,0}.a]", "info:"});
    EXPECT_EQ(theAlpha, "0 1");

    ASSERT_EQ(Save(*theCanvas, mDir / "p.gif"), "");
    EXPECT_EQ(mvtest::ReadFileBytes(mDir / "p.gif").substr(0, 6), "GIF87a");
    // The test picture has four colours, so the count of 2 shows that the palette was really
    // reduced.
    ASSERT_EQ(Save(*theCanvas, mDir / "two.gif", "depth=2 palette=adaptive"), "");
    EXPECT_EQ(Output(kIdentify, {"-format", "%k", (mDir / "two.gif").string()}), "2");
}

TEST_F(ExportTest, EPSPlacesThePictureAtItsSizeInPoints) {
    auto theCanvas = MakeCanvas(100, 50);
    ASSERT_EQ(Save(*theCanvas, mDir / "a.eps"), "");
    const std::string theFile = mvtest::ReadFileBytes(mDir / "a.eps");
    // rfind with position 0 tests only for a prefix. The expected text stops before the date,
    // which changes from run to run.
    EXPECT_EQ(theFile.rfind("%!PS-Adobe-3.0 EPSF-3.0\r\n%%Creator: Morvellan 6116\r\n%%CreationDate: ", 0), 0u);
    // Without a resolution one pixel is one point. The matrix has -1 for y and an offset of 50
    // because PostScript counts y upwards: picture row 0 lands at the top, y = 50.
    for (const char* thePart : {"%%BoundingBox: 0 0 100 50\r\n", "%%HiResBoundingBox: 0.0000 0.0000 100.0000 50.0000\r\n",
                                "%%EndComments\r\n%%\r\n/DeviceRGB setcolorspace\r\n[1 0 0 -1 0 50] concat\n",
                                "\t/Decode [0 1 0 1 0 1]\r\n", ">> image\n"})
        EXPECT_TRUE(Contains(theFile, thePart)) << thePart;

    // 144 pixels per inch is twice 72, so 100x50 pixels take 50x25 points and the matrix scale
    // becomes 0.5.
    ASSERT_EQ(Save(*theCanvas, mDir / "b.eps", "hres=144 vres=144"), "");
    const std::string theHalf = mvtest::ReadFileBytes(mDir / "b.eps");
    EXPECT_TRUE(Contains(theHalf, "%%BoundingBox: 0 0 50 25\r\n"));
    EXPECT_TRUE(Contains(theHalf, "[0.5 0 0 -0.5 0 25] concat\n"));

    // Placed after the byte checks because only the rendering from here on needs Ghostscript.
    MV_REQUIRE_ORACLES(kGhostscript);
    const fs::path theOut = mDir / "gs.ppm";
    mvtest::ProgramRun theRun = mvtest::RunProgram(kGhostscript, {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dEPSCrop", "-r72",
                                                   "-sDEVICE=ppmraw", "-sOutputFile=" + theOut.string(),
                                                   (mDir / "a.eps").string()},
                                    mDir.path());
    ASSERT_EQ(theRun.exitCode, 0) << theRun.err;
    const Picture thePicture = ReadPPM(theOut);
    ASSERT_EQ(thePicture.width, 100);
    ASSERT_EQ(thePicture.height, 50);
    // Margin 0 and difference 0: at one pixel per point the rendering must match in each pixel,
    // edges included.
    EXPECT_EQ(MaxDifference(thePicture, 0), 0);
}

TEST_F(ExportTest, GetAsReturnsTheBytesOfTheFormatTheTypeNames) {
    auto theCanvas = MakeCanvas(16, 16);
    // The type may be a MIME name, a bare extension or a file name. The expected value is the
    // start of the file; II* is the mark of a little-endian TIFF without its last byte, a zero.
    const std::pair<const char*, std::string> kCases[] = {
        {"image/gif", "GIF87a"}, {"image/png", "\x89PNG"}, {"png", "\x89PNG"}, {"tiff", "II*"}, {"picture.tif", "II*"}, {"jpeg", "\xFF\xD8\xFF"},
        {"eps", "%!PS-Adobe-3.0 EPSF-3.0"}, {"swf", "FWS"}, {"fpx", "\xD0\xCF\x11\xE0"},
    };
    for (const auto& [theType, theMagic] : kCases) {
        VARIANT theData;
        // The variant must be initialised before use, as its type field is otherwise undefined.
        // VariantClear at the end of the round frees the array it received.
        VariantInit(&theData);
        ASSERT_EQ(theCanvas->GetAs(theType, "", &theData), 0) << theType << ErrorText(*theCanvas);
        // The type is asserted before parray is read, since that union member means something only
        // when the variant holds an array.
        ASSERT_EQ(theData.vt, VT_ARRAY | VT_UI1);
        const auto* theBytes = static_cast<const char*>(theData.parray->pvData);
        EXPECT_EQ(std::string(theBytes, theMagic.size()), theMagic) << theType;
        VariantClear(&theData);
    }
}

TEST_F(ExportTest, WhatCannotBeExportedIsReported) {
    // A canvas that was never given a size or a picture counts as empty, even though the path
    // names a valid format.
    ECanvas theEmpty;
    EXPECT_NE(theEmpty.SaveAs((mDir / "x.gif").string(), ""), 0);
    EXPECT_EQ(ErrorText(theEmpty).rfind("Cannot export canvas because it is empty.", 0), 0u) << ErrorText(theEmpty);
    auto theCanvas = MakeCanvas(8, 8);
    EXPECT_NE(theCanvas->SaveAs((mDir / "noextension").string(), ""), 0);
    EXPECT_EQ(ErrorText(*theCanvas).rfind("No output format specified.", 0), 0u) << ErrorText(*theCanvas);
    // An extension that no writer knows gives a different error from having no extension at all.
    EXPECT_NE(theCanvas->SaveAs((mDir / "x.unknown").string(), ""), 0);
    EXPECT_EQ(ErrorText(*theCanvas).rfind("Morvellan(IM) Error - No image encoder available. No output written.", 0), 0u)
        << ErrorText(*theCanvas);
    VARIANT theData;
    VariantInit(&theData);
    // The name is 304 characters long but ends in .gif, so its extension alone would select a
    // format. The length is what gets it refused.
    EXPECT_NE(theCanvas->GetAs(std::string(300, 'x') + ".gif", "", &theData), 0);
    EXPECT_EQ(ErrorText(*theCanvas).rfind("Type is too long.", 0), 0u) << ErrorText(*theCanvas);
    EXPECT_NE(theCanvas->SaveAs("", ""), 0);
    EXPECT_TRUE(Contains(ErrorText(*theCanvas), "File path is blank."));
    // The refused save of the empty canvas at the top must not have created its file.
    EXPECT_FALSE(fs::exists(mDir / "x.gif"));
}

TEST_F(ExportTest, ASaveThatCannotCreateItsFileFailsAndLeavesNothing) {
    auto theCanvas = MakeCanvas(20, 10);
    fs::create_directory(mDir / "target");
    // Gives two kinds of bad parent: "missing" does not exist, and "file" exists but is not a
    // folder, so nothing can be created below either.
    mvtest::WriteFileBytes(mDir / "target" / "file", "not a folder");
    struct Case {
        const char* name;
        // An empty text matches as a prefix of anything, so for those formats only the "Save As"
        // part with the path is really checked.
        const char* text;  // the writer's own words, before the Windows sentence
    };
    const Case kCases[] = {
        {"a.tif", "Unable to write image to file."}, {"a.gif", ""}, {"a.jpg", ""},
        {"a.swf", ""}, {"a.fpx", "Unable to open FPX stream."}, {"a.eps", "No output written."}, {"a.png", ""},
    };
    for (const char* theFolder : {"missing", "file"}) {
        for (const Case& theCase : kCases) {
            const fs::path thePath = mDir / "target" / theFolder / theCase.name;
            SCOPED_TRACE(thePath.string());
            EXPECT_NE(theCanvas->SaveAs(thePath.string(), ""), 0);
            const std::string theText = ErrorText(*theCanvas);
            EXPECT_EQ(theText.rfind(theCase.text, 0), 0u) << theText;
            EXPECT_TRUE(Contains(theText, "Save As: File={" + thePath.string() + "}")) << theText;
        }
    }
    std::vector<std::string> theLeft;
    for (const fs::directory_entry& theEntry : fs::directory_iterator(mDir / "target"))
        theLeft.push_back(theEntry.path().filename().string());
    // The whole listing is compared, so a stray temporary file or a newly made "missing" folder
    // would fail too. With one entry expected, the unspecified order of directory_iterator does
    // not matter.
    EXPECT_EQ(theLeft, std::vector<std::string>{"file"});

    // A save over an existing file replaces it whole.
    mvtest::WriteFileBytes(mDir / "target" / "old.gif", "old bytes");
    ASSERT_EQ(Save(*theCanvas, mDir / "target" / "old.gif"), "");
    EXPECT_EQ(mvtest::ReadFileBytes(mDir / "target" / "old.gif").substr(0, 6), "GIF87a");
}

}  // namespace
