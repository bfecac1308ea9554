// The Canvas automation class over its engine: the members and their dispatch ids, the drawing state
// and its defaults, the property failures, the operations without a parameter string, and handles
// passed in by a script.
#include "COM_Object/Canvas.h"
#include "COM_Object/Module.h"
#include "tests/COM_Object/AutomationTestSupport.h"
#include "tests/Utilities/Errors/EventFileFixture.h"

#include "platform/com/Utf16.h"
#include "platform/com/Variant.h"
#include "platform/gdi/Gdi.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using automationtest::Make;
using automationtest::TakeErrorDetails;
using automationtest::Text;
using platform::com::AllocBStrUtf8;
using platform::com::ComPtr;
using platform::com::UniqueBStr;

namespace {

// Fixture for tests that reach a canvas in two ways. Get and Put go by member name through
// IDispatch, as a script does, and both end in the private Invoke; the tests also call ICanvas
// methods directly. The two ways report a refusal differently: a direct call returns its own code
// such as E_FAIL, while a refused write through Put returns DISP_E_EXCEPTION. MakeCanvas and Pixel
// build on these to make a filled canvas and to read one pixel back.
class CanvasTest : public EventFileFixture {
protected:
    // A property read through IDispatch, as text.
    std::string Get(ICanvas* inCanvas, const char16_t* inName) {
        VARIANT theResult;
        VariantInit(&theResult);
        EXPECT_EQ(Invoke(inCanvas, inName, DISPATCH_PROPERTYGET, {}, &theResult), S_OK) << Utf8(inName);
        VARIANT theText;
        VariantInit(&theText);
        // Every property is compared as text, so numbers are converted here; a Width of 30 becomes
        // "30".
        VariantChangeType(&theText, &theResult, 0, VT_BSTR);
        // When the conversion fails theText is still empty and the value becomes "?", which no
        // expectation in this file uses, so the comparison fails instead of reading a BSTR that is
        // not there.
        std::string theValue = theText.vt == VT_BSTR ? platform::com::BStrToUtf8(theText.bstrVal) : "?";
        VariantClear(&theText);
        VariantClear(&theResult);
        return theValue;
    }
    // A property write through IDispatch of a text or a number.
    HRESULT Put(ICanvas* inCanvas, const char16_t* inName, const std::string& inValue) {
        VARIANT theValue;
        // Numbers are sent as text too, so a write such as PenSize "0" also relies on the canvas
        // to convert its argument.
        theValue.vt = VT_BSTR;
        theValue.bstrVal = AllocBStrUtf8(inValue);
        HRESULT theResult = Invoke(inCanvas, inName, DISPATCH_PROPERTYPUT, {theValue}, nullptr);
        // The argument list holds a bitwise copy of this VARIANT, so both name the same BSTR. It
        // is freed once, here, after the call has returned.
        VariantClear(&theValue);
        return theResult;
    }
    HRESULT Call(ICanvas* inCanvas, const char16_t* inName, std::vector<VARIANT> inArguments, VARIANT* outResult) {
        return Invoke(inCanvas, inName, DISPATCH_METHOD, std::move(inArguments), outResult);
    }

    static std::string Utf8(const char16_t* inText) { return platform::com::Utf16ToUtf8(inText); }

    static VARIANT Str(const char* inText) {
        VARIANT theValue;
        theValue.vt = VT_BSTR;
        theValue.bstrVal = AllocBStrUtf8(inText);
        return theValue;
    }
    static VARIANT Long(int32_t inValue) {
        VARIANT theValue;
        theValue.vt = VT_I4;
        theValue.lVal = inValue;
        return theValue;
    }

    // A canvas of the size, erased to the colour.
    ComPtr<ICanvas> MakeCanvas(int32_t inWidth, int32_t inHeight, const char* inColor) {
        ComPtr<ICanvas> theCanvas = Make<Canvas, ICanvas>();
        // Both sides are set before Erase, because Erase fills the pixels that exist at that
        // moment. Color goes through Put as text, so callers may pass "#336699" as well as a name
        // such as "white".
        EXPECT_EQ(theCanvas->put_Width(inWidth), S_OK);
        EXPECT_EQ(theCanvas->put_Height(inHeight), S_OK);
        EXPECT_EQ(Put(theCanvas.get(), u"Color", inColor), S_OK);
        EXPECT_EQ(theCanvas->Erase(), S_OK);
        return theCanvas;
    }

    std::string Pixel(ICanvas* inCanvas, const char* inPoint) {
        UniqueBStr thePoint(AllocBStrUtf8(inPoint));
        BSTR theColor = nullptr;
        // The point is the text "x,y", counted from 0. The answer is red, green, blue and alpha as
        // percentages with one decimal, for example "20.0,40.0,60.0,0.0". Text takes over the
        // returned BSTR and frees it.
        EXPECT_EQ(inCanvas->GetColor(thePoint.get(), &theColor), S_OK);
        return Text(theColor);
    }

private:
    HRESULT Invoke(ICanvas* inCanvas, const char16_t* inName, uint16_t inFlags, std::vector<VARIANT> inArguments,
                   VARIANT* outResult) {
        // GetIDsOfNames takes an array of non-const name pointers, hence the cast for a literal.
        LPOLESTR theName = const_cast<LPOLESTR>(inName);
        DISPID theId = 0;
        HRESULT theResult = inCanvas->GetIDsOfNames(IID_NULL, &theName, 1, 0, &theId);
        // A name the canvas does not know ends here with the lookup's own code, and no member is
        // called.
        if (theResult != S_OK) return theResult;
        // DISPPARAMS holds the arguments last to first, so a call written (a, b) is passed as {b,
        // a}.
        std::vector<VARIANT> theReversed(inArguments.rbegin(), inArguments.rend());
        // IDispatch wants the new value of a property put to be a named argument with the id
        // DISPID_PROPERTYPUT. The count of named arguments is therefore 1 for a put and 0 for a
        // read or a method call.
        DISPID thePut = DISPID_PROPERTYPUT;
        DISPPARAMS theParams{theReversed.data(), inFlags == DISPATCH_PROPERTYPUT ? &thePut : nullptr,
                             uint32_t(theReversed.size()), inFlags == DISPATCH_PROPERTYPUT ? 1u : 0u};
        // No EXCEPINFO is passed. The tests read the text of a failure from the thread's error
        // information with TakeErrorDetails.
        return inCanvas->Invoke(theId, IID_NULL, 0, inFlags, &theParams, outResult, nullptr, nullptr);
    }
};

// The position in kNames fixes the expected id, counted from 1: Depth is 1 and Clear, the 21st
// name, is 21. Moving a name therefore changes what is tested, and a new member goes at the end
// together with a higher loop limit.
TEST_F(CanvasTest, EveryMemberHasItsDispatchId) {
    const char16_t* kNames[] = {
        u"Depth",     u"BitDepth",   u"Width",      u"Height",     u"Color",      u"PaintColor", u"PenColor",
        u"TextColor", u"PenSize",    u"TextFont",   u"TextSize",   u"TextStyle",  u"TextCharset", u"HAlign",
        u"VAlign",    u"Dither",     u"Pattern",    u"SetChannel", u"Erase",      u"Invert",     u"Clear",
        u"DrawFile",  u"DrawData",   u"DrawShape",  u"DrawText",   u"DrawPS",     u"DrawCanvas", u"GetColor",
        u"TextArea",  u"TextLength", u"SaveAs",     u"GetAs",      u"Select",     u"ReduceColors", u"GetInfo",
        u"Image",     u"HDC",        u"HBITMAP",    u"GetVanillaHBITMAP", u"ReleaseVanillaHBITMAP",
    };
    ComPtr<ICanvas> theCanvas = Make<Canvas, ICanvas>();
    for (DISPID theExpected = 1; theExpected <= 40; ++theExpected) {
        // A writable copy, changed to capitals in place and then passed as the non-const pointer
        // the lookup wants.
        std::u16string theUpper = kNames[theExpected - 1];
        for (char16_t& c : theUpper) c = c >= u'a' && c <= u'z' ? char16_t(c - 32) : c;  // names ignore case
        LPOLESTR theName = theUpper.data();
        DISPID theId = 0;
        EXPECT_EQ(theCanvas->GetIDsOfNames(IID_NULL, &theName, 1, 0, &theId), S_OK);
        EXPECT_EQ(theId, theExpected) << Utf8(kNames[theExpected - 1]);
    }
}

TEST_F(CanvasTest, ANewCanvasHasTheDefaultDrawingState) {
    ComPtr<ICanvas> theCanvas = Make<Canvas, ICanvas>();
    // Depth and BitDepth show the same setting, once as a keyword and once in bits. The four
    // colours are opaque: white for Color and PaintColor, black for the pen and the text.
    const std::pair<const char16_t*, const char*> kDefaults[] = {
        {u"Width", "0"},           {u"Height", "0"},          {u"BitDepth", "32"},
        {u"Depth", "millions"},    {u"Color", "100.0,100.0,100.0,100.0"},
        {u"PaintColor", "100.0,100.0,100.0,100.0"},           {u"PenColor", "0.0,0.0,0.0,100.0"},
        {u"TextColor", "0.0,0.0,0.0,100.0"},                  {u"PenSize", "1"},
        {u"TextSize", "10"},       {u"HAlign", "left"},       {u"VAlign", "top"},
        {u"Dither", "0"},      {u"Pattern", "0"},         {u"TextStyle", ""},
    };
    for (const auto& [theName, theValue] : kDefaults) EXPECT_EQ(Get(theCanvas.get(), theName), theValue) << Utf8(theName);
}

TEST_F(CanvasTest, PropertyWritesAreReadBackAsTheCanvasFormatsThem) {
    // One write and the property to read afterwards. The two names differ where a write shows up
    // in another property: Depth "256" is read as BitDepth 8, since 2 to the power 8 is 256. The
    // TextFont row needs DejaVu Sans installed on the machine.
    struct Case {
        const char16_t* name;
        const char* written;
        const char16_t* readName;
        const char* read;
    };
    const Case kCases[] = {
        {u"Depth", "256", u"BitDepth", "8"},              // a depth keyword sets the bits
        {u"BitDepth", "16", u"Depth", "thousands"},
        {u"HAlign", "center", u"HAlign", "middle"},       // "center" is read back as "middle"
        {u"VAlign", "bottom", u"VAlign", "bottom"},
        {u"PenColor", "#FF0000", u"PenColor", "100.0,0.0,0.0,100.0"},
        {u"PenSize", "0", u"PenSize", "0"},               // zero is accepted
        {u"TextStyle", "bold,italic", u"TextStyle", "bold,italic"},
        {u"TextFont", "No Such Font,DejaVu Sans", u"TextFont", "DejaVu Sans"},  // the first installed name
        {u"Dither", "1", u"Dither", "-1"},
    };
    for (const Case& theCase : kCases) {
        // Each row gets a new canvas, so the state left by one write cannot hide the failure of
        // the next.
        ComPtr<ICanvas> theCanvas = Make<Canvas, ICanvas>();
        ASSERT_EQ(Put(theCanvas.get(), theCase.name, theCase.written), S_OK) << Utf8(theCase.name);
        EXPECT_EQ(Get(theCanvas.get(), theCase.readName), theCase.read) << Utf8(theCase.name);
    }
}

TEST_F(CanvasTest, RefusedWritesReportTheLabelAndTheValue) {
    ASSERT_EQ(DllRegisterServer(), S_OK);
    // The description is only the beginning of the expected text. The TextFont row uses this to
    // stop before its value of 256 letters.
    struct Case {
        const char16_t* name;
        std::string value;
        const char* description;
    };
    const Case kCases[] = {
        {u"PenSize", "-1", "Unable to set property.\n\nSet Canvas PenSize  =  -1"},
        {u"TextSize", "-5", "Unable to set property.\n\nSet Canvas TextSize  =  -5"},
        {u"HAlign", "sideways", "Unable to set property.\n\nSet Canvas HAlign  =  sideways"},
        {u"PaintColor", "mauve", "Unable to set property.\n\nSet Canvas PaintColor  =  mauve"},
        // A font list longer than the operations' font field is refused rather than cut or overrun.
        {u"TextFont", std::string(256, 'F'), "Unable to set property.\n\nSet Canvas TextFont  =  "},
    };
    for (const Case& theCase : kCases) {
        ComPtr<ICanvas> theCanvas = Make<Canvas, ICanvas>();
        // The same kind of refusal that a direct call reports as E_FAIL arrives here as
        // DISP_E_EXCEPTION, because Put goes through IDispatch.
        EXPECT_EQ(Put(theCanvas.get(), theCase.name, theCase.value), DISP_E_EXCEPTION) << Utf8(theCase.name);
        // Taking the details empties the thread's slot, so the next row cannot pass on the text of
        // this one.
        automationtest::ErrorDetails theError = TakeErrorDetails();
        EXPECT_EQ(theError.source, "Morvellan6.Canvas.1");
        // A search with rfind from position 0 can only match at the start, so this is a test for a
        // prefix.
        EXPECT_EQ(theError.description.rfind(theCase.description, 0), 0u) << theError.description;
    }
    ComPtr<ICanvas> theCanvas = Make<Canvas, ICanvas>();
    // The height comes first, so that the width write asks for an area of 40000 by 10 instead of
    // an empty one.
    ASSERT_EQ(theCanvas->put_Height(10), S_OK);
    EXPECT_EQ(theCanvas->put_Width(40000), E_FAIL);  // the value is kept, the pixels are refused
    // The text is taken before the canvas is called again, while the slot still holds the failure
    // of put_Width.
    const std::string theText = TakeErrorDetails().description;
    EXPECT_NE(theText.find("Set Canvas Width  =  40000"), std::string::npos) << theText;
    EXPECT_EQ(Get(theCanvas.get(), u"Width"), "40000");
}

TEST_F(CanvasTest, APatternMarksThePaintColourAndZeroIsRefused) {
    ComPtr<ICanvas> theCanvas = Make<Canvas, ICanvas>();
    EXPECT_EQ(theCanvas->put_Pattern(0), E_POINTER);
    // The refused pattern must leave the paint colour at its default, opaque white.
    EXPECT_EQ(Get(theCanvas.get(), u"PaintColor"), "100.0,100.0,100.0,100.0");
    ComPtr<ICanvas> theTile = MakeCanvas(4, 4, "blue");
    int32_t theImage = 0;
    // Image is a plain number that names the tile's picture. The tile stays in scope, so the
    // number still names a picture when it is set and read back.
    ASSERT_EQ(theTile->get_Image(&theImage), S_OK);
    EXPECT_EQ(theCanvas->put_Pattern(theImage), S_OK);
    EXPECT_EQ(Get(theCanvas.get(), u"PaintColor"), "pattern");
    EXPECT_EQ(Get(theCanvas.get(), u"Pattern"), std::to_string(theImage));
}

TEST_F(CanvasTest, EraseInvertReadAndClear) {
    // #336699 is 51, 102 and 153 of 255, which reads as 20.0, 40.0 and 60.0 percent. Invert turns
    // each into its distance from 100, giving 80.0, 60.0 and 40.0, and leaves the alpha at 0.
    ComPtr<ICanvas> theCanvas = MakeCanvas(8, 6, "#336699");
    int32_t theImage = 0, theHDC = 0;
    ASSERT_EQ(theCanvas->get_Image(&theImage), S_OK);
    ASSERT_EQ(theCanvas->get_HDC(&theHDC), S_OK);
    EXPECT_NE(theImage, 0);
    // Image and HDC are two names for the same number.
    EXPECT_EQ(theImage, theHDC);
    EXPECT_EQ(Pixel(theCanvas.get(), "7,5"), "20.0,40.0,60.0,0.0");  // new areas have alpha 0
    ASSERT_EQ(theCanvas->Invert(), S_OK);
    EXPECT_EQ(Pixel(theCanvas.get(), "3,2"), "80.0,60.0,40.0,0.0");
    EXPECT_EQ(Pixel(theCanvas.get(), "5"), Pixel(theCanvas.get(), "0,0"));  // not a point: the pixel at 0,0

    // Red differs from the default black, so reading it after Clear shows that the state was kept
    // and not reset.
    ASSERT_EQ(Put(theCanvas.get(), u"PenColor", "#FF0000"), S_OK);
    // Clear through its dispatch id: the pixels go, the drawing state stays.
    DISPPARAMS theNone{nullptr, nullptr, 0, 0};
    ASSERT_EQ(theCanvas->Invoke(21, IID_NULL, 0, DISPATCH_METHOD, &theNone, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(Get(theCanvas.get(), u"Width"), "0");
    EXPECT_EQ(Get(theCanvas.get(), u"Height"), "0");
    EXPECT_EQ(Get(theCanvas.get(), u"Image"), "0");
    EXPECT_EQ(Get(theCanvas.get(), u"PenColor"), "100.0,0.0,0.0,100.0");
    // Invert changed the pixels and not the property: Color still holds the value written, with an
    // alpha of 100.0 where the erased pixels had 0.0.
    EXPECT_EQ(Get(theCanvas.get(), u"Color"), "20.0,40.0,60.0,100.0");
}

TEST_F(CanvasTest, DrawFileOfAMissingFileFailsWithTheEmptyRectangle) {
    ASSERT_EQ(DllRegisterServer(), S_OK);
    ComPtr<ICanvas> theCanvas = Make<Canvas, ICanvas>();
    UniqueBStr thePath(AllocBStrUtf8((mDir / "missing.png").string()));
    UniqueBStr theParams(AllocBStrUtf8(""));
    BSTR theRect = nullptr;
    EXPECT_EQ(theCanvas->DrawFile(thePath.get(), theParams.get(), &theRect), E_FAIL);
    // The rectangle is handed out even though the call failed, so the caller still has to free it;
    // Text does so.
    EXPECT_EQ(Text(theRect), "0,0,0,0");
    automationtest::ErrorDetails theError = TakeErrorDetails();
    EXPECT_EQ(theError.source, "Morvellan6.Canvas.1");
    EXPECT_EQ(theError.description.rfind("Cannot read file", 0), 0u) << theError.description;
}

TEST_F(CanvasTest, DrawCanvasGivesAnEmptyCanvasThePictureAndItsSize) {
    ComPtr<ICanvas> thePicture = MakeCanvas(30, 20, "#FF0000");
    int32_t theImage = 0;
    ASSERT_EQ(thePicture->get_Image(&theImage), S_OK);
    ComPtr<ICanvas> theCanvas = Make<Canvas, ICanvas>();
    UniqueBStr theParams(AllocBStrUtf8(""));
    BSTR theRect = nullptr;
    ASSERT_EQ(theCanvas->DrawCanvas(theImage, theParams.get(), &theRect), S_OK);
    // Rectangles are left, top, right, bottom. The canvas had no size and took the picture's 30 by
    // 20, so 29,19 is its last pixel.
    EXPECT_EQ(Text(theRect), "0,0,30,20");
    EXPECT_EQ(Get(theCanvas.get(), u"Width"), "30");
    EXPECT_EQ(Pixel(theCanvas.get(), "29,19"), "100.0,0.0,0.0,0.0");

    // Placed into a rectangle of a larger canvas; the rest keeps the canvas's colour. Moved, the picture
    // goes through the warp, whose smoothed edges make what it writes opaque.
    ComPtr<ICanvas> theLarger = MakeCanvas(100, 100, "white");
    // From 10 to 40 and from 10 to 30 is again 30 by 20, the picture's own size. The pixel 20,20
    // lies inside this place and 50,50 outside it.
    UniqueBStr thePlace(AllocBStrUtf8("rect=10,10,40,30"));
    ASSERT_EQ(theLarger->DrawCanvas(theImage, thePlace.get(), &theRect), S_OK);
    EXPECT_EQ(Text(theRect), "10,10,40,30");
    EXPECT_EQ(Pixel(theLarger.get(), "20,20"), "100.0,0.0,0.0,100.0");
    EXPECT_EQ(Pixel(theLarger.get(), "50,50"), "100.0,100.0,100.0,0.0");

    // Image 0 does nothing; a number that names no picture is refused.
    ASSERT_EQ(theCanvas->DrawCanvas(0, theParams.get(), &theRect), S_OK);
    EXPECT_EQ(Text(theRect), "0,0,0,0");
    EXPECT_EQ(theCanvas->DrawCanvas(0x7654321, theParams.get(), &theRect), E_FAIL);
    SysFreeString(theRect);
    EXPECT_NE(TakeErrorDetails().description.find("Unable to understand image provided"), std::string::npos);
}

TEST_F(CanvasTest, SetChannelWritesTheGreyLevelOfAnotherPicture) {
    // #FF8000 reads as 100.0, 50.2 and 0.0 percent, since 128 of 255 is 50.2. Writing one channel
    // must leave the other values as they are.
    ComPtr<ICanvas> theCanvas = MakeCanvas(10, 10, "#FF8000");
    ComPtr<ICanvas> theSame = MakeCanvas(10, 10, "#306090");  // grey (48 + 96 + 144) / 3 = 96
    ComPtr<ICanvas> theOther = MakeCanvas(5, 5, "white");      // scaled to the canvas first
    int32_t theSameImage = 0, theOtherImage = 0;
    ASSERT_EQ(theSame->get_Image(&theSameImage), S_OK);
    ASSERT_EQ(theOther->get_Image(&theOtherImage), S_OK);
    UniqueBStr theBlue(AllocBStrUtf8("blue")), theAlpha(AllocBStrUtf8("alpha")), theBad(AllocBStrUtf8("mauve"));
    ASSERT_EQ(theCanvas->SetChannel(theBlue.get(), theSameImage), S_OK);
    // The grey 96 of 255 is 37.6 percent, and it appears in blue only.
    EXPECT_EQ(Pixel(theCanvas.get(), "4,4"), "100.0,50.2,37.6,0.0");
    ASSERT_EQ(theCanvas->SetChannel(theAlpha.get(), theOtherImage), S_OK);
    // White gives the full level of 100.0. The pixel 9,9 lies outside the 5 by 5 picture, so it is
    // reached only when the picture is scaled to the canvas.
    EXPECT_EQ(Pixel(theCanvas.get(), "9,9"), "100.0,50.2,37.6,100.0");
    // The picture is valid here, so the refusal comes from the channel name.
    EXPECT_EQ(theCanvas->SetChannel(theBad.get(), theSameImage), E_FAIL);
    EXPECT_NE(TakeErrorDetails().description.find("Unable to understand channel."), std::string::npos);
}

TEST_F(CanvasTest, AHandleOfAnotherCanvasIsNeverFreedOrUsedAfterItsOwnerFreedIt) {
    ComPtr<ICanvas> theOwner = MakeCanvas(6, 6, "#008000");
    int32_t theBitmap = 0, theDC = 0;
    ASSERT_EQ(theOwner->get_HBITMAP(&theBitmap), S_OK);
    ASSERT_EQ(theOwner->get_HDC(&theDC), S_OK);
    {
        // Taking over a bitmap that the owner's context holds is not possible: nothing is taken, and
        // the taker keeps its own pixels.
        ComPtr<ICanvas> theTaker = MakeCanvas(3, 3, "white");
        // put_HBITMAP answers S_OK even when it takes nothing, so the outcome is checked by the
        // handle and the width: 3 is the taker's own, 6 would be the owner's.
        const std::string theOwn = Get(theTaker.get(), u"HBITMAP");
        ASSERT_EQ(theTaker->put_HBITMAP(theBitmap), S_OK);
        EXPECT_EQ(Get(theTaker.get(), u"HBITMAP"), theOwn);
        EXPECT_EQ(Get(theTaker.get(), u"Width"), "3");
    }
    // This comes after the block on purpose: the taker is destroyed by now and must not have taken
    // the owner's bitmap with it. The interface carries handles as signed numbers, so the value is
    // made unsigned before it is wrapped.
    EXPECT_EQ(platform::gdi::GetObjectType(platform::gdi::HGDIOBJ(uint32_t(theBitmap))), platform::gdi::OBJ_BITMAP);
    EXPECT_EQ(Pixel(theOwner.get(), "1,1"), "0.0,50.2,0.0,0.0");

    // A free bitmap is taken over, and freed with the canvas.
    platform::gdi::BITMAPINFO theInfo{};
    theInfo.bmiHeader.biWidth = 7;
    // A negative height describes a bitmap stored from the top row down; the canvas reports it as
    // 5.
    theInfo.bmiHeader.biHeight = -5;
    theInfo.bmiHeader.biBitCount = 32;
    const platform::gdi::HBITMAP theFree = platform::gdi::CreateDIBSection(theInfo, nullptr);
    ASSERT_TRUE(theFree);
    {
        ComPtr<ICanvas> theTaker = Make<Canvas, ICanvas>();
        // From here on the canvas owns the bitmap, so the test does not delete it itself.
        ASSERT_EQ(theTaker->put_HBITMAP(int32_t(theFree.value)), S_OK);
        EXPECT_EQ(Get(theTaker.get(), u"Width"), "7");
        EXPECT_EQ(Get(theTaker.get(), u"Height"), "5");
    }
    // GetObjectType answers 0 for a handle that names no object, which shows that the destroyed
    // canvas freed the bitmap.
    EXPECT_EQ(platform::gdi::GetObjectType(theFree), 0u);

    // A wrapped context shares the pixels while they live and reads nothing once they are gone.
    ComPtr<ICanvas> theWrapper = Make<Canvas, ICanvas>();
    ASSERT_EQ(theWrapper->put_HDC(theDC), S_OK);
    EXPECT_EQ(Get(theWrapper.get(), u"Width"), "6");
    EXPECT_EQ(Pixel(theWrapper.get(), "2,2"), "0.0,50.2,0.0,0.0");
    ASSERT_EQ(theOwner->Clear(), S_OK);
    // The context number is now stale. The read still succeeds and gives the wrapper's own Color,
    // recognisable by its alpha of 100.0 where the shared pixels had 0.0.
    EXPECT_EQ(Pixel(theWrapper.get(), "2,2"), "100.0,100.0,100.0,100.0");  // the background
    theWrapper.reset();  // forgets the context without freeing anything
}

}  // namespace
