/*
 * Answers one question about the canvas, chosen by a kind that has to be stored before the
 * operation runs. Do picks the branch, fills either the text or the palette and raises the
 * matching flag, which tells the caller which result to read. The bounds come from a scan of the
 * locked pixels' alpha bits.
 */
#include "Operations/GetInfo.h"

#include "Graphics/Bitmap.h"
#include "Graphics/LockedPixels.h"
#include "Utilities/Errors/Assertions.h"
#include "Utilities/Params/ValueText.h"
#include "Utilities/Params/Params.h"

#include <strings.h>

#include <algorithm>

GetInfo::GetInfo(std::unique_ptr<Params> inParams) : Operation("GetInfo:", std::move(inParams)) {}

void GetInfo::SetType(const std::string& inType) {
    mType = inType;
    LogParameter("Type", inType.c_str());
}

IntRect GetInfo::AlphaBounds(Bitmap& inCanvas) {
    MV_ASSERT(inCanvas.mDepth == 32);
    const uint32_t* theMasks;
    const int32_t* theShifts;
    inCanvas.GetMasks(theMasks, theShifts);
    LockedPixels p;
    if (!inCanvas.Lock(p)) return {0, 0, 0, 0};
    // An inverted start: the first hit replaces all four sides, and a right side still at -1 means
    // that no pixel was found.
    IntRect theBounds{INT32_MAX, INT32_MAX, -1, -1};
    if (p.pixelSize == 32 && theMasks[3] != 0) {
        const uint32_t theAlpha = theMasks[3];
        for (int32_t y = 0; y < p.rows; ++y) {
            const auto* theRow = reinterpret_cast<const uint32_t*>(p.base + y * p.rowBytes);
            int32_t theFirst = -1, theLast = -1;
            for (int32_t x = 0; x < p.width; ++x)
                if (theRow[x] & theAlpha) {
                    if (theFirst < 0) theFirst = x;
                    theLast = x;
                }
            if (theFirst < 0) continue;
            // Right and bottom lie one past the last pixel. Hits at (3,2) and (7,5) give 3,2,4,3
            // after row 2 and 3,2,8,6 after row 5; y only grows, so the bottom needs no max.
            theBounds = {std::min(theBounds.left, theFirst), std::min(theBounds.top, y),
                         std::max(theBounds.right, theLast + 1), y + 1};
        }
    }
    inCanvas.Unlock();
    return theBounds.right < 0 ? IntRect{0, 0, 0, 0} : theBounds;
}

int32_t GetInfo::Do(Bitmap& inCanvas) {
    if (strcasecmp(mType.c_str(), "selectionrect") == 0) {
        mHasText = true;
        const IntRect theRect = inCanvas.mDepth == 32 ? AlphaBounds(inCanvas) : IntRect{0, 0, inCanvas.mWidth, inCanvas.mHeight};
        mText = FormatRect(theRect);
    } else if (strcasecmp(mType.c_str(), "palette") == 0) {
        mHasPalette = true;
        Bitmap::RGBQUAD theTable[256];
        const int32_t theCount = inCanvas.GetColorTable(theTable);
        for (int32_t i = 0; i < theCount; ++i)
            mPalette.insert(mPalette.end(), {theTable[i].rgbRed, theTable[i].rgbGreen, theTable[i].rgbBlue});
    }
    return 0;
}
