// The library's type library: name "Morvellan6", its help text, LIBID, version 1.0 and locale 0x409, and
// for every class of the object map (in map order) its dual interface and the class itself, with the
// help texts each class keeps beside its dispatch table. The module (gModule) builds the type library
// from it on the first request; the objects' IDispatch::GetTypeInfo answer from there.
#pragma once

#include "platform/com/TypeLibrary.h"

const platform::com::TypeLibraryDescription& LibraryTypes();
