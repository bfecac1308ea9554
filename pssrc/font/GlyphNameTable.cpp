#include "pssrc/font/GlyphNameTable.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <string>

#include "pssrc/core/EmbeddedFiles.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/core/StrHashTable.h"
#include "pssrc/stream/FileAccess.h"

namespace {

// An entry's value: a 32-bit count, the two 16-bit values (the first in the lower half) and the
// 32-bit Macintosh index, little-endian.
constexpr uint32_t kValueSize = 12;
// Larger than any glyph list: a file beyond it is not read.
constexpr off_t kMaxFileSize = off_t{16} << 20;

uint32_t littleEndian32(const uint8_t* inBytes) {
    return uint32_t{inBytes[0]} | uint32_t{inBytes[1]} << 8 | uint32_t{inBytes[2]} << 16 | uint32_t{inBytes[3]} << 24;
}

// The value of "uniXXXX" (four digits) or "uXXXX" to "uXXXXXX"; false for any other name.
bool hexName(std::string_view inName, uint32_t& outValue) {
    std::string_view theDigits;
    if (inName.size() == 7 && inName.substr(0, 3) == "uni") theDigits = inName.substr(3);
    else if (inName.size() >= 5 && inName.size() <= 7 && inName[0] == 'u') theDigits = inName.substr(1);
    else return false;
    const auto [theEnd, theError] = std::from_chars(theDigits.data(), theDigits.data() + theDigits.size(), outValue, 16);
    return theError == std::errc() && theEnd == theDigits.data() + theDigits.size() && outValue <= 0x10FFFF;
}

}  // namespace

GlyphNameTable::GlyphNameTable(PSContext& ioContext) {
    auto theTable = std::make_unique<StrHashTable>(kValueSize);
    // A table on the search path stands in for the built-in one.
    std::string thePath;
    struct stat theInfo {};
    if (findJobFile(ioContext, "unisym.dat", thePath, theInfo) == PSError::noerror && theInfo.st_size <= kMaxFileSize) {
        if (theTable->loadFromFile(thePath)) mTable = std::move(theTable);
        return;
    }
    EmbeddedFile theFile{};
    if (!ioContext.embeddedFiles().find("unisym.dat", nullptr, theFile)) {
        ioContext.message("Cannot locate resource '%s'\n", "unisym.dat");
        return;
    }
    if (theTable->loadFromMemory(theFile.data, theFile.size)) mTable = std::move(theTable);
}

GlyphNameTable::~GlyphNameTable() = default;

int GlyphNameTable::unicodeOf(std::string_view inName, uint32_t outValues[2]) const {
    if (hexName(inName, outValues[0])) return 1;
    if (!mTable || inName.empty() || inName.size() > 200) return 0;
    StrHashEntry* theEntry = mTable->find(inName.data(), static_cast<int32_t>(inName.size()));
    if (!theEntry) return 0;
    const uint8_t* theValue = theEntry->value();
    const uint32_t theCount = littleEndian32(theValue);
    const uint32_t theValues = littleEndian32(theValue + 4);
    outValues[0] = theValues & 0xFFFF;
    outValues[1] = theValues >> 16;
    return static_cast<int>(theCount > 2 ? 2 : theCount);
}

int32_t GlyphNameTable::macIndexOf(std::string_view inName) const {
    if (!mTable || inName.empty() || inName.size() > 200) return 0;
    StrHashEntry* theEntry = mTable->find(inName.data(), static_cast<int32_t>(inName.size()));
    if (!theEntry) return 0;
    return static_cast<int32_t>(std::min<uint32_t>(littleEndian32(theEntry->value() + 8), INT32_MAX));
}
