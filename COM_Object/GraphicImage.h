// GraphicImage ("Morvellan6.GraphicImage"): "An object that describes an individual image". One image
// (page, frame) of a picture a Graphic examined, read-only; it keeps its values after the Graphic moves
// on. Only a Graphic makes them.
#pragma once

#include "COM_Object/AutomationObject.h"
#include "ESource/EGraphicImage.h"
#include "platform/com/Dispatch.h"

struct IGraphicImage : IDispatch {
    static constexpr IID kIID{0x2AF415A0, 0xC32A, 0x4A6D, {0x9E, 0x49, 0x14, 0x70, 0x53, 0xEB, 0x1F, 0x56}};
    virtual HRESULT get_Depth(BSTR* outDepth) = 0;
    virtual HRESULT get_Resolution(int32_t* outResolution) = 0;
    virtual HRESULT get_ColorSpace(BSTR* outColorSpace) = 0;
    virtual HRESULT get_ColorProfile(VARIANT_BOOL* outProfile) = 0;
    virtual HRESULT get_Rectangle(BSTR* outRectangle) = 0;
    virtual HRESULT get_Width(int32_t* outWidth) = 0;
    virtual HRESULT get_Height(int32_t* outHeight) = 0;
    virtual HRESULT get_Time(double* outTime) = 0;
    virtual HRESULT get_Rotation(int32_t* outRotation) = 0;

protected:
    ~IGraphicImage() = default;
};

class GraphicImage final : public AutomationObject<GraphicImage, IGraphicImage> {
public:
    static constexpr CLSID kClassId{0xF85CAA53, 0x83D0, 0x47A1, {0xBF, 0xE2, 0xC9, 0x17, 0x18, 0xEB, 0x4B, 0xC8}};
    static constexpr std::string_view kClassHelp = "An object that describes an individual image";

    using AutomationObject::AutomationObject;
    static const platform::com::DispatchTable& Table();

    EGraphicImage& Record() { return mRecord; }

    // "millions", "thousands" or the number of colours.
    HRESULT get_Depth(BSTR* outDepth) override;
    // Dots per inch, rounded.
    HRESULT get_Resolution(int32_t* outResolution) override;
    HRESULT get_ColorSpace(BSTR* outColorSpace) override;
    HRESULT get_ColorProfile(VARIANT_BOOL* outProfile) override;
    // "left,top,right,bottom".
    HRESULT get_Rectangle(BSTR* outRectangle) override;
    HRESULT get_Width(int32_t* outWidth) override;
    HRESULT get_Height(int32_t* outHeight) override;
    HRESULT get_Time(double* outTime) override;
    HRESULT get_Rotation(int32_t* outRotation) override;

private:
    HRESULT GetText(const std::string& inText, BSTR* outText);
    template <class T>
    static HRESULT GetValue(T inValue, T* outValue);

    EGraphicImage mRecord;
};
