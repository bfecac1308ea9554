// Finding and opening resource files: a file the job may read (working folder, then the search list,
// under the job's file rules) and the host's embedded file of that name (and category, when one is
// given), in the order the host chose (ResourceManager::Precedence; the search path first unless the
// host put the embedded files first).
#pragma once

#include <string_view>

class CPSStream;
class PSContext;

// Whether such a file is there, without opening it.
bool resourceFileExists(PSContext& ioContext, std::string_view inName, const char* inCategory);

// Opens one for reading; a PFB font reads as its plain program. The stream belongs to save level 0
// (reclaim frees it once unreachable): the caller closes it when done. Null when there is none.
CPSStream* openResourceStream(PSContext& ioContext, std::string_view inName, const char* inCategory);
