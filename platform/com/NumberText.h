// Numbers as automation texts, in the C locale whatever the process locale: the parser of text-to-number
// conversions and the formatter of number-to-text ones.
#pragma once

#include "platform/com/HResult.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::com {

struct ParsedNumber {
    double value = 0;            // the number, correctly rounded
    bool isInteger = false;      // written without fraction or exponent and held exactly in magnitude
    bool negative = false;
    uint64_t magnitude = 0;      // |value| when isInteger
};

// Accepts blanks around the number, one leading sign, digits with "," between digit groups of the
// integer part, one ".", an exponent (e, E, d or D with an optional sign), or "&H"/"&O" followed by
// hexadecimal/octal digits. S_OK, DISP_E_TYPEMISMATCH for anything else (the empty text included),
// DISP_E_OVERFLOW beyond the range of a double (a value too small for a double is 0).
HRESULT ParseNumberText(std::u16string_view inText, ParsedNumber& outNumber);

// A double with at most inDigits significant digits, as printf's "%.<inDigits>G" writes it in the C
// locale ("0.1", "1E+20", "1.5E-07"); negative zero writes "0", infinities "INF"/"-INF", NaN "NAN".
std::u16string FormatNumber(double inValue, int inDigits);

}  // namespace platform::com
