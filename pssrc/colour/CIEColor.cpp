/*
 * Turns colours of the CIE-based spaces into XYZ, and XYZ into Lab scaled to 0 to 1. makeCIEColor
 * picks a class whose constructors read the dictionary, the base taking the white point and the
 * LMN step and the derived class its own steps, with failures kept in mError. Later, convert and
 * the line methods pass one colour at a time to the class's toXYZ, which works in place and ends
 * with the LMN step. ClrConvert takes that CIE3 result on to Lab, and its 16-bit rows rely on the
 * same XYZ scale.
 */
#include "pssrc/colour/CIEColor.h"

#include <algorithm>
#include <cmath>

#include "pssrc/core/PSContext.h"
#include "pssrc/pixel/ScanAl16.h"
#include "pssrc/pixel/ScanAlD.h"

namespace {

// Procedures of a transform answer anything; the clamp that follows (or precedes) bounds them.
constexpr double kOpenRange[2] = {-1e30, 1e30};

bool isProcedure(const PSObject& inObject) {
    return (inObject.type() == OT_ARRAY || inObject.type() == OT_PACKEDARRAY) && inObject.isExec();
}

bool isArray(const PSObject& inObject) {
    return inObject.type() == OT_ARRAY || inObject.type() == OT_PACKEDARRAY;
}

// inCount numbers of an array into outValues: typecheck for a non-array or an element that is no
// number, rangecheck for another length.
PSError readNumbers(const PSObject& inArray, int inCount, double* outValues) {
    if (!isArray(inArray)) return PSError::typecheck;
    if (inArray.mLen != inCount) return PSError::rangecheck;
    for (int i = 0; i < inCount; ++i) {
        PSObject theValue;
        MV_TRY(inArray.get(i, theValue));
        if (!theValue.isNumber()) return PSError::typecheck;
        // Values are stored as they are read, so a failure can leave the first ones overwritten. A
        // caller that carries on after a failure must refill the whole array, as BlackPoint and
        // Gamma do.
        outValues[i] = theValue.numberValue();
        if (!std::isfinite(outValues[i])) return PSError::rangecheck;
    }
    return PSError::noerror;
}

double clampTo(double inValue, const double* inPair) {
    // The pair may come in either order: 1 0 bounds like 0 1. A value that is not a number fails
    // the first comparison and becomes the low bound.
    const double theLow = std::min(inPair[0], inPair[1]), theHigh = std::max(inPair[0], inPair[1]);
    return inValue > theLow ? (inValue < theHigh ? inValue : theHigh) : theLow;
}

double gammaOf(double inValue, double inGamma) {
    // A fractional power of a negative number is not a number, hence the cut at 0. With gamma 1
    // the value passes through, negative or not.
    return inGamma == 1 ? inValue : std::pow(std::max(inValue, 0.0), inGamma);
}

}  // namespace

// --- CIEMatrix ------------------------------------------------------------------------------------

PSError CIEMatrix::read(const PSObject& inArray, int inCount) {
    double theValues[9];
    MV_TRY(readNumbers(inArray, inCount, theValues));
    // Three numbers make a single column, which spreads one value over three; nine make a full
    // matrix. The members change only once all the numbers have been read.
    single = inCount == 3;
    std::copy(theValues, theValues + inCount, m);
    static constexpr double kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    identity = single ? m[0] == 1 && m[1] == 1 && m[2] == 1 : std::equal(m, m + 9, kIdentity);
    return PSError::noerror;
}

void CIEMatrix::apply(double* io) const {
    // For a single column of 1 1 1 this leaves io[1] and io[2] unset; CIEBasedA::toXYZ fills them
    // itself.
    if (identity) return;
    if (single) {
        const double a = io[0];
        io[0] = m[0] * a;
        io[1] = m[1] * a;
        io[2] = m[2] * a;
        return;
    }
    // Copied first, since the results overwrite the inputs. The numbers lie column by column: m[0]
    // to m[2] are what the first component adds to the three results.
    const double a = io[0], b = io[1], c = io[2];
    io[0] = m[0] * a + m[3] * b + m[6] * c;
    io[1] = m[1] * a + m[4] * b + m[7] * c;
    io[2] = m[2] * a + m[5] * b + m[8] * c;
}

bool CIEMatrix::inverse(CIEMatrix& outInverse) const {
    // Cofactors of the matrix that maps column vectors: M(r, c) = m[3c + r].
    auto at = [this](int r, int c) { return m[3 * c + r]; };
    const double theDet = at(0, 0) * (at(1, 1) * at(2, 2) - at(1, 2) * at(2, 1)) -
                          at(0, 1) * (at(1, 0) * at(2, 2) - at(1, 2) * at(2, 0)) +
                          at(0, 2) * (at(1, 0) * at(2, 1) - at(1, 1) * at(2, 0));
    if (theDet == 0 || !std::isfinite(theDet) || single) return false;
    double theInverse[3][3];
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            // Row and column are exchanged and the indices run round cyclically, which gives each
            // cofactor its sign without a separate factor. For r = 0, c = 1 it is at(2,1) *
            // at(0,2) - at(2,2) * at(0,1).
            const int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
            theInverse[r][c] = (at(r1, c1) * at(r2, c2) - at(r1, c2) * at(r2, c1)) / theDet;
        }
    }
    // Written only after the whole result is known, so outInverse may be this same matrix.
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) outInverse.m[3 * c + r] = theInverse[r][c];
    }
    outInverse.single = false;
    outInverse.identity = false;
    return true;
}

// --- CIEXform -------------------------------------------------------------------------------------

PSError CIEXform::read(PSContext& ioContext, const PSObject& inDict, int inCount, const char* inRange,
                       const char* inProcs, const char* inMatrix) {
    count = inCount;
    flags = kClamp;
    PSObject theValue;
    // Each key is optional: a missing one leaves its part as it was. The range comes before the
    // procedures because each of them is made with the pair of its component.
    if (inRange && inDict.dictGetByName(ioContext, inRange, theValue) == PSError::noerror) {
        MV_TRY(readNumbers(theValue, 2 * inCount, range));
    }
    if (inProcs && inDict.dictGetByName(ioContext, inProcs, theValue) == PSError::noerror) {
        PSObject theProcs[4];
        // For one component the procedure may stand alone. An executable array is taken as the
        // procedure itself, a literal one as a list holding it.
        if (inCount == 1 && isProcedure(theValue)) {
            theProcs[0] = theValue;
        } else {
            if (!isArray(theValue)) return PSError::typecheck;
            if (theValue.mLen < inCount) return PSError::rangecheck;
            for (int i = 0; i < inCount; ++i) {
                MV_TRY(theValue.get(i, theProcs[i]));
            }
        }
        for (int i = 0; i < inCount; ++i) {
            // An element that is no procedure is passed over, and its component goes through
            // undecoded.
            if (!isProcedure(theProcs[i])) continue;
            procs[i] = makeRef<PSFunction, CachedCalcFunction>(ioContext, theProcs[i], &range[2 * i], kOpenRange);
            flags |= kProcs;
        }
    }
    if (inMatrix && inDict.dictGetByName(ioContext, inMatrix, theValue) == PSError::noerror) {
        MV_TRY(matrix.read(theValue, inCount == 1 ? 3 : 9));
        // An identity matrix gets no flag, so decode and encode skip it.
        if (!matrix.identity) flags |= kMatrix;
    }
    return PSError::noerror;
}

void CIEXform::clamp(double* io) const {
    if (!(flags & kClamp)) return;
    for (int i = 0; i < count; ++i) io[i] = clampTo(io[i], &range[2 * i]);
}

void CIEXform::runProcs(double* io) const {
    if (!(flags & kProcs)) return;
    for (int i = 0; i < count; ++i) {
        double theResult;
        // a procedure that fails leaves its component as it was
        if (procs[i] && procs[i]->eval(&io[i], &theResult) && std::isfinite(theResult)) io[i] = theResult;
    }
}

void CIEXform::decode(double* io) const {
    // On the way to XYZ the range bounds what goes into the procedures, and the matrix comes last.
    // Its results are not clamped here; the next step's decode does that to its own input.
    clamp(io);
    runProcs(io);
    if (flags & kMatrix) matrix.apply(io);
}

void CIEXform::encode(double* io) const {
    // The steps of decode in reverse: here the range bounds the final result.
    if (flags & kMatrix) matrix.apply(io);
    runProcs(io);
    clamp(io);
}

void CIEXform::markVM(PSContext& ioContext, int inMode) const {
    for (const Ref<PSFunction>& theProc : procs) {
        if (theProc) theProc->markVM(ioContext, inMode);
    }
}

// --- CIEColor -------------------------------------------------------------------------------------

CIEColor::CIEColor(PSContext& ioContext, ClrSpace inSpace, const PSObject& inDict)
    : ClrStage(&ioContext, ClrDef(inSpace), ClrDef(CS_CIE3, 3)), mDict(inDict) {
    // A constructor has no result to return, so the error stays in mError. Derived constructors
    // read their own keys only while it is noerror, and makeCIEColor gives up a stage that has
    // one.
    PSObject theValue;
    if (const PSError theError = inDict.dictGetByName(ioContext, "WhitePoint", theValue); theError != PSError::noerror) {
        ioContext.message("CIEColor WhitePoint does not exist");
        mError = theError;
        return;
    }
    // A white point with X or Z at or below 0, or Y other than positive, makes every later division
    // meaningless: refused as invalid.
    if (const PSError theError = readNumbers(theValue, 3, mWhite);
        theError != PSError::noerror || mWhite[0] <= 0 || mWhite[1] <= 0 || mWhite[2] <= 0) {
        ioContext.message("CIEColor WhitePoint is invalid");
        mError = theError != PSError::noerror ? theError : PSError::rangecheck;
        return;
    }
    // Unlike the white point, a missing or malformed black point is no error and counts as 0 0 0.
    if (inDict.dictGetByName(ioContext, "BlackPoint", theValue) != PSError::noerror ||
        readNumbers(theValue, 3, mBlack) != PSError::noerror)
        std::fill(mBlack, mBlack + 3, 0.0);
    if (inDict.dictGetByName(ioContext, "Gamma", theValue) == PSError::noerror) {
        // A plain number sets the first gamma only, the one the one-component spaces use. A
        // malformed array makes all three 1, and below a gamma that is not finite and positive
        // becomes 1 by itself.
        if (theValue.isNumber()) mGamma[0] = theValue.numberValue();
        else if (readNumbers(theValue, 3, mGamma) != PSError::noerror) std::fill(mGamma, mGamma + 3, 1.0);
        for (double& theGamma : mGamma) {
            if (!std::isfinite(theGamma) || theGamma <= 0) theGamma = 1;
        }
    }
    mError = mLMN.read(ioContext, inDict, 3, "RangeLMN", "DecodeLMN", "MatrixLMN");
}

void CIEColor::spanWhite() {
    PSObject theValue;
    if (mError != PSError::noerror || mDict.dictGetByName(*mCtx, "RangeLMN", theValue) == PSError::noerror) return;
    // Those who call this work out values scaled to the white point, and the LMN clamp must let
    // white itself through. A white of 0.95 1 1.09 gives upper bounds of 1, 1 and 1.09. A RangeLMN
    // in the dictionary is left as given.
    for (int i = 0; i < 3; ++i) mLMN.range[2 * i + 1] = std::max(1.0, mWhite[i]);
}

void CIEColor::markVM(PSContext& ioContext, int inMode) const {
    // Each class marks what it holds itself and calls its base for the rest, so a new member
    // holding a procedure or an array needs its own mark.
    mDict.mark(ioContext, inMode);
    mLMN.markVM(ioContext, inMode);
}

void CIEColor::initColor(ClrComp& outColour, const ClrBlend& inBlend) const {
    outColour.init(mInput, inBlend);
    // the initial colour is the one nearest to 0 within the ranges
    double theRanges[8];
    // theRanges has room for four pairs, which is why the count is capped. A range of 20 to 100
    // starts the colour at 20, one of -100 to 100 at 0.
    defaultRanges(8, std::min(mInput.ncomp(), 4), theRanges);
    for (int i = 0; i < std::min(mInput.ncomp(), 4); ++i) outColour.mComp[i] = clampTo(0, &theRanges[2 * i]);
}

void CIEColor::convert(const ClrComp& inColour, ClrComp& outColour) const {
    double theValues[4] = {0, 0, 0, 0};
    // The input is copied out before outColour is assigned, so both may be one object. Components
    // the space lacks stay 0.
    std::copy(inColour.mComp, inColour.mComp + std::min(mInput.ncomp(), 4), theValues);
    for (double& theValue : theValues) {
        if (!std::isfinite(theValue)) theValue = 0;
    }
    toXYZ(theValues);
    outColour = ClrComp(mOutput, inColour.mBlend, 0);
    std::copy(theValues, theValues + 3, outColour.mComp);
}

void CIEColor::convertLineD(ScanAlClrD& ioRow) const {
    const int theIn = std::min(mInput.ncomp(), 4);
    // Three planes are needed even for a one-component space, because X, Y and Z are written back
    // over the input. A row without them keeps its samples and its definition.
    if (!rowHasPlanes(ioRow, std::max(theIn, 3))) return;
    double theValues[4];
    for (int x = ioRow.mFirst; x <= ioRow.mLast; ++x) {
        for (int c = 0; c < theIn; ++c) theValues[c] = std::isfinite(ioRow.mPlane[c][x]) ? ioRow.mPlane[c][x] : 0;
        toXYZ(theValues);
        for (int c = 0; c < 3; ++c) ioRow.mPlane[c][x] = theValues[c];
    }
    // Set last: from here on the planes hold XYZ, and the next stage must read them so.
    ioRow.mDef = mOutput;
}

void CIEColor::convertLine16(ScanAlClr16& ioRow) const {
    const int theIn = std::min(mInput.ncomp(), 4);
    if (!rowHasPlanes(ioRow, std::max(theIn, 3))) return;
    double theRanges[8], theValues[4];
    // A 16-bit sample covers its component's whole range, not 0 to 1: with -100 to 100, sample 0
    // means -100 and 65535 means 100.
    defaultRanges(16, theIn, theRanges);
    for (int x = ioRow.mFirst; x <= ioRow.mLast; ++x) {
        for (int c = 0; c < theIn; ++c)
            theValues[c] = theRanges[2 * c] + ioRow.mPlane[c][x] / 65535.0 * (theRanges[2 * c + 1] - theRanges[2 * c]);
        toXYZ(theValues);
        for (int c = 0; c < 3; ++c)
            ioRow.mPlane[c][x] = static_cast<uint16_t>(std::clamp(theValues[c] * kXYZ16Unit, 0.0, 65535.0));
    }
    ioRow.mDef = mOutput;
}

// --- the spaces -----------------------------------------------------------------------------------

CIEBasedABC::CIEBasedABC(PSContext& ioContext, const PSObject& inDict) : CIEBasedABC(ioContext, CS_CIEBasedABC, inDict) {}

CIEBasedABC::CIEBasedABC(PSContext& ioContext, ClrSpace inSpace, const PSObject& inDict)
    : CIEColor(ioContext, inSpace, inDict) {
    if (mError == PSError::noerror) mError = mABC.read(ioContext, inDict, 3, "RangeABC", "DecodeABC", "MatrixABC");
}

void CIEBasedABC::markVM(PSContext& ioContext, int inMode) const {
    CIEColor::markVM(ioContext, inMode);
    mABC.markVM(ioContext, inMode);
}

void CIEBasedABC::toXYZ(double* io) const {
    // The first step turns A, B, C into L, M, N; the second clamps those to RangeLMN and goes on
    // to X, Y, Z.
    mABC.decode(io);
    mLMN.decode(io);
}

void CIEBasedABC::defaultRanges(int, int inCount, double* outPairs) const {
    for (int i = 0; i < inCount; ++i) {
        // The pairs must be those mABC clamps to, or 16-bit samples would be spread over another
        // range than decode accepts. Components past the third get 0 to 1.
        outPairs[2 * i] = i < 3 ? mABC.range[2 * i] : 0;
        outPairs[2 * i + 1] = i < 3 ? mABC.range[2 * i + 1] : 1;
    }
}

CIEBasedA::CIEBasedA(PSContext& ioContext, const PSObject& inDict) : CIEColor(ioContext, CS_CIEBasedA, inDict) {
    if (mError == PSError::noerror) mError = mA.read(ioContext, inDict, 1, "RangeA", "DecodeA", "MatrixA");
}

void CIEBasedA::markVM(PSContext& ioContext, int inMode) const {
    CIEColor::markVM(ioContext, inMode);
    mA.markVM(ioContext, inMode);
}

void CIEBasedA::toXYZ(double* io) const {
    // One value goes in and three come out, so the work is done in a local array. With gamma 1, no
    // DecodeA and a MatrixA of 0.9 1 1.1, an A of 0.5 becomes 0.45, 0.5, 0.55 before the LMN step.
    double theValues[3] = {gammaOf(io[0], mGamma[0]), 0, 0};
    mA.decode(theValues);
    if (mA.matrix.identity) theValues[1] = theValues[2] = theValues[0];  // MatrixA 1 1 1 spreads it too
    mLMN.decode(theValues);
    std::copy(theValues, theValues + 3, io);
}

void CIEBasedA::defaultRanges(int, int inCount, double* outPairs) const {
    for (int i = 0; i < inCount; ++i) {
        outPairs[2 * i] = i == 0 ? mA.range[0] : 0;
        outPairs[2 * i + 1] = i == 0 ? mA.range[1] : 1;
    }
}

CIEBasedDEFG::CIEBasedDEFG(PSContext& ioContext, const PSObject& inDict, int inCount)
    : CIEBasedABC(ioContext, inCount == 3 ? CS_CIEBasedDEF : CS_CIEBasedDEFG, inDict) {
    if (mError != PSError::noerror) return;
    const bool theDEF = inCount == 3;
    // The base has already read the ABC keys, which apply to what the table gives. This step has
    // no matrix, as the table takes its place.
    mError = mDEF.read(ioContext, inDict, inCount, theDEF ? "RangeDEF" : "RangeDEFG", theDEF ? "DecodeDEF" : "DecodeDEFG",
                       nullptr);
    PSObject theValue;
    if (mError == PSError::noerror &&
        inDict.dictGetByName(ioContext, theDEF ? "RangeHIJ" : "RangeHIJK", theValue) == PSError::noerror)
        mError = readNumbers(theValue, 2 * inCount, mHIJ);
    // Must follow mDEF.read, since the table's shape depends on mDEF.count.
    if (mError == PSError::noerror) mError = readTable(ioContext);
}

PSError CIEBasedDEFG::readTable(PSContext& ioContext) {
    const int theDims = mDEF.count;
    PSObject theTable;
    MV_TRY(mDict.dictGetByName(ioContext, "Table", theTable));
    if (!isArray(theTable)) return PSError::typecheck;
    // The array holds one size per dimension and then the entries: strings for three dimensions,
    // arrays of strings for four.
    if (theTable.mLen != theDims + 1) return PSError::rangecheck;
    int64_t theEntries = 1;
    for (int i = 0; i < theDims; ++i) {
        PSObject theSize;
        MV_TRY(theTable.get(i, theSize));
        if (!theSize.isInt()) return PSError::typecheck;
        if (theSize.intValue() < 2) return PSError::rangecheck;  // two entries at least to interpolate between
        if (theSize.intValue() > kMaxEntries) return PSError::limitcheck;
        mSize[i] = theSize.intValue();
        theEntries *= mSize[i];
        // Tested after each factor, so the product cannot grow far past the limit before it is
        // refused.
        if (theEntries > kMaxEntries) return PSError::limitcheck;
    }
    MV_TRY(theTable.get(theDims, mTable));
    // Every string must hold its entries: none is read past its end later either (entry checks again,
    // since the page may replace a string).
    const int64_t theStringBytes = int64_t{3} * mSize[theDims - 2] * mSize[theDims - 1];
    auto theCheckStrings = [&](const PSObject& inArray, int inCount) {
        if (!isArray(inArray)) return PSError::typecheck;
        if (inArray.mLen < inCount) return PSError::rangecheck;
        for (int i = 0; i < inCount; ++i) {
            PSObject theString;
            MV_TRY(inArray.get(i, theString));
            if (theString.type() != OT_STRING) return PSError::typecheck;
            if (theString.mLen < theStringBytes) return PSError::rangecheck;
        }
        return PSError::noerror;
    };
    if (theDims == 3) return theCheckStrings(mTable, mSize[0]);
    if (!isArray(mTable)) return PSError::typecheck;
    if (mTable.mLen < mSize[0]) return PSError::rangecheck;
    for (int h = 0; h < mSize[0]; ++h) {
        PSObject theRow;
        MV_TRY(mTable.get(h, theRow));
        MV_TRY(theCheckStrings(theRow, mSize[1]));
    }
    return PSError::noerror;
}

const uint8_t* CIEBasedDEFG::entry(const int* inIndex) const {
    PSObject theString = mTable;
    int theNext = 0;
    // With four dimensions the first index picks an array of strings. theNext counts the indices
    // used, so the two left over address the string in both cases.
    if (mDEF.count == 4) {
        if (theString.get(inIndex[theNext++], theString) != PSError::noerror) return nullptr;
    }
    if (!isArray(theString) || theString.get(inIndex[theNext++], theString) != PSError::noerror ||
        theString.type() != OT_STRING)
        return nullptr;
    // With sizes 9 9 9, index 2 3 4 is string 2 at byte 3 * (3 * 9 + 4) = 93.
    const int64_t theOffset = int64_t{3} * (int64_t{inIndex[theNext]} * mSize[theNext + 1] + inIndex[theNext + 1]);
    if (theOffset + 3 > theString.mLen) return nullptr;
    return theString.mValue.bytes + theOffset;
}

void CIEBasedDEFG::toXYZ(double* io) const {
    const int theDims = mDEF.count;
    for (int i = 0; i < theDims; ++i) io[i] = gammaOf(io[i], i < 3 ? mGamma[i] : 1);
    mDEF.decode(io);
    // Each value on its table dimension (0..N-1); the entries around it interpolated.
    int theLow[4];
    double theFraction[4];
    for (int i = 0; i < theDims; ++i) {
        const double* thePair = &mHIJ[2 * i];
        const double theWidth = thePair[1] - thePair[0];
        // A value of 0.3 in a range of 0 to 1 with nine entries lies at 2.4: entry 2, fraction
        // 0.4. A range of no width gives position 0 instead of a division by zero.
        double thePosition = theWidth != 0 ? (io[i] - thePair[0]) / theWidth * (mSize[i] - 1) : 0;
        thePosition = std::clamp(std::isfinite(thePosition) ? thePosition : 0.0, 0.0, double(mSize[i] - 1));
        theLow[i] = std::min(static_cast<int>(thePosition), mSize[i] - 1);
        theFraction[i] = thePosition - theLow[i];
    }
    double theABC[3] = {0, 0, 0};
    // Each bit of theCorner chooses the lower or upper neighbour on one dimension: 8 corners for
    // three, 16 for four. The weights are products of the fractions and add up to 1.
    for (int theCorner = 0; theCorner < (1 << theDims); ++theCorner) {
        double theWeight = 1;
        int theIndex[4];
        for (int i = 0; i < theDims; ++i) {
            const bool theUp = theCorner >> i & 1;
            theIndex[i] = std::min(theLow[i] + (theUp ? 1 : 0), mSize[i] - 1);
            theWeight *= theUp ? theFraction[i] : 1 - theFraction[i];
        }
        // On the last entry of a dimension the fraction is 0, so its upper corners, whose index is
        // held at the end, drop out here.
        if (theWeight == 0) continue;
        const uint8_t* theEntry = entry(theIndex);
        // An entry that cannot be read adds nothing, as if its bytes were 0.
        for (int c = 0; theEntry && c < 3; ++c) theABC[c] += theWeight * theEntry[c];
    }
    // The bytes 0 to 255 cover RangeABC, and the result goes through the plain ABC path.
    for (int c = 0; c < 3; ++c)
        io[c] = mABC.range[2 * c] + theABC[c] / 255.0 * (mABC.range[2 * c + 1] - mABC.range[2 * c]);
    CIEBasedABC::toXYZ(io);
}

void CIEBasedDEFG::markVM(PSContext& ioContext, int inMode) const {
    CIEBasedABC::markVM(ioContext, inMode);
    mDEF.markVM(ioContext, inMode);
    mTable.mark(ioContext, inMode);
}

void CIEBasedDEFG::defaultRanges(int, int inCount, double* outPairs) const {
    for (int i = 0; i < inCount; ++i) {
        outPairs[2 * i] = i < mDEF.count ? mDEF.range[2 * i] : 0;
        outPairs[2 * i + 1] = i < mDEF.count ? mDEF.range[2 * i + 1] : 1;
    }
}

CIECalGray::CIECalGray(PSContext& ioContext, const PSObject& inDict) : CIEColor(ioContext, CS_CalGray, inDict) {
    spanWhite();
}

void CIECalGray::toXYZ(double* io) const {
    // With gamma 2 and a white of 0.95 1 1.09, a gray of 0.5 becomes 0.25 and gives 0.2375, 0.25,
    // 0.2725.
    const double x = gammaOf(unitClamp(io[0]), mGamma[0]);
    io[0] = x * mWhite[0];
    io[1] = x * mWhite[1];
    io[2] = x * mWhite[2];
    mLMN.decode(io);
}

CIECalRGB::CIECalRGB(PSContext& ioContext, const PSObject& inDict) : CIEColor(ioContext, CS_CalRGB, inDict) {
    PSObject theValue;
    if (mError == PSError::noerror && inDict.dictGetByName(ioContext, "Matrix", theValue) == PSError::noerror)
        mError = mMatrix.read(theValue, 9);
    spanWhite();
}

void CIECalRGB::toXYZ(double* io) const {
    // Gamma is applied before the matrix, which mixes linear amounts: its columns are the X, Y, Z
    // of full red, green and blue.
    for (int i = 0; i < 3; ++i) io[i] = gammaOf(unitClamp(io[i]), mGamma[i]);
    mMatrix.apply(io);
    mLMN.decode(io);
}

CIELab::CIELab(PSContext& ioContext, const PSObject& inDict) : CIEColor(ioContext, CS_Lab, inDict) {
    PSObject theValue;
    if (mError == PSError::noerror && inDict.dictGetByName(ioContext, "Range", theValue) == PSError::noerror)
        mError = readNumbers(theValue, 4, mAB);
    spanWhite();
}

void CIELab::toXYZ(double* io) const {
    const double L = std::clamp(io[0], 0.0, 100.0), a = clampTo(io[1], &mAB[0]), b = clampTo(io[2], &mAB[2]);
    const double fy = (L + 16) / 116, fx = fy + a / 500, fz = fy - b / 200;
    // The cube and the straight line meet at 6/29. L 100 with a and b 0 gives fy = 1 and so the
    // white point; L 0 gives fy = 4/29 and so 0.
    auto g = [](double t) { return t >= 6.0 / 29 ? t * t * t : (t - 4.0 / 29) * 108.0 / 841; };
    io[0] = mWhite[0] * g(fx);
    io[1] = mWhite[1] * g(fy);
    io[2] = mWhite[2] * g(fz);
    mLMN.decode(io);
}

void CIELab::defaultRanges(int, int inCount, double* outPairs) const {
    // L has the fixed range 0 to 100; a and b use the pairs that toXYZ clamps to.
    const double thePairs[6] = {0, 100, mAB[0], mAB[1], mAB[2], mAB[3]};
    for (int i = 0; i < inCount; ++i) {
        outPairs[2 * i] = i < 3 ? thePairs[2 * i] : 0;
        outPairs[2 * i + 1] = i < 3 ? thePairs[2 * i + 1] : 1;
    }
}

// --- ClrConvert -----------------------------------------------------------------------------------

ClrConvert::ClrConvert(PSContext* inCtx, const double* inWhite)
    : ClrStage(inCtx, ClrDef(CS_CIE3, 3), ClrDef(CS_Lab, 3)), mWhite{inWhite[0], inWhite[1], inWhite[2]} {}

void ClrConvert::toLab(double* io) const {
    // Black gets the formula's own answer, L 0 with a and b 0 (stored as 0.5), without its
    // rounding.
    if (io[0] == 0 && io[1] == 0 && io[2] == 0) {
        io[1] = io[2] = 0.5;
        return;
    }
    auto f = [](double t) { return t > 0.008856 ? std::cbrt(t) : 7.787037037037037 * t + 16.0 / 116; };
    const double fx = f(io[0] / mWhite[0]), fy = f(io[1] / mWhite[1]), fz = f(io[2] / mWhite[2]);
    // The results are stored as fractions: L over 100, a and b moved up by 128 over 256. White
    // comes out as 1, 0.5, 0.5.
    io[0] = unitClamp((116 * fy - 16) / 100);
    io[1] = unitClamp((500 * (fx - fy) + 128) / 256);
    io[2] = unitClamp((200 * (fy - fz) + 128) / 256);
}

void ClrConvert::convert(const ClrComp& inColour, ClrComp& outColour) const {
    double theValues[3] = {inColour.mComp[0], inColour.mComp[1], inColour.mComp[2]};
    toLab(theValues);
    outColour = ClrComp(mOutput, inColour.mBlend, 0);
    std::copy(theValues, theValues + 3, outColour.mComp);
}

void ClrConvert::convertLineD(ScanAlClrD& ioRow) const {
    if (!rowHasPlanes(ioRow, 3)) return;
    for (int x = ioRow.mFirst; x <= ioRow.mLast; ++x) {
        double theValues[3] = {ioRow.mPlane[0][x], ioRow.mPlane[1][x], ioRow.mPlane[2][x]};
        toLab(theValues);
        for (int c = 0; c < 3; ++c) ioRow.mPlane[c][x] = theValues[c];
    }
    ioRow.mDef = mOutput;
}

void ClrConvert::convertLine16(ScanAlClr16& ioRow) const {
    if (!rowHasPlanes(ioRow, 3)) return;
    for (int x = ioRow.mFirst; x <= ioRow.mLast; ++x) {
        double theValues[3];
        for (int c = 0; c < 3; ++c) theValues[c] = ioRow.mPlane[c][x] / kXYZ16Unit;
        toLab(theValues);
        // toLab keeps its results within 0 to 1, so the product fits without a clamp. The cast
        // drops the fraction: 0.5 becomes 32767.
        for (int c = 0; c < 3; ++c) ioRow.mPlane[c][x] = static_cast<uint16_t>(theValues[c] * 65535);
    }
    ioRow.mDef = mOutput;
}

// --- construction ---------------------------------------------------------------------------------

Ref<ClrStage> makeCIEColor(PSContext& ioContext, ClrSpace inSpace, const PSObject& inOperand, PSError& outError) {
    outError = PSError::noerror;
    PSObject theDict;
    if (!isArray(inOperand) || inOperand.mLen < 2) {
        outError = isArray(inOperand) ? PSError::rangecheck : PSError::typecheck;  // a name alone has no dictionary
        return nullptr;
    }
    if (const PSError theError = inOperand.get(1, theDict); theError != PSError::noerror) {
        outError = theError;
        return nullptr;
    }
    if (theDict.type() != OT_DICT) {
        outError = PSError::typecheck;
        return nullptr;
    }
    Ref<ClrStage> theStage;
    switch (inSpace) {
    case CS_CIEBasedABC: theStage = makeRef<ClrStage, CIEBasedABC>(ioContext, theDict); break;
    case CS_CIEBasedA: theStage = makeRef<ClrStage, CIEBasedA>(ioContext, theDict); break;
    case CS_CIEBasedDEF: theStage = makeRef<ClrStage, CIEBasedDEFG>(ioContext, theDict, 3); break;
    case CS_CIEBasedDEFG: theStage = makeRef<ClrStage, CIEBasedDEFG>(ioContext, theDict, 4); break;
    case CS_CalGray: theStage = makeRef<ClrStage, CIECalGray>(ioContext, theDict); break;
    case CS_CalRGB: theStage = makeRef<ClrStage, CIECalRGB>(ioContext, theDict); break;
    case CS_Lab: theStage = makeRef<ClrStage, CIELab>(ioContext, theDict); break;
    default: outError = PSError::undefined; return nullptr;
    }
    // The constructor's error can be seen only now. Resetting the sole holder deletes the stage,
    // so the caller gets either a usable stage or null with outError set.
    if (theStage->error() != PSError::noerror) {
        outError = theStage->error();
        theStage.reset();
    }
    return theStage;
}

void labToUnit(const double* inLab, double* outUnit) {
    // The same scale as ClrConvert::toLab, but without its clamp: 50, 0, -128 becomes 0.5, 0.5, 0,
    // and an a above 128 passes 1.
    outUnit[0] = inLab[0] * 0.01;
    outUnit[1] = (inLab[1] + 128) / 256;
    outUnit[2] = (inLab[2] + 128) / 256;
}
