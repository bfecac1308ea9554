// XTextInfo ("Rundoba.XTextInfo"): "Information on the area that drawn text will fill". The type library
// declares the class and its interface, both hidden, and registration writes its keys, but nothing
// creates it: the class has no implementation, only the description of its interface below.
#pragma once

#include "platform/com/DispatchTable.h"

#include <string_view>

// The interface as the type library declares it: three read-only numbers.
struct IXTextInfo : IDispatch {
    static constexpr IID kIID{0xD6EDC624, 0x3D77, 0x482D, {0xB2, 0x2B, 0xEF, 0x87, 0x25, 0x3A, 0xAE, 0x10}};
    virtual HRESULT get_Width(int32_t* outWidth) = 0;
    virtual HRESULT get_Height(int32_t* outHeight) = 0;
    virtual HRESULT get_LineHeight(int32_t* outLineHeight) = 0;

protected:
    ~IXTextInfo() = default;
};

struct XTextInfo {
    static constexpr CLSID kClassId{0x5A84E5BA, 0x4D85, 0x44AF, {0xA2, 0x2F, 0x5E, 0xF0, 0xCE, 0x71, 0x30, 0xDD}};
    static constexpr std::string_view kClassHelp = "Information on the area that drawn text will fill";
    // The interface's rows, for the type library only: no object answers them.
    static const platform::com::DispatchTable& Table();
};
