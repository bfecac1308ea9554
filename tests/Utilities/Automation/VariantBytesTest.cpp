/*
 * Checks that bytes packed into a VARIANT can be reached again, and that text in several code
 * pages becomes BSTRs. A successful AccessVARIANT keeps the array locked until the matching
 * UnaccessVARIANT, so the tests pair the two calls before the array goes away. The fixture sends
 * the event log to a private file, which the first test reads to see how a refused pointer is
 * reported. The text cases also check that an empty result is still a non-null BSTR.
 */
#include "Utilities/Automation/VariantBytes.h"
#include "platform/com/BStr.h"
#include "platform/com/SafeArray.h"
#include "platform/com/Variant.h"
#include "tests/Utilities/Errors/EventFileFixture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using VariantBytes = EventFileFixture;

TEST_F(VariantBytes, BytesGoIntoAVariantAndComeBackOut) {
    platform::com::UniqueVariant theVariant;
    ASSERT_EQ(S_OK, PtrToVARIANT("picture", 7, theVariant.get()));
    EXPECT_EQ(VT_ARRAY | VT_UI1, theVariant->vt);
    const uint8_t* theData = nullptr;
    size_t theLength = 0;
    ASSERT_EQ(S_OK, AccessVARIANT(theVariant.get(), theData, theLength));
    ASSERT_EQ(7u, theLength);
    EXPECT_EQ(0, std::memcmp("picture", theData, 7));
    EXPECT_EQ(S_OK, UnaccessVARIANT(theVariant.get()));

    platform::com::UniqueVariant theEmpty;
    ASSERT_EQ(S_OK, PtrToVARIANT(nullptr, 0, theEmpty.get()));
    ASSERT_EQ(S_OK, AccessVARIANT(theEmpty.get(), theData, theLength));
    EXPECT_EQ(0u, theLength);
    UnaccessVARIANT(theEmpty.get());
    // A null pointer is accepted with length 0, as above, but with length 3 there would be bytes
    // to copy, so the call fails and logs the condition that did not hold.
    EXPECT_EQ(E_POINTER, PtrToVARIANT(nullptr, 3, theEmpty.get()));
    EXPECT_NE(std::string::npos, Events().find("((inPtr) || (inLen == 0))")) << Events();
}

TEST_F(VariantBytes, ReferencesAreFollowedToAnArrayWithItsOwnLowerBound) {
    SAFEARRAY* theArray = SafeArrayCreateVector(VT_UI1, 1, 10);
    // Despite its name this VARIANT holds a pointer to the SAFEARRAY pointer, and theReference
    // points at it in turn, so two different kinds of reference are followed. The vector starts at
    // index 1 and ends at 10, which makes 10 - 1 + 1 = 10 bytes.
    VARIANT theByValue;
    VariantInit(&theByValue);
    theByValue.vt = VT_ARRAY | VT_UI1 | VT_BYREF;
    theByValue.pparray = &theArray;
    VARIANT theReference;
    VariantInit(&theReference);
    theReference.vt = VT_BYREF | VT_VARIANT;
    theReference.pvarVal = &theByValue;
    const uint8_t* theData = nullptr;
    size_t theLength = 0;
    ASSERT_EQ(S_OK, AccessVARIANT(&theReference, theData, theLength));
    EXPECT_EQ(10u, theLength);
    EXPECT_EQ(S_OK, UnaccessVARIANT(&theReference));
    // SafeArrayDestroy refuses a locked array, so S_OK shows that the lock was released through
    // the same references.
    EXPECT_EQ(S_OK, SafeArrayDestroy(theArray));  // unlocked again
}

TEST_F(VariantBytes, AnythingButAByteArrayIsRefused) {
    const uint8_t* theData = nullptr;
    size_t theLength = 0;
    platform::com::UniqueVariant theNumbers;
    theNumbers->vt = VT_ARRAY | VT_I4;
    theNumbers->parray = SafeArrayCreateVector(VT_I4, 0, 4);
    EXPECT_EQ(E_INVALIDARG, AccessVARIANT(theNumbers.get(), theData, theLength));
    platform::com::UniqueVariant theText;
    theText->vt = VT_BSTR;
    theText->bstrVal = SysAllocString(u"bytes");
    EXPECT_EQ(E_INVALIDARG, AccessVARIANT(theText.get(), theData, theLength));

    VARIANT theNull;
    VariantInit(&theNull);
    theNull.vt = VT_BYREF | VT_VARIANT;
    theNull.pvarVal = nullptr;
    EXPECT_EQ(E_POINTER, AccessVARIANT(&theNull, theData, theLength));

    // Twelve links are one more than are followed.
    platform::com::UniqueVariant theBytes;
    PtrToVARIANT("x", 1, theBytes.get());
    VARIANT theChain[12];
    for (int i = 0; i < 12; ++i) {
        VariantInit(&theChain[i]);
        theChain[i].vt = VT_BYREF | VT_VARIANT;
        // Each entry points to the next and entry 11 to the bytes. Starting at entry 0 passes 12
        // references and is refused; starting at entry 1 passes 11 and succeeds.
        theChain[i].pvarVal = i == 11 ? theBytes.get() : &theChain[i + 1];
    }
    EXPECT_EQ(E_INVALIDARG, AccessVARIANT(&theChain[0], theData, theLength));
    ASSERT_EQ(S_OK, AccessVARIANT(&theChain[1], theData, theLength));
    UnaccessVARIANT(&theChain[1]);
}

TEST_F(VariantBytes, TextsInCodePagesBecomeBSTRs) {
    const struct {
        uint32_t codePage;
        const char* text;
        std::u16string expected;
    } kCases[] = {
        {0, "Gr\xC3\xBC\xC3\x9F" "e", u"Grüße"},
        {65001, "\xE2\x82\xAC", u"€"},
        {1252, "\x80 \x93quoted\x94 \xE9", u"€ “quoted” é"},
        {28591, "\x80\xE9", u"\u0080é"},
        {20127, "plain", u"plain"},
        {20127, "caf\xE9", u""},
        {437, "any", u""},
    };
    for (const auto& theCase : kCases) {
        // A length of -1 reads up to the terminating zero.
        platform::com::UniqueBStr theText(MultiByteToBSTR(theCase.codePage, theCase.text, -1));
        ASSERT_NE(nullptr, theText.get());
        EXPECT_EQ(theCase.expected, theText.view()) << theCase.codePage;
    }
    platform::com::UniqueBStr theCut(MultiByteToBSTR(0, "abcdef", 3));
    EXPECT_EQ(u"abc", theCut.view());
    platform::com::UniqueBStr theNull(MultiByteToBSTR(0, nullptr, 5));
    EXPECT_EQ(0u, SysStringLen(theNull.get()));
    ASSERT_NE(nullptr, theNull.get());

    BSTR theEmpty = BSTROrEmpty(nullptr);
    ASSERT_NE(nullptr, theEmpty);
    EXPECT_EQ(0u, SysStringLen(theEmpty));
    // Both calls give the same pointer, so the empty BSTR is shared and is not handed to a
    // UniqueBStr, which would free it.
    EXPECT_EQ(theEmpty, BSTROrEmpty(nullptr));
    EXPECT_EQ(theCut.get(), BSTROrEmpty(theCut.get()));
}

}  // namespace
