// Graphic ("Morvellan6.Graphic"): "An object that describes the contents of a graphical file or data".
// A script sets the options, then SetFile or SetData; the information search names the format and
// measures each image, which become GraphicImage objects, and the picture's IPTC and Exif blocks fill
// the Graphic's own GraphicIPTC and GraphicExif children (the same two objects for the Graphic's whole
// life, refilled by every SetFile, SetData and Clear). A picture that nothing recognises leaves the
// Graphic empty without an error. Its engine is an EGraphic.
#pragma once

#include "COM_Object/AutomationObject.h"
#include "COM_Object/GraphicExif.h"
#include "COM_Object/GraphicIPTC.h"
#include "COM_Object/GraphicImage.h"
#include "ESource/EGraphic.h"
#include "platform/com/ComPtr.h"
#include "platform/com/Dispatch.h"

#include <vector>

class GraphicInfo;

struct IGraphic : IDispatch {
    static constexpr IID kIID{0xADBB55E9, 0x88C3, 0x4B08, {0xB8, 0xF3, 0x98, 0x65, 0xED, 0xE5, 0xB1, 0x2F}};
    virtual HRESULT get__NewEnum(IUnknown** outEnum) = 0;
    virtual HRESULT get_Item(int32_t inNumber, IDispatch** outImage) = 0;
    virtual HRESULT get_Count(int32_t* outCount) = 0;
    virtual HRESULT get_Format(BSTR* outFormat) = 0;
    virtual HRESULT get_Drawable(VARIANT_BOOL* outDrawable) = 0;
    virtual HRESULT get_ReadImages(VARIANT_BOOL* outOn) = 0;
    virtual HRESULT put_ReadImages(VARIANT_BOOL inOn) = 0;
    virtual HRESULT get_ReadIPTC(VARIANT_BOOL* outOn) = 0;
    virtual HRESULT put_ReadIPTC(VARIANT_BOOL inOn) = 0;
    virtual HRESULT get_ReadExif(VARIANT_BOOL* outOn) = 0;
    virtual HRESULT put_ReadExif(VARIANT_BOOL inOn) = 0;
    virtual HRESULT get_IPTC(IDispatch** outIPTC) = 0;
    virtual HRESULT get_Exif(IDispatch** outExif) = 0;
    virtual HRESULT get_AutoRotate(VARIANT_BOOL* outOn) = 0;
    virtual HRESULT put_AutoRotate(VARIANT_BOOL inOn) = 0;
    virtual HRESULT SetFile(BSTR inPath) = 0;
    virtual HRESULT SetData(VARIANT inData, BSTR inType) = 0;
    virtual HRESULT Clear() = 0;

protected:
    ~IGraphic() = default;
};

class Graphic final : public AutomationObject<Graphic, IGraphic> {
public:
    static constexpr CLSID kClassId{0x1B45F035, 0x10AD, 0x4172, {0x89, 0x62, 0x4B, 0x5E, 0x07, 0x4E, 0x56, 0xA6}};
    static constexpr std::string_view kClassHelp = "An object that describes the contents of a graphical file or data";

    // Makes the IPTC and Exif children; throws std::bad_alloc when they cannot be made.
    explicit Graphic(platform::com::ComModule* inModule, IUnknown* inOuter = nullptr);
    static const platform::com::DispatchTable& Table();

    // An enumerator over the image objects in order.
    HRESULT get__NewEnum(IUnknown** outEnum) override;
    // Image inNumber, from 1; "Image index out of range" otherwise.
    HRESULT get_Item(int32_t inNumber, IDispatch** outImage) override;
    HRESULT get_Count(int32_t* outCount) override;
    HRESULT get_Format(BSTR* outFormat) override;
    // True when there is at least one image.
    HRESULT get_Drawable(VARIANT_BOOL* outDrawable) override;
    HRESULT get_ReadImages(VARIANT_BOOL* outOn) override;
    HRESULT put_ReadImages(VARIANT_BOOL inOn) override;
    HRESULT get_ReadIPTC(VARIANT_BOOL* outOn) override;
    HRESULT put_ReadIPTC(VARIANT_BOOL inOn) override;
    HRESULT get_ReadExif(VARIANT_BOOL* outOn) override;
    HRESULT put_ReadExif(VARIANT_BOOL inOn) override;
    HRESULT get_IPTC(IDispatch** outIPTC) override;
    HRESULT get_Exif(IDispatch** outExif) override;
    HRESULT get_AutoRotate(VARIANT_BOOL* outOn) override;
    HRESULT put_AutoRotate(VARIANT_BOOL inOn) override;
    HRESULT SetFile(BSTR inPath) override;
    // "Unable to access data" when the VARIANT holds no byte array; the Graphic is then empty.
    HRESULT SetData(VARIANT inData, BSTR inType) override;
    HRESULT Clear() override;

protected:
    ~Graphic() override;

private:
    void Reset();
    void SetInfo(GraphicInfo& inInfo);
    static HRESULT GetOption(int32_t inOption, VARIANT_BOOL* outOn);

    EGraphic mEngine;
    std::vector<platform::com::ComPtr<GraphicImage>> mGIList;
    platform::com::ComPtr<GraphicIPTC> mIPTC;
    platform::com::ComPtr<GraphicExif> mExif;
};
