/*
 * Turns painted colour into 1-bit planes. A paint arrives as spans, coverage rows or colour rows
 * and is handed component by component to a screen that decides the bits, after which the covered
 * columns are set in the target's alpha plane. The order of calls matters: setnext fixes the
 * component count and the sense of the colour, and setcolor then uses both to give the screens
 * their levels. Spans and coverage rows are painted with those stored levels, while colour rows
 * bring a level for each pixel. All paints end in eachPlane, which pairs screens with planes.
 */
#include "pssrc/screen/Halftone.h"

#include <algorithm>
#include <cmath>

#include "pssrc/pixel/ClrComp.h"
#include "pssrc/pixel/ScanAl16.h"
#include "pssrc/pixel/ScanAl8.h"
#include "pssrc/pixel/ScanAlBW.h"
#include "pssrc/pixel/ScanAlD.h"
#include "pssrc/raster/SpanBatch.h"

namespace {

// Both ends are included and column 0 is the top bit of byte 0, so column 10 is bit 0x20 of byte
// 1. Bits are set and not cleared, so alpha from earlier paints stays.
void setBits(uint8_t* ioBits, int inX0, int inX1) {
    for (int x = inX0; x <= inX1; ++x) ioBits[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
}

void writeBit(uint8_t* ioBits, int inX, bool inSet) {
    const uint8_t theBit = static_cast<uint8_t>(0x80 >> (inX & 7));
    if (inSet) ioBits[inX >> 3] |= theBit;
    else ioBits[inX >> 3] &= static_cast<uint8_t>(~theBit);
}

}  // namespace

Halftone::Halftone(bool inOrdered) {
    fill(inOrdered ? makeRef<HalftoneScreen, HalftoneBayer16>() : makeRef<HalftoneScreen, HalftoneDiffuse>());
}

PSError Halftone::build(const std::function<PSError(Halftone&)>& inFill, Ref<Halftone>& outHalftone) {
    // The empty constructor is private, so the object is made here with new. outHalftone is
    // assigned only after inFill has succeeded; a failed build leaves it as it was.
    Ref<Halftone> theHalftone(new Halftone);
    MV_TRY(inFill(*theHalftone));
    outHalftone = theHalftone;
    return PSError::noerror;
}

void Halftone::fill(const Ref<HalftoneScreen>& inScreen) {
    for (Ref<HalftoneScreen>& theSlot : mScreens) theSlot = inScreen;
    mGray = inScreen;
}

// --- rendering -------------------------------------------------------------------------------------

HalftoneScreen* Halftone::screenFor(int inComponent) const {
    // A component past the last slot, or one whose slot is empty, falls back to the gray screen.
    // The result is null when slot 0 is empty as well, so callers test it.
    if (mComponents == 1) return grayScreen();
    HalftoneScreen* theScreen = inComponent < kSlots ? mScreens[inComponent].get() : nullptr;
    return theScreen ? theScreen : grayScreen();
}

void Halftone::setnext(RenProc* inNext) {
    next = inNext;
    BufferInfo theInfo;
    if (next) next->getInfo(&theInfo);
    // At least 1, so that setcolor still reaches the gray screen when the target reports no
    // components. Levels already held by the screens are not converted, so a target of another
    // kind needs a new setcolor.
    mComponents = std::max(1, theInfo.clrdef.ncomp());
    mSubtractive = theInfo.clrdef.subtractive();
}

void Halftone::setcolor(const ClrComp* inColour) {
    if (!inColour) return;
    for (int j = 0; j < mComponents; ++j) {
        HalftoneScreen* theScreen = screenFor(j);
        if (!theScreen) continue;
        // Components the colour lacks count as 0, and a NaN also ends as 0. For example 0.25 gives
        // 63.75, rounded to level 64; on a subtractive target the screen gets 255 - 64 = 191.
        const double theValue = j < inColour->ncomp() ? (*inColour)[j] : 0;
        const double theClamped = theValue > 0 ? (theValue < 1 ? theValue : 1) : 0;
        const int theLevel = static_cast<int>(std::lround(theClamped * 255));
        // A subtractive component is ink: its level of light is the complement.
        theScreen->setlevel(mSubtractive ? 255 - theLevel : theLevel);
    }
}

void Halftone::setorigin(int inY) {
    for (const Ref<HalftoneScreen>& theScreen : mScreens)
        if (theScreen) theScreen->setorigin(inY);
    if (mGray) mGray->setorigin(inY);
}

template <class Paint, class Mark>
void Halftone::eachPlane(int inY, int inX0, int inX1, Paint inPaint, Mark inMark) {
    if (!next || inX1 < inX0) return;
    // The row is fetched before the span is reported dirty, so a row the target does not have
    // leaves no dirty mark.
    ScanAlClrBW* theRow = next->getbw(inY);
    if (!theRow) return;
    next->addDirtySpan(inY, inX0, inX1);
    for (int j = 0; j < std::min(mComponents, theRow->mDef.ncomp()); ++j) {
        HalftoneScreen* theScreen = screenFor(j);
        // A missing screen or plane skips this component only; the alpha plane is still marked
        // below.
        if (theScreen && theRow->mPlane[j]) inPaint(*theScreen, theRow->mPlane[j], j);
    }
    if (theRow->mData) inMark(theRow->mData);
}

void Halftone::renderspans(const SpanBatch* inBatch) {
    if (!next || !inBatch) return;
    BufferInfo theInfo;
    next->getInfo(&theInfo);
    for (int i = 0; i < std::min(inBatch->count, SpanBatch::kCapacity); ++i) {
        const Span& theSpan = inBatch->spans[i];
        // Rows off the page and spans wholly left or right of it are dropped here, before the ends
        // are turned into columns from 0 to width - 1.
        if (theSpan.y < 0 || theSpan.y >= theInfo.height || theSpan.x1 < 0 || !(theSpan.x0 < theInfo.width)) continue;
        const int x0 = spanColumn(theSpan.x0, 0, theInfo.width - 1);
        const int x1 = spanColumn(theSpan.x1, 0, theInfo.width - 1);
        eachPlane(
            theSpan.y, x0, x1,
            [&](HalftoneScreen& ioScreen, uint8_t* ioBits, int) { ioScreen.renderpair(theSpan.y, x0, x1, ioBits); },
            [&](uint8_t* ioAlpha) { setBits(ioAlpha, x0, x1); });
    }
}

void Halftone::renderbwal(const ScanAlBW* inRow) {
    if (!inRow || !inRow->mData || inRow->mFirst < 0) return;
    eachPlane(
        inRow->mY, inRow->mFirst, inRow->mLast,
        [&](HalftoneScreen& ioScreen, uint8_t* ioBits, int) { ioScreen.renderbwal(*inRow, ioBits); },
        [&](uint8_t* ioAlpha) {
            for (int x = inRow->mFirst; x <= inRow->mLast; ++x)
                if (inRow->value(x)) writeBit(ioAlpha, x, true);
        });
}

void Halftone::renderalpha(const ScanAl8* inRow) {
    if (!inRow || !inRow->mData || inRow->mFirst < 0) return;
    eachPlane(
        inRow->mY, inRow->mFirst, inRow->mLast,
        [&](HalftoneScreen& ioScreen, uint8_t* ioBits, int) {
            ioScreen.renderbits(inRow->mY, inRow->mFirst, inRow->mLast, inRow->mData, ioBits);
        },
        [&](uint8_t* ioAlpha) {
            // Any coverage above 0 marks the pixel as painted, whether or not the screen inked it.
            // mData is indexed by page column, not from mFirst.
            for (int x = inRow->mFirst; x <= inRow->mLast; ++x)
                if (inRow->mData[x]) writeBit(ioAlpha, x, true);
        });
}

void Halftone::renderalpha(const ScanAl16* inRow) {
    if (!inRow || !inRow->mAlpha2 || inRow->mFirst < 0 || inRow->mLast >= inRow->mWidth) return;
    uint8_t* theCoverage = scratch(size_t(inRow->mWidth) + 1);
    // Only the high byte is kept, so 0x8000 becomes 0x80, and coverage below 0x0100 becomes 0 and
    // paints nothing.
    for (int x = inRow->mFirst; x <= inRow->mLast; ++x) theCoverage[x] = static_cast<uint8_t>(inRow->mAlpha2[x] >> 8);
    ScanAl8 theRow(inRow->mWidth);
    theRow.mY = inRow->mY;
    theRow.mFirst = inRow->mFirst;
    theRow.mLast = inRow->mLast;
    theRow.mData = theCoverage;
    renderalpha(&theRow);
    // The row only borrowed the scratch memory, so it lets go of it before it is destroyed.
    theRow.mData = nullptr;
}

// inLevels needs a row for each component up to mComponents, since eachPlane may ask for any of
// them; the callers return early when their row has fewer.
void Halftone::screenLumin(int inY, int inFirst, int inLast, const uint8_t* const* inLevels, const uint8_t* inCoverage) {
    eachPlane(
        inY, inFirst, inLast,
        [&](HalftoneScreen& ioScreen, uint8_t* ioBits, int inComponent) {
            ioScreen.renderlumin(inY, inFirst, inLast, inLevels[inComponent], inCoverage, ioBits);
        },
        [&](uint8_t* ioAlpha) {
            for (int x = inFirst; x <= inLast; ++x)
                if (inCoverage[x]) writeBit(ioAlpha, x, true);
        });
}

// Each colour row becomes 8-bit levels of light (subtractive components complemented) and 8-bit
// coverage in scratch, then screened.
void Halftone::rendercolor(const ScanAlClr8* inRow) {
    if (!inRow || !inRow->mData || inRow->mFirst < 0 || inRow->mLast >= inRow->mWidth) return;
    const int theComps = std::min({mComponents, inRow->mDef.ncomp(), kMaxClrComps});
    const size_t theWidth = size_t(inRow->mWidth);
    uint8_t* theScratch = scratch(theWidth * size_t(theComps + 1));
    const uint8_t* theLevels[kMaxClrComps] = {};
    for (int j = 0; j < theComps; ++j) {
        uint8_t* thePlane = theScratch + theWidth * size_t(j + 1);
        for (int x = inRow->mFirst; x <= inRow->mLast; ++x)
            thePlane[x] = mSubtractive ? static_cast<uint8_t>(255 - inRow->mPlane[j][x]) : inRow->mPlane[j][x];
        theLevels[j] = thePlane;
    }
    if (theComps < mComponents) return;
    screenLumin(inRow->mY, inRow->mFirst, inRow->mLast, theLevels, inRow->mData);
}

void Halftone::rendercolor(const ScanAlClr16* inRow) {
    if (!inRow || !inRow->mAlpha2 || inRow->mFirst < 0 || inRow->mLast >= inRow->mWidth) return;
    const int theComps = std::min({mComponents, inRow->mDef.ncomp(), kMaxClrComps});
    if (theComps < mComponents) return;
    const size_t theWidth = size_t(inRow->mWidth);
    // Block 0 holds the coverage and block j + 1 the levels of component j. With a width of 100
    // and 3 components that is 400 bytes, component 0 starting at 100.
    uint8_t* theScratch = scratch(theWidth * size_t(theComps + 1));
    const uint8_t* theLevels[kMaxClrComps] = {};
    for (int x = inRow->mFirst; x <= inRow->mLast; ++x) theScratch[x] = static_cast<uint8_t>(inRow->mAlpha2[x] >> 8);
    for (int j = 0; j < theComps; ++j) {
        uint8_t* thePlane = theScratch + theWidth * size_t(j + 1);
        for (int x = inRow->mFirst; x <= inRow->mLast; ++x) {
            // Scales the full range and drops the fraction: 65535 gives 255 and 32768 gives 127,
            // which a subtractive target turns into 128.
            const uint8_t theLevel = static_cast<uint8_t>(uint32_t{inRow->mPlane[j][x]} * 255 / 65535);
            thePlane[x] = mSubtractive ? static_cast<uint8_t>(255 - theLevel) : theLevel;
        }
        theLevels[j] = thePlane;
    }
    screenLumin(inRow->mY, inRow->mFirst, inRow->mLast, theLevels, theScratch);
}

void Halftone::rendercolor(const ScanAlClrD* inRow) {
    if (!inRow || !inRow->mAlpha2 || inRow->mFirst < 0 || inRow->mLast >= inRow->mWidth) return;
    const int theComps = std::min({mComponents, inRow->mDef.ncomp(), kMaxClrComps});
    if (theComps < mComponents) return;
    const size_t theWidth = size_t(inRow->mWidth);
    uint8_t* theScratch = scratch(theWidth * size_t(theComps + 1));
    const uint8_t* theLevels[kMaxClrComps] = {};
    // Clamps to 0 to 1, with NaN going to 0, because converting a double outside the range of
    // uint8_t is undefined.
    const auto unit = [](double inValue) { return inValue > 0 ? (inValue < 1 ? inValue : 1) : 0; };
    for (int x = inRow->mFirst; x <= inRow->mLast; ++x)
        theScratch[x] = static_cast<uint8_t>(unit(inRow->mAlpha2[x]) * 128);
    for (int j = 0; j < theComps; ++j) {
        uint8_t* thePlane = theScratch + theWidth * size_t(j + 1);
        for (int x = inRow->mFirst; x <= inRow->mLast; ++x) {
            const uint8_t theLevel = static_cast<uint8_t>(unit(inRow->mPlane[j][x]) * 255);
            thePlane[x] = mSubtractive ? static_cast<uint8_t>(255 - theLevel) : theLevel;
        }
        theLevels[j] = thePlane;
    }
    screenLumin(inRow->mY, inRow->mFirst, inRow->mLast, theLevels, theScratch);
}
