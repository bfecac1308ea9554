/*
 * Turns a floating-point colour into its 16-bit form: definition first, then blend, then
 * components, each value clamped to its scale.
 */
#include "pssrc/pixel/Clr16.h"

#include "pssrc/pixel/ClrComp.h"
#include "pssrc/pixel/PixelScale.h"

using namespace pixelscale;

Clr16::Clr16() : mDef(), mShape(0), mAlpha(0), mOpacity(0), mComp() {}

void Clr16::setBlend(const ClrBlend& inBlend) {
    mShape = static_cast<uint16_t>(scaleRound(inBlend.mShape, 32768, kAlpha16));
    mOpacity = static_cast<uint16_t>(scaleRound(inBlend.mOpacity, 32768, kAlpha16));
    // Full shape and opacity multiply to 0x40000000, and the shift returns exactly 0x8000, so full
    // coverage stays full.
    mAlpha = static_cast<uint16_t>((uint32_t{mShape} * mOpacity) >> 15);
}

void Clr16::set(const ClrComp& inColour) {
    mDef.def(inColour.mDef.space(), inColour.mDef.ncomp());
    setBlend(inColour.mBlend);
    const int theCount = inColour.mDef.ncomp();
    if (theCount < 1 || theCount > 8) return;
    for (int i = 0; i < theCount; ++i) mComp[i] = unitTo16Round(inColour.mComp[i]);
}
