// Test helpers for the Type 1 font program: a charstring assembler, a test font built from
// PostScript, a host that collects the outline, and the outline as text.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "pssrc/core/PSContext.h"
#include "pssrc/font/Type1Charstring.h"
#include "pssrc/geom/PSPath.h"

namespace t1test {

// Charstring text to bytes: integers, command names (rmoveto, callothersubr ...) and raw bytes
// written #xx.
std::string assemble(std::string_view inText);
// The bytes encrypted with the charstring key after inLenIV leading zero bytes.
std::string encrypt(const std::string& inPlain, int inLenIV);
// The bytes as a PostScript hex string.
std::string hexString(const std::string& inBytes);

// Runs PostScript in the context: the error text, empty when it ran clean.
std::string runPS(PSContext& ioContext, const std::string& inProgram);
// The value of a key of userdict (null when missing).
PSObject userValue(PSContext& ioContext, const char* inKey);

// Collects the outline and runs procedures as a font does.
class PathHost final : public Type1Host {
public:
    PathHost(PSContext& ioContext, const PSObject& inFont) : mContext(ioContext), mFont(inFont), mPath(&ioContext) {}
    PSPath& outlinePath() override { return mPath; }
    PSError runProcedure(const PSObject& inProc) override { return runFontProcedure(mContext, mFont, inProc); }
    // "M x y", "L x y", "C x1 y1 x2 y2 x3 y3" and "Z", space separated, numbers rounded to 0.01.
    std::string text();

private:
    PSContext& mContext;
    PSObject mFont;
    PSPath mPath;
};

// Runs one glyph of a Type 1 program: the error, the glyph's facts and its outline as text.
struct GlyphRun {
    PSError error = PSError::noerror;
    Type1GlyphInfo info;
    std::string path;
};
GlyphRun runGlyph(PSContext& ioContext, const PSObject& inFont, Type1Program& ioProgram, const char* inGlyph,
                  const Type1ShowSetup& inSetup, const Type1MetricsOverride* inMetrics = nullptr);

}  // namespace t1test
