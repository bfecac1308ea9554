/*
 * Converts colours between 16-bit channels, 8-bit components, percentages and text. Parsing goes
 * from ParseColorList through ParseColor, which picks a notation by the look of the text and then
 * fills the record from a table row or through SetRGB, SetRGBA or SetPercent. FormatColor goes the
 * other way through GetPercent and writes percentages or the pattern word. A failed parse returns
 * false before the caller's colour is touched, because each notation is checked in full first.
 */
#include "Utilities/Params/ColorRec.h"

#include <algorithm>
#include <string>

#include "Utilities/Params/ValueText.h"

void ColorRec::SetRGB(uint8_t inRed, uint8_t inGreen, uint8_t inBlue) {
    // The component is promoted to int before the shift, so no bits are lost: 0x80 becomes 0x8000
    // and 0xFF becomes 0xFF00.
    red = static_cast<uint16_t>(inRed << 8);
    green = static_cast<uint16_t>(inGreen << 8);
    blue = static_cast<uint16_t>(inBlue << 8);
    alpha = 0xFFFF;
    pattern = 0;
}

void ColorRec::SetRGBA(uint8_t inRed, uint8_t inGreen, uint8_t inBlue, uint8_t inAlpha) {
    SetRGB(inRed, inGreen, inBlue);
    // This has to follow SetRGB, which sets alpha to 0xFFFF. An alpha of 255 is stored as 0xFF00,
    // so it does not compare equal to the alpha that SetRGB leaves.
    alpha = static_cast<uint16_t>(inAlpha << 8);
}

uint16_t ColorRec::PercentTo16(float inPercent) {
    if (inPercent < 0.0f) return 0;
    const float thePercent = std::min(inPercent, 100.0f);
    // 0.01 is held as a float, the product taken in double: 100 gives 65534.
    constexpr float kHundredth = 0.01f;
    // The cast drops the fraction: 50 gives about 32767.49 and is stored as 32767.
    return static_cast<uint16_t>(static_cast<double>(thePercent) * static_cast<double>(kHundredth) * 65535.0);
}

void ColorRec::SetPercent(float inRed, float inGreen, float inBlue, float inAlpha) {
    red = PercentTo16(inRed);
    green = PercentTo16(inGreen);
    blue = PercentTo16(inBlue);
    alpha = PercentTo16(inAlpha);
    pattern = 0;
}

void ColorRec::GetPercent(float& outRed, float& outGreen, float& outBlue, float& outAlpha) const {
    auto thePercent = [](uint16_t inChannel) {
        // 65280 is 0xFF00, the largest channel SetRGB can store, so 8-bit white reads as exactly
        // 100. Channels above it, such as 0xFFFF, would give about 100.4 and are clamped.
        return std::clamp(static_cast<float>(inChannel) * 100.0f / 65280.0f, 0.0f, 100.0f);
    };
    outRed = thePercent(red);
    outGreen = thePercent(green);
    outBlue = thePercent(blue);
    outAlpha = thePercent(alpha);
}

ColorRec BlackColor() {
    return ColorRec{};
}

ColorRec WhiteColor() {
    // White uses full 0xFFFF channels, as the "white" table row does, and so differs from the
    // 0xFF00 channels of "#FFFFFF".
    return ColorRec{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0};
}

namespace {

struct NamedColor {
    std::string_view name;
    uint16_t red, green, blue;
};

// These are full 16-bit channels, copied without scaling. Rows are tried from the top and the
// first match wins; magenta, violet and purple share one value.
constexpr NamedColor kNamedColors[] = {
    {"black", 0x0000, 0x0000, 0x0000},     {"yellow", 0xFC00, 0xF37D, 0x052F},
    {"magenta", 0xF2D7, 0x0856, 0x84EC},   {"red", 0xDD6B, 0x08C2, 0x06A2},
    {"cyan", 0x0241, 0xAB54, 0xEAFF},      {"green", 0x0000, 0x64AF, 0x11B0},
    {"blue", 0x0000, 0x0000, 0xD400},      {"white", 0xFFFF, 0xFFFF, 0xFFFF},
    {"", 0xFFFF, 0xFFFF, 0xFFFF},          {"violet", 0xF2D7, 0x0856, 0x84EC},
    {"purple", 0xF2D7, 0x0856, 0x84EC},    {"orange", 0xFFFF, 0x91EA, 0x170A},
    {"gray", 0x8888, 0x8888, 0x8888},      {"lightgray", 0xCCCC, 0xCCCC, 0xCCCC},
    {"darkgray", 0x4444, 0x4444, 0x4444},
};

// Reads two hexadecimal digits of either case as 0..255, or gives -1 if one is not a digit: "fA"
// is 15 * 16 + 10 = 250. The caller must make sure that inAt + 1 lies inside the text.
int HexPair(std::string_view inText, size_t inAt) {
    int theValue = 0;
    for (size_t i = inAt; i < inAt + 2; ++i) {
        const char theChar = inText[i];
        int theDigit = -1;
        if (theChar >= '0' && theChar <= '9') theDigit = theChar - '0';
        else if (theChar >= 'a' && theChar <= 'f') theDigit = theChar - 'a' + 10;
        else if (theChar >= 'A' && theChar <= 'F') theDigit = theChar - 'A' + 10;
        if (theDigit < 0) return -1;
        theValue = theValue * 16 + theDigit;
    }
    return theValue;
}

}  // namespace

bool ParseColor(std::string_view inText, ColorRec& ioColor) {
    for (const NamedColor& theNamed : kNamedColors) {
        if (EqualsNoCase(inText, theNamed.name)) {
            // The whole record is replaced, so a pattern flag set earlier is cleared.
            ioColor = {theNamed.red, theNamed.green, theNamed.blue, 0xFFFF, 0};
            return true;
        }
    }
    if (EqualsNoCase(inText, "pattern")) {
        // The channels keep what the caller had in them; a later SetRGB, SetRGBA or SetPercent
        // clears the flag again.
        ioColor.pattern = 1;
        return true;
    }
    if (StartsWithNoCase(inText, "0x") || StartsWithNoCase(inText, "0d")) {
        int32_t theValues[5] = {};
        int32_t theCount = 0;
        // A text with this prefix is settled here: if it fails it is not tried again as
        // percentages.
        if (!ParseLongList(inText, theValues, theCount) || theCount < 3 || theCount > 4) return false;
        // The items are 8-bit components; a larger or negative one is refused rather than cut.
        for (int32_t i = 0; i < theCount; ++i)
            if (theValues[i] < 0 || theValues[i] > 255) return false;
        auto the8 = [&](int i) { return static_cast<uint8_t>(theValues[i]); };
        if (theCount == 3) ioColor.SetRGB(the8(0), the8(1), the8(2));
        else ioColor.SetRGBA(the8(0), the8(1), the8(2), the8(3));
        return true;
    }
    if (!inText.empty() && inText[0] == '#') {
        // HexPair does no bounds check; seven characters cover the pairs at 1, 3 and 5, and the
        // test for nine below covers the alpha pair at 7.
        if (inText.size() < 7) return false;
        const int theRed = HexPair(inText, 1);
        const int theGreen = HexPair(inText, 3);
        const int theBlue = HexPair(inText, 5);
        if (theRed < 0 || theGreen < 0 || theBlue < 0) return false;
        if (inText.size() >= 9) {
            const int theAlpha = HexPair(inText, 7);
            if (theAlpha < 0) return false;
            ioColor.SetRGBA(static_cast<uint8_t>(theRed), static_cast<uint8_t>(theGreen),
                            static_cast<uint8_t>(theBlue), static_cast<uint8_t>(theAlpha));
        } else {
            ioColor.SetRGB(static_cast<uint8_t>(theRed), static_cast<uint8_t>(theGreen),
                           static_cast<uint8_t>(theBlue));
        }
        return true;
    }
    float thePercents[5] = {};
    int32_t theCount = 0;
    if (!ParseFloatList(inText, thePercents, theCount) || theCount < 3 || theCount > 4) return false;
    // Without a fourth item alpha is 100 percent, which PercentTo16 stores as 65534. Items outside
    // 0..100 are limited there rather than refused.
    ioColor.SetPercent(thePercents[0], thePercents[1], thePercents[2], theCount == 4 ? thePercents[3] : 100.0f);
    return true;
}

// For example "x;red;;#0000FF" skips "x" and gives two colours, red and blue. On failure outColors
// keeps the colours parsed before the failing piece.
bool ParseColorList(std::string_view inText, size_t inMax, std::vector<ColorRec>& outColors) {
    outColors.clear();
    auto isCut = [](char inChar) { return inChar == ';' || inChar == ':'; };
    size_t thePos = 0;
    bool theFirst = true;
    while (true) {
        while (thePos < inText.size() && isCut(inText[thePos])) ++thePos;
        // Separators at the end of the text lead here, so they add no empty piece and cause no
        // failure.
        if (thePos >= inText.size()) break;
        size_t theEnd = thePos;
        while (theEnd < inText.size() && !isCut(inText[theEnd])) ++theEnd;
        const std::string_view thePiece = inText.substr(thePos, theEnd - thePos);
        thePos = theEnd;
        // The first piece is passed over without being parsed. Leading separators are already gone
        // by now, so it is the first piece that has any characters.
        if (theFirst) {
            theFirst = false;
            continue;
        }
        if (outColors.size() >= inMax) return false;
        // A fresh record for each piece keeps a "pattern" piece from inheriting the channels of
        // the colour before it.
        ColorRec theColor;
        if (!ParseColor(thePiece, theColor)) return false;
        outColors.push_back(theColor);
    }
    return true;
}

std::string FormatColor(const ColorRec& inColor) {
    // The flag outranks the channels, whose values are not written in this case.
    if (inColor.pattern != 0) return "pattern";
    float theRed = 0.0f, theGreen = 0.0f, theBlue = 0.0f, theAlpha = 0.0f;
    inColor.GetPercent(theRed, theGreen, theBlue, theAlpha);
    return FormatFixed1(theRed) + kListSeparator + FormatFixed1(theGreen) + kListSeparator +
           FormatFixed1(theBlue) + kListSeparator + FormatFixed1(theAlpha);
}
