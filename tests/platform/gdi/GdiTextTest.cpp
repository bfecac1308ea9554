// Fonts and text of the drawing layer: extents and metrics against FreeType's own for the same font
// file, alignment, escapement, glyph outlines in paths and DrawTextEx's layout.
#include "platform/gdi/Gdi.h"
#include "platform/gdi/GdiDraw.h"
#include "tests/platform/gdi/GdiTestDib.h"

#include "tests/support/FreeTypeReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

using namespace gditest;

namespace {

constexpr uint32_t kWhite = 0x00FFFFFF;
constexpr int32_t kEm = 20;

// A white canvas with the test font selected. The escapement is in tenths of a degree,
// counter-clockwise.
struct TextCanvas {
    TestDib dib{32, 200, 100};
    HFONT font;
    explicit TextCanvas(int32_t inEscapement = 0, int32_t inWeight = FW_NORMAL) {
        dib.Fill(kWhite);
        LOGFONT lf;
        // A negative height gives the size of the em, without internal leading. The FreeType
        // reference is opened with the same kEm, so the two can be compared pixel for pixel.
        lf.lfHeight = -kEm;
        lf.lfEscapement = inEscapement;
        lf.lfWeight = inWeight;
        std::strcpy(lf.lfFaceName, "DejaVu Sans");
        font = CreateFontIndirect(lf);
        EXPECT_TRUE(font);
        SelectObject(dib.dc(), font);
        SetBkMode(dib.dc(), TRANSPARENT);
    }
    ~TextCanvas() {
        // The stock font replaces ours before the deletion. The DC still exists at this point,
        // because the member dib is destroyed only after this body has run.
        SelectObject(dib.dc(), GetStockObject(SYSTEM_FONT));
        DeleteObject(font);
    }
    // The box of the pixels that differ from white: left, top, right, bottom (exclusive); all 0 for none.
    RECT Ink() const {
        // Starts inside out, so the first inked pixel sets all four sides. If right is still -1 at
        // the end, nothing was painted, and callers see a right edge of 0.
        RECT r{INT32_MAX, INT32_MAX, -1, -1};
        for (int32_t y = 0; y < 100; ++y)
            for (int32_t x = 0; x < 200; ++x)
                if ((dib.Get(x, y) & 0xFFFFFF) != kWhite)
                    r = {std::min(r.left, x), std::min(r.top, y), std::max(r.right, x + 1), std::max(r.bottom, y + 1)};
        return r.right < 0 ? RECT{} : r;
    }
};

TEST(GdiTextTest, ExtentsAndMetricsAgreeWithFreeType) {
    const std::string theFile = mvtest::FontFile("DejaVu Sans");
    ASSERT_FALSE(theFile.empty());
    mvtest::FreeTypeReference theReference(theFile, kEm);
    ASSERT_TRUE(theReference.Valid());
    TextCanvas c;
    char theFace[64];
    ASSERT_GT(GetTextFace(c.dib.dc(), 64, theFace), 0);
    EXPECT_STREQ(theFace, "DejaVu Sans");
    for (std::u16string theText : {u"Hamburgefonstiv", u"WAVE to. 123", u"iiii llll"}) {
        SIZE theSize;
        ASSERT_TRUE(GetTextExtentPoint32(c.dib.dc(), theText.data(), int32_t(theText.size()), theSize));
        // Narrowing to char for the message is harmless, as the texts are plain ASCII.
        EXPECT_EQ(theSize.cx, theReference.Advance(theText)) << std::string(theText.begin(), theText.end());
    }
    int32_t theWidths[3];
    ASSERT_TRUE(GetCharWidth32(c.dib.dc(), 'a', 'c', theWidths));
    // The range 'a' to 'c' is inclusive and fills three widths, so index 1 belongs to 'b'.
    EXPECT_EQ(theWidths[1], theReference.Advance(u'b'));

    TEXTMETRIC tm;
    ASSERT_TRUE(GetTextMetrics(c.dib.dc(), tm));
    EXPECT_EQ(tm.tmAscent, theReference.Ascent());
    EXPECT_EQ(tm.tmDescent, theReference.Descent());
    EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
    // Internal leading is what the cell has beyond the em, so a cell of 24 with an em of 20 would
    // give 4.
    EXPECT_EQ(tm.tmInternalLeading, tm.tmHeight - kEm);
    EXPECT_EQ(tm.tmAveCharWidth, theReference.Advance(u'x'));

    // A positive height asks for the cell: the same font again.
    LOGFONT theCell;
    // Asking for the measured cell height has to lead back to the same em, and so to the same
    // tmHeight.
    theCell.lfHeight = tm.tmHeight;
    std::strcpy(theCell.lfFaceName, "DejaVu Sans");
    HFONT theFont = CreateFontIndirect(theCell);
    HGDIOBJ theOld = SelectObject(c.dib.dc(), theFont);
    TEXTMETRIC tm2;
    ASSERT_TRUE(GetTextMetrics(c.dib.dc(), tm2));
    EXPECT_EQ(tm2.tmHeight, tm.tmHeight);
    // theFont leaves the DC before it is deleted, and the canvas gets its own font back for its
    // destructor.
    SelectObject(c.dib.dc(), theOld);
    DeleteObject(theFont);
}

TEST(GdiTextTest, TextSitsInItsCellByTheAlignment) {
    const std::u16string theText = u"Hxg";
    TextCanvas c;
    SIZE theSize;
    ASSERT_TRUE(GetTextExtentPoint32(c.dib.dc(), theText.data(), 3, theSize));
    ASSERT_TRUE(TextOut(c.dib.dc(), 20, 10, theText.data(), 3));
    RECT theInk = c.Ink();
    EXPECT_GE(theInk.left, 20);
    // The extent is a sum of advances, not of ink. The extra pixel allows for an edge that reaches
    // slightly past it.
    EXPECT_LE(theInk.right, 20 + theSize.cx + 1);
    EXPECT_GE(theInk.top, 10);
    EXPECT_LE(theInk.bottom, 10 + theSize.cy);
    // Guards against an empty or tiny result, which the bounds above would not catch on their own.
    EXPECT_GT(theInk.bottom - theInk.top, kEm / 2);
    bool theGray = false;  // anti-aliased edges
    // One channel is enough: a value strictly between 0x10 and 0xF0 is neither solid black nor the
    // white ground, so a single such pixel proves smoothing.
    for (int32_t y = theInk.top; y < theInk.bottom; ++y)
        for (int32_t x = theInk.left; x < theInk.right; ++x)
            if (uint32_t v = c.dib.Get(x, y) & 0xFF; v > 0x10 && v < 0xF0) theGray = true;
    EXPECT_TRUE(theGray);

    c.dib.Fill(kWhite);
    // From here the point passed to TextOut is the right end of the text on its baseline, no
    // longer the top left corner of the cell.
    SetTextAlign(c.dib.dc(), TA_RIGHT | TA_BASELINE);
    ASSERT_TRUE(TextOut(c.dib.dc(), 150, 50, theText.data(), 3));
    theInk = c.Ink();
    EXPECT_LE(theInk.right, 151);
    EXPECT_GE(theInk.left, 150 - theSize.cx - 1);
    // H and x stand above row 50 and the tail of the g hangs below it, so the ink has to lie on
    // both sides of the baseline.
    EXPECT_LT(theInk.top, 50);
    EXPECT_GT(theInk.bottom, 50) << "the g descends below the baseline";
}

TEST(GdiTextTest, GlyphsBeyondTheSizeLimitAreRefused) {
    TestDib theDib(32, 8, 8);
    LOGFONT lf;
    lf.lfHeight = -5000;  // glyphs are rendered whole before clipping: 5000 pixels is too many
    HFONT theFont = CreateFontIndirect(lf);
    // Creating the font succeeds; the limit applies when glyphs are needed, both for drawing and
    // for measuring.
    ASSERT_TRUE(theFont);
    HGDIOBJ theOld = SelectObject(theDib.dc(), theFont);
    EXPECT_FALSE(TextOut(theDib.dc(), 0, 0, u"W", 1));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    SIZE theSize;
    EXPECT_FALSE(GetTextExtentPoint32(theDib.dc(), u"W", 1, theSize));
    SelectObject(theDib.dc(), theOld);
    DeleteObject(theFont);
}

TEST(GdiTextTest, EscapementTurnsTheBaseline) {
    const std::u16string theText = u"HHHHHH";
    // 900 tenths are 90 degrees, so the text climbs from (50, 90) toward the top edge.
    TextCanvas c(900);
    ASSERT_TRUE(TextOut(c.dib.dc(), 50, 90, theText.data(), 6));
    RECT theInk = c.Ink();
    // Six capitals in a row are much longer than they are high. Level text would fail this by far,
    // so a factor of 3 is a wide margin.
    EXPECT_GT(theInk.bottom - theInk.top, 3 * (theInk.right - theInk.left)) << "runs upward";
    EXPECT_LE(theInk.bottom, 91);
    // The top of the cell turns to the left side, so the glyphs lie to the right of the starting
    // point.
    EXPECT_GE(theInk.left, 50);
}

TEST(GdiTextTest, GlyphOutlinesJoinThePath) {
    const std::u16string theText = u"O";
    TextCanvas c;
    HDC dc = c.dib.dc();
    ASSERT_TRUE(BeginPath(dc));
    ASSERT_TRUE(TextOut(dc, 10, 10, theText.data(), 1));
    ASSERT_TRUE(EndPath(dc));
    // A rectangle gives 4 points. The O has an outer and an inner outline, both curved, and needs
    // many more.
    EXPECT_GT(GetPath(dc, nullptr, nullptr, 0), 8);
    EXPECT_EQ(c.Ink().right, 0) << "nothing painted yet";
    SelectObject(dc, GetStockObject(BLACK_BRUSH));
    ASSERT_TRUE(FillPath(dc));
    RECT theInk = c.Ink();
    EXPECT_GT(theInk.right - theInk.left, kEm / 2);
    // The counter of the O stays unfilled (alternate filling).
    int32_t cx = (theInk.left + theInk.right) / 2, cy = (theInk.top + theInk.bottom) / 2;
    // The centre of the ink lies within both outlines. Two crossings are even, so ALTERNATE, the
    // mode a new DC starts with, leaves it white.
    EXPECT_EQ(c.dib.Get(cx, cy) & 0xFFFFFF, kWhite);
}

TEST(GdiTextTest, DrawTextWrapsAlignsAndCounts) {
    TextCanvas c;
    HDC dc = c.dib.dc();
    TEXTMETRIC tm;
    ASSERT_TRUE(GetTextMetrics(dc, tm));
    SIZE theWord;
    ASSERT_TRUE(GetTextExtentPoint32(dc, u"wwww", 4, theWord));
    const std::u16string theText = u"wwww wwww wwww";
    // One and a half words wide: a second word never fits beside the first, so the three words
    // take three lines.
    RECT theRect{0, 0, theWord.cx + theWord.cx / 2, 0};
    DRAWTEXTPARAMS theParams;
    // DT_EDITCONTROL leaves out a last line that is only partly visible and, together with
    // DT_WORDBREAK, splits a word wider than the line. The checks below depend on both.
    const uint32_t theFormat = DT_WORDBREAK | DT_NOPREFIX | DT_EDITCONTROL;
    EXPECT_EQ(DrawTextEx(dc, theText.data(), int32_t(theText.size()), theRect, theFormat | DT_CALCRECT, &theParams),
              3 * tm.tmHeight);
    EXPECT_EQ(theRect.bottom, 3 * tm.tmHeight);
    // DT_CALCRECT shrinks the right side to the widest line, one word, and leaves out the space at
    // the break.
    EXPECT_EQ(theRect.right, theWord.cx);
    EXPECT_EQ(c.Ink().right, 0) << "measuring paints nothing";

    // Two lines fit: the third is neither drawn nor counted.
    RECT theBox{10, 10, 10 + theWord.cx + theWord.cx / 2, 10 + 2 * tm.tmHeight + tm.tmHeight / 2};
    // The box is two and a half lines high, so the third line would be cut and is dropped whole.
    ASSERT_GT(DrawTextEx(dc, theText.data(), int32_t(theText.size()), theBox, theFormat, &theParams), 0);
    // Two words of 4 and the space after each make 10: characters swallowed at a line break count
    // as drawn.
    EXPECT_EQ(theParams.uiLengthDrawn, 10u);
    RECT theInk = c.Ink();
    EXPECT_LE(theInk.bottom, 10 + 2 * tm.tmHeight);

    // A word longer than the line is broken between characters.
    RECT theNarrow{0, 0, theWord.cx / 2, 0};
    // The four letters are equally wide, so half the width holds two of them and the word takes
    // two lines.
    EXPECT_EQ(DrawTextEx(dc, u"wwww", 4, theNarrow, theFormat | DT_CALCRECT, nullptr), 2 * tm.tmHeight);

    // Centred and right-aligned lines.
    c.dib.Fill(kWhite);
    RECT theWide{0, 0, 200, 50};
    DrawTextEx(dc, u"ww", 2, theWide, DT_CENTER | DT_NOPREFIX, nullptr);
    theInk = c.Ink();
    // The tolerance of 2 covers the blank margins at the sides of the glyphs, since ink and not
    // advance is measured.
    EXPECT_NEAR((theInk.left + theInk.right) / 2.0, 100, 2);
    c.dib.Fill(kWhite);
    DrawTextEx(dc, u"ww", 2, theWide, DT_RIGHT | DT_NOPREFIX, nullptr);
    EXPECT_NEAR(c.Ink().right, 200, 2);
}

}  // namespace
