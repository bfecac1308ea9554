// GraphicImage: the record's auto-rotation and the texts and numbers its properties give.
#include "COM_Object/GraphicImage.h"

#include "tests/COM_Object/AutomationTestSupport.h"

#include <gtest/gtest.h>

using platform::com::ComPtr;

namespace {

TEST(GraphicImageRecord, AutoRotationSwapsTheSidesAtNinetyAndTwoHundredSeventy) {
    struct Case {
        int32_t rotation;
        bool autoRotate;
        IntRect rect;
    };
    // Rows differ by sign beyond a full turn: -450 swaps the sides as -90 does, while 450 keeps
    // 640 x 480. Reducing every angle modulo 360 would therefore change the last case of the
    // second row.
    const Case kCases[] = {
        {90, true, {0, 0, 480, 640}},  {90, false, {0, 0, 640, 480}},  {270, true, {0, 0, 480, 640}},
        {-90, true, {0, 0, 480, 640}}, {-450, true, {0, 0, 480, 640}}, {450, true, {0, 0, 640, 480}},
        {180, true, {0, 0, 640, 480}}, {0, true, {0, 0, 640, 480}},
    };
    for (const Case& theCase : kCases) {
        SCOPED_TRACE(theCase.rotation);
        EGraphicImage theRecord;
        theRecord.Set(24, 72.0, 1, 0, IntRect{0, 0, 640, 480}, 0.0, theCase.rotation, theCase.autoRotate);
        EXPECT_EQ(theRecord.rect, theCase.rect);
        // The angle is kept as given, so -450 still reads -450 after the sides were swapped.
        EXPECT_EQ(theRecord.rotation, theCase.rotation);
    }
    EGraphicImage theOffset;
    theOffset.Set(8, 72.0, 2, 0, IntRect{5, 10, 25, 50}, 0.0, 90, true);
    // An origin away from zero shows where the turned picture lands. The vertical range 5 to 25 is
    // the old horizontal one, and the horizontal range fits the height 40 minus the old edges: 40
    // - 50 = -10 and 40 - 10 = 30.
    EXPECT_EQ(theOffset.rect, (IntRect{-10, 5, 30, 25}));
}

TEST(GraphicImageObject, PropertiesDescribeTheRecord) {
    ComPtr<IGraphicImage> theImage = automationtest::Make<GraphicImage, IGraphicImage>();
    // The record is filled through the concrete class, which is valid because Make was asked for a
    // GraphicImage. Width and height below come from the turned rectangle.
    static_cast<GraphicImage*>(theImage.get())->Record().Set(8, 71.5, 2, 1, IntRect{0, 0, 640, 480}, 0.0, 90, true);
    BSTR theText = nullptr;
    theImage->get_Depth(&theText);
    EXPECT_EQ(automationtest::Text(theText), "256");
    theImage->get_ColorSpace(&theText);
    EXPECT_EQ(automationtest::Text(theText), "Gray");
    theImage->get_Rectangle(&theText);
    EXPECT_EQ(automationtest::Text(theText), "0,0,480,640");
    int32_t theValue = 0;
    theImage->get_Resolution(&theValue);
    // 71.5 rounds up to 72; the 71.4 set in the loop below gives 71.
    EXPECT_EQ(theValue, 72);
    theImage->get_Width(&theValue);
    EXPECT_EQ(theValue, 480);
    theImage->get_Height(&theValue);
    EXPECT_EQ(theValue, 640);
    theImage->get_Rotation(&theValue);
    EXPECT_EQ(theValue, 90);
    VARIANT_BOOL theProfile = VARIANT_FALSE;
    theImage->get_ColorProfile(&theProfile);
    EXPECT_EQ(theProfile, VARIANT_TRUE);
    // Starting at -1 proves the getter wrote the zero.
    double theTime = -1;
    theImage->get_Time(&theTime);
    EXPECT_EQ(theTime, 0.0);
    EXPECT_EQ(theImage->get_Depth(nullptr), E_POINTER);

    // Depths 1 and 8 give exact colour counts, 2 and 256, while 24 and 32 share one word. Each Set
    // overwrites the record of the same object, so the last one is still there after the loop.
    for (const auto& [theDepth, theName] : {std::pair{1, "2"}, std::pair{16, "thousands"}, std::pair{24, "millions"}, std::pair{32, "millions"}}) {
        static_cast<GraphicImage*>(theImage.get())->Record().Set(theDepth, 71.4, 1, 0, IntRect{}, 0.0, 0, true);
        theImage->get_Depth(&theText);
        EXPECT_EQ(automationtest::Text(theText), theName);
    }
    theImage->get_Resolution(&theValue);
    EXPECT_EQ(theValue, 71);
}

}  // namespace
