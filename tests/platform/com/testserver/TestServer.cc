// A small in-process automation server for the activation and script-host tests. It is built as its
// own library (libmvtestserver.so) and reached only through the registry, like the real server.
// (Its sources end in .cc so that the platform test program's *.cpp glob leaves them out.)
//
// MvTest.Widget members (dispatch id: kind):
//   Name (0: property, default), Count (1), Ratio (2), Enabled (3), Serial (4: read-only),
//   Add(a, b) (5), Join(text, [separator]) (6), Fail(text) (7), MakeBytes(count) (8), SumBytes(bytes) (9),
//   Echo(value) (10), Child() (11), Items (12: read-only collection), Measure(text, [out] units) (13),
//   Reset() (14), Cell(row, column) (15: property with arguments), Quiet() (16), Numbers (17), Nothing (18),
//   Missing (19), Live (20: the server's lock count)
// MvTest.Items: Item(index) (0, from 1), Count (1), _NewEnum (-4)
// MvTest.Solo: Value (1)
#include "platform/com/ClassFactory.h"
#include "platform/com/DispatchObject.h"
#include "platform/com/EnumVariant.h"
#include "platform/com/ModuleHooks.h"
#include "platform/com/Registrar.h"
#include "platform/com/SafeArray.h"
#include "tests/platform/com/testserver/TestServerIds.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace platform::com;

namespace {

// Shared by the factories, the objects and the unload check. It stands before the factories
// because they take it in their constructors, and globals in one source are initialised in the
// order of their definition.
ComModule gModule;
// Counts the widgets constructed since the library was loaded. It is atomic, so widgets made on
// different threads still get different numbers.
std::atomic<int32_t> gSerial{0};

// Opens, appends and closes for each line, so the line is in the file when the call returns and no
// handle stays open across an unload. Without the variable, or if the file cannot be opened,
// nothing happens.
void Log(const char* inLine) {
    if (const char* thePath = std::getenv(testserver::kLogVariable)) {
        if (std::FILE* theFile = std::fopen(thePath, "a")) {
            std::fprintf(theFile, "%s\n", inLine);
            std::fclose(theFile);
        }
    }
}

// Records the error text together with the Widget's class and interface and hands back a status,
// so a method can report and fail in one return statement. Items reports through it too.
HRESULT WidgetError(HRESULT inResult, std::u16string_view inText) {
    return ReportErrorInfo(inResult, testserver::kWidgetClass, testserver::kWidgetInterface, inText);
}

// A collection that owns deep copies of its values. The base class is given the derived type, and
// the table returned by Table() names the members a client can call.
class Items final : public DispatchObject<Items> {
public:
    using DispatchObject::DispatchObject;
    // The vector would drop its elements without freeing the strings they point to, so each is
    // cleared first.
    ~Items() override {
        for (VARIANT& theItem : mItems) VariantClear(&theItem);
    }
    static const DispatchTable& Table();

    void Add(const VARIANT& inItem) {
        // The empty element is added first and then filled by VariantCopy. Pushing inItem directly
        // would copy just the pointer, and the string would then have two owners.
        mItems.emplace_back();
        VariantCopy(&mItems.back(), &inItem);
    }
    HRESULT get_Item(int32_t inIndex, VARIANT* outItem) {
        // Indexes start at 1: with three items 1 to 3 are valid, while 0 and 4 are errors. The
        // check has to come before the subtraction below.
        if (inIndex < 1 || inIndex > static_cast<int32_t>(mItems.size())) return WidgetError(E_INVALIDARG, u"Index out of range");
        return VariantCopy(outItem, &mItems[inIndex - 1]);
    }
    HRESULT get_Count(int32_t* outCount) {
        *outCount = static_cast<int32_t>(mItems.size());
        return S_OK;
    }
    HRESULT get__NewEnum(IUnknown** outEnum) {
        // IEnumVARIANT extends IUnknown, so the pointer stored through the cast can be used by the
        // caller as a plain IUnknown.
        return CreateVariantEnumerator(mItems, reinterpret_cast<IEnumVARIANT**>(outEnum));
    }

private:
    std::vector<VARIANT> mItems;
};

const DispatchTable& Items::Table() {
    using M = DispatchMembers<Items>;
    // DISPID_VALUE makes Item the default member, so a script can write Items(1). DISPID_NEWENUM
    // is the id under which automation clients ask for the enumerator of a For Each loop.
    static constexpr DispatchMember kMembers[] = {
        M::PropertyGet<&Items::get_Item>(u"Item", DISPID_VALUE),
        M::PropertyGet<&Items::get_Count>(u"Count", 1),
        M::PropertyGet<&Items::get__NewEnum>(u"_NewEnum", DISPID_NEWENUM),
    };
    // The collection has no interface id of its own, so the table names the general IDispatch.
    // Static storage keeps the returned reference valid.
    static constexpr DispatchTable kTable{IID_IDispatch, kMembers};
    return kTable;
}

// A set of small members, many of which stand for a distinct calling pattern: properties with and
// without a setter, optional and [out] arguments, arrays, nested objects, and failures with or
// without error information.
class Widget final : public DispatchObject<Widget> {
public:
    // The serial number is taken during construction, so it stays the same for the life of the
    // object and the first widget gets 1.
    Widget(ComModule* inModule, IUnknown* inOuter) : DispatchObject(inModule, inOuter), mSerial(++gSerial) {}
    static const DispatchTable& Table();

    // The caller receives a new string and has to free it. A null pointer from the allocation is
    // turned into E_OUTOFMEMORY.
    HRESULT get_Name(BSTR* outName) { return (*outName = AllocBStr(mName)) ? S_OK : E_OUTOFMEMORY; }
    HRESULT put_Name(BSTR inName) {
        // Stores a copy of the characters, because the string itself remains the caller's.
        mName = BStrView(inName);
        return S_OK;
    }
    HRESULT get_Count(int32_t* outCount) {
        *outCount = mCount;
        return S_OK;
    }
    HRESULT put_Count(int32_t inCount) {
        // Checked before the assignment, so a refused value leaves the previous count in place.
        if (inCount < 0) return WidgetError(E_INVALIDARG, u"Count cannot be negative");
        mCount = inCount;
        return S_OK;
    }
    HRESULT get_Ratio(double* outRatio) {
        *outRatio = mRatio;
        return S_OK;
    }
    HRESULT put_Ratio(double inRatio) {
        mRatio = inRatio;
        return S_OK;
    }
    HRESULT get_Enabled(VARIANT_BOOL* outEnabled) {
        *outEnabled = mEnabled;
        return S_OK;
    }
    HRESULT put_Enabled(VARIANT_BOOL inEnabled) {
        mEnabled = inEnabled;
        return S_OK;
    }
    HRESULT get_Serial(int32_t* outSerial) {
        *outSerial = mSerial;
        return S_OK;
    }
    HRESULT Add(int32_t inA, int32_t inB, int32_t* outSum) {
        // The sum is formed in 64 bits, where two int32 values cannot overflow. 2147483647 + 1
        // gives 2147483648, which the range check then refuses.
        const int64_t theSum = int64_t{inA} + inB;
        if (theSum < INT32_MIN || theSum > INT32_MAX) return WidgetError(E_INVALIDARG, u"The sum does not fit");
        *outSum = static_cast<int32_t>(theSum);
        return S_OK;
    }
    // Puts the separator and the widget's name after the text: "a" becomes "a,widget" for a new
    // widget. The separator is a VARIANT so that an omitted argument can be told from a string;
    // whatever is not a VT_BSTR leaves the comma in use.
    HRESULT Join(BSTR inText, VARIANT inSeparator, BSTR* outText) {
        std::u16string theSeparator = u",";
        if (inSeparator.vt == VT_BSTR) theSeparator = BStrView(inSeparator.bstrVal);
        std::u16string theResult(BStrView(inText));
        theResult += theSeparator;
        theResult += mName;
        return (*outText = AllocBStr(theResult)) ? S_OK : E_OUTOFMEMORY;
    }
    // Fails on purpose with the caller's own text, so a test can follow that text through the
    // error information.
    HRESULT Fail(BSTR inText) { return WidgetError(E_FAIL, BStrView(inText)); }
    HRESULT MakeBytes(int32_t inCount, VARIANT* outBytes) {
        // The lower bound matters for the cast below, which would turn -1 into 4294967295. The
        // upper bound allows at most 1048576 bytes.
        if (inCount < 0 || inCount > (1 << 20)) return WidgetError(E_INVALIDARG, u"Byte count out of range");
        SAFEARRAY* theArray = SafeArrayCreateVector(VT_UI1, 0, static_cast<uint32_t>(inCount));
        if (!theArray) return E_OUTOFMEMORY;
        // Each byte holds its index modulo 256, so position 256 holds 0 again. Four bytes are 0,
        // 1, 2, 3, for which SumBytes gives 6.
        for (int32_t i = 0; i < inCount; ++i) static_cast<uint8_t*>(theArray->pvData)[i] = static_cast<uint8_t>(i);
        // From here on the array belongs to the caller, who frees it by clearing the variant.
        outBytes->vt = VT_ARRAY | VT_UI1;
        outBytes->parray = theArray;
        return S_OK;
    }
    HRESULT SumBytes(const VARIANT& inBytes, int32_t* outSum) {
        const VARIANT* theValue = &inBytes;
        // Follows one level of reference, so an array held in a caller's variable is accepted. If
        // the pointer is null, theValue stays the reference and the type check below refuses it.
        if (theValue->vt == (VT_BYREF | VT_VARIANT) && theValue->pvarVal) theValue = theValue->pvarVal;
        if (theValue->vt != (VT_ARRAY | VT_UI1)) return WidgetError(E_INVALIDARG, u"Not a byte array");
        // Has to be tested with ok() before its count and data are used.
        SafeArrayAccess theAccess(theValue->parray);
        if (!theAccess.ok()) return WidgetError(E_INVALIDARG, u"Not a byte array");
        int32_t theSum = 0;
        for (size_t i = 0; i < theAccess.count(); ++i) theSum += static_cast<const uint8_t*>(theAccess.data())[i];
        *outSum = theSum;
        return S_OK;
    }
    // The copy follows references, so an argument passed by reference comes back as a value of its
    // own.
    HRESULT Echo(const VARIANT& inValue, VARIANT* outValue) { return VariantCopyInd(outValue, &inValue); }
    HRESULT Child(IDispatch** outChild) {
        Widget* theChild = nullptr;
        HRESULT theResult = CreateDispatchObject<Widget>(&gModule, nullptr, IID_IDispatch, reinterpret_cast<void**>(outChild));
        if (FAILED(theResult)) return theResult;
        // The cast back is valid because the object was just created as a Widget, and without an
        // outer object whose IDispatch could have been returned in its place.
        theChild = static_cast<Widget*>(*outChild);
        // The name grows with each level: "widget" has the child "widget.child", whose own child
        // is "widget.child.child".
        theChild->mName = mName + u".child";
        return S_OK;
    }
    // Builds a new collection on each read, so a client that reads the property twice gets two
    // separate objects.
    HRESULT get_Items(IDispatch** outItems) {
        HRESULT theResult = CreateDispatchObject<Items>(&gModule, nullptr, IID_IDispatch, reinterpret_cast<void**>(outItems));
        if (FAILED(theResult)) return theResult;
        // Add is not in the dispatch table, so filling the collection needs the concrete type.
        auto* theItems = static_cast<Items*>(*outItems);
        for (const char16_t* theText : {u"alpha", u"beta", u"gamma"}) {
            VARIANT theItem;
            theItem.vt = VT_BSTR;
            theItem.bstrVal = SysAllocString(theText);
            theItems->Add(theItem);
            // The collection made its own copy in Add, so this string has to be released on each
            // pass.
            VariantClear(&theItem);
        }
        return S_OK;
    }
    HRESULT Measure(BSTR inText, VARIANT* outUnits, int32_t* outWords) {
        // The variant may still hold a value from the caller, which has to be released before the
        // type and number are overwritten. With the text "abc" the units become 3, while the
        // return value is the constant 1.
        VariantClear(outUnits);
        outUnits->vt = VT_I4;
        outUnits->lVal = static_cast<int32_t>(SysStringLen(inText));
        *outWords = 1;
        return S_OK;
    }
    HRESULT Reset() {
        mCount = 0;
        return S_OK;
    }
    // Combines both arguments so that a mix-up of their order is visible: row 2, column 3 gives
    // 23, while row 3, column 2 gives 32.
    HRESULT get_Cell(int32_t inRow, int32_t inColumn, int32_t* outValue) {
        *outValue = inRow * 10 + inColumn;
        return S_OK;
    }
    // Returns a bare failure status without recording an error text, as a counterpart to Fail.
    HRESULT Quiet() { return E_POINTER; }
    // Returns an array whose elements have three different types, so a client must look at the
    // type of each element.
    HRESULT get_Numbers(VARIANT* outNumbers) {
        SAFEARRAY* theArray = SafeArrayCreateVector(VT_VARIANT, 0, 3);
        if (!theArray) return E_OUTOFMEMORY;
        auto* theItems = static_cast<VARIANT*>(theArray->pvData);
        theItems[0].vt = VT_I4;
        theItems[0].lVal = 1;
        theItems[1].vt = VT_BSTR;
        // The string is stored without a further copy; the array owns it from now on and frees it
        // with its elements.
        theItems[1].bstrVal = SysAllocString(u"two");
        theItems[2].vt = VT_R8;
        theItems[2].dblVal = 3.5;
        outNumbers->vt = VT_ARRAY | VT_VARIANT;
        outNumbers->parray = theArray;
        return S_OK;
    }
    // Returns VT_NULL, whereas get_Missing returns VT_EMPTY. Conversions treat the two
    // differently: empty becomes 0 or an empty text, null is a type mismatch.
    HRESULT get_Nothing(VARIANT* outValue) {
        outValue->vt = VT_NULL;
        return S_OK;
    }
    HRESULT get_Missing(VARIANT* outValue) {
        outValue->vt = VT_EMPTY;
        return S_OK;
    }
    // Exposes the lock count of the module object that also answers DllCanUnloadNow, so a client
    // can watch it while it creates and releases objects.
    HRESULT get_Live(int32_t* outCount) {
        *outCount = gModule.LockCount();
        return S_OK;
    }

private:
    std::u16string mName = u"widget";
    int32_t mCount = 0;
    double mRatio = 0.5;
    VARIANT_BOOL mEnabled = VARIANT_FALSE;
    int32_t mSerial;
};

const DispatchTable& Widget::Table() {
    using M = DispatchMembers<Widget>;
    // Clients may keep the numeric ids, so an existing id should not be given to another member.
    // PropertyGet entries have no setter. OptionalFrom(1) lets callers leave out Join's arguments
    // from the second one on.
    static constexpr DispatchMember kMembers[] = {
        M::Property<&Widget::get_Name, &Widget::put_Name>(u"Name", DISPID_VALUE),
        M::Property<&Widget::get_Count, &Widget::put_Count>(u"Count", 1),
        M::Property<&Widget::get_Ratio, &Widget::put_Ratio>(u"Ratio", 2),
        M::Property<&Widget::get_Enabled, &Widget::put_Enabled>(u"Enabled", 3),
        M::PropertyGet<&Widget::get_Serial>(u"Serial", 4),
        M::Method<&Widget::Add>(u"Add", 5),
        M::Method<&Widget::Join>(u"Join", 6).OptionalFrom(1),
        M::Method<&Widget::Fail>(u"Fail", 7),
        M::Method<&Widget::MakeBytes>(u"MakeBytes", 8),
        M::Method<&Widget::SumBytes>(u"SumBytes", 9),
        M::Method<&Widget::Echo>(u"Echo", 10),
        M::Method<&Widget::Child>(u"Child", 11),
        M::PropertyGet<&Widget::get_Items>(u"Items", 12),
        M::Method<&Widget::Measure>(u"Measure", 13),
        M::Method<&Widget::Reset>(u"Reset", 14),
        M::PropertyGet<&Widget::get_Cell>(u"Cell", 15),
        M::Method<&Widget::Quiet>(u"Quiet", 16),
        M::PropertyGet<&Widget::get_Numbers>(u"Numbers", 17),
        M::PropertyGet<&Widget::get_Nothing>(u"Nothing", 18),
        M::PropertyGet<&Widget::get_Missing>(u"Missing", 19),
        M::PropertyGet<&Widget::get_Live>(u"Live", 20),
    };
    static constexpr DispatchTable kTable{testserver::kWidgetInterface, kMembers};
    return kTable;
}

// The smallest useful class: one constant property. Its factory below refuses aggregation, which
// the Widget's factory does not.
class Solo final : public DispatchObject<Solo> {
public:
    using DispatchObject::DispatchObject;
    static const DispatchTable& Table();
    HRESULT get_Value(int32_t* outValue) {
        *outValue = 7;
        return S_OK;
    }
};

const DispatchTable& Solo::Table() {
    using M = DispatchMembers<Solo>;
    static constexpr DispatchMember kMembers[] = {M::PropertyGet<&Solo::get_Value>(u"Value", 1)};
    static constexpr DispatchTable kTable{testserver::kSoloInterface, kMembers};
    return kTable;
}

ClassFactory<Widget> gWidgetFactory(gModule);
ClassFactory<Solo, Aggregation::Refused> gSoloFactory(gModule);

// Both registration and removal use this list, so they cover the same classes.
std::vector<InprocClassRegistration> Registrations() {
    // The address of a function in this library identifies the library itself, so its own path is
    // registered and not that of the program that loaded it.
    const std::string thePath = ModulePathOf(reinterpret_cast<const void*>(&Registrations));
    return {
        {testserver::kWidgetClass, "Widget", "MvTest.Widget", "1", "Neutral", "Required", thePath},
        {testserver::kSoloClass, "Solo", "MvTest.Solo", "1", "Both", "", thePath},
        {testserver::kItemsClass, "Items", "MvTest.Items", "1", "Neutral", "Required", thePath},
    };
}

}  // namespace

extern "C" {

// Clears the result before the lookup, so an unknown class leaves a null pointer behind. Items is
// registered but not served here, so asking for it gives CLASS_E_CLASSNOTAVAILABLE.
HRESULT DllGetClassObject(REFCLSID inClass, REFIID inInterface, void** outObject) {
    if (!outObject) return E_POINTER;
    *outObject = nullptr;
    // The factory is a global object. QueryInterface gives the caller its reference or reports
    // that the interface is not supported.
    if (inClass == testserver::kWidgetClass) return gWidgetFactory.QueryInterface(inInterface, outObject);
    if (inClass == testserver::kSoloClass) return gSoloFactory.QueryInterface(inInterface, outObject);
    return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT DllCanUnloadNow() { return gModule.CanUnloadNow(); }

HRESULT DllRegisterServer() {
    for (const InprocClassRegistration& theClass : Registrations()) {
        HRESULT theResult = RegisterInprocClass(theClass);
        if (FAILED(theResult)) return theResult;
    }
    return S_OK;
}

HRESULT DllUnregisterServer() {
    for (const InprocClassRegistration& theClass : Registrations()) {
        HRESULT theResult = UnregisterInprocClass(theClass);
        if (FAILED(theResult)) return theResult;
    }
    return S_OK;
}

// Returns 0 to refuse the load. The variable is tested before the log call, so a refused load
// writes no "attach" line. Its mere presence counts, even with an empty value.
int32_t DllModuleAttach() {
    if (std::getenv(testserver::kRefuseVariable)) return 0;
    Log("attach");
    return 1;
}

void DllModuleDetach() { Log("detach"); }

}  // extern "C"
