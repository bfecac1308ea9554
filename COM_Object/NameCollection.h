// NameCollection<Self, Interface>: the read-only collections of names that Gestalt builds (Fonts,
// Exporters), each giving the help texts of its Item and Count (kItemHelp, kCountHelp). Filled once by
// their maker, then only read: Count, Item (from 1) and _NewEnum over copies of the names. Item answers
// E_INVALIDARG below 1 and E_FAIL beyond the last name, without error information. Scripts cannot
// create them.
#pragma once

#include "COM_Object/AutomationObject.h"
#include "COM_Object/CollectionSupport.h"
#include "platform/com/BStr.h"
#include "platform/com/Utf16.h"
#include "platform/com/Variant.h"

#include <new>
#include <string_view>
#include <vector>

template <class Self, class Interface>
class NameCollection : public AutomationObject<Self, Interface> {
public:
    using AutomationObject<Self, Interface>::AutomationObject;

    static const platform::com::DispatchTable& Table() {
        using M = platform::com::DispatchMembers<Self>;
        static constexpr platform::com::DispatchMember kMembers[] = {
            M::template PropertyGet<&NameCollection::get__NewEnum>(u"_NewEnum", DISPID_NEWENUM)
                .Help("internal property _NewEnum"),
            M::template PropertyGet<&NameCollection::get_Item>(u"Item", 0).Help(Self::kItemHelp),
            M::template PropertyGet<&NameCollection::get_Count>(u"Count", 1).Help(Self::kCountHelp),
        };
        static constexpr platform::com::DispatchTable kTable{Interface::kIID, kMembers};
        return kTable;
    }

    // Appends one name (UTF-8). Throws std::bad_alloc when it cannot.
    void AddName(std::string_view inName) {
        const std::u16string theName = platform::com::Utf8ToUtf16(inName);
        VARIANT theValue;
        VariantInit(&theValue);
        theValue.vt = VT_BSTR;
        theValue.bstrVal = SysAllocStringLen(theName.data(), uint32_t(theName.size()));
        if (!theValue.bstrVal) throw std::bad_alloc();
        mNames.push_back(theValue);
    }

    HRESULT get__NewEnum(IUnknown** outEnum) override {
        MV_SE_TRANSLATOR();
        return NewValueEnumerator(mNames, outEnum);
    }
    HRESULT get_Item(int32_t inIndex, VARIANT* outName) override {
        MV_SE_TRANSLATOR();
        if (!outName) return E_POINTER;
        VariantInit(outName);
        if (inIndex < 1) return E_INVALIDARG;
        if (size_t(inIndex) > mNames.size()) return E_FAIL;
        return VariantCopy(outName, &mNames[size_t(inIndex) - 1]);
    }
    HRESULT get_Count(int32_t* outCount) override {
        MV_SE_TRANSLATOR();
        if (!outCount) return E_POINTER;
        *outCount = int32_t(mNames.size());
        return S_OK;
    }

protected:
    ~NameCollection() override {
        for (VARIANT& theName : mNames) VariantClear(&theName);
    }

private:
    std::vector<VARIANT> mNames;
};

