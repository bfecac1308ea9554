// GUIDs: the 128-bit identifiers of classes (CLSID) and interfaces (IID), with their registry text form
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (upper-case hexadecimal, as the registry keys are named).
#pragma once

#include "platform/com/HResult.h"

#include <optional>
#include <string>
#include <string_view>

struct GUID {
    uint32_t Data1 = 0;
    uint16_t Data2 = 0;
    uint16_t Data3 = 0;
    uint8_t Data4[8] = {};

    friend bool operator==(const GUID&, const GUID&) = default;
};

using IID = GUID;
using CLSID = GUID;
using REFIID = const IID&;
using REFCLSID = const CLSID&;
using REFGUID = const GUID&;

inline constexpr GUID GUID_NULL{};
inline constexpr IID IID_NULL{};

inline bool IsEqualGUID(REFGUID inA, REFGUID inB) { return inA == inB; }

namespace platform::com {

// The braced text of a GUID, 38 characters.
std::string GuidToString(REFGUID inGuid);
std::u16string GuidToString16(REFGUID inGuid);

// Parses the braced text (either case of hexadecimal, nothing before or after); nullopt when malformed.
std::optional<GUID> GuidFromString(std::string_view inText);
std::optional<GUID> GuidFromString(std::u16string_view inText);

}  // namespace platform::com

// The braced text into a caller's buffer of at least 39 units; answers the units written with the
// terminating NUL, or 0 when the buffer is too small.
int StringFromGUID2(REFGUID inGuid, LPOLESTR outText, int inCapacity);
// The braced text to a GUID: S_OK, CO_E_CLASSSTRING when malformed, E_INVALIDARG for a null argument.
HRESULT CLSIDFromString(LPCOLESTR inText, CLSID* outClass);
HRESULT IIDFromString(LPCOLESTR inText, IID* outInterface);
