// The dispatch engine: IDispatch's GetIDsOfNames and Invoke, and IDispatchInfo's member description,
// answered from a class's dispatch table (DispatchTable.h). Stateless and safe on any thread; the object
// itself decides whether it may be called on several threads at once.
#pragma once

#include "platform/com/DispatchInfo.h"
#include "platform/com/DispatchTable.h"

namespace platform::com {

// Names are compared without regard to ASCII case. Only the member name (inNames[0]) is known: further
// (parameter) names give DISPID_UNKNOWN and DISP_E_UNKNOWNNAME.
HRESULT DispatchGetIDsOfNames(const DispatchTable& inTable, REFIID inReserved, LPOLESTR* inNames, uint32_t inCount,
                              DISPID* outIds);

// Invoke on inObject (the implementing class, as the table's thunks expect it). Follows IDispatch::Invoke:
// DISP_E_MEMBERNOTFOUND for an unknown id or a kind the member lacks, DISP_E_BADPARAMCOUNT for a wrong
// number of arguments, DISP_E_PARAMNOTOPTIONAL for a property write without its DISPID_PROPERTYPUT value,
// DISP_E_NONAMEDARGS for other named arguments, DISP_E_TYPEMISMATCH or DISP_E_OVERFLOW when an argument
// does not convert (its rgvarg index in *outArgError), and DISP_E_EXCEPTION when the member fails: then
// *outException holds the member's HRESULT in scode and the thread's error information (source,
// description, help file), which Invoke takes.
HRESULT DispatchInvoke(const DispatchTable& inTable, void* inObject, DISPID inMember, REFIID inReserved,
                       uint16_t inFlags, DISPPARAMS* inParams, VARIANT* outResult, EXCEPINFO* outException,
                       uint32_t* outArgError);

HRESULT DispatchDescribeMember(const DispatchTable& inTable, DISPID inMember, DispatchMemberInfo* outInfo);

// The row of inMember, or null.
const DispatchMember* FindDispatchMember(const DispatchTable& inTable, DISPID inMember);

}  // namespace platform::com
