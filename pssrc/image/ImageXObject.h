// PDF image XObjects: an image stream's dictionary (Width, Height, BitsPerComponent, ColorSpace,
// ImageMask, Decode, Interpolate, Mask, SMask) and its decoded data, read into an image raster and its
// mask the way the image operators read theirs. The image matrix maps the unit square onto the samples.
// And the thumbnail images of pages, as RGB bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "pssrc/core/PSError.h"
#include "pssrc/core/PSObject.h"
#include "pssrc/geom/QPSMatrix.h"
#include "pssrc/raster/ImageRaster.h"

class CPSStream;
class DevGState;
class ImageTarget;
class PSContext;

// An image stream as the PDF reader hands it: its dictionary and its data, decoded (borrowed).
struct ImageStream {
    PSObject dict;
    CPSStream* data = nullptr;
};
// The stream a Mask or SMask entry refers to; false when the entry names none.
using ImageStreamResolver = std::function<bool(const PSObject& inEntry, ImageStream& outStream)>;

// Reads the image of inImage into outImage, its colour space (when given) set as ioGState's fill
// space, and its mask into outMask: an SMask, else a Mask stream (one bit: a stencil; eight: opacity);
// a Mask array colour-keys the image instead. undefined without Width, Height or (for an image that is
// no stencil) BitsPerComponent; typecheck for entries of the wrong type or a Decode of the wrong
// length; syntaxerror for a mask of other than 1 or 8 bits; the reader's errors.
// The thumbnail image of a page (Width, Height and ColorSpace required, BitsPerComponent 8 by default)
// as RGB, 3 bytes a pixel, top row first, into outRGB: true, or false (outRGB empty) when anything is
// missing or fails.
bool decodeThumbnail(std::vector<uint8_t>& outRGB, PSContext& ioContext, const ImageStream& inThumb);

PSError paintImageXObject(PSContext& ioContext, const ImageStream& inImage, const ImageStreamResolver& inResolve,
                          DevGState& ioGState, const ImageTarget& inTarget, const QPSMatrix& inCtm, Ref<ImageRaster>& outImage,
                          Ref<ImageRaster>& outMask);
