/*
 * Allocates, frees and measures strings that carry their byte length in four bytes just before the
 * text. Allocations all go through AllocateBytes, which returns a pointer to the text, so freeing
 * and measuring step back over the prefix to reach the block. Lengths come from that prefix and
 * not from a search for a NUL, so a text may hold NULs.
 */
#include "platform/com/BStr.h"

#include "platform/com/Utf16.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t kPrefixBytes = sizeof(uint32_t);

// A block of prefix + inBytes + a NUL unit (two bytes, so an odd byte length still ends in a NUL unit
// when read as text); the text is filled from inSource when given, else zeroed.
BSTR AllocateBytes(const void* inSource, uint64_t inBytes) {
    // The count is 64 bits wide so that doubling a unit count cannot wrap: 0x80000000 units arrive
    // here as 0x100000000 bytes, not 0.
    if (inBytes > kMaxBStrBytes) return nullptr;
    auto* theBlock = static_cast<uint8_t*>(std::malloc(kPrefixBytes + inBytes + sizeof(OLECHAR)));
    if (!theBlock) return nullptr;
    const auto theLength = static_cast<uint32_t>(inBytes);
    std::memcpy(theBlock, &theLength, kPrefixBytes);
    uint8_t* theText = theBlock + kPrefixBytes;
    if (inSource) std::memcpy(theText, inSource, inBytes);
    else std::memset(theText, 0, inBytes);
    theText[inBytes] = 0;
    theText[inBytes + 1] = 0;
    return reinterpret_cast<BSTR>(theText);
}

size_t TextLength(const OLECHAR* inText) {
    size_t theLength = 0;
    while (inText[theLength]) ++theLength;
    return theLength;
}

}  // namespace

BSTR SysAllocString(const OLECHAR* inText) {
    if (!inText) return nullptr;
    return AllocateBytes(inText, uint64_t{TextLength(inText)} * sizeof(OLECHAR));
}

BSTR SysAllocStringLen(const OLECHAR* inText, uint32_t inLength) {
    return AllocateBytes(inText, uint64_t{inLength} * sizeof(OLECHAR));
}

BSTR SysAllocStringByteLen(const char* inBytes, uint32_t inLength) { return AllocateBytes(inBytes, inLength); }

int SysReAllocString(BSTR* ioText, const OLECHAR* inText) {
    if (!ioText) return 0;
    // The new text is made before the old one is freed, so a failed allocation leaves *ioText as
    // it was and inText may point into the old string. A null inText succeeds and stores null.
    BSTR theNew = inText ? SysAllocString(inText) : nullptr;
    if (inText && !theNew) return 0;
    SysFreeString(*ioText);
    *ioText = theNew;
    return 1;
}

int SysReAllocStringLen(BSTR* ioText, const OLECHAR* inText, uint32_t inLength) {
    if (!ioText) return 0;
    // Unlike SysReAllocString, a null inText here gives a zeroed string of inLength units.
    BSTR theNew = SysAllocStringLen(inText, inLength);
    if (!theNew) return 0;
    SysFreeString(*ioText);
    *ioText = theNew;
    return 1;
}

void SysFreeString(BSTR inText) {
    if (inText) std::free(reinterpret_cast<uint8_t*>(inText) - kPrefixBytes);
}

uint32_t SysStringByteLen(BSTR inText) {
    if (!inText) return 0;
    uint32_t theLength;
    std::memcpy(&theLength, reinterpret_cast<const uint8_t*>(inText) - kPrefixBytes, kPrefixBytes);
    return theLength;
}

// An odd byte length rounds down: 5 bytes count as 2 units.
uint32_t SysStringLen(BSTR inText) { return SysStringByteLen(inText) / sizeof(OLECHAR); }

namespace platform::com {

std::string BStrToUtf8(BSTR inText) { return Utf16ToUtf8(BStrView(inText)); }

BSTR AllocBStr(std::u16string_view inText) {
    // Tested before the cast to 32 bits, which could cut a huge size down to a small one.
    if (inText.size() > kMaxBStrBytes / sizeof(OLECHAR)) return nullptr;
    return SysAllocStringLen(inText.data(), static_cast<uint32_t>(inText.size()));
}

BSTR AllocBStrUtf8(std::string_view inText) { return AllocBStr(Utf8ToUtf16(inText)); }

}  // namespace platform::com
