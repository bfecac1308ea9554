// Conversion between the device spaces (DeviceGray, DeviceRGB, DeviceCMYK) by the plain formulas:
// the device place of a chain. RGB to CMYK applies black generation and undercolour removal when the
// graphics state gives them; CMYK to RGB goes through the device profiles when both exist (a CMSColor),
// else by the formula, then through the host's RGB profile when it named one.
//
// getClrConverter keeps one stage per pair of spaces in the context; a stage given black generation or
// undercolour removal is a chain's own copy (ClrChain copies before changing a stage it shares).
#pragma once

#include "pssrc/colour/ClrStage.h"
#include "pssrc/func/PSFunction.h"

class DevClrConvert : public ClrStage {
public:
    // From inSource's space to inTarget's, each with its standard count; both gray, RGB or CMYK.
    DevClrConvert(PSContext* inCtx, ClrSpace inSource, ClrSpace inTarget);

    bool spaceObject(PSObject& outSpace) const override;
    void convert(const ClrComp& inColour, ClrComp& outColour) const override;
    void convertLine16(ScanAlClr16& ioRow) const override;
    void convertLineD(ScanAlClrD& ioRow) const override;
    int stageIndex() const override { return kDevicePlace; }
    Ref<ClrStage> makeRelated(PSContext& ioContext, ClrDef inOutput, const PSObject& inOperand, int inIntent,
                              PSError& outError) const override;

    // The name (DeviceGray, DeviceRGB, DeviceCMYK) of a device space; false for another space.
    static bool deviceSpaceName(PSContext& ioContext, ClrSpace inSpace, PSObject& outName);
    // The plain formulas, by source and target space.
    static void convertComps(ClrSpace inSource, ClrSpace inTarget, const double* inComps, double* outComps);
};

// RGB to CMYK: with black generation or undercolour removal set, k = min(c, m, y) feeds them.
class DevClrToCMYK : public DevClrConvert {
public:
    explicit DevClrToCMYK(PSContext* inCtx);

    bool takesBlackGeneration() const override { return true; }
    bool setBlackGeneration(const Ref<PSFunction>& inFunction) override;
    bool setUndercolorRemoval(const Ref<PSFunction>& inFunction) override;
    Ref<ClrStage> copy() const override;
    void convert(const ClrComp& inColour, ClrComp& outColour) const override;
    void convertLine16(ScanAlClr16& ioRow) const override;
    void convertLineD(ScanAlClrD& ioRow) const override;
    void markVM(PSContext& ioContext, int inMode) const override;

private:
    // CMYK of one RGB colour through the functions.
    void separate(const double* inRGB, double* outCMYK) const;

    Ref<PSFunction> mUCR;
    Ref<PSFunction> mBG;
};

// CMYK to RGB by the formula when the device has no CMYK profile, then, when the host named an RGB
// profile of its own, from sRGB (what the formula's RGB stands for) into that profile.
class DevCMYKToRGB : public DevClrConvert {
public:
    // inToDevice: the RGB to RGB stage, or null.
    DevCMYKToRGB(PSContext* inCtx, Ref<ClrStage> inToDevice);

    void convert(const ClrComp& inColour, ClrComp& outColour) const override;
    void convertLine16(ScanAlClr16& ioRow) const override;
    void convertLineD(ScanAlClrD& ioRow) const override;

private:
    Ref<ClrStage> mToDevice;
};

// The device conversion from inSource (gray, RGB or CMYK) to inTarget, kept in the context for later
// requests: the same stage for the same pair. A Lab target goes through the device profiles
// (makeDeviceToLab). A target of another space (ICCBased, CalRGB) is named by inTargetObject and gets
// a new stage from the source's device profile to the target's (makeToSpaceObject) each time. Other
// requests are refused (rangecheck, null).
Ref<ClrStage> getClrConverter(PSContext& ioContext, ClrDef inSource, ClrDef inTarget, PSError& outError,
                              const PSObject* inTargetObject = nullptr, int inIntent = 1);
