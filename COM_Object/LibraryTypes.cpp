/*
 * Turns the object map into the description a type library is built from. LibraryClasses copies
 * the naming data of each row and translates its mark into type flags, and LibraryTypes joins that
 * list to the library-wide constants.
 */
#include "COM_Object/LibraryTypes.h"

#include "COM_Object/ObjectMap.h"

#include <vector>

using platform::com::TypeLibraryClass;
using platform::com::TypeLibraryDescription;

namespace {

uint16_t TypeFlagsOf(TypeLibraryMark inMark) {
    switch (inMark) {
        case TypeLibraryMark::Creatable: return TYPEFLAG_FCANCREATE;
        case TypeLibraryMark::NonCreatable: return 0;
        case TypeLibraryMark::Hidden: return TYPEFLAG_FHIDDEN;
    }
    return 0;
}

std::vector<TypeLibraryClass> LibraryClasses() {
    std::vector<TypeLibraryClass> theClasses;
    // Stores the address of each table, so a row's table() must return an object that outlives the
    // list, as a function-local static does.
    for (const ClassEntry& theEntry : ObjectMap())
        theClasses.push_back({theEntry.className, theEntry.clsid, theEntry.help, TypeFlagsOf(theEntry.mark),
                              theEntry.interfaceName, &theEntry.table()});
    return theClasses;
}

}  // namespace

const TypeLibraryDescription& LibraryTypes() {
    // Must stay ahead of kDescription, which is initialised from it. Both are built once, on the
    // first call.
    static const std::vector<TypeLibraryClass> kClasses = LibraryClasses();
    static const TypeLibraryDescription kDescription{kTypeLibName, kTypeLibHelp,   kTypeLibId, kTypeLibMajor,
                                                     kTypeLibMinor, kTypeLibLcid, kClasses};
    return kDescription;
}
