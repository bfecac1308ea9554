// Value texts: numbers, lists, rectangles, points, colours and the keyword tables, parsed and written.
#include <gtest/gtest.h>

#include <cctype>
#include <cfloat>
#include <clocale>
#include <cstdlib>
#include <optional>
#include <cstring>
#include <functional>
#include <string>

#include "Utilities/Params/ColorRec.h"
#include "Utilities/Params/Keywords.h"
#include "Utilities/Params/ValueText.h"
#include "tests/Utilities/Settings/PrivateRegistry.h"
#include "tests/support/CommaLocale.h"
#include "tests/support/TestSupport.h"

namespace {

// One parse: the text, whether it succeeds, and what the value must then be.
struct ValueCase {
    // Names the row twice: in the failure message and, after cleaning, as the test's name. Two
    // rows must therefore still differ once every character other than a letter or digit has
    // become an underscore.
    const char* what;
    // Hides the parser and its value type inside a closure, which is what lets rows for numbers,
    // colours and enums share one table.
    std::function<bool()> holds;
};

// Needs no registry: the rows call the value parsers directly and construct no parameter block.
class ValueCaseTest : public testing::TestWithParam<ValueCase> {};

TEST_P(ValueCaseTest, Holds) {
    EXPECT_TRUE(GetParam().holds()) << GetParam().what;
}

// The caller names the value type, and the parser's type is deduced. The closure keeps copies of
// its arguments, because it runs long after the table was built; the text stays a bare pointer, so
// it has to be a literal or something that lives as long.
template <typename T, typename Parse>
std::function<bool()> Gives(Parse inParse, const char* inText, T inExpected) {
    return [=] {
        // Starts from zero, so in a row that expects 0 only the true return shows that the text
        // was really read.
        T theValue{};
        return inParse(inText, theValue) && theValue == inExpected;
    };
}

// Checks the refusal alone and says nothing about the value left behind. Where that value matters,
// the colour, rectangle and point helpers below check it.
template <typename T, typename Parse>
std::function<bool()> Fails(Parse inParse, const char* inText) {
    return [=] {
        T theValue{};
        return !inParse(inText, theValue);
    };
}

// Alpha defaults to 0xFFFF, as the hex and named colours give. Percentages without an alpha give
// 65534 instead, so those rows state it.
ColorRec Rgb(uint16_t inRed, uint16_t inGreen, uint16_t inBlue, uint16_t inAlpha = 0xFFFF) {
    return {inRed, inGreen, inBlue, inAlpha, 0};
}

// Colours come in several notations. Hex digits and items after a 0x or 0d prefix are bytes placed
// in the high half of a channel, so FF becomes 0xFF00 and 0d1 becomes 0x0100. A prefix on the
// first item is enough for the rest, as "0xFF,0,0" shows. Bare numbers are percentages, clamped to
// 0 to 100: 50 gives 32767 and 150 gives 65534. A single digit after the six of a # colour is
// ignored, but two are read as alpha and must be valid.
std::function<bool()> ColorGives(const char* inText, ColorRec inExpected) {
    return Gives<ColorRec>(ParseColor, inText, inExpected);
}

// A failed colour parse leaves the colour as it was.
std::function<bool()> ColorFails(const char* inText) {
    return [=] {
        // Four different channel values, so that a parser which had written only some of them
        // before failing would be caught.
        ColorRec theColor = Rgb(1, 2, 3, 4);
        return !ParseColor(inText, theColor) && theColor == Rgb(1, 2, 3, 4);
    };
}

// Unlike a colour, a rectangle that fails to parse is cleared: it starts as nines, and the failing
// rows expect zeros. An empty item in the middle fails, while one trailing separator is allowed.
std::function<bool()> RectGives(const char* inText, bool inParsed, IntRect inExpected) {
    return [=] {
        IntRect theRect{9, 9, 9, 9};
        return ParseRect(inText, theRect) == inParsed && theRect == inExpected;
    };
}

// Follows the rectangle's rule: a wrong count of numbers fails and leaves the point at zero.
std::function<bool()> PointGives(const char* inText, bool inParsed, IntPoint inExpected) {
    return [=] {
        IntPoint thePoint{9, 9};
        return ParsePoint(inText, thePoint) == inParsed && thePoint == inExpected;
    };
}

// Numbers stop at the first character that does not belong, so "12xyz" is 12, but text with no
// digits fails. Decimal values must fit 32 signed bits, while hex is taken as a bit pattern, so
// 0xFFFFFFFF is -1. A float too large fails, yet one too small reads as 0. A quality number is a
// percentage of 1024, clamped at both ends: 50 gives 512. An unknown quality word also gives 512
// and is no failure, just as an unknown charset name gives 0.
const ValueCase kValueCases[] = {
    // Numbers.
    {"long 0x1F", Gives<int32_t>(ParseLong, "0x1F", 31)},
    {"long 0X1f", Gives<int32_t>(ParseLong, "0X1f", 31)},
    {"long 0d12", Gives<int32_t>(ParseLong, "0d12", 12)},
    {"long 0D-12", Gives<int32_t>(ParseLong, "0D-12", -12)},
    {"long 12xyz", Gives<int32_t>(ParseLong, "12xyz", 12)},
    {"long blanks and sign", Gives<int32_t>(ParseLong, "  +42", 42)},
    {"long xyz", Fails<int32_t>(ParseLong, "xyz")},
    {"long empty", Fails<int32_t>(ParseLong, "")},
    {"long sign alone", Fails<int32_t>(ParseLong, "-")},
    {"long largest", Gives<int32_t>(ParseLong, "2147483647", 2147483647)},
    {"long smallest", Gives<int32_t>(ParseLong, "-2147483648", INT32_MIN)},
    {"long beyond 32 bits", Fails<int32_t>(ParseLong, "2147483648")},
    {"long below 32 bits", Fails<int32_t>(ParseLong, "-2147483649")},
    {"long far beyond", Fails<int32_t>(ParseLong, "99999999999999999999999")},
    {"long hex full pattern", Gives<int32_t>(ParseLong, "0xFFFFFFFF", -1)},
    {"long hex beyond 32 bits", Fails<int32_t>(ParseLong, "0x1FFFFFFFF")},
    {"float 1.5", Gives<float>(ParseFloat, "1.5", 1.5f)},
    {"float exponent", Gives<float>(ParseFloat, " -2e2px", -200.0f)},
    {"float leading point", Gives<float>(ParseFloat, ".25", 0.25f)},
    {"float nothing", Fails<float>(ParseFloat, "abc")},
    {"float infinity", Fails<float>(ParseFloat, "inf")},
    {"float NaN", Fails<float>(ParseFloat, "nan")},
    {"float beyond float range", Fails<float>(ParseFloat, "1e39")},
    {"float underflow reads as zero", Gives<float>(ParseFloat, "1e-60", 0.0f)},
    {"bool Yes", Gives<int32_t>(ParseBool, "Yes", 1)},
    {"bool TRUE", Gives<int32_t>(ParseBool, "TRUE", 1)},
    {"bool no", Gives<int32_t>(ParseBool, "no", 0)},
    {"bool 0", Gives<int32_t>(ParseBool, "0", 0)},
    {"bool 2", Gives<int32_t>(ParseBool, "2", 1)},
    {"bool maybe", Fails<int32_t>(ParseBool, "maybe")},
    // Rectangles and points.
    {"rect 1,2,3,4", RectGives("1,2,3,4", true, {1, 2, 3, 4})},
    {"rect blanks and hex", RectGives(" 1,0x2,-3, 4", true, {1, 2, -3, 4})},
    {"rect 1,2,3", RectGives("1,2,3", false, {})},
    {"rect 1,2,3,4,5", RectGives("1,2,3,4,5", false, {})},
    {"rect empty", RectGives("", false, {})},
    {"rect empty item", RectGives("1,,3,4", false, {})},
    {"rect item not a number", RectGives("1,a,3,4", false, {})},
    {"rect trailing separator", RectGives("1,2,3,4,", true, {1, 2, 3, 4})},
    {"point 5,-6", PointGives("5,-6", true, {5, -6})},
    {"point 5", PointGives("5", false, {})},
    {"point 1,2,3", PointGives("1,2,3", false, {})},
    // Colours.
    {"colour #FF8000", ColorGives("#FF8000", Rgb(0xFF00, 0x8000, 0x0000))},
    {"colour #ff800080", ColorGives("#ff800080", Rgb(0xFF00, 0x8000, 0x0000, 0x8000))},
    {"colour #FF80", ColorFails("#FF80")},
    {"colour #GG8000", ColorFails("#GG8000")},
    {"colour #FF8000G", ColorGives("#FF8000G", Rgb(0xFF00, 0x8000, 0x0000))},
    {"colour #FF8000GG", ColorFails("#FF8000GG")},
    {"colour 0xFF,0,0", ColorGives("0xFF,0,0", Rgb(0xFF00, 0, 0))},
    {"colour 0d1,0x2,3,0x80", ColorGives("0d1,0x2,3,0x80", Rgb(0x0100, 0x0200, 0x0300, 0x8000))},
    {"colour 0xFF,0", ColorFails("0xFF,0")},
    {"colour 0x1FF,0,0 out of range", ColorFails("0x1FF,0,0")},
    {"colour 0d-1,0,0 out of range", ColorFails("0d-1,0,0")},
    {"colour 100,50,0", ColorGives("100,50,0", Rgb(65534, 32767, 0, 65534))},
    {"colour 100,50,0,50", ColorGives("100,50,0,50", Rgb(65534, 32767, 0, 32767))},
    {"colour percent clamped", ColorGives("150,-5,0", Rgb(65534, 0, 0, 65534))},
    {"colour two percentages", ColorFails("1,2")},
    {"colour six percentages", ColorFails("1,2,3,4,5,6")},
    {"colour unknown name", ColorFails("chartreuse")},
    {"colour empty text", ColorGives("", Rgb(0xFFFF, 0xFFFF, 0xFFFF))},
    {"colour pattern keeps channels", [] {
         // The word pattern sets only the last member. The channels keep what the caller had,
         // which is why this row cannot start from an empty colour.
         ColorRec theColor = Rgb(1, 2, 3, 4);
         return ParseColor("Pattern", theColor) && theColor == ColorRec{1, 2, 3, 4, 1};
     }},
    // Keyword tables.
    {"shape poly", Gives<ShapeType>(ParseShape, "POLY", ShapeType::kPolygon)},
    {"shape line", Gives<ShapeType>(ParseShape, "line", ShapeType::kLine)},
    {"shape circle", Fails<ShapeType>(ParseShape, "circle")},
    {"draw mode both", Gives<DrawMode>(ParseDrawMode, "Both", DrawMode::kBoth)},
    {"draw mode neither", Fails<DrawMode>(ParseDrawMode, "neither")},
    {"halign center", Gives<HAlign>(ParseHAlign, "center", HAlign::kMiddle)},
    {"valign bottom", Gives<VAlign>(ParseVAlign, "BOTTOM", VAlign::kBottom)},
    {"valign left", Fails<VAlign>(ParseVAlign, "left")},
    {"combine submin", Gives<CombineMode>(ParseCombineMode, "submin", CombineMode::kSubMin)},
    {"combine blend", Gives<CombineMode>(ParseCombineMode, "blend", CombineMode::kBlend)},
    {"combine preblackalpha",
     Gives<CombineMode>(ParseCombineMode, "PreBlackAlpha", static_cast<CombineMode>(258))},
    {"channel alpha", Gives<ColorChannel>(ParseChannel, "alpha", ColorChannel::kAlpha)},
    {"depth 256", Gives<int32_t>(ParseDepth, "256", 8)},
    {"depth millions", Gives<int32_t>(ParseDepth, "Millions", 32)},
    {"depth 8", Fails<int32_t>(ParseDepth, "8")},
    {"selection notcolor", Gives<SelectionType>(ParseSelectionType, "notcolor", SelectionType::kNotColor)},
    {"palette black&white", Gives<PaletteType>(ParsePaletteType, "black&white", PaletteType::kBlackAndWhite)},
    {"palette exact256", Gives<PaletteType>(ParsePaletteType, "exact256", PaletteType::kExact)},
    {"palette Exact", Gives<PaletteType>(ParsePaletteType, "Exact", PaletteType::kExact)},
    {"palette exac", Fails<PaletteType>(ParsePaletteType, "exac")},
    {"interpolation super", Gives<Interpolation>(ParseInterpolation, "super", Interpolation::kSuper)},
    {"interpolation auto", Gives<Interpolation>(ParseInterpolation, "AUTO", Interpolation::kAuto)},
    {"colour space YPbPr", Gives<ColorSpaceCode>(ParseColorSpace, "ypbpr", ColorSpaceCode::kYPbPr)},
    {"colour space sRGB", Gives<ColorSpaceCode>(ParseColorSpace, "SRGB", ColorSpaceCode::kSRGB)},
    {"colour space LAB is written only", Fails<ColorSpaceCode>(ParseColorSpace, "LAB")},
    {"quality 50", Gives<int32_t>(ParseQuality, "50", 512)},
    {"quality 100", Gives<int32_t>(ParseQuality, "100", 1024)},
    {"quality -5", Gives<int32_t>(ParseQuality, "-5", 0)},
    {"quality 1000", Gives<int32_t>(ParseQuality, "1000", 1024)},
    {"quality best", Gives<int32_t>(ParseQuality, "best", 512)},
    {"quality lossless", Gives<int32_t>(ParseQuality, "Lossless", 1024)},
    {"quality max", Gives<int32_t>(ParseQuality, "max", 1023)},
    {"quality low", Gives<int32_t>(ParseQuality, "low", 256)},
    {"colour count millions", Gives<int32_t>(ParseColorCount, "millions", 16777216)},
    {"colour count 256", Gives<int32_t>(ParseColorCount, "256", 256)},
    {"colour count lots", Fails<int32_t>(ParseColorCount, "lots")},
    {"charset Klingon", Gives<int32_t>(ParseCharset, "Klingon", 0)},
    {"charset hangeul", Gives<int32_t>(ParseCharset, "hangeul", 129)},
    {"charset number", Gives<int32_t>(ParseCharset, "238", 238)},
    {"style empty", Gives<TextStyleRec>(ParseTextStyle, "", TextStyleRec{})},
    {"style all", Gives<TextStyleRec>(ParseTextStyle, "strikethru,Underline,italic,BOLD",
                                      TextStyleRec{1, 700, 1, 1, 1})},
    {"style unknown", Fails<TextStyleRec>(ParseTextStyle, "bold,heavy")},
};

INSTANTIATE_TEST_SUITE_P(Cases, ValueCaseTest, testing::ValuesIn(kValueCases),
                         [](const testing::TestParamInfo<ValueCase>& inInfo) {
                             // Test names may hold only letters, digits and underscores, so
                             // everything else is replaced.
                             std::string theName;
                             // Goes byte by byte; the cast inside the loop is needed because
                             // isalnum is undefined for negative char values.
                             for (const char* p = inInfo.param.what; *p; ++p)
                                 theName += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return theName;
                         });

TEST(ValueText, NamedColors) {
    struct Named {
        const char* name;
        ColorRec color;
    };
    // Shared by three names: magenta, violet and purple mean the same colour.
    const ColorRec kMagenta = Rgb(0xF2D7, 0x0856, 0x84EC);
    const Named kNamed[] = {
        {"black", Rgb(0, 0, 0)},
        {"yellow", Rgb(0xFC00, 0xF37D, 0x052F)},
        {"magenta", kMagenta},
        {"red", Rgb(0xDD6B, 0x08C2, 0x06A2)},
        {"cyan", Rgb(0x0241, 0xAB54, 0xEAFF)},
        {"green", Rgb(0x0000, 0x64AF, 0x11B0)},
        {"blue", Rgb(0, 0, 0xD400)},
        {"white", Rgb(0xFFFF, 0xFFFF, 0xFFFF)},
        {"Violet", kMagenta},
        {"PURPLE", kMagenta},
        {"orange", Rgb(0xFFFF, 0x91EA, 0x170A)},
        {"gray", Rgb(0x8888, 0x8888, 0x8888)},
        {"lightgray", Rgb(0xCCCC, 0xCCCC, 0xCCCC)},
        {"darkgray", Rgb(0x4444, 0x4444, 0x4444)},
    };
    for (const Named& theNamed : kNamed) {
        // Every member starts at 1, the pattern mark included, so a named colour has to overwrite
        // all of them and clear the mark.
        ColorRec theColor{1, 1, 1, 1, 1};
        EXPECT_TRUE(ParseColor(theNamed.name, theColor)) << theNamed.name;
        EXPECT_EQ(theColor, theNamed.color) << theNamed.name;
    }
}

TEST(ValueText, ColorList) {
    std::vector<ColorRec> theColors;
    // The first piece is a label and not a colour, so three pieces yield two colours.
    ASSERT_TRUE(ParseColorList("palette;red;blue", 4, theColors));
    ASSERT_EQ(theColors.size(), 2u);
    EXPECT_EQ(theColors[1], Rgb(0, 0, 0xD400));
    // Runs of cuts count as one, and a leading cut is no piece.
    ASSERT_TRUE(ParseColorList(";:first::#010203;;0d4,5,6;", 4, theColors));
    ASSERT_EQ(theColors.size(), 2u);
    EXPECT_EQ(theColors[0], Rgb(0x0100, 0x0200, 0x0300));
    // The limit counts colours without the label: three against a limit of 2 fail outright and are
    // not cut down to two.
    EXPECT_FALSE(ParseColorList("p;red;blue;green", 2, theColors));
    // One unreadable colour makes the whole list fail.
    EXPECT_FALSE(ParseColorList("p;red;chartreuse", 4, theColors));
    // A label alone is a valid list with no colours, and the two entries from earlier calls must
    // be gone.
    ASSERT_TRUE(ParseColorList("only", 4, theColors));
    EXPECT_TRUE(theColors.empty());
}

TEST(ValueText, ColorTexts) {
    EXPECT_EQ(FormatColor(Rgb(0xFF00, 0xFF00, 0xFF00, 0xFF00)), "100.0,100.0,100.0,100.0");
    // 0x8000 / 0xFF00 is 50.2 percent. 0xFFFF would come to 100.4 and is held at 100.0.
    EXPECT_EQ(FormatColor(Rgb(0xFFFF, 0x8000, 0, 0xFFFF)), "100.0,50.2,0.0,100.0");
    // The pattern mark wins over the channels, which are not written at all.
    EXPECT_EQ(FormatColor(ColorRec{0, 0, 0, 0, 1}), "pattern");
    // Percentages are written against 0xFF00, so 8-bit components read as whole percentages.
    EXPECT_EQ(FormatColor(Rgb(0x3300, 0x6600, 0xCC00, 0x0000)), "20.0,40.0,80.0,0.0");
    // Reading scales to 65534 while writing divides by 0xFF00, so a channel does not in general
    // come back to the same 16-bit value after being written and read. Input outside 0 to 100 is
    // clamped.
    EXPECT_EQ(ColorRec::PercentTo16(100.0f), 65534);
    EXPECT_EQ(ColorRec::PercentTo16(-1.0f), 0);
    EXPECT_EQ(ColorRec::PercentTo16(1000.0f), 65534);
}

TEST(ValueText, TextsIgnoreTheHostLocale) {
    // A comma-decimal locale must change neither parsing nor writing.
    mvtest::ScopedCommaLocale theLocale;
    MV_REQUIRE_COMMA_LOCALE(theLocale);
    // Proves that the comma really is in force; otherwise the checks below would pass without
    // testing anything.
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");

    float theValue = 0.0f;
    // A conversion that followed the locale would stop at the point and return 72.
    EXPECT_TRUE(ParseFloat("72.5", theValue));
    EXPECT_EQ(theValue, 72.5f);
    ColorRec theColor;
    // Here the comma can only be a separator: the text has three items, and the first is 12.5.
    EXPECT_TRUE(ParseColor("12.5,50,0", theColor));
    EXPECT_EQ(theColor.red, ColorRec::PercentTo16(12.5f));
    EXPECT_EQ(FormatColor(Rgb(0xFFFF, 0x8000, 0, 0xFFFF)), "100.0,50.2,0.0,100.0");
}

// The smallest 32-bit integer, the smallest normal float and an unknown colour space are reported as
// assertions in the event log; the values are kept.
TEST(ValueText, AssertionsAreReportedAndGoOn) {
    // The registry, the folder and the variable naming the log file are set up before the first
    // parse, so that the reports from all three calls reach this file. The variable is declared
    // last and is thus undone first, while the folder it points into still exists.
    PrivateRegistry theRegistry;
    mvtest::TempDir theEvents;
    mvtest::ScopedEnv theEventFile("MORVELLAN_EVENTLOG", (theEvents / "events.txt").string());
    int32_t theLong = 0;
    // The smallest integer is a valid result: the call reports it, yet still succeeds and returns
    // the value.
    EXPECT_TRUE(ParseLong("-2147483648", theLong));
    EXPECT_EQ(theLong, INT32_MIN);
    float theFloat = 0.0f;
    // This text converts to exactly FLT_MIN, the one value the float check reports.
    EXPECT_TRUE(ParseFloat("1.17549435e-38", theFloat));
    EXPECT_EQ(theFloat, FLT_MIN);
    // An unknown code gives an empty text, and its report carries the expression (FALSE).
    EXPECT_EQ(FormatColorSpace(99), "");
    const std::string theLog = mvtest::ReadFileBytes(theEvents / "events.txt");
    // The search stops before the line number, so code can move within the source file. The file
    // names and the asserted expressions, however, are fixed by these checks.
    EXPECT_NE(theLog.find("Assertion Failed in ValueText.cpp line "), std::string::npos) << theLog;
    EXPECT_NE(theLog.find("(theVal != LONG_MIN)"), std::string::npos) << theLog;
    EXPECT_NE(theLog.find("(theVal != FLT_MIN)"), std::string::npos) << theLog;
    EXPECT_NE(theLog.find("Assertion Failed in Keywords.cpp line "), std::string::npos) << theLog;
    EXPECT_NE(theLog.find("(FALSE)"), std::string::npos) << theLog;
}

TEST(ValueText, RectAndPointTexts) {
    // Written with bare commas and no blanks, a form the parser reads back unchanged, even at the
    // largest 32-bit value.
    EXPECT_EQ(FormatRect({-1, 2, 300, 2147483647}), "-1,2,300,2147483647");
    EXPECT_EQ(FormatPoint({INT32_MIN, 0}), "-2147483648,0");
    EXPECT_EQ(FormatLong(-42), "-42");
    IntRect theRect;
    ASSERT_TRUE(ParseRect(FormatRect({-1, 2, 300, 2147483647}), theRect));
    EXPECT_EQ(theRect, (IntRect{-1, 2, 300, 2147483647}));
}

TEST(ValueText, Lists) {
    // The array's length is the limit on how many numbers a list may hold.
    int32_t theLongs[3] = {};
    int32_t theCount = 0;
    EXPECT_TRUE(ParseLongList("1,2", theLongs, theCount));
    EXPECT_EQ(theCount, 2);
    // A fourth number makes the call fail, but the count is 3: it tells how many slots were
    // filled, so it must not be taken as a sign of success.
    EXPECT_FALSE(ParseLongList("1,2,3,4", theLongs, theCount));
    EXPECT_EQ(theCount, 3);
    // An empty text is a valid list of no numbers, whereas ParseRect refuses it because it needs
    // exactly four.
    EXPECT_TRUE(ParseLongList("", theLongs, theCount));
    EXPECT_EQ(theCount, 0);

    float theFloats[4] = {};
    EXPECT_TRUE(ParseFloatList("1.5, -2 ,3e1", theFloats, theCount));
    EXPECT_EQ(theCount, 3);
    EXPECT_EQ(theFloats[2], 30.0f);

    std::vector<FloatPoint> thePoints;
    // The limit counts points, not numbers: four numbers are two points, and six numbers exceed a
    // limit of 2.
    EXPECT_TRUE(ParsePointList("1,2,3,4", 4, thePoints));
    EXPECT_EQ(thePoints.size(), 2u);
    EXPECT_FALSE(ParsePointList("1,2,3", 4, thePoints));
    // The same coordinate range applies as for the points key, so 40000 is refused.
    EXPECT_FALSE(ParsePointList("40000,0", 4, thePoints));
    EXPECT_FALSE(ParsePointList("1,2,3,4,5,6", 2, thePoints));

    // Returns the offset just past the next comma, or the length of the text if there is none, so
    // a caller can always step forward by the result.
    EXPECT_EQ(NextListItem("ab,cd"), 3u);
    EXPECT_EQ(NextListItem("abcd"), 4u);
    std::string theItem;
    EXPECT_TRUE(ReadListItem("  TIF,PS", 256, theItem));
    EXPECT_EQ(theItem, "TIF");
    // A limit of 4 leaves room for three characters. A longer item fails, but its first three are
    // still handed back.
    EXPECT_FALSE(ReadListItem("ABCDE,F", 4, theItem));
    EXPECT_EQ(theItem, "ABC");

    using Items = std::vector<std::string_view>;
    // Quotes keep the comma inside one piece and are themselves removed. The pieces are views into
    // the text, so that text has to outlive them; literals do.
    EXPECT_EQ(SplitValueList("text,'a,b',image", ',', 10), (Items{"text", "a,b", "image"}));
    // Once the limit is reached, the last piece takes all the rest, commas included.
    EXPECT_EQ(SplitValueList("a,b,c,d", ',', 3), (Items{"a", "b", "c,d"}));
    // A quote that is never closed runs to the end of the text and is not an error.
    EXPECT_EQ(SplitValueList("'open", ',', 3), (Items{"open"}));
    // Here a trailing separator does produce a final empty piece, unlike in the rectangle and
    // module lists, which ignore it.
    EXPECT_EQ(SplitValueList("a,", ',', 3), (Items{"a", ""}));
}

TEST(ValueText, Formatters) {
    EXPECT_EQ(FormatHAlign(1), "middle");
    // Codes outside the known range give an empty text at either end, with no fallback word.
    EXPECT_EQ(FormatHAlign(3), "");
    EXPECT_EQ(FormatVAlign(2), "bottom");
    EXPECT_EQ(FormatVAlign(-1), "");
    EXPECT_EQ(FormatTextStyle(TextStyleRec{}), "");
    // The words come out in a fixed order, bold, italic, underline, strikethru, and the parser
    // accepts that text again.
    EXPECT_EQ(FormatTextStyle(TextStyleRec{1, 700, 0, 1, 1}), "bold,underline,strikethru");
    TextStyleRec theStyle;
    ASSERT_TRUE(ParseTextStyle(FormatTextStyle(TextStyleRec{1, 700, 1, 1, 1}), theStyle));
    EXPECT_EQ(theStyle, (TextStyleRec{1, 700, 1, 1, 1}));

    struct DepthCase {
        int32_t bits;
        const char* text;
    };
    // The depth is sorted by bounds: above 16 is millions and above 8 is thousands. Smaller depths
    // are written as the count itself, 2 to the power of the bits, so 8 gives 256 and 1 gives 2.
    for (const DepthCase& theCase : {DepthCase{32, "millions"}, DepthCase{17, "millions"}, DepthCase{16, "thousands"},
                                     DepthCase{9, "thousands"}, DepthCase{8, "256"}, DepthCase{1, "2"}})
        EXPECT_EQ(FormatDepth(theCase.bits), theCase.text) << theCase.bits;

    EXPECT_EQ(FormatColorSpace(0), "Undefined");
    EXPECT_EQ(FormatColorSpace(12), "sRGB");
    // This name can be written but not read: ParseColorSpace refuses it.
    EXPECT_EQ(FormatColorSpace(13), "LAB");
    EXPECT_EQ(FormatColorSpace(14), "");

    // The result comes back through the argument, which an unknown code must leave alone. After
    // the two failing calls it still holds the name from the last good one.
    std::string theName = "unchanged";
    EXPECT_TRUE(GetFormatTypeName(0, theName));
    EXPECT_EQ(theName, "JPEG");
    EXPECT_TRUE(GetFormatTypeName(13, theName));
    EXPECT_EQ(theName, "JBIG2");
    EXPECT_TRUE(GetFormatTypeName(15, theName));
    EXPECT_EQ(theName, "MOVIE");
    EXPECT_FALSE(GetFormatTypeName(16, theName));
    EXPECT_FALSE(GetFormatTypeName(-1, theName));
    EXPECT_EQ(theName, "MOVIE");
}

TEST(ValueText, CharsetNamesParseBack) {
    const int32_t kCharsets[] = {0, 1, 2, 77, 128, 129, 130, 134, 136, 161, 162, 163, 177, 178, 186, 204, 222, 238};
    for (int32_t theCharset : kCharsets) {
        const std::string theName = FormatCharset(theCharset);
        // A charset without a name is written as its number, which would parse back too. Rejecting
        // a leading digit is what shows that each of these codes has a real name.
        EXPECT_FALSE(theName.empty() || (theName[0] >= '0' && theName[0] <= '9')) << theCharset;
        // -1 is not among the codes, so a parser that wrote nothing would be noticed.
        int32_t theBack = -1;
        EXPECT_TRUE(ParseCharset(theName, theBack));
        EXPECT_EQ(theBack, theCharset) << theName;
    }
    EXPECT_EQ(FormatCharset(134), "GB2312");
    EXPECT_EQ(FormatCharset(1), "Default");
    EXPECT_EQ(FormatCharset(136), "ChineseBig5");
    // The numeric fallback itself: 99 has no name here.
    EXPECT_EQ(FormatCharset(99), "99");
}

TEST(ValueText, Conversions) {
    struct Case {
        int32_t colors;
        int32_t depth;
    };
    // Picks the smallest depth that holds the count, so 128 needs 7 bits and 129 needs 8. Above 8
    // only two steps exist: 257 goes straight to 16, and 65537 straight to 32. Counts of 2 or less
    // still give 1.
    for (const Case& theCase : {Case{16777216, 32}, Case{65537, 32}, Case{65536, 16}, Case{257, 16}, Case{256, 8},
                                Case{129, 8}, Case{128, 7}, Case{65, 7}, Case{64, 6}, Case{33, 6}, Case{32, 5},
                                Case{17, 5}, Case{16, 4}, Case{9, 4}, Case{8, 3}, Case{5, 3}, Case{4, 2}, Case{3, 2},
                                Case{2, 1}, Case{0, 1}})
        EXPECT_EQ(ColorsToDepth(theCase.colors), theCase.depth) << theCase.colors;
    EXPECT_EQ(DepthToColors(8), 256);
    // Depth 32 means 16777216 colours, 2 to the power of 24, which matches what ColorsToDepth
    // turns back into 32.
    EXPECT_EQ(DepthToColors(32), 16777216);
    // A negative depth is treated as 0 bits, which leaves one colour.
    EXPECT_EQ(DepthToColors(-3), 1);
    EXPECT_EQ(ColorModelToSpace(0), 2);
    EXPECT_EQ(ColorModelToSpace(1), 1);
    EXPECT_EQ(ColorModelToSpace(2), 11);
    EXPECT_EQ(ColorModelToSpace(3), 13);
    // A model with no matching space gives 0, the code that FormatColorSpace writes as Undefined.
    EXPECT_EQ(ColorModelToSpace(4), 0);
    EXPECT_EQ(ColorSpaceToModel(1), 1);
    EXPECT_EQ(ColorSpaceToModel(12), 1);
    EXPECT_EQ(ColorSpaceToModel(2), 0);
    EXPECT_EQ(ColorSpaceToModel(11), 2);
    // The two directions are not inverses. Model 3 goes to space 13, but space 13 goes back to 17;
    // likewise spaces 1 and 12 both give model 1, which returns only as 1.
    EXPECT_EQ(ColorSpaceToModel(13), 17);
}

}  // namespace
