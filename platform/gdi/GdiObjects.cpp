// Gdi.h: bitmaps, device contexts, selection, deletion, records, colour tables, pixels and modes.
#include "platform/gdi/Gdi.h"

#include "platform/gdi/GdiDrawObjectTable.h"
#include "platform/gdi/GdiError.h"
#include "platform/gdi/GdiObjectTable.h"
#include "platform/gdi/PixelRows.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace platform::gdi {
namespace {

// A null bitmap means that its creation failed, and inError says why. Otherwise the table takes
// over the reference, and a refusal there yields the null handle with the error set by AddObject.
HBITMAP AddBitmap(std::shared_ptr<GdiBitmap> inBitmap, uint32_t inError) {
    if (!inBitmap) return Fail(inError, HBITMAP());
    return HBITMAP(AddObject(std::move(inBitmap)));
}

// The colour of a raw pixel value of the bitmap.
COLORREF RawToColor(const GdiBitmap& inBitmap, uint32_t inRaw) {
    switch (inBitmap.BitCount()) {
    case 16: {
        // Five bits are widened to eight by repeating the top bits below, so the full range is
        // reached: 31 becomes 248 | 7 = 255 and 16 becomes 128 | 4 = 132.
        uint32_t r = inRaw >> 10 & 31, g = inRaw >> 5 & 31, b = inRaw & 31;
        return RGB(uint8_t(r << 3 | r >> 2), uint8_t(g << 3 | g >> 2), uint8_t(b << 3 | b >> 2));
    }
    case 24:
    case 32: return RGB(uint8_t(inRaw >> 16), uint8_t(inRaw >> 8), uint8_t(inRaw));
    default: {
        // Pixels can hold an index beyond the colour table; such a pixel reads as black, and
        // nothing is read past the table.
        if (inRaw >= inBitmap.ColorCount()) return RGB(0, 0, 0);
        const RGBQUAD& q = inBitmap.Colors()[inRaw];
        return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
    }
    }
}

// The position is not checked here: the caller must have it inside the view, as GetPixel does.
uint32_t ReadPixel(const PixelView& inView, int32_t inX, int32_t inY) {
    const uint8_t* theRow = inView.Row(inY);
    switch (inView.bitCount) {
    case 1: return ReadRaw<1>(theRow, inX);
    case 4: return ReadRaw<4>(theRow, inX);
    case 8: return ReadRaw<8>(theRow, inX);
    case 16: return ReadRaw<16>(theRow, inX);
    case 24: return ReadRaw<24>(theRow, inX);
    default: return ReadRaw<32>(theRow, inX);
    }
}

// SetWorldTransform needs this besides its determinant test, which says nothing about the two
// offsets.
bool IsFinite(const XFORM& inForm) {
    for (float v : {inForm.eM11, inForm.eM12, inForm.eM21, inForm.eM22, inForm.eDx, inForm.eDy})
        if (!std::isfinite(v)) return false;
    return true;
}

}  // namespace

// --- Bitmaps ------------------------------------------------------------------------------------

HBITMAP CreateDIBSection(const BITMAPINFO& inInfo, void** outBits, const FileSection* inSection) {
    // Cleared first, so the caller finds null after any failure.
    if (outBits != nullptr) *outBits = nullptr;
    return GuardedCall(HBITMAP(), [&] {
        uint32_t theError = 0;
        std::shared_ptr<GdiBitmap> theBitmap = GdiBitmap::CreateDibSection(inInfo, inSection, theError);
        // The pixel pointer is taken before the bitmap is moved into AddBitmap, which leaves
        // theBitmap empty.
        uint8_t* theBits = theBitmap ? theBitmap->Bits() : nullptr;
        HBITMAP theHandle = AddBitmap(std::move(theBitmap), theError);
        // Handed out only when the table accepted the bitmap. Without a handle nothing would keep
        // the pixels alive behind the pointer.
        if (theHandle && outBits != nullptr) *outBits = theBits;
        return theHandle;
    });
}

HBITMAP CreateBitmap(int32_t inWidth, int32_t inHeight, uint32_t inPlanes, uint32_t inBitsPerPixel,
                     const void* inBits) {
    if (inPlanes != 1) return Fail(ERROR_INVALID_PARAMETER, HBITMAP());
    return GuardedCall(HBITMAP(), [&] {
        uint32_t theError = 0;
        return AddBitmap(GdiBitmap::CreateDeviceBitmap(inWidth, inHeight, inBitsPerPixel, inBits, Stock::No, theError),
                         theError);
    });
}

int32_t GetObject(HBITMAP inBitmap, BITMAP& outRecord) {
    // The shared reference keeps the bitmap alive while the record is filled, even if another
    // thread deletes the handle meanwhile.
    std::shared_ptr<GdiBitmap> theBitmap = FindBitmap(inBitmap.value);
    if (!theBitmap) return 0;
    theBitmap->FillRecord(outRecord);
    return int32_t(sizeof(BITMAP));
}

int32_t GetObject(HBITMAP inBitmap, DIBSECTION& outRecord) {
    std::shared_ptr<GdiBitmap> theBitmap = FindBitmap(inBitmap.value);
    if (!theBitmap) return 0;
    // For a bitmap that is no DIB section only the leading BITMAP is filled. The smaller size
    // returned tells the caller that the remaining fields were not written.
    if (!theBitmap->IsDibSection()) {
        theBitmap->FillRecord(outRecord.dsBm);
        return int32_t(sizeof(BITMAP));
    }
    theBitmap->FillRecord(outRecord);
    return int32_t(sizeof(DIBSECTION));
}

// --- Device contexts -----------------------------------------------------------------------------

HDC CreateCompatibleDC(HDC inDC) {
    return GuardedCall(HDC(), [&] {
        // The given context is merely checked. None of its state is copied, and a null handle is
        // accepted.
        if (inDC && !FindDC(inDC.value)) return HDC();
        StockObjects theStocks = Stocks();
        auto theDC = std::make_shared<DeviceContext>();
        // The context keeps an id and a reference for the same object: the id is what SelectObject
        // later hands back, the reference is what the layer works on and keeps the object alive.
        theDC->mBitmapId = theStocks.bitmapId;
        theDC->mBitmap = FindBitmap(theStocks.bitmapId);
        theDC->mPaletteId = theStocks.paletteId;
        theDC->mPalette = FindPalette(theStocks.paletteId);
        // A context enters the table complete or not at all. Other functions dereference mBitmap
        // without a test and rely on this.
        if (!theDC->mBitmap || !theDC->mPalette || !SelectDefaultDrawObjects(theDC->mState))
            return Fail(ERROR_NOT_ENOUGH_MEMORY, HDC());
        return HDC(AddObject(std::move(theDC)));
    });
}

bool DeleteDC(HDC inDC) {
    // Both references are declared before the guard and so are destroyed after it. If they are the
    // last ones, the context and what it holds are freed with the lock already released.
    std::shared_ptr<DeviceContext> theDC;
    std::shared_ptr<GdiObject> theRemoved;
    std::lock_guard theGuard(GdiLock());
    theDC = FindDC(inDC.value);
    if (!theDC) return false;
    // Clearing the mark lets the bitmap be selected elsewhere or deleted. Stock bitmaps carry no
    // mark, as many contexts may hold them at once.
    if (!theDC->mBitmap->IsStock()) theDC->mBitmap->mSelectedInto = 0;
    // A palette keeps a count and not a single owner, so this context takes back just its own
    // share.
    if (!theDC->mPalette->IsStock()) --theDC->mPalette->mSelectedCount;
    theRemoved = RemoveObject(inDC.value);
    return true;
}

HGDIOBJ SelectObject(HDC inDC, HGDIOBJ inObject) {
    // The lookups, the in-use check and the swap happen under one lock, so two threads cannot both
    // select the same bitmap into different contexts.
    std::lock_guard theGuard(GdiLock());
    std::shared_ptr<DeviceContext> theDC = FindDC(inDC.value);
    if (!theDC) return HGDIOBJ();
    std::shared_ptr<GdiObject> theObject = FindObject(inObject.value);
    if (!theObject) return HGDIOBJ();
    DrawState& theState = theDC->mState;
    switch (theObject->Kind()) {
    case ObjectKind::Pen:
        theState.pen = std::static_pointer_cast<GdiPen>(theObject);
        // The exchange stores the new id and answers the former one in a single step, so the
        // caller can put the old pen back later.
        return HGDIOBJ(std::exchange(theState.penId, inObject.value));
    case ObjectKind::Brush:
        theState.brush = std::static_pointer_cast<GdiBrush>(theObject);
        return HGDIOBJ(std::exchange(theState.brushId, inObject.value));
    case ObjectKind::Font:
        // Has to come before the exchange reads fontId; if it fails, the new font is not selected.
        if (!EnsureFont(theState)) return HGDIOBJ();
        theState.font = std::static_pointer_cast<GdiFont>(theObject);
        return HGDIOBJ(std::exchange(theState.fontId, inObject.value));
    case ObjectKind::Bitmap: break;
    case ObjectKind::MemoryDC:
    case ObjectKind::Palette: return Fail(ERROR_INVALID_HANDLE, HGDIOBJ());
    }
    auto theBitmap = std::static_pointer_cast<GdiBitmap>(theObject);
    // Selecting the current bitmap again is a success that changes nothing. Without this test the
    // next one would refuse it, because the bitmap is marked as held by this very context.
    if (theBitmap == theDC->mBitmap) return inObject;
    // A bitmap that is not stock can be in one context at a time; one held elsewhere is refused
    // before either context changes.
    if (!theBitmap->IsStock() && theBitmap->mSelectedInto != 0) return Fail(ERROR_INVALID_PARAMETER, HGDIOBJ());
    HGDIOBJ thePrevious(theDC->mBitmapId);
    // The marks move along with the selection: the old bitmap becomes free and the new one names
    // this context. DeleteObject relies on them to refuse a bitmap in use.
    if (!theDC->mBitmap->IsStock()) theDC->mBitmap->mSelectedInto = 0;
    if (!theBitmap->IsStock()) theBitmap->mSelectedInto = inDC.value;
    theDC->mBitmapId = inObject.value;
    theDC->mBitmap = std::move(theBitmap);
    return thePrevious;
}

bool DeleteObject(HGDIOBJ inObject) {
    // Declared before the guard so that it outlives the lock. theObject, declared after it, goes
    // first, which leaves the final release and the freeing of pixels to happen outside the lock.
    std::shared_ptr<GdiObject> theRemoved;
    std::lock_guard theGuard(GdiLock());
    std::shared_ptr<GdiObject> theObject = FindObject(inObject.value);
    if (!theObject) return false;
    // Deleting a stock object reports success and leaves it in place.
    if (theObject->IsStock()) return true;
    switch (theObject->Kind()) {
    case ObjectKind::Bitmap:
        // A selected bitmap must first be replaced in its context by selecting another one, or the
        // context must be deleted.
        if (static_cast<GdiBitmap&>(*theObject).mSelectedInto != 0) return Fail(ERROR_INVALID_PARAMETER, false);
        break;
    case ObjectKind::Palette:
        if (static_cast<GdiPalette&>(*theObject).mSelectedCount != 0) return Fail(ERROR_INVALID_PARAMETER, false);
        break;
    case ObjectKind::MemoryDC: return Fail(ERROR_INVALID_HANDLE, false);  // DeleteDC deletes contexts
    case ObjectKind::Pen:
    case ObjectKind::Brush:
    case ObjectKind::Font: break;  // a context that holds one keeps it alive
    }
    theRemoved = RemoveObject(inObject.value);
    return true;
}

uint32_t GetObjectType(HGDIOBJ inObject) {
    // No lock is needed: the kind is fixed at construction, and the reference keeps the object
    // alive.
    std::shared_ptr<GdiObject> theObject = FindObject(inObject.value);
    if (!theObject) return 0;
    switch (theObject->Kind()) {
    case ObjectKind::Bitmap: return OBJ_BITMAP;
    case ObjectKind::MemoryDC: return OBJ_MEMDC;
    case ObjectKind::Palette: return OBJ_PAL;
    case ObjectKind::Pen: return OBJ_PEN;
    case ObjectKind::Brush: return OBJ_BRUSH;
    case ObjectKind::Font: return OBJ_FONT;
    }
    return 0;
}

uint32_t GetDIBColorTable(HDC inDC, uint32_t inStart, uint32_t inCount, RGBQUAD* outColors) {
    std::lock_guard theGuard(GdiLock());
    std::shared_ptr<DeviceContext> theDC = FindDC(inDC.value);
    if (!theDC) return 0;
    const GdiBitmap& theBitmap = *theDC->mBitmap;
    // Refusing a start at or past the table's end also keeps the subtraction below from wrapping.
    // A bitmap without colours therefore fails for any start.
    if (!theBitmap.IsDibSection() || inStart >= theBitmap.ColorCount() || (outColors == nullptr && inCount != 0))
        return Fail(ERROR_INVALID_PARAMETER, 0u);
    // A request that runs over the end is shortened: start 250 and count 10 in a table of 256
    // gives 6, which is also the answer.
    uint32_t theCount = std::min(inCount, theBitmap.ColorCount() - inStart);
    std::copy_n(theBitmap.Colors().begin() + inStart, theCount, outColors);
    return theCount;
}

uint32_t SetDIBColorTable(HDC inDC, uint32_t inStart, uint32_t inCount, const RGBQUAD* inColors) {
    std::lock_guard theGuard(GdiLock());
    std::shared_ptr<DeviceContext> theDC = FindDC(inDC.value);
    if (!theDC) return 0;
    GdiBitmap& theBitmap = *theDC->mBitmap;
    if (!theBitmap.IsDibSection() || inStart >= theBitmap.ColorCount() || (inColors == nullptr && inCount != 0))
        return Fail(ERROR_INVALID_PARAMETER, 0u);
    uint32_t theCount = std::min(inCount, theBitmap.ColorCount() - inStart);
    // Only the table changes. Pixels keep their indexes, so those using a replaced entry show the
    // new colour from now on.
    std::copy_n(inColors, theCount, theBitmap.Colors().begin() + inStart);
    return theCount;
}

COLORREF GetPixel(HDC inDC, int32_t inX, int32_t inY) {
    std::lock_guard theGuard(GdiLock());
    std::shared_ptr<DeviceContext> theDC = FindDC(inDC.value);
    if (!theDC) return CLR_INVALID;
    double x = theDC->mState.ToDevice().MapX(inX, inY);
    double y = theDC->mState.ToDevice().MapY(inX, inY);
    PixelView theView = theDC->mBitmap->View();
    // Tested as double before the casts. A position of -0.5 would otherwise be cut to pixel 0, and
    // the negated form also refuses a NaN.
    if (!(x >= 0 && x < theView.width && y >= 0 && y < theView.height)) return CLR_INVALID;
    return RawToColor(*theDC->mBitmap, ReadPixel(theView, int32_t(x), int32_t(y)));
}

bool GdiFlush() { return true; }

// --- Transforms and modes ------------------------------------------------------------------------

int32_t SetGraphicsMode(HDC inDC, int32_t inMode) {
    std::lock_guard theGuard(GdiLock());
    std::shared_ptr<DeviceContext> theDC = FindDC(inDC.value);
    if (!theDC) return 0;
    // Going back to the compatible mode needs an identity world. Since the world can be changed
    // only in advanced mode, a compatible context never carries a world transform.
    if ((inMode != GM_COMPATIBLE && inMode != GM_ADVANCED) ||
        (inMode == GM_COMPATIBLE && !theDC->mState.world.IsIdentity()))
        return Fail(ERROR_INVALID_PARAMETER, 0);
    return std::exchange(theDC->mState.graphicsMode, inMode);
}

int32_t GetGraphicsMode(HDC inDC) {
    std::lock_guard theGuard(GdiLock());
    std::shared_ptr<DeviceContext> theDC = FindDC(inDC.value);
    return theDC ? theDC->mState.graphicsMode : 0;
}

bool SetWorldTransform(HDC inDC, const XFORM& inTransform) {
    std::lock_guard theGuard(GdiLock());
    std::shared_ptr<DeviceContext> theDC = FindDC(inDC.value);
    if (!theDC) return false;
    // Built before the checks because the determinant is needed for one of them; the context's own
    // map is replaced only after they all pass.
    AffineMap theMap = AffineMap::From(inTransform);
    if (theDC->mState.graphicsMode != GM_ADVANCED || !IsFinite(inTransform) || !std::isnormal(theMap.Determinant()))
        return Fail(ERROR_INVALID_PARAMETER, false);
    theDC->mState.world = theMap;
    return true;
}

bool GetWorldTransform(HDC inDC, XFORM& outTransform) {
    std::lock_guard theGuard(GdiLock());
    std::shared_ptr<DeviceContext> theDC = FindDC(inDC.value);
    if (!theDC) return false;
    // The world is kept in double and XFORM holds floats, so a product built up by
    // ModifyWorldTransform can come back rounded.
    outTransform = theDC->mState.world.ToXForm();
    return true;
}

int32_t SetStretchBltMode(HDC inDC, int32_t inMode) {
    std::lock_guard theGuard(GdiLock());
    std::shared_ptr<DeviceContext> theDC = FindDC(inDC.value);
    if (!theDC) return 0;
    // The stretch modes are consecutive numbers, so a range test covers them. They start at 1,
    // which leaves 0 free to mean failure.
    if (inMode < BLACKONWHITE || inMode > HALFTONE) return Fail(ERROR_INVALID_PARAMETER, 0);
    return std::exchange(theDC->mState.stretchMode, inMode);
}

int32_t GetStretchBltMode(HDC inDC) {
    std::lock_guard theGuard(GdiLock());
    std::shared_ptr<DeviceContext> theDC = FindDC(inDC.value);
    return theDC ? theDC->mState.stretchMode : 0;
}

}  // namespace platform::gdi
