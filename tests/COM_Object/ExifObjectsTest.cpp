// GraphicExif and ExifRec: records in key order, lookup by position and by name, the XML text, the
// records' own copies, and the failures they report.
#include "COM_Object/GraphicExif.h"

#include "COM_Object/Module.h"
#include "platform/com/ClassFactory.h"
#include "tests/COM_Object/AutomationTestSupport.h"
#include "tests/Graphics/Metadata/ExifBlocks.h"

#include <gtest/gtest.h>

using platform::com::ComPtr;
using namespace exiftest;

namespace {

// The tests build a small EXIF block in memory, load it into a GraphicExif and read it back
// through the automation interfaces, as a script would. The block has records in its image, exif
// and gps parts, and the expected names, values and order all follow from it. The XML test uses
// the engine class EExif directly instead, and the last tests look at objects that were created
// but never loaded.
VARIANT Number(int32_t inValue) {
    VARIANT theValue;
    VariantInit(&theValue);
    theValue.vt = VT_I4;
    theValue.lVal = inValue;
    return theValue;
}

// A VARIANT text that frees itself.
struct Text {
    explicit Text(const char16_t* inText) {
        VariantInit(&value);
        value.vt = VT_BSTR;
        value.bstrVal = SysAllocString(inText);
    }
    // VariantClear frees the BSTR, so a Text must outlive every plain copy of its value, and the
    // copies must not be cleared.
    ~Text() { VariantClear(&value); }
    VARIANT value;
};

class ExifObjects : public testing::Test {
protected:
    // The explicit lengths 7 and 4 keep the zero bytes in the two strings; built from the literal
    // alone, each would end at its first zero.
    ExifObjects() {
        // The Model's ASCII value ends at its first zero byte: the "F" after it is not part of it.
        mBlock = BlockWriter(false).Build({.image = {Ascii(0x10F, "Canon"), Ascii(0x110, std::string("A<B&C\0F", 7))},
                                           .exif = {Rational(0x829A, {1, 125})},
                                           .gps = {Bytes(0x0, 1, std::string("\2\2\0\0", 4))}});
        mExif = automationtest::Make<GraphicExif, IGraphicExif>();
        // Load is called on the class, not the interface, hence the cast. It is valid because the
        // line above made the object as a GraphicExif.
        static_cast<GraphicExif*>(mExif.get())->Load(mBlock.data(), mBlock.size());
    }

    ComPtr<IExifRec> Item(VARIANT inIndex) {
        ComPtr<IDispatch> theItem;
        // EXPECT is used because an ASSERT, which returns without a value, does not compile in a
        // function that returns one.
        EXPECT_EQ(mExif->get_Item(inIndex, theItem.put()), S_OK);
        return theItem.As<IExifRec>();
    }

    std::vector<uint8_t> mBlock;
    ComPtr<IGraphicExif> mExif;
};

TEST_F(ExifObjects, RecordsInKeyOrderWithTheirTexts) {
    int32_t theCount = 0;
    ASSERT_EQ(mExif->get_Count(&theCount), S_OK);
    EXPECT_EQ(theCount, 4);
    struct Row {
        int32_t tag;
        std::string name, value, text;
    };
    const Row kRows[] = {{0x10F, "Make", "Canon", "Make:Canon"},
                         {0x110, "Model", "A<B&C", "Model:A<B&C"},
                         {0x829A, "ExposureTime", "1/125 seconds", "ExposureTime:1/125 seconds"},
                         {0, "GPS_VersionID", "2.2.0.0", "GPS_VersionID:2.2.0.0"}};
    for (int32_t i = 0; i < 4; ++i) {
        // Positions count from 1, so row 0 of the table is item 1.
        ComPtr<IExifRec> theRecord = Item(Number(i + 1));
        ASSERT_TRUE(theRecord);
        // Starts at -1 because 0 is a real tag here, and a getter that wrote nothing would
        // otherwise pass for the GPS record.
        int32_t theTag = -1;
        BSTR theText = nullptr;
        theRecord->get_Tag(&theTag);
        EXPECT_EQ(theTag, kRows[i].tag);
        theRecord->get_Name(&theText);
        EXPECT_EQ(automationtest::Text(theText), kRows[i].name);
        theRecord->get_Value(&theText);
        EXPECT_EQ(automationtest::Text(theText), kRows[i].value);
        theRecord->get_Text(&theText);
        EXPECT_EQ(automationtest::Text(theText), kRows[i].text);
    }
    VARIANT theData;
    ASSERT_EQ(Item(Number(3))->get_Data(&theData), S_OK);
    EXPECT_EQ(theData.vt, VT_ARRAY | VT_UI1);
    // The byte array belongs to the caller, who has to free it.
    VariantClear(&theData);
}

TEST_F(ExifObjects, ItemByNameIgnoresCaseAndDigitsArePositions) {
    Text theName(u"make");
    BSTR theValue = nullptr;
    Item(theName.value)->get_Value(&theValue);
    EXPECT_EQ(automationtest::Text(theValue), "Canon");
    // A text made of digits is taken as a position: "3" gives the third record, not one named 3.
    Text thePosition(u"3");
    Item(thePosition.value)->get_Name(&theValue);
    EXPECT_EQ(automationtest::Text(theValue), "ExposureTime");

    struct Case {
        VARIANT index;
        const char* message;
    };
    Text theMissing(u"Nothing");
    // With four records, 0 and 5 are the nearest positions outside the range. The third entry
    // shares its BSTR with theMissing, which stays the owner.
    const Case kCases[] = {{Number(0), "ExifRec index out of range"},
                           {Number(5), "ExifRec index out of range"},
                           {theMissing.value, "ExifRec name not found"}};
    for (const Case& theCase : kCases) {
        ComPtr<IDispatch> theItem;
        EXPECT_EQ(mExif->get_Item(theCase.index, theItem.put()), E_FAIL);
        // Read directly after the failing call, before another call can replace the error details.
        const automationtest::ErrorDetails theError = automationtest::TakeErrorDetails();
        EXPECT_NE(theError.description.find(theCase.message), std::string::npos) << theError.description;
        EXPECT_EQ(theError.guid, IGraphicExif::kIID);
    }
}

TEST_F(ExifObjects, RecordsOutliveAReload) {
    ComPtr<IExifRec> theMake = Item(Number(1));
    static_cast<GraphicExif*>(mExif.get())->Load(nullptr, 0);
    int32_t theCount = -1;
    mExif->get_Count(&theCount);
    EXPECT_EQ(theCount, 0);
    // The size is unchanged, so the vector overwrites its bytes in place. A record that still
    // pointed into the block would now read zeros instead of Canon.
    mBlock.assign(mBlock.size(), 0);
    BSTR theValue = nullptr;
    theMake->get_Value(&theValue);
    EXPECT_EQ(automationtest::Text(theValue), "Canon");
}

TEST_F(ExifObjects, XmlListsTheRecordsWithMarkupEscaped) {
    EExif theEngine;
    theEngine.Load(mBlock.data(), mBlock.size());
    // The time is an argument, which makes the date predictable: 1797110015 seconds after the
    // start of 1970 is 21:13:35 UTC on 12 December 2026. The time is written with hyphens instead
    // of colons. In the Model, < and & must come out as entities, or the text would not be
    // well-formed XML.
    EXPECT_EQ(theEngine.GetXml(1797110015),
              "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
              "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\""
              " xmlns:exif=\"http://ns.adobe.com/exif/1.0/#\">\n"
              "<rdf:Description>\n"
              "<dc:date>2026-12-12T21-13-35Z</dc:date>\n"
              "<dc:type>image</dc:type>\n<dc:format>image/jpeg</dc:format>\n<dc:source>Photo</dc:source>\n"
              "    <exif:Make>Canon</exif:Make>\n"
              "    <exif:Model>A&lt;B&amp;C</exif:Model>\n"
              "    <exif:ExposureTime>1/125 seconds</exif:ExposureTime>\n"
              "    <exif:GPS_VersionID>2.2.0.0</exif:GPS_VersionID>\n"
              "</rdf:Description>\n</rdf:RDF>\n");
}

TEST(ExifObjectsMadeByScripts, AreEmpty) {
    ComPtr<IGraphicExif> theExif = automationtest::Make<GraphicExif, IGraphicExif>();
    int32_t theCount = -1;
    EXPECT_EQ(theExif->get_Count(&theCount), S_OK);
    EXPECT_EQ(theCount, 0);
    BSTR theText = nullptr;
    EXPECT_EQ(theExif->get_Text(&theText), S_OK);
    EXPECT_EQ(automationtest::Text(theText), "");
    EXPECT_EQ(theExif->get_Xml(&theText), S_OK);
    const std::string theXml = automationtest::Text(theText);
    // With no records the closing tag follows the source line directly.
    EXPECT_NE(theXml.find("<dc:source>Photo</dc:source>\n</rdf:Description>"), std::string::npos);
    ComPtr<IUnknown> theEnum;
    EXPECT_EQ(theExif->get__NewEnum(theEnum.put()), S_OK);

    ComPtr<IExifRec> theRecord = automationtest::Make<ExifRec, IExifRec>();
    VARIANT theData;
    EXPECT_EQ(theRecord->get_Data(&theData), S_OK);
    EXPECT_EQ(theData.vt, VT_EMPTY);
    EXPECT_EQ(theRecord->get_Text(&theText), S_OK);
    // An empty record still joins name and value, both empty, so only the colon is left.
    EXPECT_EQ(automationtest::Text(theText), ":");
    EXPECT_EQ(theRecord->get_Name(nullptr), E_POINTER);
}

TEST(ExifObjectsMadeByScripts, ExifRecRefusesAggregation) {
    ComPtr<IClassFactory> theFactory;
    ASSERT_EQ(DllGetClassObject(ExifRec::kClassId, IID_IClassFactory, theFactory.putVoid()), S_OK);
    // Any living object would do as the outer one; it only has to be non-null for the call to ask
    // for aggregation.
    ComPtr<IUnknown> theOuter = automationtest::Make<GraphicExif, IGraphicExif>().As<IUnknown>();
    void* theObject = nullptr;
    // IID_IUnknown is the one interface COM allows an aggregating caller to ask for, so the
    // refusal is about aggregation itself and not about the interface.
    EXPECT_EQ(theFactory->CreateInstance(theOuter.get(), IID_IUnknown, &theObject), CLASS_E_NOAGGREGATION);
}

}  // namespace
