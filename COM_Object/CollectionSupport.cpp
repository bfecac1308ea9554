/*
 * Builds the enumerators behind _NewEnum and sorts an Item argument into position or name.
 * NewObjectEnumerator only wraps its pointers as VARIANTs and passes them to NewValueEnumerator,
 * which does the null check and the creation for both. ReadItemKey stands apart and tries the
 * number first, the text second.
 */
#include "COM_Object/CollectionSupport.h"

#include "platform/com/BStr.h"
#include "platform/com/EnumVariant.h"

#include <vector>

HRESULT NewValueEnumerator(std::span<const VARIANT> inValues, IUnknown** outEnum) {
    if (!outEnum) return E_POINTER;
    *outEnum = nullptr;
    IEnumVARIANT* theEnum = nullptr;
    const HRESULT theResult = platform::com::CreateVariantEnumerator(inValues, &theEnum);
    if (FAILED(theResult)) return theResult;
    *outEnum = theEnum;
    return S_OK;
}

HRESULT NewObjectEnumerator(std::span<IDispatch* const> inObjects, IUnknown** outEnum) {
    // Not cleared afterwards: VariantClear would release references that this function never took.
    std::vector<VARIANT> theValues(inObjects.size());
    for (size_t i = 0; i < inObjects.size(); ++i) {
        VariantInit(&theValues[i]);
        theValues[i].vt = VT_DISPATCH;
        theValues[i].pdispVal = inObjects[i];  // borrowed: the enumerator copies (and references) them
    }
    return NewValueEnumerator(theValues, outEnum);
}

bool ReadItemKey(const VARIANT& inIndex, ItemKey& outKey) {
    VARIANT theValue;
    VariantInit(&theValue);
    // The text "12" becomes position 12 here, while "Title" fails this conversion and is kept as a
    // name.
    if (VariantChangeType(&theValue, &inIndex, 0, VT_I4) == S_OK) {
        outKey.isPosition = true;
        outKey.position = theValue.lVal;
        return true;
    }
    if (VariantChangeType(&theValue, &inIndex, 0, VT_BSTR) != S_OK) return false;
    outKey.isPosition = false;
    outKey.name = platform::com::BStrToUtf8(theValue.bstrVal);
    VariantClear(&theValue);
    return true;
}
