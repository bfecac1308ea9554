// The colour state of one paint state: the current colour, its converted form (what a device
// receives) and the place of the conversion stages, with the tables that name colour spaces. Until
// the conversion stages exist a chain converts by copying: a device colour reaches the device as it
// was set. A value type owned by its paint state.
#pragma once

#include <cstdint>

#include "pssrc/core/PSObject.h"
#include "pssrc/pixel/ClrComp.h"

class PSContext;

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
    void clear() { firstActive = kStageSlots; }
    // The colour (given components first, when inComps is not null) converted: copied into the
    // converted colour, with the chain's overprint flag.
    void convert(const double* inComps = nullptr);
    // The colour's components (its count of them) into outComps.
    void getcomp(double* outComps) const { colour.getcomp(outComps); }
    void setShape(double inShape);
    void setOpacity(double inOpacity);
    void setBlendMode(int inMode);
    bool overprint() const { return flags & kOverprint; }
    void setOverprint(bool inOn);
};

// The colour space a system name stands for (DeviceGray or G, DeviceRGB or RGB, ...); CS_None for any
// other index.
ClrSpace clrSpaceFromName(int inNameIndex);
// The space of a name operand, or of an array operand's first element when that is a name; CS_None for
// anything else (an empty array, null).
ClrSpace clrSpaceOfObj(const PSObject& inOperand);
// The colour definition of an operand: its space and that space's component count. ICCBased counts
// the N of its stream, which cannot be read yet: 0 until streams are.
ClrDef clrDefOfObj(const PSObject& inOperand);
