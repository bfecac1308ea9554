// ComModule: the lock count of one server library, which answers DllCanUnloadNow, and the library's type
// library when it has one. Every live object of the library, every IClassFactory::LockServer(TRUE) and
// every caller holding the type library or one of its types holds one lock. Each server library defines
// one ComModule of its own (a global), so counts of different libraries never mix. Thread-safe.
#pragma once

#include "platform/com/Guid.h"
#include "platform/com/HResult.h"

#include <atomic>
#include <memory>
#include <mutex>

struct ITypeInfo;

namespace platform::com {

class TypeLibrary;
struct TypeLibraryDescription;

class ComModule {
public:
    using TypeLibraryDescriber = const TypeLibraryDescription& (*)();

    constexpr ComModule() = default;
    // A module whose objects describe themselves through the type library inDescribe() gives; the library
    // is built on the first request and lives as long as the module.
    constexpr explicit ComModule(TypeLibraryDescriber inDescribe) : mDescribe(inDescribe) {}
    ~ComModule();
    ComModule(const ComModule&) = delete;
    ComModule& operator=(const ComModule&) = delete;

    void Lock() { mLocks.fetch_add(1, std::memory_order_relaxed); }
    void Unlock() { mLocks.fetch_sub(1, std::memory_order_acq_rel); }
    int32_t LockCount() const { return mLocks.load(std::memory_order_acquire); }
    // S_OK when nothing holds the library, else S_FALSE.
    HRESULT CanUnloadNow() const { return LockCount() == 0 ? S_OK : S_FALSE; }

    bool HasTypeLibrary() const { return mDescribe != nullptr; }
    // The type of interface inInterface in the type library, with one reference: TYPE_E_ELEMENTNOTFOUND
    // when the module has no type library or it lacks the interface, E_OUTOFMEMORY when it cannot be built.
    HRESULT TypeInfoOf(REFIID inInterface, ITypeInfo** outInfo);
    // The type library (no reference taken: AddRef before handing it out); null when the module has none.
    // Throws std::bad_alloc when it cannot be built.
    TypeLibrary* TypeLib();

private:
    std::atomic<int32_t> mLocks{0};
    TypeLibraryDescriber mDescribe = nullptr;
    // Defined where TypeLibrary is complete, so that the constructors stay constexpr (constant
    // initialization of a library's global module).
    struct TypeLibraryDeleter {
        void operator()(TypeLibrary* inTypes) const;
    };

    std::once_flag mTypesBuilt;
    std::unique_ptr<TypeLibrary, TypeLibraryDeleter> mTypes;
};

}  // namespace platform::com
