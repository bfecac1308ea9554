// XColor, XPoint and XRect: the value conversions, the texts, and the one failure of each.
#include "COM_Object/Module.h"
#include "COM_Object/XColor.h"
#include "COM_Object/XPoint.h"
#include "COM_Object/XRect.h"
#include "tests/COM_Object/AutomationTestSupport.h"
#include "tests/Utilities/Errors/EventFileFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using automationtest::Make;
using automationtest::TakeErrorDetails;
using automationtest::Text;
using platform::com::AllocBStrUtf8;
using platform::com::ComPtr;
using platform::com::UniqueBStr;

namespace {

// The helpers are templates because XColor, XPoint and XRect each declare String on their own
// interface.
class ValueObjectsTest : public EventFileFixture {
protected:
    // Puts the text through the interface's String property.
    template <class I>
    HRESULT PutString(I* inObject, const char* inText) {
        // The text is freed when the helper returns, after the call has used it. A null text
        // cannot be passed this way; the test for it calls put_String directly.
        UniqueBStr theText(AllocBStrUtf8(inText));
        return inObject->put_String(theText.get());
    }
    template <class I>
    std::string GetString(I* inObject) {
        BSTR theText = nullptr;
        EXPECT_EQ(inObject->get_String(&theText), S_OK);
        return Text(theText);
    }
};

double Red(IXColor* inColor) {
    // Starts at -1, which no channel can read, so a getter that reports success without writing is
    // noticed.
    double theValue = -1;
    EXPECT_EQ(inColor->get_Red(&theValue), S_OK);
    return theValue;
}

TEST_F(ValueObjectsTest, ANewColorIsOpaqueBlack) {
    ComPtr<IXColor> theColor = Make<XColor, IXColor>();
    double theGreen = -1, theBlue = -1, theAlpha = -1;
    // Black is 0, so the start value has to be something else for the check to mean anything.
    int32_t theRGB = -1;
    EXPECT_EQ(Red(theColor.get()), 0.0);
    EXPECT_EQ(theColor->get_Green(&theGreen), S_OK);
    EXPECT_EQ(theColor->get_Blue(&theBlue), S_OK);
    EXPECT_EQ(theColor->get_Alpha(&theAlpha), S_OK);
    EXPECT_EQ(theColor->get_RGB(&theRGB), S_OK);
    EXPECT_EQ(theGreen, 0.0);
    EXPECT_EQ(theBlue, 0.0);
    EXPECT_EQ(theAlpha, 100.0);
    EXPECT_EQ(theRGB, 0);
    EXPECT_EQ(GetString(theColor.get()), "0.0,0.0,0.0,100.0");
}

TEST_F(ValueObjectsTest, PercentagesBecomeSixteenBitChannelsAndBack) {
    struct Case {
        double put;
        uint16_t stored;
        double read;
    };
    // Writing scales by 65535 and cuts off, reading divides by 65280 (0xFF00). So 50 becomes
    // 32767.5, is stored as 32767 and reads 32767 * 100 / 65280, about 50.2: a round trip is not
    // exact.
    const Case kCases[] = {
        {100.0, 65534, 100.0},                       // 0.01 in single precision keeps 100 below 65535
        {50.0, 32767, 32767.0 * 100.0 / 65280.0},    // reads 50.19...
        {150.0, 65534, 100.0},                       // clamped to 100
        {-5.0, 0, 0.0},                              // clamped to 0
        {0.0, 0, 0.0},
        {std::numeric_limits<double>::quiet_NaN(), 0, 0.0},
    };
    ComPtr<IXColor> theColor = Make<XColor, IXColor>();
    // The interface shows percentages only; the cast reaches the stored sixteen-bit values. It
    // holds because Make created this very class.
    const auto* theObject = static_cast<XColor*>(theColor.get());
    for (const Case& theCase : kCases) {
        SCOPED_TRACE(theCase.put);
        ASSERT_EQ(theColor->put_Red(theCase.put), S_OK);
        EXPECT_EQ(theObject->GetColor().red, theCase.stored);
        EXPECT_DOUBLE_EQ(Red(theColor.get()), theCase.read);
        ASSERT_EQ(theColor->put_Alpha(theCase.put), S_OK);
        EXPECT_EQ(theObject->GetColor().alpha, theCase.stored);
    }
    // A channel above 65280 reads 100.
    EXPECT_EQ(XColor::GetChannelPercent(65535), 100.0);
    // 65280 is the exact top of the scale. Without the limit, 65535 would read about 100.4.
    EXPECT_EQ(XColor::GetChannelPercent(65280), 100.0);
}

TEST_F(ValueObjectsTest, RGBUsesTheHighByteOfEachChannel) {
    ComPtr<IXColor> theColor = Make<XColor, IXColor>();
    ASSERT_EQ(theColor->put_RGB(0x0000FF), S_OK);
    double theGreen = -1, theAlpha = -1;
    int32_t theRGB = 0;
    // Red is the lowest byte. 0xFF is stored as 0xFF00, which is 65280 and reads exactly 100.
    EXPECT_EQ(Red(theColor.get()), 100.0);
    theColor->get_Green(&theGreen);
    theColor->get_Alpha(&theAlpha);
    EXPECT_EQ(theGreen, 0.0);
    EXPECT_EQ(theAlpha, 100.0);
    EXPECT_EQ(theColor->get_RGB(&theRGB), S_OK);
    EXPECT_EQ(theRGB, 255);

    // Bits 24-31 are ignored; each byte lands in the high byte of its channel.
    ASSERT_EQ(theColor->put_RGB(static_cast<int32_t>(0x7F123456)), S_OK);
    const ColorRec& theStored = static_cast<XColor*>(theColor.get())->GetColor();
    // The bytes of 0x123456 from the lowest up are 0x56 red, 0x34 green and 0x12 blue.
    EXPECT_EQ(theStored.red, 0x5600);
    EXPECT_EQ(theStored.green, 0x3400);
    EXPECT_EQ(theStored.blue, 0x1200);
    // An RGB write makes the colour opaque; the 0x7F in the top byte does not become the alpha.
    EXPECT_EQ(theStored.alpha, 0xFFFF);
    EXPECT_EQ(theColor->get_RGB(&theRGB), S_OK);
    EXPECT_EQ(theRGB, 0x123456);

    // A percentage write keeps the other channels: 50% red is channel 32767, whose high byte is 0x7F.
    ASSERT_EQ(theColor->put_Red(50.0), S_OK);
    EXPECT_EQ(theColor->get_RGB(&theRGB), S_OK);
    // 32767 is 0x7FFF, so red contributes 0x7F, while 0x12 and 0x34 are still those of the RGB
    // write above.
    EXPECT_EQ(theRGB, 0x12347F);
}

TEST_F(ValueObjectsTest, ThePatternSurvivesChannelWritesAndRGBClearsIt) {
    ComPtr<IXColor> theColor = Make<XColor, IXColor>();
    ASSERT_EQ(PutString(theColor.get(), "pattern"), S_OK);
    EXPECT_EQ(GetString(theColor.get()), "pattern");
    // The write succeeds, but the text goes on naming the pattern, so a script sees no change in
    // String.
    ASSERT_EQ(theColor->put_Red(10.0), S_OK);
    EXPECT_EQ(GetString(theColor.get()), "pattern");
    ASSERT_EQ(theColor->put_RGB(0x00FF00), S_OK);
    EXPECT_EQ(GetString(theColor.get()), "0.0,100.0,0.0,100.0");
}

TEST_F(ValueObjectsTest, ColorTextsAreReadAsTheCanvasReadsThem) {
    ComPtr<IXColor> theColor = Make<XColor, IXColor>();
    // The fourth byte is the alpha: 0x80 is 128 of 255, which prints as 50.2.
    ASSERT_EQ(PutString(theColor.get(), "#FF000080"), S_OK);
    EXPECT_EQ(GetString(theColor.get()), "100.0,0.0,0.0,50.2");
    // The numbers are percentages and drift as in the channel test: 25 is stored as 16383 and
    // reads 25.097, printed as 25.1. With no fourth number the alpha is 100.
    ASSERT_EQ(PutString(theColor.get(), "25,50,75"), S_OK);
    EXPECT_EQ(GetString(theColor.get()), "25.1,50.2,75.3,100.0");
    // A null text is the empty text, which names white.
    ASSERT_EQ(theColor->put_String(nullptr), S_OK);
    EXPECT_EQ(GetString(theColor.get()), "100.0,100.0,100.0,100.0");
}

TEST_F(ValueObjectsTest, AColorTextThatIsNoColorFailsAndChangesNothing) {
    // The error source checked below is the versioned ProgID, one of the rows that registration
    // writes.
    ASSERT_EQ(DllRegisterServer(), S_OK);
    ComPtr<IXColor> theColor = Make<XColor, IXColor>();
    ASSERT_EQ(theColor->put_RGB(0x336699), S_OK);
    EXPECT_EQ(PutString(theColor.get(), "nocolour"), E_FAIL);
    const automationtest::ErrorDetails theError = TakeErrorDetails();
    ASSERT_TRUE(theError.present);
    EXPECT_EQ(theError.source, "Morvellan6.XColor.1");
    EXPECT_EQ(theError.guid, IXColor::kIID);
    // The description has a general sentence, an empty line, and then the member with the rejected
    // text, so a script's user can see which value was wrong.
    EXPECT_EQ(theError.description, "Unable to set property.\n\nSet XColor String  =  nocolour");
    int32_t theRGB = 0;
    EXPECT_EQ(theColor->get_RGB(&theRGB), S_OK);
    EXPECT_EQ(theRGB, 0x336699);
}

TEST_F(ValueObjectsTest, NullOutPointersGiveEPointerWithoutErrorInformation) {
    ComPtr<IXColor> theColor = Make<XColor, IXColor>();
    ComPtr<IXPoint> thePoint = Make<XPoint, IXPoint>();
    ComPtr<IXRect> theRect = Make<XRect, IXRect>();
    // All the calls are made before anything is checked, so the single look at the error
    // information afterwards covers every getter in the list.
    const std::vector<HRESULT> theResults{
        theColor->get_String(nullptr), theColor->get_Red(nullptr),    theColor->get_Green(nullptr),
        theColor->get_Blue(nullptr),   theColor->get_Alpha(nullptr),  theColor->get_RGB(nullptr),
        thePoint->get_String(nullptr), thePoint->get_x(nullptr),      thePoint->get_y(nullptr),
        theRect->get_String(nullptr),  theRect->get_Right(nullptr),   theRect->get_Top(nullptr),
        theRect->get_Left(nullptr),    theRect->get_Bottom(nullptr),  theRect->get_TopLeft(nullptr),
        theRect->get_BottomRight(nullptr), theRect->get_Width(nullptr), theRect->get_Height(nullptr),
    };
    for (HRESULT theResult : theResults) EXPECT_EQ(theResult, E_POINTER);
    EXPECT_FALSE(TakeErrorDetails().present);
    EXPECT_EQ(Events(), "");
}

TEST_F(ValueObjectsTest, PointTextsSetBothCoordinatesOrNeither) {
    ComPtr<IXPoint> thePoint = Make<XPoint, IXPoint>();
    EXPECT_EQ(GetString(thePoint.get()), "0,0");
    struct Case {
        const char* text;
        int32_t x, y;
    };
    const Case kCases[] = {
        {"12,-7", 12, -7},
        {"1,2,3", 0, 0},  // three numbers: not a point, and no failure
        {"abc", 0, 0},
        {"0x10,5", 16, 5},
    };
    for (const Case& theCase : kCases) {
        SCOPED_TRACE(theCase.text);
        // x is 99 before each text. The 0 expected for "1,2,3" and "abc" therefore shows that a
        // text that is no point resets the coordinates instead of leaving them alone.
        ASSERT_EQ(thePoint->put_x(99), S_OK);
        ASSERT_EQ(PutString(thePoint.get(), theCase.text), S_OK);
        int32_t theX = -1, theY = -1;
        thePoint->get_x(&theX);
        thePoint->get_y(&theY);
        EXPECT_EQ(theX, theCase.x);
        EXPECT_EQ(theY, theCase.y);
    }
    ASSERT_EQ(thePoint->put_x(-3), S_OK);
    ASSERT_EQ(thePoint->put_y(2147483647), S_OK);
    // The largest 32-bit value and a negative one print in full, without grouping or clamping.
    EXPECT_EQ(GetString(thePoint.get()), "-3,2147483647");
}

TEST_F(ValueObjectsTest, RectangleEdgesTextsAndCorners) {
    ComPtr<IXRect> theRect = Make<XRect, IXRect>();
    ASSERT_EQ(PutString(theRect.get(), "10,20,110,70"), S_OK);
    int32_t theLeft = 0, theTop = 0, theRight = 0, theBottom = 0, theWidth = 0, theHeight = 0;
    theRect->get_Left(&theLeft);
    theRect->get_Top(&theTop);
    theRect->get_Right(&theRight);
    theRect->get_Bottom(&theBottom);
    theRect->get_Width(&theWidth);
    theRect->get_Height(&theHeight);
    // The text gives left, top, right, bottom. Width is 110 - 10 = 100 and height 70 - 20 = 50.
    EXPECT_EQ((std::vector<int32_t>{theLeft, theTop, theRight, theBottom, theWidth, theHeight}),
              (std::vector<int32_t>{10, 20, 110, 70, 100, 50}));
    BSTR theCorner = nullptr;
    ASSERT_EQ(theRect->get_TopLeft(&theCorner), S_OK);
    EXPECT_EQ(Text(theCorner), "10,20");
    ASSERT_EQ(theRect->get_BottomRight(&theCorner), S_OK);
    EXPECT_EQ(Text(theCorner), "110,70");

    // Corners move two edges each; a corner text that is no point puts the corner at 0,0.
    UniqueBStr thePoint(AllocBStrUtf8("5,6"));
    ASSERT_EQ(theRect->put_TopLeft(thePoint.get()), S_OK);
    thePoint.reset(AllocBStrUtf8("nowhere"));
    ASSERT_EQ(theRect->put_BottomRight(thePoint.get()), S_OK);
    EXPECT_EQ(GetString(theRect.get()), "5,6,0,0");

    // Edges are independent: left beyond right is a negative width, not an error.
    ASSERT_EQ(theRect->put_Left(30), S_OK);
    ASSERT_EQ(theRect->put_Right(10), S_OK);
    ASSERT_EQ(theRect->get_Width(&theWidth), S_OK);
    EXPECT_EQ(theWidth, -20);

    // Three numbers make no rectangle: the call still succeeds, and all four edges become 0, just
    // as a bad point text gives 0,0.
    ASSERT_EQ(PutString(theRect.get(), "1,2,3"), S_OK);
    EXPECT_EQ(GetString(theRect.get()), "0,0,0,0");
}

TEST_F(ValueObjectsTest, AnExtentBeyondThirtyTwoBitsFailsRatherThanWraps) {
    ComPtr<IXRect> theRect = Make<XRect, IXRect>();
    // The width would be 2147483647 - (-2) = 2147483649, two more than a 32-bit integer can hold.
    ASSERT_EQ(theRect->put_Left(-2), S_OK);
    ASSERT_EQ(theRect->put_Right(2147483647), S_OK);
    int32_t theWidth = 7;
    EXPECT_EQ(theRect->get_Width(&theWidth), E_FAIL);
    // The 7 is still there: a failed getter leaves the caller's variable untouched.
    EXPECT_EQ(theWidth, 7);
    const automationtest::ErrorDetails theError = TakeErrorDetails();
    EXPECT_EQ(theError.description, "Unable to get property.\n\nGet XRect Width");
    EXPECT_EQ(theError.guid, IXRect::kIID);

    ASSERT_EQ(theRect->put_Top(2147483647), S_OK);
    // The lowest 32-bit value is written as a subtraction because 2147483648 alone does not fit an
    // int. The height would be -4294967295, so the range is checked at the lower end too.
    ASSERT_EQ(theRect->put_Bottom(-2147483647 - 1), S_OK);
    int32_t theHeight = 7;
    EXPECT_EQ(theRect->get_Height(&theHeight), E_FAIL);
    ASSERT_EQ(theRect->put_Bottom(0), S_OK);
    EXPECT_EQ(theRect->get_Height(&theHeight), S_OK);
    // 0 - 2147483647 lies just inside the range, so a large negative extent alone is no failure.
    EXPECT_EQ(theHeight, -2147483647);
}

// Member names and dispatch ids as scripts reach them (names compared without regard to case).
TEST_F(ValueObjectsTest, DispatchIdsOfTheMembers) {
    // The object pointers are borrowed; the three ComPtr variables below keep the objects alive
    // while the table is used.
    struct Case {
        IDispatch* object;
        const char16_t* name;
        DISPID id;
    };
    ComPtr<IXColor> theColor = Make<XColor, IXColor>();
    ComPtr<IXPoint> thePoint = Make<XPoint, IXPoint>();
    ComPtr<IXRect> theRect = Make<XRect, IXRect>();
    // Ids start again at 1 for each interface, so an id means something only together with its
    // object. Scripts may hold on to ids, so renumbering would break them.
    const Case kCases[] = {
        {theColor.get(), u"String", 1}, {theColor.get(), u"Red", 2},     {theColor.get(), u"Green", 3},
        {theColor.get(), u"Blue", 4},   {theColor.get(), u"Alpha", 5},   {theColor.get(), u"rgb", 6},
        {thePoint.get(), u"String", 1}, {thePoint.get(), u"x", 2},       {thePoint.get(), u"Y", 3},
        {theRect.get(), u"String", 1},  {theRect.get(), u"Right", 2},    {theRect.get(), u"Top", 3},
        {theRect.get(), u"Left", 4},    {theRect.get(), u"Bottom", 5},   {theRect.get(), u"TopLeft", 6},
        {theRect.get(), u"BottomRight", 7}, {theRect.get(), u"Width", 8}, {theRect.get(), u"Height", 9},
    };
    for (const Case& theCase : kCases) {
        LPOLESTR theName = const_cast<LPOLESTR>(theCase.name);
        DISPID theId = 0;
        EXPECT_EQ(theCase.object->GetIDsOfNames(IID_NULL, &theName, 1, 0, &theId), S_OK);
        EXPECT_EQ(theId, theCase.id);
    }
    // Width and Height are read-only.
    VARIANT theValue;
    // Set by hand without VariantInit, which is enough here: a VT_I4 owns nothing that would need
    // clearing.
    theValue.vt = VT_I4;
    theValue.lVal = 5;
    // A property write passes the new value as an argument named DISPID_PROPERTYPUT. With the call
    // well formed, the refusal can only concern the member.
    DISPID thePut = DISPID_PROPERTYPUT;
    DISPPARAMS theParams{&theValue, &thePut, 1, 1};
    // Id 8 is Width in the table above; it has a getter only, so a write finds no member.
    EXPECT_EQ(theRect->Invoke(8, IID_NULL, 0, DISPATCH_PROPERTYPUT, &theParams, nullptr, nullptr, nullptr),
              DISP_E_MEMBERNOTFOUND);
}

}  // namespace
