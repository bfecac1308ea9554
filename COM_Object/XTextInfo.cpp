/*
 * Builds the dispatch rows straight from the interface's pure virtual getters, since the class
 * itself has no such methods to bind, and passes TYPEFLAG_FHIDDEN so that type browsers leave the
 * interface out.
 */
#include "COM_Object/XTextInfo.h"

#include "platform/com/TypeInfo.h"

using platform::com::DispatchMember;
using platform::com::DispatchMembers;
using platform::com::DispatchTable;

const DispatchTable& XTextInfo::Table() {
    using M = DispatchMembers<IXTextInfo>;
    static constexpr DispatchMember kMembers[] = {
        M::PropertyGet<&IXTextInfo::get_Width>(u"Width", 1).Help("Width of the text"),
        M::PropertyGet<&IXTextInfo::get_Height>(u"Height", 2).Help("Height of the text"),
        M::PropertyGet<&IXTextInfo::get_LineHeight>(u"LineHeight", 3).Help("Height of one line of text"),
    };
    static constexpr DispatchTable kTable{IXTextInfo::kIID, kMembers, TYPEFLAG_FHIDDEN};
    return kTable;
}
