#include "pssrc/font/Type1Charstring.h"

#include "pssrc/core/PSContext.h"
#include "pssrc/font/Type1Font.h"

Type1Interpreter::Type1Interpreter(PSContext& ioContext, CharstringProgram& ioProgram)
    : mContext(ioContext), mProgram(ioProgram) {}

void Type1Interpreter::setShow(const Type1ShowSetup& inSetup) {
    mSetup = inSetup;
    mDotSection = false;
}

PSError Type1Interpreter::runGlyph(const uint8_t*, int32_t, Type1Host&, const Type1MetricsOverride* inMetrics,
                                   Type1GlyphInfo& outInfo) {
    mMetrics = inMetrics;
    outInfo = Type1GlyphInfo();
    return PSError::noerror;
}

PSError runFontProcedure(PSContext&, const PSObject&, const PSObject&) { return PSError::noerror; }
