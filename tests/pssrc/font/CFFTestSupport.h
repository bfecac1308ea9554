// Test helpers for CFF fonts: one glyph through the Type 2 interpreter, with its outline as text.
#pragma once

#include <string>

#include "pssrc/core/PSContext.h"
#include "pssrc/font/Type2Charstring.h"

namespace cfftest {

// Runs glyph inGid (negative: none, undefined) of the interpreter's font: the error, the glyph's
// facts and its outline as text (the format of t1test::PathHost::text).
struct GlyphRun {
    PSError error = PSError::noerror;
    Type1GlyphInfo info;
    std::string path;
};
GlyphRun runGlyph(PSContext& ioContext, Type2Interpreter& ioInterpreter, int32_t inGid);

}  // namespace cfftest
