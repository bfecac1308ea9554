// IPTCItem ("Morvellan6.IPTCItem"): "An item from the IPTC-NAA Information Interchange Model Version 4".
// One dataset of a GraphicIPTC: record, dataset, name and value. Only a GraphicIPTC makes them; its value
// changes only through Text. No engine object beyond its EIPTCItem record.
#pragma once

#include "COM_Object/AutomationObject.h"
#include "ESource/EIPTCItem.h"
#include "platform/com/Dispatch.h"

struct IIPTCItem : IDispatch {
    static constexpr IID kIID{0x3797169B, 0x7997, 0x444B, {0xB0, 0xD0, 0x15, 0x79, 0xE9, 0x92, 0xD0, 0x23}};
    virtual HRESULT get_Text(BSTR* outText) = 0;
    virtual HRESULT put_Text(BSTR inText) = 0;
    virtual HRESULT get_DataSet(int32_t* outDataSet) = 0;
    virtual HRESULT get_Record(int32_t* outRecord) = 0;
    virtual HRESULT get_Name(BSTR* outName) = 0;
    virtual HRESULT get_Data(VARIANT* outData) = 0;

protected:
    ~IIPTCItem() = default;
};

class IPTCItem final : public AutomationObject<IPTCItem, IIPTCItem> {
public:
    static constexpr CLSID kClassId{0xBAC5351D, 0x0417, 0x4F69, {0xBB, 0x21, 0x85, 0x90, 0x5E, 0xC7, 0x76, 0x2C}};
    static constexpr std::string_view kClassHelp = "An item from the IPTC-NAA Information Interchange Model Version 4";

    using AutomationObject::AutomationObject;
    static const platform::com::DispatchTable& Table();

    EIPTCItem& Item() { return mItem; }
    const EIPTCItem& Item() const { return mItem; }

    // The value up to its first NUL, as text; written: the text's bytes become the value.
    HRESULT get_Text(BSTR* outText) override;
    HRESULT put_Text(BSTR inText) override;
    HRESULT get_DataSet(int32_t* outDataSet) override;
    HRESULT get_Record(int32_t* outRecord) override;
    HRESULT get_Name(BSTR* outName) override;
    // The value bytes as a byte array; VT_EMPTY when there are none.
    HRESULT get_Data(VARIANT* outData) override;

private:
    EIPTCItem mItem;
};
