// The halftone: the current halftone of the graphics state and the renderer that screens painted
// colour into the planes of a 1-bit page. Each span, coverage row or colour row is handed, colourant
// by colourant, to that colourant's screen, which writes the colourant's bits; the halftone marks the
// alpha plane. Built by setscreen, setcolorscreen and sethalftone (spot cells at once, for the
// device's resolution: gstate/HalftoneDict), or as the default halftone (ordered or diffusion).
//
// Counted: graphics states share it; a device sets it in front of its page buffer for each paint.
// Used by the thread of its context.
#pragma once

#include <cstdint>
#include <functional>

#include "pssrc/base/RefCounted.h"
#include "pssrc/screen/HalftoneScreen.h"
#include "pssrc/raster/RenProc.h"

class Halftone : public RenProc, public RefCounted {
public:
    static constexpr int kSlots = 4;

    // The default halftone, HalftoneType 100: the ordered screen, or error diffusion.
    explicit Halftone(bool inOrdered);

    // A halftone the halftone operators build (gstate/HalftoneDict): inFill sets its type and screens
    // on an empty one; outHalftone holds it when inFill answers noerror. The setters: the type, the
    // screen of a slot, the gray screen and the number of screens; fill puts one screen in every slot
    // and makes it the gray one.
    static PSError build(const std::function<PSError(Halftone&)>& inFill, Ref<Halftone>& outHalftone);
    void setType(int inType) { mType = inType; }
    void setScreen(int inSlot, const Ref<HalftoneScreen>& inScreen) { mScreens[inSlot] = inScreen; }
    void setGray(const Ref<HalftoneScreen>& inScreen) { mGray = inScreen; }
    void setScreenCount(int inCount) { mCount = inCount; }
    void fill(const Ref<HalftoneScreen>& inScreen);

    int halftoneType() const { return mType; }
    // The number of screens: 1 (gray), 3 (RGB) or 4 (CMYK, or setscreen's and setcolorscreen's).
    int screenCount() const { return mCount; }
    HalftoneScreen* screen(int inSlot) const { return mScreens[inSlot].get(); }
    // The screen a 1-component device uses: the gray one.
    HalftoneScreen* grayScreen() const { return mGray ? mGray.get() : mScreens[0].get(); }

    void setnext(RenProc* inNext) override;
    void setcolor(const ClrComp* inColour) override;
    void setorigin(int inY) override;
    void renderspans(const SpanBatch* inBatch) override;
    void renderbwal(const ScanAlBW* inRow) override;
    void renderalpha(const ScanAl8* inRow) override;
    void renderalpha(const ScanAl16* inRow) override;
    void rendercolor(const ScanAlClrD* inRow) override;
    void rendercolor(const ScanAlClr8* inRow) override;
    void rendercolor(const ScanAlClr16* inRow) override;

private:
    Halftone() = default;
    // The screen of target component j.
    HalftoneScreen* screenFor(int inComponent) const;
    // Paints each component's plane of the target's row inY through inPaint(screen, plane) and
    // marks the alpha plane through inMark(alpha); nothing when the target has no such row.
    template <class Paint, class Mark>
    void eachPlane(int inY, int inX0, int inX1, Paint inPaint, Mark inMark);
    // 8-bit levels and coverage of a colour row in scratch, then screened.
    void screenLumin(int inY, int inFirst, int inLast, const uint8_t* const* inLevels, const uint8_t* inCoverage);

    Ref<HalftoneScreen> mScreens[kSlots];
    Ref<HalftoneScreen> mGray;
    int mCount = 4;
    int mType = 100;
    int mComponents = 1;  // the target's
    bool mSubtractive = false;
};
