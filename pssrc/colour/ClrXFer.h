// Transfer functions: the last place of a chain, one function per device component (none: the
// component passes unchanged), applied after the colour reached the device's space. Functions map
// light to light: the components of a subtractive space (CMYK) are complemented before and after.
#pragma once

#include "pssrc/colour/ClrStage.h"
#include "pssrc/func/PSFunction.h"

class ClrXFer : public ClrStage {
public:
    // No function yet, over the device's colour definition inDevice.
    ClrXFer(PSContext* inCtx, ClrDef inDevice);

    // The device's colour definition becomes both input and output.
    void setDefinition(ClrDef inDevice);
    // The transfer function of component inIndex (0 to 31; null: the component passes unchanged).
    // Answers whether any component has a function now.
    bool setTransfer(int inIndex, const Ref<PSFunction>& inFunction);
    // The function of a component, or null.
    PSFunction* function(int inIndex) const;

    void markVM(PSContext& ioContext, int inMode) const override;
    Ref<ClrStage> copy() const override;
    void convert(const ClrComp& inColour, ClrComp& outColour) const override;
    void convertLineD(ScanAlClrD& ioRow) const override;
    int stageIndex() const override { return kTransferPlace; }

private:
    Ref<PSFunction> mFunctions[kMaxClrComps];
};
