// The Type 1 charstring interpreter: runs a glyph's charstring, with its Subrs, OtherSubrs, seac
// and flex, into an outline in device space, hinted or not, and answers its side bearing and width.
// One Type1Interpreter serves one show: setShow once, then runGlyph per glyph. Subroutine calls
// run on a bounded frame stack of their own (never the native stack); PostScript (procedure Subrs,
// OtherSubrs procedures) runs through the host.
#pragma once

#include <cstdint>

#include "pssrc/core/PSObject.h"
#include "pssrc/font/Type1Font.h"
#include "pssrc/font/Type1Hints.h"
#include "pssrc/geom/QPSMatrix.h"

class PSContext;
class PSPath;

// What the font executor provides while a glyph runs.
class Type1Host {
public:
    // The path the outline goes to, in device space: the path of the glyph's graphics state, whose
    // matrix is the show's, so that PostScript run for the glyph draws into the same path.
    virtual PSPath& outlinePath() = 0;
    // Runs a procedure (a Subrs or OtherSubrs element) with systemdict and the font dictionary on
    // the dictionary stack, the arguments already on the operand stack. 0 or the error.
    virtual PSError runProcedure(const PSObject& inProc) = 0;

protected:
    ~Type1Host() = default;
};

// The show's metrics override of one glyph (a font's Metrics entry).
struct Type1MetricsOverride {
    static constexpr uint32_t kSideBearingX = 1;
    static constexpr uint32_t kSideBearingY = 2;
    static constexpr uint32_t kWidth = 4;
    uint32_t has = 0;
    double sbx = 0.0;
    double sby = 0.0;
    double width = 0.0;
};

// What one glyph run answers, in character space.
struct Type1GlyphInfo {
    double sbx = 0.0;   // side bearing point of hsbw or sbw
    double sby = 0.0;
    double w0x = 0.0;   // width vector w0 = (w0x, 0) ...
    double w0y = 0.0;   // ... (w0y from sbw)
    double w1x = 0.0;   // vertical width vector w1 (WMode 1)
    double w1y = 0.0;
    // Vertical writing: the vertical origin a CIDFont's CDevProc gave (hasVerticalOrigin), which then
    // places the glyph in place of the font's Metrics2 or the default.
    double vx = 0.0;
    double vy = 0.0;
    bool hasVerticalOrigin = false;
    // The box a CIDFont's CDevProc gave in place of the glyph's own (hasClipBox): device space at the
    // glyph's origin, rounded out to whole pixels. The glyph paints within it, as on a cache device of it.
    double clipBox[4] = {0, 0, 0, 0};
    bool hasClipBox = false;
    bool hasOutline = false;  // a path point was added
    bool seac = false;        // drawn as base plus accent
    int32_t seacBase = 0;     // StandardEncoding codes of the two components
    int32_t seacAccent = 0;
    double seacAdx = 0.0;     // the accent's offset
    double seacAdy = 0.0;
};

// The state of the interpreter for one show.
struct Type1ShowSetup {
    QPSMatrix toDevice{MATINIT_Ident};  // character space to device space
    bool hinting = true;                // the context's t1hints
    int32_t hintGrid = 1;               // sub-pixels per device pixel of the grid the glyph is sampled
                                        // on (4 for anti-aliased text): the grid hints fit
    int32_t wmode = 0;
    double fontBBox[4]{};               // character space, for vertical widths
    bool widthOnly = false;             // stringwidth: widths only, no outline
    double tolerance = 1e-6;            // device tolerance: coordinates closer count as equal
};

class Type1Interpreter {
public:
    // The deepest nesting of Subrs calls; deeper is invalidfont.
    static constexpr int kMaxCallDepth = 64;
    static constexpr int kMaxOperands = 20;
    static constexpr int kMaxFlexPoints = 7;
    // Bytes one glyph may interpret (Subrs calling each other twice over could run for ages).
    static constexpr int64_t kMaxSteps = int64_t{1} << 18;

    Type1Interpreter(PSContext& ioContext, CharstringProgram& ioProgram);

    // Once per show: the matrix, the hinting decision and the blue zones. Clears the dot section.
    void setShow(const Type1ShowSetup& inSetup);
    // Runs a glyph's charstring (as the program gave it) into the host's path: 0, or invalidfont
    // for a broken charstring (operand overflow, Subrs nested deeper than the limit or running
    // past the step budget, nested seac, an eighth flex point, a coordinate that is not finite),
    // or the error of PostScript it ran. inMetrics may be null. A pop with nothing to pop ends the
    // running PostScript job ("type 1 font operand stack underflow"); outside a job, and in a PDF
    // document, it is invalidfont.
    PSError runGlyph(const CharstringBytes& inGlyph, Type1Host& ioHost, const Type1MetricsOverride* inMetrics,
                     Type1GlyphInfo& outInfo);

    const Type1Hinter& hinter() const { return mHinter; }
    bool inDotSection() const { return mDotSection; }

private:
    enum class Part { Glyph, SeacBase, SeacAccent };
    // One running charstring: its bytes and, when encrypted, the decryption state.
    struct Frame {
        const uint8_t* next;
        const uint8_t* end;
        uint16_t key;
        bool encrypted;
    };
    enum class Outcome { Running, EndChar };

    PSError run(const CharstringBytes& inBytes, Part inPart);
    bool pushFrame(const CharstringBytes& inBytes);
    int nextByte(Frame& ioFrame);
    PSError command(int inCode, Part inPart, int32_t inBase, Outcome& outOutcome);
    PSError otherSubr();
    PSError seac(Part inPart, Outcome& outOutcome);
    PSError setWidth(double inSbx, double inSby, double inWx, double inWy, Part inPart);
    PSError runPostScript(const PSObject& inProc);

    // Path building in character space (hinted and mapped to device space on the way out).
    PSError moveTo(double inX, double inY);
    PSError lineTo(double inX, double inY);
    PSError curveTo(double inX1, double inY1, double inX2, double inY2, double inX3, double inY3);
    enum class Segment { Move, Line, Curve };
    // Appends a segment of 1 or 3 character-space points to the host's path.
    PSError emit(Segment inKind, const double* inPoints);
    bool toDevice(double inX, double inY, double* outP);

    PSContext& mContext;
    CharstringProgram& mProgram;
    Type1ShowSetup mSetup;
    Type1Host* mHost = nullptr;
    Type1GlyphInfo* mInfo = nullptr;
    const Type1MetricsOverride* mMetrics = nullptr;
    Type1Hinter mHinter;
    bool mHinting = false;       // hints apply to this show
    double mStack[kMaxOperands]{};
    int32_t mCount = 0;
    // Results of OtherSubrs carried out here, for pop (the last one first).
    double mResults[kMaxOperands]{};
    int32_t mResultCount = 0;
    Frame mFrames[kMaxCallDepth + 2]{};
    PSObject mHolders[kMaxCallDepth + 2];
    int32_t mDepth = 0;
    int64_t mSteps = 0;
    double mCurX = 0.0, mCurY = 0.0;
    double mLastX = 0.0, mLastY = 0.0;
    double mSbx = 0.0, mSby = 0.0;
    double mAdx = 0.0, mAdy = 0.0;           // the accent offset of seac
    double mBaseSbx = 0.0, mBaseSby = 0.0;   // the side bearing point the base of seac left
    double mFlex[kMaxFlexPoints][2]{};
    int32_t mFlexCount = 0;
    bool mCollectingFlex = false;
    double mFlexStart[2]{};      // the current point when the flex began
    bool mFlexNeedMove = false;
    bool mNeedMove = true;       // the next segment starts a subpath at the current point
    bool mDotSection = false;
    bool mWidthDone = false;     // widths only: the glyph's width is known
};

// Runs a procedure for a charstring the way a font does: systemdict and the font dictionary on
// the dictionary stack while it runs, and below it on the execution stack the executable font
// identifier inFontId of the charstring's executor (a fonttype object) when one is given. 0 or the
// error.
PSError runFontProcedure(PSContext& ioContext, const PSObject& inFontDict, const PSObject& inProc, const PSObject* inFontId = nullptr);
