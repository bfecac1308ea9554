// The parameters of one sampled image, from an image dictionary or the operands of image, imagemask
// and colorimage, and the building of its raster: the samples are read whole through an ImageReader
// into an ImageRaster in the device's colours, ready for the paint layer to paint.
#pragma once

#include <cstdint>

#include "pssrc/base/RefCounted.h"
#include "pssrc/core/PSError.h"
#include "pssrc/core/PSObject.h"
#include "pssrc/geom/QPSMatrix.h"
#include "pssrc/image/ImageReader.h"

class DevGState;
class ImageTarget;
class PSContext;

struct ImageParams {
    // flags
    static constexpr int kSingleSource = 0x01;
    static constexpr int kStencil = 0x02;
    static constexpr int kInvertMask = 0x08;
    static constexpr int kInterpolate = 0x20;
    static constexpr int kMaskColor = 0x80;
    static constexpr int kInterleavedAlpha = 0x100;

    int32_t width = 0, height = 0, bits = 0;
    QPSMatrix matrix{MATINIT_Ident};
    int flags = kSingleSource;
    int comps = 1;  // colour components per pixel (1 for a stencil)
    double decode[2 * (ImageReader::kMaxComps + 1)] = {};
    int decodeCount = 0;
    int32_t maskColor[ImageReader::kMaxKeys] = {};
    int maskCount = 0;
    PSObject sources[ImageReader::kMaxComps];
    int sourceCount = 0;

    // An image dictionary of ImageType 1 or 4 (4 needs MaskColor) for a fill colour of inComps
    // components; inMask: imagemask's (one-bit stencil). Without ImageMatrix the identity, without
    // Decode the colour space's own ranges, without DataSource no samples (nothing is painted).
    // undefined for a missing Width, Height or BitsPerComponent, typecheck for a wrong type, rangecheck
    // for a value out of range.
    PSError fromDict(PSContext& ioContext, const PSObject& inDict, bool inMask, int inComps);
    // Checks what the operands or the dictionary gave: sizes, bits, Decode and MaskColor.
    PSError check() const;
    // Builds the raster under inCtm for inTarget in the fill colour of inGState and reads the samples
    // (with inRead); outImage holds it when it was read whole. The reader's error, or noerror.
    PSError makeImage(PSContext& ioContext, const DevGState& inGState, const ImageTarget& inTarget, const QPSMatrix& inCtm,
                      Ref<ImageRaster>& outImage, bool inRead = true) const;
    // The same from bytes in memory (the halves of an interleaved masked image).
    PSError makeImageFrom(const uint8_t* inBytes, size_t inLength, const DevGState& inGState, const ImageTarget& inTarget,
                          const QPSMatrix& inCtm, Ref<ImageRaster>& outImage) const;

private:
    Ref<ImageRaster> newRaster(const ImageTarget& inTarget, const QPSMatrix& inCtm) const;
};

// An ImageType 3 dictionary: the image (outImage) and its mask (outMask; empty when the mask is
// interleaved in the samples as alpha). undefined without DataDict, MaskDict or InterleaveType,
// typecheck when they are not dictionaries, rangecheck for another InterleaveType or a height of 0,
// limitcheck when the interleaved rows cannot all be read.
PSError readMaskedImage(PSContext& ioContext, const PSObject& inDict, const DevGState& inGState, const ImageTarget& inTarget,
                        const QPSMatrix& inCtm, int inComps, Ref<ImageRaster>& outImage, Ref<ImageRaster>& outMask);
