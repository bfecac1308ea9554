/*
 * Redirects painting to a glyph cache device for the length of one glyph. The constructor takes a
 * slot, open puts the cache device into both the slot and the context, and takeRaster detaches the
 * result and switches back. The destructor repeats the switch where it is still due, then releases
 * the slot.
 */
#include "pssrc/paint/GlyphCacheDevice.h"

#include "pssrc/core/Interpreter.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/device/DeviceOutput.h"

GlyphCacheDevice::GlyphCacheDevice(Interpreter& ioInterp)
    : mContext(ioInterp.context()), mInterp(ioInterp), mSlot(ioInterp.pushCharSlot()) {}

GlyphCacheDevice::~GlyphCacheDevice() {
    // Without a slot nothing was pushed, so nothing may be popped.
    if (!mSlot) return;
    // The context must leave the cache device before the slot's reference to it is dropped.
    restoreDevice();
    if (RefCounted** theSlot = mInterp.popCharSlot(); theSlot && *theSlot) (*theSlot)->drop();
}

bool GlyphCacheDevice::open(const CharMetrics& inMetrics) {
    DeviceOutput* theDevice = mContext.device();
    if (!mSlot || mCacheDevice || mOpensNone || !theDevice || (theDevice->flags & DeviceOutput::kGlyphCache)) return false;
    // Coverage: the glyph is painted in the colour of the show that paints it.
    ClrDef theCoverage(CS_DeviceGray);
    theCoverage.def(CS_DeviceGray, 0);
    const int theKind = theDevice->flags & DeviceOutput::kOutlineGlyphs ? DeviceOutput::kCacheOutline : 0;
    Ref<DeviceOutput> theCache = theDevice->newCacheDevice(inMetrics, theCoverage, theKind, mContext.fontCacheParams().byteLimit);
    if (!theCache) return false;
    mCacheDevice = theCache.get();
    // theCache lets go on return, so the slot needs a reference of its own, which the destructor
    // drops.
    mCacheDevice->keep();
    *mSlot = mCacheDevice;
    mShowDevice = Ref<DeviceOutput>(theDevice);
    mContext.setDevice(mCacheDevice);
    return true;
}

// Valid only after open has returned true, as the pointer is not tested.
void GlyphCacheDevice::prepare(GraphicsState& ioState) { mCacheDevice->initGState(ioState); }

Ref<CachedItem> GlyphCacheDevice::takeRaster() {
    if (!mCacheDevice) return {};
    Ref<CachedItem> theRaster = mCacheDevice->detachRaster();
    // mCacheDevice stays set after this, so a later open on the same slot returns false.
    mRefused = !theRaster;
    restoreDevice();
    return theRaster;
}

void GlyphCacheDevice::restoreDevice() {
    if (mCacheDevice && mContext.device() == mCacheDevice) mContext.setDevice(mShowDevice.get());
}
