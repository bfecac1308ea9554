/*
 * Rounds shape and alpha to integers; both tests use the rounded 16-bit alpha, so shape 1 with
 * opacity 0.99999 already counts as opaque.
 */
#include "pssrc/pixel/ClrBlend.h"

#include "pssrc/pixel/PixelScale.h"

using namespace pixelscale;

int ClrBlend::alpha8() const { return scaleRound(alpha(), 128, kAlpha8); }
int ClrBlend::shape16() const { return scaleRound(mShape, 32768, kAlpha16); }
int ClrBlend::alpha16() const { return scaleRound(alpha(), 32768, kAlpha16); }
int ClrBlend::hasAlpha() const { return alpha16() < kAlpha16 ? 1 : 0; }
int ClrBlend::hasBlend() const { return mMode != BM_Normal || alpha16() < kAlpha16 ? 1 : 0; }
