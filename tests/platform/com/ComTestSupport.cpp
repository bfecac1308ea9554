/*
 * Builds VARIANTs for the automation tests and turns them into text of the form type:value, so
 * that one string comparison checks both the type tag and the payload. The Make functions return
 * by value and leave clearing to the caller, which matters for text because it owns a BSTR.
 * Describe only reads its argument and frees nothing.
 */
#include "tests/platform/com/ComTestSupport.h"

#include "platform/com/NumberText.h"
#include "platform/com/Utf16.h"

#include <cstdio>

namespace comtest {

VARIANT MakeI4(int32_t inValue) {
    VARIANT theValue;
    theValue.vt = VT_I4;
    theValue.lVal = inValue;
    return theValue;
}

VARIANT MakeR8(double inValue) {
    VARIANT theValue;
    theValue.vt = VT_R8;
    theValue.dblVal = inValue;
    return theValue;
}

VARIANT MakeBool(bool inValue) {
    VARIANT theValue;
    theValue.vt = VT_BOOL;
    // Goes through ToVariantBool because automation's true is -1, not 1.
    theValue.boolVal = ToVariantBool(inValue);
    return theValue;
}

VARIANT MakeText(std::u16string_view inText) {
    VARIANT theValue;
    theValue.vt = VT_BSTR;
    theValue.bstrVal = platform::com::AllocBStr(inText);
    return theValue;
}

VARIANT MakeOfType(VARTYPE inType) {
    VARIANT theValue;
    // Sets the tag alone; the payload stays as VARIANT's default construction left it.
    theValue.vt = inType;
    return theValue;
}

std::string Describe(const VARIANT& inValue) {
    // Serves R4 as well as R8, since widening a float to double loses nothing.
    auto Real = [](double inNumber) {
        return platform::com::Utf16ToUtf8(platform::com::FormatNumber(inNumber, 17));
    };
    switch (inValue.vt) {
    case VT_EMPTY: return "EMPTY";
    case VT_NULL: return "NULL";
    // to_string takes the char-sized value as an int, so it prints a number and not a character.
    case VT_I1: return "I1:" + std::to_string(inValue.cVal);
    case VT_UI1: return "UI1:" + std::to_string(inValue.bVal);
    case VT_I2: return "I2:" + std::to_string(inValue.iVal);
    case VT_UI2: return "UI2:" + std::to_string(inValue.uiVal);
    case VT_I4: return "I4:" + std::to_string(inValue.lVal);
    case VT_UI4: return "UI4:" + std::to_string(inValue.ulVal);
    case VT_INT: return "INT:" + std::to_string(inValue.intVal);
    case VT_UINT: return "UINT:" + std::to_string(inValue.uintVal);
    case VT_I8: return "I8:" + std::to_string(inValue.llVal);
    case VT_UI8: return "UI8:" + std::to_string(inValue.ullVal);
    case VT_R4: return "R4:" + Real(inValue.fltVal);
    case VT_R8: return "R8:" + Real(inValue.dblVal);
    // Prints the stored number, so a true value held as 1 instead of -1 shows up as a difference.
    case VT_BOOL: return "BOOL:" + std::to_string(inValue.boolVal);
    case VT_BSTR: return "BSTR:" + platform::com::BStrToUtf8(inValue.bstrVal);
    case VT_DISPATCH: return inValue.pdispVal ? "DISPATCH" : "DISPATCH:null";
    case VT_UNKNOWN: return inValue.punkVal ? "UNKNOWN" : "UNKNOWN:null";
    case VT_ERROR: {
        char theText[32];
        // The cast makes the negative failure code print as its eight hex digits, as in
        // 0x80020004.
        std::snprintf(theText, sizeof theText, "ERROR:0x%08X", static_cast<unsigned>(inValue.scode));
        return theText;
    }
    default: {
        char theText[32];
        // Reached by combined types too: VT_BYREF | VT_VARIANT prints as VT:0x400C, and the
        // reference is not followed.
        std::snprintf(theText, sizeof theText, "VT:0x%04X", inValue.vt);
        return theText;
    }
    }
}

}  // namespace comtest
