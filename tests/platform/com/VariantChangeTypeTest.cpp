/*
 * Runs VariantChangeType through a table of conversions, then through conversions in place and
 * through references. Each table row makes its own source value and states the target type, the
 * flags, the status and the text that Describe() gives for the result. One loop carries out the
 * rows, so a new conversion rule usually needs just a new row. Describe() puts the type before the
 * value, as in "I4:42", so a single comparison checks both. The separate tests cover what a row
 * cannot express: a target that is its own source, and variants that point at other storage.
 */
#include "platform/com/SafeArray.h"
#include "platform/com/Variant.h"
#include "tests/platform/com/ComTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using comtest::Describe;
using comtest::MakeBool;
using comtest::MakeI4;
using comtest::MakeOfType;
using comtest::MakeR8;
using comtest::MakeText;

namespace {

// The row holds a function that makes the source, not the source itself. Texts and arrays own
// memory, so a value is created when the loop reaches the row and can be released there without
// touching the static table.
struct ChangeCase {
    const char* what;
    // A plain function pointer, so the lambdas in the table cannot capture anything and must build
    // the whole value inside their bodies.
    VARIANT (*make)();
    VARTYPE to;
    // Passed on unchanged. With VARIANT_ALPHABOOL a true value becomes the text "True"; with 0 it
    // becomes "-1".
    uint16_t flags;
    HRESULT expected;
    // Rows that expect a failure hold nullptr here, which is not compared because the loop reads
    // this field for S_OK alone.
    const char* result;  // Describe() of the converted value when expected is S_OK
};

// Rows at the edge of a range come in pairs. 2147483647.4 rounds down and fits an int32, while
// 2147483647.5 lies halfway between an odd and an even number, goes to the even 2147483648 and
// overflows. The same rule turns 2.5 into 2 and 3.5 into 4. A true boolean is -1 with all bits
// set, so it becomes byte 255, although the text "-1" overflows a byte. The row with an embedded
// NUL passes an explicit length of 3, since a length found by scanning would stop after "12" and
// yield a valid number.
const ChangeCase kCases[] = {
    // Numbers to text, C locale, 15 significant digits for doubles and 7 for floats.
    {"int to text", [] { return MakeI4(42); }, VT_BSTR, 0, S_OK, "BSTR:42"},
    {"negative int to text", [] { return MakeI4(-7); }, VT_BSTR, 0, S_OK, "BSTR:-7"},
    {"double to text", [] { return MakeR8(2.5); }, VT_BSTR, 0, S_OK, "BSTR:2.5"},
    {"tenth to text", [] { return MakeR8(0.1); }, VT_BSTR, 0, S_OK, "BSTR:0.1"},
    {"third to text", [] { return MakeR8(1.0 / 3); }, VT_BSTR, 0, S_OK, "BSTR:0.333333333333333"},
    {"large double uses an exponent", [] { return MakeR8(1e20); }, VT_BSTR, 0, S_OK, "BSTR:1E+20"},
    {"small double uses an exponent", [] { return MakeR8(1.5e-7); }, VT_BSTR, 0, S_OK, "BSTR:1.5E-07"},
    {"long integer in a double", [] { return MakeR8(123456789012345678.0); }, VT_BSTR, 0, S_OK, "BSTR:1.23456789012346E+17"},
    {"negative zero", [] { return MakeR8(-0.0); }, VT_BSTR, 0, S_OK, "BSTR:0"},
    {"float keeps 7 digits", [] { VARIANT v; v.vt = VT_R4; v.fltVal = 0.1f; return v; }, VT_BSTR, 0, S_OK, "BSTR:0.1"},
    // Text to numbers.
    {"text to int", [] { return MakeText(u"42"); }, VT_I4, 0, S_OK, "I4:42"},
    {"blanks and sign", [] { return MakeText(u" \t-12 "); }, VT_I4, 0, S_OK, "I4:-12"},
    {"half rounds to even (down)", [] { return MakeText(u"2.5"); }, VT_I4, 0, S_OK, "I4:2"},
    {"half rounds to even (up)", [] { return MakeText(u"3.5"); }, VT_I4, 0, S_OK, "I4:4"},
    {"negative half rounds to even", [] { return MakeText(u"-2.5"); }, VT_I4, 0, S_OK, "I4:-2"},
    {"group separators", [] { return MakeText(u"1,234"); }, VT_I4, 0, S_OK, "I4:1234"},
    {"exponent", [] { return MakeText(u"1e3"); }, VT_I4, 0, S_OK, "I4:1000"},
    {"hexadecimal", [] { return MakeText(u"&H1F"); }, VT_I4, 0, S_OK, "I4:31"},
    {"octal", [] { return MakeText(u"&O17"); }, VT_I4, 0, S_OK, "I4:15"},
    {"word is no number", [] { return MakeText(u"abc"); }, VT_I4, 0, DISP_E_TYPEMISMATCH, nullptr},
    {"empty text is no number", [] { return MakeText(u""); }, VT_I4, 0, DISP_E_TYPEMISMATCH, nullptr},
    {"trailing garbage", [] { return MakeText(u"12abc"); }, VT_I4, 0, DISP_E_TYPEMISMATCH, nullptr},
    {"two points", [] { return MakeText(u"1.5.2"); }, VT_R8, 0, DISP_E_TYPEMISMATCH, nullptr},
    {"exponent without digits", [] { return MakeText(u"1e"); }, VT_R8, 0, DISP_E_TYPEMISMATCH, nullptr},
    {"embedded NUL", [] { return MakeText(std::u16string_view(u"12\0", 3)); }, VT_I4, 0, DISP_E_TYPEMISMATCH, nullptr},
    {"int32 overflow", [] { return MakeText(u"2147483648"); }, VT_I4, 0, DISP_E_OVERFLOW, nullptr},
    {"int32 minimum", [] { return MakeText(u"-2147483648"); }, VT_I4, 0, S_OK, "I4:-2147483648"},
    {"double overflow", [] { return MakeText(u"1e400"); }, VT_R8, 0, DISP_E_OVERFLOW, nullptr},
    {"double underflow is zero", [] { return MakeText(u"1e-400"); }, VT_R8, 0, S_OK, "R8:0"},
    {"text to double", [] { return MakeText(u"0.1"); }, VT_R8, 0, S_OK, "R8:0.10000000000000001"},
    {"float overflow", [] { return MakeText(u"1e39"); }, VT_R4, 0, DISP_E_OVERFLOW, nullptr},
    {"int64 maximum exactly", [] { return MakeText(u"9223372036854775807"); }, VT_I8, 0, S_OK, "I8:9223372036854775807"},
    {"uint64 maximum exactly", [] { return MakeText(u"18446744073709551615"); }, VT_UI8, 0, S_OK, "UI8:18446744073709551615"},
    {"negative to byte", [] { return MakeText(u"-1"); }, VT_UI1, 0, DISP_E_OVERFLOW, nullptr},
    // Between number types.
    {"byte overflow", [] { return MakeI4(256); }, VT_UI1, 0, DISP_E_OVERFLOW, nullptr},
    {"byte maximum", [] { return MakeI4(255); }, VT_UI1, 0, S_OK, "UI1:255"},
    {"signed byte overflow", [] { return MakeI4(-129); }, VT_I1, 0, DISP_E_OVERFLOW, nullptr},
    {"short overflow", [] { return MakeI4(40000); }, VT_I2, 0, DISP_E_OVERFLOW, nullptr},
    {"double below the int32 edge", [] { return MakeR8(2147483647.4); }, VT_I4, 0, S_OK, "I4:2147483647"},
    {"double rounding past the int32 edge", [] { return MakeR8(2147483647.5); }, VT_I4, 0, DISP_E_OVERFLOW, nullptr},
    {"NaN to int", [] { return MakeR8(std::numeric_limits<double>::quiet_NaN()); }, VT_I4, 0, DISP_E_OVERFLOW, nullptr},
    {"minus a half to int", [] { return MakeR8(-0.5); }, VT_I4, 0, S_OK, "I4:0"},
    {"one and a half to int", [] { return MakeR8(1.5); }, VT_I4, 0, S_OK, "I4:2"},
    {"double too large for a float", [] { return MakeR8(1e300); }, VT_R4, 0, DISP_E_OVERFLOW, nullptr},
    {"int to double", [] { return MakeI4(-3); }, VT_R8, 0, S_OK, "R8:-3"},
    // Booleans are -1 and 0.
    {"true to int", [] { return MakeBool(true); }, VT_I4, 0, S_OK, "I4:-1"},
    {"true to byte sets all bits", [] { return MakeBool(true); }, VT_UI1, 0, S_OK, "UI1:255"},
    {"true to double", [] { return MakeBool(true); }, VT_R8, 0, S_OK, "R8:-1"},
    {"true to text", [] { return MakeBool(true); }, VT_BSTR, 0, S_OK, "BSTR:-1"},
    {"false to text", [] { return MakeBool(false); }, VT_BSTR, 0, S_OK, "BSTR:0"},
    {"true to text by name", [] { return MakeBool(true); }, VT_BSTR, VARIANT_ALPHABOOL, S_OK, "BSTR:True"},
    {"false to text by name", [] { return MakeBool(false); }, VT_BSTR, VARIANT_ALPHABOOL, S_OK, "BSTR:False"},
    {"zero is false", [] { return MakeI4(0); }, VT_BOOL, 0, S_OK, "BOOL:0"},
    {"nonzero is true", [] { return MakeI4(5); }, VT_BOOL, 0, S_OK, "BOOL:-1"},
    {"fraction is true", [] { return MakeR8(0.1); }, VT_BOOL, 0, S_OK, "BOOL:-1"},
    {"text True", [] { return MakeText(u"True"); }, VT_BOOL, 0, S_OK, "BOOL:-1"},
    {"text false any case", [] { return MakeText(u"fAlSe"); }, VT_BOOL, 0, S_OK, "BOOL:0"},
    {"text #TRUE#", [] { return MakeText(u" #TRUE# "); }, VT_BOOL, 0, S_OK, "BOOL:-1"},
    {"numeric text to bool", [] { return MakeText(u"2"); }, VT_BOOL, 0, S_OK, "BOOL:-1"},
    {"zero text to bool", [] { return MakeText(u"0"); }, VT_BOOL, 0, S_OK, "BOOL:0"},
    {"other words are no bool", [] { return MakeText(u"yes"); }, VT_BOOL, 0, DISP_E_TYPEMISMATCH, nullptr},
    // Empty, null and errors.
    {"empty to int", [] { return MakeOfType(VT_EMPTY); }, VT_I4, 0, S_OK, "I4:0"},
    {"empty to text", [] { return MakeOfType(VT_EMPTY); }, VT_BSTR, 0, S_OK, "BSTR:"},
    {"empty to bool", [] { return MakeOfType(VT_EMPTY); }, VT_BOOL, 0, S_OK, "BOOL:0"},
    {"empty to object", [] { return MakeOfType(VT_EMPTY); }, VT_DISPATCH, 0, S_OK, "DISPATCH:null"},
    {"null to int", [] { return MakeOfType(VT_NULL); }, VT_I4, 0, DISP_E_TYPEMISMATCH, nullptr},
    {"null to text", [] { return MakeOfType(VT_NULL); }, VT_BSTR, 0, DISP_E_TYPEMISMATCH, nullptr},
    {"null to null", [] { return MakeOfType(VT_NULL); }, VT_NULL, 0, S_OK, "NULL"},
    {"int to null", [] { return MakeI4(1); }, VT_NULL, 0, DISP_E_TYPEMISMATCH, nullptr},
    {"anything to empty", [] { return MakeI4(5); }, VT_EMPTY, 0, S_OK, "EMPTY"},
    {"error to int", [] { VARIANT v; v.vt = VT_ERROR; v.scode = DISP_E_PARAMNOTFOUND; return v; }, VT_I4, 0, DISP_E_TYPEMISMATCH, nullptr},
    {"error to error", [] { VARIANT v; v.vt = VT_ERROR; v.scode = DISP_E_PARAMNOTFOUND; return v; }, VT_ERROR, 0, S_OK, "ERROR:0x80020004"},
    {"text to object", [] { return MakeText(u"5"); }, VT_DISPATCH, 0, DISP_E_TYPEMISMATCH, nullptr},
    {"unsupported target type", [] { return MakeI4(1); }, VT_DATE, 0, DISP_E_BADVARTYPE, nullptr},
    {"unknown source type", [] { return MakeOfType(0x7F); }, VT_I4, 0, DISP_E_BADVARTYPE, nullptr},
    {"array to text", [] { VARIANT v; v.vt = VT_ARRAY | VT_UI1; v.parray = SafeArrayCreateVector(VT_UI1, 0, 2); return v; }, VT_BSTR, 0, DISP_E_TYPEMISMATCH, nullptr},
};

// Checks the status and also the target after a failure, because callers may rely on the old value
// still being there.
TEST(VariantChangeType, ConvertsAsAutomationDoes) {
    for (const ChangeCase& theCase : kCases) {
        // The rows share the same assertions, so the row's name has to be added to the message to
        // show which conversion failed.
        SCOPED_TRACE(theCase.what);
        VARIANT theSource = theCase.make();
        // The target starts with a number that no row expects as its result. A conversion that
        // fails but still writes, or that succeeds without writing, therefore shows up.
        VARIANT theResult = MakeI4(777);
        const HRESULT theStatus = VariantChangeType(&theResult, &theSource, theCase.flags, theCase.to);
        EXPECT_EQ(theCase.expected, theStatus);
        if (theCase.expected == S_OK) {
            EXPECT_EQ(theCase.result, Describe(theResult));
        } else {
            EXPECT_EQ("I4:777", Describe(theResult)) << "a failed conversion leaves its target alone";
        }
        // A result such as "BSTR:42" owns its string, so it is released before the next row makes
        // a new target.
        VariantClear(&theResult);
        // VariantClear answers the unknown type 0x7F with DISP_E_BADVARTYPE, so that source is
        // skipped. The others are still the test's to release after the conversion, notably the
        // texts and the array.
        if (theSource.vt != 0x7F) VariantClear(&theSource);
    }
}

// With one variable as source and target, the old text must be read completely before it is
// released or overwritten by the new value.
TEST(VariantChangeType, ConvertsInPlace) {
    VARIANT theValue = MakeText(u"  17 ");
    // The blanks around the digits are ignored, so "  17 " gives the number 17.
    ASSERT_EQ(S_OK, VariantChangeType(&theValue, &theValue, 0, VT_I4));
    EXPECT_EQ("I4:17", Describe(theValue));
    // Going back to text gives "17" without the blanks, which shows that the string is made from
    // the number and is not the earlier one.
    ASSERT_EQ(S_OK, VariantChangeType(&theValue, &theValue, 0, VT_BSTR));
    EXPECT_EQ("BSTR:17", Describe(theValue));
    VariantClear(&theValue);
}

// A variant with VT_BYREF holds a pointer to storage that belongs to someone else. The conversion
// has to read through the pointer, and the reference itself is not cleared here because it owns
// nothing.
TEST(VariantChangeType, FollowsReferences) {
    int32_t theNumber = 12;
    VARIANT theRef;
    theRef.vt = VT_BYREF | VT_I4;
    theRef.plVal = &theNumber;
    VARIANT theResult;
    ASSERT_EQ(S_OK, VariantChangeType(&theResult, &theRef, 0, VT_BSTR));
    EXPECT_EQ("BSTR:12", Describe(theResult));
    // Frees the text "12" so that the same variable can serve as the target of the next
    // conversion.
    VariantClear(&theResult);

    // A reference to a VARIANT that holds a text, behind a second reference.
    VARIANT theText = MakeText(u"3.25");
    // The conversion needs two steps to reach the value: theOuter points to theInner, theInner
    // points to theText, and the text "3.25" then becomes the double 3.25.
    VARIANT theInner;
    theInner.vt = VT_BYREF | VT_VARIANT;
    theInner.pvarVal = &theText;
    VARIANT theOuter;
    theOuter.vt = VT_BYREF | VT_VARIANT;
    theOuter.pvarVal = &theInner;
    ASSERT_EQ(S_OK, VariantChangeType(&theResult, &theOuter, 0, VT_R8));
    EXPECT_EQ("R8:3.25", Describe(theResult));
    EXPECT_EQ("BSTR:3.25", Describe(theText)) << "the referenced value is untouched";
    // Only theText owns a string here. The two references borrow it, and theResult holds a plain
    // double.
    VariantClear(&theText);

    // The referenced type equals the target type, so no number has to be converted. The null
    // pointer must be refused even then, before the value is read through it.
    VARIANT theNull;
    theNull.vt = VT_BYREF | VT_I4;
    theNull.plVal = nullptr;
    EXPECT_EQ(E_INVALIDARG, VariantChangeType(&theResult, &theNull, 0, VT_I4));

    // A reference chain that loops ends in an error, not a hang.
    VARIANT theLoop;
    // The variant points at itself, so each step along the chain arrives at the same VT_BYREF
    // value again. Only a bound on the number of steps can end the walk.
    theLoop.vt = VT_BYREF | VT_VARIANT;
    theLoop.pvarVal = &theLoop;
    EXPECT_EQ(DISP_E_TYPEMISMATCH, VariantChangeType(&theResult, &theLoop, 0, VT_I4));
}

}  // namespace
