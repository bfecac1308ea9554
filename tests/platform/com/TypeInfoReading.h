// Reading a type as a script host does, for the type library tests of both test programs.
#pragma once

#include "platform/com/BStr.h"
#include "platform/com/TypeInfo.h"

#include <gtest/gtest.h>

#include <string>

namespace comtest {

struct Documentation {
    std::string name;
    std::string help;
};

// The name and help text of a member, or of the type itself for MEMBERID_NIL.
inline Documentation DocumentOf(ITypeInfo* inType, MEMBERID inMember) {
    platform::com::UniqueBStr theName;
    platform::com::UniqueBStr theHelp;
    uint32_t theContext = 7;
    EXPECT_EQ(S_OK, inType->GetDocumentation(inMember, theName.out(), theHelp.out(), &theContext, nullptr));
    EXPECT_EQ(0u, theContext);
    return {theName.utf8(), theHelp.utf8()};
}

inline TYPEATTR AttributesOf(ITypeInfo* inType) {
    TYPEATTR* theAttr = nullptr;
    EXPECT_EQ(S_OK, inType->GetTypeAttr(&theAttr));
    if (!theAttr) return {};
    const TYPEATTR theCopy = *theAttr;
    inType->ReleaseTypeAttr(theAttr);
    return theCopy;
}

}  // namespace comtest
