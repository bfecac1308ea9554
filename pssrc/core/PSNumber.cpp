// Numbers: arithmetic with PostScript's integer rules, conversions and the number parser.
#include <locale.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "pssrc/core/CharClass.h"
#include "pssrc/core/PSObject.h"

namespace {

bool fitsInt32(int64_t inValue) { return inValue >= INT32_MIN && inValue <= INT32_MAX; }

// An exact integer result when it fits in 32 bits, else the same value as a real.
void storeExact(PSObject& ioObject, int64_t inValue) {
    ioObject = fitsInt32(inValue) ? PSObject::makeInt(static_cast<int32_t>(inValue))
                                  : PSObject::makeReal(static_cast<double>(inValue));
}

float asFloat(const PSObject& inObject) {
    return inObject.isReal() ? inObject.mValue.r : static_cast<float>(inObject.mValue.i);
}

}  // namespace

void PSObject::add(PSObject& ioRight) {
    if (!isReal() && !ioRight.isReal()) {
        storeExact(*this, int64_t{mValue.i} + ioRight.mValue.i);
        return;
    }
    *this = makeReal(asFloat(*this) + asFloat(ioRight));
}

void PSObject::sub(PSObject& ioRight) {
    if (!isReal() && !ioRight.isReal()) {
        storeExact(*this, int64_t{mValue.i} - ioRight.mValue.i);
        return;
    }
    *this = makeReal(asFloat(*this) - asFloat(ioRight));
}

void PSObject::mul(PSObject& ioRight) {
    if (!isReal() && !ioRight.isReal()) {
        const int32_t theLeft = mValue.i, theRight = ioRight.mValue.i;
        if (theLeft > -16384 && theLeft < 16384 && theRight > -16384 && theRight < 16384) {
            *this = makeInt(theLeft * theRight);
            return;
        }
        storeExact(*this, int64_t{theLeft} * theRight);
        return;
    }
    *this = makeReal(asFloat(*this) * asFloat(ioRight));
}

void PSObject::neg() {
    if (isReal()) mValue.r = -mValue.r;
    else if (mValue.i == INT32_MIN) *this = makeReal(2147483648.0);  // its negation is no 32-bit integer
    else mValue.i = -mValue.i;
}

void PSObject::abs() {
    if (isReal()) mValue.r = std::fabs(mValue.r);
    else if (mValue.i < 0) neg();
}

void PSObject::sqrt() { *this = makeReal(std::sqrt(numberValue())); }

void PSObject::truncate() {
    if (isReal()) mValue.r = std::trunc(mValue.r);
}

void PSObject::toNearest() {
    if (isReal()) mValue.r = std::floor(mValue.r + 0.5f);
}

void PSObject::floorValue() {
    if (isReal()) mValue.r = std::floor(mValue.r);
}

void PSObject::ceilingValue() {
    if (isReal()) mValue.r = std::ceil(mValue.r);
}

void PSObject::logicalNot() {
    if (isBool()) mValue.i = !mValue.i;
    else mValue.i = ~mValue.i;
}

PSError PSObject::toReal() {
    if (!isReal()) *this = makeReal(mValue.i);
    return PSError::noerror;
}

PSError PSObject::toInteger() {
    if (!isReal()) return PSError::noerror;
    const double theValue = mValue.r;
    // Truncation toward zero: every real above -2^31 - 1 and below 2^31 has a 32-bit integer.
    if (!(theValue > -2147483649.0 && theValue < 2147483648.0)) return PSError::rangecheck;
    *this = makeInt(static_cast<int32_t>(theValue));
    return PSError::noerror;
}

double PSObject::realValue() {
    toReal();
    return mValue.r;
}

namespace {

// A decimal real in PostScript's syntax (already checked), correctly rounded to the nearest real;
// beyond the largest real is limitcheck, below the smallest it is 0.
PSError readDecimalReal(const char* inText, size_t inLength, PSObject& outReal) {
    // The conversion needs a terminated text and the C locale's decimal point, whatever the host's.
    static const locale_t kCLocale = newlocale(LC_ALL_MASK, "C", locale_t{});
    const std::string theText(inText, inLength);
    const float theValue = strtof_l(theText.c_str(), nullptr, kCLocale);
    if (std::isinf(theValue)) return PSError::limitcheck;
    outReal = PSObject::makeReal(theValue == 0 ? 0.0 : theValue);
    return PSError::noerror;
}

}  // namespace

PSError PSObject::parseNumber(const uint16_t* inClasses, const char* inText, size_t inLength) {
    *this = makeInt(0);
    size_t i = 0;
    while (i < inLength && static_cast<uint8_t>(inText[i]) >= 1 && static_cast<uint8_t>(inText[i]) <= 32) ++i;

    int theBase = 10;
    bool theRadix = false;           // base#digits: an unsigned 32-bit pattern, no sign, point or exponent
    bool theNegative = false;
    uint32_t theValue = 0;           // the integer mantissa's magnitude
    bool theIsLong = false;          // a decimal mantissa beyond 32 bits: the number is a real
    int theSignificant = 0;          // significant digits of the current part
    int theDigits = 0;               // digits of the current part
    bool thePoint = false;
    double theFraction = 0;
    double theScale = 1;
    bool theExponent = false;
    int theExpDigits = 0;
    size_t thePartStart = i;         // where the mantissa or the exponent began (for the sign rule)
    const size_t theStart = i;

    for (; i < inLength; ++i) {
        const auto theByte = static_cast<uint8_t>(inText[i]);
        if (inClasses[theByte] & kCharWhite) break;
        const char c = static_cast<char>(theByte);
        if (c == '-' || c == '+') {
            if (i != thePartStart || theRadix) return PSError::syntaxerror;
            if (!theExponent) theNegative = c == '-';
            continue;
        }
        if (c == '.' && !theExponent) {
            if (theRadix || thePoint) return PSError::syntaxerror;
            thePoint = true;
            continue;
        }
        if (c == '#' && !theExponent) {
            if (theSignificant == 0 || thePoint || theNegative || i != thePartStart + theDigits ||
                theIsLong || theValue < 2 || theValue > 36 || theRadix) {
                return PSError::syntaxerror;
            }
            theRadix = true;
            theBase = static_cast<int>(theValue);
            theValue = 0;
            theSignificant = theDigits = 0;
            thePartStart = i + 1;
            continue;
        }
        if ((c == 'e' || c == 'E') && !theRadix && !theExponent) {
            if (i == theStart) return PSError::syntaxerror;
            theExponent = true;
            thePartStart = i + 1;
            continue;
        }
        int theDigit;
        if (c >= '0' && c <= '9') theDigit = c - '0';
        else if (c >= 'a' && c <= 'z') theDigit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'Z') theDigit = c - 'A' + 10;
        else return PSError::syntaxerror;
        if (theDigit >= (theExponent ? 10 : theBase)) return PSError::syntaxerror;

        if (theExponent) {
            ++theExpDigits;
            continue;
        }
        ++theDigits;
        if (thePoint) {
            theScale *= 0.1;
            theFraction += theDigit * theScale;
            continue;
        }
        if (theSignificant > 0 || theDigit != 0) ++theSignificant;
        if (theRadix) {
            // Beyond 32 bits a radix number has no integer to be, and it is never a real.
            const uint64_t theNext = uint64_t{theValue} * static_cast<uint64_t>(theBase) + static_cast<uint64_t>(theDigit);
            if (theNext > UINT32_MAX) return PSError::limitcheck;
            theValue = static_cast<uint32_t>(theNext);
        } else if (!theIsLong) {
            // The magnitude may reach 2^31 when the sign will make it -2^31.
            const uint64_t theNext = uint64_t{theValue} * 10 + static_cast<uint64_t>(theDigit);
            if (theNext <= (theNegative ? uint64_t{1} << 31 : uint64_t{INT32_MAX})) theValue = static_cast<uint32_t>(theNext);
            else theIsLong = true;
        }
    }

    if (i == theStart) return PSError::syntaxerror;
    if (theExponent && theExpDigits == 0) return PSError::typecheck;
    if (theExponent || theIsLong) {
        if (theDigits == 0) return PSError::syntaxerror;
        return readDecimalReal(inText + theStart, i - theStart, *this);
    }
    if (theDigits == 0) return PSError::syntaxerror;
    if (thePoint) {
        const double theReal = static_cast<double>(theValue) + theFraction;
        *this = makeReal(theNegative ? -theReal : theReal);
    } else {
        const auto theInt = static_cast<int32_t>(theValue);
        *this = makeInt(theNegative ? static_cast<int32_t>(0u - theValue) : theInt);
    }
    return PSError::noerror;
}
