/*
 * Builds the module's type library on first request and answers interface lookups from it, turning
 * exhausted memory into an HRESULT.
 */
#include "platform/com/ComModule.h"

#include "platform/com/TypeLibrary.h"

#include <new>

namespace platform::com {

ComModule::~ComModule() = default;

void ComModule::TypeLibraryDeleter::operator()(TypeLibrary* inTypes) const { delete inTypes; }

TypeLibrary* ComModule::TypeLib() {
    if (!mDescribe) return nullptr;
    // If building throws, the once-flag stays unset, so a later request tries again; simultaneous
    // first callers wait for one build.
    std::call_once(mTypesBuilt, [this] { mTypes.reset(new TypeLibrary(mDescribe(), *this)); });
    return mTypes.get();
}

HRESULT ComModule::TypeInfoOf(REFIID inInterface, ITypeInfo** outInfo) {
    if (!outInfo) return E_POINTER;
    *outInfo = nullptr;
    try {
        TypeLibrary* theTypes = TypeLib();
        if (!theTypes) return TYPE_E_ELEMENTNOTFOUND;
        return theTypes->GetTypeInfoOfGuid(inInterface, outInfo);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

}  // namespace platform::com
