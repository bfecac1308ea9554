/*
 * Runs Type 2 charstrings of a CFF font and turns them into a device-space path and the glyph's
 * widths. After setShow, runGlyph resets the state and starts run, which pushes numbers on the
 * operand stack and hands each operator to command. Path operators go through moveTo, lineTo and
 * curveTo, and the drawing ones end in emit, the one place that adds segments to the host's path.
 * Subroutines are frames on an explicit stack, while an accented glyph makes endChar call run
 * again for its two components, with the same stack, frames and step count.
 */
#include "pssrc/font/Type2Charstring.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "pssrc/core/PSContext.h"
#include "pssrc/geom/PSPath.h"

namespace {

// Command codes; the two-byte commands (12 b) are 32 + b.
enum Command : int {
    // The ranges cannot clash, because a first byte of 32 or more is a number and one-byte
    // commands end at 31. The bytes 12 35 give 67, kFlex.
    kHStem = 1, kVStem = 3, kVMoveTo = 4, kRLineTo = 5, kHLineTo = 6, kVLineTo = 7, kRRCurveTo = 8,
    kCallSubr = 10, kReturn = 11, kEscape = 12, kEndChar = 14, kHStemHM = 18, kHintMask = 19, kCntrMask = 20,
    kRMoveTo = 21, kHMoveTo = 22, kVStemHM = 23, kRCurveLine = 24, kRLineCurve = 25, kVVCurveTo = 26,
    kHHCurveTo = 27, kShortInt = 28, kCallGSubr = 29, kVHCurveTo = 30, kHVCurveTo = 31,
    kDotSection = 32, kAnd = 35, kOr = 36, kNot = 37, kAbs = 41, kAdd = 42, kSub = 43, kDiv = 44, kNeg = 46,
    kEq = 47, kDrop = 50, kPut = 52, kGet = 53, kIfElse = 54, kRandom = 55, kMul = 56, kSqrt = 58, kDup = 59,
    kExch = 60, kIndex = 61, kRoll = 62, kHFlex = 66, kFlex = 67, kHFlex1 = 68, kFlex1 = 69,
};

bool finite(double inA, double inB) { return std::isfinite(inA) && std::isfinite(inB); }

// Cuts toward zero, so 2.9 gives 2 and -2.9 gives -2. The clamp comes before the cast because
// casting an out-of-range double is undefined; NaN and infinity give 0.
int32_t toInt(double inValue) {
    return std::isfinite(inValue) ? static_cast<int32_t>(std::clamp(std::trunc(inValue), -2147483648.0, 2147483647.0))
                                  : 0;
}

}  // namespace

Type2Interpreter::Type2Interpreter(PSContext& ioContext, const CFFFont& inFont) : mContext(ioContext), mFont(inFont) {}

void Type2Interpreter::setShow(const Type1ShowSetup& inSetup) {
    mSetup = inSetup;
}

// The setup from setShow must be in place, since the metrics and the matrix are read from it. On
// an error the path keeps the segments added so far; outInfo is reset even when the glyph number
// is out of range.
PSError Type2Interpreter::runGlyph(uint32_t inGid, Type1Host& ioHost, Type1GlyphInfo& outInfo) {
    outInfo = Type1GlyphInfo();
    if (inGid >= mFont.glyphCount()) return PSError::rangecheck;
    mHost = &ioHost;
    mInfo = &outInfo;
    mPrivate = &mFont.privateFor(inGid);
    mCount = mDepth = mHintCount = 0;
    mSteps = 0;
    mCurX = mCurY = mAdx = mAdy = 0.0;
    mWidthParsed = mOpen = false;
    // Makes the first drawing command start a subpath, even if the charstring has no move before
    // it.
    mNeedMove = true;
    const double theWidth = mPrivate->defaultWidthX;
    // The default width stands unless takeWidth finds one in the charstring.
    outInfo.w0x = theWidth;
    // In vertical mode the advance is the negated width, otherwise the negated box height: entries
    // 1 and 3 of -200 and 800 give -1000.
    outInfo.w1y = mSetup.wmode == 1 ? -theWidth : mSetup.fontBBox[1] - mSetup.fontBBox[3];
    const PSError theError = run(mFont.charstring(inGid), Part::Glyph);
    mDepth = 0;
    // Reached with an open contour when the charstring runs out without endchar, which closes the
    // contour itself.
    if (theError == PSError::noerror && mOpen) ioHost.outlinePath().closepath();
    return theError;
}

// Gives false when the stack is full; the callers turn that into invalidfont.
bool Type2Interpreter::push(double inValue) {
    if (mCount >= kMaxOperands) return false;
    mStack[mCount++] = inValue;
    return true;
}

// Runs until the frames above theBase are gone. That base lets endChar start a component while the
// frames of the accented glyph are still below it.
PSError Type2Interpreter::run(std::string_view inBytes, Part inPart) {
    const int32_t theBase = mDepth;
    if (mDepth > kMaxCallDepth) return PSError::invalidfont;
    const auto* theStart = reinterpret_cast<const uint8_t*>(inBytes.data());
    mFrames[mDepth++] = Frame{theStart, theStart + inBytes.size()};
    while (mDepth > theBase) {
        Frame& theFrame = mFrames[mDepth - 1];
        if (theFrame.next >= theFrame.end) {  // the end of the bytes returns as return does
            --mDepth;
            continue;
        }
        // Counts numbers and operators over the whole glyph, components included, as only runGlyph
        // resets it. This bounds the work of subroutines that call each other many times.
        if (++mSteps > kMaxSteps) return PSError::invalidfont;
        const size_t theLeft = static_cast<size_t>(theFrame.end - theFrame.next);
        const uint8_t* b = theFrame.next;
        const int b0 = *b;
        if (b0 >= 32 || b0 == kShortInt) {
            double theValue;
            size_t theSize = 1;
            if (b0 == kShortInt) {
                theSize = 3;
                if (theLeft < theSize) return PSError::invalidfont;
                // The cast to 16 bits brings in the sign: 28 255 254 is -2.
                theValue = static_cast<int16_t>((b[1] << 8) | b[2]);
            } else if (b0 <= 246) {
                // Bytes 32 to 246 give -107 to 107.
                theValue = b0 - 139;
            } else if (b0 <= 254) {
                theSize = 2;
                if (theLeft < theSize) return PSError::invalidfont;
                // Two bytes carry on where one ends: 247 0 is 108 and 250 255 is 1131, 251 0 is
                // -108 and 254 255 is -1131.
                theValue = b0 <= 250 ? (b0 - 247) * 256 + b[1] + 108 : -(b0 - 251) * 256 - b[1] - 108;
            } else {
                theSize = 5;
                if (theLeft < theSize) return PSError::invalidfont;
                const uint32_t theWord = (uint32_t{b[1]} << 24) | (uint32_t{b[2]} << 16) | (uint32_t{b[3]} << 8) | b[4];
                // A signed 16.16 fixed-point number: 255 0 1 128 0 is 98304 / 65536, or 1.5.
                theValue = static_cast<int32_t>(theWord) / 65536.0;
            }
            theFrame.next += theSize;
            if (!push(theValue)) return PSError::invalidfont;
            continue;
        }
        int theCode = b0;
        // Moved on before the command runs, so that a called subroutine returns to the next byte
        // and a hint mask finds its data bytes here.
        theFrame.next += 1;
        if (theCode == kEscape) {
            if (theFrame.next >= theFrame.end) return PSError::invalidfont;
            theCode = 32 + *theFrame.next++;
        }
        bool theEnd = false;
        MV_TRY(command(theCode, inPart, theEnd));
        // Drops every frame of this run at once, as endchar may stand inside a subroutine.
        if (theEnd) mDepth = theBase;
    }
    return PSError::noerror;
}

// The width is an extra operand below those of the first stem, move or endchar command. It is
// present if there are more than inFixed operands or, with inFixed negative, if their count is
// odd. With nominalWidthX 500, 40 10 20 rmoveto gives width 540 and moves by 10 20. The flag is
// set even when no width is found, so later commands keep all their operands.
void Type2Interpreter::takeWidth(int inFixed, Part inPart) {
    if (mWidthParsed) return;
    mWidthParsed = true;
    const bool thePresent = inFixed >= 0 ? mCount > inFixed : (mCount & 1) != 0;
    if (!thePresent) return;
    const double theWidth = mPrivate->nominalWidthX + mStack[0];
    // Shifted down so that the command's own operands start at index 0 again.
    std::memmove(mStack, mStack + 1, sizeof(double) * static_cast<size_t>(--mCount));
    if (inPart != Part::Glyph) return;  // the accented character's own width stands
    mInfo->w0x = theWidth;
    if (mSetup.wmode == 1) mInfo->w1y = -theWidth;
}

// Only pushes a frame; the loop in run then carries on in the subroutine. The other operands stay
// on the stack as its arguments. With a bias of 107, operand -107 selects entry 0.
PSError Type2Interpreter::callSubr(const CFFIndex& inIndex, int32_t inBias) {
    if (mCount < 1) return PSError::noerror;
    // Added in 64 bits, because a clamped operand plus the bias can pass the 32-bit range.
    const int64_t theIndex = int64_t{toInt(mStack[--mCount])} + inBias;
    // A number outside the INDEX calls nothing.
    if (theIndex < 0 || theIndex >= inIndex.count) return PSError::noerror;
    if (mDepth > kMaxCallDepth) return PSError::invalidfont;
    const std::string_view theBytes = inIndex.entry(mFont.set().table(), static_cast<uint32_t>(theIndex));
    const auto* theStart = reinterpret_cast<const uint8_t*>(theBytes.data());
    mFrames[mDepth++] = Frame{theStart, theStart + theBytes.size()};
    return PSError::noerror;
}

// Commands that break out of the switch clear the stack at the end, while those that return leave
// what remains for the next command. The count n is taken on entry, so cases that call takeWidth
// must use mCount afterwards.
PSError Type2Interpreter::command(int inCode, Part inPart, bool& outEnd) {
    double* s = mStack;
    int32_t n = mCount;
    PSError theError = PSError::noerror;
    switch (inCode) {
    case kHStem: case kVStem: case kHStemHM: case kVStemHM:
        takeWidth(-1, inPart);
        // Stems are only counted, two operands each; their positions are not used, but the count
        // fixes the length of later masks.
        mHintCount += mCount / 2;
        break;
    case kHintMask: case kCntrMask: {
        takeWidth(-1, inPart);
        mHintCount += mCount / 2;  // an implied vstemhm
        // One bit per stem, rounded up to whole bytes: 9 stems take 2. The bytes must be skipped
        // here or run would read them as numbers and commands.
        const int32_t theBytes = (mHintCount + 7) / 8;
        Frame& theFrame = mFrames[mDepth - 1];
        if (theFrame.end - theFrame.next < theBytes) return PSError::invalidfont;
        theFrame.next += theBytes;
        break;
    }
    case kRMoveTo:
        takeWidth(2, inPart);
        if (mCount >= 2) theError = moveTo(s[0], s[1]);
        break;
    case kHMoveTo:
        takeWidth(1, inPart);
        if (mCount >= 1) theError = moveTo(s[0], 0.0);
        break;
    case kVMoveTo:
        takeWidth(1, inPart);
        if (mCount >= 1) theError = moveTo(0.0, s[0]);
        break;
    case kRLineTo:
        // An incomplete group at the end is ignored.
        for (int32_t i = 0; i + 1 < n && theError == PSError::noerror; i += 2) theError = lineTo(s[i], s[i + 1]);
        break;
    case kHLineTo: case kVLineTo: {
        // The direction changes after each line, starting with the one the command names.
        bool theHorizontal = inCode == kHLineTo;
        for (int32_t i = 0; i < n && theError == PSError::noerror; ++i, theHorizontal = !theHorizontal)
            theError = theHorizontal ? lineTo(s[i], 0.0) : lineTo(0.0, s[i]);
        break;
    }
    case kRRCurveTo:
        for (int32_t i = 0; i + 5 < n && theError == PSError::noerror; i += 6)
            theError = curveTo(s[i], s[i + 1], s[i + 2], s[i + 3], s[i + 4], s[i + 5]);
        break;
    case kRCurveLine: {
        int32_t i = 0;
        // The bound holds back two operands for the line: with 14, curves start at 0 and 6 and the
        // line takes 12 and 13.
        for (; i + 7 < n && theError == PSError::noerror; i += 6)
            theError = curveTo(s[i], s[i + 1], s[i + 2], s[i + 3], s[i + 4], s[i + 5]);
        if (theError == PSError::noerror && i + 1 < n) theError = lineTo(s[i], s[i + 1]);
        break;
    }
    case kRLineCurve: {
        if (n < 6) break;
        int32_t i = 0;
        // The bound holds back six operands for the curve: with 10, lines take 0 to 3 and the
        // curve 4 to 9.
        for (; i + 7 < n && theError == PSError::noerror; i += 2) theError = lineTo(s[i], s[i + 1]);
        if (theError == PSError::noerror) theError = curveTo(s[i], s[i + 1], s[i + 2], s[i + 3], s[i + 4], s[i + 5]);
        break;
    }
    case kVVCurveTo: case kHHCurveTo: {
        int32_t i = 0;
        double theFirst = 0.0;  // dx1 (vvcurveto) or dy1 (hhcurveto) of an odd count
        if (n & 1) theFirst = s[i++];
        // The extra value belongs to the first curve alone, so it is zeroed after one round. With
        // 9 operands, s[0] is the extra one and the curves start at 1 and 5.
        for (; i + 3 < n && theError == PSError::noerror; i += 4, theFirst = 0.0) {
            theError = inCode == kVVCurveTo ? curveTo(theFirst, s[i], s[i + 1], s[i + 2], 0.0, s[i + 3])
                                            : curveTo(s[i], theFirst, s[i + 1], s[i + 2], s[i + 3], 0.0);
        }
        break;
    }
    case kVHCurveTo: case kHVCurveTo: {
        bool theHorizontal = inCode == kHVCurveTo;
        // Curves alternate between a horizontal and a vertical start. With 9 operands, the second
        // curve starts at 4 with five left, so s[8] is its extra value.
        for (int32_t i = 0; i + 3 < n && theError == PSError::noerror; i += 4, theHorizontal = !theHorizontal) {
            // The last curve takes a fifth value: the end's other coordinate.
            const double theLast = n - i == 5 ? s[i + 4] : 0.0;
            theError = theHorizontal ? curveTo(s[i], 0.0, s[i + 1], s[i + 2], theLast, s[i + 3])
                                     : curveTo(0.0, s[i], s[i + 1], s[i + 2], s[i + 3], theLast);
        }
        break;
    }
    case kHFlex:
        if (n < 7) break;
        theError = curveTo(s[0], 0.0, s[1], s[2], s[3], 0.0);
        // The second curve takes back s[2], so the flex ends at the height where it began.
        if (theError == PSError::noerror) theError = curveTo(s[4], 0.0, s[5], -s[2], s[6], 0.0);
        break;
    case kFlex:
        // The thirteenth operand, the flex depth, is required but not read, as the flex is drawn
        // as two curves whatever the size.
        if (n < 13) break;
        theError = curveTo(s[0], s[1], s[2], s[3], s[4], s[5]);
        if (theError == PSError::noerror) theError = curveTo(s[6], s[7], s[8], s[9], s[10], s[11]);
        break;
    case kHFlex1:
        if (n < 9) break;
        theError = curveTo(s[0], s[1], s[2], s[3], s[4], 0.0);
        // The last dy cancels the sum of the others, which brings the end back to the starting
        // height.
        if (theError == PSError::noerror) theError = curveTo(s[5], 0.0, s[6], s[7], s[8], -(s[1] + s[3] + s[7]));
        break;
    case kFlex1: {
        if (n < 11) break;
        // Sums of the first five steps. The larger one tells which axis the last operand belongs
        // to, and the other axis returns to its start: for sums of 100 and 5, s[10] is a dx and
        // the last dy is -5.
        const double theDx = s[0] + s[2] + s[4] + s[6] + s[8];
        const double theDy = s[1] + s[3] + s[5] + s[7] + s[9];
        theError = curveTo(s[0], s[1], s[2], s[3], s[4], s[5]);
        if (theError != PSError::noerror) break;
        theError = std::fabs(theDx) > std::fabs(theDy) ? curveTo(s[6], s[7], s[8], s[9], s[10], -theDy)
                                                       : curveTo(s[6], s[7], s[8], s[9], -theDx, s[10]);
        break;
    }
    case kCallSubr: return callSubr(mPrivate->subrs, mPrivate->subrBias);
    case kCallGSubr: return callSubr(mFont.set().globalSubrs(), mFont.set().globalBias());
    case kReturn:
        // Returning from the outermost frame ends the run, as its loop then finds no frame above
        // its base.
        --mDepth;
        return PSError::noerror;
    case kEndChar: return endChar(inPart, outEnd);
    case 0: case kDotSection: break;
    // The arithmetic and storage commands work on the stack and leave the rest of it.
    case kAnd: case kOr: case kAdd: case kSub: case kMul: case kDiv: case kEq:
        if (n < 2) return PSError::noerror;
        switch (inCode) {
        case kAnd: s[n - 2] = (s[n - 2] != 0.0 && s[n - 1] != 0.0) ? 1.0 : 0.0; break;
        case kOr: s[n - 2] = (s[n - 2] != 0.0 || s[n - 1] != 0.0) ? 1.0 : 0.0; break;
        case kAdd: s[n - 2] += s[n - 1]; break;
        case kSub: s[n - 2] -= s[n - 1]; break;
        case kMul: s[n - 2] *= s[n - 1]; break;
        case kDiv: if (s[n - 1] != 0.0) s[n - 2] /= s[n - 1]; break;  // by zero: the dividend stays
        default: s[n - 2] = s[n - 2] == s[n - 1] ? 1.0 : 0.0; break;
        }
        // An overflowing sum or product stops the glyph here, before it can reach the path.
        if (!std::isfinite(s[n - 2])) return PSError::invalidfont;
        --mCount;
        return PSError::noerror;
    case kNot: case kAbs: case kNeg: case kSqrt:
        if (n < 1) return PSError::noerror;
        if (inCode == kNot) s[n - 1] = s[n - 1] == 0.0 ? 1.0 : 0.0;
        else if (inCode == kAbs) s[n - 1] = std::fabs(s[n - 1]);
        else if (inCode == kNeg) s[n - 1] = -s[n - 1];
        else if (s[n - 1] >= 0.0) s[n - 1] = std::sqrt(s[n - 1]);
        return PSError::noerror;
    case kDrop:
        if (n >= 1) --mCount;
        return PSError::noerror;
    case kPut:
        if (n < 2) return PSError::noerror;
        if (const int32_t i = toInt(s[n - 1]); i >= 0 && i < kTransientCount) {
            mTransient[i] = s[n - 2];
            mCount -= 2;
        } else {
            --mCount;
        }
        return PSError::noerror;
    case kGet:
        if (n < 1) return PSError::noerror;
        if (const int32_t i = toInt(s[n - 1]); i >= 0 && i < kTransientCount) s[n - 1] = mTransient[i];
        return PSError::noerror;
    case kIfElse:
        if (n < 4) return PSError::noerror;
        // Keeps the first value if the third is not above the fourth: 10 20 1 2 leaves 10, and 10
        // 20 2 1 leaves 20.
        s[n - 4] = s[n - 2] <= s[n - 1] ? s[n - 4] : s[n - 3];
        mCount -= 3;
        return PSError::noerror;
    case kRandom: {
        // In (0, 1]: the format excludes zero.
        const double theValue = 1.0 - mContext.random().nextReal();
        return push(theValue > 0.0 ? theValue : 1.0) ? PSError::noerror : PSError::invalidfont;
    }
    case kDup:
        if (n < 1) return PSError::noerror;
        return push(s[n - 1]) ? PSError::noerror : PSError::invalidfont;
    case kExch:
        if (n >= 2) std::swap(s[n - 1], s[n - 2]);
        return PSError::noerror;
    case kIndex:
        if (n < 1) return PSError::noerror;
        // A negative index counts as 0, the value just below the index. With 5 6 7 1 the index 1
        // picks 6, which replaces it.
        if (const int32_t i = std::max(toInt(s[n - 1]), 0); i < n - 1) s[n - 1] = s[n - 2 - i];
        return PSError::noerror;
    case kRoll: {
        if (n < 2) return PSError::noerror;
        const int32_t theCount = toInt(s[n - 2]);
        const int32_t theShift = toInt(s[n - 1]);
        mCount -= 2;
        if (theCount <= 0 || theCount > mCount) return PSError::noerror;
        double* theTop = s + mCount - theCount;
        // Brings any shift, negative ones included, into 0 to theCount - 1. For three values a b
        // c, a shift of 1 gives c a b and -1 gives b c a.
        const int32_t theBy = ((theShift % theCount) + theCount) % theCount;
        std::rotate(theTop, theTop + (theCount - theBy) % theCount, theTop + theCount);
        return PSError::noerror;
    }
    default:
        // An unknown command is reported and its operands dropped, but the glyph goes on.
        if (inCode >= 32)
            mContext.message("Type2Char: unimplemented esc cmd %d", inCode - 32);
        else
            mContext.message("Type2Char: unimplemented cmd %d", inCode);
        break;
    }
    mCount = 0;
    return theError;
}

// Ends the glyph or component, or first draws the two components of an accented glyph. Closing the
// contour clears mOpen, so runGlyph does not close it a second time.
PSError Type2Interpreter::endChar(Part inPart, bool& outEnd) {
    outEnd = true;
    // Four operands or more: the accented form, a fifth one in front the width.
    takeWidth(mCount >= 4 ? 4 : -1, inPart);
    if (mOpen) {
        mHost->outlinePath().closepath();
        mOpen = false;
    }
    mNeedMove = true;
    if (mCount < 4) {
        mCount = 0;
        return PSError::noerror;
    }
    // adx ady bchar achar: the base glyph at the origin, the accent moved by (adx, ady), both named
    // by their StandardEncoding codes.
    if (inPart != Part::Glyph) return PSError::invalidfont;
    // Copied out of the stack first, because the components reuse it.
    const double theAdx = mStack[mCount - 4], theAdy = mStack[mCount - 3];
    const int32_t theBase = mFont.glyphOfStandardCode(toInt(mStack[mCount - 2]));
    const int32_t theAccent = mFont.glyphOfStandardCode(toInt(mStack[mCount - 1]));
    mCount = 0;
    if (!finite(theAdx, theAdy)) return PSError::invalidfont;
    mInfo->seac = true;
    if (theBase < 0 || theAccent < 0) return PSError::noerror;  // both components or nothing
    mInfo->seacBase = theBase;
    mInfo->seacAccent = theAccent;
    mInfo->seacAdx = theAdx;
    mInfo->seacAdy = theAdy;
    // The components share the glyph's state, so each starts with an empty stack, no stems and its
    // own origin. Clearing mWidthParsed lets takeWidth remove the component's width operand, which
    // would otherwise be read as a coordinate.
    for (const Part thePart : {Part::AccentBase, Part::Accent}) {
        const bool theIsAccent = thePart == Part::Accent;
        mAdx = theIsAccent ? theAdx : 0.0;
        mAdy = theIsAccent ? theAdy : 0.0;
        mCurX = mAdx;
        mCurY = mAdy;
        mCount = mHintCount = 0;
        mWidthParsed = false;
        mNeedMove = true;
        MV_TRY(run(mFont.charstring(static_cast<uint32_t>(theIsAccent ? theAccent : theBase)), thePart));
    }
    mAdx = mAdy = 0.0;
    return PSError::noerror;
}

// False when the matrix takes the point out of the finite range.
bool Type2Interpreter::toDevice(double inX, double inY, double* outP) const {
    const double thePoint[2] = {inX, inY};
    mSetup.toDevice.mul(thePoint, outP);
    return finite(outP[0], outP[1]);
}

// Changes only the current point and closes an open contour. The path gets its moveto from emit
// with the first segment, so moves in a row leave no empty subpaths.
PSError Type2Interpreter::moveTo(double inDx, double inDy) {
    const double theX = mCurX + inDx, theY = mCurY + inDy;
    if (!finite(theX, theY)) return PSError::invalidfont;
    if (mOpen) {
        mHost->outlinePath().closepath();
        mOpen = false;
    }
    mCurX = theX;
    mCurY = theY;
    mNeedMove = true;
    return PSError::noerror;
}

PSError Type2Interpreter::lineTo(double inDx, double inDy) {
    const double thePoint[2] = {mCurX + inDx, mCurY + inDy};
    return emit(1, thePoint);
}

// Each pair is relative to the point before it: from 0 0, the operands 10 0 10 10 0 10 give 10 0,
// 20 10 and 20 20.
PSError Type2Interpreter::curveTo(double inDx1, double inDy1, double inDx2, double inDy2, double inDx3, double inDy3) {
    double thePoints[6];
    thePoints[0] = mCurX + inDx1;
    thePoints[1] = mCurY + inDy1;
    thePoints[2] = thePoints[0] + inDx2;
    thePoints[3] = thePoints[1] + inDy2;
    thePoints[4] = thePoints[2] + inDx3;
    thePoints[5] = thePoints[3] + inDy3;
    return emit(3, thePoints);
}

// Takes one point for a line or three for a curve, in character space. All are checked before the
// current point moves.
PSError Type2Interpreter::emit(int inCount, const double* inPoints) {
    for (int i = 0; i < inCount; ++i) {
        if (!finite(inPoints[2 * i], inPoints[2 * i + 1])) return PSError::invalidfont;
    }
    const double theStartX = mCurX, theStartY = mCurY;
    mCurX = inPoints[2 * inCount - 2];
    mCurY = inPoints[2 * inCount - 1];
    // The current point has already moved, so a width-only run still follows the outline and fails
    // on coordinates that overflow, but leaves the path and hasOutline alone.
    if (mSetup.widthOnly) return PSError::noerror;
    // The first two slots are for the start point, needed only for a moveto; the segment's points
    // follow from index 2.
    double theDevice[8];
    for (int i = 0; i < inCount; ++i) {
        if (!toDevice(inPoints[2 * i], inPoints[2 * i + 1], theDevice + 2 + 2 * i)) return PSError::invalidfont;
    }
    PSPath& thePath = mHost->outlinePath();
    // The start was saved above because mCurX and mCurY already hold the end of the segment.
    if (mNeedMove || !thePath.hasCurrentPoint()) {
        if (!toDevice(theStartX, theStartY, theDevice)) return PSError::invalidfont;
        thePath.moveto(theDevice);
        mNeedMove = false;
    }
    if (inCount == 3)
        thePath.curveto(theDevice + 2);
    else
        thePath.lineto(theDevice + 2);
    // Tells the next move or endchar that there is a contour to close.
    mOpen = true;
    mInfo->hasOutline = true;
    return PSError::noerror;
}
