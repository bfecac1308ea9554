/*
 * Builds the entry lists of the two built-in palettes from one shared table of static colours. An
 * entry's position is its palette index, so the order of the appends matters.
 */
#include "platform/gdi/GdiPalette.h"

namespace platform::gdi {
namespace {

// Red, green, blue: the first ten and the last ten entries of a system palette.
constexpr uint8_t kStaticColors[20][3] = {
    {0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
    {128, 0, 128},   {0, 128, 128},   {192, 192, 192}, {192, 220, 192}, {166, 202, 240},
    {255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0},
    {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255},
};

PALETTEENTRY Entry(uint8_t inRed, uint8_t inGreen, uint8_t inBlue) { return {inRed, inGreen, inBlue, 0}; }

}  // namespace

std::vector<PALETTEENTRY> DefaultPaletteEntries() {
    std::vector<PALETTEENTRY> theEntries;
    for (const auto& c : kStaticColors) theEntries.push_back(Entry(c[0], c[1], c[2]));
    return theEntries;
}

std::vector<PALETTEENTRY> HalftonePaletteEntries() {
    std::vector<PALETTEENTRY> theEntries;
    for (int i = 0; i < 10; ++i)
        theEntries.push_back(Entry(kStaticColors[i][0], kStaticColors[i][1], kStaticColors[i][2]));
    // The cube starts at index 10, so a colour sits at 10 + 36r + 6g + b; r = 5, g = 0, b = 0 is
    // entry 190.
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                theEntries.push_back(Entry(uint8_t(r * 51), uint8_t(g * 51), uint8_t(b * 51)));
    for (int i = 1; i <= 20; ++i) {
        // Adding 10, about half of 21, rounds to the nearest level: i = 20 gives 5110 / 21 = 243,
        // where plain division would give 242.
        uint8_t theGray = uint8_t((i * 255 + 10) / 21);
        theEntries.push_back(Entry(theGray, theGray, theGray));
    }
    for (int i = 10; i < 20; ++i)
        theEntries.push_back(Entry(kStaticColors[i][0], kStaticColors[i][1], kStaticColors[i][2]));
    return theEntries;
}

}  // namespace platform::gdi
