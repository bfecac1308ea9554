// The colour state of one paint state: the current colour, its converted form (what a device
// receives) and up to six conversion stages, one per place (ClrStage::Place), run in place order from
// the first occupied one. With no stage a chain converts by copying: a device colour reaches the device
// as it was set. Also the tables that name colour spaces.
//
// A value type owned by its paint state. Copies share their stages; a chain that changes a stage it
// shares (transfer, black generation, undercolour removal) installs a changed copy instead, so that a
// saved graphics state keeps what it had.
#pragma once

#include <cstdint>

#include "pssrc/base/RefCounted.h"
#include "pssrc/colour/ClrStage.h"
#include "pssrc/pixel/ClrComp.h"

class PSContext;
class PSFunction;
struct PSObject;
class ScanAlClr16;
class ScanAlClrD;

class ClrChain {
public:
    static constexpr int kStageSlots = 6;  // stage indexes 0 to 5; kStageSlots means no stage
    static constexpr uint16_t kOverprint = 1;

    ClrComp colour;     // as the page set it
    ClrComp converted;  // as the device receives it
    int16_t firstActive = kStageSlots;
    uint16_t flags = 0;

    // Both colours with flags 0, shape 1, opacity 1, Normal; no stage.
    ClrChain() = default;

    // Forgets the stages: the first active index becomes "none".
    void clear();
    // Forgets the stages; the first active index stays.
    void release();
    // Installs the stage at its place, replacing the one there; answers the first active index before
    // the call (0 for a null stage, which changes nothing).
    int setStage(ClrStage* inStage);
    // Empties a place; the first active index becomes the lowest occupied place (unchanged with none).
    void removeStage(int inPlace);
    // The stage at a place, or null.
    ClrStage* stage(int inPlace) const;
    // The largest input or output component count of the stages (0 without a stage): what a row
    // converted through the chain needs planes for.
    int maxComp() const;

    // The colour (given components first, when inComps is not null) converted through the stages into
    // the converted colour, with the chain's overprint flag.
    void convert(const double* inComps = nullptr);
    // A row in the colour's space converted in place into the device's, with the overprint flag. The
    // row needs planes for maxComp() components; without them it is left as it is.
    void convertLine16(ScanAlClr16& ioRow) const;
    void convertLineD(ScanAlClrD& ioRow) const;
    // The colour converted through the stages in front of the device conversion (Indexed, tint
    // transforms, CIE-based spaces): what the current colour is in its base space; the converted
    // colour when that is not a device space.
    ClrComp baseColour() const;
    // The colour's components (its count of them) into outComps.
    void getcomp(double* outComps) const { colour.getcomp(outComps); }
    // The first stage's initial colour with inBlend, converted through the stages; false (nothing
    // changed) without a stage.
    bool initColor(const ClrBlend& inBlend);
    // The first stage's decode ranges; nothing written without a stage.
    void defaultRanges(int inBits, int inCount, double* outPairs) const;

    // Whether the device conversion applies black generation and undercolour removal.
    bool takesBlackGeneration() const;
    // Black generation and undercolour removal (null: none) for the device conversion; true when it
    // took them. The first active index drops to the device place at most.
    bool setBlackGeneration(const Ref<PSFunction>& inFunction);
    bool setUndercolorRemoval(const Ref<PSFunction>& inFunction);
    // Whether the chain takes transfers: it has a device conversion that does not deliver Lab.
    bool takesTransfer() const;
    // The transfer function of device component inIndex (null: the component passes unchanged); the
    // transfer stage goes when no component has one left, or where the chain takes no transfer.
    void setTransfer(PSContext& ioContext, int inIndex, const Ref<PSFunction>& inFunction);
    // A new device conversion towards the space of inOperand (a device space name or array), replacing
    // the one there; noerror without a device conversion.
    PSError setOutputSpace(PSContext& ioContext, const PSObject& inOperand, int inIntent);

    void setShape(double inShape);
    void setOpacity(double inOpacity);
    void setBlendMode(int inMode);
    bool overprint() const { return flags & kOverprint; }
    void setOverprint(bool inOn);

    // Marks what the stages keep, for VM reclaim.
    void markVM(PSContext& ioContext, int inMode) const;

private:
    // Gray reaches an ink device as black ink alone: its transfer changes the black, never adds the
    // other inks (an inverting transfer would otherwise turn white into a rich black).
    bool grayOnInk() const;
    // The stages from the first active one, held for the call: a procedure run by a stage may replace
    // the chain's stages meanwhile.
    int activeStages(Ref<ClrStage>* outStages) const;
    // The stage at inPlace, copied into the place first when another chain shares it; null when the
    // place is empty or its stage is never changed.
    ClrStage* ownStage(int inPlace);

    Ref<ClrStage> mStages[kStageSlots];
};

// The colour space a system name stands for (DeviceGray or G, DeviceRGB or RGB, ...); CS_None for any
// other index.
ClrSpace clrSpaceFromName(int inNameIndex);
// The space of a name operand, or of an array operand's first element when that is a name; CS_None for
// anything else (an empty array, null).
ClrSpace clrSpaceOfObj(const PSObject& inOperand);
// The colour definition of an operand: its space and that space's component count. ICCBased counts
// the integer N (1 to 4) of its parameter dictionary, DeviceN its names (at most 32); 0 for one without
// a usable N or names.
ClrDef clrDefOfObj(PSContext& ioContext, const PSObject& inOperand);
// The parameter dictionary of an ICCBased operand; false for another operand or one without it.
bool iccParameters(const PSObject& inOperand, PSObject& outParams);
