#include "pssrc/font/CIDType0Font.h"

#include <memory>

#include "pssrc/font/CharstringFont.h"
#include "pssrc/font/Type1Font.h"

namespace {

class CIDType0Dict final : public CharstringFontDict {
public:
    CIDType0Dict(PSContext& ioContext, const PSObject& inDict)
        : CharstringFontDict(ioContext, inDict, "CIDType0Dict"), mProgram(std::make_unique<CIDType0Program>(ioContext, dict)) {
        kind = 1;
        validity = mProgram->valid();
    }
    CharstringProgram& program() override { return *mProgram; }
    // The executor of Type 1 glyphs takes CID selectors as the program's keys.
    FontExec* makeExec(ShowState&) override { return new Type1Exec(*this); }
    void mark(int inMode) override {
        CharstringFontDict::mark(inMode);
        mProgram->mark(context(), inMode);
    }

private:
    std::unique_ptr<CIDType0Program> mProgram;
};

}  // namespace

FontBase* makeCIDType0Font(PSContext& ioContext, const PSObject& inDict) { return new CIDType0Dict(ioContext, inDict); }
