// Options from the option list and the argument list.
#include "pssrc/api/Options.h"

#include <gtest/gtest.h>

namespace {

// When an option is named twice, the last item wins, the reverse of getStringOption below. Names
// and values match in either letter case. A bare verbose and verbose=yes both count as not given,
// so only true or false as the value makes the call return true.
TEST(Options, BooleansTakeTheLastMatchingItem) {
    struct Case {
        const char* list;
        bool given;
        bool value;
    };
    const Case kCases[] = {
        {"verbose=true,verbose=false", true, false},
        {"VERBOSE=TRUE", true, true},
        {"verbose", false, false},
        {"wrfiles=true,verbose=true", true, true},
        {"verbose=yes", false, false},
        {"", false, false},
    };
    for (const Case& theCase : kCases) {
        bool theValue = false;
        EXPECT_EQ(getBoolOption(theCase.list, "verbose", theValue), theCase.given) << theCase.list;
        EXPECT_EQ(theValue, theCase.value) << theCase.list;
    }
}

TEST(Options, StringsComeFromTheArgumentsFirstThenTheList) {
    std::string theValue;
    EXPECT_TRUE(getStringOption({}, "verbose=true,resourcefile=my.map", "resourcefile", theValue));
    EXPECT_EQ(theValue, "my.map");
    // Arguments come as a dashed name followed by its value in the next element, and they win over
    // the list.
    EXPECT_TRUE(getStringOption({"-ResourceFile", "other.map"}, "resourcefile=my.map", "resourcefile", theValue));
    EXPECT_EQ(theValue, "other.map");
    EXPECT_TRUE(getStringOption({}, "iccfolder=a=b,iccfolder=c", "ICCFOLDER", theValue));
    EXPECT_EQ(theValue, "a=b") << "split at the first =, the first item wins";
    // The name is the last argument, so no value follows it, and the list has no such item either:
    // the call returns false.
    EXPECT_FALSE(getStringOption({"-resourcefile"}, "verbose=true", "resourcefile", theValue));
}

}  // namespace
