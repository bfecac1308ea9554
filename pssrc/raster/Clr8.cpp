/*
 * Narrows a paint colour to bytes, with shape, alpha and opacity on a 0..128 scale and components
 * on 0..255, or resets one to a flat value.
 */
#include "pssrc/raster/Clr8.h"

#include <algorithm>

#include "pssrc/pixel/ClrComp.h"
#include "pssrc/pixel/PixelScale.h"

void Clr8::set(const ClrComp& inColour) {
    def = inColour.mDef;
    shape = static_cast<uint8_t>(pixelscale::scaleRound(inColour.mBlend.mShape, 128, 128));
    alpha = static_cast<uint8_t>(inColour.mBlend.alpha8());
    opacity = static_cast<uint8_t>(pixelscale::scaleRound(inColour.mBlend.mOpacity, 128, 128));
    const int theCount = std::min(pixelscale::compCount(inColour.mDef), kComps);
    // Slots past the colour's own components are zeroed, so a reused object keeps nothing of its
    // previous colour.
    for (int i = 0; i < kComps; ++i) {
        comp[i] = i < theCount ? static_cast<uint8_t>(pixelscale::scaleRound(inColour.mComp[i], 255, 255)) : 0;
    }
}

void Clr8::init(uint8_t inValue) {
    def = ClrDef();
    shape = alpha = opacity = 0;
    std::fill(comp, comp + kComps, inValue);
}
