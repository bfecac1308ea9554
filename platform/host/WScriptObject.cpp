/*
 * Builds the global WScript object: Echo, Quit, the script's names and Arguments. Arguments is a
 * function that also carries index properties and a length, so a script can call it, index it or
 * hand it to Enumerator. Calling it, Item, item and Count instead read a separate array, hidden on
 * each of these functions and reached through PushArgumentList. Quit passes its code to the
 * function given to InstallWScript, which must therefore not be null.
 */
#include "platform/host/WScriptObject.h"

#include "platform/com/Utf16.h"
#include "platform/host/ComObjects.h"
#include "platform/host/DukText.h"

#include <cmath>
#include <cstdio>
#include <filesystem>

namespace mvscript {

namespace {

constexpr const char* kArgumentsKey = DUK_HIDDEN_SYMBOL("mvArguments");  // on the Arguments functions

QuitFunction gQuit = nullptr;

duk_ret_t Echo(duk_context* inContext) {
    const duk_idx_t theCount = duk_get_top(inContext);
    for (duk_idx_t i = 0; i < theCount; ++i) {
        // undefined prints as nothing, while null prints as null: Echo("a", undefined, 1) writes
        // a, two spaces and 1.
        if (duk_is_undefined(inContext, i)) duk_push_string(inContext, "");
        else duk_dup(inContext, i);
        duk_to_string(inContext, -1);  // may run a script's toString: before any C++ state exists
        duk_replace(inContext, i);
    }
    {
        std::string theLine;
        for (duk_idx_t i = 0; i < theCount; ++i) {
            if (i) theLine += ' ';
            theLine += DukStringToUtf8(inContext, i);
        }
        theLine += '\n';
        // Written by length, so a zero character inside the text does not cut the line short.
        std::fwrite(theLine.data(), 1, theLine.size(), stdout);
        std::fflush(stdout);
    }
    return 0;
}

duk_ret_t Quit(duk_context* inContext) {
    // Quit is registered with one parameter, so a missing argument reads as undefined and gives 0.
    // Other values convert as in JS: "3" gives 3.
    const int32_t theCode = duk_is_undefined(inContext, 0) ? 0 : duk_to_int32(inContext, 0);
    gQuit(theCode);
    return 0;
}

// The hidden array of argument texts of the running Arguments function.
void PushArgumentList(duk_context* inContext) {
    // Goes by the running function and not by this, so Item still works when a script stores it in
    // a variable and calls it from there.
    duk_push_current_function(inContext);
    duk_get_prop_string(inContext, -1, kArgumentsKey);
    duk_remove(inContext, -2);
}

// Arguments(i), Arguments.Item(i), Arguments.item(i)
duk_ret_t ArgumentItem(duk_context* inContext) {
    const double theIndex = duk_to_number(inContext, 0);
    PushArgumentList(inContext);
    const duk_size_t theLength = duk_get_length(inContext, -1);
    // The negated test also refuses NaN, which Arguments() and Arguments("x") produce. With two
    // arguments 0 and 1 pass, while 2, -1 and 0.5 throw; the cast below sees only whole numbers in
    // range.
    if (!(theIndex >= 0) || theIndex != std::floor(theIndex) || theIndex >= static_cast<double>(theLength)) {
        PushFailure(inContext, u"Subscript out of range");
        ThrowFailure(inContext, kSubscriptRange);
    }
    duk_get_prop_index(inContext, -1, static_cast<duk_uarridx_t>(theIndex));
    return 1;
}

duk_ret_t ArgumentCount(duk_context* inContext) {
    PushArgumentList(inContext);
    duk_push_uint(inContext, static_cast<duk_uint_t>(duk_get_length(inContext, -1)));
    return 1;
}

// A function that reads the argument list at inList (kept as its hidden property).
void PushArgumentFunction(duk_context* inContext, duk_c_function inFunction, duk_idx_t inArgs, duk_idx_t inList) {
    duk_push_c_function(inContext, inFunction, inArgs);
    duk_dup(inContext, inList);
    duk_put_prop_string(inContext, -2, kArgumentsKey);
}

void PushText(duk_context* inContext, const std::string& inText) {
    PushUtf16(inContext, platform::com::Utf8ToUtf16(inText));
}

}  // namespace

void InstallWScript(duk_context* inContext, const std::string& inScriptPath, const std::vector<std::string>& inArguments,
                    QuitFunction inQuit) {
    gQuit = inQuit;
    duk_push_object(inContext);
    const duk_idx_t theWScript = duk_get_top_index(inContext);
    const duk_function_list_entry kFunctions[] = {{"Echo", Echo, DUK_VARARGS}, {"Quit", Quit, 1}, {nullptr, nullptr, 0}};
    duk_put_function_list(inContext, theWScript, kFunctions);

    const duk_idx_t theList = duk_push_array(inContext);
    for (size_t i = 0; i < inArguments.size(); ++i) {
        PushText(inContext, inArguments[i]);
        duk_put_prop_index(inContext, theList, static_cast<duk_uarridx_t>(i));
    }
    PushArgumentFunction(inContext, ArgumentItem, 1, theList);  // WScript.Arguments itself
    for (size_t i = 0; i < inArguments.size(); ++i) {  // also Arguments[i], so that it is array-like
        // These stand beside the hidden list: a script that assigns WScript.Arguments[0] changes
        // what indexing and Enumerator see, not what Item(0) returns.
        PushText(inContext, inArguments[i]);
        duk_put_prop_index(inContext, -2, static_cast<duk_uarridx_t>(i));
    }
    duk_push_string(inContext, "length");
    duk_push_uint(inContext, static_cast<duk_uint_t>(inArguments.size()));
    // Defined with force because a function's length is read-only to an ordinary write. Enumerator
    // takes it as the number of items.
    duk_def_prop(inContext, -3, DUK_DEFPROP_HAVE_VALUE | DUK_DEFPROP_FORCE | DUK_DEFPROP_CLEAR_WRITABLE);
    for (const char* theName : {"Item", "item"}) {
        PushArgumentFunction(inContext, ArgumentItem, 1, theList);
        duk_put_prop_string(inContext, -2, theName);
    }
    PushArgumentFunction(inContext, ArgumentCount, 0, theList);
    duk_put_prop_string(inContext, -2, "Count");
    duk_put_prop_string(inContext, theWScript, "Arguments");
    // From here on only the hidden properties of the functions keep it alive.
    duk_pop(inContext);  // the list

    std::error_code theError;
    const std::filesystem::path theFullPath = std::filesystem::absolute(inScriptPath, theError);
    duk_push_string(inContext, "mvscript");
    duk_put_prop_string(inContext, theWScript, "Name");
    PushText(inContext, std::filesystem::path(inScriptPath).filename().string());
    duk_put_prop_string(inContext, theWScript, "ScriptName");
    // lexically_normal works on the text alone: /w/a/../b.js becomes /w/b.js, without following
    // links. If no absolute path can be made, the path stays as given.
    PushText(inContext, theError ? inScriptPath : theFullPath.lexically_normal().string());
    duk_put_prop_string(inContext, theWScript, "ScriptFullName");
    duk_put_global_string(inContext, "WScript");
}

}  // namespace mvscript
