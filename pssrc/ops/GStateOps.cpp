// The graphics-state and colour group: the graphics-state stack, line parameters, device colours, the
// clip stack, transfer, black generation and undercolour removal (stored for the queries and installed
// in the colour chains), halftones (built into the screens pages are painted with, their transfer
// functions installed as transfers) and colour renderings (installed in the colour chains), each kept
// for its query as well. Setters copy the shared device-level state only when they change it; queries
// never copy.
//
// The PDF `gs` applies an ExtGState: the graphics state's keys, its colour keys (black generation,
// undercolour removal, transfer, halftone) through the same machinery as the operators, and its soft
// mask. Colour spaces go through the colour-space dispatcher, which answers undefined for the ones it
// does not build.
#include <algorithm>
#include <cmath>
#include <string_view>

#include "pssrc/colour/CRDType1.h"
#include "pssrc/core/ExtObject.h"
#include "pssrc/device/PageDevice.h"
#include "pssrc/font/FontState.h"
#include "pssrc/geom/DeviceTolerance.h"
#include "pssrc/gstate/DevGStateOperands.h"
#include "pssrc/gstate/GStateStack.h"
#include "pssrc/gstate/HalftoneDict.h"
#include "pssrc/ops/FormDict.h"
#include "pssrc/ops/OperatorSupport.h"
#include "pssrc/ops/PDFResources.h"
#include "pssrc/ops/PatternOps.h"
#include "pssrc/ops/ShadingOps.h"
#include "pssrc/paint/PaintSpace.h"
#include "pssrc/resource/ResourceManager.h"

namespace {

constexpr OpSpec kSpecNumberAny{2, {OT_NUMBER, OT_NULL}};  // the array may be packed: checked by the handler
constexpr OpSpec kSpecThreeNumbers{3, {OT_NUMBER, OT_NUMBER, OT_NUMBER}};
constexpr OpSpec kSpecFourNumbers{4, {OT_NUMBER, OT_NUMBER, OT_NUMBER, OT_NUMBER}};
constexpr OpSpec kSpecFourArrays{4, {OT_ARRAY, OT_ARRAY, OT_ARRAY, OT_ARRAY}};
constexpr OpSpec kSpecName{1, {OT_NAME}};

// System names the group answers with.
constexpr int kNameDeviceGray = 473;
constexpr int kNameDeviceRGB = 474;
constexpr int kNameDeviceCMYK = 472;

GraphicsState& current(Interpreter& ioInterp) { return currentGState(ioInterp.context()); }

// An ExtGState's colour keys: black generation, undercolour removal, transfer and halftone.
PSError applyExtGStateColour(Interpreter& ioInterp, const PSObject& inDict);

PSError pushReal(Interpreter& ioInterp, double inValue) {
    MV_PUSH(ioInterp, PSObject::makeReal(inValue));
    return PSError::noerror;
}

// Pushes inCount objects, or none and stackoverflow when the stack cannot take them all.
PSError pushAll(Interpreter& ioInterp, const PSObject* inObjects, int inCount) {
    for (int i = 0; i < inCount; ++i) {
        if (!ioInterp.push(inObjects[i])) {
            ioInterp.operands().pop(i);
            return PSError::stackoverflow;
        }
    }
    return PSError::noerror;
}

// --- the graphics-state stack and the queries of line parameters -----------------------------------

// cliprestore: back to the clip of the last clipsave; without one, to the clip of the state below (the
// clip current at the last gsave), or the page's with no state below.
void clipRestore(GStateStack& ioStack) {
    DevGState& theDev = ioStack.current().uniqueDev();
    if (theDev.clips.pop()) return;
    if (ioStack.depth() > 1) theDev.clips.setCurrent(ioStack.below(1).dev->clips.current());
    else ioStack.current().initclip();
}

// gsave 0, grestore 1, grestoreall 2, currentflat 3, currentlinejoin 4, currentlinecap 5,
// currentlinewidth 6, currentmiterlimit 7, currentdash 8, currentstrokeadjust 9, currentoverprint 10,
// initgraphics 13, currentsmoothness 14, gs 15, clipsave 16, cliprestore 17.
PSError opGState(Interpreter& ioInterp, int inSubCode) {
    GStateStack& theStack = GStateStack::of(ioInterp.context());
    const DevGState& theDev = *theStack.current().dev;
    switch (inSubCode) {
    case 0: return theStack.gsave();
    case 1: theStack.grestore(); return PSError::noerror;
    case 19:
        // Q: a glyph's content restores only the states it saved itself.
        if (theStack.depth() <= FontState::of(ioInterp.context()).glyphStateFloor()) return PSError::noerror;
        theStack.grestore();
        return textStateRestored(ioInterp);
    case 2: theStack.grestoreall(); return PSError::noerror;
    case 3: return pushReal(ioInterp, theDev.flatness);
    case 4: MV_PUSH(ioInterp, PSObject::makeInt(theDev.lineJoin)); return PSError::noerror;
    case 5: MV_PUSH(ioInterp, PSObject::makeInt(theDev.lineCap)); return PSError::noerror;
    case 6: return pushReal(ioInterp, theDev.lineWidth);
    case 7: return pushReal(ioInterp, theDev.miterLimit);
    case 8: {
        PSObject theDash[2];
        double theOffset;
        MV_TRY(currentDash(theDev, theDash[0], theOffset));
        theDash[1] = PSObject::makeReal(theOffset);
        return pushAll(ioInterp, theDash, 2);
    }
    case 9: MV_PUSH(ioInterp, PSObject::makeBool(theDev.flags & DevGState::kStrokeAdjust)); return PSError::noerror;
    case 10:
        MV_PUSH(ioInterp, PSObject::makeBool(theDev.paint[DevGState::kFill].chain.overprint()));
        return PSError::noerror;
    case 13:
        theStack.setSoftMask(-1);
        theStack.current().initFromDevice();
        return PSError::noerror;
    case 14: return pushReal(ioInterp, theDev.smoothness);
    case 16: return theStack.current().uniqueDev().clips.push() ? PSError::noerror : PSError::stackoverflow;
    case 17: clipRestore(theStack); return PSError::noerror;
    case 15: {
        // gs: a name is an ExtGState resource; a mask dictionary paints its group into a soft mask.
        PSObject theDict = ioInterp.operand(0), theMask;
        if (theDict.type() == OT_NAME) {
            MV_TRY(findContentResource(ioInterp, "ExtGState", theDict, theDict));
        }
        MV_TRY(theStack.current().applyExtGState(theDict, &theMask));
        MV_TRY(applyExtGStateColour(ioInterp, theDict));
        if (theMask.isNull()) return PSError::noerror;
        return setSMaskDict(ioInterp, theMask, theStack.current().dev->flags & DevGState::kAlphaIsShape);
    }
    default: return PSError::undefined;
    }
}

// --- gstate objects ------------------------------------------------------------------------------

// What a gstate object holds: a copy of a graphics state, sharing its path and DevGState with the state
// it was taken from until one of them changes them, its device and the page size then. Local VM only,
// with the save level current when it was made: that level's restore or a reclaim that does not reach
// it deletes it, and the copy's shares go with it.
class GStateRecord final : public ExtObject {
public:
    GStateRecord(const GraphicsState& inState, const PageSize& inSize)
        : ExtObject(inState.context(), ExtLink::Yes, "gstate"), state(inState), device(inState.context(), inState.device()),
          pageSize(inSize) {}

    void mark(int inMode) override {
        if (flags() & kExtMarked) return;  // once per pass: the state's operands may hold this object
        ExtObject::mark(inMode);
        state.mark(inMode);
    }

    GraphicsState state;
    StateDevice device;  // the device the state painted on
    PageSize pageSize;
};

constexpr OpSpec kSpecGState{1, {OT_GSTATE}};

// gstate 11, setgstate 12, currentgstate 18.
PSError opGStateObject(Interpreter& ioInterp, int inSubCode) {
    GraphicsState& theCurrent = current(ioInterp);
    if (inSubCode == 11) {
        // Its operands are local: global VM may not keep it.
        if (ioInterp.context().globalAllocation()) return PSError::invalidaccess;
        if (ioInterp.operands().reserve(1) != PSError::noerror) return PSError::stackoverflow;
        PSObject theObject = PSObject::makeOfType(OT_GSTATE);
        theObject.mValue.ext = new GStateRecord(theCurrent, GStateStack::of(ioInterp.context()).currentPageSize());
        MV_PUSH(ioInterp, theObject);
        return PSError::noerror;
    }
    const PSObject& theOperand = ioInterp.operand(0);
    auto* theRecord = static_cast<GStateRecord*>(theOperand.mValue.ext);
    if (!theRecord) return PSError::typecheck;
    if (inSubCode == 12) {
        if (!theOperand.checkAccess(Access::ReadOnly)) return PSError::invalidaccess;
        GStateStack::of(ioInterp.context()).setgstate(theRecord->state, theRecord->device.get(), theRecord->pageSize);
        return PSError::noerror;
    }
    if (!theOperand.checkAccess(Access::Unlimited)) return PSError::invalidaccess;
    theRecord->state.assign(theCurrent);
    theRecord->device = StateDevice(theCurrent.context(), theCurrent.device());
    theRecord->pageSize = GStateStack::of(ioInterp.context()).currentPageSize();
    MV_PUSH(ioInterp, theOperand);
    return PSError::noerror;
}

// --- line parameters and gray -------------------------------------------------------------------

// The paint states a colour operator sets: PostScript's both, PDF's lower-case fill, upper-case stroke.
DevGState::Which paintOf(int inWhich) {
    return inWhich == 1 ? DevGState::kFill : inWhich == 2 ? DevGState::kStroke : DevGState::kBoth;
}

void setDeviceColour(GraphicsState& ioState, ClrSpace inSpace, const double* inComps, DevGState::Which inWhich) {
    if (ioState.uniqueDev().setPaintSpaceCode(inSpace, inWhich)) ioState.applyColorProcs();
    ioState.uniqueDev().setColor(inComps, inWhich);
}

// setgray 0, g 1, G 2 (gray not clamped), setflat 3, setlinewidth and w 4, setmiterlimit and M 5,
// setsmoothness 6, i 11, ri 12; from 16 on the operand is read as an integer: setlinecap and J 23,
// setlinejoin and j 24, setstrokeadjust 25, setoverprint 26.
PSError opSetLineParams(Interpreter& ioInterp, int inSubCode) {
    GraphicsState& theState = current(ioInterp);
    const PSObject& theOperand = ioInterp.operand(0);
    if (inSubCode == 12) return setRenderingIntent(theState.uniqueDev(), &theOperand);
    const double theValue = inSubCode >= 16 ? truncatedInt(theOperand) : theOperand.numberValue();
    if (inSubCode <= 2) {
        setDeviceColour(theState, CS_DeviceGray, &theValue, paintOf(inSubCode));
        return PSError::noerror;
    }
    const DevGState& theDev = *theState.dev;
    switch (inSubCode) {
    case 3: {
        const double theFlat = std::max(theValue, 0.01);
        if (theFlat != theDev.flatness) theState.uniqueDev().flatness = theFlat;
        break;
    }
    case 4:
        if (theValue != theDev.lineWidth) theState.uniqueDev().lineWidth = std::fabs(theValue);
        break;
    case 5:
        if (theValue != theDev.miterLimit) theState.uniqueDev().miterLimit = theValue;
        break;
    case 6: {
        const double theSmoothness = std::max(theValue, 0.04);
        if (theSmoothness != theDev.smoothness) theState.uniqueDev().smoothness = theSmoothness;
        break;
    }
    case 11: {
        const double theFlat = std::clamp(theValue, 1.0, 100.0) * 0.05 + 0.5;
        if (theFlat != theDev.flatness) theState.uniqueDev().flatness = theFlat;
        break;
    }
    case 23:
    case 24: {
        const uint8_t theCurrent = inSubCode == 23 ? theDev.lineCap : theDev.lineJoin;
        if (theValue == theCurrent) break;
        if (theValue < 0 || theValue > 2) return PSError::rangecheck;
        DevGState& theUnique = theState.uniqueDev();
        (inSubCode == 23 ? theUnique.lineCap : theUnique.lineJoin) = static_cast<uint8_t>(theValue);
        break;
    }
    case 25:
        if ((theValue != 0) != ((theDev.flags & DevGState::kStrokeAdjust) != 0))
            theState.uniqueDev().setFlag(DevGState::kStrokeAdjust, theValue != 0);
        break;
    default:
        if ((theValue != 0) != theDev.paint[DevGState::kFill].chain.overprint()) {
            for (PaintState& thePaint : theState.uniqueDev().paint) thePaint.chain.setOverprint(theValue != 0);
        }
        break;
    }
    return PSError::noerror;
}

// --- device colours -----------------------------------------------------------------------------

// sethsbcolor 0, setrgbcolor 1, rg 2, RG 3: three operands clamped to 0..1.
PSError opSetrgbcolor(Interpreter& ioInterp, int inSubCode) {
    double theComps[3];
    for (int i = 0; i < 3; ++i) theComps[i] = std::clamp(ioInterp.operand(2 - i).numberValue(), 0.0, 1.0);
    if (inSubCode == 0) {
        const double theHSB[3] = {theComps[0], theComps[1], theComps[2]};
        ClrComp::hsb2rgb(theHSB, theComps);
    }
    setDeviceColour(current(ioInterp), CS_DeviceRGB, theComps, paintOf(inSubCode == 3 ? 2 : inSubCode == 2 ? 1 : 0));
    return PSError::noerror;
}

// setcmykcolor 0, k 1, K 2: four operands clamped to 0..1.
PSError opSetcmykcolor(Interpreter& ioInterp, int inSubCode) {
    double theComps[4];
    for (int i = 0; i < 4; ++i) theComps[i] = std::clamp(ioInterp.operand(3 - i).numberValue(), 0.0, 1.0);
    setDeviceColour(current(ioInterp), CS_DeviceCMYK, theComps, paintOf(inSubCode));
    return PSError::noerror;
}

// currentgray 0, currentrgbcolor 1, currenthsbcolor 2, currentcmykcolor 3: the fill colour converted
// (a colour of another space as its base or alternate space has it).
PSError opCurrentColorComps(Interpreter& ioInterp, int inSubCode) {
    const ClrComp theColour = current(ioInterp).dev->paint[DevGState::kFill].chain.baseColour();
    double theComps[4];
    int theCount = 3;
    switch (inSubCode) {
    case 0: theColour.getgray(theComps); theCount = 1; break;
    case 1: theColour.getrgb(theComps); break;
    case 2: {
        double theRGB[3];
        theColour.getrgb(theRGB);
        ClrComp::rgb2hsb(theRGB, theComps);
        break;
    }
    default: theColour.getcmyk(theComps); theCount = 4; break;
    }
    PSObject theResults[4];
    for (int i = 0; i < theCount; ++i) theResults[i] = PSObject::makeReal(theComps[i]);
    return pushAll(ioInterp, theResults, theCount);
}

// --- colour spaces and components ----------------------------------------------------------------

// The component count of a paint state's space; 0 for a space whose components cannot be set yet.
int componentCount(const PaintState& inPaint) {
    switch (inPaint.code) {
    case CS_DeviceGray:
    case CS_DeviceRGB:
    case CS_DeviceCMYK: return ClrDef::numcomp(static_cast<ClrSpace>(inPaint.code));
    case CS_Pattern:
    case CS_None: return 0;
    default: return inPaint.chain.colour.ncomp();
    }
}

// Components as setcolor keeps them: device components and tints within 0..1, an index rounded into
// 0..hival; the components of other spaces as given.
void limitComponents(const PaintState& inPaint, double* ioComps, int inCount) {
    switch (inPaint.code) {
    case CS_DeviceGray:
    case CS_DeviceRGB:
    case CS_DeviceCMYK:
    case CS_Separation:
    case CS_DeviceN:
        for (int i = 0; i < inCount; ++i) ioComps[i] = std::clamp(ioComps[i], 0.0, 1.0);
        break;
    case CS_Indexed: {
        PSObject theHival;
        const double theHigh = spaceOperand(inPaint).get(2, theHival) == PSError::noerror && theHival.isNumber()
                                   ? std::trunc(theHival.numberValue())
                                   : 0;
        ioComps[0] = std::clamp(std::floor(ioComps[0] + 0.5), 0.0, std::max(theHigh, 0.0));
        break;
    }
    default: break;
    }
}

// currentcolor 0 pushes the fill colour's components; setcolor 1 (both), sc and scn 2 (fill), SC and
// SCN 3 (stroke) take as many numbers as the space has components.
PSError opSetcolor(Interpreter& ioInterp, int inSubCode) {
    GraphicsState& theState = current(ioInterp);
    const DevGState::Which theWhich = inSubCode == 3 ? DevGState::kStroke : inSubCode == 2 ? DevGState::kFill : DevGState::kBoth;
    const PaintState& thePaint = theState.dev->paint[theWhich == DevGState::kStroke ? DevGState::kStroke : DevGState::kFill];
    if (thePaint.code == CS_Pattern) {
        // scn and SCN name a Pattern resource, instantiated for this use.
        ObjStack& theOperands = ioInterp.operands();
        if (inSubCode >= 2 && theOperands.depth() > 0 && theOperands.top().type() == OT_NAME) {
            PSObject theFound, theInstance;
            MV_TRY(findContentResource(ioInterp, "Pattern", theOperands.top(), theFound));
            MV_TRY(instantiatePdfPattern(ioInterp, theFound, theInstance));
            theOperands.top() = theInstance;
        }
        return patternColor(ioInterp, inSubCode);
    }
    const int theCount = componentCount(thePaint);
    if (theCount == 0) return PSError::undefined;
    if (inSubCode == 0) {
        PSObject theResults[kMaxClrComps];
        for (int i = 0; i < theCount; ++i) {
            // An index is an integer, as it was set.
            const double theValue = thePaint.chain.colour[i];
            theResults[i] = thePaint.code == CS_Indexed && theValue == std::trunc(theValue) && std::fabs(theValue) < 2e9
                                ? PSObject::makeInt(static_cast<int32_t>(theValue))
                                : PSObject::makeReal(theValue);
        }
        return pushAll(ioInterp, theResults, theCount);
    }
    ObjStack& theOperands = ioInterp.operands();
    if (theOperands.depth() < theCount) return PSError::stackunderflow;
    double theComps[kMaxClrComps];
    for (int i = 0; i < theCount; ++i) {
        const PSObject& theOperand = theOperands.top(theCount - 1 - i);
        if (!theOperand.isNumber()) return PSError::typecheck;
        theComps[i] = theOperand.numberValue();
    }
    limitComponents(thePaint, theComps, theCount);
    theState.uniqueDev().setColor(theComps, theWhich);
    // a procedure the conversion ran may have taken the operands (clear): only what is left goes
    theOperands.pop(std::min<int32_t>(theCount, theOperands.depth()));
    return PSError::noerror;
}

// setcolorspace 0 (both), currentcolorspace 1, cs 2 (fill), CS 3 (stroke). A name or an array whose
// first element names the space (built by the colour-space dispatcher, Pattern spaces by the pattern
// group); a name that is no space is undefined, an empty array a rangecheck, another operand a typecheck.
PSError opSetcolorspace(Interpreter& ioInterp, int inSubCode) {
    PSContext& theContext = ioInterp.context();
    GraphicsState& theState = current(ioInterp);
    if (inSubCode == 1) {
        const PaintState& thePaint = theState.dev->paint[DevGState::kFill];
        PSObject theSpace = spaceOperand(thePaint);
        if (theSpace.isNull()) {
            const int theName = thePaint.code == CS_DeviceRGB    ? kNameDeviceRGB
                                : thePaint.code == CS_DeviceCMYK ? kNameDeviceCMYK
                                                                 : kNameDeviceGray;
            MV_TRY(PSObject::newArrayFrom(theContext, &theContext.systemName(theName), 1, theSpace));
        }
        MV_PUSH(ioInterp, theSpace);
        return PSError::noerror;
    }
    PSObject theOperand = ioInterp.operand(0);
    if (inSubCode >= 2 && theOperand.type() == OT_NAME && clrSpaceOfObj(theOperand) == CS_None) {
        // cs and CS name a ColorSpace resource unless they name a family.
        PSObject theFound;
        if (findContentResource(ioInterp, "ColorSpace", theOperand, theFound) == PSError::noerror) {
            MV_TRY(pdfToPostScript(theContext, theFound, theOperand));
        }
    }
    if (theOperand.type() != OT_NAME && theOperand.type() != OT_ARRAY && theOperand.type() != OT_PACKEDARRAY)
        return PSError::typecheck;
    const ClrSpace theSpace = clrSpaceOfObj(theOperand);
    if (theSpace == CS_None) {
        // A name that is no space is undefined; an array names its space by its first element.
        PSObject theFirst;
        if (theOperand.type() == OT_NAME) return PSError::undefined;
        if (theOperand.mLen == 0) return PSError::rangecheck;
        return theOperand.get(0, theFirst) == PSError::noerror && theFirst.type() == OT_NAME ? PSError::undefined
                                                                                              : PSError::typecheck;
    }
    if (theSpace == CS_Pattern) return setPatternSpace(ioInterp, theOperand, paintOf(inSubCode == 2 ? 1 : inSubCode == 3 ? 2 : 0));
    PSObject theStored = theOperand;
    if (theOperand.type() == OT_NAME) {
        MV_TRY(PSObject::newArrayFrom(theContext, &theOperand, 1, theStored));
    }
    const DevGState::Which theWhich = paintOf(inSubCode == 2 ? 1 : inSubCode == 3 ? 2 : 0);
    DevGState& theDev = theState.uniqueDev();
    const Ref<DevGState> theKeep(&theDev);  // the new colour's transfer may run a grestore
    PaintState& thePaint = theDev.paint[theWhich == DevGState::kStroke ? DevGState::kStroke : DevGState::kFill];
    if (theSpace == CS_DeviceGray || theSpace == CS_DeviceRGB || theSpace == CS_DeviceCMYK) {
        theDev.setDeviceSpace(thePaint, theSpace);
    } else if (const PSError theError = setSpaceObject(theDev, thePaint, theOperand); theError != PSError::noerror) {
        return theError;
    }
    // A lookup or tint procedure run for the initial colour may have restored the graphics state away:
    // the space then went with the state it was set in.
    GraphicsState& theNow = current(ioInterp);
    if (theNow.dev.get() != &theDev) return PSError::noerror;
    setSpaceOperand(thePaint, theStored);
    if (theWhich == DevGState::kBoth) theDev.paint[DevGState::kStroke] = thePaint;
    theNow.applyColorProcs();
    return PSError::noerror;
}

// --- transfer, black generation, undercolour removal, colour rendering ---------------------------

// currenttransfer 0 (gray), currentcolortransfer 1 (red, green, blue, gray), settransfer 2 (all four),
// setcolortransfer 3 (red deepest, gray topmost; an unreadable one is skipped and reported).
PSError opTransfer(Interpreter& ioInterp, int inSubCode) {
    GraphicsState& theState = current(ioInterp);
    if (inSubCode <= 1) {
        PSObject theSlots[4];
        const int theFirst = inSubCode == 0 ? GraphicsState::kGraySlot : 0;
        for (int i = theFirst; i <= GraphicsState::kGraySlot; ++i) {
            MV_TRY(theState.getSlot(i, theSlots[i - theFirst]));
        }
        return pushAll(ioInterp, theSlots, GraphicsState::kGraySlot + 1 - theFirst);
    }
    PSError theResult = PSError::noerror;
    for (int i = 0; i <= GraphicsState::kGraySlot; ++i) {
        const PSObject& theProcedure = ioInterp.operand(inSubCode == 2 ? 0 : GraphicsState::kGraySlot - i);
        if (!theProcedure.checkAccess(Access::ReadOnly)) {
            theResult = PSError::invalidaccess;
            continue;
        }
        theState.slots[i] = theProcedure;
        setTransferStage(theState.uniqueDev(), i, theProcedure);
    }
    theState.uniqueDev().reconvertColors();
    return theResult;
}

// currentblackgeneration 0, setblackgeneration 1, currentundercolorremoval 2, setundercolorremoval 3.
PSError opBlackGenUCR(Interpreter& ioInterp, int inSubCode) {
    GraphicsState& theState = current(ioInterp);
    PSObject& theStored = inSubCode <= 1 ? theState.blackGeneration : theState.undercolorRemoval;
    if (inSubCode == 1 || inSubCode == 3) {
        const PSObject& theProcedure = ioInterp.operand(0);
        if (theProcedure.type() != OT_ARRAY && theProcedure.type() != OT_PACKEDARRAY) return PSError::typecheck;
        theStored = theProcedure;
        DevGState& theDev = theState.uniqueDev();
        if (inSubCode == 1 ? setBlackGeneration(theDev, theProcedure) : setUCR(theDev, theProcedure))
            theDev.reconvertColors();
        return PSError::noerror;
    }
    PSObject theValue;
    MV_TRY(inSubCode == 0 ? theState.currentBlackGeneration(theValue) : theState.currentUCR(theValue));
    MV_PUSH(ioInterp, theValue);
    return PSError::noerror;
}

// setcolorrendering 0, currentcolorrendering 1, findcolorrendering 2 (the name, DefaultColorRendering
// for any other operand, looked up in the ColorRendering category: the name and true, else the
// lookup's error).
PSError opColorRendering(Interpreter& ioInterp, int inSubCode) {
    GraphicsState& theState = current(ioInterp);
    switch (inSubCode) {
    case 0: {
        // type 1 renders CIE colours through the dictionary, type 5 through the colour-management output;
        // another type is kept for the query and changes nothing
        const PSObject theDict = ioInterp.operand(0);
        Ref<ClrStage> theStage;
        int theIntent = -1;
        PSError theError = PSError::noerror;
        if (makeRendering(ioInterp.context(), theDict, theStage, theIntent, theError)) {
            if (theError != PSError::noerror) return theError;
            DevGState& theDev = theState.uniqueDev();
            const Ref<DevGState> theKeep(&theDev);  // the colours converted again may run a grestore
            MV_TRY(theDev.setColorRendering(theStage, theIntent));
        }
        current(ioInterp).slots[GraphicsState::kRenderingSlot] = theDict;  // the procedures may have changed the state
        return PSError::noerror;
    }
    case 1: {
        PSObject theValue;
        MV_TRY(theState.getSlot(GraphicsState::kRenderingSlot, theValue));
        MV_PUSH(ioInterp, theValue);
        return PSError::noerror;
    }
    default: {
        PSContext& theContext = ioInterp.context();
        ResourceManager& theResources = ResourceManager::of(theContext);
        PSObject theName = ioInterp.operand(0);
        if (theName.type() != OT_NAME) theName = theResources.name("DefaultColorRendering");
        PSObject theFound;
        MV_TRY(theResources.findCategoryResource(theName, theResources.name("ColorRendering"), theFound));
        MV_PUSH(ioInterp, theName);
        MV_PUSH(ioInterp, PSObject::makeBool(true));
        return PSError::noerror;
    }
    }
}

// --- halftones ----------------------------------------------------------------------------------

// A new executable dictionary of the halftone type and, for the default halftone, its subtype; for a
// screen, its frequency, angle and spot function.
PSError halftoneDict(PSContext& ioContext, const ScreenOperands& inScreen, int inSlot, PSObject& outDict) {
    MV_TRY(PSObject::newDict(ioContext, 4, outDict));
    const bool theDefault = inScreen.kind == ScreenOperands::Kind::Default;
    PSError theError = outDict.dictPutByName(ioContext, "HalftoneType", PSObject::makeInt(theDefault ? 100 : 1));
    if (theDefault) {
        if (theError == PSError::noerror)
            theError = outDict.dictPutByName(ioContext, "Subtype", PSObject::makeInt(PageDevice::orderedHalftoneOf(&ioContext) ? 1 : 0));
    } else {
        if (theError == PSError::noerror)
            theError = outDict.dictPutByName(ioContext, "Frequency", PSObject::makeReal(inScreen.frequency[inSlot]));
        if (theError == PSError::noerror)
            theError = outDict.dictPutByName(ioContext, "Angle", PSObject::makeReal(inScreen.angle[inSlot]));
        if (theError == PSError::noerror)
            theError = outDict.dictPutByName(ioContext, "SpotFunction", inScreen.procedure[inSlot]);
    }
    outDict.setExec(true);
    return theError;
}

// One screen (frequency, angle, procedure) from the stack, inFirst below the top: typecheck for a
// non-number frequency or angle or a procedure that is neither a procedure nor a halftone dictionary;
// rangecheck for a frequency below the page epsilon.
PSError readScreen(ObjStack& ioOperands, int inFirst, ScreenOperands& ioScreen, int inSlot) {
    const PSObject& theFrequency = ioOperands.top(inFirst + 2);
    const PSObject& theAngle = ioOperands.top(inFirst + 1);
    const PSObject& theProcedure = ioOperands.top(inFirst);
    if (!theFrequency.isNumber() || !theAngle.isNumber()) return PSError::typecheck;
    if (theProcedure.type() != OT_ARRAY && theProcedure.type() != OT_PACKEDARRAY && theProcedure.type() != OT_DICT)
        return PSError::typecheck;
    if (!(std::fabs(theFrequency.numberValue()) >= deviceTolerance()) || theFrequency.numberValue() == 0)
        return PSError::rangecheck;
    ioScreen.frequency[inSlot] = theFrequency.numberValue();
    ioScreen.angle[inSlot] = theAngle.numberValue();
    ioScreen.procedure[inSlot] = theProcedure;
    return PSError::noerror;
}

// The resolution spot cells are built for: the page device's, 72 dpi without one.
void deviceResolution(PSContext& ioContext, double outRes[2]) {
    const PageDevice* thePage = ioContext.pageDevice();
    for (int i = 0; i < 2; ++i) outRes[i] = thePage && thePage->pixelsPerInch[i] > 0 ? thePage->pixelsPerInch[i] : 72;
}

// A halftone dictionary's screens become the state's, and the transfer functions it supplies become
// transfer stages of both colour chains (the TransferFunction of each HalftoneType 5 colourant in its
// slot, red or cyan first and gray or black last; any other type's in all four).
void setScreen(Interpreter& ioInterp, const ScreenOperands& inNew, const Ref<Halftone>& inHalftone) {
    PSContext& theContext = ioInterp.context();
    GraphicsState& theState = current(ioInterp);
    theState.screen = inNew;
    DevGState& theDev = theState.uniqueDev();
    const Ref<DevGState> theKeep(&theDev);  // the colours converted again may run a grestore
    theDev.halftone = inHalftone;
    if (inNew.kind != ScreenOperands::Kind::Dictionary) return;
    const PSObject& theDict = inNew.dictionary;
    const auto isTransfer = [](const PSObject& inValue) {
        return inValue.type() == OT_DICT || ((inValue.type() == OT_ARRAY || inValue.type() == OT_PACKEDARRAY) && inValue.isExec());
    };
    PSObject theTransfers[GraphicsState::kGraySlot + 1];
    PSObject theValue;
    if (theDict.dictGetByName(theContext, "HalftoneType", theValue) == PSError::noerror && theValue.isInt() &&
        theValue.mValue.i == 5) {
        static constexpr const char* kColourants[][2] = {{"Red", "Cyan"}, {"Green", "Magenta"}, {"Blue", "Yellow"}, {"Gray", "Black"}};
        for (int i = 0; i <= GraphicsState::kGraySlot; ++i) {
            for (const char* theName : kColourants[i]) {
                PSObject theSub;
                if (theDict.dictGetByName(theContext, theName, theSub) == PSError::noerror && theSub.type() == OT_DICT &&
                    theSub.dictGetByName(theContext, "TransferFunction", theValue) == PSError::noerror && isTransfer(theValue))
                    theTransfers[i] = theValue;
            }
        }
    } else if (theDict.dictGetByName(theContext, "TransferFunction", theValue) == PSError::noerror && isTransfer(theValue)) {
        for (PSObject& theTransfer : theTransfers) theTransfer = theValue;
    }
    bool theChanged = false;
    for (int i = 0; i <= GraphicsState::kGraySlot; ++i) {
        if (theTransfers[i].isNull()) continue;
        setTransferStage(theDev, i, theTransfers[i]);
        theChanged = true;
    }
    if (theChanged) theDev.reconvertColors();
}

// After a halftone was built (spot procedures may have run): the new screen into the graphics state
// current now, the operator's inCount operands popped. A procedure that restored below the operator's
// save level (its operands may be gone) is invalidrestore; one that took the operator's operands,
// stackunderflow.
PSError installScreen(Interpreter& ioInterp, const ScreenOperands& inNew, const Ref<Halftone>& inHalftone, int32_t inDepth,
                      int inLevel, int inCount) {
    if (ioInterp.context().localVM().topLevel() < inLevel) return PSError::invalidrestore;
    if (ioInterp.operands().depth() != inDepth) return PSError::stackunderflow;
    setScreen(ioInterp, inNew, inHalftone);
    ioInterp.operands().pop(inCount);
    return PSError::noerror;
}

// The value of the first of two keys present (BG2 before BG), references resolved and streams made
// dictionaries; false when neither is there.
bool extGStateEntry(PSContext& ioContext, const PSObject& inDict, const char* inFirst, const char* inSecond,
                    PSObject& outValue, PSError& outError) {
    for (const char* theKey : {inFirst, inSecond}) {
        PSObject theValue;
        if (!theKey || inDict.dictGetByName(ioContext, theKey, theValue) != PSError::noerror) continue;
        outError = pdfToPostScript(ioContext, theValue, outValue);
        return outError == PSError::noerror;
    }
    return false;
}

// A function object (a dictionary after conversion) or a name: Default is the state's initial value, a
// null slot; Identity is the identity, which for a transfer is that initial value too and for black
// generation and undercolour removal the empty procedure.
bool functionOrName(PSContext& ioContext, const PSObject& inValue, bool inTransfer, PSObject& outSlot) {
    if (inValue.type() == OT_DICT) {
        outSlot = inValue;
        return true;
    }
    outSlot = PSObject();
    if (isName(inValue, "Default") || (inTransfer && isName(inValue, "Identity"))) return true;
    if (!isName(inValue, "Identity") || PSObject::newArray(ioContext, 0, outSlot) != PSError::noerror) return false;
    outSlot.setExec(true);
    return true;
}

PSError applyExtGStateColour(Interpreter& ioInterp, const PSObject& inDict) {
    PSContext& theContext = ioInterp.context();
    if (inDict.type() != OT_DICT) return PSError::noerror;
    PSObject theValue, theSlot;
    PSError theError = PSError::noerror;
    bool theChanged = false;
    const struct {
        const char *key2, *key;
        bool black;
    } kInks[] = {{"BG2", "BG", true}, {"UCR2", "UCR", false}};
    for (const auto& k : kInks) {
        if (!extGStateEntry(theContext, inDict, k.key2, k.key, theValue, theError)) {
            if (theError != PSError::noerror) return theError;
            continue;
        }
        if (!functionOrName(theContext, theValue, false, theSlot)) return PSError::typecheck;
        GraphicsState& theState = current(ioInterp);
        (k.black ? theState.blackGeneration : theState.undercolorRemoval) = theSlot;
        DevGState& theDev = theState.uniqueDev();
        theChanged |= k.black ? setBlackGeneration(theDev, theSlot) : setUCR(theDev, theSlot);
    }
    // Transfer and halftone errors are not the operator's: a key that cannot be used changes nothing.
    if (extGStateEntry(theContext, inDict, "TR2", "TR", theValue, theError)) {
        // One function for all four slots, or an array of four (red, green, blue, gray).
        PSObject theSlots[GraphicsState::kGraySlot + 1];
        bool theGood = true;
        if (theValue.type() == OT_ARRAY && theValue.mLen == GraphicsState::kGraySlot + 1) {
            for (int i = 0; i <= GraphicsState::kGraySlot && theGood; ++i) {
                PSObject theElement;
                theValue.get(i, theElement);
                theGood = functionOrName(theContext, theElement, true, theSlots[i]);
            }
        } else {
            theGood = functionOrName(theContext, theValue, true, theSlots[0]);
            for (int i = 1; i <= GraphicsState::kGraySlot; ++i) theSlots[i] = theSlots[0];
        }
        if (theGood) {
            GraphicsState& theState = current(ioInterp);
            for (int i = 0; i <= GraphicsState::kGraySlot; ++i) {
                theState.slots[i] = theSlots[i];
                setTransferStage(theState.uniqueDev(), i, theSlots[i]);
            }
            theChanged = true;
        }
    }
    if (theChanged) current(ioInterp).uniqueDev().reconvertColors();
    if (extGStateEntry(theContext, inDict, "HT", nullptr, theValue, theError)) {
        ScreenOperands theNew;
        Ref<Halftone> theHalftone;
        bool theGood = isName(theValue, "Default");
        if (theValue.type() == OT_DICT) {
            theNew.kind = ScreenOperands::Kind::Dictionary;
            theNew.dictionary = theValue;
            double theRes[2];
            deviceResolution(theContext, theRes);
            theGood = halftoneFromDict(theContext, theValue, theRes, theHalftone) == PSError::noerror;
        }
        if (theGood) setScreen(ioInterp, theNew, theHalftone);
    }
    return PSError::noerror;
}

// setscreen 0, setcolorscreen 1 (red deepest, gray topmost), currentscreen 2, currentcolorscreen 3,
// sethalftone 4 (a dictionary, or the name Default for the page's default), currenthalftone 5.
// Queries answer as the halftone would: a dictionary halftone as frequency 60, angle 0 and the
// dictionary; the default halftone as a new dictionary of HalftoneType 100.
PSError opScreen(Interpreter& ioInterp, int inSubCode) {
    PSContext& theContext = ioInterp.context();
    GraphicsState& theState = current(ioInterp);
    ObjStack& theOperands = ioInterp.operands();
    const ScreenOperands& theScreen = theState.screen;
    switch (inSubCode) {
    case 0:
    case 1: {
        const int theCount = inSubCode == 0 ? 1 : 4;
        if (theOperands.depth() < 3 * theCount) return PSError::stackunderflow;
        ScreenOperands theNew;
        theNew.kind = ScreenOperands::Kind::Screens;
        for (int i = 0; i < theCount; ++i) {
            MV_TRY(readScreen(theOperands, 3 * (theCount - 1 - i), theNew, i));
        }
        for (int i = theCount; i < 4; ++i) {
            theNew.frequency[i] = theNew.frequency[0];
            theNew.angle[i] = theNew.angle[0];
            theNew.procedure[i] = theNew.procedure[0];
        }
        if (theNew.procedure[0].type() == OT_DICT) {
            theNew.kind = ScreenOperands::Kind::Dictionary;
            theNew.dictionary = theNew.procedure[0];
        }
        double theRes[2];
        deviceResolution(theContext, theRes);
        const int32_t theDepth = theOperands.depth();
        const int theLevel = theContext.localVM().topLevel();
        Ref<Halftone> theHalftone;
        MV_TRY(halftoneFromScreens(theContext, theCount, theNew.frequency, theNew.angle,
                                   theNew.procedure, theRes, theHalftone));
        return installScreen(ioInterp, theNew, theHalftone, theDepth, theLevel, 3 * theCount);
    }
    case 2:
    case 3: {
        PSObject theResults[12];
        const int theCount = inSubCode == 2 ? 1 : 4;
        for (int i = 0; i < theCount; ++i) {
            // currentscreen answers the gray screen
            const int theSlot = inSubCode == 2 ? 3 : i;
            PSObject* theTriple = theResults + 3 * i;
            if (theScreen.kind == ScreenOperands::Kind::Screens) {
                theTriple[0] = PSObject::makeReal(theScreen.frequency[theSlot]);
                theTriple[1] = PSObject::makeReal(theScreen.angle[theSlot]);
                theTriple[2] = theScreen.procedure[theSlot];
                continue;
            }
            theTriple[0] = PSObject::makeReal(60);
            theTriple[1] = PSObject::makeReal(0);
            if (theScreen.kind == ScreenOperands::Kind::Dictionary) {
                theTriple[2] = theScreen.dictionary;
                theTriple[2].setExec(true);
            } else if (const PSError theError = halftoneDict(theContext, theScreen, theSlot, theTriple[2]);
                       theError != PSError::noerror) {
                return theError;
            }
        }
        return pushAll(ioInterp, theResults, 3 * theCount);
    }
    case 4: {
        if (theOperands.depth() < 1) return PSError::stackunderflow;
        const PSObject theHalftone = theOperands.top(0);
        ScreenOperands theNew;
        if (theHalftone.type() == OT_NAME) {
            char theName[16];
            theHalftone.getNameText(theName, sizeof theName);
            if (std::string_view(theName) != "Default") return PSError::undefined;
        } else if (theHalftone.type() == OT_DICT) {
            theNew.kind = ScreenOperands::Kind::Dictionary;
            theNew.dictionary = theHalftone;
            double theRes[2];
            deviceResolution(theContext, theRes);
            const int32_t theDepth = theOperands.depth();
            const int theLevel = theContext.localVM().topLevel();
            Ref<Halftone> theBuilt;
            MV_TRY(halftoneFromDict(theContext, theHalftone, theRes, theBuilt));
            return installScreen(ioInterp, theNew, theBuilt, theDepth, theLevel, 1);
        } else {
            return PSError::typecheck;
        }
        theState.screen = theNew;
        theState.uniqueDev().halftone.reset();
        theOperands.pop();
        return PSError::noerror;
    }
    default: {
        PSObject theResult;
        if (theScreen.kind == ScreenOperands::Kind::Dictionary) {
            theResult = theScreen.dictionary;
        } else if (const PSError theError = halftoneDict(theContext, theScreen, 0, theResult); theError != PSError::noerror) {
            return theError;
        }
        theResult.setExec(true);
        MV_PUSH(ioInterp, theResult);
        return PSError::noerror;
    }
    }
}

// --- dash ---------------------------------------------------------------------------------------

// setdash and d (array offset). The lengths are scanned up to the first that is not a number
// (typecheck) or is negative (rangecheck); lengths scanned that add up to 0 or less in a non-empty
// array are rangecheck first. More than 20 lengths is limitcheck: a dash is never silently cut.
PSError opSetdash(Interpreter& ioInterp, int) {
    const PSObject& theArray = ioInterp.operand(1);
    if (theArray.type() != OT_ARRAY && theArray.type() != OT_PACKEDARRAY) return PSError::typecheck;
    if (!theArray.checkAccess(Access::ReadOnly)) return PSError::invalidaccess;
    PSError theElementError = PSError::noerror;
    double theSum = 0;
    for (int32_t i = 0; i < theArray.mLen; ++i) {
        PSObject theElement;
        MV_TRY(theArray.get(i, theElement));
        if (!theElement.isNumber()) {
            theElementError = PSError::typecheck;
            break;
        }
        if (theElement.numberValue() < 0) {
            theElementError = PSError::rangecheck;
            break;
        }
        theSum += theElement.numberValue();
    }
    if (theArray.mLen > 0 && theSum <= 0) return PSError::rangecheck;
    if (theElementError != PSError::noerror) return theElementError;
    return setDash(current(ioInterp).uniqueDev(), theArray, ioInterp.operand(0).numberValue());
}

// --- pages and PDF text parameters -----------------------------------------------------------------

// _execbeginpage: the BeginPage procedure, when one is set, with the count of pages shown.
PSError opExecbeginpage(Interpreter& ioInterp, int) {
    GStateStack::of(ioInterp.context()).runBeginPage(ioInterp);
    return PSError::noerror;
}

// Tc 0, Tw 1, Tz 2 (percent), TL 3, Tr 4 (0 to 7; other values are ignored), Ts 5.
PSError opPDFTextParams(Interpreter& ioInterp, int inSubCode) {
    GraphicsState& theState = current(ioInterp);
    const double theValue = ioInterp.operand(0).numberValue();
    if (inSubCode == 4) {
        const int32_t theMode = truncatedInt(ioInterp.operand(0));
        if (theMode >= 0 && theMode <= 7 && theMode != theState.dev->renderMode) theState.uniqueDev().renderMode = theMode;
        return PSError::noerror;
    }
    const double theStored = inSubCode == 2 ? theValue * 0.01 : theValue;
    const auto theField = [inSubCode](DevGState& ioDev) -> double& {
        switch (inSubCode) {
        case 0: return ioDev.charSpacing;
        case 1: return ioDev.wordSpacing;
        case 2: return ioDev.horizScaling;
        case 3: return ioDev.leading;
        default: return ioDev.textRise;
        }
    };
    if (theField(*theState.dev) == theStored) return PSError::noerror;
    theField(theState.uniqueDev()) = theStored;
    // The rise and the horizontal scaling shape the next glyph of an open text object: its glyph matrix
    // is made again now, not after the next glyph.
    FontState::TextObject* theText = FontState::of(ioInterp.context()).currentTextObject();
    if (theText && theText->show) theText->show->updateTextMatrix();
    return PSError::noerror;
}

const OpEntry kEntries[] = {
    {"gsave", &kSpecNone, opGState, 0, kOpSystemDict},
    {"grestore", &kSpecNone, opGState, 1, kOpSystemDict},
    {"grestoreall", &kSpecNone, opGState, 2, kOpSystemDict},
    {"currentflat", &kSpecNone, opGState, 3, kOpSystemDict},
    {"currentlinejoin", &kSpecNone, opGState, 4, kOpSystemDict},
    {"currentlinecap", &kSpecNone, opGState, 5, kOpSystemDict},
    {"currentlinewidth", &kSpecNone, opGState, 6, kOpSystemDict},
    {"currentmiterlimit", &kSpecNone, opGState, 7, kOpSystemDict},
    {"currentdash", &kSpecNone, opGState, 8, kOpSystemDict},
    {"currentstrokeadjust", &kSpecNone, opGState, 9, kOpSystemDict},
    {"currentoverprint", &kSpecNone, opGState, 10, kOpSystemDict},
    {"gstate", &kSpecNone, opGStateObject, 11, kOpSystemDict},
    {"setgstate", &kSpecGState, opGStateObject, 12, kOpSystemDict},
    {"initgraphics", &kSpecNone, opGState, 13, kOpSystemDict},
    {"currentsmoothness", &kSpecNone, opGState, 14, kOpSystemDict},
    {"clipsave", &kSpecNone, opGState, 16, kOpSystemDict},
    {"cliprestore", &kSpecNone, opGState, 17, kOpSystemDict},
    {"q", &kSpecNone, opGState, 0, kOpPDFDict},
    {"Q", &kSpecNone, opGState, 19, kOpPDFDict},
    {"gs", &kSpecAny, opGState, 15, kOpPDFDict},
    {"currentgray", &kSpecNone, opCurrentColorComps, 0, kOpSystemDict},
    {"currentrgbcolor", &kSpecNone, opCurrentColorComps, 1, kOpSystemDict},
    {"currenthsbcolor", &kSpecNone, opCurrentColorComps, 2, kOpSystemDict},
    {"currentcmykcolor", &kSpecNone, opCurrentColorComps, 3, kOpSystemDict},
    {"setgray", &kSpecNumber, opSetLineParams, 0, kOpSystemDict},
    {"setflat", &kSpecNumber, opSetLineParams, 3, kOpSystemDict},
    {"setlinewidth", &kSpecNumber, opSetLineParams, 4, kOpSystemDict},
    {"setmiterlimit", &kSpecNumber, opSetLineParams, 5, kOpSystemDict},
    {"setsmoothness", &kSpecNumber, opSetLineParams, 6, kOpSystemDict},
    {"setlinecap", &kSpecNumber, opSetLineParams, 23, kOpSystemDict},
    {"setlinejoin", &kSpecNumber, opSetLineParams, 24, kOpSystemDict},
    {"setstrokeadjust", &kSpecNumber, opSetLineParams, 25, kOpSystemDict},
    {"setoverprint", &kSpecNumber, opSetLineParams, 26, kOpSystemDict},
    {"g", &kSpecNumber, opSetLineParams, 1, kOpPDFDict},
    {"G", &kSpecNumber, opSetLineParams, 2, kOpPDFDict},
    {"w", &kSpecNumber, opSetLineParams, 4, kOpPDFDict},
    {"M", &kSpecNumber, opSetLineParams, 5, kOpPDFDict},
    {"J", &kSpecNumber, opSetLineParams, 23, kOpPDFDict},
    {"j", &kSpecNumber, opSetLineParams, 24, kOpPDFDict},
    {"i", &kSpecNumber, opSetLineParams, 11, kOpPDFDict},
    {"ri", &kSpecName, opSetLineParams, 12, kOpPDFDict},
    {"currentcolor", nullptr, opSetcolor, 0, kOpSystemDict},
    {"setcolor", nullptr, opSetcolor, 1, kOpSystemDict},
    {"sc", nullptr, opSetcolor, 2, kOpPDFDict},
    {"scn", nullptr, opSetcolor, 2, kOpPDFDict},
    {"SC", nullptr, opSetcolor, 3, kOpPDFDict},
    {"SCN", nullptr, opSetcolor, 3, kOpPDFDict},
    {"setcolorspace", &kSpecAny, opSetcolorspace, 0, kOpSystemDict},
    {"currentcolorspace", &kSpecNone, opSetcolorspace, 1, kOpSystemDict},
    {"cs", &kSpecAny, opSetcolorspace, 2, kOpPDFDict},
    {"CS", &kSpecAny, opSetcolorspace, 3, kOpPDFDict},
    {"makepattern", &kSpecAny2, opPattern, 0, kOpSystemDict},
    {"setpattern", nullptr, opPattern, 1, kOpSystemDict},
    {"shfill", &kSpecDict, opShfill, 0, kOpSystemDict},
    {"sh", &kSpecName, opShfill, 1, kOpPDFDict},
    {"currenttransfer", &kSpecNone, opTransfer, 0, kOpSystemDict},
    {"currentcolortransfer", &kSpecNone, opTransfer, 1, kOpSystemDict},
    {"settransfer", &kSpecArray, opTransfer, 2, kOpSystemDict},
    {"setcolortransfer", &kSpecFourArrays, opTransfer, 3, kOpSystemDict},
    {"sethsbcolor", &kSpecThreeNumbers, opSetrgbcolor, 0, kOpSystemDict},
    {"setrgbcolor", &kSpecThreeNumbers, opSetrgbcolor, 1, kOpSystemDict},
    {"rg", &kSpecThreeNumbers, opSetrgbcolor, 2, kOpPDFDict},
    {"RG", &kSpecThreeNumbers, opSetrgbcolor, 3, kOpPDFDict},
    {"setcmykcolor", &kSpecFourNumbers, opSetcmykcolor, 0, kOpSystemDict},
    {"k", &kSpecFourNumbers, opSetcmykcolor, 1, kOpPDFDict},
    {"K", &kSpecFourNumbers, opSetcmykcolor, 2, kOpPDFDict},
    {"setscreen", nullptr, opScreen, 0, kOpSystemDict},
    {"setcolorscreen", nullptr, opScreen, 1, kOpSystemDict},
    {"currentscreen", nullptr, opScreen, 2, kOpSystemDict},
    {"currentcolorscreen", nullptr, opScreen, 3, kOpSystemDict},
    {"sethalftone", nullptr, opScreen, 4, kOpSystemDict},
    {"currenthalftone", nullptr, opScreen, 5, kOpSystemDict},
    {"setdash", &kSpecNumberAny, opSetdash, 0, kOpSystemDict},
    {"d", &kSpecNumberAny, opSetdash, 0, kOpPDFDict},
    {"currentblackgeneration", &kSpecNone, opBlackGenUCR, 0, kOpSystemDict},
    {"setblackgeneration", &kSpecAny, opBlackGenUCR, 1, kOpSystemDict},
    {"currentundercolorremoval", &kSpecNone, opBlackGenUCR, 2, kOpSystemDict},
    {"setundercolorremoval", &kSpecArray, opBlackGenUCR, 3, kOpSystemDict},
    {"setcolorrendering", &kSpecDict, opColorRendering, 0, kOpSystemDict},
    {"currentcolorrendering", &kSpecNone, opColorRendering, 1, kOpSystemDict},
    {"findcolorrendering", &kSpecAny, opColorRendering, 2, kOpSystemDict},
    {"_execbeginpage", &kSpecNone, opExecbeginpage, 0, kOpSystemDict},
    {"Tc", &kSpecNumber, opPDFTextParams, 0, kOpPDFDict},
    {"Tw", &kSpecNumber, opPDFTextParams, 1, kOpPDFDict},
    {"Tz", &kSpecNumber, opPDFTextParams, 2, kOpPDFDict},
    {"TL", &kSpecNumber, opPDFTextParams, 3, kOpPDFDict},
    {"Tr", &kSpecNumber, opPDFTextParams, 4, kOpPDFDict},
    {"Ts", &kSpecNumber, opPDFTextParams, 5, kOpPDFDict},
};
// Registered after the fixed groups: the fixed ones have no slot for it.
const OpEntry kExtraEntries[] = {
    {"currentgstate", &kSpecGState, opGStateObject, 18, kOpSystemDict},
};

}  // namespace

const OpGroup kGStateOps{kEntries, static_cast<int32_t>(std::size(kEntries)), 88};
const OpGroup kGStateExtraOps{kExtraEntries, static_cast<int32_t>(std::size(kExtraEntries)), 1};
