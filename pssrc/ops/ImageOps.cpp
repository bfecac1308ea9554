// The image operators: image and imagemask in their operand and dictionary forms (ImageTypes 1, 3
// and 4) and colorimage with one or several sources. Each reads its samples whole into a raster in the
// device's colours and hands it to the current device. The operand forms of image and colorimage read
// in the device space of their component count without changing the graphics state's colour.
#include <algorithm>

#include "pssrc/gstate/GStateStack.h"
#include "pssrc/image/ImageParams.h"
#include "pssrc/ops/InlineImage.h"
#include "pssrc/ops/OperatorSupport.h"
#include "pssrc/paint/PaintImage.h"

namespace {

// The operands a handler took off the stack, given back when it fails.
class TakenOperands {
public:
    // Copies the top inCount objects so that mObjects[0] is the deepest and the last one was on
    // top, then pops them. The caller must have checked the stack's depth first, and inCount may
    // not exceed the size of mObjects.
    TakenOperands(ObjStack& ioStack, int inCount) : mStack(ioStack), mCount(inCount) {
        for (int i = 0; i < inCount; ++i) mObjects[i] = ioStack.top(inCount - 1 - i);
        ioStack.pop(inCount);
    }
    // Counts as ObjStack::top did before the pop: with five operands taken, fromTop(0) is
    // mObjects[4].
    const PSObject& fromTop(int inIndex) const { return mObjects[mCount - 1 - inIndex]; }
    // Pushes in stored order, deepest first, so the stack regains its old order. Room is reserved
    // before the first push, so the operands go back together or not at all. The error passed in
    // is returned either way, which lets a handler write its failure as one return statement.
    PSError giveBack(PSError inError) {
        if (mStack.reserve(mCount) == PSError::noerror) {
            for (int i = 0; i < mCount; ++i) mStack.push(mObjects[i]);
        }
        return inError;
    }

private:
    ObjStack& mStack;
    int mCount;
    // The largest group taken here is ten: colorimage with four sources.
    PSObject mObjects[40];
};

bool numberOf(const PSObject& inObject, double& outValue) {
    if (!inObject.isNumber()) return false;
    outValue = inObject.isReal() ? double(inObject.mValue.r) : double(inObject.mValue.i);
    return true;
}

// An integer operand; reals must be whole.
PSError intOperand(const PSObject& inObject, int32_t& outValue) {
    double theValue = 0;
    if (!numberOf(inObject, theValue)) return PSError::typecheck;
    // The range is tested before the cast, because converting an out-of-range double to int32_t is
    // undefined. Writing the test negated makes a NaN fail it too. So 8.0 passes as 8, while 8.5
    // gives rangecheck.
    if (!(theValue >= -2147483648.0 && theValue <= 2147483647.0) || theValue != static_cast<int32_t>(theValue))
        return PSError::rangecheck;
    outValue = static_cast<int32_t>(theValue);
    return PSError::noerror;
}

// The elements are gathered in a local array first, so outMatrix is untouched unless all six are
// numbers.
PSError matrixOperand(const PSObject& inObject, QPSMatrix& outMatrix) {
    if ((inObject.type() != OT_ARRAY && inObject.type() != OT_PACKEDARRAY)) return PSError::typecheck;
    if (inObject.mLen != 6) return PSError::rangecheck;
    double m[6];
    for (int i = 0; i < 6; ++i) {
        PSObject theElement;
        if (inObject.get(i, theElement) != PSError::noerror || !numberOf(theElement, m[i])) return PSError::typecheck;
    }
    outMatrix = QPSMatrix(m[0], m[1], m[2], m[3], m[4], m[5]);
    return PSError::noerror;
}

// Width, height, bits (or the polarity of a mask) and matrix below the sources.
PSError operandParams(const TakenOperands& inTaken, int inFirst, bool inMask, ImageParams& ioParams) {
    MV_TRY(matrixOperand(inTaken.fromTop(inFirst), ioParams.matrix));
    const PSObject& theThird = inTaken.fromTop(inFirst + 1);
    if (inMask) {
        if (!theThird.isBool()) return PSError::typecheck;
        ioParams.flags |= ImageParams::kStencil;
        ioParams.bits = 1;
        // A true polarity gives the decode pair 1 0, false gives 0 1.
        ioParams.decode[0] = theThird.mValue.i ? 1 : 0;
        ioParams.decode[1] = theThird.mValue.i ? 0 : 1;
        ioParams.decodeCount = 2;
    } else if (PSError e = intOperand(theThird, ioParams.bits); e != PSError::noerror) {
        return e;
    }
    MV_TRY(intOperand(inTaken.fromTop(inFirst + 2), ioParams.height));
    return intOperand(inTaken.fromTop(inFirst + 3), ioParams.width);
}

// Reads the image (and its mask) and paints it on the current device.
PSError paint(PSContext& ioContext, const ImageParams* inParams, const PSObject* inMaskedDict, const Ref<DevGState>& inDev,
              int inComps) {
    GraphicsState& theState = currentGState(ioContext);
    const ImageTarget theTarget(ioContext, theState.device());
    const QPSMatrix theCtm = theState.ctm;
    Ref<ImageRaster> theImage, theMask;
    // A non-null inMaskedDict selects the masked read and inParams is then not used; otherwise
    // inParams must be set. inComps matters only to the masked read.
    MV_TRY(inMaskedDict
               ? readMaskedImage(ioContext, *inMaskedDict, *inDev, theTarget, theCtm, inComps, theImage, theMask)
               : inParams->makeImage(ioContext, *inDev, theTarget, theCtm, theImage));
    if (theMask && !theMask->masks()) return PSError::limitcheck;  // never painted unmasked
    DeviceOutput* const theDevice = theTarget.device();
    // Tested only after the read, so without a device the operator has still gone through its
    // samples, and it succeeds.
    if (!theDevice || !theImage) return PSError::noerror;
    if (theMask) paintMaskedImage(*theDevice, theImage, theMask, inDev);
    else paintImage(*theDevice, theImage, inDev->paint[DevGState::kFill].chain.converted, inDev);
    return PSError::noerror;
}

// The fill state with a device space for the operand forms, leaving the graphics state's own alone.
Ref<DevGState> withDeviceSpace(GraphicsState& ioState, ClrSpace inSpace) {
    GraphicsState theCopy(ioState);
    // The colour procedures are applied only when setPaintSpaceCode returns true.
    if (theCopy.uniqueDev().setPaintSpaceCode(inSpace, DevGState::kFill)) theCopy.applyColorProcs();
    // The returned reference keeps the device state alive after the copied graphics state is gone.
    return theCopy.dev;
}

PSError dictionaryForm(Interpreter& ioInterp, bool inMask) {
    PSContext& theContext = ioInterp.context();
    TakenOperands theTaken(ioInterp.operands(), 1);
    const PSObject theDict = theTaken.fromTop(0);
    GraphicsState& theState = currentGState(theContext);
    // Holds a reference of its own, so the device state outlives the read even if the graphics
    // state's dev is replaced meanwhile.
    const Ref<DevGState> theDev(theState.dev.get());
    PSObject theType;
    if (theDict.dictGetByName(theContext, "ImageType", theType) != PSError::noerror)
        return theTaken.giveBack(PSError::typecheck);
    if (!theType.isInt()) return theTaken.giveBack(PSError::typecheck);
    // The current fill space sets the component count, raised to 1 if it reports none.
    const int theComps = std::max(theDev->paint[DevGState::kFill].chain.colour.mDef.ncomp(), 1);
    PSError theError = PSError::noerror;
    switch (theType.mValue.i) {
        case 1:
        case 4: {
            ImageParams theParams;
            theError = theParams.fromDict(theContext, theDict, inMask, theComps);
            // Type 4 shares the parsing of type 1 but must also have yielded a colour mask; an
            // earlier parsing error is kept.
            if (theError == PSError::noerror && theType.mValue.i == 4 && !(theParams.flags & ImageParams::kMaskColor))
                theError = PSError::undefined;
            if (theError == PSError::noerror) theError = paint(theContext, &theParams, nullptr, theDev, theComps);
            break;
        }
        case 3:
            // Type 3 bypasses ImageParams: the whole dictionary goes to the masked read. It is
            // refused for imagemask.
            theError = inMask ? PSError::typecheck : paint(theContext, nullptr, &theDict, theDev, theComps);
            break;
        default: theError = PSError::typecheck;
    }
    // On success the operand stays off the stack.
    return theError == PSError::noerror ? theError : theTaken.giveBack(theError);
}

// image 0, imagemask 1.
PSError opImage(Interpreter& ioInterp, int inSubCode) {
    ObjStack& theStack = ioInterp.operands();
    const bool theMask = inSubCode == 1;
    if (theStack.depth() < 1) return PSError::stackunderflow;
    // The dictionary form is chosen by the top operand alone, so it needs a depth of one; five are
    // required only after this.
    if (theStack.top().type() == OT_DICT) return dictionaryForm(ioInterp, theMask);
    if (theStack.depth() < 5) return PSError::stackunderflow;
    TakenOperands theTaken(theStack, 5);
    ImageParams theParams;
    if (PSError e = operandParams(theTaken, 1, theMask, theParams); e != PSError::noerror) return theTaken.giveBack(e);
    theParams.sources[0] = theTaken.fromTop(0);
    theParams.sourceCount = 1;
    if (PSError e = theParams.check(); e != PSError::noerror) return theTaken.giveBack(e);
    GraphicsState& theState = currentGState(ioInterp.context());
    // A mask keeps the current fill state, since it is painted in the fill colour; image samples
    // are read as DeviceGray.
    const Ref<DevGState> theDev = theMask ? Ref<DevGState>(theState.dev.get()) : withDeviceSpace(theState, CS_DeviceGray);
    const PSError theError = paint(ioInterp.context(), &theParams, nullptr, theDev, 1);
    return theError == PSError::noerror ? theError : theTaken.giveBack(theError);
}

// colorimage: width height bits matrix source(s) multi ncomp.
PSError opColorimage(Interpreter& ioInterp, int) {
    ObjStack& theStack = ioInterp.operands();
    if (theStack.depth() < 2) return PSError::stackunderflow;
    int32_t theComps = 0;
    // Down to the depth test the operands are only looked at, not popped, so these errors return
    // directly. Once theTaken exists, each failure has to go through giveBack.
    MV_TRY(intOperand(theStack.top(0), theComps));
    if (!theStack.top(1).isBool()) return PSError::typecheck;
    const bool theMultiple = theStack.top(1).mValue.i != 0;
    if (theComps != 1 && theComps != 3 && theComps != 4) return PSError::rangecheck;
    // With three components, multi true means three sources and nine operands in all; multi false
    // means one source and seven.
    const int theSources = theMultiple ? theComps : 1;
    if (theStack.depth() < 6 + theSources) return PSError::stackunderflow;
    TakenOperands theTaken(theStack, 6 + theSources);
    ImageParams theParams;
    theParams.comps = theComps;
    if (PSError e = operandParams(theTaken, 2 + theSources, false, theParams); e != PSError::noerror)
        return theTaken.giveBack(e);
    // The first source pushed lies deepest. With three sources, sources[0] comes from position 4
    // and sources[2] from position 2, just above which lie multi and ncomp.
    for (int i = 0; i < theSources; ++i) theParams.sources[i] = theTaken.fromTop(2 + theSources - 1 - i);
    theParams.sourceCount = theSources;
    // Follows the operand, not the count: multi true with one component clears the flag although
    // there is one source.
    if (theMultiple) theParams.flags &= ~ImageParams::kSingleSource;
    if (PSError e = theParams.check(); e != PSError::noerror) return theTaken.giveBack(e);
    const ClrSpace theSpace = theComps == 1 ? CS_DeviceGray : theComps == 3 ? CS_DeviceRGB : CS_DeviceCMYK;
    const Ref<DevGState> theDev = withDeviceSpace(currentGState(ioInterp.context()), theSpace);
    const PSError theError = paint(ioInterp.context(), &theParams, nullptr, theDev, theComps);
    return theError == PSError::noerror ? theError : theTaken.giveBack(theError);
}

// The number after each handler is the inSubCode it receives, by which operators sharing a handler
// are told apart: opImage serves two, opInlineImage three.
const OpEntry kEntries[] = {
    {"image", nullptr, opImage, 0, kOpSystemDict},
    {"imagemask", nullptr, opImage, 1, kOpSystemDict},
    {"colorimage", nullptr, opColorimage, 0, kOpSystemDict},
    {"BI", &kSpecNone, opInlineImage, 0, kOpPDFDict},
    {"ID", nullptr, opInlineImage, 1, kOpPDFDict},
    {"EI", &kSpecNone, opInlineImage, 2, kOpPDFDict},
};

}  // namespace

const OpGroup kImageOps{kEntries, static_cast<int32_t>(std::size(kEntries)), 6};
