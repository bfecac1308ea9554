/*
 * Turns image dictionaries into rasters. fromDict reads the keys into the parameters and ends in
 * check(); newRaster builds an empty raster from them; makeImage opens the data sources and has an
 * ImageReader fill it, while makeImageFrom does the same from bytes in memory. readMaskedImage
 * combines two such parameter sets, one for the image and one for its mask, and picks the reading
 * path by InterleaveType. Errors go back as PSError values.
 */
#include "pssrc/image/ImageParams.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "pssrc/core/CPSStream.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/device/DevGState.h"
#include "pssrc/filter/DataSources.h"
#include "pssrc/paint/PaintImage.h"

namespace {

constexpr int32_t kMaxSide = 1 << 30;

bool numberOf(const PSObject& inObject, double& outValue) {
    if (!inObject.isNumber()) return false;
    outValue = inObject.isReal() ? double(inObject.mValue.r) : double(inObject.mValue.i);
    return true;
}

bool isArray(const PSObject& inObject) { return inObject.type() == OT_ARRAY || inObject.type() == OT_PACKEDARRAY; }

// A key that must be there.
PSError required(PSContext& ioContext, const PSObject& inDict, const char* inKey, PSObject& outValue) {
    return inDict.dictGetByName(ioContext, inKey, outValue) == PSError::noerror ? PSError::noerror : PSError::undefined;
}

// A failed lookup of whatever kind counts as an absent key; no error reaches the caller.
bool present(PSContext& ioContext, const PSObject& inDict, const char* inKey, PSObject& outValue) {
    return inDict.dictGetByName(ioContext, inKey, outValue) == PSError::noerror;
}

PSError requiredInt(PSContext& ioContext, const PSObject& inDict, const char* inKey, int32_t& outValue) {
    PSObject theValue;
    MV_TRY(required(ioContext, inDict, inKey, theValue));
    // A real is refused even when whole: 8.0 for BitsPerComponent is a typecheck.
    if (!theValue.isInt()) return PSError::typecheck;
    outValue = theValue.mValue.i;
    return PSError::noerror;
}

// Up to inCapacity numbers of an array; typecheck for another object or element.
PSError numbersOf(const PSObject& inArray, double* outValues, int inCapacity, int& outCount) {
    if (!isArray(inArray)) return PSError::typecheck;
    // The count is cut to the capacity, so a longer array passes unnoticed here; callers that need
    // an exact length compare mLen themselves.
    outCount = std::min<int>(inArray.mLen, inCapacity);
    for (int i = 0; i < outCount; ++i) {
        PSObject theElement;
        if (inArray.get(i, theElement) != PSError::noerror || !numberOf(theElement, outValues[i])) return PSError::typecheck;
    }
    return PSError::noerror;
}

bool isDataSource(const PSObject& inObject) {
    return inObject.type() == OT_STRING || inObject.type() == OT_FILE || (isArray(inObject) && inObject.isExec());
}

// The streams of the sources: strings and procedures get streams of their own (owned here), files
// lend theirs.
struct SourceStreams {
    std::vector<std::unique_ptr<CPSStream>> owned;
    std::vector<CPSStream*> streams;

    PSError open(PSContext& ioContext, const PSObject* inSources, int inCount) {
        for (int i = 0; i < inCount; ++i) {
            CPSStream* theStream = makeDataSource(ioContext, inSources[i], StreamMode::Read, ExtLink::No);
            if (!theStream) return inSources[i].type() == OT_FILE ? PSError::ioerror : PSError::typecheck;
            if (inSources[i].type() != OT_FILE) owned.emplace_back(theStream);
            streams.push_back(theStream);
        }
        return PSError::noerror;
    }
};

}  // namespace

// comps and the stencil flag are settled first because the checks on Decode and DataSource below
// depend on them. Keys that are optional and absent leave their fields as they were, and the
// ranges are judged together at the end by check().
PSError ImageParams::fromDict(PSContext& ioContext, const PSObject& inDict, bool inMask, int inComps) {
    comps = inMask ? 1 : inComps;
    if (inMask) flags |= kStencil;
    MV_TRY(requiredInt(ioContext, inDict, "Width", width));
    MV_TRY(requiredInt(ioContext, inDict, "Height", height));
    MV_TRY(requiredInt(ioContext, inDict, "BitsPerComponent", bits));
    PSObject theValue;
    if (present(ioContext, inDict, "ImageMatrix", theValue)) {
        double m[6];
        int theCount = 0;
        MV_TRY(numbersOf(theValue, m, 6, theCount));
        // numbersOf stops at six, so seven numbers also give a count of 6; mLen catches them.
        if (theCount != 6 || theValue.mLen != 6) return PSError::rangecheck;
        matrix = QPSMatrix(m[0], m[1], m[2], m[3], m[4], m[5]);
    }
    // A value that is not a boolean is ignored here, whereas MultipleDataSources below answers
    // typecheck.
    if (present(ioContext, inDict, "Interpolate", theValue) && theValue.isBool() && theValue.mValue.i) flags |= kInterpolate;
    bool theMultiple = false;
    if (present(ioContext, inDict, "MultipleDataSources", theValue)) {
        if (!theValue.isBool()) return PSError::typecheck;
        theMultiple = theValue.mValue.i != 0;
    }
    if (theMultiple && !inMask) flags &= ~kSingleSource;
    if (present(ioContext, inDict, "MaskColor", theValue)) {
        if (!isArray(theValue)) return PSError::typecheck;
        // Cut to kMaxKeys; check() later insists on comps or 2 * comps entries, so for three
        // components 3 or 6.
        maskCount = std::min<int>(theValue.mLen, ImageReader::kMaxKeys);
        for (int i = 0; i < maskCount; ++i) {
            PSObject theElement;
            if (theValue.get(i, theElement) != PSError::noerror || !theElement.isInt()) return PSError::typecheck;
            maskColor[i] = theElement.mValue.i;
        }
        flags |= kMaskColor;
    }
    if (present(ioContext, inDict, "Decode", theValue)) {
        MV_TRY(numbersOf(theValue, decode, 2 * ImageReader::kMaxComps, decodeCount));
        if (theValue.mLen != 2 * comps) return PSError::rangecheck;
    }
    // A dictionary without DataSource is accepted; with sourceCount at 0, makeImage reads nothing
    // and still succeeds.
    if (present(ioContext, inDict, "DataSource", theValue)) {
        if (flags & kSingleSource) {
            if (!isDataSource(theValue)) return PSError::typecheck;
            sources[0] = theValue;
            sourceCount = 1;
        } else {
            // comps is tested here as well because sources is filled before check() runs.
            if (!isArray(theValue) || theValue.mLen != comps || comps > ImageReader::kMaxComps) return PSError::typecheck;
            for (int i = 0; i < comps; ++i) {
                if (theValue.get(i, sources[i]) != PSError::noerror || !isDataSource(sources[i])) return PSError::typecheck;
            }
            sourceCount = comps;
        }
    }
    return check();
}

PSError ImageParams::check() const {
    if (width < 0 || height < 0 || width > kMaxSide || height > kMaxSide) return PSError::rangecheck;
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 12 && bits != 16) return PSError::rangecheck;
    // A stencil is one bit per sample: its rows are read straight into a one-bit plane.
    if ((flags & kStencil) && bits != 1) return PSError::rangecheck;
    if (comps < 1 || comps > ImageReader::kMaxComps) return PSError::rangecheck;
    if ((flags & kMaskColor) && maskCount != comps && maskCount != 2 * comps) return PSError::rangecheck;
    return PSError::noerror;
}

Ref<ImageRaster> ImageParams::newRaster(const ImageTarget& inTarget, const QPSMatrix& inCtm) const {
    // The bits are passed on by value, so ImageParams and ImageRaster must agree on these four
    // flags; the others are masked out.
    int theFlags = flags & (ImageRaster::kStencil | ImageRaster::kInterpolate | ImageRaster::kColorKey |
                            ImageRaster::kInterleavedAlpha);
    // A stencil carries coverage only, so its raster has no colour components although comps is 1.
    const int theComps = (flags & kStencil) ? 0 : comps;
    return makeRef<ImageRaster>(width, height, matrix, inCtm, theComps, bits, theFlags, inTarget.components(),
                                inTarget.bitsPerComponent());
}

// Success does not promise an image: outImage stays null when there is no source or when the
// raster is not valid after reading. With inRead false the raster comes back unfilled and the
// sources are not touched.
PSError ImageParams::makeImage(PSContext& ioContext, const DevGState& inGState, const ImageTarget& inTarget,
                               const QPSMatrix& inCtm, Ref<ImageRaster>& outImage, bool inRead) const {
    outImage.reset();
    Ref<ImageRaster> theImage = newRaster(inTarget, inCtm);
    if (!inRead) {
        outImage = theImage;
        return PSError::noerror;
    }
    if (sourceCount == 0) return PSError::noerror;  // no samples: nothing is painted
    SourceStreams theStreams;
    MV_TRY(theStreams.open(ioContext, sources, sourceCount));
    ImageReader theReader(*theImage, inGState.paint[DevGState::kFill].chain);
    theReader.init(decodeCount > 0 ? decode : nullptr, decodeCount, maskColor, maskCount);
    const PSError theError = theReader.read(theStreams.streams.data(), int(theStreams.streams.size()), &inGState);
    if (theError == PSError::noerror && theImage->valid()) outImage = theImage;
    return theError;
}

// The twin of makeImage for samples already in memory: no stream is opened and the sources are
// ignored, but outImage is set under the same two conditions, no error and a valid raster.
PSError ImageParams::makeImageFrom(const uint8_t* inBytes, size_t inLength, const DevGState& inGState,
                                   const ImageTarget& inTarget, const QPSMatrix& inCtm, Ref<ImageRaster>& outImage) const {
    outImage.reset();
    Ref<ImageRaster> theImage = newRaster(inTarget, inCtm);
    ImageReader theReader(*theImage, inGState.paint[DevGState::kFill].chain);
    theReader.init(decodeCount > 0 ? decode : nullptr, decodeCount, maskColor, maskCount);
    const PSError theError = theReader.readString(inBytes, inLength, &inGState);
    if (theError == PSError::noerror && theImage->valid()) outImage = theImage;
    return theError;
}

// InterleaveType chooses the route: 1 has a mask sample in front of each pixel, 2 alternates rows
// of mask and image in one source, 3 gives the mask its own source. The mask is made before the
// image in types 2 and 3, so after an error outMask may be set while outImage is null.
PSError readMaskedImage(PSContext& ioContext, const PSObject& inDict, const DevGState& inGState, const ImageTarget& inTarget,
                        const QPSMatrix& inCtm, int inComps, Ref<ImageRaster>& outImage, Ref<ImageRaster>& outMask) {
    outImage.reset();
    outMask.reset();
    PSObject theData, theMask, theInterleave;
    MV_TRY(required(ioContext, inDict, "DataDict", theData));
    MV_TRY(required(ioContext, inDict, "MaskDict", theMask));
    if (theData.type() != OT_DICT || theMask.type() != OT_DICT) return PSError::typecheck;
    MV_TRY(required(ioContext, inDict, "InterleaveType", theInterleave));
    if (!theInterleave.isInt()) return PSError::typecheck;
    const int theType = theInterleave.mValue.i;
    if (theType < 1 || theType > 3) return PSError::rangecheck;

    ImageParams theImage, theMaskParams;
    // The mask dictionary has no data source of its own unless the mask comes separately.
    if (theType == 3) {
        MV_TRY(theMaskParams.fromDict(ioContext, theMask, true, 1));
        if (theMaskParams.sourceCount == 0) return PSError::undefined;  // never an image painted unmasked
    } else {
        MV_TRY(requiredInt(ioContext, theMask, "Width", theMaskParams.width));
        MV_TRY(requiredInt(ioContext, theMask, "Height", theMaskParams.height));
        MV_TRY(requiredInt(ioContext, theMask, "BitsPerComponent", theMaskParams.bits));
        PSObject theValue;
        if (present(ioContext, theMask, "Decode", theValue)) {
            MV_TRY(numbersOf(theValue, theMaskParams.decode, 2, theMaskParams.decodeCount));
            if (theValue.mLen != 2) return PSError::rangecheck;
        }
        if (present(ioContext, theMask, "ImageMatrix", theValue)) {
            double m[6];
            int theCount = 0;
            MV_TRY(numbersOf(theValue, m, 6, theCount));
            if (theCount != 6) return PSError::rangecheck;
            theMaskParams.matrix = QPSMatrix(m[0], m[1], m[2], m[3], m[4], m[5]);
        }
    }
    MV_TRY(theImage.fromDict(ioContext, theData, false, inComps));

    if (theType == 1) {
        // The mask sample precedes each pixel's colour, at the image's bits.
        if (theMaskParams.width != theImage.width || theMaskParams.height != theImage.height ||
            theMaskParams.bits != theImage.bits)
            return PSError::rangecheck;
        // The mask travels inside the image's own samples, so this type returns no outMask.
        theImage.flags |= ImageParams::kInterleavedAlpha;
        if (theImage.decodeCount == 0) {
            // The colour space's own ranges go before the mask's.
            for (int i = 0; i < theImage.comps; ++i) {
                theImage.decode[2 * i] = 0;
                theImage.decode[2 * i + 1] = 1;
            }
            inGState.paint[DevGState::kFill].chain.defaultRanges(theImage.bits, theImage.comps, theImage.decode);
        }
        // The mask's pair sits behind the colour pairs, though its sample comes first in the data:
        // with three components it takes entries 6 and 7 and decodeCount becomes 8. Without a
        // Decode of its own the mask gets 0 and 1.
        theImage.decode[2 * theImage.comps] = theMaskParams.decodeCount == 2 ? theMaskParams.decode[0] : 0;
        theImage.decode[2 * theImage.comps + 1] = theMaskParams.decodeCount == 2 ? theMaskParams.decode[1] : 1;
        theImage.decodeCount = 2 * theImage.comps + 2;
        return theImage.makeImage(ioContext, inGState, inTarget, inCtm, outImage);
    }
    if (theType == 3) {
        // The mask is read first; should both dictionaries name the same file, its bytes are taken
        // before the image's.
        MV_TRY(theMaskParams.makeImage(ioContext, inGState, inTarget, inCtm, outMask));
        return theImage.makeImage(ioContext, inGState, inTarget, inCtm, outImage);
    }

    // InterleaveType 2: rows of mask and image from one source, in proportion to their heights.
    theMaskParams.flags |= ImageParams::kStencil;
    theMaskParams.comps = 1;
    theMaskParams.sourceCount = 1;
    // These parameters were gathered key by key, not by fromDict, so they are checked here; as a
    // stencil the mask must have 1 bit per sample.
    MV_TRY(theMaskParams.check());
    const int64_t hi = theImage.height, hm = theMaskParams.height;
    // Tested before the divisions by hi and hm below.
    if (hi == 0 || hm == 0) return PSError::rangecheck;
    const int64_t theImageRow = ImageReader::rowBytes(theImage.width, int64_t{theImage.bits} * theImage.comps);
    const int64_t theMaskRow = ImageReader::rowBytes(theMaskParams.width, 1);
    const int64_t theTotal = theImageRow * hi + theMaskRow * hm;
    if (theTotal > int64_t{1} << 40) return PSError::limitcheck;
    SourceStreams theStreams;
    MV_TRY(theStreams.open(ioContext, theImage.sources, 1));
    CPSStream& theSource = *theStreams.streams[0];
    std::vector<uint8_t, PoolAllocator<uint8_t>> theImageBytes(size_t(theImageRow * hi)), theMaskBytes(size_t(theMaskRow * hm));
    bool theComplete = true;
    // Reads inCount rows to their place in the buffer. After one short read theComplete is false
    // and later calls do nothing, so the source is not read out of step.
    const auto readRows = [&](std::vector<uint8_t, PoolAllocator<uint8_t>>& ioBytes, int64_t inRowBytes, int64_t inFirst,
                              int64_t inCount) {
        const size_t theWanted = size_t(inRowBytes * inCount);
        if (!theComplete || theWanted == 0) return;
        if (theSource.readBytes(ioBytes.data() + inFirst * inRowBytes, theWanted) != theWanted) theComplete = false;
    };
    if (hi < hm) {
        // Several mask rows precede each image row: with hi 2 and hm 6 the ratio is 3, so mask
        // rows 0 to 2 come first, then image row 0, then mask rows 3 to 5 and image row 1.
        const int64_t theRatio = hm / hi;
        for (int64_t y = 0; y < hi && theComplete; ++y) {
            readRows(theMaskBytes, theMaskRow, y * theRatio, std::min(theRatio, hm - y * theRatio));
            readRows(theImageBytes, theImageRow, y, 1);
        }
    } else {
        // One mask row precedes a group of image rows: hi 4 and hm 2 give 2, so mask row 0, image
        // rows 0 and 1, mask row 1, image rows 2 and 3. Equal heights also come here, with ratio
        // 1.
        const int64_t theRatio = hi / hm;
        for (int64_t y = 0; y < hm && theComplete; ++y) {
            readRows(theMaskBytes, theMaskRow, y, 1);
            readRows(theImageBytes, theImageRow, y * theRatio, std::min(theRatio, hi - y * theRatio));
        }
    }
    // Truncated data yields neither mask nor image.
    if (!theComplete) return PSError::limitcheck;
    MV_TRY(theMaskParams.makeImageFrom(theMaskBytes.data(), theMaskBytes.size(), inGState, inTarget, inCtm, outMask));
    return theImage.makeImageFrom(theImageBytes.data(), theImageBytes.size(), inGState, inTarget, inCtm, outImage);
}
