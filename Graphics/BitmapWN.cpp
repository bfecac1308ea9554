/*
 * Keeps a bitmap's pixels in a DIB section selected into a memory device context, so GDI calls and
 * direct memory access reach the same pixels. The pixels come from Create or from one of the
 * attach methods; ReadSection then caches the section's record, from which size, depth, row layout
 * and pixel address are read. Lock and Unlock count holders per thread under one mutex, and Free
 * uses those counts to decide whether the pixels go at once or wait for the last Unlock. Resize
 * builds a second bitmap, copies into it and takes over its handles. Most failures come back as
 * Windows error codes, with 0 for success.
 */
#include "Graphics/BitmapWN.h"

#include "Graphics/GDIHandle.h"
#include "Graphics/MappedDIB.h"
#include "Graphics/Palette/Paleteer.h"
#include "Graphics/QuickTimeAvailability.h"
#include "Utilities/Bits/BitOps.h"
#include "Utilities/Errors/Assertions.h"
#include "Utilities/Params/Keywords.h"
#include "Utilities/Settings/Settings.h"
#include "platform/gdi/Gdi.h"
#include "platform/kernel/Win32Error.h"

#include <chrono>

namespace gdi = platform::gdi;

// Reports without changing the flow, so each caller still has to handle the bad case itself after
// the report.
#define MV_REPORT(inText) ReportAssertion(__FILE_NAME__, __LINE__, inText)

namespace {

// How long Free waits for other threads' locks before it leaves the pixels to the last Unlock.
constexpr std::chrono::seconds kLockWait{1};

// The thread's last error after a GDI call failed; never 0, so a failure is never taken for success.
int32_t FailureCode() {
    // The thread's error is overwritten by later API calls, so callers ask for it before they
    // clean up.
    int32_t theError = gdi::LastError();
    if (theError != 0) return theError;
    MV_REPORT("err");
    return ERROR_NOT_ENOUGH_MEMORY;
}

}  // namespace

// Two limits with two different errors: a side out of range is an invalid parameter, too many
// pixels is a memory error. The pixel limit is an area, not a side: with MaxSize 4000 it is
// 16,000,000 pixels, so 8000 x 2000 passes and 8000 x 2001 does not.
int32_t CheckBitmapSize(int32_t inWidth, int32_t inHeight) {
    if (inWidth < 1 || inHeight < 1 || inWidth > kMaxBitmapSide || inHeight > kMaxBitmapSide)
        return ERROR_INVALID_PARAMETER;
    int64_t theSide = ReadSetting(Setting::MaxSize);
    // A zero or negative setting gives a limit of 0 pixels, which refuses every bitmap.
    int64_t theMaxPixels = theSide > 0 ? theSide * theSide : 0;
    if (int64_t(inWidth) * inHeight > theMaxPixels) return ERROR_NOT_ENOUGH_MEMORY;
    // Within the side limit even 32-bit pixels stay below the 4 GiB a DIB section may hold.
    static_assert(uint64_t(kMaxBitmapSide) * kMaxBitmapSide * 4 <= gdi::kMaxDibBytes);
    return 0;
}

BitmapWN::~BitmapWN() {
    Free();
    // Pixels still locked when the bitmap itself ends cannot be freed safely: they are left alone.
    if (!mPending.empty()) MV_REPORT("mPending.empty()");
}

// Returns the height as well as storing it; without a context all outputs and the result are 0.
// Gray bitmaps are told apart by mPixelType, since the section's bit count cannot distinguish them
// from others of the same depth.
int32_t BitmapWN::GetInfo(int32_t& outDepth, int32_t& outWidth, int32_t& outHeight) {
    outDepth = outWidth = outHeight = 0;
    if (!mHDC) return 0;
    outDepth = mPixelType == uint32_t(kGrayDepth) ? kGrayDepth : mDIB.dsBm.bmBitsPixel;
    outWidth = mDIB.dsBm.bmWidth;
    outHeight = mDIB.dsBm.bmHeight;  // positive in the record
    if (outWidth < 1) MV_REPORT("*outWidth > 0");
    return outHeight;
}

// The members are set only after the context, the section and the selection have all succeeded, so
// a failed Create leaves the object empty and ready for another try.
int32_t BitmapWN::Create(int32_t inDepth, int32_t inWidth, int32_t inHeight) {
    if (mHDC || mHBM) {  // making more would lose what is held
        MV_REPORT("(!mHDC) && (!mHBM)");
        return ERROR_INVALID_PARAMETER;
    }
    if (int32_t theError = CheckBitmapSize(inWidth, inHeight)) return theError;
    HDC theDC = gdi::CreateCompatibleDC(HDC());
    if (!theDC) return FailureCode();

    gdi::BITMAPINFO theInfo{};
    theInfo.bmiHeader.biWidth = inWidth;
    theInfo.bmiHeader.biHeight = -inHeight;  // rows run top-down
    theInfo.bmiHeader.biBitCount = uint16_t(BitsPerPixel(inDepth));
    HBITMAP theBM = UseMappedBitmaps(theInfo, nullptr);
    if (!theBM) {
        // The code is taken before DeleteDC, which could replace the thread's last error.
        int32_t theError = FailureCode();
        gdi::DeleteDC(theDC);
        return theError;
    }
    gdi::HGDIOBJ theOld = gdi::SelectObject(theDC, theBM);
    if (!theOld) {
        MV_REPORT("*outOldHBM");
        int32_t theError = FailureCode();
        FreeMappedDIB(theBM);
        gdi::DeleteDC(theDC);
        return theError;
    }
    mOwnership = Ownership::Owns;
    mHDC = theDC;
    mHBM = theBM;
    mOldHBM = theOld;
    // Needs mHDC set and the section selected into it, because the colour table is written through
    // the context.
    SetDefaultColorTable(inDepth);
    ReadSection();
    // The depth code is stored here, not a pixel format as the attach methods store. Resize
    // compares against it, and GetInfo recognises gray by it.
    mPixelType = uint32_t(inDepth);
    return 0;
}

// Returns the number of entries for the depth, 0 for depths above 8 bits, which have no table.
// Gray is tested apart because its code is not a plain bit count. Depth 4 asks for 1 << 4 = 16
// uniform colours, depth 8 for 256.
int32_t DefaultColorEntries(int32_t inDepth, gdi::RGBQUAD outEntries[256]) {
    if (inDepth > 8 && inDepth != kGrayDepth) return 0;
    Paleteer thePaleteer;
    if (inDepth == kGrayDepth) {
        thePaleteer.SetType(int32_t(PaletteType::kGrayscale));
        thePaleteer.SetNumColors(256);
    } else if (inDepth == 1) {
        thePaleteer.SetType(int32_t(PaletteType::kBlackAndWhite));
        thePaleteer.SetNumColors(2);
    } else {
        thePaleteer.SetType(int32_t(PaletteType::kUniform));
        thePaleteer.SetNumColors(1 << inDepth);
    }
    return thePaleteer.GetColorTable(std::span<gdi::RGBQUAD, 256>(outEntries, 256));  // entries beyond the cube stay black
}

void BitmapWN::SetDefaultColorTable(int32_t inDepth) {
    RGBQUAD theEntries[256];
    int32_t theCount = DefaultColorEntries(inDepth, theEntries);
    if (theCount > 0) SetColorTable(theEntries, theCount);
}

// Must run after every change of mHBM: sizes, depth and the pixel address are taken from this
// cached copy, not asked of GDI again.
void BitmapWN::ReadSection() {
    mDIB = gdi::DIBSECTION();
    gdi::GetObject(mHBM, mDIB);
}

// The old pixels stay in place until the new bitmap is made and filled, so an error on the way
// leaves this bitmap as it was. A wrapped bitmap is not resized, yet the result is 0.
int32_t BitmapWN::Resize(int32_t inDepth, int32_t inWidth, int32_t inHeight) {
    if (mOwnership == Ownership::Wraps) return 0;
    if (!(mHDC && mHBM)) {
        MV_REPORT("(mHDC) && (mHBM)");
        return ERROR_INVALID_HANDLE;
    }
    if (!(inWidth > 0 && inHeight > 0)) {
        MV_REPORT("(inWidth > 0) && (inHeight > 0)");
        return ERROR_INVALID_PARAMETER;
    }
    if (uint32_t(inDepth) == mPixelType && inWidth == mDIB.dsBm.bmWidth && inHeight == mDIB.dsBm.bmHeight) {
        MV_REPORT("FALSE");
        return 0;
    }
    BitmapWN theNew;
    if (int32_t theError = theNew.Create(inDepth, inWidth, inHeight)) return theError;
    RECT theCommon{0, 0, inWidth, inHeight};
    if (int32_t theError = theNew.BlitFrom(mHDC, theCommon, theCommon)) return theError;
    CopyFrom(theNew);
    // The handles now belong to this object. Clearing them without freeing keeps theNew's
    // destructor from releasing the same context and bitmap.
    theNew.Reset();
    return 0;
}

// Made on first request and kept until Free. Stays null while QuickTime is unavailable, and a
// later call tries again.
qt::GWorld BitmapWN::GetGWorld() {
    if (mGWorld == nullptr && mHDC && mHBM) {
        if (const qt::Engine* theEngine = QuickTimeEngine())
            theEngine->newGWorldFromBitmap(&mGWorld, mHBM, mHDC, nullptr, nullptr, 0);
    }
    return mGWorld;
}

// Handles are released only when owned; for a wrapped context just the graphics world made here is
// disposed. That world lies over the bitmap, so it goes first. Calling Free again is harmless,
// since Reset has cleared the handles.
int32_t BitmapWN::Free() {
    if (mGWorld != nullptr) {
        if (const qt::Engine* theEngine = QuickTimeEngine()) theEngine->disposeGWorld(mGWorld);
        mGWorld = nullptr;
    }
    if (mOwnership == Ownership::Owns && mHDC) {
        if (!(mOldHBM && mHBM)) MV_REPORT("mOldHBM && mHBM");
        const Pixels thePixels{mHDC, mOldHBM, mHBM};
        // The wait ends when only this thread's locks are left, not when none are. With 3 locks of
        // which 1 is its own, it waits for the other 2 and then takes the pending branch.
        std::unique_lock theGuard(mLockState);
        // Another thread's lock ends soon (a lock is held for one row operation); this thread's own
        // locks cannot end while it waits here.
        mUnlocked.wait_for(theGuard, kLockWait, [this] { return mLocks == OwnLocks(); });
        if (mLocks == 0) {
            theGuard.unlock();
            Release(thePixels);
        } else {
            MV_REPORT("mLocks == 0");
            mPending.push_back(thePixels);  // freed by the Unlock that ends the last lock
        }
    }
    Reset();
    return 0;
}

// The caller must hold mLockState, which guards mHolders.
int32_t BitmapWN::OwnLocks() const {
    auto theEntry = mHolders.find(std::this_thread::get_id());
    return theEntry == mHolders.end() ? 0 : theEntry->second;
}

void BitmapWN::Release(const Pixels& inPixels) {
    // GDI does not delete a bitmap that is still selected into a context, so the original one is
    // put back first.
    gdi::SelectObject(inPixels.dc, inPixels.oldBitmap);
    gdi::DeleteDC(inPixels.dc);
    FreeMappedDIB(inPixels.bitmap);
}

// Forgets the handles without releasing them. The lock counts and mPending are left alone, so an
// Unlock after Free still finds its entry and can release the waiting pixels.
void BitmapWN::Reset() {
    mOwnership = Ownership::Owns;
    mHDC = HDC();
    mHBM = HBITMAP();
    mOldHBM = gdi::HGDIOBJ();
    mDIB = gdi::DIBSECTION();
    mPixelType = 0;
    mGWorld = nullptr;
    BitmapGN::Free();
}

// Takes over the handles rather than duplicating pixels: both objects hold the same ones until the
// caller resets the other. Lock counts are not carried over.
void BitmapWN::CopyFrom(BitmapWN& inOther) {
    Free();
    mOwnership = inOther.mOwnership;
    mHDC = inOther.mHDC;
    mHBM = inOther.mHBM;
    mOldHBM = inOther.mOldHBM;
    mDIB = inOther.mDIB;
    mPixelType = inOther.mPixelType;
    mGWorld = inOther.mGWorld;
    mSettings = inOther.mSettings;
}

// Judged by the section's bit count alone, so a gray bitmap answers with its plain depth. Depths
// up to 8 are their own code.
uint32_t BitmapWN::GetPixelFormat() {
    if (!mHDC) return kPixelFormatUnknown;
    switch (mDIB.dsBm.bmBitsPixel) {
    case 1:
    case 2:
    case 4:
    case 8: return mDIB.dsBm.bmBitsPixel;
    case 16: return kPixelFormatL555;
    case 32: return kPixelFormatBGRA;
    default: MV_REPORT("FALSE"); return kPixelFormatUnknown;
    }
}

// Gives false, with masks 0 and shifts -1, for bitmaps of 8 bits or fewer, whose pixels are table
// indices.
bool DIBSectionMasks(gdi::HBITMAP inBitmap, int32_t outShifts[4], uint32_t outMasks[4]) {
    for (int c = 0; c < 4; ++c) outMasks[c] = 0, outShifts[c] = -1;
    gdi::DIBSECTION theDIB;
    bool ok = inBitmap && gdi::GetObject(inBitmap, theDIB) != 0;
    MV_ASSERT(ok);
    if (!ok) return false;
    bool theBitFields = theDIB.dsBmih.biCompression == gdi::BI_BITFIELDS;
    switch (theDIB.dsBm.bmBitsPixel) {
    case 16:
        if (theBitFields) {
            for (int c = 0; c < 3; ++c) outMasks[c] = theDIB.dsBitfields[c];
        } else {
            outMasks[kRed] = 0x7C00, outMasks[kGreen] = 0x3E0, outMasks[kBlue] = 0x1F;
        }
        break;
    case 24: outMasks[kRed] = 0xFF0000, outMasks[kGreen] = 0xFF00, outMasks[kBlue] = 0xFF; break;
    case 32:
        if (theBitFields) {
            for (int c = 0; c < 3; ++c) outMasks[c] = theDIB.dsBitfields[c];
        } else {
            outMasks[kRed] = 0xFF0000, outMasks[kGreen] = 0xFF00, outMasks[kBlue] = 0xFF;
        }
        // Alpha is whatever the colours leave over: with the default masks that is 0xFF000000,
        // giving shifts 16, 8, 0 and 24 for red, green, blue and alpha.
        outMasks[kAlpha] = ~(outMasks[kRed] | outMasks[kGreen] | outMasks[kBlue]);
        break;
    default: return false;
    }
    for (int c = 0; c < 4; ++c) outShifts[c] = LowestSetBit(outMasks[c]);
    return true;
}

bool BitmapWN::GetMasks(int32_t outShifts[4], uint32_t outMasks[4]) { return DIBSectionMasks(mHBM, outShifts, outMasks); }

bool BitmapWN::Lock(LockedPixels& outPixels) {
    outPixels = LockedPixels();
    if (!mHDC) return false;
    // GDI batches drawing calls; without the flush, direct access could come before drawing
    // already asked for.
    gdi::GdiFlush();
    // Wrapped pixels belong to another owner, who may have freed them since: they are used only while
    // the context still holds the same DIB section.
    if (mOwnership == Ownership::Wraps) {
        gdi::DIBSECTION theNow;
        if (gdi::GetObjectType(mHDC) != gdi::OBJ_MEMDC || gdi::GetObject(mHBM, theNow) == 0 ||
            theNow.dsBm.bmBits != mDIB.dsBm.bmBits)
            return false;
    }
    auto* theBits = static_cast<uint8_t*>(mDIB.dsBm.bmBits);
    if (theBits == nullptr) return false;  // a wrapped bitmap that is not a DIB section has no memory to give
    // GDI's row length is already a multiple of 4 bytes here, as the NT family reports it.
    ptrdiff_t theStride = mDIB.dsBm.bmWidthBytes;
    int32_t theRows = mDIB.dsBm.bmHeight;
    bool theBottomUp = mDIB.dsBmih.biHeight > 0;
    // Callers see the top row first whichever way memory runs. For 100 bottom-up rows of 400
    // bytes, base is 39,600 bytes in and rowBytes is -400, so row 99 lands on the first byte.
    outPixels.base = theBottomUp ? theBits + (theRows - 1) * theStride : theBits;
    outPixels.rowBytes = theBottomUp ? -theStride : theStride;
    outPixels.width = mDIB.dsBm.bmWidth;
    outPixels.rows = theRows;
    outPixels.pixelType = mPixelType;
    outPixels.pixelSize = mDIB.dsBm.bmBitsPixel;
    std::lock_guard theGuard(mLockState);
    // Counted per thread, so the same thread must call Unlock, once for each Lock that returned
    // true.
    ++mHolders[std::this_thread::get_id()];
    ++mLocks;
    return true;
}

void BitmapWN::Unlock() {
    std::vector<Pixels> theReleased;
    {
        std::lock_guard theGuard(mLockState);
        auto theEntry = mHolders.find(std::this_thread::get_id());
        if (theEntry == mHolders.end()) {
            MV_REPORT("mLocks >= 0");  // this thread holds no lock
            return;
        }
        if (--theEntry->second == 0) mHolders.erase(theEntry);
        // Only the very last lock of any thread hands over the waiting pixels. They are swapped
        // out under the mutex and released after it is let go.
        if (--mLocks == 0) theReleased.swap(mPending);
    }
    // Sent at every unlock, not only at zero, because a waiting Free may hold locks of its own and
    // needs only the others to end.
    mUnlocked.notify_all();
    for (const Pixels& thePixels : theReleased) Release(thePixels);
}

// Equal sizes are copied pixel for pixel; otherwise the source is stretched. Without a context
// nothing is drawn and the result is 0.
int32_t BitmapWN::BlitFrom(HDC inSource, const RECT& inSourceRect, const RECT& inDestRect) {
    if (!mHDC) return 0;
    int32_t theWidth = inDestRect.right - inDestRect.left, theHeight = inDestRect.bottom - inDestRect.top;
    int32_t theSourceWidth = inSourceRect.right - inSourceRect.left;
    int32_t theSourceHeight = inSourceRect.bottom - inSourceRect.top;
    bool ok = theWidth == theSourceWidth && theHeight == theSourceHeight
                  ? gdi::BitBlt(mHDC, inDestRect.left, inDestRect.top, theWidth, theHeight, inSource,
                                inSourceRect.left, inSourceRect.top, gdi::SRCCOPY)
                  : gdi::StretchBlt(mHDC, inDestRect.left, inDestRect.top, theWidth, theHeight, inSource,
                                    inSourceRect.left, inSourceRect.top, theSourceWidth, theSourceHeight,
                                    gdi::SRCCOPY);
    return ok ? 0 : FailureCode();
}

// The picture is drawn at its own rectangle and the context's world transform moves it.
int32_t BitmapWN::BlitFromTransformed(HDC inSource, const RECT& inRect, const XFORM& inTransform) {
    if (!mHDC) return 0;
    gdi::XFORM theOld;
    gdi::GetWorldTransform(mHDC, theOld);
    // World transforms can be set only in advanced mode. On the way out the order is reversed: GDI
    // refuses to return to compatible mode while a transform other than identity is set.
    int32_t theOldMode = gdi::SetGraphicsMode(mHDC, gdi::GM_ADVANCED);
    if (theOldMode == 0) return FailureCode();
    int32_t theResult;
    if (gdi::SetWorldTransform(mHDC, inTransform)) {
        theResult = BlitFrom(inSource, inRect, inRect);
        gdi::SetWorldTransform(mHDC, theOld);
    } else {
        theResult = FailureCode();
    }
    gdi::SetGraphicsMode(mHDC, theOldMode);
    return theResult;
}

// The context stays the caller's: Ownership::Wraps keeps Free from deleting it or its bitmap, and
// makes Lock check the section anew each time.
void BitmapWN::AttachDC(HDC inDC) {
    Free();
    mOwnership = Ownership::Wraps;
    mHDC = inDC;
    // Which bitmap the context holds: a probe is selected in and the bitmap it replaces put back.
    std::lock_guard theGuard(gGDISelectLock);
    HBITMAP theProbe = gdi::CreateBitmap(1, 1, 1, 1, nullptr);
    HBITMAP theBM;
    if (theProbe) {
        theBM = HBITMAP(gdi::SelectObject(inDC, theProbe));
        if (theBM) gdi::SelectObject(inDC, theBM);
        gdi::DeleteObject(theProbe);
    }
    MV_ASSERT(theBM);
    mHBM = theBM;
    ReadSection();
    mPixelType = GetPixelFormat();
}

// Free leaves the ownership at Owns, so a bitmap attached here is later deselected and passed to
// FreeMappedDIB along with the context made for it.
void BitmapWN::AttachHBITMAP(HBITMAP inHBITMAP) {
    MV_ASSERT(inHBITMAP);
    Free();
    if (!inHBITMAP) return;
    mHDC = gdi::CreateCompatibleDC(HDC());
    MV_ASSERT(mHDC);
    if (!mHDC) return;
    mOldHBM = gdi::SelectObject(mHDC, inHBITMAP);
    if (!mOldHBM) {  // not a bitmap, or selected elsewhere: nothing to wrap
        MV_REPORT("mOldHBM");
        gdi::DeleteDC(mHDC);
        mHDC = HDC();
        return;
    }
    mHBM = inHBITMAP;
    ReadSection();
    mPixelType = GetPixelFormat();
}

// A table taken only in part, or not at all, is reported but not returned to the caller.
void BitmapWN::SetColorTable(const RGBQUAD* inEntries, int32_t inCount) {
    if (inCount <= 0) return;
    uint32_t theNum = mHDC ? gdi::SetDIBColorTable(mHDC, 0, uint32_t(inCount), inEntries) : 0;
    if (theNum != uint32_t(inCount)) MV_REPORT("theNum == inNum");
}
