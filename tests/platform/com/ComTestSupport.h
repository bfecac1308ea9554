// Small helpers for the automation tests: VARIANTs made in one expression and described as text.
#pragma once

#include "platform/com/BStr.h"
#include "platform/com/Unknown.h"
#include "platform/com/Variant.h"

#include <string>
#include <string_view>

namespace comtest {

VARIANT MakeI4(int32_t inValue);
VARIANT MakeR8(double inValue);
VARIANT MakeBool(bool inValue);
VARIANT MakeText(std::u16string_view inText);  // owns a new BSTR
VARIANT MakeOfType(VARTYPE inType);            // a zero/empty value of that type

// An object that only counts its references (it lives on the stack; Release never deletes).
class CountedObject final : public IUnknown {
public:
    HRESULT QueryInterface(REFIID inInterface, void** outObject) override {
        if (inInterface != IID_IUnknown) {
            *outObject = nullptr;
            return E_NOINTERFACE;
        }
        *outObject = this;
        ++mRefs;
        return S_OK;
    }
    ULONG AddRef() override { return static_cast<ULONG>(++mRefs); }
    ULONG Release() override { return static_cast<ULONG>(--mRefs); }
    int refs() const { return mRefs; }

private:
    int mRefs = 1;
};

// "I4:5", "R8:2.5", "BSTR:abc", "BOOL:-1", "EMPTY", "NULL", "UI1:255", "ERROR:0x80020004", ...
std::string Describe(const VARIANT& inValue);

}  // namespace comtest
