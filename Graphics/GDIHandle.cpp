/*
 * Gives both the bitmap and the device context belonging to one GDI handle and keeps what it found
 * for later calls. GDI hands out a context's bitmap when another is selected in its place, so a
 * small probe bitmap is swapped in, briefly by GetHBM and until Release by GetHBMChecked. Attach
 * and the destructor both go through Release, which undoes the swaps.
 */
#include "Graphics/GDIHandle.h"

#include "Utilities/Errors/Assertions.h"
#include "platform/gdi/Gdi.h"

namespace gdi = platform::gdi;

std::recursive_mutex gGDISelectLock;

namespace {

gdi::HBITMAP NewProbe() { return gdi::CreateBitmap(1, 1, 1, 1, nullptr); }

}  // namespace

GDIHandle::GDIHandle(HGDIOBJ inHandle) { Attach(inHandle); }

GDIHandle::~GDIHandle() { Release(); }

// Release comes before mHandle changes, because it puts a bitmap back into the old handle's
// context.
void GDIHandle::Attach(HGDIOBJ inHandle) {
    Release();
    mHandle = inHandle;
    uint32_t theType = inHandle ? gdi::GetObjectType(inHandle) : 0;
    mType = theType == gdi::OBJ_BITMAP || theType == gdi::OBJ_MEMDC ? theType : 0;
}

GDIHandle::HBITMAP GDIHandle::GetHBM() {
    if (mHBM) return mHBM;
    if (mType == gdi::OBJ_BITMAP) return mHBM = HBITMAP(mHandle);
    if (mType != gdi::OBJ_MEMDC) return HBITMAP();
    std::lock_guard theLock(gGDISelectLock);
    HDC theDC(mHandle);
    HBITMAP theProbe = NewProbe();
    if (theProbe) {
        mHBM = HBITMAP(gdi::SelectObject(theDC, theProbe));
        MV_ASSERT(mHBM);
        // The bitmap goes back at once, so the owner finds its context unchanged when the lock is
        // released.
        if (mHBM) gdi::SelectObject(theDC, mHBM);
        gdi::DeleteObject(theProbe);
    }
    return mHBM;
}

GDIHandle::HDC GDIHandle::GetHDC() {
    if (mHDC) return mHDC;
    if (mType == gdi::OBJ_MEMDC) return mHDC = HDC(mHandle);
    if (mType != gdi::OBJ_BITMAP) return HDC();
    HDC theDC = gdi::CreateCompatibleDC(HDC());
    if (!theDC) return HDC();
    mOldHBM = gdi::SelectObject(theDC, mHandle);
    MV_ASSERT(mOldHBM);
    if (!mOldHBM) {  // a context without the bitmap would copy the wrong pixels
        gdi::DeleteDC(theDC);
        return HDC();
    }
    mMadeHDC = true;
    return mHDC = theDC;
}

GDIHandle::HBITMAP GDIHandle::GetHBMChecked() {
    ReportAssertion(__FILE_NAME__, __LINE__, "FALSE");
    if (mType != gdi::OBJ_MEMDC) return GetHBM();
    // The bitmap is already out. The lock is not taken again, as Release unlocks it once.
    if (mTempHBM) return mHBM;
    gGDISelectLock.lock();
    mHoldsLock = true;
    mTempHBM = NewProbe();
    MV_ASSERT(mTempHBM);
    if (mTempHBM) {
        mHBM = HBITMAP(gdi::SelectObject(HDC(mHandle), mTempHBM));
        if (!mHBM) {
            gdi::DeleteObject(mTempHBM);
            mTempHBM = HBITMAP();
        }
    }
    return mHBM;
}

void GDIHandle::Release() {
    if (mTempHBM) {
        gdi::SelectObject(HDC(mHandle), mHBM);
        gdi::DeleteObject(mTempHBM);
    }
    if (mMadeHDC) {
        MV_ASSERT(mHDC);
        // A bitmap can be selected into one context at a time; restoring the old one frees the
        // caller's bitmap for use elsewhere.
        gdi::SelectObject(mHDC, mOldHBM);
        gdi::DeleteDC(mHDC);
    }
    mHBM = HBITMAP();
    mTempHBM = HBITMAP();
    mHDC = HDC();
    mOldHBM = HGDIOBJ();
    mMadeHDC = false;
    // Unlocking comes last, after the context has its own bitmap again.
    if (mHoldsLock) {
        mHoldsLock = false;
        gGDISelectLock.unlock();
    }
}
