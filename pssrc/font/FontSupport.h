// Small readers the font layer shares for the entries of font dictionaries.
#pragma once

#include <cmath>
#include <cstdint>

#include "pssrc/core/PSObject.h"

namespace fontsupport {

inline bool isArrayLike(const PSObject& inObject) {
    return inObject.type() == OT_ARRAY || inObject.type() == OT_PACKEDARRAY;
}

inline int32_t arrayLength(const PSObject& inObject) { return isArrayLike(inObject) ? inObject.mLen : 0; }

// Exactly inCount finite numbers of an array or packed array.
inline bool readNumbers(const PSObject& inArray, double* outValues, int32_t inCount) {
    if (!isArrayLike(inArray) || inArray.mLen != inCount) return false;
    for (int32_t i = 0; i < inCount; ++i) {
        PSObject theElement;
        if (inArray.element(i, theElement) != PSError::noerror || !theElement.isNumber()) return false;
        outValues[i] = theElement.numberValue();
        if (!std::isfinite(outValues[i])) return false;
    }
    return true;
}

// A number as an integer, a real truncated and clamped to 32 bits.
inline int32_t truncated(const PSObject& inNumber) {
    if (!inNumber.isReal()) return inNumber.mValue.i;
    const double theValue = std::trunc(static_cast<double>(inNumber.mValue.r));
    if (!(theValue > -2147483648.0)) return INT32_MIN;
    if (theValue > 2147483647.0) return INT32_MAX;
    return static_cast<int32_t>(theValue);
}

}  // namespace fontsupport
