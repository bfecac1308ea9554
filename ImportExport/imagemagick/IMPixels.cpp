/*
 * Moves pixels between MagickCore pictures and 32-bit rows, lays a frame out on its page, and
 * answers depth, colour space, resolution and profiles from a picture's fields. RGB, gray and CMYK
 * pictures are exported straight; others are first transformed to sRGB in the picture itself.
 * Ready-made drawing rows can stand in for a straight picture's own samples. A frame that came
 * with such rows must get them through IMImportDrawingRows before IMFrameOnScreen, which
 * composites from the picture's pixels.
 */
#include "ImportExport/imagemagick/IMPixels.h"

#include "Graphics/Color/ColorSpace.h"
#include "Utilities/Params/Keywords.h"

#include <magick/MagickCore.h>

#include <algorithm>
#include <cstring>

namespace {

bool IsCMYK(const Image* inImage) { return inImage->colorspace == CMYKColorspace; }

bool IsRGBOrGray(const Image* inImage) {
    switch (inImage->colorspace) {
    case RGBColorspace: case sRGBColorspace: case GRAYColorspace: case Rec601LumaColorspace:
    case Rec709LumaColorspace: case TransparentColorspace: case UndefinedColorspace:
        return true;
    default:
        return false;
    }
}

}  // namespace

bool IMExportBGRA(_Image* inImage, uint8_t* ioBase, ptrdiff_t inRowBytes, int32_t inWidth, int32_t inRows,
                  const char* inRGBProfile, const char* inCMYKProfile, int32_t inIntent, _ExceptionInfo* ioException,
                  const uint8_t* inDrawingRows) {
    if (!IMIsExportedStraight(inImage)) {
        // Drawing rows hold samples from before any transform, so they cannot serve here; refused
        // before a row is written.
        if (inDrawingRows) return false;
        if (!TransformImageColorspace(inImage, sRGBColorspace)) return false;
    }
    const bool theCMYK = IsCMYK(inImage);
    uint32_t theProfileSize = 0;
    const uint8_t* theProfile = theCMYK ? IMImageICC(inImage, &theProfileSize) : nullptr;
    // The smaller of the two sizes bounds both sides: a narrower picture leaves the rest of each
    // row untouched, a wider one is cut.
    const auto theCount = size_t(std::min<int64_t>(inWidth, int64_t(inImage->columns)));
    const int32_t theRows = int32_t(std::min<int64_t>(inRows, int64_t(inImage->rows)));
    for (int32_t y = 0; y < theRows; ++y) {
        uint8_t* theRow = ioBase + ptrdiff_t(y) * inRowBytes;
        // Source rows lie the picture's full width apart even when fewer pixels are copied: with
        // 100 columns and 80 wanted, row 2 starts at byte 800 and 320 bytes are taken.
        if (inDrawingRows)
            std::memcpy(theRow, inDrawingRows + size_t(y) * inImage->columns * 4, theCount * 4);
        else if (!ExportImagePixels(inImage, 0, y, theCount, 1, theCMYK ? "CMYK" : "BGRA", CharPixel, theRow, ioException))
            return false;
        if (!theCMYK) continue;
        ConvertCMYKToRGB(theRow, int32_t(theCount), 1, 0, theProfile, theProfileSize, inRGBProfile, inCMYKProfile,
                         inIntent);
        for (size_t x = 0; x < theCount; ++x) std::swap(theRow[4 * x], theRow[4 * x + 2]);  // R, G, B, A to B, G, R, A
    }
    return true;
}

bool IMIsCMYK(const _Image* inImage) { return IsCMYK(inImage); }

bool IMIsExportedStraight(const _Image* inImage) { return IsCMYK(inImage) || IsRGBOrGray(inImage); }

bool IMImportDrawingRows(_Image* ioImage, const uint8_t* inDrawingRows, _ExceptionInfo* ioException) {
    if (!IMIsExportedStraight(ioImage)) return false;
    // Cleared before the extent is set, so that MagickCore gives the picture real pixels to import
    // into.
    ioImage->ping = MagickFalse;
    if (!SetImageExtent(ioImage, ioImage->columns, ioImage->rows) ||
        !ImportImagePixels(ioImage, 0, 0, ioImage->columns, ioImage->rows, IsCMYK(ioImage) ? "CMYK" : "BGRA", CharPixel,
                           inDrawingRows)) {
        // These calls record failures in the picture's own exception, while callers look at the
        // one they passed.
        InheritException(ioException, &ioImage->exception);
        return false;
    }
    return true;
}

_Image* IMImportBGRA(const uint8_t* inPixels, int32_t inWidth, int32_t inRows, _ExceptionInfo* ioException) {
    Image* theImage = ConstituteImage(size_t(inWidth), size_t(inRows), "BGRA", CharPixel, inPixels, ioException);
    // Said outright: a writer that records the row order (Targa) takes an unknown one for bottom first.
    if (theImage) theImage->orientation = TopLeftOrientation;
    return theImage;
}

void IMDestroyImage(_Image* inImage) {
    if (inImage) DestroyImage(inImage);
}

_Image* IMFrameOnScreen(const _Image* inFrame, _ExceptionInfo* ioException) {
    const RectangleInfo thePage = inFrame->page;
    // The clone has the page's size and is detached from the frame's list. The page must not be
    // empty, which IMIsPartOfScreen checks.
    Image* theScreen = CloneImage(inFrame, thePage.width, thePage.height, MagickTrue, ioException);
    if (!theScreen) return nullptr;
    theScreen->background_color.opacity = inFrame->matte ? TransparentOpacity : OpaqueOpacity;
    theScreen->matte = inFrame->matte;
    // The background is laid first, then the frame replaces what it covers, opacity included: a 40
    // x 30 frame at 10, 5 fills columns 10 to 49 and rows 5 to 34.
    if (!SetImageBackgroundColor(theScreen) ||
        !CompositeImage(theScreen, CopyCompositeOp, inFrame, thePage.x, thePage.y)) {
        InheritException(ioException, &theScreen->exception);
        DestroyImage(theScreen);
        return nullptr;
    }
    // With the offset zeroed, IMMapRect does not shift the source rectangle a second time.
    theScreen->page = RectangleInfo{thePage.width, thePage.height, 0, 0};
    return theScreen;
}

int32_t IMImageDepth(const _Image* inImage) {
    if (!inImage) return 0;
    if (std::strcmp(inImage->magick, "JPEG") == 0) return 32;
    // Tested after JPEG and before the colour space, so a gray picture with a known colour count
    // takes its depth from that count.
    if (inImage->colors > 0) return ColorsToDepth(int32_t(std::min<size_t>(inImage->colors, INT32_MAX)));
    if (inImage->colorspace == GRAYColorspace || inImage->colorspace == OHTAColorspace || IsCMYK(inImage)) return 32;
    return inImage->matte ? 32 : 24;
}

int32_t IMColorSpaceCode(const _Image* inImage) {
    if (!inImage) return 0;
    switch (inImage->colorspace) {
    case UndefinedColorspace: return 0;
    case RGBColorspace: return 1;
    case GRAYColorspace: return 2;
    case TransparentColorspace: return 3;
    case OHTAColorspace: return 4;
    case LabColorspace: return 13;
    case XYZColorspace: return 5;
    case YCbCrColorspace: return 6;
    case YCCColorspace: return 7;
    case YIQColorspace: return 8;
    case YPbPrColorspace: return 9;
    case YUVColorspace: return 10;
    case CMYKColorspace: return 11;
    case sRGBColorspace: return 12;
    // Also reached by the luma spaces that IsRGBOrGray accepts, so 0 does not mean the picture
    // cannot be exported.
    default: return 0;
    }
}

const uint8_t* IMImageICC(const _Image* inImage, uint32_t* outSize) { return IMImageProfile(inImage, "icc", outSize); }

const char* IMImageFormat(const _Image* inImage) { return inImage ? inImage->magick : ""; }

int32_t IMImageResolution(const _Image* inImage) {
    if (!inImage) return 72;
    const double theX = std::clamp(inImage->x_resolution, 0.0, 1e6);
    int32_t theDPI = 72;
    // Cut, not rounded: 72.9 gives 72, and 0.4 gives 0, which becomes 72 below. Per centimetre,
    // 118.11 gives 300.
    if (inImage->units == PixelsPerInchResolution) theDPI = int32_t(theX);
    else if (inImage->units == PixelsPerCentimeterResolution) theDPI = int32_t(theX * 2.54 + 0.5);
    return theDPI == 0 ? 72 : theDPI;
}

const uint8_t* IMImageProfile(const _Image* inImage, const char* inName, uint32_t* outSize) {
    const StringInfo* theProfile = inImage ? GetImageProfile(inImage, inName) : nullptr;
    const size_t theLength = theProfile ? GetStringInfoLength(theProfile) : 0;
    if (outSize) *outSize = uint32_t(std::min<size_t>(theLength, UINT32_MAX));
    // An empty profile answers null like an absent one, with size 0. The bytes belong to the
    // picture and must not outlive it.
    return theLength ? GetStringInfoDatum(theProfile) : nullptr;
}
