/*
 * Exercises the per-thread error slot that SetErrorInfo fills and GetErrorInfo empties, with error
 * objects made by SetErrorDetails and by CreateErrorInfo. The slot outlives a test body on the
 * same thread, so each test clears or overwrites it first and takes its own entry out again before
 * ending.
 */
#include "platform/com/BStr.h"
#include "platform/com/ComPtr.h"
#include "platform/com/ErrorInfo.h"

#include <gtest/gtest.h>

#include <thread>

using platform::com::ComPtr;
using platform::com::UniqueBStr;

namespace {

constexpr IID kInterface{0x12345678, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}};

TEST(ErrorInfo, BuilderSetsTheThreadsSlotAndGetTakesIt) {
    SetErrorInfo(0, nullptr);
    // The explicit length covers 3 + 1 + 5 = 9 characters; a view made from the literal alone
    // would stop at the NUL after "bad".
    ASSERT_EQ(S_OK, platform::com::SetErrorDetails(kInterface, u"Thing.Class.1", std::u16string_view(u"bad\0worse", 9)));
    ComPtr<IErrorInfo> theInfo;
    ASSERT_EQ(S_OK, GetErrorInfo(0, theInfo.put()));
    ASSERT_TRUE(theInfo);
    UniqueBStr theSource, theDescription, theHelp;
    GUID theGuid;
    EXPECT_EQ(S_OK, theInfo->GetSource(theSource.out()));
    EXPECT_EQ(S_OK, theInfo->GetDescription(theDescription.out()));
    EXPECT_EQ(S_OK, theInfo->GetHelpFile(theHelp.out()));
    EXPECT_EQ(S_OK, theInfo->GetGUID(&theGuid));
    EXPECT_EQ(u"Thing.Class.1", theSource.view());
    EXPECT_EQ(std::u16string_view(u"bad\0worse", 9), theDescription.view()) << "the whole text, NULs included";
    // No help file was given, which the getter reports as a null BSTR while still returning S_OK.
    EXPECT_EQ(nullptr, theHelp.get());
    EXPECT_EQ(kInterface, theGuid);

    ComPtr<IErrorInfo> theAgain;
    EXPECT_EQ(S_FALSE, GetErrorInfo(0, theAgain.put())) << "taking the information empties the slot";
    EXPECT_FALSE(theAgain);
}

TEST(ErrorInfo, CreateErrorInfoBuildsAnObjectOfBothInterfaces) {
    ComPtr<ICreateErrorInfo> theCreate;
    ASSERT_EQ(S_OK, CreateErrorInfo(theCreate.put()));
    char16_t theText[] = u"description";
    theCreate->SetDescription(theText);
    theCreate->SetGUID(kInterface);
    ComPtr<IErrorInfo> theInfo = theCreate.As<IErrorInfo>();
    ASSERT_TRUE(theInfo);
    ASSERT_EQ(S_OK, SetErrorInfo(0, theInfo.get()));
    ComPtr<IErrorInfo> theTaken;
    ASSERT_EQ(S_OK, GetErrorInfo(0, theTaken.put()));
    // The slot hands back the very object that was stored, not a copy of its fields.
    EXPECT_EQ(theInfo.get(), theTaken.get());
    UniqueBStr theDescription;
    theTaken->GetDescription(theDescription.out());
    EXPECT_EQ(u"description", theDescription.view());
}

TEST(ErrorInfo, EachThreadHasItsOwnSlot) {
    platform::com::SetErrorDetails(kInterface, u"main", u"main thread");
    std::thread theOther([] {
        ComPtr<IErrorInfo> theInfo;
        EXPECT_EQ(S_FALSE, GetErrorInfo(0, theInfo.put()));
        platform::com::SetErrorDetails(kInterface, u"other", u"left behind when the thread ends");
    });
    // Joining first ensures that the other thread has already stored its error, so an overwrite of
    // the main slot would show below.
    theOther.join();
    ComPtr<IErrorInfo> theInfo;
    ASSERT_EQ(S_OK, GetErrorInfo(0, theInfo.put()));
    UniqueBStr theSource;
    theInfo->GetSource(theSource.out());
    EXPECT_EQ(u"main", theSource.view());
}

}  // namespace
