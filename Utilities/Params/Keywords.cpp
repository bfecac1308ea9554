/*
 * Translates parameter keywords into enum values and numbers, and such codes back into text. Most
 * parsers hand their own constant table to Lookup; some add a fallback after it, such as a number,
 * a prefix or a default. The formatters use separate label tables, or arrays whose index is the
 * code, so that each code has a single written name even where several keywords are read. The last
 * functions convert between colour counts, bit depths, colour models and colour spaces without any
 * text.
 */
#include "Utilities/Params/Keywords.h"

#include <algorithm>
#include <cmath>

#include "Utilities/Errors/Assertions.h"
#include "Utilities/Params/ValueText.h"

namespace {

// One row of a keyword table. Several rows may carry the same value, as "rect" and "rectangle" do,
// so such a table leads clearly from text to value but not back.
template <typename T>
struct Keyword {
    std::string_view name;
    T value;
};

// The value of the first keyword equal to the text.
template <typename T, size_t N>
bool Lookup(const Keyword<T> (&inTable)[N], std::string_view inText, T& outValue) {
    // Scans in table order and writes outValue only on a match. Callers depend on that when they
    // try something else after a miss or promise an unchanged output.
    for (const Keyword<T>& theKeyword : inTable) {
        if (EqualsNoCase(inText, theKeyword.name)) {
            outValue = theKeyword.value;
            return true;
        }
    }
    return false;
}

// kNoShapeType has no keyword, so parsing cannot produce it.
constexpr Keyword<ShapeType> kShapes[] = {
    {"rectangle", ShapeType::kRectangle}, {"rect", ShapeType::kRectangle}, {"oval", ShapeType::kOval},
    {"polygon", ShapeType::kPolygon}, {"poly", ShapeType::kPolygon},
    {"roundrectangle", ShapeType::kRoundRectangle}, {"roundrect", ShapeType::kRoundRectangle},
    {"text", ShapeType::kText}, {"line", ShapeType::kLine},
};

// kNeither has no keyword either; a text has to name at least one of the two actions.
constexpr Keyword<DrawMode> kDrawModes[] = {
    {"draw", DrawMode::kDraw}, {"paint", DrawMode::kPaint}, {"both", DrawMode::kBoth},
};

// "center" is read as a synonym, while FormatHAlign writes "middle" for the same value.
constexpr Keyword<HAlign> kHAligns[] = {
    {"left", HAlign::kLeft}, {"middle", HAlign::kMiddle}, {"center", HAlign::kMiddle}, {"right", HAlign::kRight},
};

constexpr Keyword<VAlign> kVAligns[] = {
    {"top", VAlign::kTop}, {"middle", VAlign::kMiddle}, {"center", VAlign::kMiddle}, {"bottom", VAlign::kBottom},
};

constexpr Keyword<CombineMode> kCombineModes[] = {
    {"copy", CombineMode::kCopy},          {"addover", CombineMode::kAddOver},
    {"addmax", CombineMode::kAddMax},      {"subover", CombineMode::kSubOver},
    {"addmin", CombineMode::kAddMin},      {"submin", CombineMode::kSubMin},
    {"subpin", CombineMode::kSubPin},      {"addpin", CombineMode::kAddPin},
    {"blend", CombineMode::kBlend},        {"transparent", CombineMode::kTransparent},
    {"prewhitealpha", CombineMode::kPreWhiteAlpha}, {"preblackalpha", CombineMode::kPreBlackAlpha},
};

constexpr Keyword<ColorChannel> kChannels[] = {
    {"red", ColorChannel::kRed}, {"green", ColorChannel::kGreen}, {"blue", ColorChannel::kBlue},
    {"alpha", ColorChannel::kAlpha},
};

// The names are colour counts and the values are bits per pixel: "256" means 8 because 2^8 = 256.
// The digits are compared as text, so a depth such as "8" is not accepted.
constexpr Keyword<int32_t> kDepths[] = {
    {"millions", 32}, {"thousands", 16}, {"256", 8}, {"16", 4}, {"2", 1},
};

constexpr Keyword<SelectionType> kSelectionTypes[] = {
    {"color", SelectionType::kColor}, {"notcolor", SelectionType::kNotColor}, {"all", SelectionType::kAll},
    {"none", SelectionType::kNone},
};

// kFile and kExact are absent: ParsePaletteType recognises the latter by prefix.
constexpr Keyword<PaletteType> kPaletteTypes[] = {
    {"websafe", PaletteType::kWebSafe},   {"windows", PaletteType::kWindows},
    {"macintosh", PaletteType::kMacintosh}, {"uniform", PaletteType::kUniform},
    {"adaptive", PaletteType::kAdaptive}, {"grayscale", PaletteType::kGrayscale},
    {"black&white", PaletteType::kBlackAndWhite},
};

constexpr Keyword<Interpolation> kInterpolations[] = {
    {"auto", Interpolation::kAuto},     {"nearest", Interpolation::kNearest}, {"linear", Interpolation::kLinear},
    {"bicubic", Interpolation::kCubic}, {"cubic", Interpolation::kCubic},     {"super", Interpolation::kSuper},
};

// Codes 0..12 parse; 13 is only ever written.
constexpr std::string_view kColorSpaceNames[] = {
    "Undefined", "RGB", "Gray", "Transparent", "OHTA", "XYZ", "YCbCr", "YCC", "YIQ", "YPbPr", "YUV", "CMYK",
    "sRGB", "LAB",
};
// The loop bound of ParseColorSpace, one less than the number of names, which keeps "LAB" from
// being read. A name's index is its ColorSpaceCode, so the order of the array must follow the
// enum.
constexpr int32_t kParsedColorSpaces = 13;

constexpr Keyword<int32_t> kQualities[] = {
    {"lossless", 1024}, {"max", 1023}, {"min", 0}, {"low", 256}, {"normal", 512}, {"high", 768},
};

constexpr Keyword<int32_t> kColorCounts[] = {
    {"millions", 16777216}, {"thousands", 65536},
};

// "HANGEUL" and "HANGUL" are two spellings of 129; the label table below keeps only one of them
// for writing.
constexpr Keyword<int32_t> kCharsetNames[] = {
    {"DEFAULT", 1},   {"SYMBOL", 2},       {"ANSI", 0},   {"RUSSIAN", 204}, {"GB2312", 134},
    {"GREEK", 161},   {"TURKISH", 162},    {"BALTIC", 186}, {"HEBREW", 177}, {"ARABIC", 178},
    {"SHIFTJIS", 128}, {"HANGEUL", 129},   {"HANGUL", 129}, {"CHINESEBIG5", 136}, {"JOHAB", 130},
    {"VIETNAMESE", 163}, {"THAI", 222},    {"EASTEUROPE", 238}, {"MAC", 77},
};

// The names written for character sets (each parses back through kCharsetNames).
constexpr Keyword<int32_t> kCharsetLabels[] = {
    {"ANSI", 0},      {"Default", 1},   {"Symbol", 2},     {"Mac", 77},      {"ShiftJIS", 128},
    {"Hangul", 129},  {"Johab", 130},   {"GB2312", 134},   {"ChineseBig5", 136}, {"Greek", 161},
    {"Turkish", 162}, {"Vietnamese", 163}, {"Hebrew", 177}, {"Arabic", 178}, {"Baltic", 186},
    {"Russian", 204}, {"Thai", 222},    {"EastEurope", 238},
};

// The index is the FileFormat code, from 0 for JPEG to 15 for MOVIE, so a name must not be moved
// without changing the enum. kNone (16) has no entry.
constexpr std::string_view kFormatNames[] = {
    "JPEG", "PS", "PDF", "EPS", "TIFF", "DNG", "PNG", "BMP", "PSD", "QD", "GIF", "WMF", "JP2", "JBIG2", "TEXT",
    "MOVIE",
};

}  // namespace

bool ParseShape(std::string_view inText, ShapeType& outShape) {
    return Lookup(kShapes, inText, outShape);
}

bool ParseDrawMode(std::string_view inText, DrawMode& outMode) {
    return Lookup(kDrawModes, inText, outMode);
}

bool ParseHAlign(std::string_view inText, HAlign& outAlign) {
    return Lookup(kHAligns, inText, outAlign);
}

bool ParseVAlign(std::string_view inText, VAlign& outAlign) {
    return Lookup(kVAligns, inText, outAlign);
}

bool ParseCombineMode(std::string_view inText, CombineMode& outMode) {
    return Lookup(kCombineModes, inText, outMode);
}

bool ParseChannel(std::string_view inText, ColorChannel& outChannel) {
    return Lookup(kChannels, inText, outChannel);
}

bool ParseDepth(std::string_view inText, int32_t& outBits) {
    return Lookup(kDepths, inText, outBits);
}

bool ParseSelectionType(std::string_view inText, SelectionType& outType) {
    return Lookup(kSelectionTypes, inText, outType);
}

bool ParsePaletteType(std::string_view inText, PaletteType& outType) {
    if (Lookup(kPaletteTypes, inText, outType)) return true;
    // Whatever follows the prefix is ignored here; "Exact 16" gives kExact too.
    if (StartsWithNoCase(inText, "exact")) {
        outType = PaletteType::kExact;
        return true;
    }
    return false;
}

bool ParseInterpolation(std::string_view inText, Interpolation& outInterpolation) {
    return Lookup(kInterpolations, inText, outInterpolation);
}

bool ParseColorSpace(std::string_view inText, ColorSpaceCode& outCode) {
    // The index of the matching name is itself the code, so "cmyk", at index 11, gives kCMYK.
    for (int32_t i = 0; i < kParsedColorSpaces; ++i) {
        if (EqualsNoCase(inText, kColorSpaceNames[i])) {
            outCode = static_cast<ColorSpaceCode>(i);
            return true;
        }
    }
    return false;
}

// Returns true on every path: keywords come first, then a percentage, then the default.
bool ParseQuality(std::string_view inText, int32_t& outQuality) {
    if (Lookup(kQualities, inText, outQuality)) return true;
    float thePercent = 0.0f;
    if (!ParseFloat(inText, thePercent)) {
        // The same value as the keyword "normal".
        outQuality = 512;
        return true;
    }
    // 10.24 maps 100 percent to 1024, and adding 0.5 before truncating rounds to the nearest step:
    // 33 gives 338.42 and so 338, and 100 gives 1024, the lossless value.
    const double theQuality = std::trunc(static_cast<double>(thePercent) * 10.24 + 0.5);
    // The limit is applied while the value is still a double, so a huge percentage cannot overflow
    // the integer cast. 150 gives 1536 and is cut to 1024; a negative percentage ends at 0.
    outQuality = static_cast<int32_t>(std::clamp(theQuality, 0.0, 1024.0));
    return true;
}

bool ParseColorCount(std::string_view inText, int32_t& outColors) {
    // The number is tried only when no keyword matches, and it is passed on without a range check
    // here.
    return Lookup(kColorCounts, inText, outColors) || ParseLong(inText, outColors);
}

bool ParseCharset(std::string_view inText, int32_t& outCharset) {
    if (Lookup(kCharsetNames, inText, outCharset)) return true;
    // The fallback 0 is the code of ANSI in the table above.
    if (!ParseLong(inText, outCharset)) outCharset = 0;
    return true;
}

bool ParseTextStyle(std::string_view inText, TextStyleRec& outStyle) {
    // Starts from the plain style, so flags from an earlier use of the record do not survive.
    outStyle = TextStyleRec{};
    // Needed because the loop below would read an empty text as one empty item and fail.
    if (inText.empty()) return true;
    size_t thePos = 0;
    // The comparison includes the end of the text, so a trailing separator yields a last empty
    // item and the parse fails: "bold," is refused. After the real last item thePos is size + 1,
    // which ends the loop.
    while (thePos <= inText.size()) {
        size_t theEnd = inText.find(kListSeparator, thePos);
        if (theEnd == std::string_view::npos) theEnd = inText.size();
        const std::string_view theItem = inText.substr(thePos, theEnd - thePos);
        if (EqualsNoCase(theItem, "bold")) {
            outStyle.bold = 1;
            // Weight goes along with the bold flag; the two must be set together to describe the
            // same style.
            outStyle.weight = 700;
        } else if (EqualsNoCase(theItem, "italic")) {
            outStyle.italic = 1;
        } else if (EqualsNoCase(theItem, "underline")) {
            outStyle.underline = 1;
        } else if (EqualsNoCase(theItem, "strikethru")) {
            outStyle.strikethru = 1;
        } else {
            return false;
        }
        thePos = theEnd + 1;
    }
    return true;
}

std::string FormatHAlign(int32_t inAlign) {
    constexpr std::string_view kNames[] = {"left", "middle", "right"};
    // The index is the enum value, so the names must stay in the order of HAlign; the range test
    // guards the array access.
    return inAlign >= 0 && inAlign <= 2 ? std::string(kNames[inAlign]) : std::string();
}

std::string FormatVAlign(int32_t inAlign) {
    constexpr std::string_view kNames[] = {"top", "middle", "bottom"};
    return inAlign >= 0 && inAlign <= 2 ? std::string(kNames[inAlign]) : std::string();
}

// Writes the set flags in a fixed order, such as "bold,italic", in words that ParseTextStyle
// reads. Weight is not looked at, and a style with no flags gives the empty text, which parses
// back as the plain style.
std::string FormatTextStyle(const TextStyleRec& inStyle) {
    std::string theText;
    auto theAdd = [&](int32_t inFlag, std::string_view inWord) {
        if (inFlag == 0) return;
        if (!theText.empty()) theText += kListSeparator;
        theText += inWord;
    };
    theAdd(inStyle.bold, "bold");
    theAdd(inStyle.italic, "italic");
    theAdd(inStyle.underline, "underline");
    theAdd(inStyle.strikethru, "strikethru");
    return theText;
}

std::string FormatDepth(int32_t inBits) {
    if (inBits >= 17) return "millions";
    if (inBits >= 9) return "thousands";
    // Depths up to 8 become their colour count: 8 gives "256", 4 gives "16" and 1 gives "2".
    // Raising negative depths to 0 avoids an undefined shift and gives "1".
    return FormatLong(int32_t{1} << std::max(inBits, int32_t{0}));
}

std::string FormatCharset(int32_t inCharset) {
    for (const Keyword<int32_t>& theLabel : kCharsetLabels)
        if (theLabel.value == inCharset) return std::string(theLabel.name);
    // A code without a label is written as a number, the form ParseCharset falls back to.
    return FormatLong(inCharset);
}

std::string FormatColorSpace(int32_t inCode) {
    // Unlike the parser, this accepts 13 and writes "LAB".
    if (inCode >= 0 && inCode <= 13) return std::string(kColorSpaceNames[inCode]);
    ReportAssertion(__FILE_NAME__, __LINE__, "FALSE");
    return std::string();
}

bool GetFormatTypeName(int32_t inCode, std::string& outName) {
    // The upper bound is the last index of kFormatNames and has to change with that array.
    if (inCode < 0 || inCode > 15) return false;
    outName = kFormatNames[inCode];
    return true;
}

// Up to 256 colours this gives the smallest sufficient depth from 1 to 8; beyond that only 16 and
// 32 are used. So 5 colours need 3 bits, 256 need 8, 257 go to 16 and 65537 to 32. Zero and
// negative counts give 1.
int32_t ColorsToDepth(int32_t inColors) {
    if (inColors > 65536) return 32;
    if (inColors > 256) return 16;
    if (inColors > 128) return 8;
    if (inColors > 64) return 7;
    if (inColors > 32) return 6;
    if (inColors > 16) return 5;
    if (inColors > 8) return 4;
    if (inColors >= 5) return 3;
    if (inColors >= 3) return 2;
    return 1;
}

int32_t DepthToColors(int32_t inBits) {
    // The limit keeps the shift defined for a 32-bit depth, which gives 16777216, the count of
    // "millions". ColorsToDepth turns that count back into 32, and a depth of 24 also returns as
    // 32.
    return int32_t{1} << std::clamp(inBits, int32_t{0}, int32_t{24});
}

int32_t ColorModelToSpace(int32_t inModel) {
    switch (inModel) {
        case 0: return static_cast<int32_t>(ColorSpaceCode::kGray);
        case 1: return static_cast<int32_t>(ColorSpaceCode::kRGB);
        case 2: return static_cast<int32_t>(ColorSpaceCode::kCMYK);
        case 3: return static_cast<int32_t>(ColorSpaceCode::kLAB);
        default: return static_cast<int32_t>(ColorSpaceCode::kUndefined);
    }
}

int32_t ColorSpaceToModel(int32_t inCode) {
    // The enum has a fixed underlying type, so casting an unknown code is well defined and it
    // lands in the default branch. RGB and sRGB share model 1, so an sRGB code sent through both
    // conversions comes back as plain RGB.
    switch (static_cast<ColorSpaceCode>(inCode)) {
        case ColorSpaceCode::kRGB:
        case ColorSpaceCode::kSRGB: return 1;
        case ColorSpaceCode::kGray: return 0;
        case ColorSpaceCode::kCMYK: return 2;
        default: return 17;
    }
}
