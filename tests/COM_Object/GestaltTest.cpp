// Gestalt and its Fonts and Exporters collections: version texts, settings, charsets, the event log and
// whole-file reads and writes.
#include "COM_Object/Gestalt.h"

#include "COM_Object/Exporters.h"
#include "COM_Object/Fonts.h"
#include "Utilities/Automation/VariantBytes.h"
#include "tests/COM_Object/AutomationTestSupport.h"
#include "tests/Graphics/QuickTimeTestSupport.h"
#include "tests/Utilities/Errors/EventFileFixture.h"

#include <gtest/gtest.h>

#include <algorithm>

using platform::com::ComPtr;
using platform::com::UniqueBStr;

namespace {

// These tests call Gestalt through its automation interface and check the status, the returned
// value and, for failures, the error details. Two helpers take the getter as a member pointer, so
// one body serves several text properties and another both collections. The base fixture supplies
// the temporary directory and the text of the event log. The engine's version is tested with a
// separate fixture that can switch the engine on and off.
class GestaltTest : public EventFileFixture {
protected:
    std::string Text(HRESULT (IGestalt::*inGet)(BSTR*)) {
        BSTR theText = nullptr;
        EXPECT_EQ((mGestalt.get()->*inGet)(&theText), S_OK);
        return automationtest::Text(theText);
    }

    // The names of a collection, through Count and Item.
    template <class I>
    std::vector<std::string> Names(HRESULT (IGestalt::*inGet)(IDispatch**)) {
        ComPtr<IDispatch> theObject;
        EXPECT_EQ((mGestalt.get()->*inGet)(theObject.put()), S_OK);
        ComPtr<I> theCollection = theObject.As<I>();
        std::vector<std::string> theNames;
        int32_t theCount = 0;
        theCollection->get_Count(&theCount);
        // Positions run from 1 to Count inclusive.
        for (int32_t i = 1; i <= theCount; ++i) {
            VARIANT theName;
            EXPECT_EQ(theCollection->get_Item(i, &theName), S_OK);
            theNames.push_back(automationtest::Text(theName.bstrVal));
        }
        VARIANT theName;
        // The two ends fail differently: 0 is an invalid argument, one past the last is a plain
        // failure. Neither leaves error details, unlike the failures of Read and Save.
        EXPECT_EQ(theCollection->get_Item(0, &theName), E_INVALIDARG);
        EXPECT_EQ(theCollection->get_Item(theCount + 1, &theName), E_FAIL);
        EXPECT_FALSE(automationtest::TakeErrorDetails().present);
        ComPtr<IUnknown> theEnum;
        EXPECT_EQ(theCollection->get__NewEnum(theEnum.put()), S_OK);
        return theNames;
    }

    // Made anew for each test, after the base fixture has been constructed.
    ComPtr<IGestalt> mGestalt = automationtest::Make<Gestalt, IGestalt>();
};

TEST_F(GestaltTest, VersionsAndExporters) {
    EXPECT_EQ(Text(&IGestalt::get_Version), "6116");
    const std::vector<std::string> theExporters = Names<IExporters>(&IGestalt::get_GraphicsExporters);
    // ASSERT, because with fewer than two names size() - 2 would wrap around and index far outside
    // the vector.
    ASSERT_GE(theExporters.size(), 2u);
    EXPECT_EQ(theExporters[theExporters.size() - 2], "GIF");
    EXPECT_EQ(theExporters.back(), "JPG");
    // Only the start is compared, since the PNG exporters carry more text after the dash.
    EXPECT_NE(std::find_if(theExporters.begin(), theExporters.end(), [](const std::string& inName) { return inName.starts_with("PNG - "); }),
              theExporters.end());
    for (const std::string& theName : theExporters) EXPECT_EQ(theName.find("MSL"), std::string::npos);
}

// The engine's version with the engine present; zeros without it.
class GestaltQuickTimeTest : public qttest::QuickTimeState {};

TEST_F(GestaltQuickTimeTest, AnswersTheEngineVersion) {
    const struct {
        std::string engine;
        const char* version;
    } kCases[] = {{qttest::kEngine, "7.7.9"}, {"", "0.0.0"}};
    for (const auto& theCase : kCases) {
        SCOPED_TRACE(theCase.engine);
        // The engine is chosen before the object is made and the version asked for; the empty name
        // stands for no engine.
        UseEngine(theCase.engine);
        {
            // The inner block releases this object before ShutDownQuickTime runs.
            ComPtr<IGestalt> theGestalt = automationtest::Make<Gestalt, IGestalt>();
            BSTR theText = nullptr;
            ASSERT_EQ(theGestalt->get_QuickTime(&theText), S_OK);
            EXPECT_EQ(automationtest::Text(theText), theCase.version);
        }
        ShutDownQuickTime();
    }
}

TEST_F(GestaltTest, FontsFollowTheCharset) {
    EXPECT_EQ(Text(&IGestalt::get_TextCharset), "ANSI");
    // Relies on DejaVu Sans being installed on the machine that runs the test.
    const std::vector<std::string> theFonts = Names<IFonts>(&IGestalt::get_Fonts);
    EXPECT_NE(std::find(theFonts.begin(), theFonts.end(), "DejaVu Sans"), theFonts.end());
    UniqueBStr theSymbol(SysAllocString(u"SYMBOL")), theWord(SysAllocString(u"Klingon"));
    // The word is matched without regard to case and read back in its own spelling, "Symbol".
    ASSERT_EQ(mGestalt->put_TextCharset(theSymbol.get()), S_OK);
    EXPECT_EQ(Text(&IGestalt::get_TextCharset), "Symbol");
    // The collection is fetched again, so this checks the list made after the change of charset.
    const std::vector<std::string> theSymbolFonts = Names<IFonts>(&IGestalt::get_Fonts);
    EXPECT_EQ(std::find(theSymbolFonts.begin(), theSymbolFonts.end(), "DejaVu Sans"), theSymbolFonts.end());
    // An unknown word is not an error: the call succeeds and the charset goes back to ANSI.
    ASSERT_EQ(mGestalt->put_TextCharset(theWord.get()), S_OK);
    EXPECT_EQ(Text(&IGestalt::get_TextCharset), "ANSI");
}

TEST_F(GestaltTest, SettingsAndTheEventLog) {
    // Starts as true, so that a getter that wrote nothing would not pass for the default, false.
    VARIANT_BOOL theOn = VARIANT_TRUE;
    ASSERT_EQ(mGestalt->get_LogErrors(&theOn), S_OK);
    EXPECT_EQ(theOn, VARIANT_FALSE);
    // 5 is neither of the two VARIANT_BOOL values; it must read back as VARIANT_TRUE, which is -1.
    ASSERT_EQ(mGestalt->put_LogErrors(VARIANT_BOOL(5)), S_OK);
    mGestalt->get_LogErrors(&theOn);
    EXPECT_EQ(theOn, VARIANT_TRUE);
    int32_t theSize = 0;
    mGestalt->get_MaxSize(&theSize);
    EXPECT_EQ(theSize, 2000);
    ASSERT_EQ(mGestalt->put_MaxSize(3000), S_OK);
    mGestalt->get_MaxSize(&theSize);
    EXPECT_EQ(theSize, 3000);
    // The percent sign is deliberate: in a printf format "% d" is a conversion, so the message
    // survives only if it is logged as plain text.
    UniqueBStr theMessage(SysAllocString(u"100% done"));
    ASSERT_EQ(mGestalt->Log(theMessage.get()), S_OK);
    EXPECT_NE(Events().find("2\tMorvellan\t1\t4096\t100% done\n"), std::string::npos) << Events();
}

TEST_F(GestaltTest, ReadsAndSavesWholeFiles) {
    const std::string thePath = (mDir / "data.bin").string();
    // Widens the path byte by byte, which is right for ASCII paths only.
    const std::u16string theWidePath(thePath.begin(), thePath.end());
    UniqueBStr thePathText(SysAllocString(theWidePath.c_str()));
    // The file starts longer than what is saved: if Save did not cut it, reading would give
    // "abc3456789" instead of "abc".
    mvtest::WriteFileBytes(thePath, "0123456789");
    VARIANT theData;
    ASSERT_EQ(PtrToVARIANT("abc", 3, &theData), S_OK);
    ASSERT_EQ(mGestalt->Save(thePathText.get(), theData), S_OK);
    // Cleared before Read stores a new array in the same variable, or the first one would leak.
    VariantClear(&theData);
    EXPECT_EQ(mvtest::ReadFileBytes(thePath), "abc");
    ASSERT_EQ(mGestalt->Read(thePathText.get(), &theData), S_OK);
    const uint8_t* theBytes = nullptr;
    size_t theLength = 0;
    ASSERT_EQ(AccessVARIANT(&theData, theBytes, theLength), S_OK);
    // The bytes are copied into a string between access and unaccess, while the pointer into the
    // array is valid.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(theBytes), theLength), "abc");
    UnaccessVARIANT(&theData);
    VariantClear(&theData);

    UniqueBStr theMissing(SysAllocString(u"/no/such/file.bin"));
    EXPECT_EQ(mGestalt->Read(theMissing.get(), &theData), E_FAIL);
    std::string theError = automationtest::TakeErrorDetails().description;
    // The description has to name both the method and the path, so that a script's author can see
    // which file was meant.
    EXPECT_NE(theError.find("Gestalt Read"), std::string::npos) << theError;
    EXPECT_NE(theError.find("/no/such/file.bin"), std::string::npos) << theError;
    VARIANT theNumber;
    VariantInit(&theNumber);
    theNumber.vt = VT_I4;
    // A number holds no bytes to write, so Save fails although the path itself is usable.
    EXPECT_EQ(mGestalt->Save(thePathText.get(), theNumber), E_FAIL);
    theError = automationtest::TakeErrorDetails().description;
    EXPECT_NE(theError.find("Gestalt Save"), std::string::npos) << theError;
}

}  // namespace
