// DispatchObject<Self, Interface>: the base of an automation class. It implements IUnknown (with
// aggregation), IDispatch from Self's dispatch table (its type information from the module's type
// library, when the module has one), ISupportErrorInfo for the table's interface and IDispatchInfo, so
// a class only declares its table and implements its member functions:
//
//     class XPoint final : public platform::com::DispatchObject<XPoint> {
//     public:
//         using DispatchObject::DispatchObject;
//         static const platform::com::DispatchTable& Table();
//         HRESULT get_x(int32_t* outX);
//         HRESULT put_x(int32_t inX);
//         ...
//     };
//
// Interface is IDispatch or a dual interface derived from it whose methods Self implements. An object is
// made with new, starts with one reference (its creator's) and deletes itself with the last Release. It
// holds one lock on its module (when given) from construction to destruction. With an outer object it is
// aggregated: its interfaces delegate reference counting and QueryInterface to the outer object, whose
// only handle on it is NonDelegatingUnknown(). No lock of its own: one caller at a time unless Self adds
// one.
#pragma once

#include "platform/com/ComModule.h"
#include "platform/com/DispatchEngine.h"
#include "platform/com/ErrorInfo.h"

#include <atomic>

namespace platform::com {

template <class Self, class Interface = IDispatch>
class DispatchObject : public Interface, public ISupportErrorInfo, public IDispatchInfo {
public:
    // IUnknown of every interface but the non-delegating one: the controlling object's.
    HRESULT QueryInterface(REFIID inInterface, void** outObject) override {
        return mControlling->QueryInterface(inInterface, outObject);
    }
    ULONG AddRef() override { return mControlling->AddRef(); }
    ULONG Release() override { return mControlling->Release(); }

    // One type (the table's interface in the module's type library), or none without a type library.
    HRESULT GetTypeInfoCount(uint32_t* outCount) override {
        if (!outCount) return E_INVALIDARG;
        *outCount = mModule && mModule->HasTypeLibrary() ? 1 : 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(uint32_t inIndex, LCID, ITypeInfo** outInfo) override {
        if (!outInfo) return E_POINTER;
        *outInfo = nullptr;
        if (inIndex != 0 || !mModule || !mModule->HasTypeLibrary()) return DISP_E_BADINDEX;
        return mModule->TypeInfoOf(Self::Table().iid, outInfo);
    }
    HRESULT GetIDsOfNames(REFIID inReserved, LPOLESTR* inNames, uint32_t inCount, LCID, DISPID* outIds) override {
        return DispatchGetIDsOfNames(Self::Table(), inReserved, inNames, inCount, outIds);
    }
    HRESULT Invoke(DISPID inMember, REFIID inReserved, LCID, uint16_t inFlags, DISPPARAMS* inParams,
                   VARIANT* outResult, EXCEPINFO* outException, uint32_t* outArgError) override {
        return DispatchInvoke(Self::Table(), static_cast<Self*>(this), inMember, inReserved, inFlags, inParams,
                              outResult, outException, outArgError);
    }

    HRESULT InterfaceSupportsErrorInfo(REFIID inInterface) override {
        return inInterface == Self::Table().iid ? S_OK : S_FALSE;
    }

    HRESULT GetMemberInfo(DISPID inMember, DispatchMemberInfo* outInfo) override {
        return DispatchDescribeMember(Self::Table(), inMember, outInfo);
    }

    // The object's own IUnknown: its identity, and an aggregating object's handle on it.
    IUnknown* NonDelegatingUnknown() { return &mInner; }

    // Public so that a class can inherit it (using DispatchObject::DispatchObject).
    explicit DispatchObject(ComModule* inModule, IUnknown* inOuter = nullptr)
        : mInner(*this), mControlling(inOuter ? inOuter : &mInner), mModule(inModule) {
        if (mModule) mModule->Lock();
    }

protected:
    virtual ~DispatchObject() {
        if (mModule) mModule->Unlock();
    }
    DispatchObject(const DispatchObject&) = delete;
    DispatchObject& operator=(const DispatchObject&) = delete;

    // Interfaces beyond IDispatch, the table's, ISupportErrorInfo and IDispatchInfo: a class that has
    // more answers them here (without AddRef), or null.
    virtual void* FindExtraInterface(REFIID) { return nullptr; }

private:
    class Inner final : public IUnknown {
    public:
        explicit Inner(DispatchObject& inOwner) : mOwner(inOwner) {}
        HRESULT QueryInterface(REFIID inInterface, void** outObject) override {
            if (!outObject) return E_POINTER;
            if (inInterface == IID_IUnknown) {
                *outObject = this;
                AddRef();
                return S_OK;
            }
            void* theInterface = mOwner.FindInterface(inInterface);
            *outObject = theInterface;
            if (!theInterface) return E_NOINTERFACE;
            static_cast<IUnknown*>(theInterface)->AddRef();
            return S_OK;
        }
        ULONG AddRef() override { return ++mOwner.mRefs; }
        ULONG Release() override {
            const ULONG theRefs = --mOwner.mRefs;
            if (theRefs == 0) delete &mOwner;
            return theRefs;
        }

    private:
        DispatchObject& mOwner;
    };

    void* FindInterface(REFIID inInterface) {
        if (inInterface == IID_IDispatch || inInterface == Self::Table().iid)
            return static_cast<IDispatch*>(static_cast<Interface*>(this));
        if (inInterface == IID_ISupportErrorInfo) return static_cast<ISupportErrorInfo*>(this);
        if (inInterface == IDispatchInfo::kIID) return static_cast<IDispatchInfo*>(this);
        return FindExtraInterface(inInterface);
    }

    Inner mInner;
    IUnknown* mControlling;
    std::atomic<ULONG> mRefs{1};
    ComModule* mModule;
};

// Creates an object of class T (constructed with inModule and inOuter) and answers inInterface of it, as
// a class factory does: with an outer object only IUnknown may be asked for, and the answer is the new
// object's non-delegating IUnknown. E_OUTOFMEMORY when it cannot be built.
template <class T>
HRESULT CreateDispatchObject(ComModule* inModule, IUnknown* inOuter, REFIID inInterface, void** outObject) {
    if (!outObject) return E_POINTER;
    *outObject = nullptr;
    if (inOuter && inInterface != IID_IUnknown) return CLASS_E_NOAGGREGATION;
    T* theObject = nullptr;
    try {
        theObject = new T(inModule, inOuter);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    IUnknown* theInner = theObject->NonDelegatingUnknown();
    HRESULT theResult = theInner->QueryInterface(inInterface, outObject);
    theInner->Release();  // the creation reference; the object lives on through *outObject, or ends here
    return theResult;
}

}  // namespace platform::com
