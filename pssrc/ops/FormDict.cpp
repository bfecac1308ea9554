#include "pssrc/ops/FormDict.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <iterator>
#include <limits>
#include <string_view>

#include "pssrc/colour/ClrChain.h"
#include "pssrc/core/CPSStream.h"
#include "pssrc/core/Interpreter.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/geom/PSPath.h"
#include "pssrc/gstate/GStateStack.h"
#include "pssrc/ops/PDFResources.h"
#include "pssrc/paint/DeviceQueries.h"
#include "pssrc/paint/PaintGroup.h"
#include "pssrc/paint/PaintSpace.h"
#include "pssrc/pdf/PDFState.h"

namespace {

// The first inCount elements of an array as numbers; false when it is not an array of as many numbers.
bool readNumbers(const PSObject& inArray, int inCount, double* outValues) {
    if ((inArray.type() != OT_ARRAY && inArray.type() != OT_PACKEDARRAY) || inArray.mLen < inCount) return false;
    for (int i = 0; i < inCount; ++i) {
        PSObject theElement;
        inArray.get(i, theElement);
        if (!theElement.isNumber()) return false;
        outValues[i] = theElement.numberValue();
        if (!std::isfinite(outValues[i])) return false;
    }
    return true;
}

}  // namespace

FormDict::FormDict(PSContext& ioContext, const PSObject& inForm, const double* inTarget)
    : mContext(ioContext), mForm(inForm) {
    PSObject theBBox;
    PSError theLookup = inForm.dictGetByName(ioContext, "BBox", theBBox);
    if (theLookup == PSError::noerror) theLookup = resolvePDF(ioContext, theBBox);
    if (const PSError theError = theLookup; theError != PSError::noerror) {
        ioContext.message("FormDict: missing BBox");
        mError = theError;
        return;
    }
    if (!readNumbers(theBBox, 4, mBBox)) {
        ioContext.message("FormDict: BBox wrong size or is not array");
        mError = PSError::rangecheck;
        return;
    }
    PSObject theMatrix;
    double m[6];
    if (inForm.dictGetByName(ioContext, "Matrix", theMatrix) == PSError::noerror &&
        resolvePDF(ioContext, theMatrix) == PSError::noerror && theMatrix.mLen == 6 && readNumbers(theMatrix, 6, m))
        mMatrix = QPSMatrix(m[0], m[1], m[2], m[3], m[4], m[5]);
    if (!inTarget) return;
    // The BBox through the matrix, fitted onto the target box.
    double theX[2] = {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    double theY[2] = {theX[0], theX[1]};
    for (int i = 0; i < 4; ++i) {
        const double p[2] = {mBBox[i & 1 ? 2 : 0], mBBox[i & 2 ? 3 : 1]};
        double q[2];
        mMatrix.mul(p, q);
        theX[0] = std::min(theX[0], q[0]), theX[1] = std::max(theX[1], q[0]);
        theY[0] = std::min(theY[0], q[1]), theY[1] = std::max(theY[1], q[1]);
    }
    const double tx0 = std::min(inTarget[0], inTarget[2]), tx1 = std::max(inTarget[0], inTarget[2]);
    const double ty0 = std::min(inTarget[1], inTarget[3]), ty1 = std::max(inTarget[1], inTarget[3]);
    if (!(theX[1] - theX[0] > 0) || !(theY[1] - theY[0] > 0)) {
        mError = PSError::undefinedresult;
        return;
    }
    const double sx = (tx1 - tx0) / (theX[1] - theX[0]), sy = (ty1 - ty0) / (theY[1] - theY[0]);
    mMatrix = QPSMatrix(mMatrix, QPSMatrix(sx, 0, 0, sy, tx0 - theX[0] * sx, ty0 - theY[0] * sy));
}

PSError FormDict::run(Interpreter& ioInterp) {
    if (mError != PSError::noerror) return mError;
    PSObject theProcedure;
    if (const PSError theError = mForm.dictGetByName(mContext, "PaintProc", theProcedure); theError != PSError::noerror) {
        mContext.message("FormDict: missing PaintProc");
        return theError;
    }
    return runContent(ioInterp, theProcedure, true, false);
}

PSError FormDict::runContent(Interpreter& ioInterp, const PSObject& inContent, bool inPushForm, bool inClip) {
    if (mError != PSError::noerror) return mError;
    GStateStack& theStack = GStateStack::of(mContext);
    const int theDepth = theStack.depth();
    MV_TRY(theStack.gsave());
    GraphicsState& theState = theStack.current();
    // Marked, so that a grestore in PaintProc cannot pop it; level 0, so that no restore does.
    theState.flags |= GraphicsState::kSaveMark;
    theState.saveLevel = 0;
    theState.ctm = QPSMatrix(mMatrix, theState.ctm);
    if (inClip) clipToBBox(theState);
    // Whatever PaintProc leaves (or an error unwinding through here), the form's states go.
    struct Restore {
        GStateStack& stack;
        int depth;
        ~Restore() {
            while (stack.depth() > depth) {
                stack.current().flags &= ~GraphicsState::kSaveMark;
                stack.grestore();
            }
        }
    } theRestore{theStack, theDepth};
    if (inPushForm && !ioInterp.push(mForm)) return PSError::stackoverflow;
    return ioInterp.execute(inContent) ? PSError::noerror : PSError::invalidcontext;
}

void FormDict::clipToBBox(GraphicsState& ioState) const { clipToBox(ioState, mBBox); }

bool pixelRectOf(const double inBox[4], const QPSMatrix& inMatrix, double outRect[4]) {
    const double theScale = std::abs(inMatrix.a) + std::abs(inMatrix.b) + std::abs(inMatrix.c) + std::abs(inMatrix.d);
    const double theTolerance = 1e-9 * theScale;
    const bool theAlong = (std::abs(inMatrix.b) <= theTolerance && std::abs(inMatrix.c) <= theTolerance) ||
                          (std::abs(inMatrix.a) <= theTolerance && std::abs(inMatrix.d) <= theTolerance);
    if (!theAlong) return false;
    double p[2] = {inBox[0], inBox[1]}, q[2], r[2];
    inMatrix.mul(p, q);
    p[0] = inBox[2], p[1] = inBox[3];
    inMatrix.mul(p, r);
    constexpr double kRounding = 1e-6;
    outRect[0] = std::floor(std::min(q[0], r[0]) + kRounding), outRect[2] = std::ceil(std::max(q[0], r[0]) - kRounding);
    outRect[1] = std::floor(std::min(q[1], r[1]) + kRounding), outRect[3] = std::ceil(std::max(q[1], r[1]) - kRounding);
    return std::isfinite(outRect[0] + outRect[1] + outRect[2] + outRect[3]);
}

void clipToBox(GraphicsState& ioState, const double inBox[4]) {
    double theCorners[4][2];
    if (double r[4]; pixelRectOf(inBox, ioState.ctm, r)) {
        // A quarter pixel inside the boundaries: the pixels from the lower edges up to the upper ones.
        const double x0 = r[0] + 0.25, y0 = r[1] + 0.25, x1 = std::max(x0, r[2] - 0.25), y1 = std::max(y0, r[3] - 0.25);
        const double theRect[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
        std::copy(&theRect[0][0], &theRect[0][0] + 8, &theCorners[0][0]);
    } else {
        for (int i = 0; i < 4; ++i) {
            const double p[2] = {inBox[i == 1 || i == 2 ? 2 : 0], inBox[i >= 2 ? 3 : 1]};
            ioState.ctm.mul(p, theCorners[i]);
        }
    }
    PSPath thePath(&ioState.context());
    thePath.moveto(theCorners[0]);
    for (int i = 1; i < 4; ++i) thePath.lineto(theCorners[i]);
    thePath.closepath();
    ioState.clipWithPath(*thePath.root, false);
}

namespace {

// Forms within forms (and a form or mask that draws itself) end here rather than in the C++ stack.
constexpr int kMaxFormNesting = 100;

// A dictionary entry with an indirect value resolved; false when absent, null or unresolvable.
bool entry(PSContext& ioContext, const PSObject& inDict, const char* inKey, PSObject& outValue) {
    return inDict.type() == OT_DICT && inDict.dictGetByName(ioContext, inKey, outValue) == PSError::noerror &&
           resolvePDF(ioContext, outValue) == PSError::noerror && !outValue.isNull();
}

ClrDef deviceDefOf(int inComps) {
    return ClrDef(inComps == 1 ? CS_DeviceGray : inComps == 4 ? CS_DeviceCMYK : CS_DeviceRGB);
}

// A state converting from the group's colour space (its fill space) to the device, leaving the
// content's colours alone, and the definition of the group's pixels: the device space of as many
// components as the group space has.
PSError groupSpaceState(const GraphicsState& inState, const PSObject& inSpace, Ref<DevGState>& outState, ClrDef& outDef) {
    outState = inState.dev;
    DevGState& theSpace = DevGState::makeUnique(outState);
    PaintState& theFill = theSpace.paint[DevGState::kFill];
    const ClrSpace theCode = clrSpaceOfObj(inSpace);
    if (theCode == CS_DeviceGray || theCode == CS_DeviceRGB || theCode == CS_DeviceCMYK) {
        theSpace.setDeviceSpace(theFill, theCode);
    } else if (const PSError theError = setSpaceObject(theSpace, theFill, inSpace); theError != PSError::noerror) {
        return theError;
    }
    outDef = deviceDefOf(theFill.chain.colour.mDef.ncomp());
    return PSError::noerror;
}

// A group's /CS as the document gives it (an ICCBased space's profile a stream, its entries references)
// made a colour space and a state converting from it, as groupSpaceState; false, with neither, when it
// makes no colour space: the group then takes the device's (or the enclosing group's) colours.
bool documentGroupSpace(PSContext& ioContext, const GraphicsState& inState, const PSObject& inSpace, Ref<DevGState>& outState,
                        ClrDef& outDef) {
    PSObject theConverted;
    const RootGuard theGuard(ioContext, &theConverted, 1);
    if (pdfToPostScript(ioContext, inSpace, theConverted) == PSError::noerror &&
        groupSpaceState(inState, theConverted, outState, outDef) == PSError::noerror)
        return true;
    outState.reset();
    return false;
}

}  // namespace

GroupFormDict::GroupFormDict(PSContext& ioContext, const PSObject& inContent, const PSObject& inForm,
                             const double* inTarget)
    : FormDict(ioContext, inForm, inTarget), mContent(inContent) {
    PSObject theGroup, theValue;
    if (!entry(ioContext, inForm, "Group", theGroup) || theGroup.type() != OT_DICT) return;
    if (!entry(ioContext, theGroup, "S", theValue) || !isName(theValue, "Transparency")) return;
    mFlags |= kTransparency;
    if (entry(ioContext, theGroup, "I", theValue) && theValue.isBool() && theValue.mValue.i) mFlags |= kIsolated;
    if (entry(ioContext, theGroup, "K", theValue) && theValue.isBool() && theValue.mValue.i) mFlags |= kKnockout;
    if (entry(ioContext, theGroup, "CS", theValue) && !isName(theValue, "None")) mGroupSpace = theValue;
}

void GroupFormDict::setBackdrop(const PSObject& inBC) { mBackdrop = inBC; }

PSError GroupFormDict::setTransfer(const PSObject& inTR) {
    mTransfer.reset();
    if (inTR.type() == OT_NAME || inTR.isNull()) return PSError::noerror;  // Identity
    PSObject theFunction;
    MV_TRY(pdfToPostScript(mContext, inTR, theFunction));
    return makeFunction(mContext, theFunction, mTransfer);
}

PSError GroupFormDict::execContent(Interpreter& ioInterp) {
    if (mContent.type() != OT_FILE || !mContent.mValue.stream) return PSError::typecheck;
    // A form drawn again reads its content from the start.
    CPSStream& theStream = *mContent.mValue.stream;
    if (theStream.isPositionable() && theStream.position() != 0) theStream.setPosition(0);
    PSObject theContent = mContent;
    theContent.setExec(true);
    return ioInterp.execute(theContent) ? PSError::noerror : PSError::invalidcontext;
}

PSError GroupFormDict::run(Interpreter& ioInterp) {
    if (mError != PSError::noerror) return mError;
    PDFState* const thePDF = PDFState::current(mContext);
    if (thePDF && thePDF->formNesting >= kMaxFormNesting) {
        mContext.message("FormDict: forms nested too deep");
        return PSError::limitcheck;
    }
    // The resources are the form's while it runs; the operand stack is left as the form found it.
    PSObject theResources;
    const bool thePushed = thePDF && entry(mContext, mForm, "Resources", theResources) &&
                           theResources.type() == OT_DICT && thePDF->pushResources(theResources);
    GStateStack& theStack = GStateStack::of(mContext);
    ObjStack& theOperands = ioInterp.operands();
    // What the content allocates in local VM goes when the form ends: the form runs in a save level
    // of its own (none when every level is taken: then it shares its caller's). Restored only when the
    // form ends normally; an error that ends the page leaves the levels to the page's end.
    const int theDepth = theStack.depth();
    PSObject theSave;
    const bool theSaved = ioInterp.save(theSave) == PSError::noerror;
    struct Scope {
        Interpreter& interp;
        PDFState* pdf;
        bool pushed;
        GStateStack& stack;
        int depth;
        ObjStack& operands;
        int32_t operandDepth;
        const PSObject* save;
        int exceptions = std::uncaught_exceptions();
        ~Scope() {
            if (operands.depth() > operandDepth) operands.pop(operands.depth() - operandDepth);
            if (save && std::uncaught_exceptions() == exceptions) interp.restore(*save);
            // The states above the caller's go, the save's too when it could not be restored.
            while (stack.depth() > depth) {
                stack.current().flags &= ~GraphicsState::kSaveMark;
                stack.grestore();
            }
            if (pushed) pdf->popResources();
            if (pdf) --pdf->formNesting;
        }
    } theScope{ioInterp, thePDF, thePushed, theStack, theDepth, theOperands, theOperands.depth(),
               theSaved ? &theSave : nullptr};
    const PSObject theRoots[] = {mForm, mContent, mGroupSpace, mBackdrop, theResources};
    const RootGuard theGuard(mContext, theRoots, std::size(theRoots));
    if (thePDF) ++thePDF->formNesting;
    MV_TRY(theStack.gsave());
    GraphicsState& theState = theStack.current();
    // Marked, so that a Q or grestore in the content cannot pop it; level 0, so that no restore does.
    theState.flags |= GraphicsState::kSaveMark;
    theState.saveLevel = 0;
    theState.ctm = QPSMatrix(mMatrix, theState.ctm);
    clipToBBox(theState);
    const PatternSpaceScope thePatternSpace(thePDF, theState.ctm);
    return (mFlags & kTransparency) ? paint(ioInterp, theState) : execContent(ioInterp);
}

PSError GroupFormDict::paint(Interpreter& ioInterp, GraphicsState& ioState) {
    const KeptDevice theDevice(ioState.device());
    if (!theDevice) return execContent(ioInterp);
    // A plain group is composited with the opacity, blend mode and soft mask in force when it began;
    // inside, its content paints at full opacity, Normal, unmasked.
    const Ref<DevGState> theBefore = ioState.dev;
    const ClrComp theBeforeFill = theBefore->paint[DevGState::kFill].chain.converted;
    GStateStack::of(mContext).setSoftMask(-1);
    DevGState& theDev = ioState.uniqueDev();
    for (int w = DevGState::kFill; w <= DevGState::kStroke; ++w) {
        theDev.paint[w].setShape(1);
        theDev.paint[w].setOpacity(1);
        theDev.paint[w].setBlendMode(BM_Normal);
    }
    Ref<DevGState> theSpaceState;
    ClrDef theDef;
    if (mGroupSpace.isNull() || !documentGroupSpace(mContext, ioState, mGroupSpace, theSpaceState, theDef))
        theDef = deviceColours(*theDevice);
    if (!mGroupSpace.isNull()) mFlags |= kIsolated;
    const bool theMask = mFlags & (kLuminosityMask | kAlphaMask);
    mGroupColour.init(theDef, ClrBlend());
    if (theMask && (mBackdrop.type() == OT_ARRAY || mBackdrop.type() == OT_PACKEDARRAY)) {
        for (int32_t i = 0; i < std::min<int32_t>(mBackdrop.mLen, theDef.ncomp()); ++i) {
            PSObject theValue;
            mBackdrop.get(i, theValue);
            if (resolvePDF(mContext, theValue) == PSError::noerror && theValue.isNumber())
                mGroupColour.set(theValue.numberValue(), i);
        }
    }
    // The group's buffer takes the group's space (the enclosing group's without /CS), not the device's.
    const int theId = beginGroup(*theDevice, mFlags, &mGroupColour);
    const PSError theError = execContent(ioInterp);
    ClrChain* const theChain = theSpaceState ? &theSpaceState->paint[DevGState::kFill].chain : nullptr;
    if (theMask) {
        endGroup(*theDevice, &mGroupColour, ioState.dev.get(), theChain, mTransfer.get(), theId);
    } else {
        endGroup(*theDevice, &theBeforeFill, theBefore.get(), theChain, nullptr, theId);
    }
    return theError;
}

PSError setSMaskDict(Interpreter& ioInterp, const PSObject& inMask, bool inAlphaIsShape) {
    PSContext& theContext = ioInterp.context();
    PSObject theValue, theGroup, theBackdrop, theTransfer;
    int theKind = inAlphaIsShape ? GroupFormDict::kLuminosityMask | GroupFormDict::kAlphaIsShape : GroupFormDict::kLuminosityMask;
    if (entry(theContext, inMask, "S", theValue) && isName(theValue, "Alpha")) theKind = GroupFormDict::kAlphaMask;
    entry(theContext, inMask, "BC", theBackdrop);
    entry(theContext, inMask, "TR", theTransfer);
    PSObject theDict, theStream;
    if (!entry(theContext, inMask, "G", theGroup) || getStreamDict(theGroup, theDict, theStream) != 2) return PSError::noerror;
    GroupFormDict theForm(theContext, theStream, theDict);
    if (theForm.error() != PSError::noerror) return theForm.error();
    // A mask is a group whatever its own Group entry says.
    theForm.addFlags(theKind | GroupFormDict::kTransparency);
    theForm.setBackdrop(theBackdrop);
    MV_TRY(theForm.setTransfer(theTransfer));
    const PSError theError = theForm.run(ioInterp);
    DeviceOutput* const theDevice = currentGState(theContext).device();
    GStateStack::of(theContext).setSoftMask(static_cast<int16_t>(theDevice && theError == PSError::noerror ? takeSoftMask(*theDevice) : -1));
    return theError;
}

PageGroup::PageGroup(PSContext& ioContext, const PSObject& inGroup) : mContext(ioContext) {
    PSObject theValue, theSpace;
    if (!entry(ioContext, inGroup, "S", theValue) || !isName(theValue, "Transparency")) return;
    int theFlags = GroupFormDict::kTransparency;
    if (entry(ioContext, inGroup, "I", theValue) && theValue.isBool() && theValue.mValue.i) theFlags |= GroupFormDict::kIsolated;
    if (entry(ioContext, inGroup, "K", theValue) && theValue.isBool() && theValue.mValue.i) theFlags |= GroupFormDict::kKnockout;
    GraphicsState& theState = currentGState(ioContext);
    mDevice = KeptDevice(theState.device());
    if (!mDevice) return;
    const ClrDef theDeviceDef = deviceColours(*mDevice);
    ClrDef theDef = theDeviceDef;
    if (entry(ioContext, inGroup, "CS", theSpace) && !isName(theSpace, "None") &&
        !documentGroupSpace(ioContext, theState, theSpace, mSpaceState, theDef))
        theDef = theDeviceDef;
    const bool theOtherSpace = theDef.space() != theDeviceDef.space() || theDef.ncomp() != theDeviceDef.ncomp();
    if (!theOtherSpace && !(theFlags & (GroupFormDict::kIsolated | GroupFormDict::kKnockout))) return;
    mColour.init(theDef, ClrBlend(1, 1, BM_Normal));
    beginGroup(*mDevice, theFlags, &mColour);
    mPushed = true;
}

PageGroup::~PageGroup() { end(); }

void PageGroup::end() {
    if (!mPushed) return;
    mPushed = false;
    ClrChain* const theChain = mSpaceState ? &mSpaceState->paint[DevGState::kFill].chain : nullptr;
    endGroup(*mDevice, &mColour, currentGState(mContext).dev.get(), theChain, nullptr, -1);
}
