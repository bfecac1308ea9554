// The PDF graphics-state and colour operators, run from a dictionary of the PDF operators: PDF colour
// operators set one paint state where PostScript's set both; line and text parameters; the matrix
// operators that need a text object answer syntaxerror outside one.
#include <gtest/gtest.h>

#include <string>

#include "pssrc/core/Interpreter.h"
#include "pssrc/core/Operator.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/gstate/GStateStack.h"

namespace {

// Each case builds its own PDFContext, so no paint or line setting left by one program reaches the
// next.
struct PDFContext {
    PSContext context;

    PDFContext() {
        PSObject theOps;
        // A dictionary made for 200 entries is filled with the operators marked kOpPDFDict and
        // then put on the dictionary stack. The order matters: begin comes last, so that a bare
        // name such as rg or cm in a program is found there, while setgray and other PostScript
        // names are still found below it.
        EXPECT_EQ(PSObject::newDict(context, 200, theOps), PSError::noerror);
        EXPECT_EQ(context.interpreter().defineOperators(theOps, kOpPDFDict), PSError::noerror);
        EXPECT_EQ(context.interpreter().begin(theOps), PSError::noerror);
    }
    // The result of runString is dropped, so a test sees a failure only through the printed text
    // or the state left behind.
    std::string run(const std::string& inProgram) {
        Interpreter& theInterp = context.interpreter();
        theInterp.beginJob();
        theInterp.runString(inProgram.c_str(), -1);
        return context.takeOutput();
    }
    // The current state is looked up at each call. Call it again after a program has run, since q,
    // Q or gsave may have made another state current.
    const DevGState& dev() { return *currentGState(context).dev; }
};

TEST(PDFStateOps, ColourOperatorsSetOnePaintState) {
    struct Case {
        const char* program;
        // Values left out of a row are 0, which is also the gray level expected of a paint the
        // program did not touch.
        double fill[4], stroke[4];
        ClrSpace fillSpace, strokeSpace;
    };
    const Case kCases[] = {
        {"0.5 0.25 1 rg", {0.5, 0.25, 1}, {0}, CS_DeviceRGB, CS_DeviceGray},
        {"0.5 0.25 1 RG", {0}, {0.5, 0.25, 1}, CS_DeviceGray, CS_DeviceRGB},
        {"0.5 g 0.75 G", {0.5}, {0.75}, CS_DeviceGray, CS_DeviceGray},
        {"0.1 0.2 0.3 0.4 k", {0.1, 0.2, 0.3, 0.4}, {0}, CS_DeviceCMYK, CS_DeviceGray},
        {"0.1 0.2 0.3 0.4 K 2 0 -1 rg", {1, 0, 0}, {0.1, 0.2, 0.3, 0.4}, CS_DeviceRGB, CS_DeviceCMYK},
        {"/DeviceRGB cs 0.5 0.5 0 sc /DeviceCMYK CS 0 0 0 1 SCN", {0.5, 0.5, 0}, {0, 0, 0, 1}, CS_DeviceRGB,
         CS_DeviceCMYK},
        {"0.5 0.25 1 rg 0.3 setgray", {0.3}, {0.3}, CS_DeviceGray, CS_DeviceGray},
    };
    // Two rows show more than which paint is set: 2 0 -1 rg must be stored as 1 0 0, each
    // component clamped to 0..1, and setgray after rg must change both paints.
    for (const Case& theCase : kCases) {
        SCOPED_TRACE(theCase.program);
        PDFContext thePDF;
        EXPECT_EQ(thePDF.run(theCase.program), "");
        const ClrComp& theFill = thePDF.dev().paint[DevGState::kFill].chain.colour;
        const ClrComp& theStroke = thePDF.dev().paint[DevGState::kStroke].chain.colour;
        EXPECT_EQ(theFill.whatSpace(), theCase.fillSpace);
        EXPECT_EQ(theStroke.whatSpace(), theCase.strokeSpace);
        // The loop stops at the number of components the stored colour has, so a gray paint
        // compares one value and the padding of the row is not looked at.
        for (int i = 0; i < theFill.ncomp(); ++i) EXPECT_FLOAT_EQ(theFill[i], theCase.fill[i]) << i;
        for (int i = 0; i < theStroke.ncomp(); ++i) EXPECT_FLOAT_EQ(theStroke[i], theCase.stroke[i]) << i;
    }
}

TEST(PDFStateOps, LineAndTextParameters) {
    struct Case {
        const char* program;
        const char* printed;
    };
    // Where the numbers come from: -3 w loses its sign; the failed 3 J leaves the cap at 0; the
    // failed Tm leaves its six operands, which count then prints; 6 7 Td under 2 0 0 3 4 5 moves x
    // to 6 x 2 + 4 = 16.
    const Case kCases[] = {
        {"0 i currentflat =", "0.55\n"},
        {"200 i currentflat =", "5.5\n"},
        {"-3 w currentlinewidth = 2 J currentlinecap = 1 j currentlinejoin = 0.5 M currentmiterlimit =",
         "3.0\n2\n1\n0.5\n"},
        {"{ 3 J } stopped = currentlinecap =", "true\n0\n"},
        {"[3] 1 d currentdash = length =", "1.0\n1\n"},
        {"q 5 w q 7 w Q currentlinewidth = Q currentlinewidth =", "5.0\n1.0\n"},
        {"initmatrix 2 0 0 2 10 10 cm matrix currentmatrix { cvi = } forall", "2\n0\n0\n2\n10\n10\n"},
        {"{ 1 0 0 1 0 0 Tm } stopped = count =", "true\n6\n"},
        {"{ cTm } stopped =", "true\n"},
        {"BT 2 0 0 3 4 5 Tm cTm { cvi = } forall 6 7 Td cTm 4 get = ET { cTm } stopped =",
         "2\n0\n0\n3\n4\n5\n16.0\ntrue\n"},
        {"{ /GS1 gs } stopped = $error /errorname get =", "true\nundefined\n"},
        {"{ /Perceptual ri } stopped =", "false\n"},
    };
    for (const Case& theCase : kCases) {
        PDFContext thePDF;
        EXPECT_EQ(thePDF.run(theCase.program), theCase.printed) << theCase.program;
    }
}

TEST(PDFStateOps, TextStateAndRenderingIntentAreStored) {
    PDFContext thePDF;
    thePDF.run("1 Tc 2 Tw 50 Tz 14 TL 3 Ts 1 Tr 9 Tr /Saturation ri");
    const DevGState& theDev = thePDF.dev();
    EXPECT_EQ(theDev.charSpacing, 1);
    EXPECT_EQ(theDev.wordSpacing, 2);
    // Tz takes a percentage and the state holds the factor: 50 is stored as 0.5.
    EXPECT_EQ(theDev.horizScaling, 0.5);
    EXPECT_EQ(theDev.leading, 14);
    EXPECT_EQ(theDev.textRise, 3);
    EXPECT_EQ(theDev.renderMode, 1) << "a mode outside 0..7 is ignored";
    EXPECT_EQ(theDev.renderingIntent, 2);
    thePDF.run("/Other ri");
    EXPECT_EQ(thePDF.dev().renderingIntent, 5) << "an unknown intent name";
}

}  // namespace
