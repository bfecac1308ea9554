#include "pssrc/core/CharClass.h"

#include <array>

namespace {

using Table = std::array<uint16_t, 256>;

constexpr Table makeTable(bool inBinaryTokens) {
    Table theTable{};
    for (int c = 0; c <= 32; ++c) theTable[c] = kCharWhite;
    theTable[127] = kCharWhite;
    for (char c : {'%', '(', ')', '/', '<', '>', '[', ']', '\\', '{', '}'}) theTable[static_cast<uint8_t>(c)] = kCharDelim;
    if (inBinaryTokens) {
        for (int c = 128; c <= 159; ++c) theTable[c] = kCharDelim | kCharBinary;
    }
    return theTable;
}

constexpr Table kWithBinary = makeTable(true);
constexpr Table kWithoutBinary = makeTable(false);

}  // namespace

const uint16_t* charClassTable(bool inBinaryTokens) {
    return inBinaryTokens ? kWithBinary.data() : kWithoutBinary.data();
}
