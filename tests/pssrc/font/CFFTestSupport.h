// Test helpers for CFF fonts: a Type 2 charstring assembler, a writer of small name-keyed CFF tables,
// and one glyph through the Type 2 interpreter with its outline as text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pssrc/core/PSContext.h"
#include "pssrc/font/Type2Charstring.h"

namespace cfftest {

// Charstring text to bytes: integers (the shortest encoding), reals (16.16), command names
// (rmoveto, hflex1, callgsubr ...) and raw bytes written #xx.
std::string assemble(std::string_view inText);

// An INDEX of the entries with offsets of inOffSize bytes.
std::string index(const std::vector<std::string>& inEntries, int inOffSize = 4);

// A name-keyed CFF table of one font "Test".
struct TableSpec {
    std::vector<std::string> glyphs;       // charstrings (assembled bytes)
    std::vector<uint16_t> sids;            // the charset's SIDs of glyphs 1 on; empty: ISOAdobe
    std::vector<std::string> localSubrs;
    std::vector<std::string> globalSubrs;
    int32_t defaultWidthX = 0;
    int32_t nominalWidthX = 0;
    std::string topDictTail;               // DICT data after the Top DICT's offsets
    std::vector<std::string> strings;      // the String INDEX (SIDs 391 on)
};
std::string buildTable(const TableSpec& inSpec);

// Runs glyph inGid (negative: none, undefined) of the interpreter's font: the error, the glyph's
// facts and its outline as text (the format of t1test::PathHost::text).
struct GlyphRun {
    PSError error = PSError::noerror;
    Type1GlyphInfo info;
    std::string path;
};
GlyphRun runGlyph(PSContext& ioContext, Type2Interpreter& ioInterpreter, int32_t inGid);

}  // namespace cfftest
