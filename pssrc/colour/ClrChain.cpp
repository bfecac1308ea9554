/*
 * Carries colours and pixel rows through a chain of conversion stages, one slot per kind, run in
 * slot order with each result feeding the next stage. The walk starts at firstActive and skips
 * empty slots. The chain keeps the colour as set and the converted one apart; changing a stage
 * does not refresh the latter, so convert has to follow. Stages may be shared between chains and
 * are copied before a setting in them changes. The functions at the end turn PostScript colour
 * space operands into the definitions that stages are made from.
 */
#include "pssrc/colour/ClrChain.h"

#include <algorithm>
#include <cmath>

#include "pssrc/core/NameDictionary.h"

#include "pssrc/colour/ClrXFer.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/pixel/ScanAl16.h"
#include "pssrc/pixel/ScanAlD.h"

void ClrChain::clear() {
    release();
    // One past the last slot, so walks do nothing and the first setStage lowers it to its own
    // place.
    firstActive = kStageSlots;
}

// Drops the stages only; firstActive keeps its value.
void ClrChain::release() {
    for (Ref<ClrStage>& theStage : mStages) theStage.reset();
}

// The stage chooses its slot by stageIndex and replaces what was there. The return value is the
// firstActive from before the call, or 0 for a null stage.
int ClrChain::setStage(ClrStage* inStage) {
    if (!inStage) return 0;
    const int theBefore = firstActive;
    const int thePlace = inStage->stageIndex();
    if (thePlace < 0 || thePlace >= kStageSlots) return theBefore;
    mStages[thePlace] = Ref<ClrStage>(inStage);
    // Only ever lowered here: with firstActive 4, a stage at 2 makes it 2, and one at 5 leaves it.
    if (thePlace < firstActive) firstActive = static_cast<int16_t>(thePlace);
    return theBefore;
}

void ClrChain::removeStage(int inPlace) {
    if (inPlace < 0 || inPlace >= kStageSlots) return;
    mStages[inPlace].reset();
    // The removed stage may have been the first, so the start is searched again. In an emptied
    // chain it keeps its old value, which does no harm as empty slots are skipped.
    for (int i = 0; i < kStageSlots; ++i) {
        if (mStages[i]) {
            firstActive = static_cast<int16_t>(i);
            break;
        }
    }
}

ClrStage* ClrChain::stage(int inPlace) const {
    return inPlace >= 0 && inPlace < kStageSlots ? mStages[inPlace].get() : nullptr;
}

// Looks at both sides of each stage because rows are converted in place: one stage from 3 to 4
// components makes the whole row need 4 planes.
int ClrChain::maxComp() const {
    int theMax = 0;
    for (const Ref<ClrStage>& theStage : mStages) {
        if (theStage) theMax = std::max({theMax, theStage->inputDef().ncomp(), theStage->outputDef().ncomp()});
    }
    return theMax;
}

// outStages must have room for kStageSlots entries. The references keep the stages alive while
// they run, even if a procedure changes the chain meanwhile.
int ClrChain::activeStages(Ref<ClrStage>* outStages) const {
    int theCount = 0;
    for (int i = std::max<int>(firstActive, 0); i < kStageSlots; ++i) {
        if (mStages[i]) outStages[theCount++] = mStages[i];
    }
    return theCount;
}

// Null converts the current colour again, as setShape and setOpacity do after changing the blend.
void ClrChain::convert(const double* inComps) {
    if (inComps) colour.setcomp(inComps);
    Ref<ClrStage> theStages[kStageSlots];
    const int theCount = activeStages(theStages);
    ClrComp theColour = colour;
    for (int i = 0; i < theCount; ++i) {
        ClrComp theResult;
        theStages[i]->convert(theColour, theResult);
        theColour = theResult;
    }
    // A device never receives an infinite or undefined component (a page can compute one).
    for (int c = 0; c < std::min(theColour.ncomp(), kMaxClrComps); ++c) {
        // Positive infinity becomes 1; negative infinity and NaN become 0, since NaN > 0 is false.
        if (!std::isfinite(theColour.mComp[c])) theColour.mComp[c] = theColour.mComp[c] > 0 ? 1 : 0;
    }
    if (grayOnInk()) theColour.mComp[0] = theColour.mComp[1] = theColour.mComp[2] = 0;
    // Set after the stages, because each result brings the definition of the stage that made it.
    theColour.mDef.setOVP(overprint());
    converted = theColour;
}

// Runs only the stages before the rendering place. If that ends in a device space, this is the
// answer; otherwise the stored converted colour is returned, so convert must have run before.
ClrComp ClrChain::baseColour() const {
    ClrComp theColour = colour;
    for (int i = std::max<int>(firstActive, 0); i < ClrStage::kRenderingPlace; ++i) {
        if (!mStages[i]) continue;
        const Ref<ClrStage> theStage = mStages[i];  // held: a procedure it runs may replace the chain's
        ClrComp theResult;
        theStage->convert(theColour, theResult);
        theColour = theResult;
    }
    const ClrSpace theSpace = theColour.whatSpace();
    return theSpace == CS_DeviceGray || theSpace == CS_DeviceRGB || theSpace == CS_DeviceCMYK ? theColour : converted;
}

void ClrChain::convertLine16(ScanAlClr16& ioRow) const {
    Ref<ClrStage> theStages[kStageSlots];
    const int theCount = activeStages(theStages);
    // Checked for the whole chain before the first stage runs, so a row with too few planes is not
    // left half converted.
    if (theCount > 0 && !rowHasPlanes(ioRow, maxComp())) return;
    for (int i = 0; i < theCount; ++i) theStages[i]->convertLine16(ioRow);
    if (grayOnInk()) {
        // mLast is inclusive, hence the + 1 for the end of the fill.
        for (int c = 0; c < 3; ++c) std::fill(ioRow.mPlane[c] + ioRow.mFirst, ioRow.mPlane[c] + ioRow.mLast + 1, 0);
    }
    ioRow.mDef.setOVP(overprint());
}

// Same steps as convertLine16 on planes of doubles; a change to one belongs in the other too, or
// the two depths would give different colours.
void ClrChain::convertLineD(ScanAlClrD& ioRow) const {
    Ref<ClrStage> theStages[kStageSlots];
    const int theCount = activeStages(theStages);
    if (theCount > 0 && !rowHasPlanes(ioRow, maxComp())) return;
    for (int i = 0; i < theCount; ++i) theStages[i]->convertLineD(ioRow);
    if (grayOnInk()) {
        for (int c = 0; c < 3; ++c) std::fill(ioRow.mPlane[c] + ioRow.mFirst, ioRow.mPlane[c] + ioRow.mLast + 1, 0.0);
    }
    ioRow.mDef.setOVP(overprint());
}

// True for DeviceGray going to DeviceCMYK with a transfer stage in place. Callers then zero the
// first three components after all stages, so gray stays on black alone whatever the transfer
// functions make of zero ink.
bool ClrChain::grayOnInk() const {
    const ClrStage* theDevice = mStages[ClrStage::kDevicePlace].get();
    return theDevice && mStages[ClrStage::kTransferPlace] && theDevice->inputDef().space() == CS_DeviceGray &&
           theDevice->outputDef().space() == CS_DeviceCMYK;
}

bool ClrChain::initColor(const ClrBlend& inBlend) {
    Ref<ClrStage> theStages[kStageSlots];
    const int theCount = activeStages(theStages);
    if (theCount == 0) return false;
    // The first active stage sets the initial colour, then each stage's initComp derives the next.
    // With no stage, both colours stay as they were.
    theStages[0]->initColor(colour, inBlend);
    ClrComp theColour = colour;
    for (int i = 0; i < theCount; ++i) {
        ClrComp theResult;
        theStages[i]->initComp(theColour, theResult);
        theColour = theResult;
    }
    theColour.mDef.setOVP(overprint());
    converted = theColour;
    return true;
}

// Asks the first occupied slot, as sample values enter there. An empty chain leaves outPairs
// unwritten.
void ClrChain::defaultRanges(int inBits, int inCount, double* outPairs) const {
    for (const Ref<ClrStage>& theStage : mStages) {
        if (theStage) {
            theStage->defaultRanges(inBits, inCount, outPairs);
            return;
        }
    }
}

// Copies on write: a shared stage is replaced in this chain by its copy and other chains keep the
// old one. Null means an empty slot or a stage that gave no copy. inPlace is not checked and must
// be a valid slot.
ClrStage* ClrChain::ownStage(int inPlace) {
    Ref<ClrStage>& theHeld = mStages[inPlace];
    if (!theHeld || !theHeld->isShared()) return theHeld.get();
    Ref<ClrStage> theCopy = theHeld->copy();
    if (!theCopy) return nullptr;
    theHeld = theCopy;
    return theHeld.get();
}

bool ClrChain::takesBlackGeneration() const {
    const ClrStage* theDevice = mStages[ClrStage::kDevicePlace].get();
    return theDevice && theDevice->takesBlackGeneration();
}

bool ClrChain::setBlackGeneration(const Ref<PSFunction>& inFunction) {
    ClrStage* theStage = ownStage(ClrStage::kDevicePlace);
    if (!theStage) return false;
    // Makes the next walk start no later than the device stage, so the new function takes effect.
    firstActive = std::min<int16_t>(firstActive, ClrStage::kDevicePlace);
    return theStage->setBlackGeneration(inFunction);
}

bool ClrChain::setUndercolorRemoval(const Ref<PSFunction>& inFunction) {
    ClrStage* theStage = ownStage(ClrStage::kDevicePlace);
    if (!theStage) return false;
    firstActive = std::min<int16_t>(firstActive, ClrStage::kDevicePlace);
    return theStage->setUndercolorRemoval(inFunction);
}

// Lab values are not amounts of a colorant, so transfer functions do not apply to them.
bool ClrChain::takesTransfer() const {
    const ClrStage* theDevice = mStages[ClrStage::kDevicePlace].get();
    return theDevice && theDevice->outputDef().space() != CS_Lab;
}

void ClrChain::setTransfer(PSContext& ioContext, int inIndex, const Ref<PSFunction>& inFunction) {
    if (!takesTransfer()) {
        removeStage(ClrStage::kTransferPlace);
        return;
    }
    const ClrStage* theDevice = mStages[ClrStage::kDevicePlace].get();
    // The transfer place holds only ClrXFer stages; one another chain shares is copied first.
    ClrStage* theHeld = mStages[ClrStage::kTransferPlace].get();
    // An empty slot gets a new stage, a shared one is copied, an own one is changed directly.
    // Holding it in a Ref keeps it alive while setStage replaces the slot's reference.
    const Ref<ClrStage> theStage = !theHeld ? makeRef<ClrStage, ClrXFer>(&ioContext, theDevice->outputDef())
                                   : theHeld->isShared() ? theHeld->copy()
                                                         : Ref<ClrStage>(theHeld);
    const Ref<ClrXFer> theTransfer(static_cast<ClrXFer*>(theStage.get()));
    // The device stage may have changed since the transfer stage was made, so its definition is
    // renewed on each call.
    theTransfer->setDefinition(theDevice->outputDef());
    if (!theTransfer->setTransfer(inIndex, inFunction)) {
        removeStage(ClrStage::kTransferPlace);
        return;
    }
    setStage(theTransfer.get());
}

// The new device stage is derived from the present one, which stays in place if that fails. A
// chain without a device stage counts as success.
PSError ClrChain::setOutputSpace(PSContext& ioContext, const PSObject& inOperand, int inIntent) {
    const ClrStage* theDevice = mStages[ClrStage::kDevicePlace].get();
    if (!theDevice) return PSError::noerror;
    PSError theError = PSError::noerror;
    const Ref<ClrStage> theStage =
        theDevice->makeRelated(ioContext, clrDefOfObj(ioContext, inOperand), inOperand, inIntent, theError);
    if (!theStage) return theError;
    setStage(theStage.get());
    return PSError::noerror;
}

void ClrChain::setShape(double inShape) {
    colour.mBlend.setShape(inShape);
    convert();
}

void ClrChain::setOpacity(double inOpacity) {
    colour.mBlend.setOpacity(inOpacity);
    convert();
}

// Written to both colours directly, so no stage has to run again.
void ClrChain::setBlendMode(int inMode) {
    colour.mBlend.setBlendMode(static_cast<BM_>(inMode));
    converted.mBlend.setBlendMode(static_cast<BM_>(inMode));
}

// The flag serves later conversions; the colour already converted is updated here without running
// the stages.
void ClrChain::setOverprint(bool inOn) {
    flags = static_cast<uint16_t>(inOn ? flags | kOverprint : flags & ~kOverprint);
    converted.mDef.setOVP(inOn);
}

void ClrChain::markVM(PSContext& ioContext, int inMode) const {
    for (const Ref<ClrStage>& theStage : mStages) {
        if (theStage) theStage->markVM(ioContext, inMode);
    }
}

namespace {

constexpr int kNameN = 389;

struct SpaceName {
    int16_t index;
    ClrSpace space;
};

// By system name index: the names of the colour spaces and their short forms.
constexpr SpaceName kSpaceNames[] = {
    {382, CS_DeviceGray},     // G
    {384, CS_Indexed},        // I
    {470, CS_CIEBasedA},      // CIEBasedA
    {471, CS_CIEBasedABC},    // CIEBasedABC
    {472, CS_DeviceCMYK},     // DeviceCMYK
    {473, CS_DeviceGray},     // DeviceGray
    {474, CS_DeviceRGB},      // DeviceRGB
    {475, CS_Indexed},        // Indexed
    {476, CS_Pattern},        // Pattern
    {477, CS_Separation},     // Separation
    {478, CS_CIEBasedDEF},    // CIEBasedDEF
    {479, CS_CIEBasedDEFG},   // CIEBasedDEFG
    {480, CS_DeviceN},        // DeviceN
    {485, CS_ICCBased},       // ICCBased
    {697, CS_CalGray},        // CalGray
    {698, CS_CalRGB},         // CalRGB
    {699, CS_Lab},            // Lab
    {1853, CS_DeviceCMYK},    // CMYK
    {1854, CS_DeviceRGB},     // RGB
};

}  // namespace

ClrSpace clrSpaceFromName(int inNameIndex) {
    for (const SpaceName& theName : kSpaceNames) {
        if (theName.index == inNameIndex) return theName.space;
    }
    return CS_None;
}

// A bare name and an array starting with that name are equal here: /DeviceRGB and [/DeviceRGB]
// give the same space.
ClrSpace clrSpaceOfObj(const PSObject& inOperand) {
    if (inOperand.type() == OT_NAME) return clrSpaceFromName(inOperand.mValue.name->mIndex);
    PSObject theFirst;
    if ((inOperand.type() == OT_ARRAY || inOperand.type() == OT_PACKEDARRAY) && inOperand.mLen > 0 &&
        inOperand.get(0, theFirst) == PSError::noerror && theFirst.type() == OT_NAME)
        return clrSpaceFromName(theFirst.mValue.name->mIndex);
    return CS_None;
}

bool iccParameters(const PSObject& inOperand, PSObject& outParams) {
    return clrSpaceOfObj(inOperand) == CS_ICCBased && inOperand.mLen >= 2 &&
           inOperand.get(1, outParams) == PSError::noerror && outParams.type() == OT_DICT;
}

// Most spaces have a fixed component count, but DeviceN and ICCBased carry theirs in the operand.
// A count of 0 marks one that is absent or out of bounds.
ClrDef clrDefOfObj(PSContext& ioContext, const PSObject& inOperand) {
    const ClrSpace theSpace = clrSpaceOfObj(inOperand);
    if (theSpace == CS_DeviceN) {
        PSObject theNames;
        // The count is the length of the names array, so two names give 2; a list longer than
        // kMaxClrComps gives 0.
        const bool theListed = inOperand.type() != OT_NAME && inOperand.get(1, theNames) == PSError::noerror &&
                               (theNames.type() == OT_ARRAY || theNames.type() == OT_PACKEDARRAY) &&
                               theNames.mLen <= kMaxClrComps;
        return ClrDef(theSpace, theListed ? theNames.mLen : 0);
    }
    if (theSpace != CS_ICCBased) return ClrDef(theSpace, ClrDef::numcomp(theSpace));
    PSObject theParams, theN;
    int theCount = 0;
    // N must be an integer from 1 to 4; a real such as 3.0 is not taken and leaves 0.
    if (iccParameters(inOperand, theParams) &&
        theParams.dictGet(ioContext.systemName(kNameN), theN) == PSError::noerror && theN.isInt() &&
        theN.mValue.i >= 1 && theN.mValue.i <= 4)
        theCount = theN.mValue.i;
    return ClrDef(theSpace, theCount);
}
