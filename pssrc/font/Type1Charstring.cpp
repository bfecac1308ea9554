/*
 * Executes Type 1 charstrings: decrypts their bytes, keeps numbers on an operand stack and turns
 * the path commands into lines and curves on the host's outline path, in device space. setShow
 * fixes the matrix and hinting for a show and has to come before runGlyph, which resets the
 * per-glyph state and starts the byte loop in run. Subroutine calls add frames to that loop, while
 * seac runs its two components through nested calls of run. Movement is kept in character space,
 * and emit converts points only when a segment is drawn. OtherSubrs are handled built in or passed
 * to PostScript, whose results come back through pop.
 */
#include "pssrc/font/Type1Charstring.h"

#include <cmath>

#include "pssrc/core/Interpreter.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/geom/PSPath.h"

namespace {

// The charstring encryption of the Type 1 format.
constexpr uint16_t kCharstringKey = 4330;
constexpr uint16_t kC1 = 52845;
constexpr uint16_t kC2 = 22719;

// Command codes; the two-byte commands (12 b) are 32 + b.
enum Command : int {
    // One-byte commands are below 32 and bytes from 32 up start numbers, so adding 32 to the
    // second byte of an escaped command cannot collide with a one-byte one: 12 12 becomes 44,
    // kDiv.
    kHStem = 1, kVStem = 3, kVMoveTo = 4, kRLineTo = 5, kHLineTo = 6, kVLineTo = 7, kRRCurveTo = 8,
    kClosePath = 9, kCallSubr = 10, kReturn = 11, kEscape = 12, kHsbw = 13, kEndChar = 14, kRMoveTo = 21,
    kHMoveTo = 22, kVHCurveTo = 30, kHVCurveTo = 31, kDotSection = 32, kVStem3 = 33, kHStem3 = 34,
    kSeac = 38, kSbw = 39, kDiv = 44, kCallOtherSubr = 48, kPop = 49, kSetCurrentPoint = 65,
};

bool finite(double inA, double inB) { return std::isfinite(inA) && std::isfinite(inB); }

// The operands a command reads.
int operandsOf(int inCode) {
    // These are minimums, checked before a command touches the stack. kCallOtherSubr and kPop fall
    // under the default 0 because they check the stack themselves.
    switch (inCode) {
    case kVMoveTo: case kHLineTo: case kVLineTo: case kCallSubr: case kHMoveTo: return 1;
    case kHStem: case kVStem: case kRLineTo: case kHsbw: case kRMoveTo: case kDiv: case kSetCurrentPoint: return 2;
    case kVHCurveTo: case kHVCurveTo: case kSbw: return 4;
    case kSeac: return 5;
    case kRRCurveTo: case kVStem3: case kHStem3: return 6;
    default: return 0;
    }
}

// Truncates toward zero and clamps before the cast, since converting an out-of-range double is
// undefined: 3.9 gives 3, 1e12 gives 2147483647. Infinity and NaN give -1, which seac treats as no
// character code and otherSubr as none of its built-in numbers.
int32_t toInt(double inValue) {
    return std::isfinite(inValue) ? static_cast<int32_t>(std::clamp(std::trunc(inValue), -2147483648.0, 2147483647.0))
                                  : -1;
}

}  // namespace

Type1Interpreter::Type1Interpreter(PSContext& ioContext, CharstringProgram& ioProgram)
    : mContext(ioContext), mProgram(ioProgram) {}

void Type1Interpreter::setShow(const Type1ShowSetup& inSetup) {
    mSetup = inSetup;
    mDotSection = false;
    // The hinter works on the device matrix scaled by hintGrid, while the outline itself is still
    // transformed by the unscaled toDevice.
    QPSMatrix theGrid = inSetup.toDevice;
    theGrid.scale2(inSetup.hintGrid);
    mHinter.setup(theGrid, mProgram.hints, inSetup.tolerance);
    // Decided after the hinter's setup, because active() is asked about the matrix and hints just
    // given to it.
    mHinting = inSetup.hinting && mHinter.active();
}

// outInfo is cleared first and filled while the glyph runs, so after an error it may hold a width
// or side bearing already read. ioHost and inMetrics are kept as pointers and must outlive the
// call.
PSError Type1Interpreter::runGlyph(const CharstringBytes& inGlyph, Type1Host& ioHost,
                                   const Type1MetricsOverride* inMetrics, Type1GlyphInfo& outInfo) {
    outInfo = Type1GlyphInfo();
    mHost = &ioHost;
    mInfo = &outInfo;
    mMetrics = inMetrics;
    mCount = mResultCount = mDepth = mFlexCount = 0;
    mSteps = 0;
    mCurX = mCurY = mLastX = mLastY = mSbx = mSby = mAdx = mAdy = 0.0;
    mCollectingFlex = false;
    mNeedMove = true;
    mWidthDone = false;
    mHinter.resetStems();
    // PostScript run for the glyph may drop the strings from the font; the running ones stay.
    const RootGuard theRoots(mContext, mHolders, kMaxCallDepth + 2);
    PSError theError = run(inGlyph, Part::Glyph);
    for (PSObject& theHolder : mHolders) theHolder = PSObject();
    // An error leaves run with its frames still stacked, so holders and depth are cleared here for
    // success and failure alike. A final subpath left open is closed only on success and only if
    // something was drawn.
    mDepth = 0;
    if (theError == PSError::noerror && outInfo.hasOutline) ioHost.outlinePath().closepath();
    return theError;
}

// Starts a charstring or subroutine on top of the running one; false means the nesting limit is
// reached. Each frame begins with a fresh key because charstrings are encrypted separately. The
// holder is stored beside the frame so that the bytes stay alive while they are read.
bool Type1Interpreter::pushFrame(const CharstringBytes& inBytes) {
    if (mDepth >= kMaxCallDepth + 1) return false;
    Frame& theFrame = mFrames[mDepth];
    mHolders[mDepth] = inBytes.holder;
    ++mDepth;
    theFrame.next = inBytes.bytes;
    theFrame.end = inBytes.bytes ? inBytes.bytes + std::max(inBytes.length, 0) : nullptr;
    theFrame.key = kCharstringKey;
    theFrame.encrypted = mProgram.lenIV >= 0;
    // The leading lenIV bytes carry no commands, but they must pass through nextByte because each
    // one changes the key for the next. A negative lenIV means plain bytes with nothing to skip.
    for (int32_t i = 0; theFrame.encrypted && i < mProgram.lenIV && theFrame.next < theFrame.end; ++i)
        nextByte(theFrame);
    return true;
}

// Returns the next plain byte, or -1 at the end of the frame. The high byte of the key is XORed
// with the cipher byte, so with the starting key 4330 a cipher byte 16 gives 16 ^ 16 = 0.
int Type1Interpreter::nextByte(Frame& ioFrame) {
    if (ioFrame.next >= ioFrame.end) return -1;
    const uint8_t theByte = *ioFrame.next++;
    if (!ioFrame.encrypted) return theByte;
    const auto thePlain = static_cast<uint8_t>(theByte ^ (ioFrame.key >> 8));
    // The cipher byte, not the plain one, feeds the next key, modulo 65536. After cipher byte 16
    // with key 4330 the key is 48945, so the following byte is XORed with 191.
    ioFrame.key = static_cast<uint16_t>((uint32_t{theByte} + ioFrame.key) * uint32_t{kC1} + uint32_t{kC2});
    return thePlain;
}

// Runs until the frame pushed here and those above it are gone; frames below theBase belong to an
// outer run, as when seac runs a component. A number or escape cut off by the end of the bytes is
// dropped, and the next turn of the loop pops the frame.
PSError Type1Interpreter::run(const CharstringBytes& inBytes, Part inPart) {
    const int32_t theBase = mDepth;
    if (!pushFrame(inBytes)) return PSError::invalidfont;
    while (mDepth > theBase) {
        Frame& theFrame = mFrames[mDepth - 1];
        const int theByte = nextByte(theFrame);
        if (theByte < 0) {  // the end of the bytes returns as return does
            mHolders[--mDepth] = PSObject();
            continue;
        }
        // Counted over the whole glyph, subroutines and seac components included, so a charstring
        // that keeps calling subroutines still ends.
        if (++mSteps > kMaxSteps) return PSError::invalidfont;
        if (theByte >= 32) {
            double theValue;
            // One byte covers -107 to 107: 32 gives -107, 139 gives 0 and 246 gives 107.
            if (theByte <= 246) {
                theValue = theByte - 139;
            } else if (theByte <= 254) {
                const int theNext = nextByte(theFrame);
                if (theNext < 0) continue;
                // Two bytes continue where one byte stops: 247 0 is 108, 250 255 is 1131, 251 0 is
                // -108 and 254 255 is -1131.
                theValue = theByte <= 250 ? (theByte - 247) * 256 + theNext + 108 : -(theByte - 251) * 256 - theNext - 108;
            } else {
                // Byte 255 leads a big-endian 32-bit integer. It is gathered unsigned and turned
                // signed at the end, so FF FF FF FE becomes -2 without shifting a negative value.
                uint32_t theWord = 0;
                int i = 0;
                for (; i < 4; ++i) {
                    const int theNext = nextByte(theFrame);
                    if (theNext < 0) break;
                    theWord = (theWord << 8) | static_cast<uint32_t>(theNext);
                }
                if (i < 4) continue;
                theValue = static_cast<int32_t>(theWord);
            }
            if (mCount >= kMaxOperands) return PSError::invalidfont;
            mStack[mCount++] = theValue;
            continue;
        }
        int theCode = theByte;
        if (theCode == kEscape) {
            const int theNext = nextByte(theFrame);
            if (theNext < 0) continue;
            theCode = 32 + theNext;
        }
        Outcome theOutcome = Outcome::Running;
        MV_TRY(command(theCode, inPart, theBase, theOutcome));
        // An endchar inside a subroutine ends the whole charstring, so the calling frames go too,
        // but only down to theBase: a base component's endchar must leave seac's own frame for the
        // accent.
        if (theOutcome == Outcome::EndChar) {
            while (mDepth > theBase) mHolders[--mDepth] = PSObject();
        }
    }
    return PSError::noerror;
}

// Cases that break clear the operand stack; those that return directly keep it, because div, pop
// and the calls leave operands for the commands after them. Path commands read from the bottom of
// the stack, div and callsubr from the top.
PSError Type1Interpreter::command(int inCode, Part inPart, int32_t inBase, Outcome& outOutcome) {
    // A command given fewer operands than it reads is dropped with its operands.
    if (mCount < operandsOf(inCode)) {
        mCount = 0;
        return PSError::noerror;
    }
    const double* s = mStack;
    PSError theError = PSError::noerror;
    switch (inCode) {
    case kHStem:
        if (mHinting) mHinter.hstem(s[0], s[1], mSby);
        break;
    case kVStem:
        if (mHinting) mHinter.vstem(s[0], s[1], mSbx);
        break;
    case kHStem3:
        // The six operands are three pairs of position and width.
        if (mHinting)
            for (int i = 0; i < 6; i += 2) mHinter.hstem(s[i], s[i + 1], mSby);
        break;
    case kVStem3:
        if (mHinting)
            for (int i = 0; i < 6; i += 2) mHinter.vstem(s[i], s[i + 1], mSbx);
        break;
    case kRMoveTo: theError = moveTo(mCurX + s[0], mCurY + s[1]); break;
    case kHMoveTo: theError = moveTo(mCurX + s[0], mCurY); break;
    case kVMoveTo: theError = moveTo(mCurX, mCurY + s[0]); break;
    case kRLineTo: theError = lineTo(mCurX + s[0], mCurY + s[1]); break;
    case kHLineTo: theError = lineTo(mCurX + s[0], mCurY); break;
    case kVLineTo: theError = lineTo(mCurX, mCurY + s[0]); break;
    case kRRCurveTo: {
        const double theX1 = mCurX + s[0], theY1 = mCurY + s[1];
        const double theX2 = theX1 + s[2], theY2 = theY1 + s[3];
        theError = curveTo(theX1, theY1, theX2, theY2, theX2 + s[4], theY2 + s[5]);
        break;
    }
    // Starts vertical and ends horizontal, so two of the six deltas are zero and not given. From
    // (0, 0), 10 20 30 40 gives control points (0, 10) and (20, 40) and the end (60, 40).
    case kVHCurveTo: {
        const double theY1 = mCurY + s[0];
        const double theX2 = mCurX + s[1], theY2 = theY1 + s[2];
        theError = curveTo(mCurX, theY1, theX2, theY2, theX2 + s[3], theY2);
        break;
    }
    // The mirror case, horizontal first and vertical last: from (0, 0), 10 20 30 40 gives (10, 0),
    // (30, 30) and the end (30, 70).
    case kHVCurveTo: {
        const double theX1 = mCurX + s[0];
        const double theX2 = theX1 + s[1], theY2 = mCurY + s[2];
        theError = curveTo(theX1, mCurY, theX2, theY2, theX2, theY2 + s[3]);
        break;
    }
    case kClosePath:
        if (!mSetup.widthOnly && mInfo->hasOutline && !mCollectingFlex) mHost->outlinePath().closepath();
        // The current point stays where it was. A segment that follows without a moveto opens a
        // new subpath there.
        mNeedMove = true;
        break;
    case kCallSubr: {
        // Only the index is taken off; what lies below it stays as arguments for the subroutine.
        // An index with neither a procedure nor a charstring is passed over, whereas a call nested
        // too deeply is an error.
        const int32_t theIndex = toInt(s[--mCount]);
        PSObject theProc;
        if (mProgram.getSubr(theIndex, theProc)) return runPostScript(theProc);
        CharstringBytes theBytes;
        if (!mProgram.getSubrCharstring(theIndex, mDepth - 1 - inBase, theBytes)) return PSError::noerror;
        return pushFrame(theBytes) ? PSError::noerror : PSError::invalidfont;
    }
    case kReturn:
        mHolders[--mDepth] = PSObject();
        return PSError::noerror;
    case kHsbw:
        // hsbw gives no vertical advance, so the negative height of the font's bounding box stands
        // in: with bottom -200 and top 800 it is -1000.
        theError = setWidth(s[0], 0.0, s[1], mSetup.fontBBox[1] - mSetup.fontBBox[3], inPart);
        if (mWidthDone) outOutcome = Outcome::EndChar;
        break;
    case kSbw:
        theError = setWidth(s[0], s[1], s[2], s[3], inPart);
        if (mWidthDone) outOutcome = Outcome::EndChar;
        break;
    case kEndChar:
        outOutcome = Outcome::EndChar;
        break;
    case kDotSection: mDotSection = !mDotSection; break;
    case kSeac: theError = seac(inPart, outOutcome); break;
    case kDiv:
        // 300 2 div leaves 150. A zero divisor leaves infinity or NaN, which moveTo and emit
        // reject if it reaches a coordinate.
        mStack[mCount - 2] = s[mCount - 2] / s[mCount - 1];
        --mCount;
        return PSError::noerror;
    case kCallOtherSubr: return otherSubr();
    case kPop: {
        double theValue = 0.0;
        // Values kept by otherSubr come first, the last stored before the others. Once they are
        // used up, pop takes what a PostScript procedure left on the operand stack; anything there
        // that is not a number is removed and pushes nothing.
        if (mResultCount > 0) {
            theValue = mResults[--mResultCount];
        } else {
            ObjStack& theOperands = mContext.operands();
            if (theOperands.depth() == 0) {
                // Fatal to a PostScript job: it ends with this report, which no stopped catches. A PDF
                // page passes over the broken glyph and goes on.
                mContext.message("type 1 font operand stack underflow");
                Interpreter& theInterp = mContext.interpreter();
                if (theInterp.running() && !mContext.pdfMode()) {
                    theInterp.setErrorText(mContext.lastMessage());
                    theInterp.abortJob();
                }
                return PSError::invalidfont;
            }
            const PSObject theTop = theOperands.top();
            theOperands.pop();
            if (!theTop.isNumber()) return PSError::noerror;
            theValue = theTop.numberValue();
        }
        if (mCount >= kMaxOperands) return PSError::invalidfont;
        mStack[mCount++] = theValue;
        return PSError::noerror;
    }
    case kSetCurrentPoint:
        if (!finite(s[0], s[1])) return PSError::invalidfont;
        // Unlike a moveto this leaves mNeedMove alone, so the setcurrentpoint after a flex does
        // not break the subpath.
        mCurX = mLastX = s[0];
        mCurY = mLastY = s[1];
        break;
    default:
        return PSError::noerror;  // an unknown command leaves the operands
    }
    mCount = 0;
    return theError;
}

// Takes the side bearing and advance, then puts the current point at the side bearing without
// touching the path. For an accent its own values are ignored in favour of the base's side
// bearing, so that must have been saved first.
PSError Type1Interpreter::setWidth(double inSbx, double inSby, double inWx, double inWy, Part inPart) {
    if (!finite(inSbx, inSby) || !finite(inWx, inWy)) return PSError::invalidfont;
    if (inPart == Part::SeacAccent) {
        // The accent sits at the base's side bearing point moved by the accent offset.
        mSbx = mBaseSbx + mAdx;
        mSby = mBaseSby + mAdy;
    } else {
        if (mMetrics) {
            if (mMetrics->has & Type1MetricsOverride::kSideBearingX) inSbx = mMetrics->sbx;
            if (mMetrics->has & Type1MetricsOverride::kSideBearingY) inSby = mMetrics->sby;
            // An override replaces just the advance of the current writing mode: wy when wmode is
            // 1, wx otherwise.
            if (mMetrics->has & Type1MetricsOverride::kWidth) (mSetup.wmode == 1 ? inWy : inWx) = mMetrics->width;
        }
        mSbx = inSbx;
        mSby = inSby;
        mInfo->sbx = inSbx;
        mInfo->sby = inSby;
        mInfo->w0x = inWx;
        mInfo->w0y = 0.0;
        mInfo->w1x = 0.0;
        mInfo->w1y = inWy;
        // When only the width is wanted, this makes hsbw or sbw end the glyph before any outline
        // command runs.
        if (mSetup.widthOnly && inPart == Part::Glyph) mWidthDone = true;
    }
    mCurX = mLastX = mSbx;
    mCurY = mLastY = mSby;
    mNeedMove = true;
    return PSError::noerror;
}

// Draws the base character, then the accent, both looked up by code in StandardEncoding. The codes
// and offset are recorded in mInfo before the lookups, so the caller sees them even if a component
// is missing and nothing is drawn.
PSError Type1Interpreter::seac(Part inPart, Outcome& outOutcome) {
    outOutcome = Outcome::EndChar;  // the accented character ends with its accent
    // A component may not be composite itself, which keeps the nesting of run to one level.
    if (inPart != Part::Glyph) return PSError::invalidfont;
    const double theAdx = mStack[1], theAdy = mStack[2];
    const int32_t theBase = toInt(mStack[3]), theAccent = toInt(mStack[4]);
    if (!finite(theAdx, theAdy)) return PSError::invalidfont;
    mInfo->seac = true;
    mInfo->seacBase = theBase;
    mInfo->seacAccent = theAccent;
    mInfo->seacAdx = theAdx;
    mInfo->seacAdy = theAdy;
    if (theBase < 0 || theBase > 255 || theAccent < 0 || theAccent > 255) return PSError::noerror;
    PSObject theEncoding;
    if (mContext.interpreter().wellKnown(WellKnown::SystemDict).dictGetByName(mContext, "StandardEncoding",
                                                                            theEncoding) != PSError::noerror)
        return PSError::noerror;
    PSObject theBaseName, theAccentName;
    CharstringBytes theBaseBytes, theAccentBytes;
    if (theEncoding.element(theBase, theBaseName) != PSError::noerror ||
        theEncoding.element(theAccent, theAccentName) != PSError::noerror)
        return PSError::noerror;
    // Both components or nothing.
    if (mProgram.mapCID(theBaseName) != PSError::noerror || !mProgram.getCharstring(theBaseName, theBaseBytes) ||
        mProgram.mapCID(theAccentName) != PSError::noerror ||
        !mProgram.getCharstring(theAccentName, theAccentBytes))
        return PSError::noerror;
    mCount = 0;
    MV_TRY(run(theBaseBytes, Part::SeacBase));
    // Saved between the two runs, because the accent's setWidth builds its side bearing from these
    // and overwrites mSbx and mSby.
    mBaseSbx = mSbx;
    mBaseSby = mSby;
    mAdx = theAdx;
    mAdy = theAdy;
    mCount = 0;
    // The base's stems must not shape the accent, which declares its own.
    mHinter.resetStems();
    return run(theAccentBytes, Part::SeacAccent);
}

PSError Type1Interpreter::otherSubr() {
    // n on top, the argument count below it.
    int32_t theNumber = -1, theArgs = 0;
    if (mCount >= 2) {
        theNumber = toInt(mStack[mCount - 1]);
        // The count is limited to what is really on the stack, so theTop[-theArgs] stays inside
        // mStack. With 50 x y 3 0 on the stack, the number is 0, the count 3, and theTop[-3] is
        // 50.
        theArgs = std::clamp(toInt(mStack[mCount - 2]), 0, mCount - 2);
        mCount -= 2;
    } else {
        mCount = 0;
    }
    const double* theTop = mStack + mCount;  // the arguments end here
    const auto theKeep = [&](int32_t inCount) {
        // The arguments of an OtherSubr that is not run come back through pop, the last first.
        for (int32_t i = 0; i < inCount; ++i) mResults[mResultCount++] = theTop[i - inCount];
    };
    mResultCount = 0;
    PSError theError = PSError::noerror;
    PSObject theProc;
    // A PDF document's fonts are data: their OtherSubrs are the built-in ones (flex, hint replacement)
    // and no procedure of theirs runs.
    const bool theHasProc = !mContext.pdfLink() && mProgram.getOtherSubr(theNumber, theProc);
    switch (theNumber) {
    case 0:  // the end of a flex: fh x y
        if (theArgs < 3) break;
        // The curves below read all seven points, so a flex with fewer, or one never started, is
        // refused.
        if (!mCollectingFlex || mFlexCount != kMaxFlexPoints) return PSError::invalidfont;
        // Has to be off before the drawing below, because emit adds nothing to the path while a
        // flex is being collected.
        mCollectingFlex = false;
        // The curves start where the path was when the flex began.
        mCurX = mFlexStart[0];
        mCurY = mFlexStart[1];
        // The movetos that carried the flex points set mNeedMove; without restoring it, the curves
        // would start a new subpath in the middle of the outline.
        mNeedMove = mFlexNeedMove;
        // y is stored before x so that the two pops after the flex return x and then y, the order
        // setcurrentpoint reads.
        mResults[mResultCount++] = theTop[-1];
        mResults[mResultCount++] = theTop[-2];
        {
            const auto& p = mFlex;
            // p[0] is only the reference point and is not drawn to; p[1] to p[6] form two curves
            // joined at p[3]. A flex the hinter finds flat becomes one line to p[6].
            if (mHinting && mHinter.flexIsFlat(p[0], p[3], theTop[-3])) {
                theError = lineTo(p[6][0], p[6][1]);
            } else {
                theError = curveTo(p[1][0], p[1][1], p[2][0], p[2][1], p[3][0], p[3][1]);
                if (theError == PSError::noerror)
                    theError = curveTo(p[4][0], p[4][1], p[5][0], p[5][1], p[6][0], p[6][1]);
            }
        }
        break;
    case 1:  // the start of a flex
        mCollectingFlex = true;
        mFlexCount = 0;
        mFlexStart[0] = mCurX;
        mFlexStart[1] = mCurY;
        mFlexNeedMove = mNeedMove;
        break;
    case 2:  // one flex point
        if (!mCollectingFlex) break;
        if (mFlexCount >= kMaxFlexPoints) return PSError::invalidfont;
        mFlex[mFlexCount][0] = mLastX;
        mFlex[mFlexCount][1] = mLastY;
        ++mFlexCount;
        break;
    case 3:  // hint replacement
        // The old stems are dropped and the argument, a subroutine number, is handed back, so the
        // usual pop and callsubr run the subroutine that declares the new stems.
        if (mHinting) {
            mHinter.resetStems();
            theKeep(std::min(theArgs, 1));
        } else if (theHasProc) {
            break;
        } else {
            theKeep(theArgs);
        }
        break;
    default:
        if (!theHasProc) theKeep(theArgs);
        break;
    }
    // Numbers 0 to 2 use the built-in flex even if the font has procedures for them, and 3 runs
    // the font's procedure only when this interpreter does no hinting.
    const bool theRunsProc = theHasProc && (theNumber >= 4 || (theNumber == 3 && !mHinting));
    if (!theRunsProc) {
        mCount = 0;
        return theError;
    }
    ObjStack& theOperands = mContext.operands();
    // Pushed from the last to the first, so the first argument ends on top of the PostScript
    // stack.
    for (int32_t i = 0; i < theArgs; ++i) {
        if (!theOperands.pushReal(theTop[-1 - i])) return PSError::stackoverflow;
    }
    mCount = 0;
    return runPostScript(theProc);
}

// Lets a procedure see and move the current point: it is written to the path in device space
// before the run and read back through the inverse matrix after it. If the matrix has no usable
// inverse, the old point stays.
PSError Type1Interpreter::runPostScript(const PSObject& inProc) {
    mCount = std::min(mCount, kMaxOperands);
    PSPath* thePath = mSetup.widthOnly ? nullptr : &mHost->outlinePath();
    if (thePath && thePath->hasCurrentPoint()) {
        double theDevice[2];
        if (toDevice(mCurX, mCurY, theDevice)) thePath->cur.set(theDevice);
    }
    MV_TRY(mHost->runProcedure(inProc));
    // The path is asked for again, not kept across the procedure, which may have changed what the
    // host draws into.
    thePath = mSetup.widthOnly ? nullptr : &mHost->outlinePath();
    if (thePath && thePath->hasCurrentPoint()) {
        double theChar[2];
        if (mSetup.toDevice.ivmul(&thePath->cur.x, theChar)) {
            mCurX = theChar[0];
            mCurY = theChar[1];
        }
    }
    return PSError::noerror;
}

// Fits the point to the hints, except between two dotsection commands, and then applies the
// matrix. False means the result overflowed to a non-finite value.
bool Type1Interpreter::toDevice(double inX, double inY, double* outP) {
    if (mHinting && !mDotSection) mHinter.mapPoint(inX, inY);
    const double thePoint[2] = {inX, inY};
    mSetup.toDevice.mul(thePoint, outP);
    return finite(outP[0], outP[1]);
}

// Nothing goes into the path yet; emit adds the moveto with the first segment. A moveto with no
// drawing after it therefore leaves no empty subpath, and those inside a flex can serve merely to
// carry points.
PSError Type1Interpreter::moveTo(double inX, double inY) {
    if (!finite(inX, inY)) return PSError::invalidfont;
    mCurX = mLastX = inX;
    mCurY = mLastY = inY;
    mNeedMove = true;
    return PSError::noerror;
}

PSError Type1Interpreter::lineTo(double inX, double inY) {
    const double thePoint[2] = {inX, inY};
    // emit comes before the update because it takes the subpath's start from mCurX and mCurY.
    const PSError theError = emit(Segment::Line, thePoint);
    mCurX = mLastX = inX;
    mCurY = mLastY = inY;
    return theError;
}

PSError Type1Interpreter::curveTo(double inX1, double inY1, double inX2, double inY2, double inX3, double inY3) {
    const double thePoints[6] = {inX1, inY1, inX2, inY2, inX3, inY3};
    const PSError theError = emit(Segment::Curve, thePoints);
    mCurX = mLastX = inX3;
    mCurY = mLastY = inY3;
    return theError;
}

// Every point is checked and converted before the path is touched, so a failing segment adds
// nothing. Coordinates are checked even when only the width is wanted or a flex is being
// collected.
PSError Type1Interpreter::emit(Segment inKind, const double* inPoints) {
    const int theCount = inKind == Segment::Curve ? 3 : 1;
    for (int i = 0; i < theCount; ++i) {
        if (!finite(inPoints[2 * i], inPoints[2 * i + 1])) return PSError::invalidfont;
    }
    if (mSetup.widthOnly || mCollectingFlex) return PSError::noerror;
    // The first pair is reserved for the moveto, and the segment's one to three points follow from
    // index 2.
    double theDevice[8];
    for (int i = 0; i < theCount; ++i) {
        if (!toDevice(inPoints[2 * i], inPoints[2 * i + 1], theDevice + 2 + 2 * i)) return PSError::invalidfont;
    }
    PSPath& thePath = mHost->outlinePath();
    if (mNeedMove || !thePath.hasCurrentPoint()) {
        if (!toDevice(mCurX, mCurY, theDevice)) return PSError::invalidfont;
        thePath.moveto(theDevice);
        mNeedMove = false;
    }
    if (inKind == Segment::Curve)
        thePath.curveto(theDevice + 2);
    else
        thePath.lineto(theDevice + 2);
    mInfo->hasOutline = true;
    return PSError::noerror;
}

// Runs a font's procedure with systemdict and, above it, the font dictionary on the dictionary
// stack, so names are looked up in the font first. If the second begin fails, the first is undone
// here.
PSError runFontProcedure(PSContext& ioContext, const PSObject& inFontDict, const PSObject& inProc, const PSObject* inFontId) {
    Interpreter& theInterp = ioContext.interpreter();
    PSError theError = theInterp.begin(theInterp.wellKnown(WellKnown::SystemDict));
    if (theError != PSError::noerror) return theError;
    theError = theInterp.begin(inFontDict);
    if (theError != PSError::noerror) {
        theInterp.end();
        return theError;
    }
    // The two dictionaries go again however the procedure ends (an error unwinds through here).
    struct Ends {
        Interpreter& interp;
        ~Ends() {
            interp.end();
            interp.end();
        }
    } theEnds{theInterp};
    ObjStack& theExec = theInterp.execStack();
    // Pushed beneath the procedure for the time it runs. If there is no room, the procedure is not
    // run, and theEnds still removes both dictionaries.
    if (inFontId && !theInterp.pushExec(*inFontId)) return PSError::execstackoverflow;
    // Measured with the identifier already pushed, so the same depth and a fontID on top
    // afterwards show that it is still there to be popped.
    const int32_t theDepth = theExec.depth();
    theInterp.execute(inProc);
    // The identifier is done with once the procedure has run (an error unwinding takes it with it).
    if (inFontId && theExec.depth() == theDepth && theExec.top().type() == OT_FONTID) theExec.pop();
    return PSError::noerror;
}
