// ExifRec ("MVCOM.ExifRec"): "An item of Exif information". One Exif record: its tag, name, value text
// and raw value bytes, copied in, so it stays valid after its GraphicExif is reloaded or gone. Made by
// GraphicExif for each record; one made by a script holds no record (empty texts, tag 0, no data).
// Refuses aggregation. No engine object.
#pragma once

#include "COM_Object/AutomationObject.h"
#include "Graphics/Metadata/ExifRecord.h"
#include "platform/com/Dispatch.h"

#include <string>
#include <vector>

struct IExifRec : IDispatch {
    static constexpr IID kIID{0xF8625DB4, 0xFEAA, 0x4879, {0x88, 0x08, 0xEC, 0x84, 0xD1, 0x0F, 0xBA, 0x2D}};
    virtual HRESULT get_Text(BSTR* outText) = 0;
    virtual HRESULT get_Tag(int32_t* outTag) = 0;
    virtual HRESULT get_Name(BSTR* outName) = 0;
    virtual HRESULT get_Value(BSTR* outValue) = 0;
    virtual HRESULT get_Data(VARIANT* outData) = 0;

protected:
    ~IExifRec() = default;
};

class ExifRec final : public AutomationObject<ExifRec, IExifRec> {
public:
    static constexpr CLSID kClassId{0x2B1694AA, 0xFD60, 0x44C9, {0x92, 0x15, 0xCE, 0x12, 0x0E, 0x76, 0x38, 0x28}};
    static constexpr std::string_view kClassHelp = "An item of Exif information";

    using AutomationObject::AutomationObject;
    static const platform::com::DispatchTable& Table();

    // Takes a copy of the record and its data bytes.
    void SetRecord(const ExifRecord& inRecord);

    // Name, ":" and value text.
    HRESULT get_Text(BSTR* outText) override;
    HRESULT get_Tag(int32_t* outTag) override;
    HRESULT get_Name(BSTR* outName) override;
    // The value text (Windows-1252 bytes, as the Exif tables write them).
    HRESULT get_Value(BSTR* outValue) override;
    // The raw value bytes as a byte array in the block's byte order; VT_EMPTY without data.
    HRESULT get_Data(VARIANT* outData) override;

private:
    HRESULT GetText(const std::string& inText, BSTR* outText);

    uint16_t mTag = 0;
    std::string mName;
    std::string mValue;
    std::vector<uint8_t> mData;
};
