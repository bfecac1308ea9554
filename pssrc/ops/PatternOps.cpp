#include "pssrc/ops/PatternOps.h"

#include <algorithm>
#include <cmath>

#include "pssrc/gstate/DevGStateOperands.h"
#include "pssrc/colour/ClrChain.h"
#include "pssrc/core/ExtObject.h"
#include "pssrc/core/MemoryAccount.h"
#include "pssrc/core/VMemory.h"
#include "pssrc/gstate/GStateStack.h"
#include "pssrc/ops/OperatorSupport.h"
#include "pssrc/ops/PathSupport.h"
#include "pssrc/paint/DeviceQueries.h"
#include "pssrc/paint/PaintSpace.h"
#include "pssrc/pattern/PatternCellDevice.h"
#include "pssrc/pattern/PatternExec.h"
#include "pssrc/pattern/ShadPatExec.h"
#include "pssrc/shading/Shading.h"

namespace {

// System names of the colour spaces.
constexpr int kNameDeviceCMYK = 472;
constexpr int kNameDeviceGray = 473;
constexpr int kNameDeviceRGB = 474;
constexpr int kNamePattern = 476;

// The type names of the two instances; an "Implementation" is recognised by them.
constexpr char kTilingTag[] = "PatternExec";
constexpr char kShadingTag[] = "ShadPatExec";

// A cell's pixels past this many bytes are refused before anything is asked of the allocator.
constexpr double kMaxCellBytes = double(1 << 28);
// Patterns instantiated inside PaintProcs, at most this deep.
constexpr size_t kMaxNesting = 8;

// What "Implementation" holds: the paint and its PaintType (2: uncoloured). It goes with the save level
// current at instantiation, as its dictionary does; one made in global allocation belongs to level 0.
class PatternInstance : public ExtObject {
public:
    PatternInstance(PSContext& ioContext, const char* inTag, Ref<PaintSource> inSource, int inPaintType)
        : ExtObject(ioContext, ExtLink::No, inTag), source(std::move(inSource)), paintType(inPaintType) {
        ioContext.localVM().linkExt(this, ioContext.globalAllocation() ? 0 : VMemory::kMaxLevels);
    }

    Ref<PaintSource> source;
    int paintType;
};

PatternInstance* instanceOf(PSContext& ioContext, const PSObject& inPattern) {
    PSObject theImplementation;
    if (inPattern.type() != OT_DICT ||
        inPattern.dictGetByName(ioContext, "Implementation", theImplementation) != PSError::noerror ||
        theImplementation.type() != OT_EXTOBJ || !theImplementation.mValue.ext)
        return nullptr;
    ExtObject* theObject = theImplementation.mValue.ext;
    if (theObject->name() != kTilingTag && theObject->name() != kShadingTag) return nullptr;
    return static_cast<PatternInstance*>(theObject);
}

// The instance of the pattern operand on top of the stack; a dictionary without one is instantiated
// under the current matrix and takes the operand's place. Still none: "Implementation not in pattern
// dict!" and undefined.
PSError patternInstanceOnTop(Interpreter& ioInterp, PatternInstance*& outInstance) {
    PSContext& theContext = ioInterp.context();
    ObjStack& theOperands = ioInterp.operands();
    outInstance = instanceOf(theContext, theOperands.top(0));
    if (outInstance) return PSError::noerror;
    const PSObject thePattern = theOperands.top(0);
    PSObject theMade;
    if (makePatternInstance(ioInterp, thePattern, QPSMatrix(MATINIT_Ident), theMade) == PSError::noerror &&
        theOperands.depth() >= 1) {
        theOperands.top(0) = theMade;
        outInstance = instanceOf(theContext, theMade);
    }
    if (outInstance) return PSError::noerror;
    theContext.message("Implementation not in pattern dict!\n");
    return PSError::undefined;
}

// The entry inKey of the pattern dictionary: undefined when missing; any failure names the entry.
PSError entry(PSContext& ioContext, const PSObject& inDict, const char* inKey, PSObject& outValue) {
    if (inDict.dictGetByName(ioContext, inKey, outValue) == PSError::noerror) return PSError::noerror;
    ioContext.message("%s", inKey);
    return PSError::undefined;
}

PSError failed(PSContext& ioContext, const char* inKey, PSError inError) {
    ioContext.message("%s", inKey);
    return inError;
}

// An integer entry clamped into inLo..inHi: typecheck for anything but an integer.
PSError intEntry(PSContext& ioContext, const PSObject& inDict, const char* inKey, int inLo, int inHi, int& outValue) {
    PSObject theValue;
    MV_TRY(entry(ioContext, inDict, inKey, theValue));
    if (!theValue.isInt()) return failed(ioContext, inKey, PSError::typecheck);
    outValue = std::clamp<int32_t>(theValue.intValue(), inLo, inHi);
    return PSError::noerror;
}

// A step: a number; zero or not finite is a rangecheck (no lattice to walk).
PSError stepEntry(PSContext& ioContext, const PSObject& inDict, const char* inKey, double& outValue) {
    PSObject theValue;
    MV_TRY(entry(ioContext, inDict, inKey, theValue));
    if (!theValue.isNumber()) return failed(ioContext, inKey, PSError::typecheck);
    outValue = theValue.numberValue();
    if (outValue == 0 || !std::isfinite(outValue)) return failed(ioContext, inKey, PSError::rangecheck);
    return PSError::noerror;
}

// Steps along the raster's axes rounded to whole pixels (at least one): true then; a rotated or skewed
// lattice keeps its steps.
bool roundAlignedSteps(double ioStepX[2], double ioStepY[2]) {
    const auto whole = [](double v) { return v < 0 ? std::min(-1.0, std::round(v)) : std::max(1.0, std::round(v)); };
    const auto along = [](const double* inStep, int inAxis) {
        return std::fabs(inStep[1 - inAxis]) <= 1e-9 * std::fabs(inStep[inAxis]);
    };
    for (int theAxis = 0; theAxis < 2; ++theAxis) {
        if (along(ioStepX, theAxis) && along(ioStepY, 1 - theAxis)) {
            ioStepX[theAxis] = whole(ioStepX[theAxis]);
            ioStepY[1 - theAxis] = whole(ioStepY[1 - theAxis]);
            ioStepX[1 - theAxis] = ioStepY[theAxis] = 0;
            return true;
        }
    }
    return false;
}

// The raster box {x0, y0, x1, y1} of the pattern's BBox under inToRaster.
void cellBox(const QPSMatrix& inToRaster, const double inBBox[4], double outBox[4]) {
    outBox[0] = outBox[1] = HUGE_VAL;
    outBox[2] = outBox[3] = -HUGE_VAL;
    for (int k = 0; k < 4; ++k) {
        const double p[2] = {inBBox[k & 1 ? 2 : 0], inBBox[k & 2 ? 3 : 1]};
        double q[2];
        inToRaster.mul(p, q);
        outBox[0] = std::min(outBox[0], q[0]);
        outBox[1] = std::min(outBox[1], q[1]);
        outBox[2] = std::max(outBox[2], q[0]);
        outBox[3] = std::max(outBox[3], q[1]);
    }
}

// While the cell's PaintProc runs: the cell device is the context's and a graphics state of the
// pattern's own is current; both go back, whatever way the procedure ends.
class CellRun {
public:
    // Made before the pattern's graphics state is pushed: the depth to come back to.
    CellRun(PSContext& ioContext, GStateStack& ioStack, PatternCellDevice* inCell, const void* inPrototype)
        : mContext(ioContext), mStack(ioStack), mDepth(ioStack.depth()), mPage(ioContext.device()), mCell(inCell) {
        inCell->prototype = inPrototype;
        inCell->outer = mPage.get();
        ioContext.setDevice(inCell);
    }
    ~CellRun() {
        // Back to the depth of the call: a state that save marked stays (its restore pops it).
        while (mStack.depth() > mDepth) {
            const int theDepth = mStack.depth();
            mStack.grestore();
            if (mStack.depth() == theDepth) break;
        }
        // A PaintProc that installed another device leaves it installed.
        if (mContext.device() == mCell) mContext.setDevice(mPage.get());
        mCell->outer = nullptr;
    }
    CellRun(const CellRun&) = delete;
    CellRun& operator=(const CellRun&) = delete;

private:
    PSContext& mContext;
    GStateStack& mStack;
    int mDepth;
    Ref<DeviceOutput> mPage;
    PatternCellDevice* mCell;
};

// The cell of a tiling pattern: BBox through the instance matrix into the current device's raster,
// PaintProc run on a device of that box (with inDict, the instance's dictionary, on the operand stack;
// inPrototype, the dictionary instantiated, is refused inside it), the pixels kept with the lattice of
// the steps. A device painting no pixels (the null device), or a box that maps to no pixel, gives an
// empty cell.
PSError paintCell(Interpreter& ioInterp, const PSObject& inDict, const void* inPrototype, const PSObject& inProcedure,
                  int inPaintType,
                  const double inBBox[4], const double inSteps[2], const QPSMatrix& inInstance, PatternCell& outCell) {
    PSContext& theContext = ioInterp.context();
    GStateStack& theStack = GStateStack::of(theContext);
    DeviceOutput* theDevice = theContext.device();
    // The matrix from device space to the pixels the device paints: its raster's, or a host's own
    // pixels, which are device space.
    QPSMatrix theToPixels;
    if (!PatternCellDevice::pixelsOf(theDevice, theToPixels)) return PSError::noerror;
    // The lattice in raster pixels. Cells that fill their steps exactly (steps the size of the box),
    // along the raster's axes, are scaled so that the steps are whole pixels: such cells then join
    // without seams. The cell is painted with its box moved (less than half a pixel) to start on a
    // whole pixel, its raster as large as the box rounded to whole pixels.
    QPSMatrix theInstance(inInstance);
    double theStepX[2], theStepY[2];
    const double theX[2] = {inSteps[0], 0}, theY[2] = {0, inSteps[1]};
    QPSMatrix theToRaster(theInstance, theToPixels);
    theToRaster.dmul(theX, theStepX);
    theToRaster.dmul(theY, theStepY);
    const double theExact[2] = {std::hypot(theStepX[0], theStepX[1]), std::hypot(theStepY[0], theStepY[1])};
    const bool theFitting = std::fabs(inSteps[0]) == inBBox[2] - inBBox[0] && std::fabs(inSteps[1]) == inBBox[3] - inBBox[1];
    if (theFitting && roundAlignedSteps(theStepX, theStepY) && theExact[0] > 0 && theExact[1] > 0) {
        QPSMatrix theScale;
        theScale.set(std::hypot(theStepX[0], theStepX[1]) / theExact[0], 0, 0, std::hypot(theStepY[0], theStepY[1]) / theExact[1], 0, 0);
        theInstance = QPSMatrix(theScale, theInstance);
        theToRaster = QPSMatrix(theInstance, theToPixels);
    }
    double theBox[4];
    cellBox(theToRaster, inBBox, theBox);
    for (const double v : theBox) {
        if (!std::isfinite(v) || std::fabs(v) > 1e9) return failed(theContext, "BBox", PSError::limitcheck);
    }
    const double x0 = std::floor(theBox[0] + 0.5), y0 = std::floor(theBox[1] + 0.5);
    const double theMove[2] = {x0 - theBox[0], y0 - theBox[1]};
    double theDeviceMove[2];
    if (theToPixels.ivdmul(theMove, theDeviceMove)) {
        theInstance.addOffset(theDeviceMove);
        theToRaster = QPSMatrix(theInstance, theToPixels);
    }
    if (theBox[2] <= theBox[0] || theBox[3] <= theBox[1]) return PSError::noerror;
    const double theWidth = std::max(1.0, std::floor(theBox[2] - theBox[0] + 0.5));
    const double theHeight = std::max(1.0, std::floor(theBox[3] - theBox[1] + 0.5));
    // The cells may neither be finer than a pixel nor pile up deeper than a bounded count over one
    // pixel, so that painting stays proportional to the area painted.
    const double theArea = std::fabs(theStepX[0] * theStepY[1] - theStepY[0] * theStepX[1]);
    if (!(theArea >= 0.25) || theWidth * theHeight / theArea > PatternExec::kMaxOverlap)
        return failed(theContext, "XStep", PSError::limitcheck);
    const ClrDef theDef = deviceColours(*theDevice);
    const double theBytes = theWidth * theHeight * (2.0 * theDef.ncomp() + 2);
    const MemoryAccount& theAccount = theContext.memory();
    if (theBytes > kMaxCellBytes || (theAccount.cap() > 0 && double(theAccount.used()) + theBytes > double(theAccount.cap())))
        return failed(theContext, "BBox", PSError::limitcheck);

    const int theSize[2] = {static_cast<int>(theWidth), static_cast<int>(theHeight)};
    const int theOrigin[2] = {static_cast<int>(x0), static_cast<int>(y0)};
    auto theCell = makeRef<PatternCellDevice>(&theContext, theDef, theSize, theOrigin, theToPixels);
    if (theCell->openCell(inPaintType == 2) < 0) return failed(theContext, "BBox", PSError::limitcheck);
    {
        CellRun theRun(theContext, theStack, theCell.get(), inPrototype);
        MV_TRY(theStack.gsave());
        GraphicsState& theState = theStack.current();
        theState.ctm = theInstance;
        theState.path = makeRef<PSPath>(&theContext);
        theState.uniqueDev().setClip(theCell.get(), nullptr, false);
        // An uncoloured cell keeps only its shape: it is painted in a plain colour, never through the
        // pattern current at instantiation.
        if (inPaintType == 2) theState.uniqueDev().setPaintSpaceCode(CS_DeviceGray, DevGState::kBoth);
        // The procedure finds its pattern dictionary on the operand stack.
        if (inProcedure.type() == OT_ARRAY || inProcedure.type() == OT_PACKEDARRAY) MV_PUSH(ioInterp, inDict);
        ioInterp.execute(inProcedure);
    }
    // Pixels the box does not touch are dropped from the cell.
    QPSPnt theCorners[4];
    for (int k = 0; k < 4; ++k) {
        const double p[2] = {inBBox[k == 1 || k == 2 ? 2 : 0], inBBox[k >= 2 ? 3 : 1]};
        double q[2];
        theToRaster.mul(p, q);
        theCorners[k] = {q[0] - x0, q[1] - y0};
    }
    theCell->takeCell(outCell, theCorners);
    outCell.origin[0] = theOrigin[0];
    outCell.origin[1] = theOrigin[1];
    outCell.deviceToRaster = theToPixels;
    std::copy(theStepX, theStepX + 2, outCell.stepX);
    std::copy(theStepY, theStepY + 2, outCell.stepY);
    return PSError::noerror;
}

PSError makeTiling(Interpreter& ioInterp, const PSObject& inDict, const QPSMatrix& inInstance, PSObject& ioCopy,
                   Ref<PaintSource>& outSource, int& outPaintType) {
    PSContext& theContext = ioInterp.context();
    int theTiling = 1;
    MV_TRY(intEntry(theContext, inDict, "PaintType", 1, 2, outPaintType));
    MV_TRY(intEntry(theContext, inDict, "TilingType", 1, 3, theTiling));
    PSObject theValue;
    double theBBox[4];
    MV_TRY(entry(theContext, inDict, "BBox", theValue));
    if (theValue.type() != OT_ARRAY && theValue.type() != OT_PACKEDARRAY) return failed(theContext, "BBox", PSError::typecheck);
    if (theValue.mLen != 4) return failed(theContext, "BBox", PSError::rangecheck);
    if (const PSError theError = theValue.getReals(theBBox, 4); theError != PSError::noerror)
        return failed(theContext, "BBox", theError);
    double theSteps[2];
    MV_TRY(stepEntry(theContext, inDict, "XStep", theSteps[0]));
    MV_TRY(stepEntry(theContext, inDict, "YStep", theSteps[1]));
    PSObject theProcedure;
    MV_TRY(entry(theContext, inDict, "PaintProc", theProcedure));
    if (!PatternCellDevice::mayNest(theContext.device(), inDict.mValue.ptr, kMaxNesting))
        return failed(theContext, "PaintProc", PSError::limitcheck);
    PatternCell theCell;
    MV_TRY(paintCell(ioInterp, ioCopy, inDict.mValue.ptr, theProcedure, outPaintType, theBBox, theSteps, inInstance, theCell));
    outSource = makeRef<PaintSource, PatternExec>(std::move(theCell), outPaintType);
    return PSError::noerror;
}

}  // namespace

PSError makePatternInstance(Interpreter& ioInterp, const PSObject& inDict, const QPSMatrix& inMatrix, PSObject& outPattern) {
    PSContext& theContext = ioInterp.context();
    if (inDict.type() != OT_DICT) return PSError::typecheck;
    int thePatternType = 0;
    MV_TRY(intEntry(theContext, inDict, "PatternType", INT32_MIN, INT32_MAX, thePatternType));
    if (thePatternType != 1 && thePatternType != 2) return failed(theContext, "PatternType", PSError::rangecheck);
    const GraphicsState& theState = currentGState(theContext);
    const QPSMatrix theInstance(inMatrix, theState.ctm);
    PSObject theCopy;
    MV_TRY(inDict.copyDict(theContext, theCopy, 1));
    // A root until it is answered: the cell's PaintProc runs the loop, whose collections would free it.
    const RootGuard theGuard(theContext, &theCopy, 1);
    Ref<PaintSource> theSource;
    int thePaintType = 1;
    if (thePatternType == 1) {
        MV_TRY(makeTiling(ioInterp, inDict, theInstance, theCopy, theSource, thePaintType));
    } else {
        PSObject theShading;
        MV_TRY(entry(theContext, inDict, "Shading", theShading));
        ShadingRef theShade;
        const GraphicsState& theNow = currentGState(theContext);
        MV_TRY(makeShading(theContext, theShading, *theNow.dev, theInstance, theShade));
        if (!theShade) return PSError::limitcheck;
        theShade->servesPattern = true;
        theSource = makeRef<PaintSource, ShadPatExec>(std::move(theShade));
    }
    PSObject theImplementation = PSObject::makeOfType(OT_EXTOBJ);
    theImplementation.mValue.ext =
        new PatternInstance(theContext, thePatternType == 1 ? kTilingTag : kShadingTag, std::move(theSource), thePaintType);
    MV_TRY(theCopy.dictPutByName(theContext, "Implementation", theImplementation));
    theCopy.setAccess(Access::ReadOnly);
    outPattern = theCopy;
    return PSError::noerror;
}

PSError setPatternSpace(Interpreter& ioInterp, const PSObject& inSpace, DevGState::Which inWhich) {
    PSContext& theContext = ioInterp.context();
    PSObject theStored = inSpace;
    if (inSpace.type() == OT_NAME) {
        MV_TRY(PSObject::newArrayFrom(theContext, &inSpace, 1, theStored));
    }
    PSObject theBase;
    if (theStored.mLen >= 2 && theStored.get(1, theBase) != PSError::noerror) return PSError::rangecheck;
    GraphicsState& theState = currentGState(theContext);
    DevGState& theDev = theState.uniqueDev();
    const Ref<DevGState> theKeep(&theDev);  // the underlying colour's transfer may run a grestore
    PaintState& thePaint = theDev.paint[inWhich == DevGState::kStroke ? DevGState::kStroke : DevGState::kFill];
    const ClrSpace theBaseSpace = theBase.isNull() ? CS_DeviceGray : clrSpaceOfObj(theBase);
    if (theBaseSpace == CS_None) return PSError::typecheck;
    if (theBaseSpace == CS_Pattern) return PSError::rangecheck;
    if (theBaseSpace == CS_DeviceGray || theBaseSpace == CS_DeviceRGB || theBaseSpace == CS_DeviceCMYK) {
        theDev.setDeviceSpace(thePaint, theBaseSpace);
    } else if (const PSError theError = setSpaceObject(theDev, thePaint, theBase); theError != PSError::noerror) {
        return theError;
    }
    GraphicsState& theNow = currentGState(theContext);
    if (theNow.dev.get() != &theDev) return PSError::noerror;
    thePaint.code = CS_Pattern;
    setSpaceOperand(thePaint, theStored);
    if (inWhich == DevGState::kBoth) theDev.paint[DevGState::kStroke] = thePaint;
    theNow.applyColorProcs();
    return PSError::noerror;
}

PSError patternColor(Interpreter& ioInterp, int inSubCode) {
    PSContext& theContext = ioInterp.context();
    ObjStack& theOperands = ioInterp.operands();
    PatternInstance* theInstance = nullptr;
    if (inSubCode != 0) {
        // First: instantiating runs the pattern's procedure, which may change the graphics state.
        if (theOperands.depth() < 1) return PSError::stackunderflow;
        if (theOperands.top(0).type() != OT_DICT) return PSError::typecheck;
        MV_TRY(patternInstanceOnTop(ioInterp, theInstance));
    }
    GraphicsState& theState = currentGState(theContext);
    const DevGState::Which theWhich = inSubCode == 3 ? DevGState::kStroke : inSubCode == 2 ? DevGState::kFill : DevGState::kBoth;
    const int theIndex = theWhich == DevGState::kStroke ? DevGState::kStroke : DevGState::kFill;
    const PaintState& thePaint = theState.dev->paint[theIndex];
    const bool theHasBase = spaceOperand(thePaint).mLen >= 2;
    const int theBaseCount = theHasBase ? thePaint.chain.colour.ncomp() : 0;
    if (inSubCode == 0) {
        const PatternInstance* theCurrent = instanceOf(theContext, patternOperand(thePaint));
        if (theCurrent && theCurrent->paintType == 2) {
            for (int i = 0; i < theBaseCount; ++i) MV_PUSH(ioInterp, PSObject::makeReal(thePaint.chain.colour[i]));
        }
        MV_PUSH(ioInterp, patternOperand(thePaint));
        return PSError::noerror;
    }
    const PSObject thePattern = theOperands.top(0);
    const Ref<PaintSource> theSource = theInstance->source;
    double theComps[kMaxClrComps];
    int theCount = 0;
    if (theInstance->paintType == 2) {
        // An uncoloured pattern paints in a colour of the underlying space.
        if (!theHasBase) return PSError::rangecheck;
        theCount = theBaseCount;
        if (theOperands.depth() < theCount + 1) return PSError::stackunderflow;
        for (int i = 0; i < theCount; ++i) {
            const PSObject& theOperand = theOperands.top(theCount - i);
            if (!theOperand.isNumber()) return PSError::typecheck;
            theComps[i] = theOperand.numberValue();
        }
    }
    DevGState& theDev = theState.uniqueDev();
    const Ref<DevGState> theKeep(&theDev);
    PaintState& theTarget = theDev.paint[theIndex];
    setPatternOperand(theTarget, thePattern);
    theTarget.source = theSource;
    if (theCount > 0) theDev.setColor(theComps, theWhich);
    else if (theWhich == DevGState::kBoth) theDev.paint[DevGState::kStroke] = theTarget;
    theOperands.pop(std::min<int32_t>(theCount + 1, theOperands.depth()));
    return PSError::noerror;
}

PSError opPattern(Interpreter& ioInterp, int inSubCode) {
    PSContext& theContext = ioInterp.context();
    if (inSubCode == 0) {
        QPSMatrix theMatrix;
        MV_TRY(matrixOf(ioInterp.operand(0), theMatrix));
        PSObject theInstance;
        MV_TRY(makePatternInstance(ioInterp, ioInterp.operand(1), theMatrix, theInstance));
        MV_PUSH(ioInterp, theInstance);
        return PSError::noerror;
    }
    // setpattern: into a Pattern space first (an uncoloured pattern over the current space).
    ObjStack& theOperands = ioInterp.operands();
    if (theOperands.depth() < 1) return PSError::stackunderflow;
    if (theOperands.top(0).type() != OT_DICT) return PSError::typecheck;
    PatternInstance* theInstance = nullptr;
    MV_TRY(patternInstanceOnTop(ioInterp, theInstance));
    const PaintState& thePaint = currentGState(theContext).dev->paint[DevGState::kFill];
    if (thePaint.code != CS_Pattern) {
        PSObject theSpace[2];
        theSpace[0] = theContext.systemName(kNamePattern);
        int theCount = 1;
        if (theInstance->paintType == 2) {
            theSpace[1] = spaceOperand(thePaint);
            if (theSpace[1].isNull()) {
                const int theName = thePaint.code == CS_DeviceRGB    ? kNameDeviceRGB
                                    : thePaint.code == CS_DeviceCMYK ? kNameDeviceCMYK
                                                                     : kNameDeviceGray;
                theSpace[1] = theContext.systemName(theName);
            }
            theCount = 2;
        }
        PSObject theArray;
        MV_TRY(PSObject::newArrayFrom(theContext, theSpace, theCount, theArray));
        MV_TRY(setPatternSpace(ioInterp, theArray, DevGState::kBoth));
    }
    return patternColor(ioInterp, 1);
}
