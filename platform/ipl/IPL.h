// The image-processing services of the picture placement: a resize and an affine warp of 32-bit
// pixels with nearest, linear, cubic or supersampling interpolation, built over pixman and working on
// whole rows. The four bytes of a pixel are filtered alike, whatever their channel order.
//
// The images are caller memory described by an ImageView; nothing is kept between calls, so any thread
// may call with its own images. No call throws: a bad argument or a failed allocation gives a negative
// status, and the destination is then left as it was.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::ipl {

enum class Interpolation : int32_t { kNearest = 0, kLinear = 1, kCubic = 2, kSuper = 3 };

// Added to the interpolation of a warp: the picture's edges are blended into what the destination
// held (partially covered edge pixels), and the written pixels become opaque.
constexpr int32_t kSmoothEdge = 16;

enum Status : int32_t {
    kOK = 0,
    kBadArgument = -1,   // a null image, a size below 1, an unknown interpolation
    kBadRegion = -2,     // the region of interest lies outside the source
    kSingular = -3,      // the warp's matrix cannot be inverted
    kNoMemory = -4,
    kTooLarge = -5,      // a size or coordinate beyond what the filters address
};

// The region of interest of a source: the pixels (x, y) .. (x + width, y + height), exclusive.
struct Region {
    int32_t x = 0, y = 0, width = 0, height = 0;
};

// 32-bit pixels: `pixels` is the top row; `rowBytes` from one row to the next below it, negative for
// rows stored bottom-up, its magnitude a multiple of 4 and at least width * 4.
struct ImageView {
    uint8_t* pixels = nullptr;
    ptrdiff_t rowBytes = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool hasRegion = false;
    Region region;  // of a source only; the whole image when hasRegion is false
};

// Scales the source's region to inWidth x inHeight and writes it at the destination's top-left corner
// (clipped to the destination). kSuper averages the source pixels each destination pixel covers.
Status Resize(const ImageView& inSource, const ImageView& inDest, int32_t inWidth, int32_t inHeight,
              Interpolation inInterpolation);

// Warps the source's region into the destination through the matrix rows {a, c, tx} and {b, d, ty},
// which map a source pixel (x, y) to the destination pixel (a x + c y + tx, b x + d y + ty) (pixel
// indices, the centres of pixels mapping onto centres). Only destination pixels whose centre falls
// inside the mapped region are written (with kSmoothEdge, also those its edge partly covers).
// inInterpolation is an Interpolation value, optionally plus kSmoothEdge.
Status WarpAffine(const ImageView& inSource, const ImageView& inDest, const double inCoeffs[2][3],
                  int32_t inInterpolation);

// The text of a status; null for kOK.
const char* StatusText(Status inStatus);

}  // namespace platform::ipl
