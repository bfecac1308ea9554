/*
 * Fits stems, alignment zones and outline points of Type 1 glyphs to the device pixel grid. The
 * setup step takes the units per pixel of both axes from the matrix and builds the zones, which
 * hstem later reads to place stem edges. The stem calls fill one sorted table per axis, and the
 * first mapPoint after them turns each filled table into a map from old edges to new ones. So
 * setup comes first, the stems of a glyph come before its points, and resetStems comes before a
 * new set of stems.
 */
#include "pssrc/font/Type1Hints.h"

#include <cmath>

#include "pssrc/font/Type1Font.h"
#include "pssrc/geom/QPSMatrix.h"

// Halves go away from zero: with a unit of 1, 0.5 gives 1 and -0.5 gives -1. The negated test also
// catches a NaN unit; with that, zero or a negative unit the value comes back as it is.
double Type1Hinter::pixelAlign(double inV, double inU) {
    if (!(inU > 0.0)) return inV;
    // The remainder has the sign of v: a negative one of half a pixel or more goes down, so that
    // coordinates below zero round to the nearest pixel as those above do.
    const double theRest = std::fmod(inV, inU);
    if (theRest <= -inU / 2) return inV - theRest - inU;
    return inV - theRest + (theRest >= inU / 2 ? inU : 0.0);
}

double Type1Hinter::snapWidth(double inW, bool inVertical) const {
    const int16_t* theSnaps = inVertical ? mHints->stemSnapV : mHints->stemSnapH;
    const int32_t theCount = inVertical ? mHints->stemSnapVCount : mHints->stemSnapHCount;
    const double theUpp = inVertical ? mUppX : mUppY;
    double theDistance = 1.0;
    for (int32_t i = 0; i < theCount; ++i) theDistance = std::min(theDistance, std::fabs(theSnaps[i] - inW));
    if (theDistance > theUpp) theDistance = 0.0;
    // The outer max keeps a stem at least one pixel wide, since a thin one could otherwise round
    // to zero.
    return std::max(pixelAlign(inW + theDistance, theUpp), theUpp);
}

// Needs mUppY from setup; a zone beyond the table's size is dropped. With 20 units to a pixel, the
// top pair 690 705 gets flat 690, extent 15 and aligned 700 (up), and the bottom pair -225 -210
// gets flat -210, extent -15 and aligned -220 (down).
void Type1Hinter::addZone(double inLow, double inHigh, bool inTop) {
    if (mZoneCount >= kMaxZones) return;
    Zone& theZone = mZones[mZoneCount++];
    theZone.top = inTop ? 1 : 0;
    if (inTop) {
        theZone.flat = inLow;
        theZone.extent = inHigh - inLow;
        theZone.aligned = std::ceil(theZone.flat / mUppY) * mUppY;
    } else {
        theZone.flat = inHigh;
        // A pair in the wrong order gets extent zero, because hstem takes flat plus extent as the
        // lower limit of a bottom zone.
        theZone.extent = std::min(inLow - inHigh, 0.0);
        theZone.aligned = std::floor(theZone.flat / mUppY) * mUppY;
    }
}

// Only the address of inHints is kept, and snapWidth reads through it, so the hints must outlive
// the stem calls. The flags and tables are cleared before the first return, so an unusable matrix
// leaves the hinter inactive.
void Type1Hinter::setup(const QPSMatrix& inToDevice, const PrivateHints& inHints, double inTolerance) {
    mHints = &inHints;
    mTolerance = inTolerance;
    mBlueFuzz = inHints.blueFuzz;
    mBlueShift = inHints.blueShift;
    mActive = mHStems = mVStems = false;
    mZoneCount = 0;
    resetStems();
    double theMag[2];
    inToDevice.mag(theMag);
    // Written as negations so that NaN fails too; the divisions below need positive, finite
    // scales.
    if (!(theMag[0] > 0.0) || !(theMag[1] > 0.0) || !std::isfinite(theMag[0]) || !std::isfinite(theMag[1])) return;
    mUppX = 1.0 / theMag[0];
    mUppY = 1.0 / theMag[1];
    // Stems are used only below one pixel per unit, and on an axis only if its cross term is near
    // zero, as a slanted edge cannot follow a pixel row or column.
    if (theMag[1] < 1.0) {
        mHStems = std::fabs(inToDevice.b) < inTolerance;
        mVStems = std::fabs(inToDevice.c) < inTolerance;
        mActive = mHStems || mVStems;
    }
    mSuppressOvershoot = theMag[1] < inHints.blueScale;
    if (inHints.blueCount < 2) return;
    // A pair of the family's is used when its height differs from the font's by less than a pixel.
    const auto theZones = [this](const int16_t* inOwn, int32_t inOwnCount, const int16_t* inFamily,
                                 int32_t inFamilyCount, bool inFirstIsBottom, bool inAllBottom) {
        // An odd last value is ignored. With 20 units to a pixel, heights of 15 and 30 differ by
        // 0.75 pixel, so the family's pair is taken; 15 and 40 differ by 1.25, so the font's own
        // stays.
        for (int32_t i = 0; i + 1 < inOwnCount; i += 2) {
            double theLow = inOwn[i], theHigh = inOwn[i + 1];
            if (inOwnCount == inFamilyCount &&
                std::fabs((theHigh - theLow) - (inFamily[i + 1] - inFamily[i])) / mUppY < 1.0) {
                theLow = inFamily[i];
                theHigh = inFamily[i + 1];
            }
            const bool theBottom = inAllBottom || (inFirstIsBottom && i == 0);
            addZone(theLow, theHigh, !theBottom);
        }
    };
    theZones(inHints.blueValues, inHints.blueCount, inHints.familyBlues, inHints.familyBlueCount, true, false);
    if (inHints.otherBlueCount >= 2)
        theZones(inHints.otherBlues, inHints.otherBlueCount, inHints.familyOtherBlues,
                 inHints.familyOtherBlueCount, true, true);
}

void Type1Hinter::resetStems() {
    mH.reset();
    mV.reset();
}

bool Type1Hinter::Axis::insert(const Stem& inStem) {
    if (stemCount >= kMaxStems) return false;
    int32_t i = stemCount;
    // The strict test keeps stems of equal key in order of arrival.
    while (i > 0 && stems[i - 1].key > inStem.key) {
        stems[i] = stems[i - 1];
        --i;
    }
    stems[i] = inStem;
    ++stemCount;
    return true;
}

void Type1Hinter::Axis::buildMapping(double inTolerance) {
    // Keeps the points sorted by x, which evaluate relies on. An x already in the map is dropped,
    // so where two stems share an edge the first one decides its new place.
    const auto theInsert = [&](double inX, double inMapped) {
        if (mapCount >= kMaxMapPoints) return;
        int32_t i = 0;
        while (i < mapCount && map[i].x < inX) ++i;
        if (i < mapCount && map[i].x - inX <= inTolerance) return;
        if (i == mapCount && mapCount > 0 && inX - map[mapCount - 1].x <= inTolerance) return;
        for (int32_t j = mapCount; j > i; --j) map[j] = map[j - 1];
        map[i] = {inX, inMapped};
        ++mapCount;
    };
    for (int32_t i = 0; i < stemCount; ++i) {
        theInsert(stems[i].key, stems[i].newLower);
        theInsert(stems[i].key + stems[i].width, stems[i].newUpper);
    }
}

// Outside the map a value moves by the shift of the nearest end point; between two points it is
// interpolated. With 0 to 0 and 100 to 120, 50 gives 60 and 130 gives 150.
double Type1Hinter::Axis::evaluate(double inV) const {
    if (mapCount == 0) return inV;
    int32_t i = 0;
    while (i < mapCount && map[i].x <= inV) ++i;
    if (i == 0) return inV - map[0].x + map[0].mapped;
    if (i == mapCount) return inV - map[mapCount - 1].x + map[mapCount - 1].mapped;
    const MapPoint& theLow = map[i - 1];
    const MapPoint& theHigh = map[i];
    if (theHigh.x == theLow.x) return theLow.mapped;
    return theLow.mapped + (inV - theLow.x) * (theHigh.mapped - theLow.mapped) / (theHigh.x - theLow.x);
}

double Type1Hinter::overshoot(double inBeyondFlat) const {
    return mSuppressOvershoot ? 0.0 : pixelAlign(inBeyondFlat, mUppY);
}

void Type1Hinter::hstem(double inY, double inDy, double inSby) {
    double theY = inY + inSby;
    if (!mHStems || !std::isfinite(theY) || !std::isfinite(inDy)) return;
    // Turned so that theY is the lower edge: 100 with height -20 becomes 80 with height 20.
    if (inDy < 0) {
        theY += inDy;
        inDy = -inDy;
    }
    // The cap keeps the cast in range. A height that rounds to 20 or 21 marks a ghost stem, which
    // keeps its height instead of being snapped.
    const auto theRounded = static_cast<int64_t>(std::min(inDy + 0.5, 1e9));
    const bool theGhost = theRounded == 20 || theRounded == 21;
    const double theWidth = theGhost ? inDy : snapWidth(inDy, false);
    Stem theStem{theY, inDy, 0.0, 0.0, theGhost ? 1 : 0};
    bool theCaught = false;
    // The first zone that catches the stem wins. A top zone tests and places the upper edge, a
    // bottom zone the lower one, and the other edge follows from the snapped width.
    for (int32_t i = 0; i < mZoneCount && !theCaught; ++i) {
        const Zone& theZone = mZones[i];
        if (theZone.top) {
            const double theUpper = theY + theWidth;
            if (theUpper >= theZone.flat - mBlueFuzz && theUpper <= theZone.flat + theZone.extent + mBlueFuzz) {
                theStem.newUpper = theZone.aligned + overshoot(theUpper - theZone.flat);
                theStem.newLower = theStem.newUpper - theWidth;
                theCaught = true;
            }
        } else if (theY >= theZone.flat + theZone.extent - mBlueFuzz && theY <= theZone.flat + mBlueFuzz) {
            theStem.newLower = theZone.aligned + overshoot(theY - theZone.flat);
            theStem.newUpper = theStem.newLower + theWidth;
            theCaught = true;
        }
    }
    if (!theCaught) {
        // Half of the width change goes to each side before rounding: height 30 at 100, snapped to
        // 40, starts from 95.
        theStem.newLower = pixelAlign(theY - (theWidth - inDy) / 2, mUppY);
        theStem.newUpper = theStem.newLower + theWidth;
    }
    mH.insert(theStem);
}

void Type1Hinter::vstem(double inX, double inDx, double inSbx) {
    double theX = inX + inSbx;
    if (!mVStems || !std::isfinite(theX) || !std::isfinite(inDx)) return;
    if (inDx < 0) {
        theX += inDx;
        inDx = -inDx;
    }
    const double theWidth = snapWidth(inDx, true);
    Stem theStem{theX, inDx, 0.0, 0.0, 0};
    theStem.newLower = pixelAlign(theX - (theWidth - inDx) / 2, mUppX);
    theStem.newUpper = theStem.newLower + theWidth;
    mV.insert(theStem);
}

void Type1Hinter::mapPoint(double& ioX, double& ioY) {
    if (!mActive) return;
    for (int32_t i = 0; i < mZoneCount; ++i) {
        const Zone& theZone = mZones[i];
        const double theLow = std::min(theZone.flat, theZone.flat + theZone.extent) - mBlueFuzz;
        const double theHigh = std::max(theZone.flat, theZone.flat + theZone.extent) + mBlueFuzz;
        if (ioY < theLow || ioY > theHigh) continue;
        if (std::fabs(ioY - theZone.flat) + mTolerance >= mBlueShift)
            ioY = mSuppressOvershoot ? theZone.flat : theZone.flat + theZone.extent;
        break;
    }
    // Built once, on the first point after the stems; a stem added later has no effect until
    // resetStems empties the map.
    if (mV.stemCount > 0 && mV.mapCount == 0) mV.buildMapping(mTolerance);
    if (mH.stemCount > 0 && mH.mapCount == 0) mH.buildMapping(mTolerance);
    ioX = mV.evaluate(ioX);
    ioY = mH.evaluate(ioY);
}

bool Type1Hinter::flexIsFlat(const double inP0[2], const double inP3[2], double inHeight) const {
    // The cap holds a huge distance to a finite number before the two are added.
    const double theA = std::trunc(std::min(std::fabs((inP3[0] - inP0[0]) * 100), 1e15));
    const double theB = std::trunc(std::min(std::fabs((inP3[1] - inP0[1]) * 100), 1e15));
    const double theUpp = theA == 0 ? mUppY : mUppX;
    return inHeight * theUpp >= theA + theB;
}
