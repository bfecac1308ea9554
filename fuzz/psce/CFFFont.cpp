// Hostile CFF tables: the input is a CFF table; every font of the set is built and its first glyphs
// run through the Type 2 interpreter, once into an outline and once for widths only. Each must end in
// a font, a glyph or an error, never a crash, a read past the table or a hang.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "pssrc/core/PSContext.h"
#include "pssrc/font/CFFFontSet.h"
#include "pssrc/font/Type2Charstring.h"
#include "pssrc/geom/PSPath.h"

namespace {

// Fonts and glyphs tried per input: enough to reach every structure, few enough to stay quick.
constexpr uint32_t kMaxFonts = 4;
constexpr uint32_t kMaxGlyphs = 64;

class FuzzHost final : public Type1Host {
public:
    explicit FuzzHost(PSContext& ioContext) : mPath(&ioContext) {}
    PSPath& outlinePath() override { return mPath; }
    PSError runProcedure(const PSObject&) override { return PSError::noerror; }

private:
    PSPath mPath;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CFFFontSet theSet;
    if (theSet.parse(std::vector<uint8_t>(data, data + size)) != PSError::noerror) return 0;
    PSJobLimits theLimits;
    theLimits.memoryCap = 64 << 20;
    theLimits.timeLimit = std::chrono::milliseconds(200);
    PSContext theContext(theLimits);
    for (uint32_t i = 0; i < theSet.fontCount() && i < kMaxFonts; ++i) {
        std::unique_ptr<CFFFont> theFont;
        if (theSet.makeFont(i, theFont) != PSError::noerror) continue;
        for (const bool theWidthOnly : {false, true}) {
            Type1ShowSetup theSetup;
            theSetup.toDevice = QPSMatrix(0.012, 0, 0, -0.012, 10, 20);
            theSetup.widthOnly = theWidthOnly;
            Type2Interpreter theInterpreter(theContext, *theFont);
            theInterpreter.setShow(theSetup);
            for (uint32_t g = 0; g < theFont->glyphCount() && g < kMaxGlyphs; ++g) {
                FuzzHost theHost(theContext);
                Type1GlyphInfo theInfo;
                theInterpreter.runGlyph(g, theHost, theInfo);
            }
        }
    }
    return 0;
}
