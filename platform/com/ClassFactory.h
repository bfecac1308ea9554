// IClassFactory, which makes the objects of one class, and ClassFactory<T>, the factory of a class built
// on DispatchObject. A library keeps one factory per creatable class for as long as it is loaded (a
// static object: its reference counting does nothing) and hands it out from DllGetClassObject.
#pragma once

#include "platform/com/ComModule.h"
#include "platform/com/DispatchObject.h"

struct IClassFactory : IUnknown {
    static constexpr IID kIID{0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

    // A new object asked for inInterface. With an outer object only IUnknown may be asked for
    // (CLASS_E_NOAGGREGATION otherwise); E_OUTOFMEMORY when the object cannot be built.
    virtual HRESULT CreateInstance(IUnknown* inOuter, REFIID inInterface, void** outObject) = 0;
    // Nonzero: keep the library loaded (one module lock); zero: give that lock back.
    virtual HRESULT LockServer(int32_t inLock) = 0;

protected:
    ~IClassFactory() = default;
};

inline constexpr IID IID_IClassFactory = IClassFactory::kIID;

namespace platform::com {

enum class Aggregation { Allowed, Refused };

template <class T, Aggregation kAggregation = Aggregation::Allowed>
class ClassFactory final : public IClassFactory {
public:
    explicit constexpr ClassFactory(ComModule& inModule) : mModule(inModule) {}

    HRESULT QueryInterface(REFIID inInterface, void** outObject) override {
        if (!outObject) return E_POINTER;
        if (inInterface != IID_IUnknown && inInterface != IID_IClassFactory) {
            *outObject = nullptr;
            return E_NOINTERFACE;
        }
        *outObject = static_cast<IClassFactory*>(this);
        return S_OK;
    }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }

    HRESULT CreateInstance(IUnknown* inOuter, REFIID inInterface, void** outObject) override {
        if (!outObject) return E_POINTER;
        *outObject = nullptr;
        if (inOuter && (kAggregation == Aggregation::Refused || inInterface != IID_IUnknown))
            return CLASS_E_NOAGGREGATION;
        return CreateDispatchObject<T>(&mModule, inOuter, inInterface, outObject);
    }
    HRESULT LockServer(int32_t inLock) override {
        if (inLock) mModule.Lock();
        else mModule.Unlock();
        return S_OK;
    }

private:
    ComModule& mModule;
};

}  // namespace platform::com
