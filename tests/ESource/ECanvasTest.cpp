// The shape, text, selection, colour-reduction and information calls of a canvas, through its engine.
#include "ESource/ECanvas.h"
#include "Graphics/LockedPixels.h"
#include "Graphics/OpenGLBinding.h"
#include "Operations/DrawGDIShape.h"
#include "Operations/DrawGLPoly.h"
#include "Operations/ReduceColors.h"
#include "Operations/Select.h"
#include "Utilities/Errors/ErrorList.h"
#include "Utilities/Params/Params.h"
#include "Utilities/Automation/VariantBytes.h"
#include "platform/com/BStr.h"
#include "platform/com/SafeArray.h"
#include "platform/com/Utf16.h"
#include "platform/com/Variant.h"
#include "tests/support/Oracles.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// An engine without an error list gives an empty string, so the text can be streamed into an
// assertion message whether or not the call failed.
std::string Failure(ECanvas& inCanvas) { return inCanvas.GetError() ? inCanvas.GetError()->GetText() : ""; }

// A white opaque-less canvas of the size, its pixels made.
void Make(ECanvas& ioCanvas, int32_t inWidth, int32_t inHeight, const char* inColor = "#FFFFFF") {
    // The colour and both sizes are set first because Erase then makes the pixels from them. An
    // ASSERT in this helper returns from Make alone, so the calling test carries on after the
    // failure is recorded.
    ASSERT_EQ(ioCanvas.SetColor(inColor), 0);
    ASSERT_EQ(ioCanvas.SetWidth(inWidth), 0);
    ASSERT_EQ(ioCanvas.SetHeight(inHeight), 0);
    ASSERT_EQ(ioCanvas.Erase(), 0);
}

// Every pixel as 0xAARRGGBB.
std::vector<uint32_t> Pixels(ECanvas& inCanvas) {
    // The result is row by row from the top, so the pixel at x, y is element y * width + x, which
    // is how the tests index it. If the bitmap cannot be locked the list is empty.
    Bitmap& b = inCanvas.GetBitmap();
    std::vector<uint32_t> theValues;
    LockedPixels p;
    if (!b.Lock(p)) return theValues;
    for (int32_t y = 0; y < p.rows; ++y)
        for (int32_t x = 0; x < p.width; ++x) {
            uint32_t v;
            // The copy avoids an unaligned or wrongly typed read. Stepping by rowBytes instead of
            // 4 * width skips any padding at a row's end. On a little-endian machine the bytes
            // blue, green, red, alpha read as 0xAARRGGBB.
            std::memcpy(&v, p.base + y * p.rowBytes + 4 * x, 4);
            theValues.push_back(v);
        }
    // The lock is released before returning, so a test can draw on the same canvas after taking
    // its pixels.
    b.Unlock();
    return theValues;
}

// Drops the top byte, which holds the selection, so that colours compare equal whatever is
// selected.
uint32_t Rgb(uint32_t inPixel) { return inPixel & 0xFFFFFF; }

// Turns the answer into text so that one string comparison checks both its type and its content: a
// string becomes UTF-8, a byte array becomes its length, and any other variant type becomes
// "nothing". The call must return 0 even for a kind it does not know.
std::string Info(ECanvas& inCanvas, const char* inKind) {
    platform::com::UniqueVariant theInfo;
    EXPECT_EQ(inCanvas.GetInfo(inKind, theInfo.get()), 0) << Failure(inCanvas);
    if (theInfo->vt == VT_BSTR) return platform::com::Utf16ToUtf8(platform::com::BStrView(theInfo->bstrVal));
    if (theInfo->vt == (VT_ARRAY | VT_UI1)) return std::to_string(theInfo->parray->rgsabound[0].cElements) + " bytes";
    return "nothing";
}

// Finds the smallest rectangle round the pixels that differ from the background, ignoring alpha.
// Right and bottom are exclusive: a single pixel at 5,2 gives 5,2,6,3.
IntRect InkBox(const std::vector<uint32_t>& inPixels, int32_t inWidth, uint32_t inBackground) {
    // These start values lose to the first pixel found in every min and max. With no ink they are
    // returned as they are, a rectangle whose left lies beyond its right.
    IntRect r{INT32_MAX, INT32_MAX, -1, -1};
    for (size_t i = 0; i < inPixels.size(); ++i)
        if (Rgb(inPixels[i]) != inBackground) {
            // The width must be that of the canvas the pixels came from. With width 200, index 405
            // is x = 5, y = 2.
            const int32_t x = int32_t(i % size_t(inWidth)), y = int32_t(i / size_t(inWidth));
            r = {std::min(r.left, x), std::min(r.top, y), std::max(r.right, x + 1), std::max(r.bottom, y + 1)};
        }
    return r;
}

// --- OpenGL ------------------------------------------------------------------------------------------

class OpenGLLibraries {
public:
    // Points the binding at the named libraries for the lifetime of this object. The binding's
    // state is global, so the destructor names the usual pair again, and a test that asks for a
    // missing library does not affect the ones after it.
    OpenGLLibraries(const char* inGLU, const char* inGL) { UseOpenGLLibraries(inGLU, inGL); }
    ~OpenGLLibraries() { UseOpenGLLibraries("libGLU.so.1", "libOSMesa.so.8"); }
};

TEST(CanvasOpenGLTest, TheBindingLoadsBothLibrariesOrNeither) {
    {
        OpenGLLibraries theLibraries("libGLU.so.1", "libOSMesa.so.8");
        // Before loading, the bound functions can still be called: glGetError answers 0 and
        // wglCreateContext answers null.
        EXPECT_EQ(mvgl::glGetError(), 0u) << "nothing is looked up before LoadOpenGL";
        EXPECT_EQ(wglCreateContext(), nullptr);
        EXPECT_EQ(LoadOpenGL(), 1);
        EXPECT_TRUE(IsGLULoaded() && IsOpenGLLoaded());
    }
    {
        OpenGLLibraries theLibraries("libNoSuchGLU.so.1", "libOSMesa.so.8");
        EXPECT_EQ(LoadOpenGL(), 0);
        EXPECT_FALSE(IsOpenGLLoaded()) << "GLU comes first";
    }
    {
        // The opposite case: GLU is found and OpenGL is not. Both flags must not be left half set,
        // so the GLU library that did load has to be given up.
        OpenGLLibraries theLibraries("libGLU.so.1", "libNoSuchOSMesa.so.8");
        EXPECT_EQ(LoadOpenGL(), 0);
        EXPECT_FALSE(IsGLULoaded()) << "GLU is freed again";
        // Null for GLU still lets the load succeed, so the OpenGL name is the one that matters
        // here. The failure just before must not be remembered.
        UseOpenGLLibraries(nullptr, "libOSMesa.so.8");
        EXPECT_EQ(LoadOpenGL(), 1) << "a later call tries both again";
    }
}

// Draws the shape on a fresh 120 x 90 white canvas.
std::vector<uint32_t> DrawOn(const char* inShape, const char* inParams) {
    // A new canvas for each call means that two results differ only through the shape and its
    // parameters. HalfCovered and the pixel indexes in the tests rely on the width of 120.
    ECanvas theCanvas;
    Make(theCanvas, 120, 90);
    std::string theRect;
    // EXPECT is used because an ASSERT cannot return from a function that has a result; the pixels
    // are returned even when drawing fails.
    EXPECT_EQ(theCanvas.DrawShape(inShape, inParams, theRect), 0) << Failure(theCanvas);
    return Pixels(theCanvas);
}

// Counts pixels that are neither of the two colours. With the background and the paint colour
// given, 0 means hard edges and a larger count means smoothed ones.
size_t Blended(const std::vector<uint32_t>& inPixels, uint32_t inA, uint32_t inB) {
    return size_t(std::count_if(inPixels.begin(), inPixels.end(),
                                [&](uint32_t v) { return Rgb(v) != inA && Rgb(v) != inB; }));
}

// Gives the bounding box of a red shape on white as if its edges were hard, so that a smoothed
// drawing can be compared with an unsmoothed one.
IntRect HalfCovered(const std::vector<uint32_t>& inPixels) {
    std::vector<uint32_t> theMask(inPixels.size());
    // Green falls from 255 on white to 0 on red, so it measures coverage. A pixel of 0xFF7F7F has
    // green 127 and counts as inside, while 0xFF8080 has 128 and does not.
    for (size_t i = 0; i < inPixels.size(); ++i) theMask[i] = (inPixels[i] >> 8 & 0xFF) < 128 ? 1 : 0;
    return InkBox(theMask, 120, 0);
}

TEST(CanvasOpenGLTest, OpenGLShapesAreSmoothAndKeepTheGDIGeometry) {
    for (const char* theShape : {"rectangle", "oval", "polygon", "roundrect"}) {
        // The string carries both a rect and points, so one set of parameters serves the polygon
        // and the shapes described by a rectangle.
        const std::string theParams = std::string("rect=10,10,110,80 points=10,80,60,5,110,70 paintcolor=#FF0000 op=paint");
        const std::vector<uint32_t> theGL = DrawOn(theShape, (theParams + " opengl=true").c_str());
        const std::vector<uint32_t> theGDI = DrawOn(theShape, theParams.c_str());
        // The GDI drawing is the baseline: having no blended pixels, it shows that those found in
        // the other drawing come from OpenGL's smoothing.
        EXPECT_EQ(Blended(theGDI, 0xFFFFFF, 0xFF0000), 0u) << theShape;
        EXPECT_GT(Blended(theGL, 0xFFFFFF, 0xFF0000), 20u) << theShape << ": edge pixels between the two colours";
        // The shape's geometry: the pixels at least half covered (half way from white to red).
        const IntRect a = HalfCovered(theGL), b = HalfCovered(theGDI);
        // One pixel of difference is allowed on each side, since the two routes may round an edge
        // differently.
        EXPECT_NEAR(a.left, b.left, 1) << theShape;
        EXPECT_NEAR(a.top, b.top, 1) << theShape;
        EXPECT_NEAR(a.right, b.right, 1) << theShape;
        EXPECT_NEAR(a.bottom, b.bottom, 1) << theShape;
        size_t theApart = 0;  // pixels red in one and white in the other
        // The bounding boxes could agree while the outlines differ inside them, so the pixels are
        // compared too. Blended pixels count for neither side, which leaves those where the two
        // drawings flatly contradict each other.
        for (size_t i = 0; i < theGL.size(); ++i)
            theApart += (Rgb(theGL[i]) == 0xFF0000 && Rgb(theGDI[i]) == 0xFFFFFF) ||
                        (Rgb(theGL[i]) == 0xFFFFFF && Rgb(theGDI[i]) == 0xFF0000);
        EXPECT_LT(theApart, 40u) << theShape;
    }
}

TEST(CanvasOpenGLTest, OutlinesTakeThePenAndTheSelectionStays) {
    ECanvas theCanvas;
    Make(theCanvas, 60, 60);
    // Selecting everything sets each alpha byte to 255, the value the loop at the end expects to
    // find after drawing.
    ASSERT_EQ(theCanvas.Select("all", ""), 0);
    std::string theRect;
    ASSERT_EQ(theCanvas.DrawShape("rect", "rect=10,10,50,50 pencolor=#0000FF pensize=6 op=draw opengl=true", theRect), 0)
        << Failure(theCanvas);
    const std::vector<uint32_t> p = Pixels(theCanvas);
    EXPECT_GT(p[13 * 60 + 30] & 0xFF, 0xF0u) << "the outline runs along L + 3";
    // White also has a blue byte of 0xFF, so the check above would pass on an untouched canvas.
    // The low red byte is what shows that the blue line was drawn.
    EXPECT_LT(p[13 * 60 + 30] >> 16 & 0xFF, 0x10u);
    EXPECT_EQ(Rgb(p[30 * 60 + 30]), 0xFFFFFFu) << "the inside is left alone";
    EXPECT_EQ(Rgb(p[5 * 60 + 5]), 0xFFFFFFu);
    // ASSERT stops at the first wrong pixel, where EXPECT could report 3600 failures.
    for (uint32_t v : p) ASSERT_EQ(v >> 24, 255u) << "the alpha channel (the selection) is kept";
}

// The shapes a thread draws share its OpenGL context: what one leaves in it (another picture size, an
// outline's pen and blending) does not reach the next, and another thread draws alike with its own.
TEST(CanvasOpenGLTest, ShapesSharingTheThreadsContextDrawAsIfAlone) {
    const char* kOval = "rect=10,10,110,80 paintcolor=#FF0000 op=paint opengl=true";
    // Taken before anything else in this test is drawn, this is the reference for both later
    // ovals.
    const std::vector<uint32_t> theFirst = DrawOn("oval", kOval);
    ECanvas theOther;
    Make(theOther, 60, 45);
    std::string theRect;
    // This drawing differs from the oval in picture size, shape, pen and operation, so settings
    // left behind in the context would show in the next oval.
    ASSERT_EQ(theOther.DrawShape("roundrect", "rect=5,5,55,40 pencolor=#0000FF pensize=7 op=draw opengl=true", theRect), 0)
        << Failure(theOther);
    EXPECT_EQ(DrawOn("oval", kOval), theFirst);
    std::vector<uint32_t> theThreads;
    // Joining at once means the thread has finished writing theThreads before it is compared, and
    // no two threads draw at the same time.
    std::thread([&] { theThreads = DrawOn("oval", kOval); }).join();
    EXPECT_EQ(theThreads, theFirst);
}

TEST(CanvasOpenGLTest, WithoutOpenGLTheGDIRouteDrawsAndTheReasonIsLogged) {
    mvtest::TempDir theDir;
    // The log path has to be in the environment before the shape is drawn, because the message is
    // looked for in that file afterwards.
    mvtest::ScopedEnv theLog("MORVELLAN_EVENTLOG", (theDir / "events.log").string());
    OpenGLLibraries theLibraries("libGLU.so.1", "libNoSuchOSMesa.so.8");
    // DrawOn also expects DrawShape to return 0, so the missing library must not make the call
    // fail. The pixel checked next is 60,45, the middle of the oval.
    const std::vector<uint32_t> p =
        DrawOn("oval", "rect=10,10,110,80 paintcolor=#FF0000 op=paint opengl=true");
    EXPECT_EQ(Rgb(p[45 * 120 + 60]), 0xFF0000u);
    EXPECT_EQ(Blended(p, 0xFFFFFF, 0xFF0000), 0u) << "GDI draws without smoothing";
    std::ifstream theFile(theDir / "events.log");
    std::stringstream theEvents;
    theEvents << theFile.rdbuf();
    EXPECT_NE(theEvents.str().find("Unable to initialise OpenGL."), std::string::npos) << theEvents.str();

    // The OpenGL operation itself fails with the message and leaves the canvas alone.
    ECanvas theCanvas;
    Make(theCanvas, 20, 20);
    const std::vector<uint32_t> theBefore = Pixels(theCanvas);
    DrawGLPoly theOperation;
    theOperation.SetShape(ShapeType::kRectangle);
    theOperation.SetRect("2,2,18,18");
    // Running the operation directly on the bitmap goes round DrawShape and its change to GDI, so
    // here the missing library is an error, found in the operation's own list and not in the
    // canvas's.
    theOperation.Run(theCanvas.GetBitmap(), nullptr, Operation::CanvasLine::Omit);
    ASSERT_TRUE(theOperation.GetError()->HasErrors());
    EXPECT_NE(std::string(theOperation.GetError()->GetText()).find("Unable to initialise OpenGL."), std::string::npos);
    EXPECT_EQ(Pixels(theCanvas), theBefore);
}

// --- Shapes and text -------------------------------------------------------------------------------

TEST(CanvasShapesTest, APenKeepsItsStrokeInsideTheShapeRectangle) {
    ECanvas theCanvas;
    Make(theCanvas, 100, 100);
    std::string theRect;
    // The pen is 4 wide and the rectangle is the whole canvas. A stroke centred on the edge would
    // lose half its width outside; moved inwards, it covers rows 0 to 3 and leaves row 4 white.
    ASSERT_EQ(theCanvas.DrawShape("rect", "rect=0,0,100,100 pensize=4 pencolor=#000000 op=draw", theRect), 0)
        << Failure(theCanvas);
    EXPECT_EQ(theRect, "0,0,100,100");
    const std::vector<uint32_t> p = Pixels(theCanvas);
    EXPECT_EQ(Rgb(p[0 * 100 + 50]), 0u) << "the stroke reaches the edge";
    EXPECT_EQ(Rgb(p[50 * 100 + 98]), 0u) << "and runs within one pixel of the far edge";
    EXPECT_EQ(Rgb(p[98 * 100 + 50]), 0u);
    EXPECT_EQ(Rgb(p[4 * 100 + 50]), 0xFFFFFFu) << "four pixels wide";
    EXPECT_EQ(Rgb(p[3 * 100 + 50]), 0u);
    // The corner pixel lies outside the rounded join, so it keeps the background although both
    // edges next to it are black.
    EXPECT_EQ(Rgb(p[0]), 0xFFFFFFu) << "a wide pen's joins are round";
}

TEST(CanvasShapesTest, PatternsPaintButDoNotDraw) {
    ECanvas theCanvas;
    Make(theCanvas, 40, 40);
    ECanvas thePattern;
    Make(thePattern, 4, 4, "#00FF00");
    uint32_t theHandle = 0;
    // The pattern is passed as a bitmap handle taken from a second canvas, which stays in scope
    // until both shapes have been tried.
    ASSERT_EQ(thePattern.GetHBITMAP(theHandle), 0);
    ASSERT_EQ(theCanvas.SetPattern(theHandle), 0);
    std::string theRect;
    // No paint colour is named, so green in the middle can come from the pattern alone. A pen size
    // of 0 keeps the outline, which may not use a pattern, out of this call.
    ASSERT_EQ(theCanvas.DrawShape("rect", "rect=5,5,35,35 pensize=0 op=paint", theRect), 0) << Failure(theCanvas);
    EXPECT_EQ(Rgb(Pixels(theCanvas)[20 * 40 + 20]), 0x00FF00u);
    EXPECT_EQ(theCanvas.DrawShape("rect", "rect=5,5,35,35 pencolor=pattern", theRect), 1);
    EXPECT_NE(Failure(theCanvas).find("You can paint using patterns but you cannot draw using them."), std::string::npos);
}

// The engine that draws the shape runs as every operation on a canvas does, with the canvas line: a
// failure shows the canvas in the engine's context as well as in the shape operation's.
TEST(CanvasShapesTest, TheShapeEngineRecordsTheCanvasItRanOn) {
    ECanvas theCanvas;
    Make(theCanvas, 40, 30);
    std::string theRect;
    ASSERT_EQ(theCanvas.DrawShape("rect", "rect=5,5,35,25 pencolor=pattern", theRect), 1);
    const std::string theText = Failure(theCanvas);
    // The text stops before the buffer's value, which is not predictable. The size and depth are
    // enough to recognise this canvas.
    const std::string theCanvasLine = "Canvas={Width=40 Height=30 Depth=32 Buffer=";
    const size_t theFirst = theText.find(theCanvasLine);
    ASSERT_NE(theFirst, std::string::npos) << theText;
    // Searching from one character past the first match finds a second, separate occurrence. One
    // occurrence alone would mean that only one of the two contexts recorded the canvas.
    EXPECT_NE(theText.find(theCanvasLine, theFirst + 1), std::string::npos) << theText;
}

TEST(CanvasShapesTest, TextAreaMeasuresWithoutPaintingAndTextLengthCountsWhatFits) {
    ECanvas theCanvas;
    Make(theCanvas, 200, 100);
    const std::vector<uint32_t> theBefore = Pixels(theCanvas);
    const std::u16string theText = u"the quick brown fox jumps over the lazy dog again and again";
    platform::com::UniqueVariant w, h, lh;
    std::string theArea;
    ASSERT_EQ(theCanvas.TextArea(theText, "rect=0,0,120,100 textfont=\"DejaVu Sans\" textsize=10", w.get(), h.get(),
                                 lh.get(), theArea),
              0)
        << Failure(theCanvas);
    EXPECT_EQ(Pixels(theCanvas), theBefore);
    // A height above one line's shows that the text wrapped within the 120 pixels, and the
    // remainder of 0 shows that the height is a whole number of lines.
    EXPECT_GT(h->lVal, lh->lVal);
    EXPECT_EQ(h->lVal % lh->lVal, 0);
    EXPECT_LE(w->lVal, 120);
    EXPECT_EQ(theArea, std::to_string(w->lVal) + "," + std::to_string(h->lVal) + "," + std::to_string(lh->lVal));

    // Two lines' room: TextLength counts what the first two lines hold, on an empty canvas too.
    ECanvas theEmpty;
    platform::com::UniqueVariant theLength;
    int32_t theCount = 0;
    // The height is two and a half lines, so rounding cannot cost the second line and a third does
    // not fit. With a line height of 16 it is 2 * 16 + 8 = 40.
    const std::string theTwoLines = "rect=0,0,120," + std::to_string(2 * lh->lVal + lh->lVal / 2) +
                                    " textfont=\"DejaVu Sans\" textsize=10";
    ASSERT_EQ(theEmpty.TextLength(theText, theTwoLines, theLength.get(), theCount), 0) << Failure(theEmpty);
    EXPECT_GT(theCount, 10);
    EXPECT_LT(theCount, int32_t(theText.size()));
    EXPECT_EQ(theLength->lVal, theCount);
    // Starting from -1 shows that GetWidth really wrote the 0.
    int32_t theWidth = -1;
    EXPECT_EQ(theEmpty.GetWidth(theWidth), 0);
    EXPECT_EQ(theWidth, 0) << "measured on a scratch bitmap";
}

TEST(CanvasShapesTest, TextRunsAlongThePointsAndStopsWhenTheCurveEnds) {
    ECanvas theCanvas;
    Make(theCanvas, 200, 120);
    platform::com::UniqueVariant theLength;
    int32_t theCount = 0;
    const std::u16string theText = u"Along a curve through the points";
    ASSERT_EQ(theCanvas.TextLength(theText, "points=10,100,60,20,140,20,190,100 textsize=12", theLength.get(), theCount), 0)
        << Failure(theCanvas);
    EXPECT_EQ(theCount, int32_t(theText.size())) << "the closed curve is long enough";
    // The two points are just 20 pixels apart, too short for the whole text. The count must still
    // be above 0, so running out of curve ends the text without failing the call.
    ASSERT_EQ(theCanvas.TextLength(theText, "points=10,50,30,50 textsize=12", theLength.get(), theCount), 0);
    EXPECT_GT(theCount, 0);
    EXPECT_LT(theCount, int32_t(theText.size())) << "a short curve holds only some";
    // A single point makes no curve. The call must still succeed; how many characters it counts is
    // left open.
    ASSERT_EQ(theCanvas.TextLength(theText, "points=10,50 textsize=12", theLength.get(), theCount), 0);
    std::string theRect;
    ASSERT_EQ(theCanvas.DrawText(theText, "points=10,100,60,20,140,20,190,100 textsize=12 valign=middle", theRect), 0)
        << Failure(theCanvas);
    const IntRect theInk = InkBox(Pixels(theCanvas), 200, 0xFFFFFF);
    // The points run from y = 100 up to y = 20 and back. Ink above 40 and below 80 shows that the
    // text follows them and does not sit on one straight line.
    EXPECT_LT(theInk.top, 40);
    EXPECT_GT(theInk.bottom, 80);
}

TEST(CanvasShapesTest, TextOnPathEscapements) {
    struct Case {
        double dx, dy;
        bool forward;
        int32_t escapement;
    };
    // Angles are in tenths of a degree, anticlockwise, with y growing downwards, so 0,-10 points
    // up at 90 degrees. Directions along an axis give one more than the exact value, 901 for 900,
    // and the diagonals do not. Backward text is turned by 1800 and kept below 3600: 3150 + 1800 -
    // 3600 = 1350.
    for (const Case& c : {Case{10, 0, true, 1}, Case{0, -10, true, 901}, Case{0, 10, true, 2701},
                          Case{0, -10, false, 2701}, Case{-10, 0, true, 1801}, Case{10, -10, true, 450},
                          Case{10, 10, false, 3150 + 1800 - 3600}}) {
        double theAngle;
        EXPECT_EQ(TextOnPathEscapement(c.dx, c.dy, c.forward, theAngle), c.escapement) << c.dx << "," << c.dy;
    }
}

TEST(CanvasShapesTest, OverlongTextsAndFontListsAreRefused) {
    ECanvas theCanvas;
    Make(theCanvas, 20, 20);
    std::string theRect;
    // One character over the limit, the shortest text that must be refused.
    EXPECT_EQ(theCanvas.DrawText(std::u16string(DrawGDIShape::kMaxTextLength + 1, u'x'), "", theRect), 1);
    EXPECT_NE(Failure(theCanvas).find("longer than"), std::string::npos);
    EXPECT_EQ(theCanvas.DrawText(u"x", "textfont=" + std::string(300, 'a'), theRect), 1);
    std::string thePoints = "points=";
    // Builds 1100 points, 2200 numbers in all. For this list and for the font name the return
    // value alone is checked.
    for (int i = 0; i < 1100; ++i) thePoints += "1,1,";
    EXPECT_EQ(theCanvas.DrawShape("polygon", thePoints, theRect), 1);
}

// --- Selection -------------------------------------------------------------------------------------

TEST(CanvasSelectTest, TypesAndModesCombineIntoTheAlphaChannel) {
    ECanvas theCanvas;
    ASSERT_EQ(theCanvas.Select("all", ""), 0) << Failure(theCanvas);
    int32_t w = 0, h = 0;
    theCanvas.GetWidth(w), theCanvas.GetHeight(h);
    EXPECT_EQ(w, 256) << "an empty canvas becomes 256 x 256";
    EXPECT_EQ(Info(theCanvas, "selectionrect"), "0,0,256,256");
    ASSERT_EQ(theCanvas.Select("none", ""), 0);
    EXPECT_EQ(Info(theCanvas, "selectionrect"), "0,0,0,0");

    ECanvas c;
    Make(c, 10, 10, "#FF0000");
    std::string theRect;
    ASSERT_EQ(c.DrawShape("rect", "rect=2,3,5,7 paintcolor=#0000FF pensize=0 op=paint", theRect), 0);
    // The rectangle holds exactly the key colour, yet tolerance 0 does not match it. The opposite
    // selection with the same values therefore takes the whole canvas.
    ASSERT_EQ(c.Select("color", "keycolor=#0000FF tolerance=0"), 0);
    EXPECT_EQ(Info(c, "selectionrect"), "0,0,0,0") << "tolerance 0 selects nothing";
    ASSERT_EQ(c.Select("notcolor", "keycolor=#0000FF tolerance=0"), 0);
    EXPECT_EQ(Info(c, "selectionrect"), "0,0,10,10");
    // The key colour is read from pixel 3,4, inside the blue rectangle. The fill covers columns 2
    // to 3 and rows 3 to 5, which gives 2,3,4,6 with exclusive far edges.
    ASSERT_EQ(c.Select("color", "keylocation=3,4 tolerance=10"), 0);
    EXPECT_EQ(Info(c, "selectionrect"), "2,3,4,6") << "the blue rectangle (its far edges left out)";

    // The "over" modes wrap at 256: 0 - 255 becomes 1, and 200 + 100 = 300 becomes 44. The pinned
    // sum 100 + 100 = 200 stops at the last argument, 127. Subtracting 100 from 10 gives 0, the
    // minimum of 10 and 100 is 10, and copy gives the second argument.
    EXPECT_EQ(Select::Combine(0, 255, CombineMode::kSubOver, 0), 1);
    EXPECT_EQ(Select::Combine(100, 100, CombineMode::kAddPin, 127), 127);
    EXPECT_EQ(Select::Combine(200, 100, CombineMode::kAddOver, 0), 44);
    EXPECT_EQ(Select::Combine(10, 100, CombineMode::kSubMin, 0), 0);
    EXPECT_EQ(Select::Combine(10, 100, CombineMode::kAddMin, 0), 10);
    EXPECT_EQ(Select::Combine(10, 100, CombineMode::kCopy, 0), 100);
    // Some pixels are still fully selected from the step before. The pin must bring the result
    // down to 127 or less for them as well.
    ASSERT_EQ(c.Select("all", "mode=addpin modecolor=50,0,0"), 0);
    for (uint32_t v : Pixels(c)) ASSERT_LE(v >> 24, 127u);
}

TEST(CanvasSelectTest, ASelectionConfinesLaterDrawingInTransparentMode) {
    ECanvas c;
    Make(c, 40, 40);
    // Clearing the selection first means that the alpha left by Select below comes from the colour
    // match alone.
    ASSERT_EQ(c.Select("none", ""), 0);
    std::string theRect;
    ASSERT_EQ(c.DrawShape("rect", "rect=0,0,20,40 paintcolor=#000000 pensize=0 op=paint", theRect), 0);
    ASSERT_EQ(c.Select("color", "keycolor=#000000 tolerance=5"), 0);
    // The rectangle covers the whole canvas, so white that remains on the right is due to the
    // selection and not to the shape's size.
    ASSERT_EQ(c.DrawShape("rect", "rect=0,0,40,40 paintcolor=#FF0000 pensize=0 op=paint mode=transparent", theRect), 0)
        << Failure(c);
    std::string theText;
    ASSERT_EQ(c.DrawText(u"MMMM", "rect=0,10,40,40 textsize=20 textcolor=#0000FF mode=transparent", theText), 0);
    const std::vector<uint32_t> p = Pixels(c);
    // Row 5 lies above the text's rectangle, which starts at y = 10, so the blue letters cannot
    // hide the red here.
    EXPECT_EQ(Rgb(p[5 * 40 + 5]), 0xFF0000u) << "inside the selection";
    EXPECT_EQ(Rgb(p[5 * 40 + 30]), 0xFFFFFFu) << "outside it nothing changes";
    // The text's rectangle reaches across the right half too, so this loop checks the text as well
    // as the shape. It starts at column 21, leaving out the column at the border of the selection.
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 21; x < 40; ++x) ASSERT_EQ(Rgb(p[size_t(y * 40 + x)]), 0xFFFFFFu) << x << "," << y;
}

// --- Information and colour reduction ----------------------------------------------------------------

VARIANT Text(const char* inText) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = platform::com::AllocBStrUtf8(inText);
    return v;
}


TEST(CanvasInfoTest, SelectionRectanglesAndPalettes) {
    ECanvas c;
    Make(c, 200, 100);
    ASSERT_EQ(c.Select("all", ""), 0);
    EXPECT_EQ(Info(c, "selectionrect"), "0,0,200,100");
    ASSERT_EQ(c.Select("none", ""), 0);
    // The same kind in other letter case gives the same answer, so kinds are matched without
    // regard to case.
    EXPECT_EQ(Info(c, "SelectionRect"), "0,0,0,0");
    std::string theRect;
    ASSERT_EQ(c.DrawShape("rect", "rect=5,7,7,9 paintcolor=#000000 pensize=0 op=paint", theRect), 0);  // GDI fills one less
    ASSERT_EQ(c.Select("color", "keycolor=#000000 tolerance=1"), 0);
    EXPECT_EQ(Info(c, "selectionrect"), "5,7,6,8");
    // A 32-bit canvas has no colour table, which is reported as an empty array and not as a
    // missing value.
    EXPECT_EQ(Info(c, "palette"), "0 bytes");
    EXPECT_EQ(Info(c, "something"), "nothing");
    platform::com::UniqueVariant thePalette;
    *thePalette.get() = Text("adaptive");
    ASSERT_EQ(c.ReduceColors(*thePalette.get(), 256, true), 0) << Failure(c);
    // 256 entries of 3 bytes each make 768.
    EXPECT_EQ(Info(c, "PALETTE"), "768 bytes");
    EXPECT_EQ(Info(c, "selectionrect"), "0,0,200,100") << "not 32-bit: the whole canvas";
}

// The palette entries the canvas's colour table holds, as 0xRRGGBB.
std::vector<uint32_t> Table(ECanvas& inCanvas) {
    // The array has room for the largest table, 256 entries. Only the n entries reported as
    // present are copied.
    Bitmap::RGBQUAD t[256];
    const int32_t n = inCanvas.GetBitmap().GetColorTable(t);
    std::vector<uint32_t> theTable;
    for (int32_t i = 0; i < n; ++i) theTable.push_back(uint32_t(t[i].rgbRed) << 16 | t[i].rgbGreen << 8 | t[i].rgbBlue);
    return theTable;
}

// Draws overlapping shapes and text in several colours, so that a reduction has something to
// reduce. The results of the drawing calls are not checked here.
void Photo(ECanvas& ioCanvas) {
    Make(ioCanvas, 64, 48);
    std::string r;
    ioCanvas.DrawShape("oval", "rect=0,0,40,40 paintcolor=#C03020 pencolor=#203080 pensize=3", r);
    ioCanvas.DrawShape("rect", "rect=30,10,64,48 paintcolor=#40C060 pensize=0", r);
    ioCanvas.DrawText(u"Hi", "rect=5,20,60,48 textsize=18 textcolor=#F0E020", r);
}

TEST(CanvasReduceColorsTest, PalettesOfEachKind) {
    {
        ECanvas c;
        Photo(c);
        platform::com::UniqueVariant thePalette;
        *thePalette.get() = Text("websafe");
        ASSERT_EQ(c.ReduceColors(*thePalette.get(), 256, false), 0) << Failure(c);
        const std::vector<uint32_t> t = Table(c);
        ASSERT_EQ(t.size(), 256u);
        // The web palette has 6 levels for each of 3 channels, 6 * 6 * 6 = 216 different colours.
        // The other 40 entries repeat the first one, so they add no colour.
        EXPECT_EQ(std::set<uint32_t>(t.begin(), t.begin() + 216).size(), 216u);
        for (size_t i = 216; i < 256; ++i) EXPECT_EQ(t[i], t[0]);
    }
    {
        ECanvas c;
        Photo(c);
        platform::com::UniqueVariant thePalette;
        *thePalette.get() = Text("adaptive;#FF0000;#0000FF");
        ASSERT_EQ(c.ReduceColors(*thePalette.get(), 16, true), 0) << Failure(c);
        const std::vector<uint32_t> t = Table(c);
        // The fixed colours take the last places of the 16 asked for, in the order given, which
        // leaves entries 0 to 13 to the adaptive choice. From entry 16 on, the table is filled
        // with the first colour.
        EXPECT_EQ(t[14], 0xFF0000u);
        EXPECT_EQ(t[15], 0x0000FFu);
        EXPECT_EQ(t[16], t[0]);
    }
    // The length decides the entry size: 12 bytes make 4 entries of 3, 16 bytes make 4 entries of
    // 4, and 10 bytes make 3 entries of 3 with one byte left over.
    for (auto [theBytes, theEntries] : {std::pair{12, 4}, std::pair{16, 4}, std::pair{10, 3}}) {
        ECanvas c;
        Photo(c);
        std::vector<uint8_t> theData(static_cast<size_t>(theBytes));
        // Neighbouring bytes differ, so reading with the wrong entry size gives a wrong colour.
        // Values wrap at 256: byte 13 is 260 - 256 = 4.
        for (int i = 0; i < theBytes; ++i) theData[size_t(i)] = uint8_t(i * 20);
        platform::com::UniqueVariant thePalette;
        ASSERT_EQ(PtrToVARIANT(theData.data(), theData.size(), thePalette.get()), S_OK);
        ASSERT_EQ(c.ReduceColors(*thePalette.get(), 256, false), 0) << Failure(c);
        const std::vector<uint32_t> t = Table(c);
        const int theSize = theBytes / theEntries;
        // Checks the last entry, where a wrong entry size shows most. For 16 bytes it starts at
        // byte 12 and is 240, 4, 24, or 0xF00418; a fourth byte is not part of the colour.
        EXPECT_EQ(t[size_t(theEntries - 1)], uint32_t(theData[size_t((theEntries - 1) * theSize)]) << 16 |
                                                 uint32_t(theData[size_t((theEntries - 1) * theSize + 1)]) << 8 |
                                                 theData[size_t((theEntries - 1) * theSize + 2)]);
        EXPECT_EQ(t[size_t(theEntries)], t[0]) << theBytes;
    }
    {
        ECanvas c;
        Photo(c);
        platform::com::UniqueVariant thePalette;
        *thePalette.get() = Text("black&white");
        ASSERT_EQ(c.ReduceColors(*thePalette.get(), 256, false), 0) << Failure(c);
        int32_t theDepth = 0;
        c.GetBitDepth(theDepth);
        EXPECT_EQ(theDepth, 32) << "gray without dithering works in place";
        // Two gray levels are 0 and 128, so even pure white ends as 0x808080 and not as 0xFFFFFF.
        for (uint32_t v : Pixels(c)) ASSERT_TRUE(Rgb(v) == 0 || Rgb(v) == 0x808080) << std::hex << v;
        EXPECT_EQ(ReduceColors::GrayLevel(255, 255, 255, 2), 128);
    }
    ECanvas theEmpty;
    // The canvas has no pixels and the palette variant is empty, and the call still returns 0.
    EXPECT_EQ(theEmpty.ReduceColors(platform::com::UniqueVariant().release(), 16, true), 0) << "nothing to reduce";
}

TEST(CanvasReduceColorsTest, ImageMagickReadsOnlyThePaletteColours) {
    MV_REQUIRE_ORACLES(mvtest::kConvert);
    for (const char* theKind : {"websafe", "adaptive", "grayscale"}) {
        ECanvas c;
        Photo(c);
        platform::com::UniqueVariant thePalette;
        *thePalette.get() = Text(theKind);
        ASSERT_EQ(c.ReduceColors(*thePalette.get(), 16, true), 0) << Failure(c);
        // The table read from the canvas is the reference. It is taken before saving, so the check
        // below compares the file with what the engine held in memory.
        const std::vector<uint32_t> t = Table(c);
        const std::set<uint32_t> theAllowed(t.begin(), t.end());
        EXPECT_EQ(Info(c, "palette"), "768 bytes");
        mvtest::TempDir theDir;
        ASSERT_EQ(c.SaveAs((theDir / "reduced.png").string(), ""), 0) << Failure(c);
        // The convert program reduces the picture to one pixel per distinct colour and prints each
        // as a line of text, so the number of lines is the number of colours.
        const mvtest::ProgramRun theRun = mvtest::RunProgram(
            mvtest::kConvert, {(theDir / "reduced.png").string(), "-unique-colors", "-depth", "8", "txt:-"}, theDir.path());
        ASSERT_EQ(theRun.exitCode, 0) << theRun.err;
        std::istringstream theLines(theRun.out);
        std::string theLine;
        int theColors = 0;
        while (std::getline(theLines, theLine)) {
            const size_t theHash = theLine.find('#');
            // The header line starts with '#' and is skipped, as are lines without a colour. The
            // test for npos must come before the substr below, which starts one past the '#'.
            if (theLine.empty() || theLine[0] == '#' || theHash == std::string::npos) continue;
            const uint32_t theColor = uint32_t(std::stoul(theLine.substr(theHash + 1, 6), nullptr, 16));
            EXPECT_TRUE(theAllowed.count(theColor)) << theKind << ": " << theLine;
            ++theColors;
        }
        // At least two colours are needed, since a blank picture in a palette colour would pass
        // the check above.
        EXPECT_GT(theColors, 1) << theKind;
        // The web palette keeps its full 216 colours although 16 were asked for; the other two
        // kinds stay within the 16.
        EXPECT_LE(theColors, std::string(theKind) == "websafe" ? 216 : 16) << theKind;
    }
}

}  // namespace
