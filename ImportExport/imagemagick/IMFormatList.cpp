/*
 * Keeps the fixed table of permitted format names and answers from it; the list of writable
 * formats is what that table shares with the encoders of the installed MagickCore.
 */
#include "ImportExport/imagemagick/IMFormatList.h"

#include "ImportExport/imagemagick/ImageMagick.h"
#include "Utilities/Params/ValueText.h"

#include <magick/MagickCore.h>


namespace {

// Whole names are compared, so each alias needs its own entry, as JPG beside JPEG.
constexpr std::string_view kAllowedFormats[] = {
    "BMP", "BMP2", "BMP3", "GIF", "GIF87", "ICO", "JP2", "JPEG", "JPG", "PBM", "PCX", "PGM", "PNG", "PNG8", "PNG24",
    "PNG32", "PNM", "PPM", "PSD", "SGI", "SUN", "TGA", "TIF", "TIFF", "TIFF64", "WEBP",
};

}  // namespace

std::span<const std::string_view> AllowedIMFormats() { return kAllowedFormats; }

bool IsAllowedIMFormat(std::string_view inName) {
    for (const std::string_view theName : kAllowedFormats)
        if (EqualsNoCase(theName, inName)) return true;
    return false;
}

std::vector<IMFormat> IMFormatList() {
    StartImageMagick();
    std::vector<IMFormat> theFormats;
    ExceptionInfo* theException = AcquireExceptionInfo();
    size_t theCount = 0;
    const MagickInfo** theList = GetMagickInfoList("*", &theCount, theException);
    // A null list skips the loop and leaves the result empty.
    for (size_t i = 0; theList && i < theCount; ++i) {
        const MagickInfo* theInfo = theList[i];
        if (!theInfo || !theInfo->name || !GetImageEncoder(theInfo) || !IsAllowedIMFormat(theInfo->name)) continue;
        theFormats.push_back({theInfo->name, theInfo->description ? theInfo->description : ""});
    }
    // Frees the array alone: the entries belong to MagickCore, and their texts were copied into
    // the result above.
    if (theList) RelinquishMagickMemory(theList);
    DestroyExceptionInfo(theException);
    return theFormats;
}
