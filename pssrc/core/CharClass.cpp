/*
 * Builds three tables of 256 class masks at compile time and hands out pointers to them, so
 * classifying a byte is one array lookup. The tables are constant and static: callers may keep the
 * pointers and must not free them.
 */
#include "pssrc/core/CharClass.h"

#include <array>

namespace {

using CharTable = std::array<uint16_t, 256>;

enum class CharSyntax { PostScript, PostScriptBinary, PDF };

constexpr CharTable makeCharTable(CharSyntax inSyntax) {
    // Entries start at zero, which means a regular byte.
    CharTable theTable{};
    if (inSyntax == CharSyntax::PDF) {
        for (char c : {'\0', '\t', '\n', '\f', '\r', ' '}) theTable[static_cast<uint8_t>(c)] = kCharWhite;
    } else {
        for (int c = 0; c <= 32; ++c) theTable[c] = kCharWhite;
        theTable[127] = kCharWhite;
    }
    for (char c : {'%', '(', ')', '/', '<', '>', '[', ']', '\\', '{', '}'}) theTable[static_cast<uint8_t>(c)] = kCharDelim;
    if (inSyntax == CharSyntax::PostScriptBinary) {
        // Both bits are set: the delimiter bit makes readToken stop before such a byte and give it
        // back, and kCharBinary tells it from the punctuation.
        for (int c = 128; c <= 159; ++c) theTable[c] = kCharDelim | kCharBinary;
    }
    return theTable;
}

constexpr CharTable kWithBinary = makeCharTable(CharSyntax::PostScriptBinary);
constexpr CharTable kWithoutBinary = makeCharTable(CharSyntax::PostScript);
constexpr CharTable kPdfSyntax = makeCharTable(CharSyntax::PDF);

}  // namespace

const uint16_t* charClassTable(bool inBinaryTokens) {
    return inBinaryTokens ? kWithBinary.data() : kWithoutBinary.data();
}

const uint16_t* pdfCharClassTable() { return kPdfSyntax.data(); }
