/*
 * Converts text between numbered code pages and UTF-16 with iconv, block by block through a fixed
 * stack buffer. Both directions turn the number into a converter name, open a converter that
 * closes itself, and loop until the input is used up. They differ on bad input: reading a page
 * inserts a replacement and goes on, while writing one gives up the whole text.
 */
#include "Utilities/Text/CodePageText.h"

#include <iconv.h>

#include <cerrno>
#include <string>

namespace {

// The converter's name of a code page.
std::string ConverterName(uint32_t inCodePage) {
    switch (inCodePage) {
        case 65001: return "UTF-8";
        case 20127: return "ASCII";
        case 20866: return "KOI8-R";
        case 21866: return "KOI8-U";
        default: break;
    }
    // 28591 gives "ISO-8859-1" and 28606 gives "ISO-8859-16".
    if (inCodePage >= 28591 && inCodePage <= 28606) return "ISO-8859-" + std::to_string(inCodePage - 28590);
    return "CP" + std::to_string(inCodePage);
}

// The byte order is named so that iconv neither writes nor expects a byte order mark.
constexpr char kUtf16[] = "UTF-16LE";

// Closes the converter on every path.
class Converter {
public:
    Converter(const char* inTo, const std::string& inFrom) : mHandle(iconv_open(inTo, inFrom.c_str())) {}
    ~Converter() {
        if (IsOpen()) iconv_close(mHandle);
    }
    // A copy would close the same handle twice.
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    // iconv_open reports failure as -1, not as null.
    bool IsOpen() const { return mHandle != reinterpret_cast<iconv_t>(-1); }
    iconv_t Handle() const { return mHandle; }

private:
    iconv_t mHandle;
};

}  // namespace

std::optional<std::u16string> CodePageToUtf16(uint32_t inCodePage, std::string_view inText) {
    if (inCodePage == 0) return std::nullopt;
    const Converter theConverter(kUtf16, ConverterName(inCodePage));
    if (!theConverter.IsOpen()) return std::nullopt;
    std::u16string theResult;
    // A byte of the page makes at most two UTF-16 units.
    char16_t theBuffer[512];
    char* theIn = const_cast<char*>(inText.data());
    size_t theInLeft = inText.size();
    while (theInLeft > 0) {
        char* theOut = reinterpret_cast<char*>(theBuffer);
        size_t theOutLeft = sizeof theBuffer;
        const size_t theDone = iconv(theConverter.Handle(), &theIn, &theInLeft, &theOut, &theOutLeft);
        // Saved at once, because the append below may allocate and change errno.
        const int theError = errno;
        theResult.append(theBuffer, size_t(theOut - reinterpret_cast<char*>(theBuffer)) / sizeof(char16_t));
        if (theDone != size_t(-1)) break;
        // The buffer was full; iconv has already moved theIn and theInLeft past what it converted,
        // so the next round resumes there.
        if (theError == E2BIG) continue;
        // An undefined or cut-off sequence: one replacement for its first byte, then on.
        theResult += u'\xFFFD';
        ++theIn;
        --theInLeft;
        // Puts the converter back into its initial state, so the bad sequence does not affect the
        // bytes after it.
        iconv(theConverter.Handle(), nullptr, nullptr, nullptr, nullptr);
    }
    return theResult;
}

std::optional<std::string> Utf16ToCodePage(uint32_t inCodePage, std::u16string_view inText) {
    if (inCodePage == 0) return std::nullopt;
    const Converter theConverter(ConverterName(inCodePage).c_str(), kUtf16);
    if (!theConverter.IsOpen()) return std::nullopt;
    std::string theResult;
    char theBuffer[1024];
    char* theIn = reinterpret_cast<char*>(const_cast<char16_t*>(inText.data()));
    // iconv counts bytes, not UTF-16 units.
    size_t theInLeft = inText.size() * sizeof(char16_t);
    while (theInLeft > 0) {
        char* theOut = theBuffer;
        size_t theOutLeft = sizeof theBuffer;
        const size_t theDone = iconv(theConverter.Handle(), &theIn, &theInLeft, &theOut, &theOutLeft);
        const int theError = errno;
        theResult.append(theBuffer, size_t(theOut - theBuffer));
        if (theDone != size_t(-1)) break;
        if (theError != E2BIG) return std::nullopt;  // a character the page lacks, or a broken surrogate
    }
    return theResult;
}
