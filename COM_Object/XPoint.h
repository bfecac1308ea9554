// XPoint ("Morvellan6.XPoint"): a creatable point value, x and y (both 0 when new), read and written
// as numbers or as the point text "x,y" the canvas calls use. No engine object; no property fails.
#pragma once

#include "COM_Object/AutomationObject.h"
#include "Utilities/Geometry/IntRect.h"
#include "platform/com/Dispatch.h"

// The dual interface, in the order of its dispatch ids (each property's read before its write).
struct IXPoint : IDispatch {
    static constexpr IID kIID{0xE34B1D97, 0x0D93, 0x4ED9, {0x90, 0x8A, 0x58, 0xDA, 0xE0, 0xFE, 0x9A, 0xCD}};
    virtual HRESULT get_String(BSTR* outText) = 0;
    virtual HRESULT put_String(BSTR inText) = 0;
    virtual HRESULT get_x(int32_t* outX) = 0;
    virtual HRESULT put_x(int32_t inX) = 0;
    virtual HRESULT get_y(int32_t* outY) = 0;
    virtual HRESULT put_y(int32_t inY) = 0;

protected:
    ~IXPoint() = default;
};

class XPoint final : public AutomationObject<XPoint, IXPoint> {
public:
    static constexpr CLSID kClassId{0xC8A033DD, 0x9985, 0x481E, {0x9C, 0x66, 0x5C, 0x8A, 0xA0, 0xF0, 0xD8, 0x90}};
    static constexpr std::string_view kClassHelp = "An object that describes the location of a point on an image";

    using AutomationObject::AutomationObject;
    static const platform::com::DispatchTable& Table();

    // The text: "%ld,%ld" of x and y. Written: two integers set x and y; any other text sets both to 0.
    HRESULT get_String(BSTR* outText) override;
    HRESULT put_String(BSTR inText) override;
    HRESULT get_x(int32_t* outX) override;
    HRESULT put_x(int32_t inX) override;
    HRESULT get_y(int32_t* outY) override;
    HRESULT put_y(int32_t inY) override;

private:
    IntPoint mPoint;
};
