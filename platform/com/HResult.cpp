/*
 * Turns a status code into an English sentence by a linear search through a table built at compile
 * time. The codes come from HResult.h, some as named constants and some converted on the spot from
 * a Win32 error number. The table never changes at run time, so HResultText needs no lock and no
 * set-up call.
 */
#include "platform/com/HResult.h"

#include <array>
#include <utility>

namespace {

struct HResultEntry {
    HRESULT code;
    // Points at a string literal, which lives as long as the program, so the table owns nothing.
    const char* text;
};

// The array length is deduced from the list, so a new row needs no count kept in step. A Win32 row
// holds the converted value: 1114 is 0x45A, so its code is 0x8007045A.
constexpr std::array kHResultTexts{
    HResultEntry{S_OK, "The operation completed successfully."},
    HResultEntry{E_UNEXPECTED, "Catastrophic failure"},
    HResultEntry{E_NOTIMPL, "Not implemented"},
    HResultEntry{E_NOINTERFACE, "No such interface supported"},
    HResultEntry{E_POINTER, "Invalid pointer"},
    HResultEntry{E_ABORT, "Operation aborted"},
    HResultEntry{E_FAIL, "Unspecified error"},
    HResultEntry{E_ACCESSDENIED, "Access is denied."},
    HResultEntry{E_HANDLE, "The handle is invalid."},
    HResultEntry{E_OUTOFMEMORY, "Not enough storage is available to complete this operation."},
    HResultEntry{E_INVALIDARG, "The parameter is incorrect."},
    HResultEntry{HRESULT_FROM_WIN32(2), "The system cannot find the file specified."},
    HResultEntry{HRESULT_FROM_WIN32(3), "The system cannot find the path specified."},
    HResultEntry{HRESULT_FROM_WIN32(126), "The specified module could not be found."},
    HResultEntry{HRESULT_FROM_WIN32(1114), "A dynamic link library (DLL) initialization routine failed."},
    HResultEntry{DISP_E_UNKNOWNINTERFACE, "Unknown interface."},
    HResultEntry{DISP_E_MEMBERNOTFOUND, "Member not found."},
    HResultEntry{DISP_E_PARAMNOTFOUND, "Parameter not found."},
    HResultEntry{DISP_E_TYPEMISMATCH, "Type mismatch."},
    HResultEntry{DISP_E_UNKNOWNNAME, "Unknown name."},
    HResultEntry{DISP_E_NONAMEDARGS, "No named arguments."},
    HResultEntry{DISP_E_BADVARTYPE, "Bad variable type."},
    HResultEntry{DISP_E_EXCEPTION, "Exception occurred."},
    HResultEntry{DISP_E_OVERFLOW, "Out of present range."},
    HResultEntry{DISP_E_BADINDEX, "Invalid index."},
    HResultEntry{DISP_E_ARRAYISLOCKED, "Memory is locked."},
    HResultEntry{DISP_E_BADPARAMCOUNT, "Invalid number of parameters."},
    HResultEntry{DISP_E_PARAMNOTOPTIONAL, "Parameter not optional."},
    HResultEntry{DISP_E_NOTACOLLECTION, "Does not support a collection."},
    HResultEntry{CLASS_E_NOAGGREGATION, "Class does not support aggregation (or class object is remote)"},
    HResultEntry{CLASS_E_CLASSNOTAVAILABLE, "ClassFactory cannot supply requested class"},
    HResultEntry{REGDB_E_READREGDB, "Could not read key from registry"},
    HResultEntry{REGDB_E_WRITEREGDB, "Could not write key to registry"},
    HResultEntry{REGDB_E_CLASSNOTREG, "Class not registered"},
    HResultEntry{CO_E_CLASSSTRING, "Invalid class string"},
    HResultEntry{CO_E_DLLNOTFOUND, "DLL for class not found"},
    HResultEntry{CO_E_ERRORINDLL, "Error in the DLL"},
    HResultEntry{SELFREG_E_CLASS, "Failed to register/unregister classes."},
};

}  // namespace

// Compares the whole value, so a success code without a row, such as S_FALSE, gets the empty
// string just as an unlisted failure does.
std::string HResultText(HRESULT inResult) {
    for (const HResultEntry& theEntry : kHResultTexts)
        if (theEntry.code == inResult) return theEntry.text;
    return {};
}
