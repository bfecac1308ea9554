// The library's type library as a script host reads it: the classes' and interfaces' help texts and
// flags, members' help texts, and the type information every object hands out.
#include "COM_Object/Canvas.h"
#include "COM_Object/ExifRec.h"
#include "COM_Object/Exporters.h"
#include "COM_Object/Fonts.h"
#include "COM_Object/Gestalt.h"
#include "COM_Object/Graphic.h"
#include "COM_Object/GraphicExif.h"
#include "COM_Object/GraphicIPTC.h"
#include "COM_Object/GraphicImage.h"
#include "COM_Object/IPTCItem.h"
#include "COM_Object/Module.h"
#include "COM_Object/XColor.h"
#include "COM_Object/XPoint.h"
#include "COM_Object/XRect.h"
#include "COM_Object/XTextInfo.h"
#include "platform/com/ClassFactory.h"
#include "platform/com/TypeLibrary.h"
#include "tests/COM_Object/AutomationTestSupport.h"
#include "tests/platform/com/TypeInfoReading.h"

#include <gtest/gtest.h>

using comtest::AttributesOf;
using comtest::DocumentOf;
using comtest::Documentation;
using platform::com::ComPtr;
using platform::com::UniqueBStr;

namespace {

// Reports a failed lookup but goes on and returns what it has, so callers assert on the result
// before they use it.
ComPtr<ITypeInfo> TypeOf(const GUID& inGuid) {
    ComPtr<ITypeInfo> theType;
    EXPECT_EQ(S_OK, gModule.TypeLib()->GetTypeInfoOfGuid(inGuid, theType.put()));
    return theType;
}

uint16_t FlagsOf(ITypeInfo* inType) { return AttributesOf(inType).wTypeFlags; }

// What an interface must carry to serve both early-bound callers and script hosts. Rows that
// expect more, such as hidden or not extensible, add those flags to this value.
constexpr uint16_t kDual = TYPEFLAG_FDUAL | TYPEFLAG_FDISPATCHABLE | TYPEFLAG_FOLEAUTOMATION;
constexpr uint16_t kCreatable = TYPEFLAG_FCANCREATE;

TEST(LibraryTypes, ClassesAndInterfacesReadBackWithTheirHelpAndFlags) {
    // One class with its interface. The member is named by its dispatch ID, not by its position,
    // so moving functions about in the interface does not disturb a row.
    struct Row {
        CLSID clsid;
        const char* name;
        const char* help;
        uint16_t flags;
        IID iid;
        uint16_t interfaceFlags;
        MEMBERID member;  // one member of the interface, with its help text
        const char* memberName;
        const char* memberHelp;
    };
    // Names and help texts are compared letter for letter, so a change to the library's wording
    // has to be made here too. Class flags of 0 mark objects that a script gets from another
    // object and does not create, such as an image or an IPTC item.
    const Row kRows[] = {
        {Graphic::kClassId, "Graphic", "An object that describes the contents of a graphical file or data", kCreatable,
         IGraphic::kIID, kDual, DISPID_NEWENUM, "_NewEnum", "internal property _NewEnum"},
        {Canvas::kClassId, "Canvas", "An object that you can draw and paint onto", kCreatable, ICanvas::kIID, kDual, 18,
         "SetChannel", "Sets the specied color channel using another canvas as an intensity map"},
        {GraphicImage::kClassId, "GraphicImage", "An object that describes an individual image", 0, IGraphicImage::kIID,
         kDual, 9, "Rotation", "The rotation (in degrees) required to properly view this image"},
        {Fonts::kClassId, "Fonts", "A collection object that contains the names of all the fonts currently available", 0,
         IFonts::kIID, kDual, 0, "Item", "Returns a particular Font referenced by index"},
        {Exporters::kClassId, "Exporters",
         "A collection object that contains the names of all the QuickTime Graphics Exporters currently available", 0,
         IExporters::kIID, kDual, 1, "Count", "The number of QuickTime Graphic Exporters available"},
        {Gestalt::kClassId, "Gestalt", "An object that gives general information about the environment", kCreatable,
         IGestalt::kIID, kDual, 8, "MaxSize", "The largest image that we accept (numbers of pixels wide or high)"},
        {XColor::kClassId, "XColor", "An object that describes a color", kCreatable, IXColor::kIID, kDual, 6, "RGB",
         "The standard RGB color representation"},
        {XRect::kClassId, "XRect", "An object that describes a rectangular area on an image", kCreatable, IXRect::kIID,
         kDual, 3, "Top", "The offset of the top edge"},
        {XPoint::kClassId, "XPoint", "An object that describes the location of a point on an image", kCreatable,
         IXPoint::kIID, kDual, 2, "x", "The horizontal offset of the point from the top left"},
        {IPTCItem::kClassId, "IPTCItem", "An item from the IPTC-NAA Information Interchange Model Version 4", 0,
         IIPTCItem::kIID, kDual, 1, "DataSet", "DataSet Number"},
        {GraphicIPTC::kClassId, "GraphicIPTC", "Data processor for the IPTC-NAA Information Interchange Model Version 4",
         kCreatable, IGraphicIPTC::kIID, kDual, 6, "Embed", "Embed this IPTC data set into a JPEG image"},
        {XTextInfo::kClassId, "XTextInfo", "Information on the area that drawn text will fill", TYPEFLAG_FHIDDEN,
         IXTextInfo::kIID, kDual | TYPEFLAG_FHIDDEN, 3, "LineHeight", "Height of one line of text"},
        {GraphicExif::kClassId, "GraphicExif", "GraphicExif Class", kCreatable, IGraphicExif::kIID,
         kDual | TYPEFLAG_FNONEXTENSIBLE, 2, "Xml", "XML formatted Exif data"},
        {ExifRec::kClassId, "ExifRec", "An item of Exif information", 0, IExifRec::kIID, kDual | TYPEFLAG_FNONEXTENSIBLE,
         0, "Text", "Exif record as string"},
    };
    // Guards the table itself: 14 rows stand for 28 types, so a class or an interface added to the
    // library without a row here stops the test.
    ASSERT_EQ(2 * std::size(kRows), gModule.TypeLib()->GetTypeInfoCount()) << "each class and its interface";
    for (const Row& theRow : kRows) {
        SCOPED_TRACE(theRow.name);
        ComPtr<ITypeInfo> theClass = TypeOf(theRow.clsid);
        ASSERT_TRUE(theClass);
        // MEMBERID_NIL asks for the name and help of the type itself and not of one of its
        // members.
        const Documentation theClassDoc = DocumentOf(theClass.get(), MEMBERID_NIL);
        EXPECT_EQ(theRow.name, theClassDoc.name);
        EXPECT_EQ(theRow.help, theClassDoc.help);
        EXPECT_EQ(theRow.flags, FlagsOf(theClass.get()));

        HREFTYPE theRef = 0;
        // Reads the first interface the class lists, as a script host would find it. The handle
        // has meaning just for the type information that gave it, so it is resolved through
        // theClass.
        ASSERT_EQ(S_OK, theClass->GetRefTypeOfImplType(0, &theRef));
        ComPtr<ITypeInfo> theInterface;
        ASSERT_EQ(S_OK, theClass->GetRefTypeInfo(theRef, theInterface.put()));
        // Compares the pointers: looking up the interface by its GUID and following the class's
        // reference must lead to the same object.
        EXPECT_EQ(TypeOf(theRow.iid).get(), theInterface.get());
        const Documentation theInterfaceDoc = DocumentOf(theInterface.get(), MEMBERID_NIL);
        // With a start of 0, rfind can match at the first character alone, so this tests for a
        // leading I, not for one somewhere in the name.
        EXPECT_EQ(theInterfaceDoc.name.rfind('I', 0), 0u) << "the interface is the class's name after an I";
        EXPECT_EQ(theRow.name, theInterfaceDoc.name.substr(1));
        // The help of an interface follows from its name, "ICanvas Interface" for ICanvas, so the
        // table has no column for it.
        EXPECT_EQ(theInterfaceDoc.name + " Interface", theInterfaceDoc.help);
        EXPECT_EQ(theRow.interfaceFlags, FlagsOf(theInterface.get()));

        const Documentation theMember = DocumentOf(theInterface.get(), theRow.member);
        EXPECT_EQ(theRow.memberName, theMember.name);
        EXPECT_EQ(theRow.memberHelp, theMember.help);
    }
}

TEST(LibraryTypes, EveryFunctionOfEveryInterfaceHasItsHelpText) {
    // Borrowed from the module, so it is not released here.
    ITypeLib* theLibrary = gModule.TypeLib();
    for (uint32_t i = 0; i < theLibrary->GetTypeInfoCount(); ++i) {
        ComPtr<ITypeInfo> theType;
        ASSERT_EQ(S_OK, theLibrary->GetTypeInfo(i, theType.put()));
        // The loop runs over classes too. A class has no functions of its own, so its count is 0
        // and just the interfaces are examined.
        const uint16_t theFunctions = AttributesOf(theType.get()).cFuncs;
        for (uint32_t f = 0; f < theFunctions; ++f) {
            FUNCDESC* theDesc = nullptr;
            ASSERT_EQ(S_OK, theType->GetFuncDesc(f, &theDesc));
            const Documentation theDoc = DocumentOf(theType.get(), theDesc->memid);
            // An EXPECT and not an ASSERT: leaving here would skip the release below, and the loop
            // should go on to report further functions without a text.
            EXPECT_FALSE(theDoc.help.empty()) << DocumentOf(theType.get(), MEMBERID_NIL).name << "." << theDoc.name;
            theType->ReleaseFuncDesc(theDesc);
        }
    }
}

TEST(LibraryTypes, TheTextInfoInterfaceDeclaresThreeReadOnlyNumbers) {
    ComPtr<ITypeInfo> theType = TypeOf(IXTextInfo::kIID);
    ASSERT_TRUE(theType);
    const std::pair<const char*, const char*> kMembers[] = {
        {"Width", "Width of the text"}, {"Height", "Height of the text"}, {"LineHeight", "Height of one line of text"}};
    // Functions are counted from 0 but their member IDs from 1, so function 0 is Width with ID 1.
    // The table's order is therefore part of what is tested.
    for (uint32_t i = 0; i < std::size(kMembers); ++i) {
        FUNCDESC* theDesc = nullptr;
        ASSERT_EQ(S_OK, theType->GetFuncDesc(i, &theDesc));
        EXPECT_EQ(MEMBERID(i + 1), theDesc->memid);
        EXPECT_EQ(INVOKE_PROPERTYGET, theDesc->invkind);
        // The number appears as the function's result and not as an out parameter, which is why
        // the parameter count is 0.
        EXPECT_EQ(VT_I4, theDesc->elemdescFunc.tdesc.vt);
        EXPECT_EQ(0, theDesc->cParams);
        theType->ReleaseFuncDesc(theDesc);
        const Documentation theDoc = DocumentOf(theType.get(), MEMBERID(i + 1));
        EXPECT_EQ(kMembers[i].first, theDoc.name);
        EXPECT_EQ(kMembers[i].second, theDoc.help);
    }
    FUNCDESC* theNone = nullptr;
    // Index 3 is one past the last function. Together with the property-get checks above, this
    // shows that there is no setter.
    EXPECT_EQ(TYPE_E_ELEMENTNOTFOUND, theType->GetFuncDesc(3, &theNone));
    void* theFactory = nullptr;
    // The class is described in the library so that hosts can read its type, but asking for its
    // factory fails. Scripts can receive such an object but not create one.
    EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE, DllGetClassObject(XTextInfo::kClassId, IID_IClassFactory, &theFactory))
        << "nothing creates it";
}

TEST(LibraryTypes, AnObjectHandsOutItsInterfaceInTheLibrarysTypeLibrary) {
    // Taken before anything is made, because other objects may already hold locks; the checks
    // below compare with this number and not with zero.
    const int32_t theLocks = gModule.LockCount();
    ComPtr<ICanvas> theCanvas = automationtest::Make<Canvas, ICanvas>();
    uint32_t theCount = 0;
    EXPECT_EQ(S_OK, theCanvas->GetTypeInfoCount(&theCount));
    EXPECT_EQ(1u, theCount);
    ComPtr<ITypeInfo> theType;
    ASSERT_EQ(S_OK, theCanvas->GetTypeInfo(0, 0, theType.put()));
    EXPECT_EQ("ICanvas", DocumentOf(theType.get(), MEMBERID_NIL).name);
    // The canvas goes first, so the one lock that is left can come from the type information
    // alone.
    theCanvas.reset();
    EXPECT_EQ(theLocks + 1, gModule.LockCount()) << "a held type keeps the library loaded";

    ComPtr<ITypeLib> theLibrary;
    // The second argument would receive the type's index in the library, which is not wanted here.
    ASSERT_EQ(S_OK, theType->GetContainingTypeLib(theLibrary.put(), nullptr));
    UniqueBStr theName;
    UniqueBStr theHelp;
    // Index -1 asks for the name and help of the library itself instead of one of its types.
    ASSERT_EQ(S_OK, theLibrary->GetDocumentation(-1, theName.out(), theHelp.out(), nullptr, nullptr));
    EXPECT_EQ("Morvellan6", theName.utf8());
    EXPECT_EQ("Morvellan 6.0 Image Manipulation Library", theHelp.utf8());
    TLIBATTR* theAttr = nullptr;
    ASSERT_EQ(S_OK, theLibrary->GetLibAttr(&theAttr));
    // Hosts find a type library by its GUID, version and language, so these values are fixed here:
    // version 1.0 in US English (0x409).
    EXPECT_EQ((GUID{0x7C4EED07, 0xC8BC, 0x4CD3, {0x96, 0x69, 0x87, 0xDF, 0xFC, 0x38, 0x4B, 0x3C}}), theAttr->guid);
    EXPECT_EQ(1, theAttr->wMajorVerNum);
    EXPECT_EQ(0, theAttr->wMinorVerNum);
    EXPECT_EQ(0x409u, theAttr->lcid);
    // The attributes are lent by the library and have to be given back to it while theLibrary is
    // still held.
    theLibrary->ReleaseTLibAttr(theAttr);

    // Both references have to go before the last check, so that nothing this test holds is still
    // counted and the number is back where it began.
    theType.reset();
    theLibrary.reset();
    EXPECT_EQ(theLocks, gModule.LockCount());
}

}  // namespace
