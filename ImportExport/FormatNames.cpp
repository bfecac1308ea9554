/*
 * Recognises picture formats by name. The two extension functions cut a type text and a path down
 * to what follows the last dot; each format function then hands its own word lists to one shared
 * matcher, where a single hit among type, type extension and path extension is enough. The
 * functions keep no state, and the tests are independent of each other.
 */
#include "ImportExport/FormatNames.h"

#include "Utilities/Params/ValueText.h"

#include <initializer_list>

namespace {

using Names = std::initializer_list<std::string_view>;

// The null test comes first because a string_view must not be built from a null pointer.
bool InList(const char* inText, Names inNames) {
    if (!inText) return false;
    for (std::string_view theName : inNames)
        if (EqualsNoCase(inText, theName)) return true;
    return false;
}

// The type is compared with the full type names, both extensions with the shorter extension list.
// A type of "photo.gif" fails the first test but passes the second as "gif".
bool Matches(const char* inType, const char* inTypeExt, const char* inPathExt, Names inTypes, Names inExtensions) {
    return InList(inType, inTypes) || InList(inTypeExt, inExtensions) || InList(inPathExt, inExtensions);
}

}  // namespace

std::string_view TypeExtension(std::string_view inType) {
    size_t theDot = inType.rfind('.');
    return theDot == std::string_view::npos ? inType : inType.substr(theDot + 1);
}

// Cutting at the slash first keeps a dot in a folder name out of the result: "/a.b/pic" gives "",
// while "/a.b/pic.tif" gives "tif".
std::string_view PathExtension(std::string_view inPath) {
    size_t theSlash = inPath.rfind('/');
    std::string_view theName = theSlash == std::string_view::npos ? inPath : inPath.substr(theSlash + 1);
    size_t theDot = theName.rfind('.');
    return theDot == std::string_view::npos ? std::string_view() : theName.substr(theDot + 1);
}

bool IsFlashPixName(const char* inType, const char* inTypeExt, const char* inPathExt) {
    return Matches(inType, inTypeExt, inPathExt, {"fpx", "flashpix", "application/flashpix"}, {"fpx"});
}

bool IsFlashName(const char* inType, const char* inTypeExt, const char* inPathExt) {
    return Matches(inType, inTypeExt, inPathExt, {"swf", "flash", "application/x-shockwave-flash"}, {"swf"});
}

bool IsGIFName(const char* inType, const char* inTypeExt, const char* inPathExt) {
    return Matches(inType, inTypeExt, inPathExt, {"gif", "gif image", "image/gif"}, {"gif"});
}

bool IsTIFFName(const char* inType, const char* inTypeExt, const char* inPathExt) {
    return Matches(inType, inTypeExt, inPathExt, {"tif", "tiff", "tif image", "tiff image", "image/tif", "image/tiff"},
                   {"tif", "tiff"});
}

// "jpe" is listed as an extension only, yet a bare type "jpe" matches too, because TypeExtension
// returns a text without a dot whole.
bool IsJPEGName(const char* inType, const char* inTypeExt, const char* inPathExt) {
    return Matches(inType, inTypeExt, inPathExt,
                   {"jpg", "jpg image", "image/jpg", "jpeg", "jpeg image", "image/jpeg", "jfif", "jfif image",
                    "image/jfif"},
                   {"jpg", "jpeg", "jpe", "jfif"});
}

bool IsPNGName(const char* inType, const char* inTypeExt, const char* inPathExt) {
    return Matches(inType, inTypeExt, inPathExt, {"png", "png image", "image/png"}, {"png"});
}

bool IsEPSName(const char* inType, const char* inTypeExt, const char* inPathExt) {
    return Matches(inType, inTypeExt, inPathExt, {"ps", "eps", "eps image", "image/eps"}, {"eps"});
}

bool IsDNGName(const char* inType, const char* inTypeExt, const char* inPathExt) {
    return Matches(inType, inTypeExt, inPathExt, {"dng", "dng image", "image/dng"}, {"dng"});
}
