// IEnumVARIANT, the enumerator behind a collection's _NewEnum (DISPID_NEWENUM), and a ready enumerator
// over copies of a collection's elements.
#pragma once

#include "platform/com/Unknown.h"
#include "platform/com/Variant.h"

#include <span>

struct IEnumVARIANT : IUnknown {
    static constexpr IID kIID{0x00020404, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

    // Copies up to inCount next elements into outItems (which it initialises): S_OK when it gave
    // inCount, S_FALSE when fewer remained. outFetched may be null only when inCount is 1.
    virtual HRESULT Next(ULONG inCount, VARIANT* outItems, ULONG* outFetched) = 0;
    // S_FALSE when fewer than inCount elements remained.
    virtual HRESULT Skip(ULONG inCount) = 0;
    virtual HRESULT Reset() = 0;
    // A new enumerator at the same position.
    virtual HRESULT Clone(IEnumVARIANT** outEnum) = 0;

protected:
    ~IEnumVARIANT() = default;
};

inline constexpr IID IID_IEnumVARIANT = IEnumVARIANT::kIID;

namespace platform::com {

// An enumerator over copies of inItems, taken now (so later changes to the collection do not show);
// clones share the copies. E_OUTOFMEMORY when they cannot be made.
HRESULT CreateVariantEnumerator(std::span<const VARIANT> inItems, IEnumVARIANT** outEnum);

}  // namespace platform::com
