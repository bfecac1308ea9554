// MetafileContext: what playing a metafile keeps beside the device context it draws into: the table of
// objects the records create, and the mapping from the metafile's logical units to the target's pixels
// (world transform, map mode with window and viewport, then the playback mapping onto the target
// rectangle), which it hands the context as one world transform.
//
// Life: made over a device context for one playback; the context's state is saved at construction and
// restored, and every object the records made deleted, at destruction. One thread.
#pragma once

#include "platform/gdi/Gdi.h"
#include "platform/gdi/GdiDraw.h"

#include <cstdint>
#include <span>
#include <vector>

// x' = a x + c y + e, y' = b x + d y + f.
struct MetafileMatrix {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
    // This mapping, then inNext.
    MetafileMatrix Then(const MetafileMatrix& inNext) const;
};

class MetafileContext {
public:
    // How the window and viewport records are read.
    enum class Mapping {
        kWindowToTarget,  // a Windows metafile: the window is what lands on the target; viewports ignored
        kDevice,          // an enhanced metafile: map modes, window and viewport as GDI has them
    };

    MetafileContext(platform::gdi::HDC inDC, Mapping inMapping, const MetafileMatrix& inPlayback);
    ~MetafileContext();
    MetafileContext(const MetafileContext&) = delete;
    MetafileContext& operator=(const MetafileContext&) = delete;

    platform::gdi::HDC DC() const { return mDC; }

    // Objects. Indices beyond kMaxObjects are refused.
    static constexpr size_t kMaxObjects = 65536;
    // Puts the object in the lowest free slot (Windows metafiles); false when the table is full.
    bool AddObject(platform::gdi::HGDIOBJ inObject);
    // Puts the object at the index, deleting one already there (enhanced metafiles).
    void PutObject(uint32_t inIndex, platform::gdi::HGDIOBJ inObject);
    void SelectObject(uint32_t inIndex);
    void DeleteObject(uint32_t inIndex);

    // Mapping state; each change is handed to the device context at once.
    void SetMapMode(int32_t inMode);
    void SetWindowOrg(double inX, double inY);
    void SetWindowExt(double inX, double inY);
    void SetViewportOrg(double inX, double inY);
    void SetViewportExt(double inX, double inY);
    void SetWorldTransform(const MetafileMatrix& inMatrix);
    // MWT_IDENTITY, MWT_LEFTMULTIPLY or MWT_RIGHTMULTIPLY.
    void ModifyWorldTransform(const MetafileMatrix& inMatrix, uint32_t inMode);
    // The reference device of an enhanced metafile: its pixels per millimetre, for the fixed map modes.
    void SetReferenceDevice(double inPixelsPerMillimetreX, double inPixelsPerMillimetreY);
    // The device context's and this state's save and restore.
    void Save();
    void Restore(int32_t inLevel);

    // Text stays upright whatever way the mapping turns the y axis, as GDI draws it outside the advanced
    // graphics mode: while the scope lives, a mapping that flips y is replaced by its unflipped twin
    // through the same reference point.
    class UprightText {
    public:
        UprightText(MetafileContext& ioContext, double inX, double inY);
        ~UprightText();
        UprightText(const UprightText&) = delete;
        UprightText& operator=(const UprightText&) = delete;

    private:
        MetafileContext& mContext;
        bool mChanged = false;
    };

    // Draws a device-independent bitmap (a BITMAPINFOHEADER, its colour table and its rows, as records
    // carry them) from the source rectangle onto the destination rectangle (logical units). Only
    // uncompressed bitmaps of 1, 4, 8, 16, 24 or 32 bits; false for anything else.
    bool StretchDIB(int32_t inX, int32_t inY, int32_t inWidth, int32_t inHeight, int32_t inSrcX, int32_t inSrcY,
                    int32_t inSrcWidth, int32_t inSrcHeight, std::span<const uint8_t> inHeader,
                    std::span<const uint8_t> inBits);

private:
    struct MappingState {
        int32_t mapMode = platform::gdi::MM_TEXT;
        double windowOrgX = 0, windowOrgY = 0, windowExtX = 1, windowExtY = 1;
        double viewportOrgX = 0, viewportOrgY = 0, viewportExtX = 1, viewportExtY = 1;
        MetafileMatrix world;
    };
    MetafileMatrix PageTransform() const;
    MetafileMatrix Full() const;
    void Apply();
    void Apply(const MetafileMatrix& inMatrix);

    platform::gdi::HDC mDC;
    Mapping mMapping;
    MetafileMatrix mPlayback;
    double mPixelsPerMillimetreX = 96 / 25.4, mPixelsPerMillimetreY = 96 / 25.4;
    int32_t mSavedLevel = 0;
    MappingState mState;
    std::vector<MappingState> mSaved;
    std::vector<platform::gdi::HGDIOBJ> mObjects;
};
