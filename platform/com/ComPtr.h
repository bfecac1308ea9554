// ComPtr<T>: holds one reference to an interface and releases it on destruction.
#pragma once

#include "platform/com/Unknown.h"

#include <utility>

namespace platform::com {

template <class T>
class ComPtr {
public:
    ComPtr() = default;
    // Takes a reference of its own on inObject (null allowed).
    ComPtr(T* inObject) : mObject(inObject) {
        if (mObject) mObject->AddRef();
    }
    ComPtr(const ComPtr& inOther) : ComPtr(inOther.mObject) {}
    ComPtr(ComPtr&& ioOther) noexcept : mObject(std::exchange(ioOther.mObject, nullptr)) {}
    ~ComPtr() { reset(); }
    ComPtr& operator=(ComPtr inOther) noexcept {
        std::swap(mObject, inOther.mObject);
        return *this;
    }

    // Takes over a reference the caller already holds (an [out] result, a fresh object).
    static ComPtr Adopt(T* inObject) {
        ComPtr thePtr;
        thePtr.mObject = inObject;
        return thePtr;
    }

    T* get() const { return mObject; }
    T* operator->() const { return mObject; }
    explicit operator bool() const { return mObject != nullptr; }
    // For an [out] T** argument: releases the current object first.
    T** put() {
        reset();
        return &mObject;
    }
    void** putVoid() { return reinterpret_cast<void**>(put()); }
    // Gives up the reference without releasing it.
    T* detach() { return std::exchange(mObject, nullptr); }
    void reset() {
        if (T* theObject = std::exchange(mObject, nullptr)) theObject->Release();
    }

    // Asks the object for interface U (by U::kIID); empty when it has none.
    template <class U>
    ComPtr<U> As() const {
        ComPtr<U> theResult;
        if (mObject) mObject->QueryInterface(U::kIID, theResult.putVoid());
        return theResult;
    }

private:
    T* mObject = nullptr;
};

}  // namespace platform::com
