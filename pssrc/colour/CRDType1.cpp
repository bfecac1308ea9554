/*
 * Turns XYZ colours into device components by the rules of a colour rendering dictionary. The
 * constructor reads and checks the dictionary once and leaves a failure in the stage's error,
 * which makeRendering looks at before it hands the stage out. Such a stage does no white point
 * adaptation yet: bindXYZOutput asks bound for a copy that knows the source's points and has a
 * result cache, and puts that copy in the chain. Single colours and rows in both depths then go
 * through render, which runs PQR adaptation, LMN and ABC encoding and the table in that order.
 */
#include "pssrc/colour/CRDType1.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "pssrc/colour/ClrChain.h"
#include "pssrc/colour/CMSColor.h"
#include "pssrc/colour/DevClrConvert.h"
#include "pssrc/core/Interpreter.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/pixel/ScanAl16.h"
#include "pssrc/pixel/ScanAlD.h"

namespace {

bool isArray(const PSObject& inObject) {
    return inObject.type() == OT_ARRAY || inObject.type() == OT_PACKEDARRAY;
}

// The executable attribute is what separates { ... } from [ ... ]; a literal array is refused
// wherever a procedure is expected.
bool isProcedure(const PSObject& inObject) { return isArray(inObject) && inObject.isExec(); }

// Three numbers of an array; false for anything else.
bool readPoint(const PSObject& inArray, double* outValues) {
    // The length must be exactly 3. A failure at a later element leaves the earlier ones already
    // written to outValues, so callers must not use the values after false.
    if (!isArray(inArray) || inArray.mLen != 3) return false;
    for (int i = 0; i < 3; ++i) {
        PSObject theValue;
        if (inArray.get(i, theValue) != PSError::noerror || !theValue.isNumber() ||
            !std::isfinite(theValue.numberValue()))
            return false;
        outValues[i] = theValue.numberValue();
    }
    return true;
}

}  // namespace

// One bit in filled per cell tells whether values holds a result there, so any number can be
// cached without a reserved marker. The 4096 cells of a component take 64 words of 64 bits.
struct CRDType1::PQRCache {
    static constexpr int kCells = 4096;
    double values[3][kCells];
    uint64_t filled[3][kCells / 64] = {};
};

// Checks the string again on each lookup, since the strings stay ordinary PostScript objects after
// readTable measured them. With 3 outputs and size[2] = 4, entry B = 2, C = 1 starts at 3 * (2 * 4
// + 1) = 27 and needs a string of at least 30 bytes.
const uint8_t* RenderTable::entry(int inA, int inB, int inC) const {
    PSObject theString;
    if (strings.get(inA, theString) != PSError::noerror || theString.type() != OT_STRING) return nullptr;
    const int64_t theOffset = int64_t{outputs} * (int64_t{inB} * size[2] + inC);
    if (theOffset + outputs > theString.mLen) return nullptr;
    return theString.mValue.bytes + theOffset;
}

// The output starts as DeviceRGB, which holds for a dictionary without a table; readTable replaces
// it by the table's own space. Each failure returns at once with mError set, so the members after
// that point keep their defaults and the stage must not be used.
CRDType1::CRDType1(PSContext& ioContext, const PSObject& inDict)
    : ClrStage(&ioContext, ClrDef(CS_CIE3, 3), ClrDef(CS_DeviceRGB)), mDict(inDict) {
    mError = mABC.read(ioContext, inDict, 3, "RangeABC", "EncodeABC", "MatrixABC");
    if (mError == PSError::noerror) mError = mLMN.read(ioContext, inDict, 3, "RangeLMN", "EncodeLMN", "MatrixLMN");
    if (mError != PSError::noerror) return;
    PSObject theValue;
    if (inDict.dictGetByName(ioContext, "MatrixPQR", theValue) == PSError::noerror) {
        if ((mError = mPQR.read(theValue, 9)) != PSError::noerror) return;
    }
    // render goes to PQR and comes back, so a matrix without an inverse cannot be used. Inverting
    // here does the work once instead of per colour.
    if (!mPQR.inverse(mPQRInverse)) {
        ioContext.message("CRDType1: matrixPQR is not unique");
        mError = PSError::undefinedresult;
        return;
    }
    // A malformed RangePQR is no error: the default 0 to 1 intervals stay. The numbers are
    // gathered apart and copied only when all six are good, so the range is never half replaced.
    if (inDict.dictGetByName(ioContext, "RangePQR", theValue) == PSError::noerror && isArray(theValue) &&
        theValue.mLen == 6) {
        double thePairs[6];
        bool theGood = true;
        for (int i = 0; theGood && i < 6; ++i) {
            PSObject theNumber;
            theGood = theValue.get(i, theNumber) == PSError::noerror && theNumber.isNumber() &&
                      std::isfinite(theNumber.numberValue());
            if (theGood) thePairs[i] = theNumber.numberValue();
        }
        if (theGood) std::copy(thePairs, thePairs + 6, mRangePQR);
    }
    // The key has to exist, but a value that is not three procedures is tolerated: kHasPQR stays
    // clear and render leaves out the adaptation.
    if (inDict.dictGetByName(ioContext, "TransformPQR", theValue) != PSError::noerror) {
        ioContext.message("CRDType1 transformPQR does not exist");
        mError = PSError::undefined;
        return;
    }
    if (isArray(theValue) && theValue.mLen == 3) {
        PSObject theProcs[3];
        bool theGood = true;
        for (int i = 0; theGood && i < 3; ++i) theGood = theValue.get(i, theProcs[i]) == PSError::noerror && isProcedure(theProcs[i]);
        if (theGood) {
            std::copy(theProcs, theProcs + 3, mTransformPQR);
            mFlags |= kHasPQR;
        }
    }
    if (const PSError theError = inDict.dictGetByName(ioContext, "WhitePoint", theValue); theError != PSError::noerror) {
        ioContext.message("CRDType1 WhitePoint does not exist");
        mError = theError;
        return;
    }
    // A white component of zero or less is refused along with a malformed array; unlike the black
    // point, white has no fallback.
    if (!readPoint(theValue, mWhite) || mWhite[0] <= 0 || mWhite[1] <= 0 || mWhite[2] <= 0) {
        ioContext.message("CRDType1 WhitePoint is invalid");
        mError = PSError::rangecheck;
        return;
    }
    // A missing or bad black point counts as 0 0 0. The fill also clears what readPoint may have
    // written before it met a bad element.
    if (inDict.dictGetByName(ioContext, "BlackPoint", theValue) != PSError::noerror || !readPoint(theValue, mBlack))
        std::fill(mBlack, mBlack + 3, 0.0);
    if (inDict.dictGetByName(ioContext, "RenderTable", theValue) == PSError::noerror)
        mError = readTable(ioContext, theValue);
}

// For bound only. mPoints, mCache and mRunningPQR are left at their defaults, because cached
// results hold only for the points they were computed with. The table is shared by reference, not
// duplicated.
CRDType1::CRDType1(const CRDType1& inOther)
    : ClrStage(inOther),
      mDict(inOther.mDict),
      mLMN(inOther.mLMN),
      mABC(inOther.mABC),
      mPQR(inOther.mPQR),
      mPQRInverse(inOther.mPQRInverse),
      mFlags(inOther.mFlags),
      mTable(inOther.mTable) {
    std::copy(inOther.mRangePQR, inOther.mRangePQR + 6, mRangePQR);
    std::copy(inOther.mTransformPQR, inOther.mTransformPQR + 3, mTransformPQR);
    std::copy(inOther.mWhite, inOther.mWhite + 3, mWhite);
    std::copy(inOther.mBlack, inOther.mBlack + 3, mBlack);
}

// Reads [NA NB NC strings m T1 ... Tm]. The table is built apart and reaches mTable only after
// every check has passed, so an error leaves the stage without a table.
PSError CRDType1::readTable(PSContext&, const PSObject& inArray) {
    if (!isArray(inArray)) return PSError::typecheck;
    if (inArray.mLen < 5) return PSError::rangecheck;
    const auto theTable = makeRef<RenderTable>();
    PSObject theValue;
    int64_t theEntries = 1;
    for (int i = 0; i < 3; ++i) {
        MV_TRY(inArray.get(i, theValue));
        if (!theValue.isInt()) return PSError::typecheck;
        if (theValue.intValue() < 1) return PSError::rangecheck;
        // Each size is limited before it is multiplied in, which keeps the 64-bit product from
        // overflowing: it is at most 2^24 * 2^24 = 2^48 when tested. Sizes 4096, 4096, 1 just fit;
        // 4096, 4096, 2 give limitcheck.
        if (theValue.intValue() > RenderTable::kMaxEntries) return PSError::limitcheck;
        theTable->size[i] = theValue.intValue();
        theEntries *= theTable->size[i];
        if (theEntries > RenderTable::kMaxEntries) return PSError::limitcheck;
    }
    // The output count comes before the strings at index 3, since both the length of the array and
    // the bytes per string depend on it. With m = 4 the array needs 9 elements.
    MV_TRY(inArray.get(4, theValue));
    if (!theValue.isInt()) return PSError::typecheck;
    if (theValue.intValue() != 1 && theValue.intValue() != 3 && theValue.intValue() != 4) return PSError::rangecheck;
    theTable->outputs = theValue.intValue();
    if (inArray.mLen < 5 + theTable->outputs) return PSError::rangecheck;
    MV_TRY(inArray.get(3, theTable->strings));
    if (!isArray(theTable->strings)) return PSError::typecheck;
    if (theTable->strings.mLen < theTable->size[0]) return PSError::rangecheck;
    // Bytes each string must hold: 3 outputs with NB = NC = 5 need 75. Longer strings are accepted
    // and their tail is not read.
    const int64_t theBytes = int64_t{theTable->outputs} * theTable->size[1] * theTable->size[2];
    for (int a = 0; a < theTable->size[0]; ++a) {
        MV_TRY(theTable->strings.get(a, theValue));
        if (theValue.type() != OT_STRING) return PSError::typecheck;
        if (theValue.mLen < theBytes) return PSError::rangecheck;
    }
    static constexpr double kUnit[2] = {0, 1};
    for (int i = 0; i < theTable->outputs; ++i) {
        MV_TRY(inArray.get(5 + i, theValue));
        if (!isProcedure(theValue)) return PSError::typecheck;
        // An empty procedure would return its operand, so none is stored and render keeps the
        // interpolated value without a call.
        if (theValue.mLen > 0)
            theTable->procs[i] = makeRef<PSFunction, CachedCalcFunction>(*mCtx, theValue, kUnit, kUnit);
    }
    // Table and output space change together: the convert methods take their component count from
    // mOutput, while render writes as many as the table has.
    mTable = theTable;
    mOutput = ClrDef(ClrDef::devClrType(theTable->outputs));
    return PSError::noerror;
}

// Works on a copy, so the installed stage can be bound to several sources at once.
Ref<CRDType1> CRDType1::bound(const double* inWhite, const double* inBlack) const {
    const Ref<CRDType1> theCopy(new CRDType1(*this));
    theCopy->mFlags |= kBound;
    // Exact comparison. With equal points render skips the PQR step, so the copy needs neither
    // points nor cache.
    if (std::equal(inWhite, inWhite + 3, mWhite) && std::equal(inBlack, inBlack + 3, mBlack)) {
        theCopy->mFlags |= kSamePoints;
        return theCopy;
    }
    // In the order in which TransformPQR gets them as operands. Each point is stored twice, and
    // the second half is turned into PQR in place.
    const double* thePoints[4] = {inWhite, inBlack, mWhite, mBlack};
    for (int i = 0; i < 4; ++i) {
        double* thePoint = theCopy->mPoints[i];
        std::copy(thePoints[i], thePoints[i] + 3, thePoint);
        std::copy(thePoints[i], thePoints[i] + 3, thePoint + 3);
        mPQR.apply(thePoint + 3);
    }
    theCopy->mCache = std::make_unique<PQRCache>();
    return theCopy;
}

// Looks the clamped value up in the cache and runs the procedure only for a cell not yet filled.
// The first value to reach a cell decides the result for all later values in it.
double CRDType1::transformPQR(int inIndex, double inValue) const {
    const double* thePair = &mRangePQR[2 * inIndex];
    // A pair given high to low is put in order, as std::clamp requires.
    const double theLow = std::min(thePair[0], thePair[1]), theHigh = std::max(thePair[0], thePair[1]);
    const double theValue = std::clamp(inValue, theLow, theHigh);
    const double theWidth = theHigh - theLow;
    // Over a range of 0 to 1, the value 0.5 gives 0.5 * 4095 = 2047.5, cell 2047, kept as bit 63
    // of word 31. A range without width has the single cell 0, which avoids dividing by zero.
    const int theCell = theWidth > 0 ? std::clamp(static_cast<int>((theValue - theLow) / theWidth * (PQRCache::kCells - 1)),
                                                  0, PQRCache::kCells - 1)
                                     : 0;
    uint64_t& theBits = mCache->filled[inIndex][theCell / 64];
    if (theBits >> (theCell % 64) & 1) return mCache->values[inIndex][theCell];
    // a procedure that reaches itself through a colour conversion gets its component unchanged
    if (mRunningPQR) return theValue;
    mRunningPQR = true;
    // Clears the flag on every way out, an exception included; a flag left set would turn off
    // adaptation for values not yet cached.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } theReset{mRunningPQR};
    // v Ws Bs Wd Bd TransformPQR: the four points as new arrays of X Y Z P Q R
    ObjStack& theStack = mCtx->operands();
    // The depth before the call marks which operands belong to this call, both for finding a
    // result and for cleaning up.
    const int32_t theBase = theStack.depth();
    double theResult = theValue;
    bool theGood = theStack.pushReal(theValue);
    for (int i = 0; theGood && i < 4; ++i) {
        PSObject theArray;
        theGood = PSObject::newArray(*mCtx, 6, theArray) == PSError::noerror;
        for (int k = 0; theGood && k < 6; ++k) theGood = theArray.put(*mCtx, k, PSObject::makeReal(mPoints[i][k])) == PSError::noerror;
        theGood = theGood && theStack.push(theArray);
    }
    // Only a finite number left above the starting depth counts as a result. Otherwise the clamped
    // input stands in, so a failing procedure means no adaptation for this component rather than
    // an error.
    if (theGood && mCtx->interpreter().execute(mTransformPQR[inIndex]) && theStack.depth() > theBase &&
        theStack.top(0).isNumber() && std::isfinite(theStack.top(0).numberValue()))
        theResult = theStack.top(0).numberValue();
    // Removes the result and whatever else was left above the base, also after a push that failed
    // halfway, so a conversion adds nothing to the program's operand stack.
    if (theStack.depth() > theBase) theStack.pop(theStack.depth() - theBase);
    // Fallback values are cached as well, so a failing procedure is not run again for the same
    // cell.
    mCache->values[inIndex][theCell] = theResult;
    theBits |= uint64_t{1} << (theCell % 64);
    return theResult;
}

void CRDType1::render(double* io) const {
    // mCache exists only in a copy bound to differing points; an unbound stage goes straight to
    // the encoding.
    if (!(mFlags & kSamePoints) && (mFlags & kHasPQR) && mCache) {
        mPQR.apply(io);
        for (int i = 0; i < 3; ++i) io[i] = transformPQR(i, io[i]);
        mPQRInverse.apply(io);
    }
    mLMN.encode(io);
    mABC.encode(io);
    // Without a table the ABC values are themselves the RGB result, not yet clamped; the callers
    // do that.
    if (!mTable) return;
    // Each value on its table dimension over its RangeABC interval; the entries around it interpolated.
    const RenderTable& theTable = *mTable;
    int theLow[3];
    double theFraction[3];
    for (int i = 0; i < 3; ++i) {
        // For a range of 0 to 1 and size 5, the value 0.6 lies at 0.6 * 4 = 2.4: lower entry 2,
        // fraction 0.4. A range without width or a position that is not finite falls to entry 0.
        const double theWidth = mABC.range[2 * i + 1] - mABC.range[2 * i];
        double thePosition = theWidth != 0 ? (io[i] - mABC.range[2 * i]) / theWidth * (theTable.size[i] - 1) : 0;
        thePosition = std::clamp(std::isfinite(thePosition) ? thePosition : 0.0, 0.0, double(theTable.size[i] - 1));
        theLow[i] = static_cast<int>(thePosition);
        theFraction[i] = thePosition - theLow[i];
    }
    double theOut[4] = {0, 0, 0, 0};
    // Bit i of the corner number picks the upper neighbour on dimension i, so corner 5 is up,
    // down, up. The eight weights add up to 1.
    for (int theCorner = 0; theCorner < 8; ++theCorner) {
        double theWeight = 1;
        int theIndex[3];
        for (int i = 0; i < 3; ++i) {
            const bool theUp = theCorner >> i & 1;
            theIndex[i] = std::min(theLow[i] + (theUp ? 1 : 0), theTable.size[i] - 1);
            theWeight *= theUp ? theFraction[i] : 1 - theFraction[i];
        }
        // Saves the lookup for corners that add nothing; a colour exactly on a grid point reads
        // one entry.
        if (theWeight == 0) continue;
        const uint8_t* theEntry = theTable.entry(theIndex[0], theIndex[1], theIndex[2]);
        for (int c = 0; theEntry && c < theTable.outputs; ++c) theOut[c] += theWeight * theEntry[c];
    }
    for (int c = 0; c < theTable.outputs; ++c) {
        // Table bytes become 0 to 1 before the output procedure sees them. If its evaluation
        // fails, the interpolated value is kept.
        double theValue = theOut[c] / 255, theResult;
        if (theTable.procs[c] && theTable.procs[c]->eval(&theValue, &theResult)) theValue = theResult;
        io[c] = unitClamp(theValue);
    }
}

void CRDType1::convert(const ClrComp& inColour, ClrComp& outColour) const {
    // Four places although XYZ has three: render writes a fourth component for a CMYK table.
    double theValues[4] = {inColour.mComp[0], inColour.mComp[1], inColour.mComp[2], 0};
    for (double& theValue : theValues) {
        if (!std::isfinite(theValue)) theValue = 0;
    }
    render(theValues);
    outColour = ClrComp(mOutput, inColour.mBlend, 0);
    for (int c = 0; c < mOutput.ncomp(); ++c) outColour.mComp[c] = unitClamp(theValues[c]);
    outColour.mMask1 = outColour.mMask2 = mOutput.mMask;
}

void CRDType1::convertLineD(ScanAlClrD& ioRow) const {
    // The row is converted in place, so it needs planes for the three inputs even with gray
    // output, and a fourth for CMYK. A row that lacks them is left as it was.
    if (!rowHasPlanes(ioRow, std::max(3, mOutput.ncomp()))) return;
    for (int x = ioRow.mFirst; x <= ioRow.mLast; ++x) {
        // All three inputs are copied out before any output is written, because the same planes
        // take the result.
        double theValues[4] = {ioRow.mPlane[0][x], ioRow.mPlane[1][x], ioRow.mPlane[2][x], 0};
        render(theValues);
        for (int c = 0; c < mOutput.ncomp(); ++c) ioRow.mPlane[c][x] = unitClamp(theValues[c]);
    }
    // Relabels the row for the next stage, which would otherwise still see XYZ.
    ioRow.mDef = mOutput;
}

void CRDType1::convertLine16(ScanAlClr16& ioRow) const {
    if (!rowHasPlanes(ioRow, std::max(3, mOutput.ncomp()))) return;
    for (int x = ioRow.mFirst; x <= ioRow.mLast; ++x) {
        // Input and output scales differ: XYZ is divided by kXYZ16Unit, device values fill 0 to
        // 65535 and are truncated, so 0.5 becomes 32767.
        double theValues[4] = {ioRow.mPlane[0][x] / kXYZ16Unit, ioRow.mPlane[1][x] / kXYZ16Unit,
                               ioRow.mPlane[2][x] / kXYZ16Unit, 0};
        render(theValues);
        for (int c = 0; c < mOutput.ncomp(); ++c) ioRow.mPlane[c][x] = static_cast<uint16_t>(unitClamp(theValues[c]) * 65535);
    }
    ioRow.mDef = mOutput;
}

// Passes the mark on to each PostScript object the stage reaches. Output procedures are marked
// through their function, and null ones, from empty procedures or unused outputs, are skipped.
void CRDType1::markVM(PSContext& ioContext, int inMode) const {
    mDict.mark(ioContext, inMode);
    mLMN.markVM(ioContext, inMode);
    mABC.markVM(ioContext, inMode);
    for (const PSObject& theProc : mTransformPQR) theProc.mark(ioContext, inMode);
    if (mTable) {
        mTable->strings.mark(ioContext, inMode);
        for (const Ref<PSFunction>& theProc : mTable->procs) {
            if (theProc) theProc->markVM(ioContext, inMode);
        }
    }
}

int renderingIntentOf(const PSObject& inName) {
    char theText[64] = "";
    if (inName.type() == OT_NAME) inName.getNameText(theText, sizeof theText);
    else if (inName.type() == OT_STRING) inName.getCString(theText, sizeof theText);
    else return 5;
    // The position in the list is the intent number returned, so the order matters. Names must
    // match in full and in case.
    static const char* const kIntents[] = {"Perceptual", "RelativeColorimetric", "Saturation", "AbsoluteColorimetric"};
    for (int i = 0; i < 4; ++i) {
        if (std::strcmp(theText, kIntents[i]) == 0) return i;
    }
    return 5;
}

// True means the type is known, not that the dictionary was good: a caller must look at outError
// too. The outputs are reset first, so they hold defaults for a refused type as well.
bool makeRendering(PSContext& ioContext, const PSObject& inDict, Ref<ClrStage>& outStage, int& outIntent,
                   PSError& outError) {
    outStage.reset();
    outIntent = -1;
    outError = PSError::noerror;
    PSObject theValue;
    int theType = 1;
    // A real type is truncated, so 1.9 counts as 1. The magnitude is tested before the cast
    // because converting a double outside int's range is undefined; such values become 0 and are
    // refused.
    if (inDict.dictGetByName(ioContext, "ColorRenderingType", theValue) == PSError::noerror && theValue.isNumber())
        theType = std::isfinite(theValue.numberValue()) && std::fabs(theValue.numberValue()) < 1e9
                      ? static_cast<int>(std::trunc(theValue.numberValue()))
                      : 0;
    if (theType == 5) {
        if (inDict.dictGetByName(ioContext, "RenderingIntent", theValue) == PSError::noerror) {
            const int theIntent = renderingIntentOf(theValue);
            if (theIntent <= 3) outIntent = theIntent;
        }
        return true;
    }
    if (theType != 1) return false;
    // The constructor reports through error(), so a faulty stage is dropped here and outStage
    // stays null.
    const auto theStage = makeRef<ClrStage, CRDType1>(ioContext, inDict);
    outError = theStage->error();
    if (outError == PSError::noerror) outStage = theStage;
    return true;
}

PSError bindXYZOutput(PSContext& ioContext, ClrChain& ioChain, const ClrStage* inRendering, ClrDef inTarget,
                      int inIntent) {
    // Only a CIE space brings the white and black points that rendering needs; other chains are
    // left alone and count as success.
    const auto* theSource = dynamic_cast<const CIEColor*>(ioChain.stage(ClrStage::kCIEPlace));
    if (!theSource) return PSError::noerror;
    PSError theError = PSError::noerror;
    Ref<ClrStage> theOutput;
    // The cast also gives null for a null inRendering, which selects the colour-management output.
    if (const auto* theCRD = dynamic_cast<const CRDType1*>(inRendering))
        theOutput = Ref<ClrStage>(theCRD->bound(theSource->whitePoint(), theSource->blackPoint()).get());
    else
        theOutput = makeXYZOutput(ioContext, theSource->whitePoint(), theSource->inputDef().space() == CS_Lab, inTarget,
                                  inIntent, theError);
    if (!theOutput) return theError;
    ioChain.setStage(theOutput.get());
    // Lab output is already final, so a device conversion left from an earlier binding has to go,
    // or it would be applied to Lab values.
    if (theOutput->outputDef().space() == CS_Lab) {
        ioChain.removeStage(ClrStage::kDevicePlace);
        return PSError::noerror;
    }
    const Ref<ClrStage> theDevice = getClrConverter(ioContext, theOutput->outputDef(), inTarget, theError);
    if (!theDevice) return theError;
    ioChain.setStage(theDevice.get());
    return PSError::noerror;
}
