// VariantChangeType: the automation conversions between the value types of VARIANT.
#include "platform/com/BStr.h"
#include "platform/com/Dispatch.h"
#include "platform/com/NumberText.h"
#include "platform/com/SafeArray.h"
#include "platform/com/Variant.h"

#include <cfloat>
#include <cmath>
#include <string>

using platform::com::ParsedNumber;

namespace {

// How deep VT_BYREF chains and default properties that answer objects are followed.
constexpr int kMaxIndirection = 10;

// An integer as sign and magnitude, so that every 64-bit signed and unsigned value fits.
struct IntValue {
    // True for values below zero; the magnitude then holds the absolute value.
    bool negative = false;
    // Holds up to 2^64 - 1, the largest VT_UI8, as well as 2^63, the absolute value of the
    // smallest VT_I8.
    uint64_t magnitude = 0;
};

// Negates in unsigned arithmetic, because negating INT64_MIN as a signed value would overflow. It
// comes out as magnitude 2^63.
IntValue FromSigned(int64_t inValue) {
    return inValue < 0 ? IntValue{true, uint64_t{0} - static_cast<uint64_t>(inValue)}
                       : IntValue{false, static_cast<uint64_t>(inValue)};
}

// Rounds to the nearest integer, halves to even, as automation rounds fractions.
double RoundHalfEven(double inValue) {
    // floor goes towards minus infinity, so the fraction is never negative and one set of tests
    // serves both signs. 2.5 gives 2 and 3.5 gives 4; -2.5 has floor -3, which is odd, and gives
    // -2.
    double theFloor = std::floor(inValue);
    double theFraction = inValue - theFloor;
    if (theFraction > 0.5) return theFloor + 1;
    if (theFraction < 0.5) return theFloor;
    return std::fmod(theFloor, 2.0) == 0 ? theFloor : theFloor + 1;
}

HRESULT IntFromDouble(double inValue, IntValue& outValue) {
    // NaN and the infinities have no integer value, and converting them to uint64_t would be
    // undefined.
    if (!std::isfinite(inValue)) return DISP_E_OVERFLOW;
    const double theRounded = RoundHalfEven(inValue);
    const double theMagnitude = std::fabs(theRounded);
    // The limit is tested on the rounded magnitude, before the cast, which is undefined from 2^64
    // on. The narrower range of the target type is checked later by ToInteger.
    if (theMagnitude >= 18446744073709551616.0) return DISP_E_OVERFLOW;  // 2^64
    // The sign comes from the rounded value, so -0.3, which rounds to zero, is not marked negative
    // and can still go into an unsigned type.
    outValue = IntValue{theRounded < 0, static_cast<uint64_t>(theMagnitude)};
    return S_OK;
}

// Returns a view into the caller's text, valid only as long as that text is.
std::u16string_view Trimmed(std::u16string_view inText) {
    auto IsBlank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
    while (!inText.empty() && IsBlank(inText.front())) inText.remove_prefix(1);
    while (!inText.empty() && IsBlank(inText.back())) inText.remove_suffix(1);
    return inText;
}

// inWord must be in lower case, since only inText is folded. Folding covers A to Z alone; other
// letters must match exactly.
bool EqualsNoCase(std::u16string_view inText, std::u16string_view inWord) {
    if (inText.size() != inWord.size()) return false;
    for (size_t i = 0; i < inText.size(); ++i) {
        char16_t theChar = inText[i];
        if (theChar >= u'A' && theChar <= u'Z') theChar = static_cast<char16_t>(theChar - u'A' + u'a');
        if (theChar != inWord[i]) return false;
    }
    return true;
}

// The integer value of a scalar source (not an object); inUnsigned and inBits say what a true boolean
// becomes (all bits set for an unsigned target).
HRESULT ReadInteger(const VARIANT& inSource, bool inUnsigned, unsigned inBits, IntValue& outValue) {
    // VT_NULL and VT_ERROR have no integer value and end in the default branch, as arrays and
    // references would; Convert deals with those two before it gets here.
    switch (inSource.vt) {
    case VT_EMPTY: outValue = {}; return S_OK;
    case VT_I1: outValue = FromSigned(inSource.cVal); return S_OK;
    case VT_I2: outValue = FromSigned(inSource.iVal); return S_OK;
    case VT_I4: case VT_INT: outValue = FromSigned(inSource.lVal); return S_OK;
    case VT_I8: outValue = FromSigned(inSource.llVal); return S_OK;
    case VT_UI1: outValue = {false, inSource.bVal}; return S_OK;
    case VT_UI2: outValue = {false, inSource.uiVal}; return S_OK;
    case VT_UI4: case VT_UINT: outValue = {false, inSource.ulVal}; return S_OK;
    case VT_UI8: outValue = {false, inSource.ullVal}; return S_OK;
    case VT_R4: return IntFromDouble(inSource.fltVal, outValue);
    case VT_R8: return IntFromDouble(inSource.dblVal, outValue);
    case VT_BOOL:
        // A nonzero boolVal counts as true, not just -1. For an 8-bit unsigned target it becomes
        // 255, for a signed one -1. The 64-bit case is separate because shifting a 64-bit value by
        // 64 is undefined.
        if (!inSource.boolVal) outValue = {};
        else if (inUnsigned) outValue = {false, inBits >= 64 ? UINT64_MAX : (uint64_t{1} << inBits) - 1};
        else outValue = {true, 1};
        return S_OK;
    case VT_BSTR: {
        ParsedNumber theNumber;
        HRESULT theResult = platform::com::ParseNumberText(platform::com::BStrView(inSource.bstrVal), theNumber);
        if (FAILED(theResult)) return theResult;
        // Integer texts take their magnitude directly rather than through the double, which cannot
        // hold every integer above 2^53: 9007199254740993 would lose its last digit. Other numbers
        // are rounded like a VT_R8.
        if (theNumber.isInteger) {
            outValue = {theNumber.negative, theNumber.magnitude};
            return S_OK;
        }
        return IntFromDouble(theNumber.value, outValue);
    }
    default:
        return DISP_E_TYPEMISMATCH;
    }
}

// Works in three steps: ReadInteger brings the source to sign and magnitude, the range of inType
// is checked, and the bits are stored at its width. outValue is written only after the range check
// passed.
HRESULT ToInteger(const VARIANT& inSource, VARTYPE inType, VARIANT& outValue) {
    const bool theUnsigned = inType == VT_UI1 || inType == VT_UI2 || inType == VT_UI4 || inType == VT_UINT ||
                             inType == VT_UI8;
    // VT_I4, VT_UI4, VT_INT and VT_UINT keep this default.
    unsigned theBits = 32;
    if (inType == VT_I1 || inType == VT_UI1) theBits = 8;
    else if (inType == VT_I2 || inType == VT_UI2) theBits = 16;
    else if (inType == VT_I8 || inType == VT_UI8) theBits = 64;
    IntValue theValue;
    HRESULT theResult = ReadInteger(inSource, theUnsigned, theBits, theValue);
    if (FAILED(theResult)) return theResult;
    // The largest value of the target: 255 for VT_UI1, 127 for VT_I1. The 64-bit unsigned maximum
    // is given directly, as its shift would be out of range.
    const uint64_t theMax = theUnsigned ? (theBits == 64 ? UINT64_MAX : (uint64_t{1} << theBits) - 1)
                                        : (uint64_t{1} << (theBits - 1)) - 1;
    if (theValue.negative) {
        // Two's complement reaches one further below zero than above, hence the + 1: for VT_I1 the
        // limit is 127, so -128 passes and -129 overflows. An unsigned target takes no negative
        // value.
        if (theUnsigned || theValue.magnitude > theMax + 1) return DISP_E_OVERFLOW;
    } else if (theValue.magnitude > theMax) {
        return DISP_E_OVERFLOW;
    }
    // Rebuilds the two's complement pattern modulo 2^64. For -128 it ends in the byte 0x80, which
    // is exactly what VT_I1 stores, so the unsigned members below serve signed targets too.
    const uint64_t theBitsValue = theValue.negative ? uint64_t{0} - theValue.magnitude : theValue.magnitude;
    outValue.vt = inType;
    switch (theBits) {
    case 8: outValue.bVal = static_cast<uint8_t>(theBitsValue); break;
    case 16: outValue.uiVal = static_cast<uint16_t>(theBitsValue); break;
    case 32: outValue.ulVal = static_cast<uint32_t>(theBitsValue); break;
    default: outValue.ullVal = theBitsValue; break;
    }
    return S_OK;
}

// The floating-point counterpart of ReadInteger, used by ToReal and, for sources other than texts
// and booleans, by ToBool. VT_NULL and VT_ERROR are refused.
HRESULT ReadReal(const VARIANT& inSource, double& outValue) {
    switch (inSource.vt) {
    case VT_EMPTY: outValue = 0; return S_OK;
    case VT_I1: outValue = inSource.cVal; return S_OK;
    case VT_I2: outValue = inSource.iVal; return S_OK;
    case VT_I4: case VT_INT: outValue = inSource.lVal; return S_OK;
    // 64-bit integers above 2^53 may be rounded to the nearest double here, unlike in ReadInteger.
    case VT_I8: outValue = static_cast<double>(inSource.llVal); return S_OK;
    case VT_UI1: outValue = inSource.bVal; return S_OK;
    case VT_UI2: outValue = inSource.uiVal; return S_OK;
    case VT_UI4: case VT_UINT: outValue = inSource.ulVal; return S_OK;
    case VT_UI8: outValue = static_cast<double>(inSource.ullVal); return S_OK;
    case VT_R4: outValue = inSource.fltVal; return S_OK;
    case VT_R8: outValue = inSource.dblVal; return S_OK;
    // True is -1 here as well, matching the signed integer conversions.
    case VT_BOOL: outValue = inSource.boolVal ? -1.0 : 0.0; return S_OK;
    case VT_BSTR: {
        ParsedNumber theNumber;
        HRESULT theResult = platform::com::ParseNumberText(platform::com::BStrView(inSource.bstrVal), theNumber);
        // Assigned even when the parse failed, so a caller must test the result before it uses the
        // number.
        outValue = theNumber.value;
        return theResult;
    }
    default:
        return DISP_E_TYPEMISMATCH;
    }
}

HRESULT ToReal(const VARIANT& inSource, VARTYPE inType, VARIANT& outValue) {
    double theValue = 0;
    HRESULT theResult = ReadReal(inSource, theValue);
    if (FAILED(theResult)) return theResult;
    outValue.vt = inType;
    if (inType == VT_R8) {
        outValue.dblVal = theValue;
        return S_OK;
    }
    // Only finite values can overflow a VT_R4: 1e39 is refused, while an infinity or a NaN is
    // passed on as such. The test comes before the cast, which is undefined for a finite value
    // outside the range of float.
    if (std::isfinite(theValue) && std::fabs(theValue) > FLT_MAX) return DISP_E_OVERFLOW;
    outValue.fltVal = static_cast<float>(theValue);
    return S_OK;
}

// Texts are tried as the words true and false first, plain or between # signs and in any ASCII
// case, and then as numbers. A text that is neither fails with the parser's result.
HRESULT ToBool(const VARIANT& inSource, VARIANT& outValue) {
    bool theValue = false;
    if (inSource.vt == VT_BSTR) {
        const std::u16string_view theText = Trimmed(platform::com::BStrView(inSource.bstrVal));
        if (EqualsNoCase(theText, u"true") || EqualsNoCase(theText, u"#true#")) theValue = true;
        else if (EqualsNoCase(theText, u"false") || EqualsNoCase(theText, u"#false#")) theValue = false;
        else {
            ParsedNumber theNumber;
            HRESULT theResult = platform::com::ParseNumberText(theText, theNumber);
            if (FAILED(theResult)) return theResult;
            // Tests the unrounded value, so "0.5" is true although it converts to the integer 0.
            theValue = theNumber.value != 0;
        }
    } else if (inSource.vt == VT_BOOL) {
        theValue = inSource.boolVal != 0;
    } else {
        double theNumber = 0;
        HRESULT theResult = ReadReal(inSource, theNumber);
        if (FAILED(theResult)) return theResult;
        theValue = theNumber != 0;  // NaN is true
    }
    outValue.vt = VT_BOOL;
    // Normalises the answer: a VT_BOOL source holding some other nonzero value is not copied
    // through as it is.
    outValue.boolVal = ToVariantBool(theValue);
    return S_OK;
}

// Writes a newly allocated BSTR into outValue, which the receiver then owns. VT_EMPTY gives an
// empty text; VT_NULL and VT_ERROR have none and are refused.
HRESULT ToText(const VARIANT& inSource, uint16_t inFlags, VARIANT& outValue) {
    std::u16string theText;
    switch (inSource.vt) {
    case VT_EMPTY: break;
    case VT_BSTR: {
        BSTR theCopy = nullptr;
        if (inSource.bstrVal) {
            // Copied by byte length, so embedded nulls survive and the result shares no memory
            // with the source.
            theCopy = SysAllocStringByteLen(reinterpret_cast<const char*>(inSource.bstrVal),
                                            SysStringByteLen(inSource.bstrVal));
            if (!theCopy) return E_OUTOFMEMORY;
        } else {
            // A null BSTR stands for an empty text; the result is a real, zero-length BSTR, so a
            // successful conversion never answers a null pointer.
            theCopy = SysAllocStringLen(nullptr, 0);
            if (!theCopy) return E_OUTOFMEMORY;
        }
        outValue.vt = VT_BSTR;
        outValue.bstrVal = theCopy;
        return S_OK;
    }
    case VT_BOOL:
        if (inFlags & (VARIANT_ALPHABOOL | VARIANT_LOCALBOOL)) theText = inSource.boolVal ? u"True" : u"False";
        else theText = inSource.boolVal ? u"-1" : u"0";
        break;
    case VT_R4: theText = platform::com::FormatNumber(inSource.fltVal, 7); break;
    case VT_R8: theText = platform::com::FormatNumber(inSource.dblVal, 15); break;
    case VT_I1: case VT_I2: case VT_I4: case VT_INT: case VT_I8:
    case VT_UI1: case VT_UI2: case VT_UI4: case VT_UINT: case VT_UI8: {
        IntValue theValue;
        // The last two arguments matter only for booleans, which were handled above. Going through
        // sign and magnitude lets a single to_string call print the full range of both VT_I8 and
        // VT_UI8.
        HRESULT theResult = ReadInteger(inSource, false, 64, theValue);
        if (FAILED(theResult)) return theResult;
        const std::string theDigits = std::to_string(theValue.magnitude);
        if (theValue.negative) theText += u'-';
        theText.append(theDigits.begin(), theDigits.end());
        break;
    }
    default:
        return DISP_E_TYPEMISMATCH;
    }
    BSTR theResult = platform::com::AllocBStr(theText);
    if (!theResult) return E_OUTOFMEMORY;
    outValue.vt = VT_BSTR;
    outValue.bstrVal = theResult;
    return S_OK;
}

// On success outValue owns one reference, or holds null. Nothing is read from the object's default
// property here, so VARIANT_NOVALUEPROP plays no part.
HRESULT ToObject(const VARIANT& inSource, VARTYPE inType, VARIANT& outValue) {
    IUnknown* theObject = nullptr;
    if (inSource.vt == VT_DISPATCH || inSource.vt == VT_UNKNOWN) {
        if (inSource.vt == inType) {
            theObject = inSource.punkVal;
            // The same pointer is now held twice, and each holder will release it once.
            if (theObject) theObject->AddRef();
        } else if (inSource.punkVal &&
                   FAILED(inSource.punkVal->QueryInterface(inType == VT_DISPATCH ? IID_IDispatch : IID_IUnknown,
                                                           reinterpret_cast<void**>(&theObject)))) {
            return DISP_E_TYPEMISMATCH;
        }
    } else if (inSource.vt != VT_EMPTY) {  // an empty value is a null reference
        return DISP_E_TYPEMISMATCH;
    }
    outValue.vt = inType;
    outValue.punkVal = theObject;
    return S_OK;
}

// Declared ahead because ConvertDefaultValue calls back into Convert for the value it has read.
HRESULT Convert(const VARIANT& inSource, uint16_t inFlags, VARTYPE inType, int inDepth, VARIANT& outValue);

// The value a VT_BYREF source points at, borrowed (never cleared), in outValue.
HRESULT Dereference(const VARIANT& inSource, VARIANT& outValue) {
    if (!inSource.byref) return E_INVALIDARG;
    const VARTYPE theBase = inSource.vt & ~VT_BYREF;
    // Clears the whole union first, so that a narrow value read below leaves no stale bytes beside
    // it.
    outValue = VARIANT{};
    outValue.vt = theBase;
    // Must come before the switch: theBase still carries the VT_ARRAY bit and would match none of
    // the cases.
    if (theBase & VT_ARRAY) {
        outValue.parray = *inSource.pparray;
        return S_OK;
    }
    switch (theBase) {
    // Replaces the tag as well, so the result may again be a reference; Convert then follows it
    // one level deeper.
    case VT_VARIANT: outValue = *inSource.pvarVal; return S_OK;
    case VT_I1: case VT_UI1: outValue.bVal = *inSource.pbVal; return S_OK;
    case VT_I2: case VT_UI2: outValue.iVal = *inSource.piVal; return S_OK;
    case VT_BOOL: outValue.boolVal = *inSource.pboolVal; return S_OK;
    case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_ERROR: outValue.lVal = *inSource.plVal; return S_OK;
    case VT_R4: outValue.fltVal = *inSource.pfltVal; return S_OK;
    case VT_I8: case VT_UI8: outValue.llVal = *inSource.pllVal; return S_OK;
    case VT_R8: outValue.dblVal = *inSource.pdblVal; return S_OK;
    case VT_BSTR: outValue.bstrVal = *inSource.pbstrVal; return S_OK;
    case VT_DISPATCH: case VT_UNKNOWN: outValue.punkVal = *inSource.ppunkVal; return S_OK;
    default: return DISP_E_BADVARTYPE;
    }
}

// An object's default property (DISPID_VALUE), converted in turn.
HRESULT ConvertDefaultValue(const VARIANT& inSource, uint16_t inFlags, VARTYPE inType, int inDepth,
                            VARIANT& outValue) {
    // A null object has no property to read, so it fails just as it does when the flag forbids the
    // reading.
    if ((inFlags & VARIANT_NOVALUEPROP) || !inSource.punkVal) return DISP_E_TYPEMISMATCH;
    // Owns what Invoke returns and clears it on every way out. The clear comes after Convert has
    // finished, and Convert's results hold their own copies or references, so they outlive it.
    platform::com::UniqueVariant theValue;
    {
        IDispatch* theDispatch = nullptr;
        if (FAILED(inSource.punkVal->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&theDispatch))))
            return DISP_E_TYPEMISMATCH;
        DISPPARAMS theNoArguments{nullptr, nullptr, 0, 0};
        HRESULT theResult = theDispatch->Invoke(DISPID_VALUE, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET,
                                                &theNoArguments, theValue.get(), nullptr, nullptr);
        // Released before the result is examined, so that the early returns below do not leak the
        // reference.
        theDispatch->Release();
        // An object without a default property counts as not convertible; other failures of the
        // call reach the caller unchanged.
        if (theResult == DISP_E_MEMBERNOTFOUND) return DISP_E_TYPEMISMATCH;
        if (FAILED(theResult)) return theResult;
    }
    // The value may be another object or a reference. Passing on a raised depth stops an object
    // whose default property answers itself.
    return Convert(*theValue.get(), inFlags, inType, inDepth + 1, outValue);
}

// VT_EMPTY and VT_NULL are valid only bare, VT_VARIANT only as an array or a reference. Stray bits
// outside the type mask and the two flags are refused first, so Convert can rely on the tag to
// pick a union member.
bool IsValidSourceTag(VARTYPE inTag) {
    const VARTYPE theBase = inTag & VT_TYPEMASK;
    if (inTag & ~(VT_TYPEMASK | VT_ARRAY | VT_BYREF)) return false;
    switch (theBase) {
    case VT_EMPTY: case VT_NULL: return !(inTag & (VT_ARRAY | VT_BYREF));
    case VT_VARIANT: return (inTag & (VT_ARRAY | VT_BYREF)) != 0;
    case VT_I1: case VT_UI1: case VT_I2: case VT_UI2: case VT_I4: case VT_UI4: case VT_INT: case VT_UINT:
    case VT_I8: case VT_UI8: case VT_R4: case VT_R8: case VT_BOOL: case VT_ERROR: case VT_BSTR:
    case VT_DISPATCH: case VT_UNKNOWN:
        return true;
    default:
        return false;
    }
}

// The order of the tests matters. References are followed first, so the later steps see plain
// values or arrays; targets that accept whole values come next, then objects, and last the scalar
// conversions. outValue must arrive empty: the steps overwrite it or pass it to VariantCopy, which
// clears it.
HRESULT Convert(const VARIANT& inSource, uint16_t inFlags, VARTYPE inType, int inDepth, VARIANT& outValue) {
    // Depth starts at 0, so ten further steps are allowed and the eleventh fails. References and
    // default properties share the count, which also ends a VARIANT that refers to itself.
    if (inDepth > kMaxIndirection) return DISP_E_TYPEMISMATCH;
    if (!IsValidSourceTag(inSource.vt)) return DISP_E_BADVARTYPE;
    if (inSource.vt & VT_BYREF) {
        // Borrowed from the referenced place and deliberately not cleared: clearing it would free
        // a value that belongs to someone else.
        VARIANT theTarget;
        HRESULT theResult = Dereference(inSource, theTarget);
        if (FAILED(theResult)) return theResult;
        return Convert(theTarget, inFlags, inType, inDepth + 1, outValue);
    }
    // Any valid source can become VT_EMPTY; its value is simply dropped.
    if (inType == VT_EMPTY) {
        outValue = VARIANT{};
        return S_OK;
    }
    // Keeps the source's own type and copies it in depth. A reference was already followed above,
    // so the copy does not depend on the place it pointed at.
    if (inType == VT_VARIANT) return VariantCopy(&outValue, &inSource);
    if (inType & VT_ARRAY) {
        // Arrays are not converted element by element: VT_ARRAY | VT_I4 goes only to the same tag.
        if (inType != inSource.vt || (inType & VT_BYREF)) return DISP_E_TYPEMISMATCH;
        return VariantCopy(&outValue, &inSource);
    }
    if (inSource.vt & VT_ARRAY) return DISP_E_TYPEMISMATCH;
    const bool theSourceIsObject = inSource.vt == VT_DISPATCH || inSource.vt == VT_UNKNOWN;
    // Comes before the default property step, so that asking for an interface yields the object
    // itself and not its value.
    if (inType == VT_DISPATCH || inType == VT_UNKNOWN) return ToObject(inSource, inType, outValue);
    // VT_NULL and VT_ERROR are left to the switch, which refuses an object without calling into
    // it.
    if (theSourceIsObject && inType != VT_NULL && inType != VT_ERROR)
        return ConvertDefaultValue(inSource, inFlags, inType, inDepth, outValue);
    switch (inType) {
    case VT_NULL:
        // Besides VT_NULL itself only VT_EMPTY becomes VT_NULL; a null BSTR or a null object does
        // not.
        if (inSource.vt != VT_EMPTY && inSource.vt != VT_NULL) return DISP_E_TYPEMISMATCH;
        outValue = VARIANT{};
        outValue.vt = VT_NULL;
        return S_OK;
    case VT_ERROR:
        if (inSource.vt != VT_ERROR) return DISP_E_TYPEMISMATCH;
        // A plain assignment is enough, as an error code owns nothing.
        outValue = inSource;
        return S_OK;
    case VT_I1: case VT_UI1: case VT_I2: case VT_UI2: case VT_I4: case VT_UI4: case VT_INT: case VT_UINT:
    case VT_I8: case VT_UI8:
        return ToInteger(inSource, inType, outValue);
    case VT_R4: case VT_R8:
        return ToReal(inSource, inType, outValue);
    case VT_BOOL:
        return ToBool(inSource, outValue);
    case VT_BSTR:
        return ToText(inSource, inFlags, outValue);
    default:
        return DISP_E_BADVARTYPE;
    }
}

}  // namespace

HRESULT VariantChangeTypeEx(VARIANT* outDest, const VARIANT* inSource, LCID inLocale, uint16_t inFlags,
                            VARTYPE inType) {
    if (!outDest || !inSource) return E_INVALIDARG;
    // Converting into a separate value lets outDest and inSource be the same VARIANT, and keeps
    // outDest intact if the conversion fails.
    VARIANT theResult;
    HRESULT theStatus = Convert(*inSource, inFlags, inType, 0, theResult);
    if (FAILED(theStatus)) return theStatus;
    // outDest must hold a valid VARIANT on entry, because its old content is freed here. This can
    // still fail, for a locked array for instance.
    theStatus = VariantClear(outDest);
    if (FAILED(theStatus)) {
        // The finished result was never handed over, so its text, array or reference has to be
        // freed here.
        VariantClear(&theResult);
        return theStatus;
    }
    *outDest = theResult;
    return S_OK;
}

HRESULT VariantChangeType(VARIANT* outDest, const VARIANT* inSource, uint16_t inFlags, VARTYPE inType) {
    return VariantChangeTypeEx(outDest, inSource, LOCALE_USER_DEFAULT, inFlags, inType);
}
