// EObject: the error list an engine leaves for its automation wrapper.
#include "ESource/EObject.h"

#include "Utilities/Errors/ErrorList.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The marker keeps a missing list apart from a list whose text is empty.
std::string TextOf(EObject& inEngine) { return inEngine.GetError() ? inEngine.GetError()->GetText() : "(none)"; }

TEST(EObject, EachBuilderLeavesOneListAndAnswersOne) {
    struct Case {
        const char* name;
        int32_t (*build)(EObject&);
        const char* text;
    };
    // The lambdas capture nothing, so they convert to the plain function pointer in Case. The
    // expected texts put the message first, then a blank line and the property. A last argument of
    // 8 replaces the general message with the Windows one.
    const Case kCases[] = {
        {"set number", [](EObject& e) { return e.SetPropertyError("Canvas Width", -5, 0, 0); },
         "Unable to set property.\n\nSet Canvas Width  =  -5"},
        {"set text", [](EObject& e) { return e.SetPropertyTextError("Canvas Color", "mauve", 0, 0); },
         "Unable to set property.\n\nSet Canvas Color  =  mauve"},
        {"set with a Windows code",
         [](EObject& e) { return e.SetPropertyError("Canvas Width", 9, 0, 8); },
         "A Windows error occurred that indicates that there was not enough memory (8).\n\nSet Canvas Width  =  9"},
        {"get", [](EObject& e) { return e.GetPropertyError("Canvas Depth", 0, 0); },
         "Unable to get property.\n\nGet Canvas Depth"},
        {"message", [](EObject& e) { return e.ReportError("Unable to understand channel."); },
         "Unable to understand channel.\n"},
    };
    for (const Case& theCase : kCases) {
        SCOPED_TRACE(theCase.name);
        // A new engine for each case shows that the list is null until a builder runs and holds
        // nothing from the case before.
        EObject theEngine;
        EXPECT_EQ(theEngine.GetError(), nullptr);
        EXPECT_EQ(theCase.build(theEngine), 1);
        EXPECT_EQ(TextOf(theEngine), theCase.text);
    }
}

TEST(EObject, ALaterFailureReplacesTheListAndTakingLeavesNone) {
    EObject theEngine;
    theEngine.SetPropertyError("Canvas Width", 1, 0, 0);
    // The comparison is with the whole text, so any trace of the width failure would make it fail.
    theEngine.GetPropertyError("Canvas Height", 0, 0);
    EXPECT_EQ(TextOf(theEngine), "Unable to get property.\n\nGet Canvas Height");

    // TakeError hands ownership to the caller, so the list outlives its place in the engine and a
    // second take yields null.
    std::unique_ptr<ErrorList> theList = theEngine.TakeError();
    ASSERT_NE(theList, nullptr);
    EXPECT_EQ(theEngine.GetError(), nullptr);
    EXPECT_EQ(theEngine.TakeError(), nullptr);
}

}  // namespace
