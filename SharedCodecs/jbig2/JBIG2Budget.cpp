#include "SharedCodecs/jbig2/JBIG2Budget.h"

#include <algorithm>

#include "SharedCodecs/jbig2/JBIG2ByteReader.h"

namespace {

// Room for small inputs whatever the limit: a quarter of a million pixels' worth at least.
constexpr uint64_t kSmallPixels = uint64_t{1} << 18;
uint64_t WorkFor(uint64_t inPixels) { return (inPixels + kSmallPixels) * JBIG2Budget::kWorkPerPixel; }

}  // namespace

void JBIG2Budget::SetMaxPixels(uint64_t inMaxPixels) {
    mMaxPixels = inMaxPixels;
    mWorkLeft = WorkFor(inMaxPixels);
    mSymbolPixelsLeft = inMaxPixels / kSymbolShare + kSmallPixels;
}

void JBIG2Budget::LimitToPage(uint64_t inPixels) {
    mWorkLeft = std::min(mWorkLeft, WorkFor(inPixels));
    mPageKnown = true;
}

void JBIG2Budget::CheckSize(uint64_t inWidth, uint64_t inHeight) const {
    if (inWidth > UINT32_MAX || inHeight > UINT32_MAX || inWidth * inHeight > mMaxPixels) JBIG2Fail(kJBIG2TooLarge);
}

std::unique_ptr<JBIG2Bitmap> JBIG2Budget::NewBitmap(uint64_t inWidth, uint64_t inHeight) {
    CheckSize(inWidth, inHeight);
    Spend(inWidth * inHeight / 8 + inHeight + 1);  // rows count too: a bitmap of empty rows is still walked
    return std::make_unique<JBIG2Bitmap>(static_cast<uint32_t>(inWidth), static_cast<uint32_t>(inHeight));
}

void JBIG2Budget::Spend(uint64_t inUnits) {
    if (inUnits > mWorkLeft) JBIG2Fail(kJBIG2TooLarge);
    mWorkLeft -= inUnits;
}

void JBIG2Budget::ChargeSymbol(uint64_t inWidth, uint64_t inHeight) {
    CheckSize(inWidth, inHeight);
    if (mPageKnown) return;  // the page's work limit bounds them
    const uint64_t pixels = inWidth * inHeight;
    if (pixels > mSymbolPixelsLeft) JBIG2Fail(kJBIG2TooLarge);
    mSymbolPixelsLeft -= pixels;
}
