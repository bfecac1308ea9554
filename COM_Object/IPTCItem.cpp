/*
 * Exposes one EIPTCItem record as automation properties. The dispatch table ties names and DISPIDs
 * to the accessors below, and each getter checks its out-pointer before it reads mItem. Work on
 * text runs inside CallValue, while the numbers are copied straight out. put_Text is the one
 * accessor that alters the record, so later reads of Text or Data work from what it stored.
 */
#include "COM_Object/IPTCItem.h"

#include "Utilities/Automation/VariantBytes.h"

using platform::com::DispatchMember;
using platform::com::DispatchMembers;
using platform::com::DispatchTable;

const DispatchTable& IPTCItem::Table() {
    using M = DispatchMembers<IPTCItem>;
    // DISPID 0 is DISPID_VALUE, which makes Text the default member: a script can read or assign
    // the item itself without naming the property.
    static constexpr DispatchMember kMembers[] = {
        M::Property<&IPTCItem::get_Text, &IPTCItem::put_Text>(u"Text", 0).Help("Item value as string"),
        M::PropertyGet<&IPTCItem::get_DataSet>(u"DataSet", 1).Help("DataSet Number"),
        M::PropertyGet<&IPTCItem::get_Record>(u"Record", 2).Help("Record Number"),
        M::PropertyGet<&IPTCItem::get_Name>(u"Name", 3).Help("Record Name"),
        M::PropertyGet<&IPTCItem::get_Data>(u"Data", 4).Help("Record value as data"),
    };
    static constexpr DispatchTable kTable{IIPTCItem::kIID, kMembers};
    return kTable;
}

HRESULT IPTCItem::get_Text(BSTR* outText) {
    MV_SE_TRANSLATOR();
    if (!outText) return E_POINTER;
    return CallValue([&] {
        *outText = NewResultText(mItem.GetText());
        return S_OK;
    });
}

HRESULT IPTCItem::put_Text(BSTR inText) {
    MV_SE_TRANSLATOR();
    return CallValue([&] {
        mItem.SetText(TextOf(inText));
        return S_OK;
    });
}

HRESULT IPTCItem::get_DataSet(int32_t* outDataSet) {
    MV_SE_TRANSLATOR();
    if (!outDataSet) return E_POINTER;
    *outDataSet = mItem.GetDataSet();
    return S_OK;
}

HRESULT IPTCItem::get_Record(int32_t* outRecord) {
    MV_SE_TRANSLATOR();
    if (!outRecord) return E_POINTER;
    *outRecord = mItem.GetRecord();
    return S_OK;
}

HRESULT IPTCItem::get_Name(BSTR* outName) {
    MV_SE_TRANSLATOR();
    if (!outName) return E_POINTER;
    return CallValue([&] {
        *outName = NewResultText(mItem.GetName());
        return S_OK;
    });
}

HRESULT IPTCItem::get_Data(VARIANT* outData) {
    MV_SE_TRANSLATOR();
    if (!outData) return E_POINTER;
    // Puts the result into the VT_EMPTY state first, so an item of length zero answers S_OK with a
    // valid empty variant instead of the caller's uninitialised memory.
    VariantInit(outData);
    if (mItem.GetLength()) PtrToVARIANT(mItem.GetData(), mItem.GetLength(), outData);  // a failure leaves it empty
    return S_OK;
}
