// Graphic: the information search over files and bytes, its image objects against ImageMagick's
// identify, and its IPTC and Exif children.
#include "COM_Object/Graphic.h"

#include "Utilities/Automation/VariantBytes.h"
#include "tests/COM_Object/AutomationTestSupport.h"
#include "tests/ImportExport/jpeg/JpegFixtures.h"

#include <gtest/gtest.h>

#include <sstream>

using platform::com::ComPtr;
using platform::com::UniqueBStr;

namespace {

namespace fs = std::filesystem;

// The result code is ignored, but a getter that writes nothing leaves -1, which no expected count
// matches.
int32_t Count(const ComPtr<IGraphic>& inGraphic) {
    int32_t theCount = -1;
    inGraphic->get_Count(&theCount);
    return theCount;
}

// Fetches a child through whichever getter is passed, then converts it to the interface the caller
// named. The check is EXPECT because a fatal gtest assertion cannot be used in a function that
// returns a value.
template <class I>
ComPtr<I> Child(const ComPtr<IGraphic>& inGraphic, HRESULT (IGraphic::*inGet)(IDispatch**)) {
    ComPtr<IDispatch> theChild;
    EXPECT_EQ((inGraphic.get()->*inGet)(theChild.put()), S_OK);
    return theChild.As<I>();
}

// Widens the path one byte to one UTF-16 unit, which keeps the text intact for ASCII paths. The
// result code goes back to the caller, so each test decides whether to stop on it.
HRESULT SetFile(const ComPtr<IGraphic>& inGraphic, const fs::path& inPath) {
    const std::string thePath = inPath.string();
    UniqueBStr theText(SysAllocString(std::u16string(thePath.begin(), thePath.end()).c_str()));
    return inGraphic->SetFile(theText.get());
}

TEST(GraphicObject, ANewGraphicIsEmptyWithTheDefaultOptions) {
    ComPtr<IGraphic> theGraphic = automationtest::Make<Graphic, IGraphic>();
    EXPECT_EQ(Count(theGraphic), 0);
    BSTR theFormat = nullptr;
    theGraphic->get_Format(&theFormat);
    EXPECT_EQ(automationtest::Text(theFormat), "");
    // One variable serves all the option reads. Images and auto-rotation start on; IPTC and Exif
    // start off.
    VARIANT_BOOL theOn = VARIANT_FALSE;
    theGraphic->get_Drawable(&theOn);
    EXPECT_EQ(theOn, VARIANT_FALSE);
    theGraphic->get_ReadImages(&theOn);
    EXPECT_EQ(theOn, VARIANT_TRUE);
    theGraphic->get_ReadIPTC(&theOn);
    EXPECT_EQ(theOn, VARIANT_FALSE);
    theGraphic->get_ReadExif(&theOn);
    EXPECT_EQ(theOn, VARIANT_FALSE);
    theGraphic->get_AutoRotate(&theOn);
    EXPECT_EQ(theOn, VARIANT_TRUE);
    int32_t theCount = -1;
    // The children can be fetched before any file is set, and they count zero entries instead of
    // failing.
    Child<IGraphicIPTC>(theGraphic, &IGraphic::get_IPTC)->get_Count(&theCount);
    EXPECT_EQ(theCount, 0);
    Child<IGraphicExif>(theGraphic, &IGraphic::get_Exif)->get_Count(&theCount);
    EXPECT_EQ(theCount, 0);

    // A missing file is no error: the call succeeds and leaves zero images, so a caller has to
    // look at the count.
    EXPECT_EQ(SetFile(theGraphic, "/no/such/picture.jpg"), S_OK);
    EXPECT_EQ(Count(theGraphic), 0);
    ComPtr<IDispatch> theImage;
    // Image numbers start at 1, so even the first is out of range on an empty graphic.
    EXPECT_EQ(theGraphic->get_Item(1, theImage.put()), E_FAIL);
    EXPECT_NE(automationtest::TakeErrorDetails().description.find("Image index out of range"), std::string::npos);
    // Any nonzero value switches an option on: 5 goes in and VARIANT_TRUE (-1) comes out. Reading
    // it after Clear also shows that Clear keeps the options.
    ASSERT_EQ(theGraphic->put_ReadIPTC(VARIANT_BOOL(5)), S_OK);
    ASSERT_EQ(theGraphic->Clear(), S_OK);
    theGraphic->get_ReadIPTC(&theOn);
    EXPECT_EQ(theOn, VARIANT_TRUE);
    VARIANT theText;
    VariantInit(&theText);
    // An integer variant holds no bytes, so SetData must refuse it with an error text, unlike the
    // missing file above.
    theText.vt = VT_I4;
    UniqueBStr theType(SysAllocString(u"jpg"));
    EXPECT_EQ(theGraphic->SetData(theText, theType.get()), E_FAIL);
    EXPECT_NE(automationtest::TakeErrorDetails().description.find("Unable to access data"), std::string::npos);
}

TEST(GraphicObject, DescribesAJPEGAsIdentifyDoesWithItsMetadata) {
    MV_REQUIRE_ORACLES(jpegtest::kExifTool, jpegtest::kCJpeg, jpegtest::kIdentify);
    mvtest::TempDir theDir;
    // The pictures differ in size and channel count (64 x 48 in colour, 30 x 20 in grey), so
    // values left over from the first file would fail the checks on the second.
    jpegtest::WritePNM(theDir / "photo.ppm", jpegtest::PhotoPicture(64, 48, 3));
    jpegtest::WritePNM(theDir / "gray.pgm", jpegtest::PhotoPicture(30, 20, 1));
    const fs::path thePhoto = theDir / "photo.jpg", theGray = theDir / "gray.jpg";
    mvtest::WriteFileBytes(thePhoto, jpegtest::RunTool(jpegtest::kCJpeg, {(theDir / "photo.ppm").string()}, theDir.path()));
    mvtest::WriteFileBytes(theGray, jpegtest::RunTool(jpegtest::kCJpeg, {(theDir / "gray.pgm").string()}, theDir.path()));
    // JFIF and Exif both state 150, so the expected resolution is the same whichever one is read.
    // The Make and caption tags give the Exif and IPTC children something to find.
    jpegtest::RunTool(jpegtest::kExifTool, {"-q", "-overwrite_original", "-Make=Maker", "-IPTC:Caption-Abstract=A caption",
                                            "-JFIF:XResolution=150", "-JFIF:YResolution=150", "-JFIF:ResolutionUnit=inches",
                                            "-EXIF:XResolution=150", "-EXIF:YResolution=150", "-EXIF:ResolutionUnit=inches",
                                            thePhoto.string()}, theDir.path());
    // Only the JFIF density is changed here, so the grey file gets no Exif or IPTC tags.
    jpegtest::RunTool(jpegtest::kExifTool, {"-q", "-overwrite_original", "-JFIF:XResolution=96", "-JFIF:YResolution=96",
                                            "-JFIF:ResolutionUnit=inches", theGray.string()}, theDir.path());

    ComPtr<IGraphic> theGraphic = automationtest::Make<Graphic, IGraphic>();
    // The children are taken before any file is set and kept throughout, so the later checks show
    // that they follow the graphic from file to file. ReadIPTC and ReadExif stay at their default,
    // off, yet the children still deliver the metadata.
    ComPtr<IGraphicIPTC> theIPTC = Child<IGraphicIPTC>(theGraphic, &IGraphic::get_IPTC);
    ComPtr<IGraphicExif> theExif = Child<IGraphicExif>(theGraphic, &IGraphic::get_Exif);
    // The grey picture must come last, because the check after the loop expects no metadata.
    for (const fs::path& thePath : {thePhoto, theGray}) {
        SCOPED_TRACE(thePath.string());
        ASSERT_EQ(SetFile(theGraphic, thePath), S_OK);
        ASSERT_EQ(Count(theGraphic), 1);
        BSTR theText = nullptr;
        theGraphic->get_Format(&theText);
        EXPECT_EQ(automationtest::Text(theText), "JPEG");
        ComPtr<IDispatch> theObject;
        ASSERT_EQ(theGraphic->get_Item(1, theObject.put()), S_OK);
        ComPtr<IGraphicImage> theImage = theObject.As<IGraphicImage>();
        // The format separates the fields with spaces, so the stream can read them back in the
        // same order.
        std::istringstream theIdentify(jpegtest::RunTool(jpegtest::kIdentify, {"-format", "%w %h %x %[colorspace]", thePath.string()}, theDir.path()));
        int32_t theWidth = 0, theHeight = 0;
        double theResolution = 0;
        std::string theColorSpace;
        theIdentify >> theWidth >> theHeight >> theResolution >> theColorSpace;
        int32_t theValue = 0;
        theImage->get_Width(&theValue);
        EXPECT_EQ(theValue, theWidth);
        theImage->get_Height(&theValue);
        EXPECT_EQ(theValue, theHeight);
        theImage->get_Resolution(&theValue);
        // The tool may print a fraction while the property is a whole number, so the expected
        // value is rounded half up first.
        EXPECT_EQ(theValue, int32_t(theResolution + 0.5));
        theImage->get_ColorSpace(&theText);
        // The tool says sRGB where the property says RGB; anything else is expected to read Gray.
        EXPECT_EQ(automationtest::Text(theText), theColorSpace == "sRGB" ? "RGB" : "Gray");
    }
    // The children now show the gray picture: no metadata.
    int32_t theCount = -1;
    theIPTC->get_Count(&theCount);
    EXPECT_EQ(theCount, 0);

    ASSERT_EQ(SetFile(theGraphic, thePhoto), S_OK);
    ComPtr<IDispatch> theSame;
    theGraphic->get_IPTC(theSame.put());
    // The graphic hands out the same IPTC object after three SetFile calls, so a pointer a script
    // holds stays current.
    EXPECT_EQ(theSame.As<IGraphicIPTC>().get(), theIPTC.get());
    UniqueBStr theCaption(SysAllocString(u"Caption"));
    BSTR theText = nullptr;
    // The entry written under the tool's name Caption-Abstract is looked up here as Caption.
    theIPTC->Value(theCaption.get(), &theText);
    EXPECT_EQ(automationtest::Text(theText), "A caption");
    VARIANT theMake;
    VariantInit(&theMake);
    theMake.vt = VT_BSTR;
    // Exif items can be fetched by name, and lower-case "make" finds the tag written as Make.
    theMake.bstrVal = SysAllocString(u"make");
    ComPtr<IDispatch> theRecord;
    ASSERT_EQ(theExif->get_Item(theMake, theRecord.put()), S_OK);
    // The variant owns its string, so it is cleared only after the lookup has used it.
    VariantClear(&theMake);
    theRecord.As<IExifRec>()->get_Value(&theText);
    EXPECT_EQ(automationtest::Text(theText), "Maker");

    // The same bytes through SetData.
    const std::string theBytes = mvtest::ReadFileBytes(thePhoto);
    VARIANT theData;
    ASSERT_EQ(PtrToVARIANT(theBytes.data(), theBytes.size(), &theData), S_OK);
    UniqueBStr theType(SysAllocString(u"jpg"));
    ASSERT_EQ(theGraphic->SetData(theData, theType.get()), S_OK);
    // The bytes are released before the results are read, so the count and the Exif entries must
    // not depend on the caller's variant.
    VariantClear(&theData);
    EXPECT_EQ(Count(theGraphic), 1);
    theExif->get_Count(&theCount);
    // The count was last read as 0 for the grey picture, so a positive value has to come from this
    // call.
    EXPECT_GT(theCount, 0);
}

}  // namespace
