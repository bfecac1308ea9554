/*
 * Moves bytes between plain buffers and SAFEARRAYs inside VARIANTs, and makes BSTRs from byte
 * text. PtrToVARIANT copies a buffer into a new array. AccessVARIANT finds an array through
 * FollowReferences and ByteArrayOf and locks it; UnaccessVARIANT walks the same path again to
 * unlock it, so the VARIANT must not change in between. A successful AccessVARIANT needs one
 * UnaccessVARIANT, a failed one none.
 */
#include "Utilities/Automation/VariantBytes.h"

#include "Utilities/Errors/Assertions.h"
#include "Utilities/Errors/EventLog.h"
#include "platform/com/BStr.h"
#include "platform/com/HResult.h"
#include "platform/com/SafeArray.h"
#include "platform/com/Utf16.h"
#include "platform/com/Variant.h"

#include <cstring>
#include <mutex>
#include <string>

namespace {

constexpr int kReferenceLevels = 11;

// The characters 0x80..0x9F of Windows-1252; the rest of the page is ISO 8859-1.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// The VARIANT that inVariant refers to through VT_BYREF | VT_VARIANT links; null for a null link.
VARIANT* FollowReferences(VARIANT* inVariant) {
    // The limit ends a chain that refers back to itself. A VARIANT still holding a link after the
    // last step has no VT_ARRAY flag, so AccessVARIANT answers E_INVALIDARG for it.
    for (int theLevel = 0; inVariant && inVariant->vt == (VT_BYREF | VT_VARIANT) && theLevel < kReferenceLevels; ++theLevel)
        inVariant = inVariant->pvarVal;
    return inVariant;
}

// The byte array a VARIANT holds, by value or by reference; null when it holds none.
SAFEARRAY* ByteArrayOf(VARIANT* inVariant) {
    // The mask drops the VT_ARRAY and VT_BYREF flags, leaving the element type; signed bytes are
    // accepted as well as unsigned.
    const VARTYPE theBase = inVariant->vt & VT_TYPEMASK;
    if (!(inVariant->vt & VT_ARRAY) || (theBase != VT_UI1 && theBase != VT_I1)) return nullptr;
    if (!(inVariant->vt & VT_BYREF)) return inVariant->parray;
    if (!inVariant->pparray || !*inVariant->pparray) {
        ReportAssertion(__FILE_NAME__, __LINE__, "(theArrayH) && (*theArrayH)");
        return nullptr;
    }
    return *inVariant->pparray;
}

}  // namespace

HRESULT PtrToVARIANT(const void* inData, size_t inLength, VARIANT* outVariant) {
    if (!outVariant) {
        ReportAssertion(__FILE_NAME__, __LINE__, "inVar");
        return E_POINTER;
    }
    if (!inData && inLength != 0) {
        ReportAssertion(__FILE_NAME__, __LINE__, "(inPtr) || (inLen == 0)");
        return E_POINTER;
    }
    // VariantInit releases nothing, so a value the VARIANT still owned would leak. From here a
    // failure leaves it empty, since vt and parray are set last.
    VariantInit(outVariant);
    // The element count is 32 bits wide, so a longer buffer takes the E_OUTOFMEMORY path instead
    // of being cut short.
    SAFEARRAY* theArray = inLength <= UINT32_MAX ? SafeArrayCreateVector(VT_UI1, 0, static_cast<uint32_t>(inLength)) : nullptr;
    if (!theArray) return E_OUTOFMEMORY;
    void* theBytes = nullptr;
    HRESULT theResult = SafeArrayAccessData(theArray, &theBytes);
    if (FAILED(theResult) || !theBytes) {
        if (SUCCEEDED(theResult)) {
            LogEvent("SafeArrayAccessData in PtrToVARIANT failed without error", EventType::Warning);
            SafeArrayUnaccessData(theArray);
            theResult = E_POINTER;
        }
        SafeArrayDestroy(theArray);
        return theResult;
    }
    // memcpy must not be given a null source, which is allowed here with length 0.
    if (inLength) std::memcpy(theBytes, inData, inLength);
    SafeArrayUnaccessData(theArray);
    outVariant->vt = VT_ARRAY | VT_UI1;
    outVariant->parray = theArray;
    return S_OK;
}

HRESULT AccessVARIANT(VARIANT* inVariant, const uint8_t*& outData, size_t& outLength) {
    outData = nullptr;
    outLength = 0;
    VARIANT* theVariant = FollowReferences(inVariant);
    if (!theVariant) return E_POINTER;
    SAFEARRAY* theArray = ByteArrayOf(theVariant);
    if (!theArray || SafeArrayGetDim(theArray) != 1) return E_INVALIDARG;
    int32_t theLower = 0, theUpper = -1;
    SafeArrayGetLBound(theArray, 1, &theLower);
    SafeArrayGetUBound(theArray, 1, &theUpper);
    void* theBytes = nullptr;
    HRESULT theResult = SafeArrayAccessData(theArray, &theBytes);
    if (FAILED(theResult)) return theResult;
    if (!theBytes) {
        LogEvent("SafeArrayAccessData in AccessVARIANT failed without error", EventType::Warning);
        SafeArrayUnaccessData(theArray);
        return E_POINTER;
    }
    outData = static_cast<const uint8_t*>(theBytes);
    // Bounds are inclusive: 0 to 4 gives 5 bytes and 0 to -1 gives none. The 64-bit arithmetic
    // keeps the difference from overflowing.
    outLength = static_cast<size_t>(int64_t(theUpper) - int64_t(theLower) + 1);
    return S_OK;
}

HRESULT UnaccessVARIANT(VARIANT* inVariant) {
    VARIANT* theVariant = FollowReferences(inVariant);
    if (theVariant) {
        if (SAFEARRAY* theArray = ByteArrayOf(theVariant)) SafeArrayUnaccessData(theArray);
    }
    return S_OK;
}

BSTR MultiByteToBSTR(uint32_t inCodePage, const char* inText, int64_t inLength) {
    if (!inText) return SysAllocStringLen(nullptr, 0);
    const size_t theLength = inLength < 0 ? std::strlen(inText) : static_cast<size_t>(inLength);
    std::u16string theWide;
    switch (inCodePage) {
        case 0:
        case 65001: theWide = platform::com::Utf8ToUtf16(std::string_view(inText, theLength)); break;
        case 1252:
        case 28591:
        case 20127:
            theWide.reserve(theLength);
            for (size_t i = 0; i < theLength; ++i) {
                const auto theByte = static_cast<uint8_t>(inText[i]);
                // One byte outside ASCII gives up the whole text for an empty BSTR.
                if (inCodePage == 20127 && theByte >= 0x80) return SysAllocStringLen(nullptr, 0);
                // Byte 0x80 becomes 0x20AC in page 1252 but 0x0080 in 28591; 0xE9 becomes 0x00E9
                // in both.
                theWide += inCodePage == 1252 && theByte >= 0x80 && theByte < 0xA0 ? kWindows1252High[theByte - 0x80]
                                                                                    : static_cast<char16_t>(theByte);
            }
            break;
        default: return SysAllocStringLen(nullptr, 0);
    }
    return platform::com::AllocBStr(theWide);
}

BSTR BSTROrEmpty(BSTR inText) {
    // Made once, on the first call, even when several threads arrive together.
    static const BSTR theEmpty = SysAllocStringLen(nullptr, 0);
    return inText ? inText : theEmpty;
}
