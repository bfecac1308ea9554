/*
 * Holds one Exif record by value and hands out its parts to automation clients. SetRecord
 * overwrites all four fields, and the getters then read only those copies. The three text
 * properties pass through GetText, which turns Windows-1252 bytes into a BSTR, while Tag and Data
 * are returned directly.
 */
#include "COM_Object/ExifRec.h"

#include "Utilities/Automation/VariantBytes.h"
#include "platform/com/TypeInfo.h"

using platform::com::DispatchMember;
using platform::com::DispatchMembers;
using platform::com::DispatchTable;

namespace {

constexpr uint32_t kWindows1252 = 1252;

}  // namespace

const DispatchTable& ExifRec::Table() {
    using M = DispatchMembers<ExifRec>;
    // Id 0 is DISPID_VALUE, so Text is what a script gets when it uses the object without naming a
    // member.
    static constexpr DispatchMember kMembers[] = {
        M::PropertyGet<&ExifRec::get_Text>(u"Text", 0).Help("Exif record as string"),
        M::PropertyGet<&ExifRec::get_Tag>(u"Tag", 1).Help("Record Tag"),
        M::PropertyGet<&ExifRec::get_Name>(u"Name", 2).Help("Record Name"),
        M::PropertyGet<&ExifRec::get_Value>(u"Value", 3).Help("Record Value"),
        M::PropertyGet<&ExifRec::get_Data>(u"Data", 4).Help("Record value as data"),
    };
    static constexpr DispatchTable kTable{IExifRec::kIID, kMembers, TYPEFLAG_FNONEXTENSIBLE};
    return kTable;
}

void ExifRec::SetRecord(const ExifRecord& inRecord) {
    mTag = inRecord.tag;
    mName = inRecord.name;
    mValue = inRecord.value;
    // With a null data pointer the length counts as 0, so the bytes of an earlier record are
    // dropped rather than kept.
    mData.assign(inRecord.data, inRecord.data + (inRecord.data ? inRecord.length : 0));
}

HRESULT ExifRec::GetText(const std::string& inText, BSTR* outText) {
    MV_SE_TRANSLATOR();
    if (!outText) return E_POINTER;
    return CallValue([&] {
        *outText = MultiByteToBSTR(kWindows1252, inText.data(), int64_t(inText.size()));
        return *outText ? S_OK : E_OUTOFMEMORY;
    });
}

// Name "Orientation" with value "1" gives "Orientation:1"; the colon is there even when both parts
// are empty.
HRESULT ExifRec::get_Text(BSTR* outText) { return GetText(mName + ":" + mValue, outText); }

HRESULT ExifRec::get_Tag(int32_t* outTag) {
    MV_SE_TRANSLATOR();
    if (!outTag) return E_POINTER;
    *outTag = mTag;
    return S_OK;
}

HRESULT ExifRec::get_Name(BSTR* outName) { return GetText(mName, outName); }

HRESULT ExifRec::get_Value(BSTR* outValue) { return GetText(mValue, outValue); }

HRESULT ExifRec::get_Data(VARIANT* outData) {
    MV_SE_TRANSLATOR();
    if (!outData) return E_POINTER;
    // Sets VT_EMPTY without looking at what the caller's VARIANT held before.
    VariantInit(outData);
    if (!mData.empty()) PtrToVARIANT(mData.data(), mData.size(), outData);  // a failure leaves it empty
    return S_OK;
}
