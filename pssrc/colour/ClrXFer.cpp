/*
 * Applies one function per device component to colours that are already in the device's space.
 * Single colours and rows of doubles run through transferValue directly; 16-bit rows use the
 * inherited convertLine16, which calls convert for each pixel. That inherited path takes its
 * component count and ink test from mInput, so setDefinition has to follow the device's space.
 */
#include "pssrc/colour/ClrXFer.h"

#include <algorithm>
#include <iterator>

#include "pssrc/pixel/ScanAlD.h"

ClrXFer::ClrXFer(PSContext* inCtx, ClrDef inDevice) : ClrStage(inCtx, inDevice, inDevice) {}

// The functions stay at their indexes when the definition changes.
void ClrXFer::setDefinition(ClrDef inDevice) {
    mInput = mOutput = inDevice;
    mInput.mFlags = 0;
    mCount = inDevice.ncomp();
}

// An index out of range changes nothing but still gets the true answer. False means the stage has
// become an identity, which lets the chain drop it.
bool ClrXFer::setTransfer(int inIndex, const Ref<PSFunction>& inFunction) {
    if (inIndex >= 0 && inIndex < kMaxClrComps) mFunctions[inIndex] = inFunction;
    return std::any_of(std::begin(mFunctions), std::end(mFunctions),
                       [](const Ref<PSFunction>& inHeld) { return static_cast<bool>(inHeld); });
}

PSFunction* ClrXFer::function(int inIndex) const {
    return inIndex >= 0 && inIndex < kMaxClrComps ? mFunctions[inIndex].get() : nullptr;
}

void ClrXFer::markVM(PSContext& ioContext, int inMode) const {
    for (const Ref<PSFunction>& theFunction : mFunctions) {
        if (theFunction) theFunction->markVM(ioContext, inMode);
    }
}

// The copy shares the function objects but has its own array of references, so replacing one in
// the copy leaves the original stage as it was.
Ref<ClrStage> ClrXFer::copy() const { return makeRef<ClrStage, ClrXFer>(*this); }

namespace {

// Transfers work on light: an ink amount (CMYK) is complemented before and after the function.
bool transferValue(PSFunction& ioFunction, bool inInk, double& ioValue) {
    // An ink of 0.3 is a light of 0.7; a function that squares gives 0.49, stored as an ink of
    // 0.51. When eval fails, ioValue keeps its old value.
    const double theIn = inInk ? 1 - ioValue : ioValue;
    double theOut = theIn;
    if (!ioFunction.eval(&theIn, &theOut)) return false;
    ioValue = inInk ? 1 - theOut : theOut;
    return true;
}

}  // namespace

void ClrXFer::convert(const ClrComp& inColour, ClrComp& outColour) const {
    // Copied first, so components without a function, or whose function fails, pass through
    // unchanged.
    outColour = inColour;
    const int theCount = std::min(inColour.ncomp(), kMaxClrComps);
    const bool theInk = inColour.mDef.subtractive();
    for (int i = 0; i < theCount; ++i) {
        const Ref<PSFunction> theFunction = mFunctions[i];  // held: the procedure may replace it
        if (theFunction) transferValue(*theFunction, theInk, outColour.mComp[i]);
    }
}

void ClrXFer::convertLineD(ScanAlClrD& ioRow) const {
    const int theCount = std::min(ioRow.mDef.ncomp(), kMaxClrComps);
    if (!rowHasPlanes(ioRow, theCount)) return;
    const bool theInk = ioRow.mDef.subtractive();
    // Each component depends on itself alone, so the row is done plane by plane, and a plane
    // without a function is not touched at all.
    for (int c = 0; c < theCount; ++c) {
        const Ref<PSFunction> theFunction = mFunctions[c];
        if (!theFunction) continue;
        for (int x = ioRow.mFirst; x <= ioRow.mLast; ++x) transferValue(*theFunction, theInk, ioRow.mPlane[c][x]);
    }
}
