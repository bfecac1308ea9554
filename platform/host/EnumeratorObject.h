// Enumerator: the JScript way through a collection. new Enumerator(coll) asks the collection for its
// _NewEnum (DISPID_NEWENUM) and walks the IEnumVARIANT it answers with atEnd(), item(), moveNext() and
// moveFirst(); it also walks any array-like value (WScript.Arguments, a JS array) by index. The
// enumerator holds its IEnumVARIANT and current item until it is finalised or the host exits.
#pragma once

#include <duktape.h>

namespace mvscript {

void InstallEnumerator(duk_context* inContext);
void ReleaseAllEnumerators();

}  // namespace mvscript
