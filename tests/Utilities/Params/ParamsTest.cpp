// The parameter block: defaults, what each key sets, the module order and the wide texts.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "Utilities/Params/Params.h"
#include "Utilities/Settings/Settings.h"
#include "tests/Utilities/Settings/PrivateRegistry.h"

namespace {

// Checks the parameter block from the outside: a test fills a Params through Parse, SetValue or
// SetWideValue and then reads its public fields or one of its accessors. Success is a return of 0,
// and a refusal is some other number, such as 6 for a bad point list or 7 for an unknown wide key.
// Simple keys are covered by a table in which each row pairs a parameter string with a check on
// the result, while keys whose order, range or stored default matters have tests of their own.
// Both fixtures hold a registry member, so it exists before the test body builds its first Params;
// that matters because the constructor reads a stored setting.
class ParamsTest : public testing::Test {
    PrivateRegistry mRegistry;
};

TEST_F(ParamsTest, Defaults) {
    const Params theParams;
    EXPECT_EQ(theParams.mPenColor, BlackColor());
    EXPECT_EQ(theParams.mTextColor, BlackColor());
    EXPECT_EQ(theParams.mPaintColor, WhiteColor());
    EXPECT_EQ(theParams.mPenSize, 1);
    EXPECT_EQ(theParams.mFont, "");
    EXPECT_EQ(theParams.mTextCharset, 1);
    EXPECT_EQ(theParams.mTextSize, 9);
    // Equality with a default-built record would hold for whatever defaults the type has, so the
    // next check pins the weight itself to 400.
    EXPECT_EQ(theParams.mTextStyle, TextStyleRec{});
    EXPECT_EQ(theParams.mTextStyle.weight, 400);
    EXPECT_EQ(theParams.mRenderingIntent, 0);
    EXPECT_EQ(theParams.mSizeFlags, 0);
    EXPECT_TRUE(theParams.mTransform.IsIdentity());
    EXPECT_TRUE(theParams.mPostTransform.IsIdentity());
    EXPECT_EQ(theParams.mShape, ShapeType::kNoShapeType);
    EXPECT_EQ(theParams.mDrawMode, DrawMode::kBoth);
    // The brace list holds a comma, which the macro would take as an argument separator without
    // the outer parentheses.
    EXPECT_EQ(theParams.mCornerSize, (IntPoint{16, 16}));
    EXPECT_EQ(theParams.mQuality, 512);
    EXPECT_EQ(theParams.mDepth, 16777216);
    // The text and mModuleIDs are two forms of one list. DNG stands first here but has kind 4,
    // while TIF, IJL, JB2 and PSD have 0 to 3, so a kind belongs to the name and not to its place
    // in the text.
    EXPECT_EQ(theParams.mModules, "DNG,TIF,IJL,JB2,PSD,APS,PS,EPSF,WMF,QTI,GDI,IM,QTM,TXT");
    EXPECT_EQ(theParams.mMode, CombineMode::kCopy);
    EXPECT_EQ(theParams.mImage, 1);
    EXPECT_EQ(theParams.mAutoRotate, 1);
    EXPECT_EQ(theParams.mAutoScale, 1);
    EXPECT_EQ(theParams.mPalette, PaletteType::kAdaptive);
    EXPECT_EQ(theParams.mDomain, ".");
    EXPECT_EQ(theParams.mHasLogon, 0);
    EXPECT_EQ(theParams.mSelectionType, SelectionType::kAll);
    EXPECT_FLOAT_EQ(theParams.mTimeout, 45.0f);
    EXPECT_FLOAT_EQ(theParams.mRes, 72.0f);
    EXPECT_FLOAT_EQ(theParams.mGamma, 2.2f);
    EXPECT_EQ(theParams.mAntialias, 7);
    EXPECT_EQ(theParams.mColorSpace, ColorSpaceCode::kUndefined);
    EXPECT_EQ(theParams.mICCGray, "standard");
    EXPECT_EQ(theParams.mICCRgb, "standard");
    EXPECT_EQ(theParams.mICCCMYK, "standard");
    EXPECT_EQ(theParams.mCompression, "default");
    EXPECT_EQ(theParams.mIPL, 1);
    EXPECT_EQ(theParams.mInterpolation, Interpolation::kAuto);
    EXPECT_EQ(theParams.mEdgeSmoothing, 1);
    // The default module order is already turned into decoder kinds.
    const uint8_t kDefaultIDs[] = {4, 0, 1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13};
    // Stops the test on a wrong count, since the loop below reads exactly 14 entries.
    ASSERT_EQ(theParams.mModuleCount, 14);
    for (int i = 0; i < 14; ++i) EXPECT_EQ(theParams.mModuleIDs[i], kDefaultIDs[i]) << i;
}

// One row of the key table. The text is a whole parameter string and may hold several pairs
// separated by blanks; the check sees the block after all of them were applied.
struct KeyCase {
    const char* text;
    std::function<bool(const Params&)> holds;
};

// A row gets a fixture and a Params of its own, so no value set by one row can leak into the next.
class KeyCaseTest : public testing::TestWithParam<KeyCase> {
    PrivateRegistry mRegistry;
};

TEST_P(KeyCaseTest, SetsTheField) {
    Params theParams;
    // A refused string ends the row here, so the check below runs only on a fully parsed block.
    ASSERT_EQ(theParams.Parse(GetParam().text), 0) << GetParam().text;
    EXPECT_TRUE(GetParam().holds(theParams)) << GetParam().text;
}

// The last member, the pattern mark, is set to 0. Alpha defaults to 0xFFFF, so a row that expects
// another alpha has to spell it out.
ColorRec Rgb(uint16_t inRed, uint16_t inGreen, uint16_t inBlue, uint16_t inAlpha = 0xFFFF) {
    return {inRed, inGreen, inBlue, inAlpha, 0};
}

// Keys match whatever their case, as TextColor and ICCRGB show. A row proves only what its lambda
// tests: where a key must leave another field alone, the lambda has to say so, as the transparent
// rows do. Later pairs act on what earlier ones left, so "pos=5,6 x=7" ends at {7, 6}. Unknown
// words are not always refused: an unknown charset or rendering intent parses and gives 0.
const KeyCase kKeyCases[] = {
    {"pencolor=red", [](const Params& p) { return p.mPenColor == Rgb(0xDD6B, 0x08C2, 0x06A2); }},
    {"TextColor=#102030", [](const Params& p) { return p.mTextColor == Rgb(0x1000, 0x2000, 0x3000); }},
    {"paintcolor=pattern", [](const Params& p) { return p.mPaintColor.pattern == 1; }},
    {"pensize=3", [](const Params& p) { return p.mPenSize == 3; }},
    {"textfont='Times New Roman'", [](const Params& p) { return p.mFont == "Times New Roman"; }},
    {"textsize=0x10", [](const Params& p) { return p.mTextSize == 16; }},
    {"textstyle=bold,italic", [](const Params& p) {
         // Bold raises the weight from the default 400 to 700, italic is the third member, and the
         // two zeros stand for underline and strikethru.
         return p.mTextStyle == TextStyleRec{1, 700, 1, 0, 0};
     }},
    {"textcharset=Greek", [](const Params& p) { return p.mTextCharset == 161; }},
    {"textcharset=Klingon", [](const Params& p) { return p.mTextCharset == 0; }},
    {"codepage=1252", [](const Params& p) { return p.mCodePage == 1252; }},
    {"halign=center valign=bottom", [](const Params& p) {
         return p.mHAlign == HAlign::kMiddle && p.mVAlign == VAlign::kBottom;
     }},
    {"dither=yes", [](const Params& p) { return p.mDither == 1; }},
    {"epsminlinewidth=0.25", [](const Params& p) { return p.mEpsMinLineWidth == 0.25f; }},
    {"rectangle=1,2,3,4", [](const Params& p) { return p.mRect == IntRect{1, 2, 3, 4}; }},
    {"position=5,6", [](const Params& p) { return p.mPosition == IntPoint{5, 6}; }},
    {"pos=5,6 x=7", [](const Params& p) { return p.mPosition == IntPoint{7, 6}; }},
    {"y=-8", [](const Params& p) { return p.mPosition == IntPoint{0, -8}; }},
    {"size=30,40", [](const Params& p) { return p.mSize == IntSize{30, 40}; }},
    {"inset=3", [](const Params& p) { return p.mInset == IntPoint{3, 3}; }},
    {"move=-2,9", [](const Params& p) { return p.mMove == IntPoint{-2, 9}; }},
    {"pin=4,5", [](const Params& p) { return p.mHasPin == 1 && p.mPin == IntPoint{4, 5}; }},
    {"rotate=90", [](const Params& p) { return p.mRotatedAboutOrigin == 1; }},
    {"rotate=90,50,50 scale=2", [](const Params& p) { return p.mRotatedAboutOrigin == 0; }},
    {"pintl=4,5", [](const Params& p) { return p.mHasPin == 1 && p.mPin == IntPoint{4, 5}; }},
    {"limitwidth=50", [](const Params& p) { return p.mHasLimitWidth == 1 && p.mLimitWidth == 50; }},
    {"limitheight=60", [](const Params& p) { return p.mHasLimitHeight == 1 && p.mLimitHeight == 60; }},
    {"type=.tif", [](const Params& p) { return p.mType == ".tif"; }},
    {"image=3", [](const Params& p) { return p.mImage == 3; }},
    {"time=1.5", [](const Params& p) { return p.mTime == 1.5f; }},
    {"fit=1 autorotate=false autoscale=no", [](const Params& p) {
         // Autorotate and autoscale both start at 1, so only turning them off shows that the keys
         // were read.
         return p.mFit == 1 && p.mAutoRotate == 0 && p.mAutoScale == 0;
     }},
    {"mode=subpin", [](const Params& p) { return p.mMode == CombineMode::kSubPin; }},
    {"modecolor=white", [](const Params& p) { return p.mModeColor == WhiteColor(); }},
    {"srcrect=0,0,10,10", [](const Params& p) { return p.mHasSourceRect == 1 && p.mSourceRect == IntRect{0, 0, 10, 10}; }},
    {"sourcerectangle=1,1,2,2", [](const Params& p) { return p.mHasSourceRect == 1; }},
    {"ipl=0 edgesmoothing=false", [](const Params& p) { return p.mIPL == 0 && p.mEdgeSmoothing == 0; }},
    {"interpolation=bicubic", [](const Params& p) { return p.mInterpolation == Interpolation::kCubic; }},
    {"shape=roundrect op=paint", [](const Params& p) {
         return p.mShape == ShapeType::kRoundRectangle && p.mDrawMode == DrawMode::kPaint;
     }},
    {"operation=draw", [](const Params& p) { return p.mDrawMode == DrawMode::kDraw; }},
    {"cornersize=5", [](const Params& p) { return p.mCornerSize == IntPoint{5, 5}; }},
    {"points=1.5,-2.5,10,20", [](const Params& p) {
         // The list is kept twice. The whole-number copy rounds halves away from zero, 1.5 to 2
         // and -2.5 to -3, while mPointsF keeps the fractions.
         return p.mPoints == std::vector<IntPoint>{{2, -3}, {10, 20}} &&
                p.mPointsF == std::vector<FloatPoint>{{1.5f, -2.5f}, {10.0f, 20.0f}};
     }},
    {"text=caf\xC3\xA9\xF0\x9F\x98\x80", [](const Params& p) {
         // The bytes are read as UTF-8 and stored as UTF-16: C3 A9 becomes one unit, and the
         // four-byte character becomes a surrogate pair. The wide mark stays 0 because the text
         // came in through a narrow string.
         return p.mText == u"caf\u00E9\U0001F600" && p.mTextIsWide == 0;
     }},
    {"text=bad\xFFutf", [](const Params& p) { return p.mText == u"bad\uFFFDutf"; }},
    {"text=\xE0\x80\x80|\xED\xA0\x80|a\xC3", [](const Params& p) {
         // Each byte of a malformed sequence yields its own U+FFFD. E0 80 80 is an overlong form
         // and ED A0 80 encodes a surrogate, so both give three marks; the cut-off C3 at the end
         // gives one.
         return p.mText == u"\uFFFD\uFFFD\uFFFD|\uFFFD\uFFFD\uFFFD|a\uFFFD";
     }},
    {"title=T author=A comment=C", [](const Params& p) {
         return p.mTitle == u"T" && p.mAuthor == u"A" && p.mComment == u"C";
     }},
    {"offset=-1.25 kerning=2", [](const Params& p) { return p.mOffset == -1.25f && p.mKerning == 2.0f; }},
    {"quality=high", [](const Params& p) { return p.mQuality == 768; }},
    {"quality=50", [](const Params& p) { return p.mQuality == 512; }},
    {"interlace=true opengl=1", [](const Params& p) { return p.mInterlace == 1 && p.mOpenGL == 1; }},
    {"depth=thousands", [](const Params& p) { return p.mDepth == 65536; }},
    {"depth=256", [](const Params& p) { return p.mDepth == 256; }},
    {"transparent=10,20", [](const Params& p) {
         // The number of items decides the meaning: two numbers are a point, while a name or three
         // numbers are a colour. The two marks tell a reader which field counts.
         return p.mHasTransparentPoint == 1 && p.mTransparentPoint == IntPoint{10, 20} && p.mHasTransparentColor == 0;
     }},
    {"transparent=red", [](const Params& p) {
         return p.mHasTransparentColor == 1 && p.mTransparentColor == Rgb(0xDD6B, 0x08C2, 0x06A2) &&
                p.mHasTransparentPoint == 0;
     }},
    {"transparent=100,0,0", [](const Params& p) {
         // Bare numbers in a colour are percentages. 100 becomes 65534, not 65535, and the alpha
         // that was left out gets that same 65534.
         return p.mHasTransparentColor == 1 && p.mTransparentColor == Rgb(65534, 0, 0, 65534);
     }},
    {"hres=300 vres=150", [](const Params& p) { return p.mHRes == 300 && p.mVRes == 150; }},
    {"alpha=true", [](const Params& p) { return p.mAlpha == 1; }},
    {"palette=exact256", [](const Params& p) { return p.mPalette == PaletteType::kExact; }},
    {"user=bob password=pw domain=corp", [](const Params& p) {
         return p.mHasLogon == 1 && p.mUser == "bob" && p.mPassword == "pw" && p.mDomain == "corp";
     }},
    {"selectiontype=notcolor", [](const Params& p) { return p.mSelectionType == SelectionType::kNotColor; }},
    {"keycolor=blue keylocation=3,4", [](const Params& p) {
         // The separate mark is needed because {0, 0} is itself a valid location and could not
         // stand for "not given".
         return p.mKeyColor == Rgb(0, 0, 0xD400) && p.mHasKeyLocation == 1 && p.mKeyLocation == IntPoint{3, 4};
     }},
    {"tolerance=0.5 timeout=10", [](const Params& p) { return p.mTolerance == 0.5f && p.mTimeout == 10.0f; }},
    {"res=150.5", [](const Params& p) { return p.mRes == 150.5f && (p.mParamFlags & kResolutionGiven); }},
    {"antialias=true", [](const Params& p) { return p.mAntialias == 8; }},
    {"antialias=false", [](const Params& p) { return p.mAntialias == 0; }},
    {"antialias=text,image", [](const Params& p) { return p.mAntialias == 5; }},
    {"antialias='poly'", [](const Params& p) { return p.mAntialias == 2; }},
    {"colorspace=cmyk", [](const Params& p) { return p.mColorSpace == ColorSpaceCode::kCMYK; }},
    {"colorprofile=x.icc", [](const Params& p) {
         // One key fills both profile fields; the keys usecolorprofile and embedcolorprofile set
         // them one at a time.
         return p.mUseColorProfile == "x.icc" && p.mEmbedColorProfile == "x.icc";
     }},
    {"iccgray=g ICCRGB=r icccmyk=c", [](const Params& p) {
         return p.mICCGray == "g" && p.mICCRgb == "r" && p.mICCCMYK == "c";
     }},
    {"usecolorprofile=u embedcolorprofile=e", [](const Params& p) {
         return p.mUseColorProfile == "u" && p.mEmbedColorProfile == "e";
     }},
    {"pdfcropbox=trimbox workingdir=/tmp compression=lzw", [](const Params& p) {
         return p.mPDFCropBox == "trimbox" && p.mWorkingDir == "/tmp" && p.mCompression == "lzw";
     }},
    {"epsconsole=1 tiffalphachannel=2 numstrips=8", [](const Params& p) {
         return p.mEpsConsole == 1 && p.mTiffAlphaChannel == 2 && p.mNumStrips == 8;
     }},
    {"renderingintent='absolute colorimetric'", [](const Params& p) { return p.mRenderingIntent == 3; }},
    {"renderingintent=whatever", [](const Params& p) { return p.mRenderingIntent == 0; }},
    {"gamma=1.8", [](const Params& p) { return p.mGamma == 1.8f; }},
    {"modules=TIF,PS", [](const Params& p) {
         // The key replaces the default list instead of adding to it. TIF is kind 0 and PS kind 6.
         // Repeats are not merged: the longest row yields 19 entries, the last one again TIF.
         return p.mModuleCount == 2 && p.mModuleIDs[0] == 0 && p.mModuleIDs[1] == 6;
     }},
    {"modules=\"\"", [](const Params& p) { return p.mModuleCount == 0; }},
    {"modules=' qtm, txt,'", [](const Params& p) {
         // Blanks around a name and its case are ignored, and the trailing comma adds no entry.
         return p.mModuleCount == 2 && p.mModuleIDs[0] == 12 && p.mModuleIDs[1] == 13;
     }},
    {"modules=TIF,IJL,JB2,PSD,DNG,APS,PS,EPSF,WMF,QTI,GDI,IM,QTM,TXT,TIF,TIF,TIF,TIF,TIF",
     [](const Params& p) { return p.mModuleCount == 19 && p.mModuleIDs[18] == 0; }},
};

// No name generator is given, so tests are numbered by row; a row inserted in the middle renumbers
// those after it.
INSTANTIATE_TEST_SUITE_P(Keys, KeyCaseTest, testing::ValuesIn(kKeyCases));

// Each key is applied after the ones before it. First the centre (50, 50) stays put under the
// rotation and moves to (60, 50), while (100, 50) turns to (50, 100) and then moves to (60, 100).
TEST_F(ParamsTest, TransformKeysActInOrder) {
    Params theParams;
    ASSERT_EQ(theParams.Parse("rotate=90,50,50 translate=10,0"), 0);
    int32_t theX = 0, theY = 0;
    theParams.mTransform.TransformPointRounded(50, 50, theX, theY);
    EXPECT_EQ(theX, 60);
    EXPECT_EQ(theY, 50);
    theParams.mTransform.TransformPointRounded(100, 50, theX, theY);
    EXPECT_EQ(theX, 60);
    EXPECT_EQ(theY, 100);

    Params theOther;
    // With the order swapped, the origin first moves to (10, 0), and the rotation about the origin
    // then carries it to (0, 10).
    ASSERT_EQ(theOther.Parse("translate=10,0 rotate=90"), 0);
    theOther.mTransform.TransformPointRounded(0, 0, theX, theY);
    EXPECT_EQ(theX, 0);
    EXPECT_EQ(theY, 10);
}

TEST_F(ParamsTest, ScaleAndSkewKeys) {
    struct Case {
        const char* text;
        IntPoint from;
        IntPoint to;
    };
    // A single scale value serves both axes. The third and fourth numbers are a fixed point: with
    // scale 2 about (10, 10), x = 20 becomes 10 + 10 * 2 = 30. A first skew value shifts x by that
    // share of y, so 0.5 moves (0, 10) to (5, 10); with the fixed point at y = 10, the same point
    // does not move.
    const Case kCases[] = {
        {"scale=2", {3, 4}, {6, 8}},
        {"stretch=2,3", {3, 4}, {6, 12}},
        {"scale=2,2,10,10", {10, 10}, {10, 10}},
        {"scale=2,2,10,10", {20, 10}, {30, 10}},
        {"skew=0.5", {0, 10}, {5, 10}},
        {"skew=0,1", {10, 0}, {10, 10}},
        {"skew=1,0,0,10", {0, 10}, {0, 10}},
    };
    for (const Case& theCase : kCases) {
        Params theParams;
        ASSERT_EQ(theParams.Parse(theCase.text), 0) << theCase.text;
        IntPoint theTo;
        theParams.mTransform.TransformPointRounded(theCase.from.x, theCase.from.y, theTo.x, theTo.y);
        EXPECT_EQ(theTo, theCase.to) << theCase.text;
    }
}

TEST_F(ParamsTest, RefusedTransformValues) {
    // The refusals cover an empty value in both spellings, too many numbers, a translation with
    // one number where it needs two, and a word in place of a number. Only failure is asked for,
    // not a particular code.
    for (const char* theText : {"rotate=", "rotate=''", "rotate=1,2,3,4", "scale=1,2,3,4,5", "translate=1", "skew=a"}) {
        Params theParams;
        EXPECT_NE(theParams.Parse(theText), 0) << theText;
    }
}

TEST_F(ParamsTest, WideText) {
    Params theParams;
    // The wide value is stored as given, without the UTF-8 decoding that Parse applies, and the
    // key is matched without regard to case.
    ASSERT_EQ(theParams.SetWideValue("TEXT", u"\u4E2D\u6587"), 0);
    EXPECT_EQ(theParams.mText, u"\u4E2D\u6587");
    EXPECT_EQ(theParams.mTextIsWide, 1);
    // A narrow text afterwards clears the wide mark.
    ASSERT_EQ(theParams.Parse("text=abc"), 0);
    EXPECT_EQ(theParams.mTextIsWide, 0);

    // Parse accepts title, but the wide path does not: it returns 7, and the error sentence names
    // the key.
    EXPECT_EQ(theParams.SetWideValue("title", u"x"), 7);
    std::string theSentence;
    theParams.GetErrorText(theSentence);
    EXPECT_EQ(theSentence, "Do not recognise parameter \"title\"");
}

TEST_F(ParamsTest, CopiesAreIndependent) {
    Params theParams;
    ASSERT_EQ(theParams.Parse("text=one points=1,2"), 0);
    // The copy must own its strings and lists, so changing its text leaves the source at "one",
    // and its point list still equals the source's.
    Params theCopy = theParams;
    theCopy.SetValue("text", "two", kCompareEqual);
    EXPECT_EQ(theParams.mText, u"one");
    EXPECT_EQ(theCopy.mText, u"two");
    EXPECT_EQ(theCopy.mPoints, theParams.mPoints);
}

TEST_F(ParamsTest, PointList) {
    // 1024 points is the most a list holds; set directly, as drawing code does, since a parameter string's
    // value is too short for that many.
    std::string theList;
    for (int i = 0; i < 1024; ++i) {
        // Builds "0,0"-like pairs such as 5,-5 joined by commas, with no comma before the first;
        // 1024 pairs make 2048 numbers.
        theList.append(i ? "," : "").append(std::to_string(i)).append(",-").append(std::to_string(i));
    }
    Params theParams;
    ASSERT_EQ(theParams.SetValue("points", theList, kCompareEqual), 0);
    EXPECT_EQ(theParams.mPoints.size(), 1024u);
    EXPECT_EQ(theParams.mPoints[1023], (IntPoint{1023, -1023}));
    Params theTooMany;
    // One more pair makes 1025 points, which is refused with 6 and not cut short.
    EXPECT_EQ(theTooMany.SetValue("points", theList + ",1,1", kCompareEqual), 6);

    // In turn: an odd count of numbers, a coordinate too large, one too small, and a word. Note
    // that -32768 is refused although it would fit in 16 bits.
    for (const char* theText : {"points=1,2,3", "points=40000,0", "points=0,-32768", "points=1,x"}) {
        Params theBad;
        EXPECT_EQ(theBad.Parse(theText), 6) << theText;
    }
}

TEST_F(ParamsTest, PageRect) {
    Params theParams;
    theParams.SetPageRect(0, 0, 612, 792);
    // Masked, so that other bits in mParamFlags cannot break the check.
    EXPECT_EQ(theParams.mParamFlags & kPageRectGiven, kPageRectGiven);
    EXPECT_EQ(theParams.GetPageRect().x1, 612);
    EXPECT_EQ(theParams.GetPageRect().y1, 792);
}

TEST_F(ParamsTest, EpsMinLineWidthFromTheSettings) {
    struct Case {
        const char* stored;  // null: not stored
        float width;
    };
    // The row with nothing stored must come first: the registry lives through the whole loop, so
    // once a later row has written the setting, it stays present. An empty setting gives 1.0,
    // whereas zero, a word or a value beyond float range gives the default 0.001.
    const Case kCases[] = {
        {nullptr, 0.001f},
        {"0.25", 0.25f},
        {"", 1.0f},
        {"0", 0.001f},
        {"thin", 0.001f},
        {"1e99", 0.001f},
        {"0.500000000000000000000000000", 0.5f},    // 29 characters fit the buffer
        {"0.5000000000000000000000000000", 0.001f},  // 30 do not: the default
    };
    for (const Case& theCase : kCases) {
        // Has to come before the Params is built, because the constructor is what reads the
        // setting.
        if (theCase.stored) WritePrefString("EpsMinLineWidth", theCase.stored, std::strlen(theCase.stored));
        Params theParams;
        EXPECT_FLOAT_EQ(theParams.mEpsMinLineWidth, theCase.width) << (theCase.stored ? theCase.stored : "(none)");
    }
}

// Only whole names count, in any case. An unknown name yields 0, the same result as Perceptual, so
// "relative" alone gives 0 and not 1.
TEST_F(ParamsTest, RenderingIntents) {
    EXPECT_EQ(Params::ParseRenderingIntent("Perceptual"), 0);
    EXPECT_EQ(Params::ParseRenderingIntent("relative colorimetric"), 1);
    EXPECT_EQ(Params::ParseRenderingIntent("SATURATION"), 2);
    EXPECT_EQ(Params::ParseRenderingIntent("absolute colorimetric"), 3);
    EXPECT_EQ(Params::ParseRenderingIntent("relative"), 0);
}

}  // namespace
