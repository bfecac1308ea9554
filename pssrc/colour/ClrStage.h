// One step of colour conversion: a colour space, a conversion between spaces or a transfer. A stage
// takes colours (and rows of them) of its input definition and produces its output definition. A chain
// (ClrChain) holds up to six, one per place, and runs them in place order.
//
// Counted: chains share stages (Ref<ClrStage>); a stage changed after it was installed is first copied
// by its chain when shared (see ClrChain). Allocated from the pool; used by the thread of its context.
#pragma once

#include <cstdint>

#include "pssrc/base/MemoryPool.h"
#include "pssrc/base/RefCounted.h"
#include "pssrc/core/PSError.h"
#include "pssrc/pixel/ClrComp.h"

class PSContext;
class PSFunction;
struct PSObject;
class ScanAlClr16;
class ScanAlClrD;

class ClrStage : public RefCounted, public PoolObject {
public:
    // The places of a chain, lowest first.
    enum Place : int {
        kIndexedPlace = 0,
        kTintPlace = 1,      // Separation and DeviceN towards their alternate space
        kCIEPlace = 2,       // CIE-based spaces
        kRenderingPlace = 3, // colour rendering; CIE conversion between Lab and three-component spaces
        kDevicePlace = 4,    // device colour conversion; Separation and DeviceN spaces
        kTransferPlace = 5,
    };

    ClrStage(PSContext* inCtx, ClrDef inInput, ClrDef inOutput);

    PSContext* context() const { return mCtx; }
    const ClrDef& inputDef() const { return mInput; }
    const ClrDef& outputDef() const { return mOutput; }
    int componentCount() const { return mCount; }
    // noerror, or what the construction met: such a stage is never installed.
    PSError error() const { return mError; }

    // Marks the PostScript objects the stage keeps, for VM reclaim.
    virtual void markVM(PSContext& ioContext, int inMode) const;
    // inCount (low, high) pairs into outPairs: (0, 1) each.
    virtual void defaultRanges(int inBits, int inCount, double* outPairs) const;
    // outColour: the input definition, every component 0, inBlend.
    virtual void initColor(ClrComp& outColour, const ClrBlend& inBlend) const;
    // The colour-space object the stage stands for; false when it has none.
    virtual bool spaceObject(PSObject& outSpace) const;
    // Whether the stage applies black generation and undercolour removal.
    virtual bool takesBlackGeneration() const { return false; }
    // The black generation or undercolour removal the stage applies (null: none); false when the stage
    // takes none.
    virtual bool setBlackGeneration(const Ref<PSFunction>& inFunction);
    virtual bool setUndercolorRemoval(const Ref<PSFunction>& inFunction);
    // A new stage of this one's input towards inOutput (the operand naming it, the rendering intent);
    // null with outError set when none can be made.
    virtual Ref<ClrStage> makeRelated(PSContext& ioContext, ClrDef inOutput, const PSObject& inOperand,
                                      int inIntent, PSError& outError) const;
    // A stage of the same kind and settings that no chain holds yet (for copy on write); null for a
    // stage that is never changed after construction.
    virtual Ref<ClrStage> copy() const { return nullptr; }

    virtual void convert(const ClrComp& inColour, ClrComp& outColour) const = 0;
    // Rows are converted in place over first..last; the row's planes must exist for the larger of the
    // input and output counts (a row without them is left as it is). Values outside 0..1 are clamped.
    virtual void convertLine16(ScanAlClr16& ioRow) const;
    virtual void convertLineD(ScanAlClrD& ioRow) const;
    // The first conversion of a colour space's initial colour.
    virtual void initComp(const ClrComp& inColour, ClrComp& outColour) const { convert(inColour, outColour); }
    // The place in a chain (Place).
    virtual int stageIndex() const = 0;

protected:
    ClrStage(const ClrStage& inOther);

    PSContext* mCtx;
    ClrDef mInput;
    ClrDef mOutput;
    int mCount;
    PSError mError = PSError::noerror;
};

// True when the row has planes for inCount components.
bool rowHasPlanes(const ScanAlClr16& inRow, int inCount);
bool rowHasPlanes(const ScanAlClrD& inRow, int inCount);
// inValue within 0..1; NaN is 0.
inline double unitClamp(double inValue) { return inValue > 0 ? (inValue < 1 ? inValue : 1) : 0; }
