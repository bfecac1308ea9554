// The type library built from dispatch tables, read through ITypeLib and ITypeInfo as a script host
// reads it, and reached from an object's IDispatch::GetTypeInfo.
#include "platform/com/ComPtr.h"
#include "platform/com/DispatchObject.h"
#include "platform/com/TypeLibrary.h"
#include "tests/platform/com/TypeInfoReading.h"

#include <gtest/gtest.h>

#include <string>

using comtest::AttributesOf;
using comtest::DocumentOf;
using comtest::Documentation;
using platform::com::ComModule;
using platform::com::ComPtr;
using platform::com::TypeLibraryClass;
using platform::com::TypeLibraryDescription;
using platform::com::UniqueBStr;

namespace {

// The five identifiers differ only in their first field, so a lookup that skipped that field could
// not tell them apart.
constexpr IID kSpoolIid{0x1F4C2A10, 0x5D6E, 0x4B7A, {0x81, 0x92, 0xA3, 0xB4, 0xC5, 0xD6, 0xE7, 0xF8}};
constexpr CLSID kSpoolClass{0x1F4C2A11, 0x5D6E, 0x4B7A, {0x81, 0x92, 0xA3, 0xB4, 0xC5, 0xD6, 0xE7, 0xF8}};
constexpr IID kNoteIid{0x1F4C2A12, 0x5D6E, 0x4B7A, {0x81, 0x92, 0xA3, 0xB4, 0xC5, 0xD6, 0xE7, 0xF8}};
constexpr CLSID kNoteClass{0x1F4C2A13, 0x5D6E, 0x4B7A, {0x81, 0x92, 0xA3, 0xB4, 0xC5, 0xD6, 0xE7, 0xF8}};
constexpr GUID kLibId{0x1F4C2A14, 0x5D6E, 0x4B7A, {0x81, 0x92, 0xA3, 0xB4, 0xC5, 0xD6, 0xE7, 0xF8}};

// The bodies return empty results because these tests read only the description of the members,
// which is drawn from their signatures through Table().
class Spool final : public platform::com::DispatchObject<Spool> {
public:
    using DispatchObject::DispatchObject;
    static const platform::com::DispatchTable& Table();

    // The comma expression stores the output first and then yields S_OK as the return value.
    HRESULT get_Name(BSTR* outName) { return *outName = nullptr, S_OK; }
    HRESULT put_Name(BSTR) { return S_OK; }
    HRESULT get_Count(int32_t* outCount) { return *outCount = 0, S_OK; }
    HRESULT Join(BSTR, VARIANT, BSTR* outText) { return *outText = nullptr, S_OK; }
    // The two pointers are described differently: the VARIANT* becomes an [out] parameter, while
    // the last one becomes the function's result.
    HRESULT Measure(BSTR, VARIANT*, int32_t* outWords) { return *outWords = 0, S_OK; }
    HRESULT Rewind() { return S_OK; }
};

const platform::com::DispatchTable& Spool::Table() {
    using M = platform::com::DispatchMembers<Spool>;
    // The order here is the order of the functions in the type. Name has a getter and a putter and
    // so gives two functions under id 1, which makes six functions from five members. OptionalFrom
    // counts from 0, so Join's second argument is the optional one.
    static constexpr platform::com::DispatchMember kMembers[] = {
        M::Property<&Spool::get_Name, &Spool::put_Name>(u"Name", 1).Help("The spool's name"),
        M::PropertyGet<&Spool::get_Count>(u"Count", 2).Help("Lines held"),
        M::Method<&Spool::Join>(u"Join", 3).OptionalFrom(1).Help("Joins two texts"),
        M::Method<&Spool::Measure>(u"Measure", 4).Help("Measures a text"),
        M::Method<&Spool::Rewind>(u"Rewind", 5),
    };
    // Static, because Table() returns a reference and the class list in Library() keeps the
    // table's address.
    static constexpr platform::com::DispatchTable kTable{kSpoolIid, kMembers};
    return kTable;
}

// No class implements this interface; its table is built from the signature of the pure virtual
// method, so a type can be described without any object of it.
struct INote : IDispatch {
    virtual HRESULT get_Text(BSTR* outText) = 0;
};

const platform::com::DispatchTable& NoteTable() {
    using M = platform::com::DispatchMembers<INote>;
    // Id 0 is DISPID_VALUE, the default member that a script reaches by naming just the object.
    static constexpr platform::com::DispatchMember kMembers[] = {
        M::PropertyGet<&INote::get_Text>(u"Text", 0).Help("The note"),
    };
    // These flags are added to those of a dual interface, as the INote row of the listing test
    // expects; Spool's table leaves them out.
    static constexpr platform::com::DispatchTable kTable{kNoteIid, kMembers,
                                                         TYPEFLAG_FNONEXTENSIBLE | TYPEFLAG_FHIDDEN};
    return kTable;
}

const TypeLibraryDescription& Library() {
    // The order fixes the type indices that the tests use: the interfaces come first as 0 (ISpool)
    // and 1 (INote), then the classes as 2 (Spool) and 3 (Note).
    static const TypeLibraryClass kClasses[] = {
        {"Spool", kSpoolClass, "A spool of text", TYPEFLAG_FCANCREATE, "ISpool", &Spool::Table()},
        {"Note", kNoteClass, "A note", TYPEFLAG_FHIDDEN, "INote", &NoteTable()},
    };
    // After the library id come version 2.3 and locale 0x409, which the tests read back from the
    // library's attributes.
    static const TypeLibraryDescription kLibrary{"SpoolLib", "Spools and notes", kLibId, 2, 3, 0x409, kClasses};
    return kLibrary;
}

// A failing lookup is recorded but does not end the test, and callers use the result without
// checking it, so pass only indices that exist.
ComPtr<ITypeInfo> TypeAt(ITypeLib* inLibrary, uint32_t inIndex) {
    ComPtr<ITypeInfo> theType;
    EXPECT_EQ(S_OK, inLibrary->GetTypeInfo(inIndex, theType.put()));
    return theType;
}

class TypeLibraryTest : public testing::Test {
protected:
    // Must stay declared before mLibrary, whose initializer calls it; members are initialized in
    // declaration order. It takes the function Library, not the description itself.
    ComModule mModule{&Library};
    // A plain pointer that adds no module lock, so CanUnloadNow can still answer S_OK while a test
    // has it.
    ITypeLib* mLibrary = mModule.TypeLib();
};

// Reaches each type by index and by GUID, then goes back from the type to its library and index;
// all these routes must agree.
TEST_F(TypeLibraryTest, ListsTheInterfacesThenTheClassesWithTheirTextsAndFlags) {
    struct Row {
        const char* shows;
        TYPEKIND kind;
        GUID guid;
        const char* name;
        const char* help;
        uint16_t flags;
    };
    const uint16_t kDual = TYPEFLAG_FDUAL | TYPEFLAG_FDISPATCHABLE | TYPEFLAG_FOLEAUTOMATION;
    const Row kRows[] = {
        {"an interface is dual", TKIND_DISPATCH, kSpoolIid, "ISpool", "ISpool Interface", kDual},
        {"an interface adds its table's flags", TKIND_DISPATCH, kNoteIid, "INote", "INote Interface",
         uint16_t(kDual | TYPEFLAG_FNONEXTENSIBLE | TYPEFLAG_FHIDDEN)},
        {"a creatable class", TKIND_COCLASS, kSpoolClass, "Spool", "A spool of text", TYPEFLAG_FCANCREATE},
        {"a hidden class", TKIND_COCLASS, kNoteClass, "Note", "A note", TYPEFLAG_FHIDDEN},
    };
    // Stops the test on a wrong count, since the loop below would otherwise ask for types by
    // indices that may not exist.
    ASSERT_EQ(std::size(kRows), mLibrary->GetTypeInfoCount());
    for (uint32_t i = 0; i < std::size(kRows); ++i) {
        const Row& theRow = kRows[i];
        SCOPED_TRACE(theRow.shows);
        TYPEKIND theKind{};
        EXPECT_EQ(S_OK, mLibrary->GetTypeInfoType(i, &theKind));
        EXPECT_EQ(theRow.kind, theKind);
        ComPtr<ITypeInfo> theType = TypeAt(mLibrary, i);
        const TYPEATTR theAttr = AttributesOf(theType.get());
        EXPECT_EQ(theRow.guid, theAttr.guid);
        EXPECT_EQ(theRow.kind, theAttr.typekind);
        EXPECT_EQ(theRow.flags, theAttr.wTypeFlags);
        EXPECT_EQ(0x409u, theAttr.lcid);
        // A class lists one implemented interface, its default; a dispatch interface lists none.
        EXPECT_EQ(theRow.kind == TKIND_COCLASS ? 1 : 0, theAttr.cImplTypes);
        const Documentation theDoc = DocumentOf(theType.get(), MEMBERID_NIL);
        EXPECT_EQ(theRow.name, theDoc.name);
        EXPECT_EQ(theRow.help, theDoc.help);
        UniqueBStr theName;
        // Outputs the caller does not want may be null, here everything but the name.
        EXPECT_EQ(S_OK, mLibrary->GetDocumentation(int32_t(i), theName.out(), nullptr, nullptr, nullptr));
        EXPECT_EQ(theRow.name, theName.utf8());
        ComPtr<ITypeInfo> theFound;
        EXPECT_EQ(S_OK, mLibrary->GetTypeInfoOfGuid(theRow.guid, theFound.put()));
        // Both lookups must give the same object, not merely an equal description.
        EXPECT_EQ(theType.get(), theFound.get());
        ComPtr<ITypeLib> theContainer;
        // Starts at an index no type has, so a call that left it unset would be noticed.
        uint32_t theIndex = 99;
        EXPECT_EQ(S_OK, theType->GetContainingTypeLib(theContainer.put(), &theIndex));
        EXPECT_EQ(mLibrary, theContainer.get());
        EXPECT_EQ(i, theIndex);
    }
    ComPtr<ITypeInfo> theNone;
    EXPECT_EQ(TYPE_E_ELEMENTNOTFOUND, mLibrary->GetTypeInfo(4, theNone.put()));
    // The library's own id names no type inside it, so the search finds nothing.
    EXPECT_EQ(TYPE_E_ELEMENTNOTFOUND, mLibrary->GetTypeInfoOfGuid(kLibId, theNone.put()));
    EXPECT_FALSE(theNone);
}

TEST_F(TypeLibraryTest, TheLibraryGivesItsNameHelpLibidVersionAndLocale) {
    UniqueBStr theName;
    UniqueBStr theHelp;
    // Index -1 stands for the library itself and 0 upwards for its types; -2 at the end of the
    // test is neither.
    ASSERT_EQ(S_OK, mLibrary->GetDocumentation(-1, theName.out(), theHelp.out(), nullptr, nullptr));
    EXPECT_EQ("SpoolLib", theName.utf8());
    EXPECT_EQ("Spools and notes", theHelp.utf8());
    TLIBATTR* theAttr = nullptr;
    ASSERT_EQ(S_OK, mLibrary->GetLibAttr(&theAttr));
    EXPECT_EQ(kLibId, theAttr->guid);
    EXPECT_EQ(2, theAttr->wMajorVerNum);
    EXPECT_EQ(3, theAttr->wMinorVerNum);
    EXPECT_EQ(0x409u, theAttr->lcid);
    // The attributes are lent by the library and go back to it, so theAttr must not be read after
    // this.
    mLibrary->ReleaseTLibAttr(theAttr);
    EXPECT_EQ(TYPE_E_ELEMENTNOTFOUND, mLibrary->GetDocumentation(-2, theName.out(), nullptr, nullptr, nullptr));
}

TEST_F(TypeLibraryTest, FunctionsFollowTheTableInTheSlotsAfterIDispatch) {
    struct Row {
        const char* shows;
        MEMBERID id;
        INVOKEKIND kind;
        VARTYPE result;
        std::vector<std::pair<VARTYPE, uint16_t>> params;  // type (VT_PTR: to a VARIANT), flags
    };
    const Row kRows[] = {
        {"a property read comes first", 1, INVOKE_PROPERTYGET, VT_BSTR, {}},
        {"then its write, taking the value", 1, INVOKE_PROPERTYPUT, VT_VOID, {{VT_BSTR, PARAMFLAG_FIN}}},
        {"a read-only property", 2, INVOKE_PROPERTYGET, VT_I4, {}},
        {"optional arguments are marked; the retval is the result", 3, INVOKE_FUNC, VT_BSTR,
         {{VT_BSTR, PARAMFLAG_FIN}, {VT_VARIANT, PARAMFLAG_FIN | PARAMFLAG_FOPT}}},
        {"an [out] VARIANT", 4, INVOKE_FUNC, VT_I4, {{VT_BSTR, PARAMFLAG_FIN}, {VT_PTR, PARAMFLAG_FOUT}}},
        {"a method without result", 5, INVOKE_FUNC, VT_VOID, {}},
    };
    ComPtr<ITypeInfo> theType = TypeAt(mLibrary, 0);
    const TYPEATTR theAttr = AttributesOf(theType.get());
    EXPECT_EQ(std::size(kRows), theAttr.cFuncs);
    // IDispatch fills slots 0 to 6, three from IUnknown and four of its own. Six functions after
    // them make 13 slots, or 104 bytes with 8-byte pointers.
    EXPECT_EQ((7 + std::size(kRows)) * sizeof(void*), theAttr.cbSizeVft);
    for (uint32_t i = 0; i < std::size(kRows); ++i) {
        const Row& theRow = kRows[i];
        SCOPED_TRACE(theRow.shows);
        FUNCDESC* theDesc = nullptr;
        ASSERT_EQ(S_OK, theType->GetFuncDesc(i, &theDesc));
        EXPECT_EQ(theRow.id, theDesc->memid);
        EXPECT_EQ(theRow.kind, theDesc->invkind);
        EXPECT_EQ(FUNC_DISPATCH, theDesc->funckind);
        // oVft is an offset in bytes: row 2 sits in slot 9, which is 72 with 8-byte pointers.
        EXPECT_EQ(int((7 + i) * sizeof(void*)), theDesc->oVft);
        EXPECT_EQ(theRow.result, theDesc->elemdescFunc.tdesc.vt);
        // The result is not counted as a parameter: Join takes three arguments in C++ but
        // describes two. The check stops the test here because the loop below indexes the
        // parameter array by the expected size.
        ASSERT_EQ(theRow.params.size(), size_t(theDesc->cParams));
        for (size_t p = 0; p < theRow.params.size(); ++p) {
            const ELEMDESC& theParam = theDesc->lprgelemdescParam[p];
            EXPECT_EQ(theRow.params[p].first, theParam.tdesc.vt) << "parameter " << p;
            EXPECT_EQ(theRow.params[p].second, theParam.paramdesc.wParamFlags) << "parameter " << p;
            // VT_PTR says only that the parameter is a pointer; the type it points to is found
            // through lptdesc.
            if (theParam.tdesc.vt == VT_PTR) {
                EXPECT_EQ(VT_VARIANT, theParam.tdesc.lptdesc->vt);
            }
        }
        // Each descriptor goes back to the type that gave it, and only after its parameters have
        // been read.
        theType->ReleaseFuncDesc(theDesc);
    }
    FUNCDESC* theNone = nullptr;
    EXPECT_EQ(TYPE_E_ELEMENTNOTFOUND, theType->GetFuncDesc(uint32_t(std::size(kRows)), &theNone));
    EXPECT_EQ(nullptr, theNone);
}

TEST_F(TypeLibraryTest, MembersGiveTheirNamesHelpAndIds) {
    ComPtr<ITypeInfo> theType = TypeAt(mLibrary, 0);
    const Documentation theJoin = DocumentOf(theType.get(), 3);
    EXPECT_EQ("Join", theJoin.name);
    EXPECT_EQ("Joins two texts", theJoin.help);
    EXPECT_EQ("", DocumentOf(theType.get(), 5).help) << "a member without help has an empty text";
    // With every output null, the error can come only from the id, which no member has.
    EXPECT_EQ(TYPE_E_ELEMENTNOTFOUND, theType->GetDocumentation(9, nullptr, nullptr, nullptr, nullptr));

    BSTR theNames[3] = {};
    uint32_t theCount = 9;
    // There is room for three names, but only the member's own comes back, although Measure has
    // parameters. The count starts at 9 so that an unwritten value would show.
    ASSERT_EQ(S_OK, theType->GetNames(4, theNames, 3, &theCount));
    ASSERT_EQ(1u, theCount);
    EXPECT_EQ(u"Measure", platform::com::BStrView(theNames[0]));
    // The name is a BSTR that the caller owns, and only the first entry was filled.
    SysFreeString(theNames[0]);
    EXPECT_EQ(TYPE_E_ELEMENTNOTFOUND, theType->GetNames(9, theNames, 3, &theCount));

    // The odd capitals show that names are matched without regard to case.
    OLECHAR theName[] = u"mEaSuRe";
    LPOLESTR theNameList[] = {theName};
    MEMBERID theId = 0;
    EXPECT_EQ(S_OK, theType->GetIDsOfNames(theNameList, 1, &theId));
    EXPECT_EQ(4, theId);
    ComPtr<ITypeInfo> theClass = TypeAt(mLibrary, 2);
    EXPECT_EQ(DISP_E_UNKNOWNNAME, theClass->GetIDsOfNames(theNameList, 1, &theId)) << "a class has no members";
}

TEST_F(TypeLibraryTest, AClassNamesItsInterfaceAsItsDefault) {
    ComPtr<ITypeInfo> theClass = TypeAt(mLibrary, 3);
    HREFTYPE theRef = 0;
    // The interface is reached in two steps: an implementation index gives a reference handle, and
    // GetRefTypeInfo on the same type turns that handle into the interface.
    ASSERT_EQ(S_OK, theClass->GetRefTypeOfImplType(0, &theRef));
    int32_t theFlags = 0;
    EXPECT_EQ(S_OK, theClass->GetImplTypeFlags(0, &theFlags));
    EXPECT_EQ(IMPLTYPEFLAG_FDEFAULT, theFlags);
    ComPtr<ITypeInfo> theInterface;
    ASSERT_EQ(S_OK, theClass->GetRefTypeInfo(theRef, theInterface.put()));
    EXPECT_EQ("INote", DocumentOf(theInterface.get(), MEMBERID_NIL).name);
    // Index 1 is past the class's single interface; the interface itself implements none, so even
    // index 0 fails on it.
    EXPECT_EQ(TYPE_E_ELEMENTNOTFOUND, theClass->GetRefTypeOfImplType(1, &theRef));
    EXPECT_EQ(TYPE_E_ELEMENTNOTFOUND, theInterface->GetRefTypeOfImplType(0, &theRef));
}

TEST_F(TypeLibraryTest, AHeldTypeKeepsTheModuleLoaded) {
    EXPECT_EQ(S_OK, mModule.CanUnloadNow());
    ComPtr<ITypeInfo> theType = TypeAt(mLibrary, 1);
    ComPtr<ITypeInfo> theOther = TypeAt(mLibrary, 2);
    EXPECT_EQ(1, mModule.LockCount()) << "the library holds one lock for all its references";
    theType.reset();
    // One type is still held, so releasing the other must not give up the library's lock.
    EXPECT_EQ(S_FALSE, mModule.CanUnloadNow());
    theOther.reset();
    EXPECT_EQ(S_OK, mModule.CanUnloadNow());
}

TEST_F(TypeLibraryTest, AnObjectAnswersItsInterfaceFromItsModulesLibrary) {
    ComPtr<IDispatch> theSpool;
    // The object finds its type information through the module passed here; the second half of the
    // test creates the same class with a module that has no library.
    ASSERT_EQ(S_OK, platform::com::CreateDispatchObject<Spool>(&mModule, nullptr, IID_IDispatch, theSpool.putVoid()));
    uint32_t theCount = 0;
    EXPECT_EQ(S_OK, theSpool->GetTypeInfoCount(&theCount));
    EXPECT_EQ(1u, theCount);
    ComPtr<ITypeInfo> theType;
    ASSERT_EQ(S_OK, theSpool->GetTypeInfo(0, 0, theType.put()));
    EXPECT_EQ("ISpool", DocumentOf(theType.get(), MEMBERID_NIL).name);
    ComPtr<ITypeInfo> theNone;
    // An object describes just one type, so index 0 is the only valid one.
    EXPECT_EQ(DISP_E_BADINDEX, theSpool->GetTypeInfo(1, 0, theNone.put()));
    EXPECT_EQ(E_POINTER, theSpool->GetTypeInfo(0, 0, nullptr));

    // Declared before theBare so that the object is released before its module is destroyed.
    ComModule theBareModule;
    ComPtr<IDispatch> theBare;
    ASSERT_EQ(S_OK,
              platform::com::CreateDispatchObject<Spool>(&theBareModule, nullptr, IID_IDispatch, theBare.putVoid()));
    EXPECT_EQ(S_OK, theBare->GetTypeInfoCount(&theCount));
    EXPECT_EQ(0u, theCount) << "a module without a type library describes nothing";
    // The index that worked above is refused here, in step with the type count of 0.
    EXPECT_EQ(DISP_E_BADINDEX, theBare->GetTypeInfo(0, 0, theNone.put()));
}

}  // namespace
