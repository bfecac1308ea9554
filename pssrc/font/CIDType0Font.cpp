/*
 * Wraps a CIDFontType 0 dictionary as a font object that owns its glyph program, lends it out
 * through program() and pairs it with a Type 1 executor. A dictionary the program refuses still
 * gives an object; validity, copied from the program, carries the error.
 */
#include "pssrc/font/CIDType0Font.h"

#include <memory>

#include "pssrc/font/CharstringFont.h"
#include "pssrc/font/Type1Font.h"
#include "pssrc/geom/PSPath.h"

namespace {

class CIDType0Dict final : public CharstringFontDict {
public:
    // The base is initialised first, so dict is ready when the program is built from it.
    CIDType0Dict(PSContext& ioContext, const PSObject& inDict)
        : CharstringFontDict(ioContext, inDict, "CIDType0Dict"), mProgram(std::make_unique<CIDType0Program>(ioContext, dict)) {
        kind = 1;
        validity = mProgram->valid();
    }
    CharstringProgram& program() override { return *mProgram; }
    // The executor of Type 1 glyphs takes CID selectors as the program's keys.
    std::unique_ptr<FontExec> makeExec(ShowState&) override { return std::make_unique<Type1Exec>(*this); }
    void mark(int inMode) override {
        CharstringFontDict::mark(inMode);
        mProgram->mark(context(), inMode);
    }

private:
    std::unique_ptr<CIDType0Program> mProgram;
};

}  // namespace

std::unique_ptr<FontBase> makeCIDType0Font(PSContext& ioContext, const PSObject& inDict) { return std::make_unique<CIDType0Dict>(ioContext, inDict); }
