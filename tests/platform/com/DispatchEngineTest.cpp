// The dispatch engine driven only through IDispatch, against a small class declared with a table.
#include "platform/com/ClassFactory.h"
#include "platform/com/ComPtr.h"
#include "platform/com/DispatchObject.h"
#include "platform/com/Utf16.h"
#include "tests/platform/com/ComTestSupport.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

using comtest::Describe;
using platform::com::ComModule;
using platform::com::ComPtr;
using platform::com::DispatchMemberInfo;
using platform::com::IDispatchInfo;

namespace {

// Used as the table's interface id, as the source of Gadget's error details, and in the tests as
// an id that GetIDsOfNames must reject.
constexpr IID kGadgetIid{0x7A0C1E55, 0x3B1D, 0x4E2F, {0x9A, 0x11, 0x52, 0x3C, 0x4D, 0x5E, 0x6F, 0x70}};

// The object under test. Its members cover the signature shapes the engine has to bind: plain and
// indexed properties, a return value, optional arguments, out arguments, an object argument, and
// three ways to fail. The tests reach them through IDispatch by the ids in Table.
class Gadget final : public platform::com::DispatchObject<Gadget> {
public:
    using DispatchObject::DispatchObject;
    static const platform::com::DispatchTable& Table();

    HRESULT get_Name(BSTR* outName) {
        *outName = platform::com::AllocBStr(mName);
        return S_OK;
    }
    HRESULT put_Name(BSTR inName) {
        // Assigning the view copies the units into mName, so the caller's BSTR may be freed after
        // the call.
        mName = platform::com::BStrView(inName);
        return S_OK;
    }
    // A const member function, so the table also has to accept that form of getter.
    HRESULT get_Size(int32_t* outSize) const {
        *outSize = mSize;
        return S_OK;
    }
    HRESULT put_Size(int32_t inSize) {
        // The comma expression records the details first and then yields E_INVALIDARG as the
        // return value. mSize keeps its old value.
        if (inSize < 0) return platform::com::SetErrorDetails(kGadgetIid, u"Test.Gadget.1", u"Size below zero"), E_INVALIDARG;
        mSize = inSize;
        return S_OK;
    }
    HRESULT get_Enabled(VARIANT_BOOL* outEnabled) {
        *outEnabled = mEnabled;
        return S_OK;
    }
    HRESULT put_Enabled(VARIANT_BOOL inEnabled) {
        // Stores the value as received; turning 7 or "True" into a VARIANT_BOOL has to happen
        // before this call.
        mEnabled = inEnabled;
        return S_OK;
    }
    // The cast drops any fraction. With the initial size of 10, a factor of 2.5 gives 25.
    HRESULT Scale(double inFactor, int32_t* outSize) {
        *outSize = static_cast<int32_t>(mSize * inFactor);
        return S_OK;
    }
    // The separator shows what the engine passed: text is used as it is, an argument marked
    // missing gives "(none)", and any other type leaves "+". A lone "a" therefore yields
    // "a(none)", with the left-out last text joined as empty.
    HRESULT Join(BSTR inFirst, VARIANT inSeparator, BSTR inLast, BSTR* outText) {
        std::u16string theSeparator = u"+";
        if (inSeparator.vt == VT_BSTR) theSeparator = platform::com::BStrView(inSeparator.bstrVal);
        else if (inSeparator.vt == VT_ERROR && inSeparator.scode == DISP_E_PARAMNOTFOUND) theSeparator = u"(none)";
        *outText = platform::com::AllocBStr(std::u16string(platform::com::BStrView(inFirst)) + theSeparator +
                                            std::u16string(platform::com::BStrView(inLast)));
        return S_OK;
    }
    HRESULT get_Item(int32_t inIndex, BSTR* outText) {
        // Valid indexes are 0 and 1 with the initial items. The sign is tested before the value is
        // used as a vector subscript.
        if (inIndex < 0 || inIndex >= static_cast<int32_t>(mItems.size())) return E_INVALIDARG;
        *outText = platform::com::AllocBStr(mItems[inIndex]);
        return S_OK;
    }
    HRESULT put_Item(int32_t inIndex, BSTR inText) {
        if (inIndex < 0 || inIndex >= static_cast<int32_t>(mItems.size())) return E_INVALIDARG;
        mItems[inIndex] = platform::com::BStrView(inText);
        return S_OK;
    }
    // Has two out arguments. The last one, outWords, comes back as the call's result, while
    // outUnits is written through the caller's reference.
    HRESULT Measure(BSTR inText, VARIANT* outUnits, int32_t* outWords) {
        // outUnits may still hold the caller's old value, such as a BSTR, which would leak if the
        // tag were simply overwritten.
        VariantClear(outUnits);
        outUnits->vt = VT_I4;
        outUnits->lVal = static_cast<int32_t>(SysStringLen(inText));
        *outWords = 1;
        return S_OK;
    }
    // Fails with error details taken from the argument, so a test can follow its own text through
    // to the EXCEPINFO.
    HRESULT Fail(BSTR inText) {
        return platform::com::SetErrorDetails(kGadgetIid, u"Test.Gadget.1", platform::com::BStrView(inText)), E_FAIL;
    }
    // Fails without setting error details, which lets a test see whether older ones are picked up.
    HRESULT FailQuietly() { return E_POINTER; }
    // Lets an exception reach the engine, which must turn it into a status.
    HRESULT Throw() { throw std::bad_alloc(); }
    // Calls back into IDispatch from inside a member: id 2 is Size. A null object is accepted and
    // leaves -1, a value put_Size would refuse, so it can't be mistaken for a real size.
    HRESULT SizeOf(IDispatch* inOther, int32_t* outSize) {
        *outSize = -1;
        if (!inOther) return S_OK;
        DISPPARAMS theNone{nullptr, nullptr, 0, 0};
        VARIANT theValue;
        HRESULT theResult = inOther->Invoke(2, IID_NULL, 0, DISPATCH_PROPERTYGET, &theNone, &theValue, nullptr, nullptr);
        if (SUCCEEDED(theResult)) *outSize = theValue.lVal;
        return theResult;
    }

private:
    std::u16string mName = u"gadget";
    int32_t mSize = 10;
    VARIANT_BOOL mEnabled = VARIANT_FALSE;
    std::vector<std::u16string> mItems{u"zero", u"one"};
};

// Binds names and ids to the member functions. The tests use the ids as plain numbers, so
// renumbering an entry means changing them too. Both arrays are static because the table is
// returned by reference and must outlive the call.
const platform::com::DispatchTable& Gadget::Table() {
    using M = platform::com::DispatchMembers<Gadget>;
    // Name has DISPID_VALUE, which makes it the default property used when the object is converted
    // to a value. OptionalFrom(1) counts from zero: of Join's three arguments the first is
    // required, the other two may be left out.
    static constexpr platform::com::DispatchMember kMembers[] = {
        M::Property<&Gadget::get_Name, &Gadget::put_Name>(u"Name", DISPID_VALUE),
        M::Property<&Gadget::get_Size, &Gadget::put_Size>(u"Size", 2),
        M::Property<&Gadget::get_Enabled, &Gadget::put_Enabled>(u"Enabled", 3),
        M::Method<&Gadget::Scale>(u"Scale", 4),
        M::Method<&Gadget::Join>(u"Join", 5).OptionalFrom(1),
        M::Property<&Gadget::get_Item, &Gadget::put_Item>(u"Item", 6),
        M::Method<&Gadget::Measure>(u"Measure", 7),
        M::Method<&Gadget::Fail>(u"Fail", 8),
        M::Method<&Gadget::FailQuietly>(u"FailQuietly", 9),
        M::Method<&Gadget::Throw>(u"Throw", 10),
        M::Method<&Gadget::SizeOf>(u"SizeOf", 11),
    };
    static constexpr platform::com::DispatchTable kTable{kGadgetIid, kMembers};
    return kTable;
}

// Uses EXPECT because gtest's ASSERT macros need a function returning void. If creation fails, the
// pointer returned is empty.
ComPtr<IDispatch> NewGadget(ComModule* inModule = nullptr) {
    ComPtr<IDispatch> theGadget;
    EXPECT_EQ(S_OK, platform::com::CreateDispatchObject<Gadget>(inModule, nullptr, IID_IDispatch, theGadget.putVoid()));
    return theGadget;
}

// One Invoke with the arguments in declared order (a property write's value last).
struct Call {
    // What the engine returned. A failure inside the member shows here as DISP_E_EXCEPTION, with
    // the member's own code in scode.
    HRESULT status;
    // The result as text from Describe, so it stays usable after the VARIANT is cleared.
    std::string result;
    uint32_t argError;
    std::string source;
    std::string description;
    HRESULT scode;
};

// Takes over the arguments and clears them, so a VARIANT passed in must not be used or cleared
// again by the caller. DISPPARAMS wants the last argument first: for Item, {1, "uno"} is sent as
// {"uno", 1}. That puts a written value at index 0, where the single named id DISPID_PROPERTYPUT
// refers to it.
Call Invoke(IDispatch* inObject, DISPID inMember, uint16_t inFlags, std::vector<VARIANT> inArgs) {
    std::vector<VARIANT> theReversed(inArgs.rbegin(), inArgs.rend());
    DISPID thePutId = DISPID_PROPERTYPUT;
    const bool thePut = (inFlags & DISPATCH_PROPERTYPUT) != 0;
    DISPPARAMS theParams{theReversed.data(), thePut ? &thePutId : nullptr, static_cast<uint32_t>(theReversed.size()),
                         thePut ? 1u : 0u};
    VARIANT theResult;
    EXCEPINFO theException{};
    // 99 is beyond any argument index used here, so finding it afterwards means the engine did not
    // report one.
    uint32_t theArgError = 99;
    Call theCall;
    theCall.status = inObject->Invoke(inMember, IID_NULL, 0, inFlags, &theParams, &theResult, &theException, &theArgError);
    // Everything is turned into std::string before the cleanup below frees the BSTRs.
    theCall.result = Describe(theResult);
    theCall.argError = theArgError;
    theCall.source = platform::com::BStrToUtf8(theException.bstrSource);
    theCall.description = platform::com::BStrToUtf8(theException.bstrDescription);
    theCall.scode = theException.scode;
    platform::com::ClearExcepInfo(&theException);
    VariantClear(&theResult);
    // Clears inArgs and not theReversed, whose elements were copied from it, so that a BSTR is
    // freed once. For a by-reference argument the target stays with the caller.
    for (VARIANT& theArg : inArgs) VariantClear(&theArg);
    return theCall;
}

// The automation convention for an optional argument left out in the middle of a list, where a
// shorter list can't express it.
VARIANT Missing() {
    VARIANT theValue;
    theValue.vt = VT_ERROR;
    theValue.scode = DISP_E_PARAMNOTFOUND;
    return theValue;
}

using comtest::MakeBool;
using comtest::MakeI4;
using comtest::MakeR8;
using comtest::MakeText;

TEST(DispatchEngine, NamesResolveWithoutRegardToCase) {
    ComPtr<IDispatch> theGadget = NewGadget();
    struct NameCase {
        const char16_t* name;
        HRESULT expected;
        DISPID id;
    } const kNames[] = {
        {u"Size", S_OK, 2}, {u"SIZE", S_OK, 2}, {u"join", S_OK, 5}, {u"name", S_OK, DISPID_VALUE},
        {u"Sizes", DISP_E_UNKNOWNNAME, DISPID_UNKNOWN}, {u"", DISP_E_UNKNOWNNAME, DISPID_UNKNOWN},
    };
    for (const NameCase& theCase : kNames) {
        SCOPED_TRACE(platform::com::Utf16ToUtf8(theCase.name));
        LPOLESTR theName = const_cast<LPOLESTR>(theCase.name);
        // Starts at a value no case expects, so a failed lookup has to overwrite it with
        // DISPID_UNKNOWN to pass.
        DISPID theId = 12345;
        EXPECT_EQ(theCase.expected, theGadget->GetIDsOfNames(IID_NULL, &theName, 1, 0, &theId));
        EXPECT_EQ(theCase.id, theId);
    }
    // Names after the first stand for parameters. "inFirst" is Join's real C++ parameter name, yet
    // it must not resolve; the call fails as a whole but still fills in the member's id.
    LPOLESTR theNames[2] = {const_cast<LPOLESTR>(u"Join"), const_cast<LPOLESTR>(u"inFirst")};
    DISPID theIds[2];
    EXPECT_EQ(DISP_E_UNKNOWNNAME, theGadget->GetIDsOfNames(IID_NULL, theNames, 2, 0, theIds)) << "no named parameters";
    EXPECT_EQ(5, theIds[0]);
    EXPECT_EQ(DISPID_UNKNOWN, theIds[1]);
    // The interface argument is reserved and must be IID_NULL, even when the name itself is known.
    EXPECT_EQ(DISP_E_UNKNOWNINTERFACE, theGadget->GetIDsOfNames(kGadgetIid, theNames, 1, 0, theIds));
}

// Runs one call per row and compares status, result and reported argument index. The index is the
// position in the reversed list: in Join's case with a null last text, the third declared argument
// is reported as 0. 1e10 is above the int32_t maximum of 2147483647, hence an overflow and not a
// type mismatch.
TEST(DispatchEngine, InvokesMembersWithCoercedArguments) {
    struct InvokeCase {
        const char* what;
        DISPID id;
        uint16_t flags;
        // A function instead of a ready list, because Invoke clears the arguments it is given; the
        // BSTRs are made when the row runs.
        std::vector<VARIANT> (*args)();
        HRESULT status;
        const char* result;
        uint32_t argError;  // 99: not set
    } const kCases[] = {
        {"property read", 2, DISPATCH_PROPERTYGET, [] { return std::vector<VARIANT>{}; }, S_OK, "I4:10", 99},
        {"read with the method-or-get kind", 2, DISPATCH_METHOD | DISPATCH_PROPERTYGET, [] { return std::vector<VARIANT>{}; }, S_OK, "I4:10", 99},
        {"a property is no method", 2, DISPATCH_METHOD, [] { return std::vector<VARIANT>{}; }, DISP_E_MEMBERNOTFOUND, "EMPTY", 99},
        {"a method is no property", 4, DISPATCH_PROPERTYGET, [] { return std::vector<VARIANT>{MakeR8(2)}; }, DISP_E_MEMBERNOTFOUND, "EMPTY", 99},
        {"unknown id", 77, DISPATCH_METHOD, [] { return std::vector<VARIANT>{}; }, DISP_E_MEMBERNOTFOUND, "EMPTY", 99},
        {"method with retval", 4, DISPATCH_METHOD, [] { return std::vector<VARIANT>{MakeR8(2.5)}; }, S_OK, "I4:25", 99},
        {"text argument coerced to double", 4, DISPATCH_METHOD, [] { return std::vector<VARIANT>{MakeText(u"3")}; }, S_OK, "I4:30", 99},
        {"uncoercible argument", 4, DISPATCH_METHOD, [] { return std::vector<VARIANT>{MakeText(u"three")}; }, DISP_E_TYPEMISMATCH, "EMPTY", 0},
        {"too few arguments", 4, DISPATCH_METHOD, [] { return std::vector<VARIANT>{}; }, DISP_E_BADPARAMCOUNT, "EMPTY", 99},
        {"too many arguments", 4, DISPATCH_METHOD, [] { return std::vector<VARIANT>{MakeI4(1), MakeI4(2)}; }, DISP_E_BADPARAMCOUNT, "EMPTY", 99},
        {"all arguments", 5, DISPATCH_METHOD, [] { return std::vector<VARIANT>{MakeText(u"a"), MakeText(u"-"), MakeText(u"b")}; }, S_OK, "BSTR:a-b", 99},
        {"optional arguments left out", 5, DISPATCH_METHOD, [] { return std::vector<VARIANT>{MakeText(u"a")}; }, S_OK, "BSTR:a(none)", 99},
        {"optional argument marked missing", 5, DISPATCH_METHOD, [] { return std::vector<VARIANT>{MakeText(u"a"), Missing(), MakeText(u"z")}; }, S_OK, "BSTR:a(none)z", 99},
        {"argument index counts from the end", 5, DISPATCH_METHOD, [] { return std::vector<VARIANT>{MakeI4(1), MakeText(u"-"), comtest::MakeOfType(VT_NULL)}; }, DISP_E_TYPEMISMATCH, "EMPTY", 0},
        {"overflowing argument", 6, DISPATCH_PROPERTYGET, [] { return std::vector<VARIANT>{MakeR8(1e10)}; }, DISP_E_OVERFLOW, "EMPTY", 0},
        {"property read with an argument", 6, DISPATCH_PROPERTYGET, [] { return std::vector<VARIANT>{MakeText(u"1")}; }, S_OK, "BSTR:one", 99},
        {"boolean from a number", 3, DISPATCH_PROPERTYPUT, [] { return std::vector<VARIANT>{MakeI4(7)}; }, S_OK, "EMPTY", 99},
        {"property write with an index it lacks", 2, DISPATCH_PROPERTYPUT, [] { return std::vector<VARIANT>{MakeI4(1), MakeI4(2)}; }, DISP_E_BADPARAMCOUNT, "EMPTY", 99},
        {"object argument may be null", 11, DISPATCH_METHOD, [] { return std::vector<VARIANT>{comtest::MakeOfType(VT_NULL)}; }, S_OK, "I4:-1", 99},
        {"object argument from a number", 11, DISPATCH_METHOD, [] { return std::vector<VARIANT>{MakeI4(3)}; }, DISP_E_TYPEMISMATCH, "EMPTY", 0},
    };
    for (const InvokeCase& theCase : kCases) {
        SCOPED_TRACE(theCase.what);
        // A fresh object per row keeps writes, such as the one to Enabled, from affecting later
        // rows.
        ComPtr<IDispatch> theGadget = NewGadget();
        const Call theCall = Invoke(theGadget.get(), theCase.id, theCase.flags, theCase.args());
        EXPECT_EQ(theCase.status, theCall.status);
        EXPECT_EQ(theCase.result, theCall.result);
        EXPECT_EQ(theCase.argError, theCall.argError);
    }
}

// Writes through the engine and reads back, which shows that the coerced value reached the member.
// The second half calls IDispatch directly, since the Invoke helper always names the value of a
// write correctly.
TEST(DispatchEngine, PropertyWritesTakeTheNamedValue) {
    ComPtr<IDispatch> theGadget = NewGadget();
    EXPECT_EQ(S_OK, Invoke(theGadget.get(), 2, DISPATCH_PROPERTYPUT, {MakeText(u"42")}).status);
    EXPECT_EQ("I4:42", Invoke(theGadget.get(), 2, DISPATCH_PROPERTYGET, {}).result);
    // The index comes first and the new value last, the same order as put_Item's parameters.
    EXPECT_EQ(S_OK, Invoke(theGadget.get(), 6, DISPATCH_PROPERTYPUT, {MakeI4(1), MakeText(u"uno")}).status);
    EXPECT_EQ("BSTR:uno", Invoke(theGadget.get(), 6, DISPATCH_PROPERTYGET, {MakeI4(1)}).result);
    EXPECT_EQ(S_OK, Invoke(theGadget.get(), 3, DISPATCH_PROPERTYPUT, {MakeText(u"True")}).status);
    // The text "True" was coerced to VARIANT_TRUE, which is -1.
    EXPECT_EQ("BOOL:-1", Invoke(theGadget.get(), 3, DISPATCH_PROPERTYGET, {}).result);

    // Without the DISPID_PROPERTYPUT name, or with other names.
    VARIANT theValue = MakeI4(5);
    // One argument and no named ids: the value is present but not marked as the one to write.
    DISPPARAMS theUnnamed{&theValue, nullptr, 1, 0};
    EXPECT_EQ(DISP_E_PARAMNOTOPTIONAL, theGadget->Invoke(2, IID_NULL, 0, DISPATCH_PROPERTYPUT, &theUnnamed, nullptr, nullptr, nullptr));
    // 1 is not DISPID_PROPERTYPUT, so it counts as an ordinary named argument, which both the
    // property write and the method call refuse.
    DISPID theOtherName = 1;
    DISPPARAMS theNamed{&theValue, &theOtherName, 1, 1};
    EXPECT_EQ(DISP_E_NONAMEDARGS, theGadget->Invoke(2, IID_NULL, 0, DISPATCH_PROPERTYPUT, &theNamed, nullptr, nullptr, nullptr));
    EXPECT_EQ(DISP_E_NONAMEDARGS, theGadget->Invoke(4, IID_NULL, 0, DISPATCH_METHOD, &theNamed, nullptr, nullptr, nullptr));
    // A null DISPPARAMS is an error even for a read that needs no arguments.
    EXPECT_EQ(E_INVALIDARG, theGadget->Invoke(2, IID_NULL, 0, DISPATCH_PROPERTYGET, nullptr, nullptr, nullptr, nullptr));
    // Scale exists but is a method, so a write finds no member of that kind.
    EXPECT_EQ(DISP_E_MEMBERNOTFOUND, Invoke(theGadget.get(), 4, DISPATCH_PROPERTYPUT, {MakeI4(1)}).status) << "no write";
}

TEST(DispatchEngine, OutArgumentsUseTheCallersReference) {
    ComPtr<IDispatch> theGadget = NewGadget();
    // Starts out owning text, so the call has to clear it before storing a number.
    VARIANT theUnits = MakeText(u"old value, freed by the callee");
    VARIANT theRef;
    // Passes the address of theUnits. The helper clears theRef afterwards, which leaves theUnits
    // alone and readable.
    theRef.vt = VT_BYREF | VT_VARIANT;
    theRef.pvarVal = &theUnits;
    // The result 1 is Measure's last out argument; the unit count of "abcd", 4, arrives in
    // theUnits.
    EXPECT_EQ("I4:1", Invoke(theGadget.get(), 7, DISPATCH_METHOD, {MakeText(u"abcd"), theRef}).result);
    EXPECT_EQ("I4:4", Describe(theUnits));
    // A plain value in the out position gets a temporary.
    EXPECT_EQ("I4:1", Invoke(theGadget.get(), 7, DISPATCH_METHOD, {MakeText(u"abcd"), MakeI4(0)}).result);
}

// Covers a failure with details, one without, and a thrown exception. In each case Invoke returns
// DISP_E_EXCEPTION and the original code moves to scode.
TEST(DispatchEngine, FailuresBecomeExceptionsWithTheErrorInformation) {
    ComPtr<IDispatch> theGadget = NewGadget();
    Call theCall = Invoke(theGadget.get(), 8, DISPATCH_METHOD, {MakeText(u"It broke")});
    EXPECT_EQ(DISP_E_EXCEPTION, theCall.status);
    EXPECT_EQ(E_FAIL, theCall.scode);
    EXPECT_EQ("Test.Gadget.1", theCall.source);
    EXPECT_EQ("It broke", theCall.description);

    // The value -1 converts without trouble; it is put_Size that refuses it, so this is an
    // exception and not an argument error.
    theCall = Invoke(theGadget.get(), 2, DISPATCH_PROPERTYPUT, {MakeI4(-1)});
    EXPECT_EQ(DISP_E_EXCEPTION, theCall.status);
    EXPECT_EQ(E_INVALIDARG, theCall.scode);
    EXPECT_EQ("Size below zero", theCall.description);

    // Error information left over from elsewhere is not taken for a quiet failure's.
    platform::com::SetErrorDetails(kGadgetIid, u"stale", u"stale");
    theCall = Invoke(theGadget.get(), 9, DISPATCH_METHOD, {});
    EXPECT_EQ(DISP_E_EXCEPTION, theCall.status);
    EXPECT_EQ(E_POINTER, theCall.scode);
    // The empty description shows that "stale" was not picked up.
    EXPECT_EQ("", theCall.description);

    theCall = Invoke(theGadget.get(), 10, DISPATCH_METHOD, {});
    EXPECT_EQ(DISP_E_EXCEPTION, theCall.status) << "a C++ exception never leaves Invoke";
    // Gadget throws std::bad_alloc, which has to arrive as the matching COM code.
    EXPECT_EQ(E_OUTOFMEMORY, theCall.scode);
}

// Argument counts for a write include the value: Size has 0 for reading and 1 for writing, the
// indexed Item has 1 and 2. Join reports 3 arguments with 1 required, which follows from
// OptionalFrom(1).
TEST(DispatchEngine, DescribesMembersAndErrorSupport) {
    ComPtr<IDispatch> theGadget = NewGadget();
    ComPtr<IDispatchInfo> theInfo = theGadget.As<IDispatchInfo>();
    ASSERT_TRUE(theInfo);
    DispatchMemberInfo theMember;
    ASSERT_EQ(S_OK, theInfo->GetMemberInfo(2, &theMember));
    EXPECT_EQ(DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT, theMember.kinds);
    EXPECT_EQ(0, theMember.getArgs);
    EXPECT_EQ(1, theMember.putArgs);
    ASSERT_EQ(S_OK, theInfo->GetMemberInfo(5, &theMember));
    EXPECT_EQ(DISPATCH_METHOD, theMember.kinds);
    EXPECT_EQ(3, theMember.methodArgs);
    EXPECT_EQ(1, theMember.methodRequired);
    ASSERT_EQ(S_OK, theInfo->GetMemberInfo(6, &theMember));
    EXPECT_EQ(1, theMember.getArgs);
    EXPECT_EQ(2, theMember.putArgs);
    EXPECT_EQ(DISP_E_MEMBERNOTFOUND, theInfo->GetMemberInfo(99, &theMember));

    ComPtr<ISupportErrorInfo> theSupport = theGadget.As<ISupportErrorInfo>();
    ASSERT_TRUE(theSupport);
    EXPECT_EQ(S_OK, theSupport->InterfaceSupportsErrorInfo(kGadgetIid));
    // Error support is claimed for the table's own interface id, not for IDispatch, though the
    // object implements it.
    EXPECT_EQ(S_FALSE, theSupport->InterfaceSupportsErrorInfo(IID_IDispatch));
    // An interface the object lacks gives an empty pointer.
    EXPECT_FALSE(theGadget.As<IClassFactory>());
}

TEST(DispatchEngine, ObjectsConvertThroughTheirDefaultProperty) {
    ComPtr<IDispatch> theGadget = NewGadget();
    VARIANT theObject;
    theObject.vt = VT_DISPATCH;
    // Borrows the pointer without AddRef, so theObject must not be cleared; theGadget keeps the
    // one reference.
    theObject.pdispVal = theGadget.get();
    VARIANT theText;
    // The conversion reads the property with DISPID_VALUE, which is Name, and its initial value is
    // "gadget".
    ASSERT_EQ(S_OK, VariantChangeType(&theText, &theObject, 0, VT_BSTR));
    EXPECT_EQ("BSTR:gadget", Describe(theText));
    // Frees the text before theText is used as a destination again.
    VariantClear(&theText);
    // With this flag the default property is not consulted, so an object has no value to convert.
    EXPECT_EQ(DISP_E_TYPEMISMATCH, VariantChangeType(&theText, &theObject, VARIANT_NOVALUEPROP, VT_BSTR));
    EXPECT_EQ(DISP_E_TYPEMISMATCH, VariantChangeType(&theText, &theObject, 0, VT_I4)) << "\"gadget\" is no number";
}

// An outer object that aggregates a Gadget and answers for it.
class Outer final : public IUnknown {
public:
    // Answers IUnknown itself, which makes it the identity of the pair, and passes other requests
    // to the inner object. mInner has to be set before such a request arrives.
    HRESULT QueryInterface(REFIID inInterface, void** outObject) override {
        if (inInterface == IID_IUnknown) {
            *outObject = this;
            AddRef();
            return S_OK;
        }
        return mInner->QueryInterface(inInterface, outObject);
    }
    ULONG AddRef() override { return ++mRefs; }
    // Only counts, since the object lives on the stack.
    ULONG Release() override { return --mRefs; }
    int refs() const { return mRefs; }
    // Holds the inner object's own IUnknown. It is a raw pointer, so the test must release it by
    // hand, after the interfaces obtained through it.
    IUnknown* mInner = nullptr;

private:
    int mRefs = 1;
};

// Follows the outer count through the exchange: 1 at the start, 2 with the IDispatch, 3 with the
// identity, then back to 1 as both are released. The inner object has its own count, held through
// mInner.
TEST(DispatchEngine, AggregatedObjectsDelegateToTheirOuterObject) {
    ComModule theModule;
    Outer theOuter;
    // An aggregated object may be created only as IUnknown, because the outer object needs the
    // inner one's own, non-delegating interface.
    EXPECT_EQ(CLASS_E_NOAGGREGATION,
              platform::com::CreateDispatchObject<Gadget>(&theModule, &theOuter, IID_IDispatch, reinterpret_cast<void**>(&theOuter.mInner)));
    ASSERT_EQ(S_OK, platform::com::CreateDispatchObject<Gadget>(&theModule, &theOuter, IID_IUnknown,
                                                                 reinterpret_cast<void**>(&theOuter.mInner)));
    // One lock, not two: the refused attempt above left none behind.
    EXPECT_EQ(1, theModule.LockCount());
    IDispatch* theDispatch = nullptr;
    ASSERT_EQ(S_OK, theOuter.QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&theDispatch)));
    EXPECT_EQ(2, theOuter.refs()) << "the inner interface counts on the outer object";
    IUnknown* theIdentity = nullptr;
    // Asking the inner interface for IUnknown has to lead back to the outer object, otherwise the
    // two would look like different objects.
    ASSERT_EQ(S_OK, theDispatch->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&theIdentity)));
    EXPECT_EQ(static_cast<IUnknown*>(&theOuter), theIdentity) << "identity is the outer object's";
    theIdentity->Release();
    EXPECT_EQ("I4:10", Invoke(theDispatch, 2, DISPATCH_PROPERTYGET, {}).result);
    theDispatch->Release();
    EXPECT_EQ(1, theOuter.refs());
    // Releases the inner object's own last reference, which destroys it and gives back its module
    // lock.
    theOuter.mInner->Release();
    EXPECT_EQ(0, theModule.LockCount()) << "the inner object is gone with its lock";
}

// Checks when the module may unload: S_FALSE while an object or a server lock exists, S_OK once
// both are gone.
TEST(DispatchEngine, ClassFactoriesCountLocksAndRefuseAggregationWhenAsked) {
    ComModule theModule;
    platform::com::ClassFactory<Gadget> theFactory(theModule);
    // Refuses an outer object even for IUnknown, the request that ordinary aggregation allows.
    platform::com::ClassFactory<Gadget, platform::com::Aggregation::Refused> theSoloFactory(theModule);
    Outer theOuter;
    IUnknown* theInner = nullptr;
    EXPECT_EQ(CLASS_E_NOAGGREGATION, theSoloFactory.CreateInstance(&theOuter, IID_IUnknown, reinterpret_cast<void**>(&theInner)));
    EXPECT_EQ(CLASS_E_NOAGGREGATION, theFactory.CreateInstance(&theOuter, IID_IDispatch, reinterpret_cast<void**>(&theInner)));
    // Neither refusal left a pointer behind.
    EXPECT_EQ(nullptr, theInner);
    EXPECT_EQ(E_POINTER, theFactory.CreateInstance(nullptr, IID_IDispatch, nullptr));
    ComPtr<IDispatch> theObject;
    ASSERT_EQ(S_OK, theFactory.CreateInstance(nullptr, IID_IDispatch, theObject.putVoid()));
    EXPECT_EQ(S_FALSE, theModule.CanUnloadNow());
    theObject.reset();
    EXPECT_EQ(S_OK, theModule.CanUnloadNow());
    // LockServer keeps the module loaded with no object alive; a nonzero argument adds a lock and
    // zero removes it.
    theFactory.LockServer(1);
    EXPECT_EQ(S_FALSE, theModule.CanUnloadNow());
    theFactory.LockServer(0);
    EXPECT_EQ(S_OK, theModule.CanUnloadNow());
    ComPtr<IUnknown> theNone;
    // Gadget does not offer IClassFactory, so the new object fails its first query and must be
    // destroyed, or its lock would keep the module loaded.
    EXPECT_EQ(E_NOINTERFACE, theFactory.CreateInstance(nullptr, IID_IClassFactory, theNone.putVoid()));
    EXPECT_EQ(S_OK, theModule.CanUnloadNow()) << "an object that could not answer is gone again";
}

}  // namespace
