// Both a device context and a bitmap for one GDI handle: a caller that holds either a bitmap or a
// memory device context gets the other from it, and gives back what was made here with Release (or
// by destroying the holder).
//
// A holder is used by one thread. Taking a bitmap out of a memory device context briefly selects a
// probe bitmap into the context, which the context's owner shares with us, so it is done under
// gGDISelectLock; GetHBMChecked keeps that lock (and the context's bitmap out of it) until Release.
#pragma once

#include "platform/gdi/GdiHandles.h"

#include <cstdint>
#include <mutex>

// Held while a bitmap is taken out of a memory device context. Recursive; any thread.
extern std::recursive_mutex gGDISelectLock;

class GDIHandle {
public:
    using HBITMAP = platform::gdi::HBITMAP;
    using HDC = platform::gdi::HDC;
    using HGDIOBJ = platform::gdi::HGDIOBJ;

    // The handle is not owned: a bitmap or a memory device context (or none).
    explicit GDIHandle(HGDIOBJ inHandle = HGDIOBJ());
    ~GDIHandle();
    GDIHandle(const GDIHandle&) = delete;
    GDIHandle& operator=(const GDIHandle&) = delete;

    // Release, then hold inHandle.
    void Attach(HGDIOBJ inHandle);
    // OBJ_BITMAP (7), OBJ_MEMDC (10), or 0 for a handle that names neither.
    uint32_t GetType() const { return mType; }

    // The bitmap: the handle itself, or the one selected into the memory device context. Kept for
    // later calls; null when there is none.
    HBITMAP GetHBM();
    // A device context: the handle itself, or a new memory device context with the bitmap selected
    // (made once, deleted by Release); null when the bitmap cannot be selected (it is selected
    // elsewhere, or is not a bitmap).
    HDC GetHDC();
    // Reports the assertion "FALSE" (callers are not expected to need it). For a memory device context
    // the bitmap is taken out of it, and gGDISelectLock held, until Release.
    HBITMAP GetHBMChecked();
    // Puts back what GetHBMChecked took out, deletes what GetHDC made, leaves gGDISelectLock when held
    // and forgets everything but the handle.
    void Release();

private:
    HGDIOBJ mHandle;
    uint32_t mType = 0;
    HBITMAP mHBM;
    HBITMAP mTempHBM;  // the probe selected while the context's bitmap is out (GetHBMChecked)
    HDC mHDC;
    HGDIOBJ mOldHBM;   // what the context made by GetHDC held before
    bool mMadeHDC = false;
    bool mHoldsLock = false;
};
