/*
 * Turns the entries that shading dictionaries have in common into a device colour evaluator, then
 * answers coverage with coloured rows. readCommon must succeed first: it settles the colour chain,
 * the device component count, the background, the box and, for one-parameter Functions, an empty
 * colour table. Each render call sizes the shared row, cuts the columns, loads the coverage and
 * hands over to paintRow. The subclass's shadeRow then colours columns and marks them in mPainted,
 * and only columns both marked and covered keep their coverage when the row goes to the target.
 */
#include "pssrc/shading/ShadeCommon.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "pssrc/colour/ClrSpaces.h"
#include "pssrc/core/CPSStream.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/device/DevGState.h"
#include "pssrc/device/PageDevice.h"
#include "pssrc/filter/DataSources.h"
#include "pssrc/filter/FilterParams.h"
#include "pssrc/pixel/ScanAl8.h"
#include "pssrc/pixel/ScanAlBW.h"
#include "pssrc/raster/SpanBatch.h"

namespace {

// The shading's Function (or none) followed by its colour space's conversion to the device: a point's
// values in, device components out. With inSpread one input is fed to every input of the Function.
class ShadeColourFunction : public PSFunction {
public:
    // The chain is held by reference and its device component count is read here, so the chain
    // must be set up before this is built and must outlive it.
    ShadeColourFunction(const Ref<PSFunction>& inFunction, ClrChain& ioChain, int inSpaceComps, bool inSpread)
        : PSFunction(inFunction ? (inSpread ? 1 : inFunction->inputs()) : inSpaceComps,
                     ioChain.converted.ncomp()),
          mFunction(inFunction),
          mChain(ioChain),
          mSpread(inSpread) {}

    // On a failed Function outValues stays untouched, and the callers write zeros instead. The
    // result passes through the chain's own converted colour, so each evaluation overwrites the
    // one before.
    bool eval(const double* inValues, double* outValues) override {
        double theComps[kMaxArgs];
        if (mFunction) {
            double theInputs[kMaxArgs];
            const double* theArgs = inValues;
            if (mSpread) {
                std::fill(theInputs, theInputs + mFunction->inputs(), inValues[0]);
                theArgs = theInputs;
            }
            if (!mFunction->eval(theArgs, theComps)) return false;
        } else {
            std::copy(inValues, inValues + mInputs, theComps);
        }
        mChain.convert(theComps);
        mChain.converted.getcomp(outValues);
        return true;
    }
    void getDomain(double outDomain[2]) const override {
        if (mFunction) {
            mFunction->getDomain(outDomain);
        } else {
            outDomain[0] = 0;
            outDomain[1] = 1;
        }
    }

private:
    Ref<PSFunction> mFunction;
    ClrChain& mChain;
    bool mSpread;
};

// Levels 0..255 as device values, the division done once.
struct UnitLevels {
    double value[256];
    UnitLevels() {
        // Level 0 gives 0 and level 255 gives exactly 1.
        for (int i = 0; i < 256; ++i) value[i] = i / 255.0;
    }
};
const UnitLevels kUnitLevels;

}  // namespace

int shadingNumbers(const PSObject& inArray, double* outValues, int inMax) {
    if (inArray.type() != OT_ARRAY && inArray.type() != OT_PACKEDARRAY) return -1;
    // Tested before any element is read, so outValues can't overrun. Callers compare the count
    // with the one they expect, which makes a too long array a rangecheck rather than a typecheck.
    if (inArray.mLen > inMax) return inMax + 1;
    for (int i = 0; i < inArray.mLen; ++i) {
        PSObject theElement;
        if (inArray.get(i, theElement) != PSError::noerror || !theElement.isNumber()) return -1;
        outValues[i] = theElement.numberValue();
    }
    return inArray.mLen;
}

PSError readMeshData(PSContext& ioContext, const PSObject& inSource, MemoryCharge& ioCharge,
                     std::vector<uint8_t>& outData) {
    constexpr size_t kReadChunk = 65536;
    // Strings and procedures get a stream of their own, held here (a collection while a procedure runs
    // must not reclaim it); a file lends its own.
    CPSStream* theStream = makeDataSource(ioContext, inSource, StreamMode::Read, ExtLink::No);
    if (!theStream) return PSError::typecheck;
    std::unique_ptr<CPSStream> theOwned(inSource.type() == OT_FILE ? nullptr : theStream);
    outData.clear();
    for (;;) {
        const size_t theHave = outData.size();
        // The charge goes up before the buffer grows, so the cap is met before the memory is
        // taken.
        ioCharge.set(theHave + kReadChunk);
        outData.resize(theHave + kReadChunk);
        const size_t theRead = theStream->readBytes(outData.data() + theHave, kReadChunk);
        outData.resize(theHave + theRead);
        // Only an empty read ends the data; a short one just trims the buffer and the loop goes
        // on. If reads are filled where possible, 70000 bytes arrive as 65536, 4464 and 0.
        if (theRead == 0) return PSError::noerror;
    }
}


// The order matters: the Function may decide the colour space, the space decides the chain, and
// the chain gives the device component count that the background, evaluator and table are sized
// by.
PSError ShadeCommon::readCommon(PSContext& ioContext, const PSObject& inDict, const DevGState& inGState,
                                int inParamInputs) {
    mCtx = &ioContext;
    PSObject theValue;
    if (inDict.dictGetByName(ioContext, "Function", theValue) == PSError::noerror) {
        MV_TRY(makeFunction(ioContext, theValue, mFunction));
    }
    PSObject theSpaceObj;
    const bool theHasSpace = inDict.dictGetByName(ioContext, "ColorSpace", theSpaceObj) == PSError::noerror;
    ClrDef theSpace;
    if (theHasSpace) {
        const ClrSpace theKind = clrSpaceOfObj(theSpaceObj);
        if (theKind == CS_Pattern) return PSError::typecheck;
        if (theKind == CS_None) return theSpaceObj.type() == OT_NAME ? PSError::undefined : PSError::typecheck;
        theSpace = clrDefOfObj(ioContext, theSpaceObj);
    } else if (mFunction) {
        // Without a ColorSpace the Function's output count picks a device space: 1 gray, 3 RGB, 4
        // CMYK. The object is set along with the definition because setClrSpaceObj takes both.
        const int n = mFunction->outputs();
        if (n != 1 && n != 3 && n != 4) return PSError::rangecheck;
        theSpace = ClrDef(n == 1 ? CS_DeviceGray : n == 3 ? CS_DeviceRGB : CS_DeviceCMYK, n);
        theSpaceObj = ioContext.systemName(n == 1 ? 473 : n == 3 ? 474 : 475);
    } else {
        return PSError::undefined;  // nothing says what the values are
    }
    const int theComps = theSpace.ncomp();
    if (theComps < 1 || theComps > kMaxClrComps) return PSError::rangecheck;
    ClrSpaceOptions theOptions;
    const PageDevice* thePage = ioContext.pageDevice();
    theOptions.processSpots = thePage && (thePage->options & PageDevice::kSeparations);
    MV_TRY(setClrSpaceObj(ioContext, theSpace, theSpaceObj, inGState.target, PSObject(),
                          inGState.renderingIntent, mChain, theOptions));
    const ClrStage* theConversion = mChain.stage(ClrStage::kDevicePlace);
    ClrStage* theTransfer = inGState.paint[DevGState::kFill].chain.stage(ClrStage::kTransferPlace);
    // The fill's transfer stage is added only when it reads exactly what the conversion writes;
    // otherwise the components would not match in number or meaning.
    if (theConversion && theTransfer && theTransfer->inputDef() == theConversion->outputDef())
        mChain.setStage(theTransfer);
    mChain.colour.init(theSpace, ClrBlend());
    // A first conversion is run so that converted carries the device's definition, which is copied
    // to mDevDef next.
    mChain.convert();
    mDevDef = mChain.converted.mDef;
    if (mDevDef.ncomp() < 1) return PSError::rangecheck;

    // The ranges direct colour components are clamped to: an Indexed space's indexes, else [0 1].
    for (int i = 0; i < theComps; ++i) {
        mSpaceRange[2 * i] = 0;
        mSpaceRange[2 * i + 1] = 1;
    }
    if (theSpace.space() == CS_Indexed) {
        // Element 2 of an Indexed space's array is its highest index: 15 gives the range [0 15],
        // and a negative one is held at 0.
        PSObject theHival;
        if (theSpaceObj.get(2, theHival) == PSError::noerror && theHival.isNumber())
            mSpaceRange[1] = std::max(0.0, theHival.numberValue());
    }

    bool theSpread = false;
    if (mFunction) {
        if (mFunction->outputs() != theComps) return PSError::rangecheck;
        // A one-parameter shading may have a Function of several inputs, each then fed the same
        // value. Any other mismatch is a rangecheck, while an inParamInputs of 0 accepts the
        // Function's own input count.
        if (inParamInputs == 1 && mFunction->inputs() > 1) theSpread = true;
        else if (inParamInputs && mFunction->inputs() != inParamInputs) return PSError::rangecheck;
        mPointValues = inParamInputs ? inParamInputs : mFunction->inputs();
    } else {
        mPointValues = theComps;
    }

    if (inDict.dictGetByName(ioContext, "Background", theValue) == PSError::noerror) {
        double theBackground[kMaxClrComps];
        const int n = shadingNumbers(theValue, theBackground, kMaxClrComps);
        if (n < 0) return PSError::typecheck;
        if (n != theComps) return PSError::rangecheck;
        // Converted once here, so painting only copies device components.
        mChain.convert(theBackground);
        mChain.converted.getcomp(mBackground);
        mHasBackground = true;
    }
    if (inDict.dictGetByName(ioContext, "BBox", theValue) == PSError::noerror) {
        const int n = shadingNumbers(theValue, mBBox, 4);
        if (n < 0) return PSError::typecheck;
        if (n != 4) return PSError::rangecheck;
        // The corners may come in any order; paintRow's test needs the lower ones first. [100 50 0
        // 0] becomes [0 0 100 50].
        if (mBBox[0] > mBBox[2]) std::swap(mBBox[0], mBBox[2]);
        if (mBBox[1] > mBBox[3]) std::swap(mBBox[1], mBBox[3]);
        mHasBBox = true;
    }
    if (inDict.dictGetByName(ioContext, "AntiAlias", theValue) == PSError::noerror && !theValue.isBool() &&
        !theValue.isNumber())
        return PSError::typecheck;

    mEvaluator = makeRef<PSFunction, ShadeColourFunction>(mFunction, mChain, theComps, theSpread);
    // One parameter allows a table in place of an evaluation per pixel. Only the space is taken
    // now, 2048 cells of doubles (64 KB for four components); the zeroed flags make tableCell fill
    // each cell when it is first asked for.
    if (mFunction && mPointValues == 1) {
        mTabulated = true;
        mFunction->getDomain(mTableDomain);
        // An infinite end would leave the cells without usable grid points.
        if (!(std::isfinite(mTableDomain[0]) && std::isfinite(mTableDomain[1]))) return PSError::rangecheck;
        mTable.assign(size_t(kTableEntries) * size_t(mDevDef.ncomp()), 0.0);
        mTableFilled.assign(size_t(kTableEntries), 0);
    }
    return PSError::noerror;
}

bool edgePadding(const double inA[2], const double inB[2], double inY, double& outX0, double& outX1) {
    constexpr double kHalf = 0.5;
    // The ends on the grid of 1/256 pixel, so that an edge a rounding away from a pixel's boundary is on it.
    const double theA[2] = {std::nearbyint(inA[0] * 256) / 256, std::nearbyint(inA[1] * 256) / 256};
    const double theB[2] = {std::nearbyint(inB[0] * 256) / 256, std::nearbyint(inB[1] * 256) / 256};
    // Equal differences count as steep, and so does an edge shrunk to a point. Both divisors are
    // therefore at least 1: the length along the chosen axis plus the two half pixels.
    if (std::fabs(theB[0] - theA[0]) <= std::fabs(theB[1] - theA[1])) {
        // Steep: rows from the upper end less half a pixel to the lower end plus half, and along them
        // half a pixel each side of the lengthened edge.
        const double *p = theA, *q = theB;
        if (p[1] > q[1]) std::swap(p, q);
        const double theTop = p[1] - kHalf, theBottom = q[1] + kHalf;
        if (!(inY > theTop && inY <= theBottom)) return false;
        // The edge's x travel is spread over the lengthened height. From (10, 2) to (12, 6) the
        // rows run from 1.5 to 6.5, so at y = 4 x is 10 + 2 * 2.5 / 5 = 11 and the range is [10.5,
        // 11.5).
        const double x = p[0] + (q[0] - p[0]) * (inY - theTop) / (theBottom - theTop);
        outX0 = x - kHalf;
        outX1 = x + kHalf;
        return std::isfinite(x);
    }
    // Flat: columns from the left end less half a pixel to the right end plus half, where the
    // lengthened edge passes within half a pixel above or below the row.
    const double *p = theA, *q = theB;
    if (p[0] > q[0]) std::swap(p, q);
    const double theLeft = p[0] - kHalf, theRight = q[0] + kHalf;
    const double theSlope = (q[1] - p[1]) / (theRight - theLeft);
    double x0 = theLeft, x1 = theRight;
    if (theSlope != 0) {
        // Solves for the x where the edge is half a pixel above and below the row. From (2, 3) to
        // (10, 5) the slope is 2/9, so y = 4.5 gives 6 and 10.5, and the range is [6, 10.5).
        const double xa = theLeft + (inY - kHalf - p[1]) / theSlope, xb = theLeft + (inY + kHalf - p[1]) / theSlope;
        x0 = std::max(x0, std::min(xa, xb));
        // A level edge can't be solved for x, so the row takes it whole or not at all. The
        // half-open test gives an edge at y = 4 to the row centred on 4.5 and not to the one on
        // 3.5.
        x1 = std::min(x1, std::max(xa, xb));
    } else if (!(p[1] >= inY - kHalf && p[1] < inY + kHalf)) {
        return false;
    }
    outX0 = x0;
    outX1 = x1;
    return x0 < x1;
}

// Column x has its centre at x + 0.5, so [2.5, 5.5) gives columns 2 to 4. The limits are applied
// while the values are still doubles, so huge ends can't overflow the casts, and a NaN fails the
// comparison.
bool centreColumns(double inX0, double inX1, int inLo, int inHi, int& outFirst, int& outLast) {
    const double theFirst = std::max(std::ceil(inX0 - 0.5), double(inLo));
    const double theLast = std::min(std::ceil(inX1 - 0.5) - 1, double(inHi));
    if (!(theFirst <= theLast)) return false;
    outFirst = int(theFirst);
    outLast = int(theLast);
    return true;
}

// With a Function inIndex plays no part, as every value gets the same Domain; otherwise it must be
// below the space's component count.
void ShadeCommon::valueRange(int inIndex, double outRange[2]) const {
    if (mFunction) {
        double theDomain[2] = {0, 1};
        mFunction->getDomain(theDomain);
        outRange[0] = theDomain[0];
        outRange[1] = theDomain[1];
        return;
    }
    outRange[0] = mSpaceRange[2 * inIndex];
    outRange[1] = mSpaceRange[2 * inIndex + 1];
}

// A tabulated colour is that of the nearest of the 2048 grid points, not of the exact parameter. A
// failed evaluation gives zeros in every device component.
void ShadeCommon::evalColour(const double* inValues, double* outDevice) {
    if (mTabulated) {
        const double* theCell = tableCell(inValues[0]);
        std::copy(theCell, theCell + deviceComps(), outDevice);
        return;
    }
    if (!mEvaluator->eval(inValues, outDevice)) std::fill(outDevice, outDevice + deviceComps(), 0.0);
}

void ShadeCommon::fillCell(size_t inCell) {
    const double lo = mTableDomain[0], hi = mTableDomain[1];
    double* theValues = &mTable[inCell * size_t(deviceComps())];
    // Cell 0 lies on the Domain's start and cell 2047 on its end. This must stay the inverse of
    // tableCell's rounding: over [0 1], 0.5 picks cell 1024, whose own parameter is 1024 / 2047,
    // about 0.5002.
    const double t = lo + (hi - lo) * double(inCell) / (kTableEntries - 1);
    if (!mEvaluator->eval(&t, theValues)) std::fill(theValues, theValues + deviceComps(), 0.0);
    // Set after a failure too, so a failing point is evaluated once and then stays zero.
    mTableFilled[inCell] = 1;
}

void ShadeCommon::setEvaluated(int inX, const double* inValues) {
    double theDevice[kMaxClrComps];
    evalColour(inValues, theDevice);
    copyColour(inX, theDevice);
}

void ShadeCommon::copyLevels(const uint8_t* inPixels, int inScale, int inX0, int inX1) {
    const int theComps = deviceComps();
    const size_t theStride = size_t(theComps) + 1;
    // The row's planes held here: the marks written below are bytes, which could alias the row's fields.
    double* thePlanes[kMaxClrComps];
    std::copy(mRow.mPlane, mRow.mPlane + theComps, thePlanes);
    const double* theCover = mRow.mAlpha2;
    uint8_t* thePainted = mPainted.data();
    // The first pixel may be entered part way: with a scale of 4 and inX0 = 6, two columns (6 and
    // 7) remain before the next pixel starts.
    int theLeft = inScale - inX0 % inScale;  // columns left in the current pixel
    for (int x = inX0; x <= inX1; ++x) {
        if (inPixels[0] && theCover[x] > 0) {
            for (int k = 0; k < theComps; ++k) thePlanes[k][x] = kUnitLevels.value[inPixels[1 + k]];
            thePainted[x] = 1;
        }
        // Counted for skipped columns as well, or the pixels would slip against the columns.
        if (--theLeft == 0) {
            inPixels += theStride;
            theLeft = inScale;
        }
    }
}

void ShadeCommon::setDeviceToShading(const QPSMatrix& inShadingToDevice) {
    mDeviceToShading.invert(inShadingToDevice);
}

// Swapping with an empty vector gives the storage back, which clearing would not. The next render
// call finds no row memory and prepareRow allocates again.
void ShadeCommon::dropPaintBuffers() {
    mRow = ScanAlClrD();
    decltype(mPainted)().swap(mPainted);
}

bool ShadeCommon::prepareRow(RenProc* inTarget) {
    BufferInfo theInfo;
    inTarget->getInfo(&theInfo);
    if (theInfo.width <= 0) return false;
    // The row and its marks are kept from call to call and replaced together when the width
    // changes, so both can be indexed by the same columns.
    if (mRow.mWidth != theInfo.width || !mRow.basemem()) {
        ScanAlClrD theRow(mDevDef, theInfo.width);
        theRow.manageMem();
        mRow = std::move(theRow);
        mPainted.assign(size_t(theInfo.width), 0);
    }
    mRow.mDef = mDevDef;
    return true;
}

bool ShadeCommon::narrowRow(int inY, int& ioX0, int& ioX1) {
    // A Background may colour columns the shading doesn't reach, so the range must not be narrowed
    // then. rowReach is never handed an empty range.
    if (paintsBackground()) return ioX0 <= ioX1;
    return ioX0 <= ioX1 && rowReach(inY, ioX0, ioX1);
}

// The caller must have set shape and both alphas over inX0..inX1, a range that is not empty and
// lies inside the row.
void ShadeCommon::paintRow(RenProc* inTarget, int inY, int inX0, int inX1) {
    if (mHasBBox) {
        double r[2];
        // The box is widened by half a pixel's reach, since centres are tested but touched pixels
        // count. At two pixels per unit without rotation the reach is 0.25. Cutting coverage
        // before shadeRow also keeps the Background inside the box.
        pixelReach(mDeviceToShading, r);
        for (int x = inX0; x <= inX1; ++x) {
            const double theDevice[2] = {x + 0.5, inY + 0.5};
            double p[2];
            mDeviceToShading.mul(theDevice, p);
            if (p[0] < mBBox[0] - r[0] || p[0] > mBBox[2] + r[0] || p[1] < mBBox[1] - r[1] || p[1] > mBBox[3] + r[1])
                mRow.mShape[x] = mRow.mAlpha1[x] = mRow.mAlpha2[x] = 0;
        }
    }
    // The marks are reused from row to row; old ones would send stale colours and hold back the
    // Background.
    std::fill(mPainted.begin() + inX0, mPainted.begin() + inX1 + 1, 0);
    shadeRow(inY, inX0, inX1);
    if (paintsBackground()) {
        // Runs after shadeRow so that it fills only the covered columns left without a mark.
        for (int x = inX0; x <= inX1; ++x) {
            if (!mPainted[x] && covered(x)) copyColour(x, mBackground);
        }
    }
    // Columns left unpainted or uncovered get no coverage.
    const uint8_t* thePainted = mPainted.data();
    double *theShape = mRow.mShape, *theAlpha1 = mRow.mAlpha1, *theAlpha2 = mRow.mAlpha2;
    int theFirst = -1, theLast = -1;
    for (int x = inX0; x <= inX1; ++x) {
        if (!thePainted[x] || !(theAlpha2[x] > 0)) {
            theShape[x] = theAlpha1[x] = theAlpha2[x] = 0;
            continue;
        }
        if (theFirst < 0) theFirst = x;
        theLast = x;
    }
    if (theFirst < 0) return;
    // The cover is trimmed to the outermost painted columns; gaps between them stay in the row
    // with zero coverage.
    mRow.setcover(theFirst, theLast, inY);
    inTarget->rendercolor(&mRow);
}

void ShadeCommon::renderspans(const SpanBatch* inBatch, RenProc* inTarget) {
    if (!inTarget || !prepareRow(inTarget)) return;
    for (int i = 0; i < inBatch->count; ++i) {
        const Span& s = inBatch->spans[i];
        int x0 = spanColumn(s.x0, 0, mRow.mWidth - 1), x1 = spanColumn(s.x1, 0, mRow.mWidth - 1);
        // Narrowing comes before the coverage is written, so no work is spent on columns that
        // can't be painted.
        if (!narrowRow(s.y, x0, x1)) continue;
        std::fill(mRow.mShape + x0, mRow.mShape + x1 + 1, 1.0);
        std::fill(mRow.mAlpha1 + x0, mRow.mAlpha1 + x1 + 1, 1.0);
        std::fill(mRow.mAlpha2 + x0, mRow.mAlpha2 + x1 + 1, 1.0);
        paintRow(inTarget, s.y, x0, x1);
    }
}

void ShadeCommon::renderbwal(const ScanAlBW* inRow, RenProc* inTarget) {
    if (!inTarget || !prepareRow(inTarget)) return;
    // The incoming row may reach past the target on either side, and these bounds index the row's
    // arrays directly.
    int x0 = std::max(inRow->mFirst, 0), x1 = std::min(inRow->mLast, mRow.mWidth - 1);
    if (!narrowRow(inRow->mY, x0, x1)) return;
    for (int x = x0; x <= x1; ++x) mRow.mShape[x] = mRow.mAlpha1[x] = mRow.mAlpha2[x] = inRow->value(x) ? 1.0 : 0.0;
    paintRow(inTarget, inRow->mY, x0, x1);
}

void ShadeCommon::renderalpha(const ScanAl8* inRow, RenProc* inTarget) {
    if (!inTarget || !prepareRow(inTarget)) return;
    int x0 = std::max(inRow->mFirst, 0), x1 = std::min(inRow->mLast, mRow.mWidth - 1);
    if (!narrowRow(inRow->mY, x0, x1)) return;
    // A byte of 128 is full coverage, so 64 gives 0.5.
    for (int x = x0; x <= x1; ++x) mRow.mShape[x] = mRow.mAlpha1[x] = mRow.mAlpha2[x] = inRow->mData[x] / 128.0;
    paintRow(inTarget, inRow->mY, x0, x1);
}

void ShadeCommon::renderalpha(const ScanAlD* inRow, RenProc* inTarget) {
    if (!inTarget || !prepareRow(inTarget)) return;
    int x0 = std::max(inRow->mFirst, 0), x1 = std::min(inRow->mLast, mRow.mWidth - 1);
    if (!narrowRow(inRow->mY, x0, x1)) return;
    // Shape and the two alphas are copied separately because they may differ in this kind of row.
    for (int x = x0; x <= x1; ++x) {
        mRow.mShape[x] = inRow->mShape[x];
        mRow.mAlpha1[x] = inRow->mAlpha1[x];
        mRow.mAlpha2[x] = inRow->mAlpha2[x];
    }
    paintRow(inTarget, inRow->mY, x0, x1);
}
