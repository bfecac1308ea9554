/*
 * Applies an ExtGState dictionary to a graphics state, key by key in a fixed order. Values come
 * through a reader that remembers the first error and answers false from then on, so later keys
 * fall through unapplied and the error is returned at the end; some compound values return theirs
 * at once. The order counts where one key governs another: op before OP, and AIS before ca and CA.
 * A soft-mask dictionary is not applied but handed to the caller.
 */
#include "pssrc/gstate/ExtGState.h"

#include <algorithm>
#include <cmath>

#include "pssrc/core/PSContext.h"
#include "pssrc/device/DevGState.h"
#include "pssrc/gstate/DevGStateOperands.h"
#include "pssrc/gstate/GStateStack.h"
#include "pssrc/gstate/GraphicsState.h"
#include "pssrc/pdf/PDFState.h"
#include "pssrc/pixel/ClrBlend.h"

namespace {

constexpr int32_t kNoBlendMode = 16;

// A dictionary's entries read by key: absent keys answer false; a value of the wrong type or range
// records the error, which the dictionary's application then answers.
class Entries {
public:
    // The dictionary is held by reference and has to outlive the reader.
    Entries(PSContext& ioContext, const PSObject& inDict) : mContext(ioContext), mDict(inDict) {}

    PSError error() const { return mError; }

    bool object(const char* inKey, PSObject& outValue) {
        // A recorded error blocks each later lookup, which keeps the first error. A lookup that
        // fails counts as an absent key, not as an error.
        if (mError != PSError::noerror || mDict.dictGetByName(mContext, inKey, outValue) != PSError::noerror) return false;
        if (const PSError theError = resolvePDF(mContext, outValue); theError != PSError::noerror) return fail(theError);
        return true;
    }
    // A number within inMin..inMax.
    bool number(const char* inKey, double& outValue, double inMin = -HUGE_VAL, double inMax = HUGE_VAL) {
        PSObject theValue;
        if (!object(inKey, theValue)) return false;
        if (!theValue.isNumber()) return fail(PSError::typecheck);
        outValue = theValue.numberValue();
        // The value is already stored when this fails, so callers use it only on true. Written as
        // a negated test, it turns NaN away too.
        if (!(outValue >= inMin && outValue <= inMax)) return fail(PSError::rangecheck);
        return true;
    }
    bool integer(const char* inKey, int32_t& outValue, int32_t inMin, int32_t inMax) {
        PSObject theValue;
        if (!object(inKey, theValue)) return false;
        // A real is rangecheck even when whole, such as 1.0; a non-number is typecheck.
        if (!theValue.isInt()) return fail(theValue.isNumber() ? PSError::rangecheck : PSError::typecheck);
        outValue = theValue.intValue();
        if (outValue < inMin || outValue > inMax) return fail(PSError::rangecheck);
        return true;
    }
    bool boolean(const char* inKey, bool& outValue) {
        PSObject theValue;
        if (!object(inKey, theValue)) return false;
        if (!theValue.isBool()) return fail(PSError::typecheck);
        outValue = theValue.mValue.i != 0;
        return true;
    }
    bool fail(PSError inError) {
        mError = inError;
        return false;
    }

private:
    PSContext& mContext;
    const PSObject& mDict;
    PSError mError = PSError::noerror;
};

// The view points into ioBuffer and is good only until the buffer is reused. Its length is capped
// at 63, whatever getNameText answers.
std::string_view nameText(const PSObject& inName, char (&ioBuffer)[64]) {
    const size_t theLength = inName.getNameText(ioBuffer, sizeof ioBuffer);
    return std::string_view(ioBuffer, std::min(theLength, sizeof ioBuffer - 1));
}

// BM: a name, or an array whose first recognised name wins; Normal when nothing is recognised.
PSError readBlendMode(const PSObject& inValue, int32_t& outMode) {
    char theText[64];
    outMode = BM_Normal;
    if (inValue.type() == OT_NAME) {
        const int32_t theMode = blendModeFromName(nameText(inValue, theText));
        if (theMode != kNoBlendMode) outMode = theMode;
        return PSError::noerror;
    }
    if (inValue.type() != OT_ARRAY && inValue.type() != OT_PACKEDARRAY) return PSError::typecheck;
    for (int32_t i = 0; i < inValue.mLen; ++i) {
        PSObject theElement;
        inValue.get(i, theElement);
        // Elements after the first recognised name are not looked at: [/Foo /Multiply 3] gives 1,
        // while [/Foo 3] is typecheck.
        if (theElement.type() != OT_NAME) return PSError::typecheck;
        const int32_t theMode = blendModeFromName(nameText(theElement, theText));
        if (theMode != kNoBlendMode) {
            outMode = theMode;
            break;
        }
    }
    return PSError::noerror;
}

}  // namespace

int32_t blendModeFromName(std::string_view inName) {
    // The position in this table is the mode number, so the order must not change; Multiply is 1.
    static constexpr std::string_view kNames[] = {"Normal", "Multiply", "Screen", "Overlay", "Darken", "Lighten",
                                                  "ColorDodge", "ColorBurn", "HardLight", "SoftLight", "Difference",
                                                  "Exclusion", "Hue", "Saturation", "Color", "Luminosity"};
    if (inName == "Compatible") return BM_Normal;
    for (int32_t i = 0; i < 16; ++i)
        if (kNames[i] == inName) return i;
    return kNoBlendMode;
}

PSError GraphicsState::applyExtGState(const PSObject& inOperand, PSObject* outSMask) {
    if (inOperand.type() == OT_NAME) return PSError::undefined;  // no page resources to look it up in
    if (inOperand.type() != OT_DICT) return PSError::typecheck;
    if (!inOperand.checkAccess(Access::ReadOnly)) return PSError::invalidaccess;
    Entries e(context(), inOperand);
    DevGState& d = uniqueDev();
    double v;
    int32_t i;
    bool b;
    PSObject o;
    // Values are checked as they are read: a bad one ends the application with its error, the keys
    // before it applied.
    if (e.number("LW", v, 0)) d.lineWidth = v;
    if (e.integer("LC", i, 0, 2)) d.lineCap = static_cast<uint8_t>(i);
    if (e.integer("LJ", i, 0, 2)) d.lineJoin = static_cast<uint8_t>(i);
    if (e.number("ML", v, 1)) d.miterLimit = v;
    if (e.object("D", o)) {
        PSObject theArray, thePhase;
        if ((o.type() != OT_ARRAY && o.type() != OT_PACKEDARRAY) || o.mLen != 2) return PSError::typecheck;
        o.get(0, theArray);
        o.get(1, thePhase);
        if (!thePhase.isNumber() || (theArray.type() != OT_ARRAY && theArray.type() != OT_PACKEDARRAY))
            return PSError::typecheck;
        // Lengths are numbers, none negative, not all zero.
        double theTotal = 0;
        for (int32_t k = 0; k < theArray.mLen; ++k) {
            PSObject theLength;
            theArray.get(k, theLength);
            if (!theLength.isNumber()) return PSError::typecheck;
            if (!(theLength.numberValue() >= 0)) return PSError::rangecheck;
            theTotal += theLength.numberValue();
        }
        // [0 3] totals 3 and passes, [0 0] totals 0 and fails; an empty array skips the test and
        // reaches setDash with no lengths.
        if (theArray.mLen > 0 && !(theTotal > 0)) return PSError::rangecheck;
        MV_TRY(setDash(d, theArray, thePhase.numberValue()));
    }
    if (e.object("RI", o)) {
        if (o.type() != OT_NAME) return PSError::typecheck;
        // The result can be ignored: a name is accepted whatever its text.
        setRenderingIntent(d, &o);
    }
    if (e.boolean("SA", b)) d.setFlag(DevGState::kStrokeAdjust, b);
    bool theFillOverprint = false;
    if (e.boolean("op", b)) {
        d.paint[DevGState::kFill].chain.setOverprint(b);
        theFillOverprint = true;
    }
    // OP speaks for fills only when op is absent: OP true alone sets both, OP true with op false
    // leaves fills at false.
    if (e.boolean("OP", b)) {
        d.paint[DevGState::kStroke].chain.setOverprint(b);
        if (!theFillOverprint) d.paint[DevGState::kFill].chain.setOverprint(b);
    }
    if (e.number("OPM", v)) d.setFlag(DevGState::kOverprintMode, v != 0);
    if (e.number("FL", v, 0, 100)) d.flatness = std::max(v, 0.01);
    if (e.number("SM", v, 0, 1)) d.smoothness = v;
    if (e.boolean("TK", b)) d.textKnockout = b ? 1 : 0;
    bool theAlphaIsShape = false;
    if (e.boolean("AIS", b)) {
        d.setFlag(DevGState::kAlphaIsShape, b);
        theAlphaIsShape = b;
    }
    const char* const kAlphaKeys[2] = {"ca", "CA"};
    for (int w = DevGState::kFill; w <= DevGState::kStroke; ++w) {
        if (!e.number(kAlphaKeys[w == DevGState::kFill ? 0 : 1], v, 0, 1)) continue;
        // Both values are written, so the one not chosen returns to 1: 0.5 with AIS true gives
        // shape 0.5 and opacity 1, otherwise shape 1 and opacity 0.5.
        d.paint[w].setShape(theAlphaIsShape ? v : 1);
        d.paint[w].setOpacity(theAlphaIsShape ? 1 : v);
    }
    if (e.object("BM", o)) {
        int32_t theMode;
        MV_TRY(readBlendMode(o, theMode));
        if (theMode != d.paint[DevGState::kFill].blendMode) {
            d.paint[DevGState::kFill].setBlendMode(theMode);
            d.paint[DevGState::kStroke].setBlendMode(theMode);
        }
    }
    // None clears the mask; any other name is typecheck. A dictionary goes out through outSMask,
    // or is passed over when that is null. outSMask is not written in other cases, and a text key
    // below may still end in an error after it was.
    if (e.object("SMask", o)) {
        char theText[64];
        if (o.type() == OT_NAME && nameText(o, theText) == "None") {
            GStateStack& theStack = GStateStack::of(context());
            // The current state goes through the stack, which returns the mask's id to the device
            // once no other state on the stack holds it. Another state only drops its id, here and
            // in its device-level half.
            if (&theStack.current() == this) {
                theStack.setSoftMask(-1);
            } else {
                softMaskId = -1;
                uniqueDev().softMaskId = -1;
            }
        } else if (o.type() != OT_DICT) {
            return PSError::typecheck;
        } else if (outSMask) {
            *outSMask = o;
        }
    }
    // Fetched again instead of reusing d, since the SMask step may itself have called uniqueDev.
    DevGState& t = uniqueDev();
    if (e.number("Tc", v)) t.charSpacing = v;
    if (e.number("Tw", v)) t.wordSpacing = v;
    if (e.number("TL", v)) t.leading = v;
    if (e.number("Ts", v)) t.textRise = v;
    // Tz is a percentage: 150 becomes 1.5.
    if (e.number("Tz", v)) t.horizScaling = v * 0.01;
    // A Tr that is not an integer from 0 to 7 is passed over without an error.
    if (e.object("Tr", o) && o.isInt() && o.intValue() >= 0 && o.intValue() <= 7) t.renderMode = o.intValue();
    return e.error();
}
