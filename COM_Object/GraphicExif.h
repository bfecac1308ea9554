// GraphicExif ("MVCOM.GraphicExif"): the Exif metadata of a picture as ExifRec objects, one per record in
// key order, and as whole-set texts. It is the Exif child of a Graphic, which loads it; one made by a
// script has no way to be loaded and stays empty. Its engine is an EExif.
#pragma once

#include "COM_Object/AutomationObject.h"
#include "COM_Object/ExifRec.h"
#include "ESource/EExif.h"
#include "platform/com/ComPtr.h"
#include "platform/com/Dispatch.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct IGraphicExif : IDispatch {
    static constexpr IID kIID{0xA09BC02A, 0xF8DE, 0x4A43, {0x90, 0xAE, 0xA7, 0x20, 0xE3, 0xE4, 0x88, 0xA2}};
    virtual HRESULT get__NewEnum(IUnknown** outEnum) = 0;
    virtual HRESULT get_Item(VARIANT inIndex, IDispatch** outRecord) = 0;
    virtual HRESULT get_Count(int32_t* outCount) = 0;
    virtual HRESULT get_Xml(BSTR* outXml) = 0;
    virtual HRESULT get_Text(BSTR* outText) = 0;

protected:
    ~IGraphicExif() = default;
};

class GraphicExif final : public AutomationObject<GraphicExif, IGraphicExif> {
public:
    static constexpr CLSID kClassId{0xA9A326A5, 0xF2B4, 0x40E7, {0x8E, 0x03, 0x4B, 0x0C, 0x82, 0xE2, 0x0B, 0x51}};
    static constexpr std::string_view kClassHelp = "GraphicExif Class";

    using AutomationObject::AutomationObject;
    static const platform::com::DispatchTable& Table();

    // Releases every ExifRec, reads the block (null empties the set) and makes one ExifRec per record.
    // Records a script still holds keep their values. Throws std::bad_alloc when an object cannot be made.
    void Load(const uint8_t* inData, size_t inLength);

    // An enumerator over the ExifRec objects in order.
    HRESULT get__NewEnum(IUnknown** outEnum) override;
    // A position from 1 ("ExifRec index out of range"), or a record name compared without case
    // ("ExifRec name not found").
    HRESULT get_Item(VARIANT inIndex, IDispatch** outRecord) override;
    HRESULT get_Count(int32_t* outCount) override;
    // The records as RDF/XML, dated now.
    HRESULT get_Xml(BSTR* outXml) override;
    // The engine's text: empty for every picture.
    HRESULT get_Text(BSTR* outText) override;

private:
    EExif mEngine;
    std::vector<platform::com::ComPtr<ExifRec>> mExifList;
};
