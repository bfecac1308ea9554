// The colour value of parameter blocks and of the XColor automation object, and its texts: colour
// names, "pattern", hexadecimal forms and percentages. A plain value; the routines keep no state.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct ColorRec {
    // 16-bit channels; an 8-bit component c is stored as c << 8, so 8-bit white is 0xFF00.
    uint16_t red = 0;
    uint16_t green = 0;
    uint16_t blue = 0;
    uint16_t alpha = 0xFFFF;
    // 1: the colour is the current pattern and the channels are not used.
    uint16_t pattern = 0;

    // 8-bit components; alpha 0xFFFF, not a pattern.
    void SetRGB(uint8_t inRed, uint8_t inGreen, uint8_t inBlue);
    // 8-bit components and alpha; not a pattern.
    void SetRGBA(uint8_t inRed, uint8_t inGreen, uint8_t inBlue, uint8_t inAlpha);
    // Percentages (0..100) of each channel; not a pattern.
    void SetPercent(float inRed, float inGreen, float inBlue, float inAlpha);
    // Each channel as a percentage of 0xFF00, clamped to 0..100.
    void GetPercent(float& outRed, float& outGreen, float& outBlue, float& outAlpha) const;

    // A percentage as a 16-bit channel: below 0 gives 0, above 100 counts as 100; 100 gives 65534.
    static uint16_t PercentTo16(float inPercent);

    friend bool operator==(const ColorRec&, const ColorRec&) = default;
};

// Opaque black and white, the defaults of the parameter block.
ColorRec BlackColor();
ColorRec WhiteColor();

// Tried in order: a colour name (or the empty text, white); "pattern" (sets only the pattern flag);
// "0x"/"0d" lists of three or four 8-bit values; "#RRGGBB" or "#RRGGBBAA"; three or four percentages.
// On failure the colour is unchanged.
bool ParseColor(std::string_view inText, ColorRec& ioColor);
// Cuts the text at every ';' and ':' (runs count as one), skips the first piece and parses the others
// as colours, at most inMax of them; fails on a piece that does not parse or that exceeds inMax.
bool ParseColorList(std::string_view inText, size_t inMax, std::vector<ColorRec>& outColors);
// "pattern", or the four percentages with "%.1f,%.1f,%.1f,%.1f".
std::string FormatColor(const ColorRec& inColor);
