// The interpreter's options: comma-separated items in the environment variable QUENNPSRC
// ("verbose=true,resourcefile=my.map"), and for string options first an argument list ("-name value").
// The process that hosts the interpreter sets them; a job cannot.
#pragma once

#include <string>
#include <vector>

#include "pssrc/base/PSCEExport.h"

class PSContext;

// The option list of the environment ("" when QUENNPSRC is not set).
QPS_EXPORT std::string optionList();

// A boolean option in inList: items "name=true" and "name=false", names ignoring case, the last one
// counting. False when the option is not given (outValue then stays).
QPS_EXPORT bool getBoolOption(const std::string& inList, const char* inName, bool& outValue);

// A string option: "-name value" in inArguments first, then the first item "name=value" of inList (the
// name ignoring case, split at the item's first "="). False when not found.
QPS_EXPORT bool getStringOption(const std::vector<std::string>& inArguments, const std::string& inList, const char* inName,
                     std::string& outValue);

// What a new context takes from its host: the options verbose, resourcefile (the resource map's name)
// and t1hints (false: no Type 1 or CFF hinting) from the environment, read here once and out of any job's reach (a job's _putenv never changes
// them), and the host's search list as the job's search text.
QPS_EXPORT void applyHostOptions(PSContext& ioContext, const std::string& inSearch);

// The job's file roots from the host's search list and the options "iccfolder" and "wrfiles".
QPS_EXPORT void applyFileRights(PSContext& ioContext, const std::string& inSearch);
