// IDispatchInfo: what a script host needs to know about a dispatch member beyond its id, so that it can
// tell a property (read on access) from a method (called) and from a property with arguments (called
// like a method). Every object built on the dispatch tables answers it.
#pragma once

#include "platform/com/Unknown.h"

namespace platform::com {

struct DispatchMemberInfo {
    uint16_t kinds = 0;         // the DISPATCH_METHOD / _PROPERTYGET / _PROPERTYPUT bits the member answers
    uint8_t methodArgs = 0;     // arguments of the method
    uint8_t methodRequired = 0; // of which the first methodRequired must be given
    uint8_t getArgs = 0;        // arguments of the property read (0 for a plain property)
    uint8_t getRequired = 0;
    uint8_t putArgs = 0;        // arguments of the property write, the new value included
};

struct IDispatchInfo : IUnknown {
    static constexpr IID kIID{0xDD3FDF43, 0xE884, 0x4F66, {0x95, 0x14, 0x06, 0x0E, 0x93, 0xF2, 0xD0, 0x78}};
    // DISP_E_MEMBERNOTFOUND for an id the object does not have.
    virtual HRESULT GetMemberInfo(DISPID inMember, DispatchMemberInfo* outInfo) = 0;

protected:
    ~IDispatchInfo() = default;
};

}  // namespace platform::com
