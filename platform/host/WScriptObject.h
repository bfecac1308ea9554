// WScript: the host object of a script. WScript.Echo(...) prints its arguments separated by blanks and
// a line end on the standard output; WScript.Arguments holds the words after the script's path (length,
// Count(), Item(i) and Arguments(i)); WScript.Quit([code]) ends the script with that exit code;
// WScript.Name, ScriptName and ScriptFullName name the host and the script.
#pragma once

#include <duktape.h>

#include <string>
#include <vector>

namespace mvscript {

// inQuit ends the process with the given code after releasing what the script holds; it never returns.
using QuitFunction = void (*)(int inCode);

void InstallWScript(duk_context* inContext, const std::string& inScriptPath, const std::vector<std::string>& inArguments,
                    QuitFunction inQuit);

}  // namespace mvscript
