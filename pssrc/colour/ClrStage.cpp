/*
 * Supplies what a conversion stage does unless its class overrides it. The row functions are built
 * on the virtual convert: they gather one pixel from the planes, convert it and write it back, so
 * a new stage needs only convert to handle rows too. The remaining defaults describe a stage with
 * components from 0 to 1, no space object and no black generation.
 */
#include "pssrc/colour/ClrStage.h"

#include <algorithm>

#include "pssrc/colour/ClrSpaces.h"
#include "pssrc/pixel/ScanAl16.h"
#include "pssrc/pixel/ScanAlD.h"

ClrStage::ClrStage(PSContext* inCtx, ClrDef inInput, ClrDef inOutput)
    : mCtx(inCtx), mInput(inInput), mOutput(inOutput), mCount(inInput.ncomp()) {
    // Only the input loses its flags; mOutput keeps those of inOutput.
    mInput.mFlags = 0;
}

// RefCounted and PoolObject are built afresh, so the copy starts with a reference count of its own
// and not that of the shared original.
ClrStage::ClrStage(const ClrStage& inOther)
    : RefCounted(),
      PoolObject(),
      mCtx(inOther.mCtx),
      mInput(inOther.mInput),
      mOutput(inOther.mOutput),
      mCount(inOther.mCount),
      mError(inOther.mError) {}

void ClrStage::markVM(PSContext&, int) const {}

// outPairs needs room for 2 * inCount doubles: a count of 3 writes 0 1 0 1 0 1.
void ClrStage::defaultRanges(int, int inCount, double* outPairs) const {
    for (int i = 0; i < inCount; ++i) {
        outPairs[2 * i] = 0;
        outPairs[2 * i + 1] = 1;
    }
}

void ClrStage::initColor(ClrComp& outColour, const ClrBlend& inBlend) const {
    outColour = ClrComp(mInput, inBlend, 0);
}

bool ClrStage::spaceObject(PSObject&) const { return false; }

bool ClrStage::setBlackGeneration(const Ref<PSFunction>&) { return false; }

bool ClrStage::setUndercolorRemoval(const Ref<PSFunction>&) { return false; }

// inOperand describes the output, so it is passed on as the rendering, and the space's own operand
// is null. An ICCBased input is therefore converted as the device space of its N components, and a
// CIE-based one gets typecheck, unless the class overrides this.
Ref<ClrStage> ClrStage::makeRelated(PSContext& ioContext, ClrDef inOutput, const PSObject& inOperand,
                                    int inIntent, PSError& outError) const {
    return makeClrSpace(ioContext, mInput, nullptr, inOutput, inOperand, inIntent, outError);
}

// The count is capped so that the test stays inside the plane array; a count of 0 is true.
bool rowHasPlanes(const ScanAlClr16& inRow, int inCount) {
    return std::all_of(inRow.mPlane, inRow.mPlane + std::min(inCount, kMaxClrComps),
                       [](const uint16_t* inPlane) { return inPlane != nullptr; });
}

bool rowHasPlanes(const ScanAlClrD& inRow, int inCount) {
    return std::all_of(inRow.mPlane, inRow.mPlane + std::min(inCount, kMaxClrComps),
                       [](const double* inPlane) { return inPlane != nullptr; });
}

void ClrStage::convertLine16(ScanAlClr16& ioRow) const {
    const int theIn = mInput.ncomp(), theOut = mOutput.ncomp();
    if (!rowHasPlanes(ioRow, std::max(theIn, theOut))) return;
    // Set only after the plane test, so a row left unconverted keeps the definition its samples
    // are in.
    ioRow.mDef = mOutput;
    ClrComp theColour(mInput, ClrBlend(), 0), theResult;
    for (int x = ioRow.mFirst; x <= ioRow.mLast; ++x) {
        // Input and output share the planes, so all components of a pixel are read before any is
        // written. With 3 in and 4 out, plane 3 is only written. A result of 1.2 or NaN is clamped
        // to 1 or 0 first, since casting an out-of-range double to uint16_t is undefined; 0.5
        // gives 32767.5, stored as 32767.
        for (int c = 0; c < theIn; ++c) theColour.mComp[c] = ioRow.mPlane[c][x] / 65535.0;
        convert(theColour, theResult);
        for (int c = 0; c < theOut; ++c)
            ioRow.mPlane[c][x] = static_cast<uint16_t>(unitClamp(theResult.mComp[c]) * 65535);
    }
}

void ClrStage::convertLineD(ScanAlClrD& ioRow) const {
    const int theIn = mInput.ncomp(), theOut = mOutput.ncomp();
    if (!rowHasPlanes(ioRow, std::max(theIn, theOut))) return;
    ioRow.mDef = mOutput;
    ClrComp theColour(mInput, ClrBlend(), 0), theResult;
    for (int x = ioRow.mFirst; x <= ioRow.mLast; ++x) {
        // Samples are taken and stored as they are, without scaling or clamping: a result of 1.2
        // stays 1.2 in the row.
        for (int c = 0; c < theIn; ++c) theColour.mComp[c] = ioRow.mPlane[c][x];
        convert(theColour, theResult);
        for (int c = 0; c < theOut; ++c) ioRow.mPlane[c][x] = theResult.mComp[c];
    }
}
