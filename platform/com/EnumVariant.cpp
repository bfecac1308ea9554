/*
 * Copies the VARIANTs it is given into a list that then stays unchanged, and hands out enumerators
 * that walk it. Each enumerator keeps its own position but shares the list through a shared_ptr,
 * so cloning copies no elements and the list lives until its last enumerator is released. Elements
 * are copied a second time on the way out, so the caller owns what it receives and must clear it.
 */
#include "platform/com/EnumVariant.h"

#include "platform/com/RefCounted.h"

#include <memory>
#include <new>
#include <vector>

namespace platform::com {

namespace {

// The copied elements, freed with the last enumerator that shares them.
struct VariantList {
    std::vector<VARIANT> items;
    ~VariantList() {
        for (VARIANT& theItem : items) VariantClear(&theItem);
    }
};

class VariantEnumerator final : public RefCounted<VariantEnumerator, IEnumVARIANT> {
public:
    VariantEnumerator(std::shared_ptr<const VariantList> inList, size_t inPosition)
        : mList(std::move(inList)), mPosition(inPosition) {}

    HRESULT QueryInterface(REFIID inInterface, void** outObject) override {
        if (!outObject) return E_POINTER;
        if (inInterface != IID_IUnknown && inInterface != IID_IEnumVARIANT) {
            *outObject = nullptr;
            return E_NOINTERFACE;
        }
        *outObject = static_cast<IEnumVARIANT*>(this);
        AddRef();
        return S_OK;
    }
    HRESULT Next(ULONG inCount, VARIANT* outItems, ULONG* outFetched) override {
        if (outFetched) *outFetched = 0;
        if (inCount == 0) return S_OK;
        // Without outFetched a short count shows only as S_FALSE, which is enough for one element
        // but ambiguous for several.
        if (!outItems || (!outFetched && inCount != 1)) return E_POINTER;
        ULONG theFetched = 0;
        while (theFetched < inCount && mPosition < mList->items.size()) {
            // The caller's array may be uninitialised, and VariantCopy clears its destination
            // first, so each slot must be made empty before the copy.
            VariantInit(&outItems[theFetched]);
            HRESULT theResult = VariantCopy(&outItems[theFetched], &mList->items[mPosition]);
            if (FAILED(theResult)) {
                for (ULONG i = 0; i < theFetched; ++i) VariantClear(&outItems[i]);
                return theResult;
            }
            ++theFetched;
            ++mPosition;
        }
        if (outFetched) *outFetched = theFetched;
        // With 5 elements and the position at 3, a request for 4 delivers 2, leaves the position
        // at 5 and answers S_FALSE.
        return theFetched == inCount ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG inCount) override {
        // The position never passes the size, so this cannot wrap; comparing against the remainder
        // also avoids overflow in position plus count.
        const size_t theLeft = mList->items.size() - mPosition;
        if (inCount > theLeft) {
            mPosition = mList->items.size();
            return S_FALSE;
        }
        mPosition += inCount;
        return S_OK;
    }
    HRESULT Reset() override {
        mPosition = 0;
        return S_OK;
    }
    HRESULT Clone(IEnumVARIANT** outEnum) override {
        if (!outEnum) return E_POINTER;
        *outEnum = new (std::nothrow) VariantEnumerator(mList, mPosition);
        return *outEnum ? S_OK : E_OUTOFMEMORY;
    }

private:
    friend RefCounted;
    ~VariantEnumerator() = default;

    std::shared_ptr<const VariantList> mList;
    size_t mPosition;
};

}  // namespace

HRESULT CreateVariantEnumerator(std::span<const VARIANT> inItems, IEnumVARIANT** outEnum) {
    if (!outEnum) return E_POINTER;
    *outEnum = nullptr;
    try {
        auto theList = std::make_shared<VariantList>();
        theList->items.reserve(inItems.size());
        for (const VARIANT& theItem : inItems) {
            // The slot joins the list as an empty VARIANT before it is filled, so if the copy
            // fails the list's destructor can clear every slot.
            theList->items.emplace_back();
            HRESULT theResult = VariantCopy(&theList->items.back(), &theItem);
            if (FAILED(theResult)) return theResult;
        }
        *outEnum = new VariantEnumerator(std::move(theList), 0);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

}  // namespace platform::com
