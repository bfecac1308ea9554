/*
 * Changes rows of 32-bit pixels in place, from simple byte operations up to turning four-component
 * JPEG rows into RGB. The conversion first brings the components into plain CMYK form and then
 * runs the profile-based step over the same memory.
 */
#include "ImportExport/jpeg/PixelRows.h"

#include "Graphics/Color/ColorSpace.h"
#include "Utilities/Params/Params.h"
#include "Utilities/Settings/Settings.h"

void InvertPixelRows(uint8_t* ioBytes, int32_t inCount, int32_t inRows, ptrdiff_t inStride) {
    for (int32_t y = 0; y < inRows; ++y) {
        uint8_t* theRow = ioBytes + y * inStride;
        // The count is widened before the multiplication, and bytes between the last pixel and the
        // next row stay untouched.
        for (size_t i = 0, theEnd = size_t(inCount) * 4; i < theEnd; ++i) theRow[i] = uint8_t(255 - theRow[i]);
    }
}

void ShiftPixelRows(uint32_t* ioWords, int32_t inCount, int32_t inRows, ptrdiff_t inStride) {
    auto* theBytes = reinterpret_cast<uint8_t*>(ioWords);
    for (int32_t y = 0; y < inRows; ++y) {
        auto* theRow = reinterpret_cast<uint32_t*>(theBytes + y * inStride);
        // The top byte falls out and the low byte becomes 0: 0x11223344 turns into 0x22334400.
        for (int32_t x = 0; x < inCount; ++x) theRow[x] <<= 8;
    }
}

std::string ConvertCMYKJPEGRows(uint8_t* ioBytes, int32_t inCount, int32_t inRows, ptrdiff_t inStride,
                                int32_t inAdobeTransform, const uint8_t* inProfile, uint32_t inProfileSize,
                                const Params& inParams) {
    // This has to come before the first write, since a returned problem promises unchanged pixels.
    std::string theProblem = NamedTransformProblem(inParams.mICCRgb.c_str(), inParams.mICCCMYK.c_str());
    if (!theProblem.empty()) return theProblem;
    if (inAdobeTransform != 2 && ReadSetting(Setting::InvertCMYKJPEG) != 0)
        InvertPixelRows(ioBytes, inCount, inRows, inStride);
    else
        ConvertYCbCrToRGB(ioBytes, inCount, inRows, inStride);
    ConvertCMYKToRGB(ioBytes, inCount, inRows, inStride, inProfile, inProfileSize, inParams.mICCRgb.c_str(),
                     inParams.mICCCMYK.c_str(), inParams.mRenderingIntent);
    return {};
}
