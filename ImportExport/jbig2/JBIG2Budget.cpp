/*
 * Bounds what decoding may cost, in pixels per bitmap and in work units over all; passing either
 * limit fails with kJBIG2TooLarge.
 */
#include "ImportExport/jbig2/JBIG2Budget.h"

#include "ImportExport/jbig2/JBIG2ByteReader.h"

void JBIG2Budget::SetMaxPixels(uint64_t inMaxPixels) {
    mMaxPixels = inMaxPixels;
    // Room for small inputs whatever the limit: 16 million units at least.
    mWorkLeft = (inMaxPixels + (uint64_t{1} << 18)) * kWorkPerPixel;
}

void JBIG2Budget::CheckSize(uint64_t inWidth, uint64_t inHeight) const {
    // Both sides are held to 32 bits first, so the 64-bit product cannot wrap.
    if (inWidth > UINT32_MAX || inHeight > UINT32_MAX || inWidth * inHeight > mMaxPixels) JBIG2Fail(kJBIG2TooLarge);
}

std::unique_ptr<JBIG2Bitmap> JBIG2Budget::NewBitmap(uint64_t inWidth, uint64_t inHeight) {
    CheckSize(inWidth, inHeight);
    // Charges about the bitmap's bytes: 100 by 10 pixels cost 126 units, an empty bitmap 1.
    Spend(inWidth * inHeight / 8 + 1);
    return std::make_unique<JBIG2Bitmap>(static_cast<uint32_t>(inWidth), static_cast<uint32_t>(inHeight));
}

void JBIG2Budget::Spend(uint64_t inUnits) {
    if (inUnits > mWorkLeft) JBIG2Fail(kJBIG2TooLarge);
    mWorkLeft -= inUnits;
}
