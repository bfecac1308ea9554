/*
 * Walks an IEnumVARIANT over three elements with Next, Clone, Reset and Skip. One cursor is
 * carried through the whole test, so the order of the calls matters: two elements are taken, the
 * clone is made in front of the third, and only then is the original run to its end.
 */
#include "platform/com/ComPtr.h"
#include "platform/com/EnumVariant.h"
#include "tests/platform/com/ComTestSupport.h"

#include <gtest/gtest.h>

using comtest::Describe;
using platform::com::ComPtr;

namespace {

TEST(EnumVariant, EnumeratesCopiesTakenAtCreation) {
    VARIANT theItems[3] = {comtest::MakeI4(1), comtest::MakeText(u"two"), comtest::MakeR8(3.5)};
    ComPtr<IEnumVARIANT> theEnum;
    ASSERT_EQ(S_OK, platform::com::CreateVariantEnumerator(theItems, theEnum.put()));
    VariantClear(&theItems[1]);  // the enumerator holds its own copy

    VARIANT theBatch[2];
    ULONG theFetched = 0;
    EXPECT_EQ(S_OK, theEnum->Next(2, theBatch, &theFetched));
    EXPECT_EQ(2u, theFetched);
    EXPECT_EQ("I4:1", Describe(theBatch[0]));
    EXPECT_EQ("BSTR:two", Describe(theBatch[1]));
    VariantClear(&theBatch[1]);

    ComPtr<IEnumVARIANT> theClone;
    ASSERT_EQ(S_OK, theEnum->Clone(theClone.put()));
    EXPECT_EQ(S_FALSE, theEnum->Next(2, theBatch, &theFetched)) << "only one element was left";
    EXPECT_EQ(1u, theFetched);
    EXPECT_EQ("R8:3.5", Describe(theBatch[0]));
    // A null count is accepted when a single element is asked for; here the cursor already stands
    // at the end.
    EXPECT_EQ(S_FALSE, theEnum->Next(1, theBatch, nullptr));

    VARIANT theOne;
    EXPECT_EQ(S_OK, theClone->Next(1, &theOne, nullptr)) << "the clone goes on from where it was made";
    EXPECT_EQ("R8:3.5", Describe(theOne));
    EXPECT_EQ(S_OK, theEnum->Reset());
    EXPECT_EQ(S_OK, theEnum->Skip(1));
    // After Reset and Skip(1) two elements remain, so skipping 5 falls short.
    EXPECT_EQ(S_FALSE, theEnum->Skip(5));
    EXPECT_EQ(E_POINTER, theEnum->Next(2, theBatch, nullptr)) << "a count needs somewhere to go";
}

}  // namespace
