// IUnknown, the root of every automation interface. Interfaces are pure-virtual structs whose virtual
// functions sit in the order of their slots; they have no virtual destructor (it would take a slot), and
// their destructors are protected so that nothing deletes an object through an interface: the object's
// own Release does. Each interface carries its identifier as kIID.
#pragma once

#include "platform/com/Guid.h"
#include "platform/com/HResult.h"

struct IUnknown {
    static constexpr IID kIID{0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

    // Hands out another interface of the same object (one reference taken), or E_NOINTERFACE with
    // *outObject null. Asking for IUnknown always answers the same pointer (the object's identity).
    virtual HRESULT QueryInterface(REFIID inInterface, void** outObject) = 0;
    virtual ULONG AddRef() = 0;
    // Drops one reference; the object destroys itself with the last. The answer is informative only.
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};

inline constexpr IID IID_IUnknown = IUnknown::kIID;
