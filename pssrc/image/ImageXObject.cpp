/*
 * Turns an image stream's dictionary and data into rasters: entries are looked up and
 * type-checked, a raster is built from them, and an ImageReader fills it from the stream. For
 * painting, the fill colour space is set first, because the component count, the expected Decode
 * length and the reader's colour chain all come from it. The mask is read before the image, and a
 * failure in the image drops the mask again. Thumbnails take the same path in a graphics state of
 * their own and are then copied out row by row.
 */
#include "pssrc/image/ImageXObject.h"

#include <algorithm>

#include "pssrc/colour/ClrChain.h"
#include "pssrc/core/CPSStream.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/device/DevGState.h"
#include "pssrc/geom/QuadScan.h"
#include "pssrc/image/ImageReader.h"
#include "pssrc/paint/PaintImage.h"
#include "pssrc/paint/PaintSpace.h"
#include "pssrc/pixel/ScanAl8.h"
#include "pssrc/raster/SampleBuffer.h"

namespace {

// An entry whose value is null counts as absent, and so does any lookup in an object that is no
// dictionary, so callers need not test the type first.
bool entry(PSContext& ioContext, const PSObject& inDict, const char* inKey, PSObject& outValue) {
    return inDict.type() == OT_DICT && inDict.dictGetByName(ioContext, inKey, outValue) == PSError::noerror &&
           !outValue.isNull();
}

// An absent entry gives undefined and leaves outValue alone, so a default set beforehand survives.
// Callers for which the entry is optional therefore react to typecheck only.
PSError intEntry(PSContext& ioContext, const PSObject& inDict, const char* inKey, int32_t& outValue) {
    PSObject theValue;
    if (!entry(ioContext, inDict, inKey, theValue)) return PSError::undefined;
    if (!theValue.isInt()) return PSError::typecheck;
    outValue = theValue.mValue.i;
    return PSError::noerror;
}

bool isArray(const PSObject& inObject) { return inObject.type() == OT_ARRAY || inObject.type() == OT_PACKEDARRAY; }

// An absent entry or one that is no boolean reads as false, not as an error.
bool flagEntry(PSContext& ioContext, const PSObject& inDict, const char* inKey) {
    PSObject theValue;
    return entry(ioContext, inDict, inKey, theValue) && theValue.isBool() && theValue.mValue.i;
}

// Up to inCapacity numbers of an array entry; typecheck for anything else.
PSError numbersOf(const PSObject& inArray, double* outValues, int inCapacity, int& outCount) {
    if (!isArray(inArray)) return PSError::typecheck;
    // Elements past the capacity are dropped without an error, so a caller that needs an exact
    // length must compare the array's own mLen.
    outCount = std::min<int>(inArray.mLen, inCapacity);
    for (int i = 0; i < outCount; ++i) {
        PSObject theElement;
        if (inArray.get(i, theElement) != PSError::noerror || !theElement.isNumber()) return PSError::typecheck;
        outValues[i] = theElement.isReal() ? double(theElement.mValue.r) : double(theElement.mValue.i);
    }
    return PSError::noerror;
}

// The unit square onto width x height samples, top row first.
QPSMatrix unitMatrix(int32_t inWidth, int32_t inHeight) { return QPSMatrix(inWidth, 0, 0, -inHeight, 0, inHeight); }

// A mask stream: one bit a stencil (0 paints), eight opacity; a soft mask is opacity at any depth
// (more than eight bits kept at sixteen).
PSError readMask(PSContext& ioContext, const ImageStream& inMask, bool inSoft, const DevGState& inGState,
                 const ImageTarget& inTarget, const QPSMatrix& inCtm, Ref<ImageRaster>& outMask) {
    int32_t theWidth = 0, theHeight = 0, theBits = 1;
    MV_TRY(intEntry(ioContext, inMask.dict, "Width", theWidth));
    MV_TRY(intEntry(ioContext, inMask.dict, "Height", theHeight));
    // BitsPerComponent is optional for a mask: undefined is passed over and the preset 1 stays.
    if (PSError e = intEntry(ioContext, inMask.dict, "BitsPerComponent", theBits); e == PSError::typecheck) return e;
    const bool theDepthKnown = inSoft ? theBits == 1 || theBits == 2 || theBits == 4 || theBits == 8 || theBits == 16
                                      : theBits == 1 || theBits == 8;
    if (!theDepthKnown) return PSError::syntaxerror;
    if (theWidth < 0 || theHeight < 0) return PSError::rangecheck;
    double theDecode[2] = {0, 1};
    int theDecodeCount = 0;
    PSObject theValue;
    if (entry(ioContext, inMask.dict, "Decode", theValue)) {
        MV_TRY(numbersOf(theValue, theDecode, 2, theDecodeCount));
    }
    // An 8-bit mask, or a soft mask of any depth, becomes an alpha-only raster; either kind has no
    // colour components.
    const bool theStencil = !inSoft && theBits == 1;
    Ref<ImageRaster> theMask(new ImageRaster(theWidth, theHeight, unitMatrix(theWidth, theHeight), inCtm, 0, theBits,
                                             theStencil ? ImageRaster::kStencil : ImageRaster::kAlphaOnly,
                                             inTarget.components(), inTarget.bitsPerComponent()));
    ImageReader theReader(*theMask, inGState.paint[DevGState::kFill].chain);
    theReader.init(theDecodeCount == 2 ? theDecode : nullptr, theDecodeCount, nullptr, 0);
    CPSStream* theData = inMask.data;
    const PSError theError = theReader.read(&theData, theData ? 1 : 0, &inGState);
    // A raster that is not valid leaves outMask empty although noerror is returned, so the
    // reference has to be tested as well as the error.
    if (theError == PSError::noerror && theMask->valid()) outMask = theMask;
    return theError;
}

}  // namespace

PSError paintImageXObject(PSContext& ioContext, const ImageStream& inImage, const ImageStreamResolver& inResolve,
                          DevGState& ioGState, const ImageTarget& inTarget, const QPSMatrix& inCtm, Ref<ImageRaster>& outImage,
                          Ref<ImageRaster>& outMask) {
    // Cleared before any check, so no early return can leave the rasters of a previous call in
    // place.
    outImage.reset();
    outMask.reset();
    const PSObject& d = inImage.dict;
    if (d.type() != OT_DICT) return PSError::typecheck;
    // A stencil keeps this depth of 1, since its BitsPerComponent entry is not read below.
    int32_t theWidth = 0, theHeight = 0, theBits = 1;
    MV_TRY(intEntry(ioContext, d, "Width", theWidth));
    MV_TRY(intEntry(ioContext, d, "Height", theHeight));
    const bool theStencil = flagEntry(ioContext, d, "ImageMask");
    if (!theStencil) {
        MV_TRY(intEntry(ioContext, d, "BitsPerComponent", theBits));
        PSObject theSpace;
        // Without a ColorSpace entry the image is read in the fill space already current in
        // ioGState. A space set here stays set after the call, also when a later step fails.
        if (entry(ioContext, d, "ColorSpace", theSpace)) {
            PaintState& theFill = ioGState.paint[DevGState::kFill];
            const ClrSpace theCode = clrSpaceOfObj(theSpace);
            if (theCode == CS_DeviceGray || theCode == CS_DeviceRGB || theCode == CS_DeviceCMYK) {
                ioGState.setDeviceSpace(theFill, theCode);
            } else if (PSError e = setSpaceObject(ioGState, theFill, theSpace); e != PSError::noerror) {
                return e;
            }
        }
    }
    if (theWidth < 0 || theHeight < 0) return PSError::rangecheck;
    if (theBits != 1 && theBits != 2 && theBits != 4 && theBits != 8 && theBits != 16) return PSError::rangecheck;
    // A stencil counts as one component here, so its Decode needs two numbers, though its raster
    // is made with none below. The lower bound of 1 covers a colour space that reports no
    // components.
    const int theComps = theStencil ? 1 : std::max(ioGState.paint[DevGState::kFill].chain.colour.mDef.ncomp(), 1);
    // This has to come before the arrays below are filled: they hold 2 x 32 = 64 values, and the
    // name branch of Decode writes 2 x theComps of them unchecked.
    if (theComps > ImageReader::kMaxComps) return PSError::rangecheck;
    int theFlags = theStencil ? ImageRaster::kStencil : 0;
    if (flagEntry(ioContext, d, "Interpolate")) theFlags |= ImageRaster::kInterpolate;

    double theDecode[2 * ImageReader::kMaxComps] = {};
    int theDecodeCount = 0;
    PSObject theValue;
    if (entry(ioContext, d, "Decode", theValue)) {
        if (theValue.type() == OT_NAME) {
            // Indexed in place of the array: the whole sample range for each component.
            for (int c = 0; c < theComps; ++c) {
                theDecode[2 * c] = 0;
                // At 8 bits the pair is 0 and 255, which over a largest sample of 255 gives a
                // decode step of 1, so a sample's decoded value is the sample itself.
                theDecode[2 * c + 1] = (1 << theBits) - 1;
            }
            theDecodeCount = 2 * theComps;
        } else {
            MV_TRY(numbersOf(theValue, theDecode, 2 * ImageReader::kMaxComps, theDecodeCount));
            // The array's own length is compared because numbersOf stops at its capacity. Three
            // components need exactly 6 numbers; 5 or 7 are a typecheck.
            if (theValue.mLen != 2 * theComps) return PSError::typecheck;
        }
    }

    int32_t theKeys[ImageReader::kMaxKeys] = {};
    int theKeyCount = 0;
    ImageStream theMaskStream;
    bool theSoft = false, theHaveMask = false;
    // An SMask wins over Mask, but only when the resolver yields a stream for it; otherwise the
    // Mask entry still gets its turn.
    if (entry(ioContext, d, "SMask", theValue) && inResolve && inResolve(theValue, theMaskStream)) {
        theSoft = theHaveMask = true;
    } else if (entry(ioContext, d, "Mask", theValue)) {
        if (isArray(theValue)) {
            theKeyCount = std::min<int>(theValue.mLen, ImageReader::kMaxKeys);
            for (int i = 0; i < theKeyCount; ++i) {
                PSObject theKey;
                if (theValue.get(i, theKey) != PSError::noerror || !theKey.isInt()) return PSError::typecheck;
                theKeys[i] = theKey.mValue.i;
            }
            // For three components, 3 keys (one value each) or 6 (a range each) are accepted.
            if (theKeyCount != theComps && theKeyCount != 2 * theComps) return PSError::rangecheck;
            theFlags |= ImageRaster::kColorKey;
        } else if (inResolve && inResolve(theValue, theMaskStream)) {
            theHaveMask = true;
        }
    }
    if (theHaveMask) {
        // An error in the mask ends the call before the image's data is touched.
        MV_TRY(readMask(ioContext, theMaskStream, theSoft, ioGState, inTarget, inCtm, outMask));
    }
    auto theImage = makeRef<ImageRaster>(theWidth, theHeight, unitMatrix(theWidth, theHeight), inCtm,
                                         theStencil ? 0 : theComps, theBits, theFlags, inTarget.components(),
                                         inTarget.bitsPerComponent());
    // Made only now because it takes the fill chain, which the ColorSpace entry may have replaced
    // above.
    ImageReader theReader(*theImage, ioGState.paint[DevGState::kFill].chain);
    theReader.init(theDecodeCount > 0 ? theDecode : nullptr, theDecodeCount, theKeys, theKeyCount);
    CPSStream* theData = inImage.data;
    // An image without data is passed as a count of zero sources, so the reader is not handed a
    // null stream as a source.
    const PSError theError = theReader.read(&theData, theData ? 1 : 0, &ioGState);
    if (theError != PSError::noerror) {
        // The mask was already read successfully; it is dropped so that the caller never gets a
        // mask without its image after an error.
        outMask.reset();
        return theError;
    }
    if (theImage->valid()) outImage = theImage;
    return PSError::noerror;
}

bool decodeThumbnail(std::vector<uint8_t>& outRGB, PSContext& ioContext, const ImageStream& inThumb) {
    outRGB.clear();
    int32_t theWidth = 0, theHeight = 0, theBits = 8;
    PSObject theSpace;
    // Only a typecheck of BitsPerComponent fails here; when the entry is absent, undefined is
    // ignored and the preset 8 stands.
    if (intEntry(ioContext, inThumb.dict, "Width", theWidth) != PSError::noerror ||
        intEntry(ioContext, inThumb.dict, "Height", theHeight) != PSError::noerror ||
        !entry(ioContext, inThumb.dict, "ColorSpace", theSpace) ||
        intEntry(ioContext, inThumb.dict, "BitsPerComponent", theBits) == PSError::typecheck)
        return false;
    // An empty image is refused, unlike in paintImageXObject: the row code below covers pixels 0
    // to theWidth - 1 and needs at least one.
    if (theWidth <= 0 || theHeight <= 0 || (theBits != 1 && theBits != 2 && theBits != 4 && theBits != 8 && theBits != 16))
        return false;
    // A graphics state of its own, converting towards RGB.
    const auto theState = makeRef<DevGState>(&ioContext, 1, nullptr, ClrDef(CS_DeviceRGB));
    PaintState& theFill = theState->paint[DevGState::kFill];
    const ClrSpace theCode = clrSpaceOfObj(theSpace);
    if (theCode == CS_DeviceGray || theCode == CS_DeviceRGB || theCode == CS_DeviceCMYK) theState->setDeviceSpace(theFill, theCode);
    else if (setSpaceObject(*theState, theFill, theSpace) != PSError::noerror) return false;
    const int theComps = theFill.chain.colour.mDef.ncomp();
    if (theComps < 1 || theComps > ImageReader::kMaxComps) return false;
    // The raster's device side is fixed at 3 components of 8 bits, whatever the thumbnail's own
    // space and depth, to match the state's RGB target.
    Ref<ImageRaster> theImage(new ImageRaster(theWidth, theHeight, QPSMatrix(MATINIT_Ident), QPSMatrix(MATINIT_Ident),
                                              theComps, theBits, 0, 3, 8));
    ImageReader theReader(*theImage, theFill.chain);
    // No Decode and no keys: each component takes the default pair of its colour space.
    theReader.init(nullptr, 0, nullptr, 0);
    CPSStream* theData = inThumb.data;
    if (theReader.read(&theData, theData ? 1 : 0, theState.get()) != PSError::noerror || !theImage->valid()) return false;
    // Widened to size_t before multiplying: 30000 x 30000 x 3 is 2.7 billion, more than a 32-bit
    // int holds.
    outRGB.resize(size_t(theWidth) * size_t(theHeight) * 3);
    ScanAlClr8 theRow;
    theRow.init(ClrDef(CS_DeviceRGB), theWidth, RowAlloc::Yes);
    for (int y = 0; y < theHeight; ++y) {
        theRow.setcover(0, theWidth - 1, y);
        uint8_t* theOut = outRGB.data() + size_t(y) * theWidth * 3;
        // The samples may be stored in two ways. Packed ones are still raw and need the colour
        // lookup; the others are fetched directly as 8-bit colour.
        if (theImage->samples->bufferType() == kBufferSample) {
            // Packed samples: their colours through the lookup.
            auto* theSamples = static_cast<SampleBuffer*>(theImage->samples.get());
            SampleLookup theLookup;
            theLookup.def = ClrDef(CS_DeviceRGB);
            for (int c = 0; c < 3; ++c) theLookup.plane[c] = theImage->lookup ? theImage->lookup->table(c) : nullptr;
            PixelStepper theStep;
            // Half a sample is added in both directions so that each step lands in the middle of a
            // sample: pixels 0, 1, 2 are taken at 0.5, 1.5, 2.5, and row 2 at 2.5. The middle
            // keeps rounding from slipping to a neighbour.
            theStep.u = 0.5 * QuadScan::kFixed;
            theStep.v = (y + 0.5) * QuadScan::kFixed;
            theStep.du = QuadScan::kFixed;
            theSamples->fetchRow(&theRow, &theLookup, &theStep);
        } else if (!theImage->samples->getclr8(&theRow)) {
            // Rows already copied are discarded, as a caller gets either the whole picture or an
            // empty vector.
            outRGB.clear();
            return false;
        }
        for (int x = 0; x < theWidth; ++x) {
            // Separate colour planes become interleaved bytes: the green of pixel 2 goes to byte 3
            // x 2 + 1 = 7 of the row.
            for (int c = 0; c < 3; ++c) theOut[3 * x + c] = theRow.mPlane[c][x];
        }
    }
    return true;
}
