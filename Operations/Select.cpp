/*
 * Writes a selection into the alpha channel and leaves the colour bits alone. Do readies the
 * canvas, settles the key colour and calls SelectByColor or SelectAll. Both hand CombineAlpha a
 * function that gives a pixel's new value, and Combine merges that value with the old alpha under
 * the mode from the Params. Failures go to the ErrorList, which decides the result of Do.
 */
#include "Operations/Select.h"

#include "Graphics/Bitmap.h"
#include "Graphics/LockedPixels.h"
#include "Utilities/Errors/Assertions.h"
#include "Utilities/Errors/ErrorList.h"
#include "Utilities/Params/Params.h"

#include <algorithm>

Select::Select(std::unique_ptr<Params> inParams) : Operation("Select:", std::move(inParams)) {}

namespace {

// Runs inValueOf(pixel) → new value over every pixel of the locked 32-bit canvas, combining into alpha.
template <class ValueOf>
bool CombineAlpha(Bitmap& inCanvas, CombineMode inMode, int32_t inLevel, ValueOf&& inValueOf) {
    const uint32_t* theMasks;
    const int32_t* theShifts;
    inCanvas.GetMasks(theMasks, theShifts);
    LockedPixels p;
    // False means that the lock failed and nothing was changed. A canvas without 32-bit pixels or
    // an alpha shift also stays unchanged, but gives true.
    if (!inCanvas.Lock(p)) return false;
    MV_ASSERT(p.width == inCanvas.mWidth);
    const int32_t a = theShifts[3];
    if (p.pixelSize == 32 && a >= 0) {
        for (int32_t y = 0; y < p.rows; ++y) {
            auto* theRow = reinterpret_cast<uint32_t*>(p.base + y * p.rowBytes);
            for (int32_t x = 0; x < p.width; ++x) {
                const uint32_t v = theRow[x];
                const int32_t theOld = int32_t(v >> a & 0xFF);
                const int32_t theNew = Select::Combine(theOld, inValueOf(v), inMode, inLevel);
                theRow[x] = (v & ~(0xFFu << a)) | uint32_t(theNew) << a;
            }
        }
    }
    inCanvas.Unlock();
    return true;
}

}  // namespace

// The type is stored in the Params, where Do looks for its settings; without Params only the log
// line is made.
void Select::SetType(const std::string& inType) {
    if (Params* theParams = GetParams()) theParams->SetValue("selectiontype", inType, 0);
    LogParameter("Type", inType.c_str());
}

// With old 200 and new 255, kAddPin at level 128 gives 128, kAddOver wraps 455 to 199, and kAddMax
// stops at 255. kSubPin at level 64 raises -55 to 64, kSubOver wraps it to 201, and kSubMin stops
// at 0. The modes without a clamp or a wrap rely on both inputs being in 0..255.
int32_t Select::Combine(int32_t inOld, int32_t inNew, CombineMode inMode, int32_t inLevel) {
    switch (inMode) {
    case CombineMode::kAddPin: return std::clamp(std::min(inOld + inNew, inLevel), 0, 255);
    case CombineMode::kAddOver: return (inOld + inNew) & 0xFF;
    case CombineMode::kSubPin: return std::clamp(std::max(inOld - inNew, inLevel), 0, 255);
    case CombineMode::kAddMax: return std::min(inOld + inNew, 255);
    case CombineMode::kSubOver: return (inOld - inNew) & 0xFF;
    case CombineMode::kAddMin: return std::min(inOld, inNew);
    case CombineMode::kSubMin: return std::max(inOld - inNew, 0);
    default: return std::clamp(inNew, 0, 255);
    }
}

int32_t Select::EnsureCanvas(Bitmap& inCanvas) {
    inCanvas.mDepth = 32;
    // The depth is set before Focus, and an error from Focus ends the work before the size is
    // touched.
    if (int32_t theError = inCanvas.Focus(); theError != 0) return theError;
    return inCanvas.SetSize(256, 256, 32, nullptr);
}

int32_t Select::Do(Bitmap& inCanvas) {
    const Params& theParams = *GetParams();
    ErrorList& theList = *GetError();
    if (int32_t theError = EnsureCanvas(inCanvas); theError != 0) {
        theList.mWinError = theError;
    } else {
        ColorRec theKey = theParams.mKeyColor;
        // A key location overrides the key colour. The pixel is read before any alpha is changed.
        if (theParams.mHasKeyLocation) inCanvas.GetPixel(theParams.mKeyLocation, theKey);
        // The tolerance is a percentage of 256, cut to a whole number: 10 becomes 25.
        const int32_t theTolerance = int32_t(theParams.mTolerance * 256 * 0.01f);
        switch (theParams.mSelectionType) {
        case SelectionType::kColor:
        case SelectionType::kNotColor:
            // The key's components are cut to their high bytes to match the 8-bit channels of the
            // pixels.
            SelectByColor(inCanvas, theKey.red >> 8, theKey.green >> 8, theKey.blue >> 8, theTolerance,
                          theParams.mSelectionType == SelectionType::kNotColor);
            break;
        case SelectionType::kAll: SelectAll(inCanvas, 255); break;
        case SelectionType::kNone: SelectAll(inCanvas, 0); break;
        }
    }
    theList.AddString("Unable to draw shape");
    return theList.HasErrors() ? 1 : 0;
}

void Select::SelectByColor(Bitmap& inCanvas, int32_t inRed, int32_t inGreen, int32_t inBlue, int32_t inTolerance,
                           bool inInverted) {
    const Params& theParams = *GetParams();
    const uint32_t* theMasks;
    const int32_t* theShifts;
    inCanvas.GetMasks(theMasks, theShifts);
    const int32_t r = theShifts[0], g = theShifts[1], b = theShifts[2];
    // Squared distances are compared, which saves the root. The limit equals a difference of the
    // tolerance in all three channels: tolerance 25 gives 1875, so differences of (20, 20, 20),
    // 1200, lie inside and (50, 0, 0), 2500, outside. Both comparisons are strict, so a pixel
    // exactly at the limit gets 0 either way.
    const int64_t theLimit = 3 * int64_t(inTolerance) * inTolerance;
    const bool theLocked = CombineAlpha(inCanvas, theParams.mMode, theParams.mModeColor.red >> 8, [&](uint32_t v) {
        const int64_t dr = int32_t(v >> r & 0xFF) - inRed, dg = int32_t(v >> g & 0xFF) - inGreen,
                      db = int32_t(v >> b & 0xFF) - inBlue;
        const int64_t d2 = dr * dr + dg * dg + db * db;
        return (inInverted ? d2 > theLimit : d2 < theLimit) ? 255 : 0;
    });
    if (!theLocked) GetError()->AddError("Unable to lock canvas.");
}

// The constant still passes through the mode: 0 clears the alpha when it replaces, but changes
// nothing when added with kAddMax.
void Select::SelectAll(Bitmap& inCanvas, int32_t inValue) {
    const Params& theParams = *GetParams();
    if (!CombineAlpha(inCanvas, theParams.mMode, theParams.mModeColor.red >> 8, [&](uint32_t) { return inValue; }))
        GetError()->AddError("Unable to lock canvas.");
}
