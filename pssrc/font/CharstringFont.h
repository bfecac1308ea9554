// Fonts whose glyphs are charstring programs, and their executor: Type1Dict holds a Type 1 font
// program; its executor runs a glyph's charstring through the Type 1 interpreter into an outline.
#pragma once

#include <memory>

#include "pssrc/font/FontBase.h"
#include "pssrc/font/FontExec.h"
#include "pssrc/font/Type1Charstring.h"
#include "pssrc/font/Type1Font.h"

class PSPath;
class ShowState;

// The glyph item of the outline a charstring interpreter drew into ioPath (emptied), with inInfo's widths
// and side bearing.
Ref<GlyphItem> outlineGlyphItem(PSContext& ioContext, Ref<PSPath>& ioPath, const Type1GlyphInfo& inInfo);
// A glyph's metrics through the CDevProc of its CIDFont ioFont, when it has one (ShowState::callCDevProc):
// the widths, the outline's box (inPath, device space under inToDevice) and, in vertical writing, the
// advance and vertical origin the glyph would be placed by (Metrics2, else the default) go to it; the
// widths and the vertical origin it gives replace inInfo's.
PSError applyCDevProc(ShowState& ioShow, FontBase& ioFont, const PSObject& inCID, PSPath& inPath, const QPSMatrix& inToDevice,
                      Type1GlyphInfo& ioInfo);

class CharstringFontDict : public FontDict {
public:
    CharstringFontDict(PSContext& ioContext, const PSObject& inDict, const char* inTypeName)
        : FontDict(ioContext, inDict, inTypeName) {}
    virtual CharstringProgram& program() = 0;
};

class Type1Dict final : public CharstringFontDict {
public:
    Type1Dict(PSContext& ioContext, const PSObject& inDict);
    CharstringProgram& program() override { return *mProgram; }
    std::unique_ptr<FontExec> makeExec(ShowState& ioShow) override;
    void mark(int inMode) override;

private:
    std::unique_ptr<Type1Program> mProgram;
};

// The executor "FontType1": one Type 1 interpreter for the show, set up again when the glyph matrix
// changes scale.
class Type1Exec final : public FontExec, private Type1Host {
public:
    explicit Type1Exec(CharstringFontDict& ioFont);
    PSError renderGlyph(const GlyphSelector& inGlyph, Ref<GlyphItem>& outItem) override;

private:
    PSPath& outlinePath() override { return *mPath; }
    PSError runProcedure(const PSObject& inProc) override;
    // A glyph given as a procedure: it runs in a graphics state of its own whose matrix is the glyph's;
    // its glyph metrics come from setcachedevice or setcharwidth, and with setcachedevice it paints
    // into its cache device, as a Type 3 glyph does.
    PSError runGlyphProcedure(const PSObject& inProc, Ref<GlyphItem>& outItem);

    CharstringFontDict& mFont;
    // This executor as the executable fonttype object below the PostScript its charstrings run.
    PSObject mFontId;
    Type1Interpreter mInterpreter;
    QPSMatrix mSetupMatrix{MATINIT_Zero};
    bool mSetUp = false;
    Ref<PSPath> mPath;
};
