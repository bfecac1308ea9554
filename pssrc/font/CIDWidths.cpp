/*
 * Reads the glyph metrics of a PDF CIDFont dictionary and answers width and vertical metric
 * queries by CID. The constructor takes the defaults from DW and DW2 and expands W and W2 into one
 * map entry per CID, resolving indirect references on the way. Queries look in the maps first and
 * fall back to the defaults, and their result flags tell which source answered. Numbers are kept
 * as integers in thousandths and scaled by 0.001 only when asked for. Malformed entries are
 * skipped, so a damaged array still yields the metrics that can be read.
 */
#include "pssrc/font/CIDWidths.h"

#include <algorithm>

#include "pssrc/core/PSContext.h"
#include "pssrc/font/FontSupport.h"
#include "pssrc/pdf/PDFState.h"

namespace {

using fontsupport::truncated;

// A CID out of range moves to the nearest end and is not rejected: -5 becomes 0.
int32_t clampedCID(const PSObject& inNumber) { return std::clamp(truncated(inNumber), 0, CIDWidths::kMaxCID); }

// An element of a PDF array, an indirect reference resolved.
bool element(PSContext& ioContext, const PSObject& inArray, int32_t inIndex, PSObject& outValue) {
    return inIndex < inArray.mLen && inArray.get(inIndex, outValue) == PSError::noerror && resolvePDF(ioContext, outValue) == PSError::noerror;
}

// False when the lookup or the resolving fails; the constructor then leaves that member's default
// in place.
bool entry(PSContext& ioContext, const PSObject& inDict, const char* inKey, PSObject& outValue) {
    return inDict.dictGetByName(ioContext, inKey, outValue) == PSError::noerror && resolvePDF(ioContext, outValue) == PSError::noerror;
}

// The CIDs the ranges of one array may visit: eight times every CID. An array that lists each CID once
// needs one time; ranges past the budget (a hostile array repeating whole ranges) are ignored, with the
// entries after them.
constexpr int64_t kRangeBudget = int64_t{8} * (CIDWidths::kMaxCID + 1);

// Takes the CIDs of the range from the budget: false when they do not fit.
bool spend(int64_t& ioBudget, int32_t inFirst, int32_t inLast) {
    // A reversed range costs nothing, as the caller's loop will not run for it. Otherwise both
    // ends count: 5 to 7 takes 3 from the budget.
    if (inLast < inFirst) return true;
    ioBudget -= int64_t{inLast} - inFirst + 1;
    return ioBudget >= 0;
}

}  // namespace

CIDWidths::CIDWidths(PSContext& ioContext, const PSObject& inCIDFont) {
    if (inCIDFont.type() != OT_DICT) return;
    PSObject theValue;
    if (entry(ioContext, inCIDFont, "DW", theValue) && theValue.isNumber()) mDefault = truncated(theValue);
    if (entry(ioContext, inCIDFont, "W", theValue) && fontsupport::isArrayLike(theValue))
        readW(ioContext, theValue);
    if (entry(ioContext, inCIDFont, "DW2", theValue)) {
        double theTwo[2];
        if (fontsupport::readNumbers(theValue, theTwo, 2)) {
            mDW2[0] = static_cast<int32_t>(theTwo[0]);
            mDW2[1] = static_cast<int32_t>(theTwo[1]);
        }
    }
    if (entry(ioContext, inCIDFont, "W2", theValue) && fontsupport::isArrayLike(theValue))
        readW2(ioContext, theValue);
}

void CIDWidths::readW(PSContext& ioContext, const PSObject& inArray) {
    int64_t theBudget = kRangeBudget;
    // Entries have no fixed length, so each branch advances i by what it consumed. For [10 [500
    // 600] 20 22 250], i goes 0, 2, 5: CID 10 gets 500, 11 gets 600, and 20 to 22 get 250.
    for (int32_t i = 0; i + 1 < inArray.mLen;) {
        PSObject theFirst, theSecond, theThird;
        element(ioContext, inArray, i, theFirst);
        element(ioContext, inArray, i + 1, theSecond);
        // Stepping by one element lets the scan find the next number that can start an entry.
        if (!theFirst.isNumber()) {
            ++i;
            continue;
        }
        if (fontsupport::isArrayLike(theSecond)) {
            // c [w1 w2 ...]: consecutive CIDs from c.
            const int32_t theStart = clampedCID(theFirst);
            for (int32_t k = 0; k < theSecond.mLen && theStart + k <= kMaxCID; ++k) {
                PSObject theWidth;
                // A list element that is not a number still uses up its CID, so later widths stay
                // aligned.
                if (element(ioContext, theSecond, k, theWidth) && theWidth.isNumber())
                    mWidths.emplace(static_cast<uint16_t>(theStart + k), truncated(theWidth));
            }
            i += 2;
        } else if (theSecond.isNumber() && element(ioContext, inArray, i + 2, theThird) && theThird.isNumber()) {
            // cfirst clast w.
            const int32_t theWidth = truncated(theThird);
            const int32_t theFirstCID = clampedCID(theFirst), theLast = clampedCID(theSecond);
            // Widths stored before the budget ran out remain in use.
            if (!spend(theBudget, theFirstCID, theLast)) return;
            for (int32_t c = theFirstCID; c <= theLast; ++c) mWidths.emplace(static_cast<uint16_t>(c), theWidth);
            i += 3;
        } else {
            i += 2;
        }
    }
}

void CIDWidths::readW2(PSContext& ioContext, const PSObject& inArray) {
    int64_t theBudget = kRangeBudget;
    for (int32_t i = 0; i + 1 < inArray.mLen;) {
        PSObject theFirst, theSecond;
        element(ioContext, inArray, i, theFirst);
        element(ioContext, inArray, i + 1, theSecond);
        if (!theFirst.isNumber()) {
            ++i;
            continue;
        }
        if (fontsupport::isArrayLike(theSecond)) {
            // c [w1y vx vy ...]: consecutive CIDs from c.
            const int32_t theStart = clampedCID(theFirst);
            // Three elements make one CID, so k / 3 is the offset from the start: k = 3 is the
            // second CID. An incomplete triple at the end is dropped.
            for (int32_t k = 0; k + 2 < theSecond.mLen && theStart + k / 3 <= kMaxCID; k += 3) {
                PSObject theValues[3];
                bool theNumbers = true;
                for (int n = 0; n < 3; ++n) theNumbers = theNumbers && element(ioContext, theSecond, k + n, theValues[n]) && theValues[n].isNumber();
                if (theNumbers)
                    mVertical.emplace(static_cast<uint16_t>(theStart + k / 3),
                                      Vertical{truncated(theValues[0]), truncated(theValues[1]), truncated(theValues[2])});
            }
            i += 2;
            continue;
        }
        // cfirst clast w1y vx vy.
        PSObject theValues[3];
        bool theNumbers = theSecond.isNumber();
        // The element call also checks the index, so a range entry cut short by the end of the
        // array fails here and stores nothing.
        for (int n = 0; n < 3; ++n) theNumbers = theNumbers && element(ioContext, inArray, i + 2 + n, theValues[n]) && theValues[n].isNumber();
        if (!theNumbers) {
            i += 2;
            continue;
        }
        const Vertical theMetrics{truncated(theValues[0]), truncated(theValues[1]), truncated(theValues[2])};
        const int32_t theFirstCID = clampedCID(theFirst), theLast = clampedCID(theSecond);
        if (!spend(theBudget, theFirstCID, theLast)) return;
        for (int32_t c = theFirstCID; c <= theLast; ++c) mVertical.emplace(static_cast<uint16_t>(c), theMetrics);
        i += 5;
    }
}

int CIDWidths::width(int32_t inCID, double& outWidth) const {
    if (inCID >= 0 && inCID <= kMaxCID) {
        const auto it = mWidths.find(static_cast<uint16_t>(inCID));
        // A stored width of 0 is treated like a missing one and gives the default.
        if (it != mWidths.end() && it->second != 0) {
            outWidth = it->second * 0.001;
            return kFromTable;
        }
    }
    outWidth = mDefault * 0.001;
    return kDefault;
}

int CIDWidths::verticalMetrics(int32_t inCID, double* outV, double& outW1y) const {
    if (inCID >= 0 && inCID <= kMaxCID) {
        const auto it = mVertical.find(static_cast<uint16_t>(inCID));
        if (it != mVertical.end()) {
            outW1y = it->second.w1y * 0.001;
            outV[0] = it->second.vx * 0.001;
            outV[1] = it->second.vy * 0.001;
            return kVertical | kFromTable;
        }
    }
    // Without an entry of its own, the CID's origin sits at half its horizontal width, which may
    // itself come from W. With a width of 600 and DW2 of [880 -1000], outV is (0.3, 0.88) and
    // outW1y is -1.
    double theWidth = 0;
    const int theResult = width(inCID, theWidth);
    outV[0] = theWidth / 2;
    outV[1] = mDW2[0] * 0.001;
    outW1y = mDW2[1] * 0.001;
    return theResult | 0x21;
}
