// The script host: runs one JavaScript file on duktape with ActiveXObject, Enumerator and WScript
// defined. Exit codes: 0 when the script ends, the code given to WScript.Quit, 1 when an error is not
// caught (its message goes to the standard error), 2 when the script cannot be read. Every automation
// object the script still holds is released before the host returns, and the server libraries are let
// go. One host per process.
#pragma once

#include <string>
#include <vector>

namespace mvscript {

int RunScript(const std::string& inPath, const std::vector<std::string>& inArguments);

}  // namespace mvscript
