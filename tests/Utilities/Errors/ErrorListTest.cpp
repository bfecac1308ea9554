/*
 * Fixes the exact text that ErrorList composes from errors, context strings and numeric codes.
 * Errors come first, then the QuickTime, Windows and OpenGL codes, and the context strings last
 * after a blank line, whatever order they were set in. Strings alone do not make a list count as
 * having errors, but a nonzero code or an empty error does. Reset lets a test reuse one list, with
 * or without its strings. The GLU lookup is set outside any list, so the test that installs it
 * also removes it.
 */
#include "Utilities/Errors/ErrorList.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ErrorList, ComposesThePartsInTheirOrderWithTheirSeparators) {
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas in the table must not capture anything.
        void (*fill)(ErrorList&);
        const char* text;
    };
    const Case kCases[] = {
        {"a new list", [](ErrorList&) {}, "No errors occurred"},
        {"context strings alone", [](ErrorList& l) { l.AddString("Do"); }, "No errors occurred"},
        {"a stop after a letter, none after ! or a blank",
         [](ErrorList& l) {
             // Errors are joined by a blank, and a stop is added only where the text seems to need
             // one. "C " keeps its own blank before the newline.
             l.AddError("A");
             l.AddError("B!");
             l.AddError("C ");
         },
         "A. B! C \n"},
        {"a text ending in a non-ASCII byte gets a stop", [](ErrorList& l) { l.AddError("caf\xc3\xa9"); },
         "caf\xc3\xa9.\n"},
        {"an empty error still counts", [](ErrorList& l) { l.AddError(""); }, "\n"},
        {"an error and a string", [](ErrorList& l) {
             l.AddError("X");
             l.AddString("Y");
         },
         "X.\n\nY"},
        {"a QuickTime code between them",
         [](ErrorList& l) {
             l.AddError("X");
             l.AddString("Y");
             l.mQTError = -43;
         },
         "X.\nA QuickTime error occurred indicating that the file was not found (-43).\n\nY"},
        {"a listed Windows code", [](ErrorList& l) { l.mWinError = 2; },
         "A Windows error occurred that indicates that a file could not be found (2).\n"},
        {"a Windows code with a system text, then strings",
         [](ErrorList& l) {
             // The system text brings its own line end, so just one newline comes before the
             // strings. The code without a system text below is followed by two.
             l.mWinError2 = 5;
             l.AddString("Get");
         },
         "Windows error 5. Access is denied.\r\n\nGet"},
        {"a Windows code without a system text", [](ErrorList& l) {
             l.mWinError = 123456;
             l.AddString("Y");
         },
         "Windows error 123456. \n\nY"},
        {"an unlisted QuickTime code", [](ErrorList& l) { l.mQTError = -1; },
         "A QuickTime error of type -1 occurred. Please consult the Apple web site for details.\n"},
        {"a component error printed signed", [](ErrorList& l) { l.mQTError = static_cast<int32_t>(0x80008002); },
         "A QuickTime error occurred indicating that the Component was asked to perform a task it cannot do "
         "(-2147450878).\n"},
        {"a listed OpenGL code", [](ErrorList& l) { l.mGLError = 1285; },
         "An OpenGL error occurred that indicates that there was not enough memory to complete the operation "
         "(1285).\n"},
        {"an OpenGL code with GLU absent", [](ErrorList& l) { l.mGLError = 9999; },
         "An OpenGL error -  - (9999) occurred.\n"},
        {"every part at once",
         [](ErrorList& l) {
             // Set in a different order from the expected text, which shows that the order is
             // fixed by GetText. Of the two Windows codes mWinError comes before mWinError2.
             l.AddString("s");
             l.AddError("e");
             l.mGLError = 1280;
             l.mWinError2 = 15;
             l.mWinError = 8;
             l.mQTError = -34;
         },
         "e.\nA QuickTime error occurred indicating that the disk was full. (-34).\n"
         "A Windows error occurred that indicates that there was not enough memory (8).\n"
         "A Windows error occurred that indicates that the drive did not exist (15).\n"
         "An OpenGL error occurred that indicates that an incorrect value was given (1280).\n\ns"},
    };
    for (const Case& theCase : kCases) {
        ErrorList theList;
        theCase.fill(theList);
        EXPECT_EQ(std::string(theList.GetText()), theCase.text) << theCase.what;
    }
}

TEST(ErrorList, ErrorsAreErrorsAndStringsAreNot) {
    ErrorList theList;
    theList.AddString("context");
    EXPECT_FALSE(theList.HasErrors());
    theList.mGLError = 1;
    EXPECT_TRUE(theList.HasErrors());
    // Clears the code but keeps the string, and the string alone again counts as no error.
    theList.Reset(ErrorList::KeepStrings::Yes);
    EXPECT_FALSE(theList.HasErrors());
    theList.AddError("");
    EXPECT_TRUE(theList.HasErrors());
}

TEST(ErrorList, EveryItemFromThe21stCarriesTheLimitText) {
    ErrorList theList;
    std::string theStrings, theErrors;
    // Runs two items past the limit of 20 to show that 21 and 22 are still added and that both
    // carry the limit text.
    for (int i = 1; i <= 22; ++i) {
        std::string theItem = std::to_string(i);
        theItem.insert(0, 1, 'i');
        theList.AddString(theItem.c_str());
        theList.AddError(theItem.c_str());
        const char* theBlank = i > 1 ? " " : "";
        theStrings.append(theBlank).append(theItem).append(i > 20 ? "Too many strings." : "");
        // The stop comes before the limit text, so item 21 reads "i21.Too many errors." among the
        // errors and "i21Too many strings." among the strings.
        theErrors.append(theBlank).append(theItem).append(".").append(i > 20 ? "Too many errors." : "");
    }
    EXPECT_EQ(std::string(theList.GetText()), theErrors + "\n\n" + theStrings);
}

TEST(ErrorList, PropertyAndOperationFailuresRecordTheirContext) {
    ErrorList theList;
    // The last two arguments are the QuickTime and the Windows code. With both zero there is
    // nothing to describe, so a general sentence takes the place of the error.
    theList.LogSet("Width", "12", 0, 0);
    EXPECT_EQ(std::string(theList.GetText()), "Unable to set property.\n\nSet Width  =  12");

    theList.Reset(ErrorList::KeepStrings::No);
    theList.LogGet("Depth", 0, 5);
    EXPECT_EQ(theList.mWinError, 5);
    EXPECT_EQ(std::string(theList.GetText()), "Windows error 5. Access is denied.\r\n\nGet Depth");

    theList.Reset(ErrorList::KeepStrings::No);
    theList.LogDo("Save As:", "a.png", -43, 0);
    EXPECT_EQ(theList.mQTError, -43);
    EXPECT_EQ(std::string(theList.GetText()),
              "A QuickTime error occurred indicating that the file was not found (-43).\n\nDo Save As: a.png");

    theList.Reset(ErrorList::KeepStrings::No);
    // An empty second text still gets its separating blank, hence the blank at the end of the
    // expected string.
    theList.LogDo("Draw File:", "", 0, 0);
    EXPECT_EQ(std::string(theList.GetText()), "Unable to complete the operation.\n\nDo Draw File: ");
}

TEST(ErrorList, ResetKeepsTheStringsOnlyWhenAsked) {
    ErrorList theList;
    theList.AddString("kept");
    theList.AddError("gone");
    // Sets every code, so that one which survived Reset would add its sentence to the text
    // compared below.
    theList.mQTError = theList.mWinError = theList.mWinError2 = 1;
    theList.mGLError = 1;
    theList.Reset(ErrorList::KeepStrings::Yes);
    theList.AddError("new");
    EXPECT_EQ(std::string(theList.GetText()), "new.\n\nkept");
    theList.Reset(ErrorList::KeepStrings::No);
    theList.AddError("alone");
    EXPECT_EQ(std::string(theList.GetText()), "alone.\n");
}

TEST(ErrorList, GLUTextJoinsTheSentenceOnceOpenGLIsLoaded) {
    // Answers null for other codes, and the cast gives both branches of the conditional one type.
    SetGLUErrorString([](uint32_t inCode) { return inCode == 100902 ? "out of memory" : static_cast<const char*>(nullptr); });
    ErrorList theList;
    theList.mGLError = 100902;
    EXPECT_EQ(std::string(theList.GetText()), "An OpenGL error - out of memory - (100902) occurred.\n");
    // The lookup outlives this list, so leaving it set would let lists in later tests use it.
    SetGLUErrorString(nullptr);
    EXPECT_STREQ(GetLastErrorText("as is"), "as is");
}

}  // namespace
