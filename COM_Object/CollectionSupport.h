// What the automation collections (Graphic, GraphicIPTC, GraphicExif, Fonts, Exporters) share: the
// _NewEnum enumerator over copies of their elements, and reading an Item argument that is either a
// position counted from 1 or a name. Any thread; the arguments belong to the call.
#pragma once

#include "platform/com/Dispatch.h"
#include "platform/com/Variant.h"

#include <cstdint>
#include <span>
#include <string>

// A new enumerator over the objects, each as a VT_DISPATCH value with a reference of its own, in order.
HRESULT NewObjectEnumerator(std::span<IDispatch* const> inObjects, IUnknown** outEnum);
// A new enumerator over copies of the values.
HRESULT NewValueEnumerator(std::span<const VARIANT> inValues, IUnknown** outEnum);

// An Item argument: a position when the VARIANT converts to a 32-bit integer (a text of digits does),
// else its text.
struct ItemKey {
    bool isPosition = false;
    int32_t position = 0;
    std::string name;
};
// False when the VARIANT is neither a number nor convertible to text.
bool ReadItemKey(const VARIANT& inIndex, ItemKey& outKey);
