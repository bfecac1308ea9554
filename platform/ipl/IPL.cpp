/*
 * Draws one 32-bit picture into another through pixman, either stretched to a given size or moved
 * by an affine matrix. Both public calls check their views, build a map from destination to source
 * and a list of destination row runs, and pass them to Composite. Composite wraps the two pixel
 * blocks as pixman images, folds their row directions into the map, sets filter and clip, and
 * draws. Maps use continuous coordinates, in which pixel 0 has its centre at 0.5. Nothing is kept
 * between calls, and the pixels stay the caller's.
 */
#include "platform/ipl/IPL.h"

#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <vector>

namespace platform::ipl {
namespace {

// pixman addresses pixels with 16.16 fixed-point coordinates.
constexpr int32_t kMaxSide = 32767;

// (x, y) -> (a x + c y + tx, b x + d y + ty), in continuous coordinates (pixel edges on integers).
struct Affine {
    // The defaults form the identity, so a fresh Affine leaves points where they are.
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    // This map after inFirst: p -> this(inFirst(p)).
    Affine After(const Affine& inFirst) const {
        // Order matters: doubling after a shift by 3 sends 1 to 8, while the shift after the
        // doubling sends it to 5.
        return {a * inFirst.a + c * inFirst.b, b * inFirst.a + d * inFirst.b,
                a * inFirst.c + c * inFirst.d, b * inFirst.c + d * inFirst.d,
                a * inFirst.tx + c * inFirst.ty + tx, b * inFirst.tx + d * inFirst.ty + ty};
    }
    // Returns false and leaves outInverse untouched when the map flattens the plane or is not
    // finite. For a = 2, d = 4, tx = 6, ty = 8 the determinant is 8 and the inverse has a = 0.5, d
    // = 0.25, tx = -3, ty = -2.
    bool Inverse(Affine& outInverse) const {
        const double theDet = a * d - b * c;
        if (!std::isfinite(theDet) || std::fabs(theDet) < 1e-12) return false;
        outInverse = {d / theDet, -b / theDet, -c / theDet, a / theDet,
                      (c * ty - d * tx) / theDet, (b * tx - a * ty) / theDet};
        return true;
    }
};

// The part of an ImageView that pixman sees, and the map from the view's coordinates to pixman's.
struct Wrapped {
    // Holds one reference, dropped by the destructor on every way out of Composite. Pass a Wrapped
    // by reference, since a copy would drop the same reference twice. The pixels themselves are
    // not freed with the image.
    pixman_image_t* image = nullptr;
    Affine toPixman;  // view coordinates -> pixman coordinates (flips bottom-up rows, moves to the region)
    ~Wrapped() {
        if (image) pixman_image_unref(image);
    }
};

// rowBytes may be negative for bottom-up rows, so its magnitude is compared with the row's 4 bytes
// per pixel. Address and stride must be multiples of 4 because pixman reads the rows as 32-bit
// words.
bool ValidView(const ImageView& inView) {
    return inView.pixels && inView.width > 0 && inView.height > 0 && inView.width <= kMaxSide &&
           inView.height <= kMaxSide && std::llabs(inView.rowBytes) >= int64_t(inView.width) * 4 &&
           inView.rowBytes % 4 == 0 && reinterpret_cast<uintptr_t>(inView.pixels) % 4 == 0;
}

Region RegionOf(const ImageView& inView) {
    return inView.hasRegion ? inView.region : Region{0, 0, inView.width, inView.height};
}

// The sums are taken in 64 bits so that a large x plus a width cannot overflow and appear to lie
// inside. Empty regions are refused too.
bool RegionInside(const Region& inRegion, const ImageView& inView) {
    return inRegion.width > 0 && inRegion.height > 0 && inRegion.x >= 0 && inRegion.y >= 0 &&
           int64_t(inRegion.x) + inRegion.width <= inView.width && int64_t(inRegion.y) + inRegion.height <= inView.height;
}

// For bottom-up rows pixman gets the lowest address and a positive stride, so its row 0 is the
// part's bottom row, and toPixman turns y around. With a part at y = 2 and height 10, the centre
// of the top row, 2.5, becomes -2.5 + 12 = 9.5, the centre of pixman's last row.
bool Wrap(const ImageView& inView, const Region& inPart, pixman_format_code_t inFormat, Wrapped& outWrapped) {
    uint8_t* theTop = inView.pixels + inPart.y * inView.rowBytes + ptrdiff_t(inPart.x) * 4;
    const bool theBottomUp = inView.rowBytes < 0;
    uint8_t* theFirst = theBottomUp ? theTop + (inPart.height - 1) * inView.rowBytes : theTop;
    outWrapped.image = pixman_image_create_bits(inFormat, inPart.width, inPart.height,
                                                reinterpret_cast<uint32_t*>(theFirst), int(std::llabs(inView.rowBytes)));
    outWrapped.toPixman = theBottomUp ? Affine{1, 0, 0, -1, -double(inPart.x), double(inPart.y + inPart.height)}
                                      : Affine{1, 0, 0, 1, -double(inPart.x), -double(inPart.y)};
    return outWrapped.image != nullptr;
}

// The solutions x of inLow <= f0 + k x < inHigh, intersected with [ioFrom, ioTo).
void Solve(double inF0, double inK, double inLow, double inHigh, double& ioFrom, double& ioTo) {
    // Without a slope the value is the same along the whole row: either the range stays as it is,
    // or it is made empty.
    if (std::fabs(inK) < 1e-12) {
        if (inF0 < inLow || inF0 >= inHigh) ioTo = ioFrom;
        return;
    }
    double theA = (inLow - inF0) / inK, theB = (inHigh - inF0) / inK;
    // A negative slope reverses the bounds: f0 = 10 and k = -2 with limits 0 and 4 give 5 and 3,
    // swapped to the range 3 to 5.
    if (theA > theB) std::swap(theA, theB);
    ioFrom = std::max(ioFrom, theA);
    ioTo = std::min(ioTo, theB);
}

// Per destination row, the run of pixels whose centre maps inside the source region (widened by
// inMargin source pixels), as pixman boxes of the destination.
std::vector<pixman_box32_t> CoveredRuns(const ImageView& inDest, const Affine& inDestToSource, const Region& inRegion,
                                        double inMargin, bool inBottomUp) {
    std::vector<pixman_box32_t> theBoxes;
    const double theLowX = inRegion.x - inMargin, theHighX = inRegion.x + inRegion.width + inMargin;
    const double theLowY = inRegion.y - inMargin, theHighY = inRegion.y + inRegion.height + inMargin;
    for (int32_t y = 0; y < inDest.height; ++y) {
        const double theY = y + 0.5;
        // Starts with the full row; the two Solve calls then cut it down, first by the source x
        // and then by the source y.
        double theFrom = 0.0, theTo = inDest.width;
        const Affine& m = inDestToSource;
        // Along a row y is fixed, so the source x is m.a times the destination x plus a constant,
        // and the same holds for the source y with m.b.
        Solve(m.c * theY + m.tx, m.a, theLowX, theHighX, theFrom, theTo);
        Solve(m.d * theY + m.ty, m.b, theLowY, theHighY, theFrom, theTo);
        if (!(theFrom < theTo)) continue;
        // Pixel i is covered when its centre i + 0.5 lies in the range. From 2.3 to 5.5 the first
        // pixel is ceil(1.8) = 2 and the end is ceil(5.0) = 5, so pixels 2 to 4 are drawn.
        const auto theFirst = int32_t(std::max(0.0, std::ceil(theFrom - 0.5)));
        const auto theEnd = int32_t(std::min(double(inDest.width), std::ceil(theTo - 0.5)));
        if (theFirst >= theEnd) continue;
        // The boxes are used in pixman's row order: in a bottom-up view of height 10, row 0
        // becomes row 9.
        const int32_t theRow = inBottomUp ? inDest.height - 1 - y : y;
        theBoxes.push_back({theFirst, theRow, theEnd, theRow + 1});
    }
    return theBoxes;
}

Status SetFilter(pixman_image_t* inSource, Interpolation inInterpolation, double inScaleX, double inScaleY) {
    switch (inInterpolation) {
    case Interpolation::kNearest: pixman_image_set_filter(inSource, PIXMAN_FILTER_NEAREST, nullptr, 0); return kOK;
    case Interpolation::kLinear: pixman_image_set_filter(inSource, PIXMAN_FILTER_BILINEAR, nullptr, 0); return kOK;
    case Interpolation::kCubic:
    case Interpolation::kSuper: break;
    // Reached when a caller's number, cast to Interpolation by WarpAffine, names none of the four
    // kinds.
    default: return kBadArgument;
    }
    // Cubic keeps a scale of 1, so its kernel does not widen when the picture shrinks. The other
    // kind averages with a box as wide as the shrink: 300 pixels drawn into 100 give a scale of 3.
    // Enlarging is held at 1.
    const bool theCubic = inInterpolation == Interpolation::kCubic;
    const pixman_kernel_t theReconstruct = theCubic ? PIXMAN_KERNEL_CUBIC : PIXMAN_KERNEL_BOX;
    const pixman_kernel_t theSample = theCubic ? PIXMAN_KERNEL_IMPULSE : PIXMAN_KERNEL_BOX;
    int theCount = 0;
    pixman_fixed_t* theParams = pixman_filter_create_separable_convolution(
        &theCount, pixman_double_to_fixed(theCubic ? 1.0 : std::max(1.0, inScaleX)),
        pixman_double_to_fixed(theCubic ? 1.0 : std::max(1.0, inScaleY)), theReconstruct, theReconstruct, theSample,
        theSample, 4, 4);
    if (!theParams) return kNoMemory;
    const bool theSet = pixman_image_set_filter(inSource, PIXMAN_FILTER_SEPARABLE_CONVOLUTION, theParams, theCount);
    // pixman_image_set_filter has made its own copy, so the array is released whether or not the
    // call succeeded.
    std::free(theParams);
    return theSet ? kOK : kNoMemory;
}

// Draws the source through inDestToSource (continuous view coordinates) into the boxes of the
// destination.
Status Composite(const ImageView& inSource, const ImageView& inDest, const Affine& inDestToSource,
                 const std::vector<pixman_box32_t>& inBoxes, Interpolation inInterpolation, bool inSmooth,
                 double inScaleX, double inScaleY) {
    // Nothing of the source falls on the destination, which counts as success and leaves the
    // destination unchanged.
    if (inBoxes.empty()) return kOK;
    const Region theRegion = RegionOf(inSource);
    Wrapped theSource, theDest;
    // In smooth mode the source's alpha is ignored and its pixels count as opaque, so only the
    // edge against the transparent outside blends. Otherwise the alpha byte is carried over with
    // the colour.
    if (!Wrap(inSource, theRegion, inSmooth ? PIXMAN_x8r8g8b8 : PIXMAN_a8r8g8b8, theSource) ||
        !Wrap(inDest, {0, 0, inDest.width, inDest.height}, PIXMAN_a8r8g8b8, theDest))
        return kNoMemory;
    Affine theFromPixman;
    if (!theDest.toPixman.Inverse(theFromPixman)) return kBadArgument;
    // Read from the inside out: pixman's destination to the view's, to the source view, to
    // pixman's source. With a bottom-up destination of height 10, pixman's 9.5 first becomes 0.5
    // in the view.
    const Affine theMap = theSource.toPixman.After(inDestToSource.After(theFromPixman));
    pixman_f_transform theFloat;
    pixman_f_transform_init_identity(&theFloat);
    // pixman's matrix has one row per output coordinate, so c goes beside a and b goes into the
    // second row. The third row stays 0, 0, 1 from the identity.
    theFloat.m[0][0] = theMap.a, theFloat.m[0][1] = theMap.c, theFloat.m[0][2] = theMap.tx;
    theFloat.m[1][0] = theMap.b, theFloat.m[1][1] = theMap.d, theFloat.m[1][2] = theMap.ty;
    pixman_transform theFixed;
    // Fails when a coefficient does not fit 16.16 fixed point.
    if (!pixman_transform_from_pixman_f_transform(&theFixed, &theFloat)) return kTooLarge;
    if (!pixman_image_set_transform(theSource.image, &theFixed)) return kNoMemory;
    // Without smoothing, samples beyond the region repeat its border pixels, so a wide filter does
    // not darken the edge; with smoothing they are transparent and let the destination show
    // through.
    pixman_image_set_repeat(theSource.image, inSmooth ? PIXMAN_REPEAT_NONE : PIXMAN_REPEAT_PAD);
    if (Status theStatus = SetFilter(theSource.image, inInterpolation, inScaleX, inScaleY); theStatus != kOK)
        return theStatus;

    pixman_region32_t theClip;
    if (!pixman_region32_init_rects(&theClip, inBoxes.data(), int(inBoxes.size()))) return kNoMemory;
    // Copied by value because the region is released before the extents are used.
    const pixman_box32_t theExtents = *pixman_region32_extents(&theClip);
    const bool theClipped = pixman_image_set_clip_region32(theDest.image, &theClip);
    pixman_region32_fini(&theClip);
    if (!theClipped) return kNoMemory;
    // The rectangle is only the bounding box of the runs; the clip keeps the drawing inside them.
    // Source and destination offsets are equal so that the transform receives true destination
    // coordinates.
    pixman_image_composite32(inSmooth ? PIXMAN_OP_OVER : PIXMAN_OP_SRC, theSource.image, nullptr, theDest.image,
                             theExtents.x1, theExtents.y1, 0, 0, theExtents.x1, theExtents.y1,
                             theExtents.x2 - theExtents.x1, theExtents.y2 - theExtents.y1);
    return kOK;
}

}  // namespace

Status Resize(const ImageView& inSource, const ImageView& inDest, int32_t inWidth, int32_t inHeight,
              Interpolation inInterpolation) {
    if (!ValidView(inSource) || !ValidView(inDest) || inWidth < 1 || inHeight < 1) return kBadArgument;
    if (inWidth > kMaxSide || inHeight > kMaxSide) return kTooLarge;
    const Region theRegion = RegionOf(inSource);
    if (!RegionInside(theRegion, inSource)) return kBadRegion;
    // Source pixels per destination pixel, the direction pixman samples in. A region 300 wide at x
    // = 20 drawn 100 wide has a scale of 3, and the first centre 0.5 maps to 21.5.
    const double theScaleX = double(theRegion.width) / inWidth, theScaleY = double(theRegion.height) / inHeight;
    const Affine theDestToSource{theScaleX, 0, 0, theScaleY, double(theRegion.x), double(theRegion.y)};
    std::vector<pixman_box32_t> theBoxes;
    // A target size beyond the destination is cut off, not squeezed, since the scale still comes
    // from inWidth and inHeight.
    const int32_t theRight = std::min(inWidth, inDest.width), theRows = std::min(inHeight, inDest.height);
    for (int32_t y = 0; y < theRows; ++y) {
        const int32_t theRow = inDest.rowBytes < 0 ? inDest.height - 1 - y : y;
        theBoxes.push_back({0, theRow, theRight, theRow + 1});
    }
    return Composite(inSource, inDest, theDestToSource, theBoxes, inInterpolation, false, theScaleX, theScaleY);
}

// inCoeffs leads from source to destination pixel indices, so it has to be inverted before
// drawing.
Status WarpAffine(const ImageView& inSource, const ImageView& inDest, const double inCoeffs[2][3],
                  int32_t inInterpolation) {
    if (!ValidView(inSource) || !ValidView(inDest) || !inCoeffs) return kBadArgument;
    const Region theRegion = RegionOf(inSource);
    if (!RegionInside(theRegion, inSource)) return kBadRegion;
    // The edge flag shares the integer with the interpolation kind and must be masked off before
    // the cast.
    const bool theSmooth = (inInterpolation & kSmoothEdge) != 0;
    const auto theInterpolation = Interpolation(inInterpolation & ~kSmoothEdge);
    // Pixel indices map as given; in continuous coordinates centres sit at half-integers.
    const Affine theIndexMap{inCoeffs[0][0], inCoeffs[1][0], inCoeffs[0][1], inCoeffs[1][1], inCoeffs[0][2], inCoeffs[1][2]};
    const Affine theToCentre{1, 0, 0, 1, -0.5, -0.5}, theFromCentre{1, 0, 0, 1, 0.5, 0.5};
    Affine theInverse;
    if (!theIndexMap.Inverse(theInverse)) return kSingular;
    // Steps from a centre to its index, through the inverse, and back to a centre. For a doubling,
    // destination centre 0.5 gives index 0 and source centre 0.5; without the half steps it would
    // land at 0.25.
    const Affine theDestToSource = theFromCentre.After(theInverse.After(theToCentre));
    // Catches matrices that can be inverted but shrink extremely: a factor of 1e-7 in x and 1 in y
    // passes the determinant test, yet its inverse holds 1e7 and gives kTooLarge.
    for (double v : {theDestToSource.a, theDestToSource.b, theDestToSource.c, theDestToSource.d,
                     theDestToSource.tx, theDestToSource.ty})
        if (!std::isfinite(v) || std::fabs(v) > 1e6) return kTooLarge;
    // Smoothing widens the runs by one source pixel, so that destination pixels just outside the
    // edge get their share of the blend.
    const auto theBoxes = CoveredRuns(inDest, theDestToSource, theRegion, theSmooth ? 1.0 : 0.0, inDest.rowBytes < 0);
    // The supersampling kernel widens with the shrink along each destination axis.
    const double theScaleX = std::hypot(theDestToSource.a, theDestToSource.b);
    // The length of the column stays right under rotation: a shrink by 3 turned by 90 degrees has
    // d = 0 and c of magnitude 3, which gives 3.
    const double theScaleY = std::hypot(theDestToSource.c, theDestToSource.d);
    return Composite(inSource, inDest, theDestToSource, theBoxes, theInterpolation, theSmooth, theScaleX, theScaleY);
}

// Success gives a null pointer, not an empty text, so test the result before printing it.
const char* StatusText(Status inStatus) {
    switch (inStatus) {
    case kOK: return nullptr;
    case kBadArgument: return "Bad argument";
    case kBadRegion: return "Region of interest outside the image";
    case kSingular: return "Singular transformation matrix";
    case kNoMemory: return "Out of memory";
    case kTooLarge: return "Image or coordinates too large";
    }
    return "Unknown status";
}

}  // namespace platform::ipl
