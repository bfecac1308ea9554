/*
 * Reads a script file, runs it in a new duktape heap and turns the outcome into an exit code.
 * RunScript installs the globals, then Execute leaves a result or an error on the stack, and
 * FormatError makes an error into text for stderr. Unless Fatal steps in, a run ends in one of two
 * ways: RunScript destroys the heap and returns, or WScript.Quit reaches QuitNow, which ends the
 * process from inside the running script. Both call ReleaseEverything.
 */
#include "platform/host/ScriptHost.h"

#include "platform/com/Activation.h"
#include "platform/host/ComObjects.h"
#include "platform/host/DukText.h"
#include "platform/host/EnumeratorObject.h"
#include "platform/host/WScriptObject.h"

#include <duktape.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace mvscript {

namespace {

// A script larger than this is refused rather than read.
constexpr std::streamoff kMaxScriptBytes = 64 << 20;

duk_context* gContext = nullptr;  // kept reachable for the leak checker when WScript.Quit ends the process

// Objects go before CoFreeUnusedLibraries, which can unload a server only when nothing it made is
// still in use.
void ReleaseEverything() {
    ReleaseAllEnumerators();
    ReleaseAllComObjects();
    CoFreeUnusedLibraries();
}

// Leaves the heap alone, since duktape is still inside the native call that led here; the objects
// are released without waiting for their finalisers.
[[noreturn]] void QuitNow(int inCode) {
    std::fflush(stdout);
    ReleaseEverything();
    std::exit(inCode);
}

// Duktape requires that a fatal handler does not return. _Exit runs no exit handlers or static
// destructors and need not flush streams, hence the fflush of all of them.
void Fatal(void*, const char* inMessage) {
    std::fprintf(stderr, "mvscript: fatal error: %s\n", inMessage ? inMessage : "(no message)");
    std::fflush(nullptr);
    std::_Exit(1);
}

// [error] -> [error text]: "file(line) source: message (0xNNNNNNNN)" for an automation error, else
// "file(line) Name: message". Runs protected, so a thrown value with throwing getters cannot escape.
duk_ret_t FormatError(duk_context* inContext, void*) {
    if (!duk_is_object(inContext, -1)) {
        duk_push_string(inContext, "uncaught exception: ");
        duk_dup(inContext, -2);
        duk_to_string(inContext, -1);
        duk_concat(inContext, 2);
        return 1;
    }
    const duk_idx_t theError = duk_get_top_index(inContext);
    // Counts the pieces left above the error for the final duk_concat: file name and line make 2,
    // source, colon and message 3, the number 1, so a full automation error joins 6.
    duk_idx_t theParts = 0;
    if (duk_get_prop_string(inContext, theError, "fileName") && duk_is_string(inContext, -1)) {
        duk_get_prop_string(inContext, theError, "lineNumber");
        duk_push_sprintf(inContext, "(%d) ", static_cast<int>(duk_to_int(inContext, -1)));
        duk_remove(inContext, -2);
        theParts += 2;
    } else {
        // duk_get_prop_string pushes undefined even when the property is missing, so a failed test
        // must still pop.
        duk_pop(inContext);
    }
    if (duk_get_prop_string(inContext, theError, "source") && duk_is_string(inContext, -1) &&
        duk_get_length(inContext, -1) > 0) {
        duk_push_string(inContext, ": ");
        duk_get_prop_string(inContext, theError, "message");
        duk_to_string(inContext, -1);
        theParts += 3;
    } else {
        duk_pop(inContext);
        duk_dup(inContext, theError);
        duk_to_string(inContext, -1);  // "TypeError: ...", "Error: ..."
        ++theParts;
    }
    if (duk_get_prop_string(inContext, theError, "number") && duk_is_number(inContext, -1)) {
        duk_push_sprintf(inContext, " (0x%08X)", static_cast<unsigned>(duk_to_int32(inContext, -1)));
        duk_remove(inContext, -2);
        ++theParts;
    } else {
        duk_pop(inContext);
    }
    duk_concat(inContext, theParts);
    return 1;
}

bool ReadScript(const std::string& inPath, std::string& outSource) {
    std::ifstream theFile(inPath, std::ios::binary | std::ios::ate);
    if (!theFile) return false;
    const std::streamoff theSize = theFile.tellg();
    if (theSize < 0 || theSize > kMaxScriptBytes) return false;
    theFile.seekg(0);
    outSource.assign(std::istreambuf_iterator<char>(theFile), std::istreambuf_iterator<char>());
    return static_cast<bool>(theFile) || theFile.eof();
}

// [] -> [result or error]; answers whether the script ran to its end.
bool Execute(duk_context* inContext, const std::string& inPath, const std::string& inSource) {
    duk_push_string(inContext, inPath.c_str());
    // Compiling takes the file name off the stack and leaves the function or an error; the call
    // then replaces the function with its result or an error. Either way the error is on top,
    // where FormatError expects it.
    if (duk_pcompile_lstring_filename(inContext, 0, inSource.data(), inSource.size()) != 0) return false;
    return duk_pcall(inContext, 0) == DUK_EXEC_SUCCESS;
}

}  // namespace

int RunScript(const std::string& inPath, const std::vector<std::string>& inArguments) {
    std::string theSource;
    if (!ReadScript(inPath, theSource)) {
        std::fprintf(stderr, "mvscript: cannot read the script '%s'\n", inPath.c_str());
        return 2;
    }
    gContext = duk_create_heap(nullptr, nullptr, nullptr, nullptr, Fatal);
    if (!gContext) {
        std::fprintf(stderr, "mvscript: cannot start the script engine\n");
        return 1;
    }
    // These run outside a protected call, so an error here, such as running out of memory, ends in
    // Fatal.
    InstallComObjects(gContext);
    InstallEnumerator(gContext);
    InstallWScript(gContext, inPath, inArguments, QuitNow);

    int theCode = 0;
    if (!Execute(gContext, inPath, theSource)) {
        duk_safe_call(gContext, FormatError, nullptr, 1, 1);
        duk_safe_to_string(gContext, -1);  // the text, or what went wrong while making it
        const std::string theText = DukStringToUtf8(gContext, -1);
        // Puts the script's own output ahead of the error text.
        std::fflush(stdout);
        std::fprintf(stderr, "%s\n", theText.c_str());
        theCode = 1;
    }
    duk_destroy_heap(gContext);  // runs the finalisers, which release what the script held
    gContext = nullptr;
    std::fflush(stdout);
    ReleaseEverything();
    return theCode;
}

}  // namespace mvscript
