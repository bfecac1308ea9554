// PDF text through the show state, with a font and a text state made here: word spacing applies to
// code 32 only and scales with the horizontal scaling, a TJ number moves by its thousandths of the font
// size, and rendering mode 3 moves without painting. A page whose text state changes between the strings
// of its text objects, beside Ghostscript and MuPDF.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "pssrc/core/PSContext.h"
#include "pssrc/font/FontBase.h"
#include "pssrc/font/ShowState.h"
#include "pssrc/gstate/GStateStack.h"
#include "tests/pssrc/font/Type1TestSupport.h"
#include "tests/pssrc/ops/RunBoth.h"
#include "tests/support/Oracles.h"
#include "tests/support/PDFWriter.h"
#include "tests/support/TestSupport.h"

namespace {

struct PDFText {
    PSContext context;
    FontBase* font = nullptr;
    PSObject dict;

    PDFText() {
        EXPECT_EQ(t1test::runPS(context,
                                "/F << /FontType 1 /FontMatrix [0.001 0 0 0.001 0 0] /Encoding StandardEncoding "
                                "/FontBBox [0 0 1000 1000] /Private << /lenIV -1 >> /CharStrings << /.notdef <8b8b0d0e> >> "
                                "/Metrics << /space 250 /a 500 >> >> def"),
                  "");
        dict = t1test::userValue(context, "F");
        font = makeFont(context, dict);
    }
    // The text matrix's x translation after showing the text from the origin.
    double advance(const char* inText, double inSize, double inWordSpacing, double inScaling, int inMode = 0) {
        DevGState& theText = currentGState(context).uniqueDev();
        theText.fontSize = inSize;
        theText.wordSpacing = inWordSpacing;
        theText.horizScaling = inScaling;
        theText.renderMode = inMode;
        ShowState theShow(context.interpreter(), *font, dict);
        EXPECT_EQ(theShow.begin(ShowState::kPDF, ShowState::pdfRenderFlags(inMode), nullptr), PSError::noerror);
        const std::string theText8(inText);
        ByteCodeReader theReader(reinterpret_cast<const uint8_t*>(theText8.data()), static_cast<int32_t>(theText8.size()));
        EXPECT_EQ(theShow.run(theReader), PSError::noerror);
        return theShow.textMatrix.e;
    }
};

TEST(PDFText, WordSpacingAppliesToCode32AndScales) {
    PDFText theText;
    ASSERT_NE(theText.font, nullptr);
    const struct {
        const char* text;
        double size, wordSpacing, scaling, expected;
    } kCases[] = {
        {" ", 12, 10, 1.0, 0.25 * 12 + 10},
        {" ", 12, 10, 0.5, (0.25 * 12 + 10) * 0.5},
        {"a", 12, 10, 1.0, 0.5 * 12},
        {"a a", 10, 4, 1.0, 0.5 * 10 + 0.25 * 10 + 4 + 0.5 * 10},
    };
    for (const auto& theCase : kCases)
        EXPECT_NEAR(theText.advance(theCase.text, theCase.size, theCase.wordSpacing, theCase.scaling), theCase.expected, 1e-5)
            << "'" << theCase.text << "' Th " << theCase.scaling;
}

TEST(PDFText, TJNumbersMoveByThousandthsOfTheSize) {
    PDFText theText;
    ASSERT_NE(theText.font, nullptr);
    DevGState& theState = currentGState(theText.context).uniqueDev();
    theState.fontSize = 12;
    theState.horizScaling = 1.0;
    ShowState theShow(theText.context.interpreter(), *theText.font, theText.dict);
    ASSERT_EQ(theShow.begin(ShowState::kPDF, 0x04, nullptr), PSError::noerror);
    theShow.adjustTJ(1000 * -0.001);
    EXPECT_NEAR(theShow.textMatrix.e, -12, 1e-5);
}

TEST(PDFText, InvisibleTextStillAdvances) {
    PDFText theText;
    ASSERT_NE(theText.font, nullptr);
    EXPECT_EQ(ShowState::pdfRenderFlags(3), 0);
    EXPECT_EQ(ShowState::pdfRenderFlags(7), 0x40);
    EXPECT_NEAR(theText.advance("aa", 10, 0, 1.0, 3), 10, 1e-5);
}

// Rise (a superscript and back), horizontal scaling, character and word spacing, leading and size, each
// changed between the strings of one text object, in Helvetica.
std::string textStatePage() {
    const std::string theContent =
        "BT /F1 24 Tf 10 20 Td (x) Tj 10 Ts (2) Tj 0 Ts (y) Tj 50 Tz (wide) Tj 100 Tz (z) Tj ET\n"
        "BT /F1 18 Tf 10 80 Td (a) Tj 6 Tc (bc) Tj 0 Tc 12 Tw (d e) Tj 0 Tw 22 TL (f) Tj T* (g) Tj /F1 30 Tf (h) Tj -8 Ts (i) Tj ET\n";
    return mvtest::WritePDF({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 240 110] /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>",
                             mvtest::PDFStream(theContent),
                             "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"});
}

TEST(PDFTextDifferential, TextStateBetweenStringsIsAsNearGhostscriptAsMuPDF) {
    constexpr char kMutool[] = "/usr/bin/mutool";
    MV_REQUIRE_ORACLES(pstest::kGhostscript, kMutool, mvtest::kCompare);
    mvtest::TempDir theDir;
    const std::filesystem::path theFolder = theDir.path();
    const std::string thePdf = (theFolder / "text-state.pdf").string();
    mvtest::WriteFileBytes(thePdf, textStatePage());
    const auto theOurs = mvtest::RunProgram(MV_BINARY_DIR "/psrun", {"-r", "150", "-a", "7", "-d", "gray", "-o", (theFolder / "ours").string(), thePdf},
                                            theFolder);
    ASSERT_EQ(theOurs.exitCode, 0) << theOurs.err;
    ASSERT_EQ(mvtest::RunProgram(pstest::kGhostscript, {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pnggray", "-r150", "-dTextAlphaBits=4",
                                                         "-dGraphicsAlphaBits=4", "-sOutputFile=" + (theFolder / "gs-1.png").string(), thePdf},
                                  theFolder)
                  .exitCode,
              0);
    ASSERT_EQ(mvtest::RunProgram(kMutool, {"draw", "-q", "-r", "150", "-c", "gray", "-o", (theFolder / "mu-1.png").string(), thePdf}, theFolder).exitCode, 0);
    const auto psnr = [&](const char* inPage) {
        const auto theCompare = mvtest::RunProgram(mvtest::kCompare, {"-metric", "PSNR", (theFolder / inPage).string(),
                                                                      (theFolder / "gs-1.png").string(), "null:"},
                                                   theFolder);
        return std::atof(theCompare.err.c_str());
    };
    const double theOursToGs = psnr("ours-1.png"), theMuToGs = psnr("mu-1.png");
    std::printf("Text state between strings beside gs: ours %.2f dB, mutool %.2f dB\n", theOursToGs, theMuToGs);
    EXPECT_GE(theOursToGs, theMuToGs);
}

}  // namespace
