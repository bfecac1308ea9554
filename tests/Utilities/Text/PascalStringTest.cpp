/*
 * Checks that a length-prefixed string becomes a NUL-terminated one, without bytes past its count.
 */
#include "Utilities/Text/PascalString.h"

#include <gtest/gtest.h>

namespace {

TEST(PascalString, CopiesTheCountedCharactersOnly) {
    const uint8_t kPascal[] = {5, 'H', 'e', 'l', 'l', 'o', 'X'};
    char theText[256];
    PascalToCString(theText, kPascal);
    EXPECT_STREQ("Hello", theText);
}

}  // namespace
