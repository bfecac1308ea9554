#include "pssrc/colour/ClrChain.h"

#include "pssrc/core/NameDictionary.h"

void ClrChain::convert(const double* inComps) {
    if (inComps) colour.setcomp(inComps);
    converted = colour;
    converted.mDef.setOVP(overprint());
}

void ClrChain::setShape(double inShape) {
    colour.mBlend.setShape(inShape);
    convert();
}

void ClrChain::setOpacity(double inOpacity) {
    colour.mBlend.setOpacity(inOpacity);
    convert();
}

void ClrChain::setBlendMode(int inMode) {
    colour.mBlend.setBlendMode(static_cast<BM_>(inMode));
    converted.mBlend.setBlendMode(static_cast<BM_>(inMode));
}

void ClrChain::setOverprint(bool inOn) {
    flags = static_cast<uint16_t>(inOn ? flags | kOverprint : flags & ~kOverprint);
    converted.mDef.setOVP(inOn);
}

namespace {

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

ClrSpace clrSpaceOfObj(const PSObject& inOperand) {
    if (inOperand.type() == OT_NAME) return clrSpaceFromName(inOperand.mValue.name->mIndex);
    PSObject theFirst;
    if ((inOperand.type() == OT_ARRAY || inOperand.type() == OT_PACKEDARRAY) && inOperand.mLen > 0 &&
        inOperand.get(0, theFirst) == PSError::noerror && theFirst.type() == OT_NAME)
        return clrSpaceFromName(theFirst.mValue.name->mIndex);
    return CS_None;
}

ClrDef clrDefOfObj(const PSObject& inOperand) {
    const ClrSpace theSpace = clrSpaceOfObj(inOperand);
    return ClrDef(theSpace, theSpace == CS_ICCBased ? 0 : ClrDef::numcomp(theSpace));
}
