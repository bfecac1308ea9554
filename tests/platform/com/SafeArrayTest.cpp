/*
 * Checks the SAFEARRAY functions on one-dimensional arrays: bounds, refused shapes, nested locks,
 * ownership of elements and the scoped lock of SafeArrayAccess. An array goes from creation
 * through element or data access to its destruction, which succeeds only once its locks are
 * undone. Arrays of BSTR and VARIANT own their elements, so the tests free their own values
 * separately and watch a reference count.
 */
#include "platform/com/SafeArray.h"
#include "tests/platform/com/ComTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

using comtest::Describe;

namespace {

TEST(SafeArray, VectorShapeAndBounds) {
    // Lower bound 5 with 3 elements makes 5 to 5 + 3 - 1 = 7 the valid indices.
    SAFEARRAY* theArray = SafeArrayCreateVector(VT_UI1, 5, 3);
    ASSERT_TRUE(theArray);
    EXPECT_EQ(1u, SafeArrayGetDim(theArray));
    EXPECT_EQ(1u, SafeArrayGetElemsize(theArray));
    VARTYPE theType = VT_EMPTY;
    EXPECT_EQ(S_OK, SafeArrayGetVartype(theArray, &theType));
    EXPECT_EQ(VT_UI1, theType);
    int32_t theLower = 0, theUpper = 0;
    EXPECT_EQ(S_OK, SafeArrayGetLBound(theArray, 1, &theLower));
    EXPECT_EQ(S_OK, SafeArrayGetUBound(theArray, 1, &theUpper));
    EXPECT_EQ(5, theLower);
    EXPECT_EQ(7, theUpper);
    // Dimensions are numbered from 1, so 2 is already past the only one.
    EXPECT_EQ(DISP_E_BADINDEX, SafeArrayGetUBound(theArray, 2, &theUpper));
    uint8_t theByte = 9;
    const int32_t theIndex = 7;
    EXPECT_EQ(S_OK, SafeArrayPutElement(theArray, &theIndex, &theByte));
    // The nearest invalid indices, one on each side of the range.
    const int32_t theOutside[] = {4, 8};
    for (int32_t theBad : theOutside) EXPECT_EQ(DISP_E_BADINDEX, SafeArrayPutElement(theArray, &theBad, &theByte));
    // Index 7 lands at offset 7 - 5 = 2; the two bytes before it still hold the zeros from
    // creation.
    EXPECT_EQ(0, std::memcmp(theArray->pvData, "\0\0\x09", 3));
    EXPECT_EQ(S_OK, SafeArrayDestroy(theArray));
}

TEST(SafeArray, ImpossibleShapesAreRefused) {
    const SAFEARRAYBOUND theTwo[2] = {{2, 0}, {2, 0}};
    EXPECT_EQ(nullptr, SafeArrayCreate(VT_UI1, 2, theTwo)) << "one dimension only";
    EXPECT_EQ(nullptr, SafeArrayCreateVector(VT_DATE, 0, 1)) << "an element type arrays cannot hold";
    // A VARIANT takes at least 16 bytes, so this many would need 4 GiB or more.
    EXPECT_EQ(nullptr, SafeArrayCreateVector(VT_VARIANT, 0, 0x10000000)) << "beyond the size limit";
    // The upper bound would be INT32_MAX + 2 - 1, one more than int32_t can hold.
    EXPECT_EQ(nullptr, SafeArrayCreateVector(VT_UI1, INT32_MAX, 2)) << "an upper bound beyond 32 bits";
    SAFEARRAY* theEmpty = SafeArrayCreateVector(VT_UI1, 0, 0);
    ASSERT_TRUE(theEmpty);
    void* theData = nullptr;
    EXPECT_EQ(S_OK, SafeArrayAccessData(theEmpty, &theData));
    EXPECT_TRUE(theData) << "even an empty array gives data to lock";
    EXPECT_EQ(S_OK, SafeArrayUnaccessData(theEmpty));
    EXPECT_EQ(S_OK, SafeArrayDestroy(theEmpty));
}

TEST(SafeArray, LockedArrayCanBeNeitherDestroyedNorResized) {
    SAFEARRAY* theArray = SafeArrayCreateVector(VT_UI1, 0, 4);
    void* theData = nullptr;
    ASSERT_EQ(S_OK, SafeArrayAccessData(theArray, &theData));
    EXPECT_EQ(theArray->pvData, theData);
    // SafeArrayAccessData took the first lock, so two are held now, and each needs its own release
    // before the array can be destroyed or resized.
    ASSERT_EQ(S_OK, SafeArrayLock(theArray));  // locks nest
    EXPECT_EQ(DISP_E_ARRAYISLOCKED, SafeArrayDestroy(theArray));
    const SAFEARRAYBOUND theBound{8, 0};
    EXPECT_EQ(DISP_E_ARRAYISLOCKED, SafeArrayRedim(theArray, &theBound));
    VARIANT theHolder;
    // From here the VARIANT owns the array. The failed clear below must leave it in place, or the
    // array could no longer be reached through theHolder.
    theHolder.vt = VT_ARRAY | VT_UI1;
    theHolder.parray = theArray;
    EXPECT_EQ(DISP_E_ARRAYISLOCKED, VariantClear(&theHolder));
    EXPECT_EQ(VT_ARRAY | VT_UI1, theHolder.vt) << "the VARIANT still holds the array";
    EXPECT_EQ(S_OK, SafeArrayUnlock(theArray));
    EXPECT_EQ(DISP_E_ARRAYISLOCKED, SafeArrayDestroy(theArray)) << "one lock is still held";
    EXPECT_EQ(S_OK, SafeArrayUnaccessData(theArray));
    EXPECT_EQ(E_UNEXPECTED, SafeArrayUnlock(theArray)) << "unlocking an unlocked array";
    EXPECT_EQ(S_OK, SafeArrayRedim(theArray, &theBound));
    // The array grew from 4 to 8 bytes, so offsets 4 to 7 are the new ones.
    EXPECT_EQ(0, std::memcmp(static_cast<uint8_t*>(theArray->pvData) + 4, "\0\0\0\0", 4)) << "new elements are zero";
    // With no lock left, clearing the VARIANT destroys the array, so no SafeArrayDestroy follows.
    EXPECT_EQ(S_OK, VariantClear(&theHolder));
}

TEST(SafeArray, ElementsAreOwnedAndCopied) {
    SAFEARRAY* theArray = SafeArrayCreateVector(VT_VARIANT, 0, 3);
    ASSERT_TRUE(theArray);
    comtest::CountedObject theObject;
    VARIANT theText = comtest::MakeText(u"two");
    VARIANT theUnknown;
    theUnknown.vt = VT_UNKNOWN;
    // The pointer is borrowed without AddRef, so theUnknown is never cleared. The count goes from
    // 1 to 2 with the array, to 3 with its copy, and back to 1.
    theUnknown.punkVal = &theObject;
    VARIANT theNumber = comtest::MakeI4(1);
    int32_t theIndex = 0;
    EXPECT_EQ(S_OK, SafeArrayPutElement(theArray, &theIndex, &theNumber));
    theIndex = 1;
    EXPECT_EQ(S_OK, SafeArrayPutElement(theArray, &theIndex, &theText));
    theIndex = 2;
    EXPECT_EQ(S_OK, SafeArrayPutElement(theArray, &theIndex, &theUnknown));
    EXPECT_EQ(2, theObject.refs()) << "the array holds its own reference";
    VariantClear(&theText);

    SAFEARRAY* theCopy = nullptr;
    ASSERT_EQ(S_OK, SafeArrayCopy(theArray, &theCopy));
    EXPECT_EQ(3, theObject.refs());
    VARIANT theElement;
    theIndex = 1;
    ASSERT_EQ(S_OK, SafeArrayGetElement(theCopy, &theIndex, &theElement));
    EXPECT_EQ("BSTR:two", Describe(theElement));
    VariantClear(&theElement);
    EXPECT_EQ(S_OK, SafeArrayDestroy(theArray));
    EXPECT_EQ(S_OK, SafeArrayDestroy(theCopy));
    EXPECT_EQ(1, theObject.refs()) << "destroying the arrays released every element";

    SAFEARRAY* theTexts = SafeArrayCreateVector(VT_BSTR, 1, 1);
    BSTR theValue = SysAllocString(u"x");
    theIndex = 1;
    // For VT_BSTR the argument is the string pointer itself, whereas bytes and VARIANTs above are
    // passed by address.
    EXPECT_EQ(S_OK, SafeArrayPutElement(theTexts, &theIndex, theValue)) << "a BSTR element is given itself";
    // Putting and getting each make a copy, so the test frees both theValue and theRead.
    SysFreeString(theValue);
    BSTR theRead = nullptr;
    EXPECT_EQ(S_OK, SafeArrayGetElement(theTexts, &theIndex, &theRead));
    EXPECT_EQ(u"x", platform::com::BStrView(theRead));
    SysFreeString(theRead);
    const SAFEARRAYBOUND theNone{0, 1};
    EXPECT_EQ(S_OK, SafeArrayRedim(theTexts, &theNone)) << "shrinking frees the removed texts";
    EXPECT_EQ(S_OK, SafeArrayDestroy(theTexts));
}

TEST(SafeArray, AccessHelperHoldsTheLockForItsScope) {
    const uint8_t theBytes[] = {1, 2, 3};
    SAFEARRAY* theArray = platform::com::CreateByteArray(theBytes, sizeof theBytes);
    {
        // The lock is given up when theAccess goes out of scope, so the block must close before
        // the final SafeArrayDestroy can succeed.
        platform::com::SafeArrayAccess theAccess(theArray);
        ASSERT_TRUE(theAccess.ok());
        EXPECT_EQ(3u, theAccess.count());
        EXPECT_EQ(0, std::memcmp(theAccess.data(), theBytes, 3));
        EXPECT_EQ(DISP_E_ARRAYISLOCKED, SafeArrayDestroy(theArray));
    }
    EXPECT_EQ(S_OK, SafeArrayDestroy(theArray));
    EXPECT_FALSE(platform::com::SafeArrayAccess(nullptr).ok());
}

}  // namespace
