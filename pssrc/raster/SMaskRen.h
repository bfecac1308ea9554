// Soft masks: a finished mask group reduced to one mask value per pixel (from the luminosity of its
// colour composited over the backdrop colour BC, or from its alpha), through an optional transfer
// table; and the renderer that scales every painted line by the mask in force.
//
// Masks are made whole: every pixel of the mask gets a value (outside the group's painted area the
// transfer of BC's luminosity, or of alpha 0), so a mask does not depend on what a buffer held before
// nor on the rows a band covers.
#pragma once

#include <vector>

#include "pssrc/raster/CompositeRen.h"

class PageBuffer16;
class SMaskBuffer;

// A transfer function sampled at 0x8000 + 1 points over 0..1; empty is the identity.
class MaskTransfer {
public:
    static constexpr int kSteps = 0x8000;

    MaskTransfer() = default;
    // inValues holds kSteps + 1 samples (others make the identity).
    explicit MaskTransfer(std::vector<double> inValues);
    double operator()(double inValue) const;
    bool identity() const { return mValues.empty(); }

private:
    std::vector<double> mValues;
};

// Fill inMask from a finished group: from the luminosity of the group composited over inBackdrop,
// or from the group's total alpha. Both answer 1, or 0 when either buffer lacks its planes.
int makeLuminositySMask(SMaskBuffer& ioMask, PageBuffer16& ioGroup, const ClrComp& inBackdrop,
                        const MaskTransfer& inTransfer);
int makeAlphaSMask(SMaskBuffer& ioMask, PageBuffer16& ioGroup, const MaskTransfer& inTransfer);

// Scales what passes by the mask: a luminosity mask scales shape and both alphas, an alpha mask the
// alphas only. Rows the mask does not hold are dropped.
class SMaskApplyRen : public BlendRenD {
public:
    explicit SMaskApplyRen(RenProc* inNext) : BlendRenD(inNext) {}
    void setmask(SMaskBuffer* inMask) { mMask = inMask; }

    using BlendRenD::rendercolor;
    void rendercolor(const ScanAlClrD* inRow) override;
    void rendercolor(const ScanAlClr16* inRow) override;

private:
    SMaskBuffer* mMask = nullptr;
    WorkLineD mScaled;
    WorkRow16 mScaled16;
};
