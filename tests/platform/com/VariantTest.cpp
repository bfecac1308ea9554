/*
 * Checks who owns what after VariantClear, VariantCopy and VariantCopyInd. For objects the
 * reference count of a local CountedObject gives the answer; for texts and arrays the copy must
 * have a different pointer from the source. Each test releases what it made, so a leak points to
 * the function under test.
 */
#include "platform/com/SafeArray.h"
#include "platform/com/Variant.h"
#include "tests/platform/com/ComTestSupport.h"

#include <gtest/gtest.h>

using comtest::Describe;

namespace {

TEST(Variant, ClearFreesWhatItOwns) {
    comtest::CountedObject theObject;
    // This second reference is the one theValue takes over, so clearing it brings the count from 2
    // back to 1.
    theObject.AddRef();
    VARIANT theValue;
    theValue.vt = VT_UNKNOWN;
    theValue.punkVal = &theObject;
    EXPECT_EQ(S_OK, VariantClear(&theValue));
    EXPECT_EQ(1, theObject.refs());
    EXPECT_EQ(VT_EMPTY, theValue.vt);

    VARIANT theText = comtest::MakeText(u"gone");
    EXPECT_EQ(S_OK, VariantClear(&theText));  // the sanitizer sees a leak otherwise

    VARIANT theBad = comtest::MakeOfType(0x7F);
    EXPECT_EQ(DISP_E_BADVARTYPE, VariantClear(&theBad));
}

TEST(Variant, CopyIsDeep) {
    comtest::CountedObject theObject;
    VARIANT theSource;
    theSource.vt = VT_UNKNOWN;
    // No AddRef here: theSource merely borrows the local object's first reference and is therefore
    // not cleared.
    theSource.punkVal = &theObject;
    VARIANT theCopy = comtest::MakeText(u"replaced");
    EXPECT_EQ(S_OK, VariantCopy(&theCopy, &theSource));
    EXPECT_EQ(2, theObject.refs());
    VariantClear(&theCopy);
    EXPECT_EQ(1, theObject.refs());

    // The copy must go by the stored length of 3; stopping at the NUL would give 1.
    const char16_t theUnits[] = {u'a', u'\0', u'b'};
    VARIANT theText;
    theText.vt = VT_BSTR;
    theText.bstrVal = SysAllocStringLen(theUnits, 3);
    ASSERT_EQ(S_OK, VariantCopy(&theCopy, &theText));
    EXPECT_NE(theText.bstrVal, theCopy.bstrVal);
    EXPECT_EQ(3u, SysStringLen(theCopy.bstrVal)) << "embedded NULs survive the copy";
    VariantClear(&theText);
    VariantClear(&theCopy);

    VARIANT theArray;
    theArray.vt = VT_ARRAY | VT_UI1;
    theArray.parray = platform::com::CreateByteArray("xyz", 3);
    ASSERT_EQ(S_OK, VariantCopy(&theCopy, &theArray));
    EXPECT_NE(theArray.parray, theCopy.parray);
    EXPECT_EQ(3u, theCopy.parray->rgsabound[0].cElements);
    VariantClear(&theArray);
    VariantClear(&theCopy);
}

TEST(Variant, CopyIndFollowsTheReference) {
    BSTR theText = SysAllocString(u"shared");
    VARIANT theRef;
    theRef.vt = VT_BYREF | VT_BSTR;
    theRef.pbstrVal = &theText;
    VARIANT theCopy;
    ASSERT_EQ(S_OK, VariantCopy(&theCopy, &theRef));
    EXPECT_EQ(VT_BYREF | VT_BSTR, theCopy.vt) << "VariantCopy keeps the reference";
    // The target still holds the reference from the copy above. Replacing it must not free
    // theText, which the test releases itself.
    ASSERT_EQ(S_OK, VariantCopyInd(&theCopy, &theRef));
    EXPECT_EQ("BSTR:shared", Describe(theCopy));
    EXPECT_NE(theText, theCopy.bstrVal);
    VariantClear(&theCopy);
    SysFreeString(theText);
}

}  // namespace
