// The Type 2 charstring interpreter: runs a CFF glyph's charstring, with its local and global
// subroutines, flex commands and the accented-character form of endchar, into an outline in device
// space through the same host and glyph facts as the Type 1 interpreter. Stems are counted (for the
// mask bytes of hintmask and cntrmask), not applied. One Type2Interpreter serves one show: setShow
// once, then runGlyph per glyph. Subroutine calls run on a bounded frame stack of their own (never
// the native stack).
#pragma once

#include <cstdint>

#include "pssrc/font/CFFFontSet.h"
#include "pssrc/font/Type1Charstring.h"

class Type2Interpreter {
public:
    // The format's limits: operands on the stack, nested subroutine calls, transient array.
    static constexpr int kMaxOperands = 48;
    static constexpr int kMaxCallDepth = 10;
    static constexpr int kTransientCount = 32;
    // Bytes one glyph may interpret (subroutines calling each other could run for ages).
    static constexpr int64_t kMaxSteps = int64_t{1} << 18;

    Type2Interpreter(PSContext& ioContext, const CFFFont& inFont);

    // Once per show: the matrix, the writing mode and the FontBBox (vertical metrics).
    void setShow(const Type1ShowSetup& inSetup);
    // Runs glyph inGid into the host's path (none for a widths-only show): 0, or invalidfont for a
    // broken charstring (a 49th operand, subroutines nested deeper than the limit or running past
    // the step budget, nested accented characters, a coordinate that is not finite), or rangecheck
    // for a glyph past the font's glyphs. The width is the font's defaultWidthX unless the
    // charstring gives one (added to nominalWidthX).
    PSError runGlyph(uint32_t inGid, Type1Host& ioHost, Type1GlyphInfo& outInfo);

    // The transient array keeps its values between the glyphs of one show.
    double transient(int i) const { return mTransient[i]; }

private:
    enum class Part { Glyph, AccentBase, Accent };
    struct Frame {
        const uint8_t* next;
        const uint8_t* end;
    };

    PSError run(std::string_view inBytes, Part inPart);
    PSError command(int inCode, Part inPart, bool& outEnd);
    PSError endChar(Part inPart, bool& outEnd);
    PSError callSubr(const CFFIndex& inIndex, int32_t inBias);
    // The optional width before a stack-clearing command's operands: present when the count is
    // above inFixed (inFixed < 0: when the count is odd). Only the glyph's first such command has one.
    void takeWidth(int inFixed, Part inPart);
    bool push(double inValue);

    PSError moveTo(double inDx, double inDy);
    PSError lineTo(double inDx, double inDy);
    PSError curveTo(double inDx1, double inDy1, double inDx2, double inDy2, double inDx3, double inDy3);
    // Appends a segment of 1 or 3 character-space points to the host's path.
    PSError emit(int inCount, const double* inPoints);
    bool toDevice(double inX, double inY, double* outP) const;

    PSContext& mContext;
    const CFFFont& mFont;
    Type1ShowSetup mSetup;
    Type1Host* mHost = nullptr;
    Type1GlyphInfo* mInfo = nullptr;
    const CFFPrivate* mPrivate = nullptr;
    double mStack[kMaxOperands]{};
    int32_t mCount = 0;
    double mTransient[kTransientCount]{};
    Frame mFrames[kMaxCallDepth + 1]{};
    int32_t mDepth = 0;
    int64_t mSteps = 0;
    int32_t mHintCount = 0;
    bool mWidthParsed = false;   // the first stack-clearing command has come
    bool mOpen = false;          // a subpath has segments and is not closed
    bool mNeedMove = true;       // the next segment starts a subpath at the current point
    double mCurX = 0.0, mCurY = 0.0;
    double mAdx = 0.0, mAdy = 0.0;  // the accent's offset while it runs
};
