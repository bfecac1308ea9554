// XRect ("Morvellan6.XRect"): a creatable rectangle value, four independent edges (all 0 when new;
// nothing keeps left below right or top below bottom), read and written as numbers, as the rectangle
// text "left,top,right,bottom" or as its two corner points. No engine object.
#pragma once

#include "COM_Object/AutomationObject.h"
#include "Utilities/Geometry/IntRect.h"
#include "platform/com/Dispatch.h"

// The dual interface, in the order of its dispatch ids (each property's read before its write).
struct IXRect : IDispatch {
    static constexpr IID kIID{0xB32AA12D, 0x4420, 0x4377, {0xA1, 0xEE, 0xEB, 0xCD, 0xEE, 0x3F, 0x10, 0x51}};
    virtual HRESULT get_String(BSTR* outText) = 0;
    virtual HRESULT put_String(BSTR inText) = 0;
    virtual HRESULT get_Right(int32_t* outRight) = 0;
    virtual HRESULT put_Right(int32_t inRight) = 0;
    virtual HRESULT get_Top(int32_t* outTop) = 0;
    virtual HRESULT put_Top(int32_t inTop) = 0;
    virtual HRESULT get_Left(int32_t* outLeft) = 0;
    virtual HRESULT put_Left(int32_t inLeft) = 0;
    virtual HRESULT get_Bottom(int32_t* outBottom) = 0;
    virtual HRESULT put_Bottom(int32_t inBottom) = 0;
    virtual HRESULT get_TopLeft(BSTR* outPoint) = 0;
    virtual HRESULT put_TopLeft(BSTR inPoint) = 0;
    virtual HRESULT get_BottomRight(BSTR* outPoint) = 0;
    virtual HRESULT put_BottomRight(BSTR inPoint) = 0;
    virtual HRESULT get_Width(int32_t* outWidth) = 0;
    virtual HRESULT get_Height(int32_t* outHeight) = 0;

protected:
    ~IXRect() = default;
};

class XRect final : public AutomationObject<XRect, IXRect> {
public:
    static constexpr CLSID kClassId{0x83F8AB3A, 0xFE26, 0x4B61, {0x97, 0xAD, 0xB3, 0x78, 0x04, 0xC0, 0x0F, 0xF2}};
    static constexpr std::string_view kClassHelp = "An object that describes a rectangular area on an image";

    using AutomationObject::AutomationObject;
    static const platform::com::DispatchTable& Table();

    // The text: "%ld,%ld,%ld,%ld" of left, top, right, bottom. Written: four integers set the edges; any
    // other text sets all four to 0.
    HRESULT get_String(BSTR* outText) override;
    HRESULT put_String(BSTR inText) override;
    HRESULT get_Right(int32_t* outRight) override;
    HRESULT put_Right(int32_t inRight) override;
    HRESULT get_Top(int32_t* outTop) override;
    HRESULT put_Top(int32_t inTop) override;
    HRESULT get_Left(int32_t* outLeft) override;
    HRESULT put_Left(int32_t inLeft) override;
    HRESULT get_Bottom(int32_t* outBottom) override;
    HRESULT put_Bottom(int32_t inBottom) override;
    // The corners as point texts "%ld,%ld"; a point text that cannot be read sets the corner to 0,0.
    HRESULT get_TopLeft(BSTR* outPoint) override;
    HRESULT put_TopLeft(BSTR inPoint) override;
    HRESULT get_BottomRight(BSTR* outPoint) override;
    HRESULT put_BottomRight(BSTR inPoint) override;
    // right - left and bottom - top; negative when the edges cross. A difference beyond the 32-bit range
    // fails ("Unable to get property") rather than wrap.
    HRESULT get_Width(int32_t* outWidth) override;
    HRESULT get_Height(int32_t* outHeight) override;

private:
    HRESULT GetEdge(int32_t inEdge, int32_t* outEdge);
    HRESULT GetCorner(int32_t inX, int32_t inY, BSTR* outPoint);
    HRESULT SetCorner(BSTR inPoint, int32_t& outX, int32_t& outY);
    HRESULT GetExtent(const char* inLabel, int64_t inExtent, int32_t* outExtent);

    IntRect mRect;
};
