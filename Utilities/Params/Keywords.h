// The keyword tables of parameter values and their names: shapes, draw modes, alignments, combine
// modes, channels, depths, selections, palettes, interpolations, colour spaces, quality, colour counts,
// character sets, text styles and file formats, with the formatters and conversions between them.
// Keywords compare without regard to ASCII case. Parsers answer true on success; on failure their
// output is unchanged unless stated. No state: safe on any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

enum class ShapeType : int32_t {
    kNoShapeType = 0, kRectangle = 1, kOval = 2, kPolygon = 3, kRoundRectangle = 4, kText = 5, kLine = 6,
};

// What a shape does: 1 draw its outline, 2 paint its inside, 3 both.
enum class DrawMode : int32_t { kNeither = 0, kDraw = 1, kPaint = 2, kBoth = 3 };

enum class HAlign : int32_t { kLeft = 0, kMiddle = 1, kRight = 2 };
enum class VAlign : int32_t { kTop = 0, kMiddle = 1, kBottom = 2 };

// The transfer mode with which pixels are combined with the canvas.
enum class CombineMode : uint16_t {
    kCopy = 0, kAddOver = 34, kAddMax = 37, kSubOver = 38, kAddMin = 39, kSubMin = 4095, kSubPin = 35,
    kAddPin = 33, kBlend = 260, kTransparent = 256, kPreWhiteAlpha = 257, kPreBlackAlpha = 258,
};

enum class ColorChannel : int32_t { kRed = 0, kGreen = 1, kBlue = 2, kAlpha = 3 };

enum class SelectionType : int32_t { kColor = 0, kNotColor = 1, kAll = 2, kNone = 3 };

// Palette kinds; 7 (a palette file) is chosen by code, never by keyword.
enum class PaletteType : int32_t {
    kWebSafe = 0, kWindows = 1, kMacintosh = 2, kUniform = 3, kAdaptive = 4, kGrayscale = 5,
    kBlackAndWhite = 6, kFile = 7, kExact = 8,
};

enum class Interpolation : int32_t { kAuto = -1, kNearest = 0, kLinear = 1, kCubic = 2, kSuper = 3 };

enum class ColorSpaceCode : int32_t {
    kUndefined = 0, kRGB = 1, kGray = 2, kTransparent = 3, kOHTA = 4, kXYZ = 5, kYCbCr = 6, kYCC = 7,
    kYIQ = 8, kYPbPr = 9, kYUV = 10, kCMYK = 11, kSRGB = 12, kLAB = 13,
};

// The file-format code of decoders and import hints.
enum class FileFormat : int32_t {
    kJPEG = 0, kPS = 1, kPDF = 2, kEPS = 3, kTIFF = 4, kDNG = 5, kPNG = 6, kBMP = 7, kPSD = 8, kQD = 9,
    kGIF = 10, kWMF = 11, kJP2 = 12, kJBIG2 = 13, kText = 14, kMovie = 15, kNone = 16,
};

struct TextStyleRec {
    int32_t bold = 0;
    int32_t weight = 400;  // 400 normal, 700 bold
    int32_t italic = 0;
    int32_t underline = 0;
    int32_t strikethru = 0;
    friend bool operator==(const TextStyleRec&, const TextStyleRec&) = default;
};

// The quality scale of writers: 0..1024, 1024 lossless.
inline constexpr int32_t kQualityLossless = 1024;

bool ParseShape(std::string_view inText, ShapeType& outShape);
bool ParseDrawMode(std::string_view inText, DrawMode& outMode);
bool ParseHAlign(std::string_view inText, HAlign& outAlign);
bool ParseVAlign(std::string_view inText, VAlign& outAlign);
bool ParseCombineMode(std::string_view inText, CombineMode& outMode);
bool ParseChannel(std::string_view inText, ColorChannel& outChannel);
// Bits per pixel: "millions" 32, "thousands" 16, "256" 8, "16" 4, "2" 1.
bool ParseDepth(std::string_view inText, int32_t& outBits);
bool ParseSelectionType(std::string_view inText, SelectionType& outType);
// Any text whose first five characters are "exact" gives kExact.
bool ParsePaletteType(std::string_view inText, PaletteType& outType);
bool ParseInterpolation(std::string_view inText, Interpolation& outInterpolation);
bool ParseColorSpace(std::string_view inText, ColorSpaceCode& outCode);
// A quality keyword, or a percentage scaled to 0..1024; text that is not a number gives 512 and succeeds.
bool ParseQuality(std::string_view inText, int32_t& outQuality);
// A number of colours: "millions" 16777216, "thousands" 65536, otherwise a number.
bool ParseColorCount(std::string_view inText, int32_t& outColors);
// A Windows character-set name or number; text that is neither gives 0. Always succeeds.
bool ParseCharset(std::string_view inText, int32_t& outCharset);
// A list of bold, italic, underline and strikethru; the empty text is the plain style. On failure the
// style holds the items read so far.
bool ParseTextStyle(std::string_view inText, TextStyleRec& outStyle);

// "left"/"middle"/"right" and "top"/"middle"/"bottom"; other values give the empty text.
std::string FormatHAlign(int32_t inAlign);
std::string FormatVAlign(int32_t inAlign);
std::string FormatTextStyle(const TextStyleRec& inStyle);
// 17 bits and more "millions", 9..16 "thousands", otherwise the number of colours.
std::string FormatDepth(int32_t inBits);
// The character set's name ("ANSI", "Default", ...) or its number.
std::string FormatCharset(int32_t inCharset);
// The colour space's name; any other code gives the empty text and an assertion report.
std::string FormatColorSpace(int32_t inCode);
// The format's name ("JPEG" .. "MOVIE") for codes 0..15; false and nothing written for any other code.
bool GetFormatTypeName(int32_t inCode, std::string& outName);

// The bit depth that holds that many colours.
int32_t ColorsToDepth(int32_t inColors);
// 2^bits, with bits above 24 taken as 24 (and below 0 as 0).
int32_t DepthToColors(int32_t inBits);
// A decoder colour model (0 gray, 1 RGB, 2 CMYK, 3 Lab) as a colour-space code, and back (17: none).
int32_t ColorModelToSpace(int32_t inModel);
int32_t ColorSpaceToModel(int32_t inCode);
