// TypeLibrary: a server library's type library, built from the dispatch tables its classes already have,
// so the type information a host reads cannot drift from what Invoke does. It lists the dual interface of
// every class (in the order of the classes), then the classes themselves; each interface's functions are
// its table's rows in order, a property's read before its write, in the interface's slots after
// IDispatch's seven.
//
// The library and its types are one object: a reference to any of them is a reference to the library,
// and while a caller holds one the library holds one lock on its module (so the server is not unloaded
// under it). The module owns the library (ComModule::TypeLib) and destroys it with itself. Read-only
// once built: any thread may use it.
#pragma once

#include "platform/com/DispatchTable.h"
#include "platform/com/TypeInfo.h"

#include <atomic>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace platform::com {

class ComModule;

// One class of the library and its dual interface. Texts are ASCII.
struct TypeLibraryClass {
    std::string_view name;           // "Canvas"
    CLSID clsid;
    std::string_view help;           // the class's help text
    uint16_t typeFlags = 0;          // TYPEFLAG_FCANCREATE, TYPEFLAG_FHIDDEN
    std::string_view interfaceName;  // "ICanvas"; its help text is the name followed by " Interface"
    const DispatchTable* interface = nullptr;  // the interface's IID, members and flags beyond dual
};

struct TypeLibraryDescription {
    std::string_view name;
    std::string_view help;
    GUID libId;
    uint16_t majorVersion = 0;
    uint16_t minorVersion = 0;
    LCID lcid = 0;
    std::span<const TypeLibraryClass> classes;
};

class TypeLibrary final : public ITypeLib {
public:
    // The description and the tables it names must outlive the library. Throws std::bad_alloc.
    TypeLibrary(const TypeLibraryDescription& inDescription, ComModule& inModule);
    ~TypeLibrary();
    TypeLibrary(const TypeLibrary&) = delete;
    TypeLibrary& operator=(const TypeLibrary&) = delete;

    HRESULT QueryInterface(REFIID inInterface, void** outObject) override;
    ULONG AddRef() override;
    ULONG Release() override;

    uint32_t GetTypeInfoCount() override;
    HRESULT GetTypeInfo(uint32_t inIndex, ITypeInfo** outInfo) override;
    HRESULT GetTypeInfoType(uint32_t inIndex, TYPEKIND* outKind) override;
    HRESULT GetTypeInfoOfGuid(REFGUID inGuid, ITypeInfo** outInfo) override;
    HRESULT GetLibAttr(TLIBATTR** outAttr) override;
    HRESULT GetDocumentation(int32_t inIndex, BSTR* outName, BSTR* outHelp, uint32_t* outHelpContext,
                             BSTR* outHelpFile) override;
    void ReleaseTLibAttr(TLIBATTR* inAttr) override;

private:
    class Type;

    const TypeLibraryDescription& mDescription;
    ComModule& mModule;
    std::vector<std::unique_ptr<Type>> mTypes;
    std::atomic<ULONG> mRefs{0};
};

}  // namespace platform::com
