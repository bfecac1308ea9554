/*
 * Answers a host's type queries straight from the dispatch tables named in a
 * TypeLibraryDescription. The constructor turns each class into two Type objects, and nothing is
 * added to them afterwards. A caller picks a Type by index or GUID, reads its attributes to learn
 * how many functions it has, then asks for each function by index. From a class it reaches the
 * interface through GetRefTypeOfImplType and GetRefTypeInfo, whose reference is simply a type
 * index. Attribute and function records are separate heap copies that go back through the matching
 * Release method, while the Type objects stay in the library and share its one reference count.
 */
#include "platform/com/TypeLibrary.h"

#include "platform/com/BStr.h"
#include "platform/com/ComModule.h"
#include "platform/com/DispatchEngine.h"

#include <new>
#include <string>

namespace platform::com {

namespace {

// The slots of IUnknown and IDispatch that come before a dual interface's own.
constexpr int kIDispatchSlots = 7;
// Every interface reports these flags; its table's typeFlags are ORed in, so a table can add flags
// but not remove these.
constexpr uint16_t kDualFlags = TYPEFLAG_FDUAL | TYPEFLAG_FDISPATCHABLE | TYPEFLAG_FOLEAUTOMATION;
// Needs static storage: function records handed to callers point at it through lptdesc, and
// ReleaseFuncDesc does not free it.
constexpr TYPEDESC kVariantType{nullptr, VT_VARIANT};

// One function of an interface: which call of which row.
struct TypeFunction {
    // Points into the dispatch table, as call does, so the table must outlive the library.
    const DispatchMember* member;
    const DispatchCall* call;
    INVOKEKIND kind;
};

// A FUNCDESC and its parameters, handed out in one block and freed by ReleaseFuncDesc.
struct FuncDescBlock {
    // ReleaseFuncDesc casts a pointer to this field back to the whole block, so no field may be
    // placed before it.
    FUNCDESC desc;
    // Fixed room for the longest argument list, so that GetFuncDesc needs a single allocation; a
    // call's argCount must not exceed it.
    ELEMDESC params[kMaxDispatchArguments];
};

// A by-reference VARIANT is described as VT_PTR to VT_VARIANT and marked as output. Any other type
// keeps its VARTYPE and is marked as input. The optional flag is added to either, so an optional
// input gets 0x1 | 0x10 = 0x11.
ELEMDESC TypeParameterOf(VARTYPE inType, bool inOptional) {
    ELEMDESC theParam;
    if (inType == (VT_BYREF | VT_VARIANT)) {
        theParam.tdesc = TYPEDESC{&kVariantType, VT_PTR};
        theParam.paramdesc.wParamFlags = PARAMFLAG_FOUT;
    } else {
        theParam.tdesc.vt = inType;
        theParam.paramdesc.wParamFlags = PARAMFLAG_FIN;
    }
    if (inOptional) theParam.paramdesc.wParamFlags |= PARAMFLAG_FOPT;
    return theParam;
}

// Writes the texts a GetDocumentation asks for (any out-pointer may be null); nothing when one fails.
HRESULT WriteDocumentation(BSTR inName, BSTR inHelp, BSTR* outName, BSTR* outHelp, uint32_t* outHelpContext,
                           BSTR* outHelpFile) {
    // Takes ownership of both strings at once, so a text that nobody asked for, or one left over
    // when the other failed, is freed on return.
    UniqueBStr theName(inName);
    UniqueBStr theHelp(inHelp);
    // Both texts are checked before either is written, so a caller never gets a name without the
    // help it also asked for. A failed allocation counts only when its text was requested.
    if ((outName && !theName.get()) || (outHelp && !theHelp.get())) return E_OUTOFMEMORY;
    if (outName) *outName = theName.release();
    if (outHelp) *outHelp = theHelp.release();
    if (outHelpContext) *outHelpContext = 0;
    if (outHelpFile) *outHelpFile = nullptr;
    return S_OK;
}

// Clearing the result first means that a later failure leaves the caller with null rather than a
// stale pointer.
template <class T>
HRESULT ClearTypeOut(T** outValue) {
    if (!outValue) return E_POINTER;
    *outValue = nullptr;
    return S_OK;
}

}  // namespace

// One type of the library: a dual interface (from its table) or a class (naming its interface's type).
class TypeLibrary::Type final : public ITypeInfo {
public:
    // A class's interface.
    Type(TypeLibrary& inLibrary, uint32_t inIndex, const TypeLibraryClass& inClass)
        : mLibrary(inLibrary), mIndex(inIndex), mKind(TKIND_DISPATCH), mGuid(inClass.interface->iid),
          mName(inClass.interfaceName), mHelp(std::string(inClass.interfaceName) + " Interface"),
          mFlags(kDualFlags | inClass.interface->typeFlags), mTable(inClass.interface) {
        // The order of these pushes fixes both the index GetFuncDesc takes and the vtable offset
        // it reports, so it must match the interface's real slots. A row with a read and a write,
        // followed by a row with a method, gives read 0, write 1, method 2.
        for (const DispatchMember& theMember : mTable->members) {
            if (theMember.method.exists()) mFunctions.push_back({&theMember, &theMember.method, INVOKE_FUNC});
            if (theMember.get.exists()) mFunctions.push_back({&theMember, &theMember.get, INVOKE_PROPERTYGET});
            if (theMember.put.exists()) mFunctions.push_back({&theMember, &theMember.put, INVOKE_PROPERTYPUT});
        }
    }
    // A class, whose one interface is the library's type inInterface.
    Type(TypeLibrary& inLibrary, uint32_t inIndex, const TypeLibraryClass& inClass, uint32_t inInterface)
        : mLibrary(inLibrary), mIndex(inIndex), mKind(TKIND_COCLASS), mGuid(inClass.clsid), mName(inClass.name),
          mHelp(inClass.help), mFlags(inClass.typeFlags), mInterface(inInterface) {}

    TYPEKIND Kind() const { return mKind; }
    const GUID& Guid() const { return mGuid; }
    HRESULT Document(BSTR* outName, BSTR* outHelp, uint32_t* outHelpContext, BSTR* outHelpFile) const {
        return WriteDocumentation(AllocBStrUtf8(mName), AllocBStrUtf8(mHelp), outName, outHelp, outHelpContext,
                                  outHelpFile);
    }

    HRESULT QueryInterface(REFIID inInterface, void** outObject) override {
        if (!outObject) return E_POINTER;
        *outObject = nullptr;
        // ITypeLib is not reachable from here by QueryInterface; GetContainingTypeLib leads to it.
        if (inInterface != IID_IUnknown && inInterface != IID_ITypeInfo) return E_NOINTERFACE;
        *outObject = static_cast<ITypeInfo*>(this);
        AddRef();
        return S_OK;
    }
    // A type has no count of its own: holding it keeps the library referenced, and releasing it
    // never deletes the type.
    ULONG AddRef() override { return mLibrary.AddRef(); }
    ULONG Release() override { return mLibrary.Release(); }

    HRESULT GetTypeAttr(TYPEATTR** outAttr) override {
        if (HRESULT theResult = ClearTypeOut(outAttr); FAILED(theResult)) return theResult;
        auto* theAttr = new (std::nothrow) TYPEATTR{};
        if (!theAttr) return E_OUTOFMEMORY;
        theAttr->guid = mGuid;
        theAttr->lcid = mLibrary.mDescription.lcid;
        theAttr->cbSizeInstance = sizeof(void*);
        theAttr->typekind = mKind;
        theAttr->cbAlignment = alignof(void*);
        theAttr->wTypeFlags = mFlags;
        // A class reports its one interface and no functions; an interface reports its functions
        // and leaves cImplTypes at 0.
        if (mKind == TKIND_COCLASS) {
            theAttr->cImplTypes = 1;
        } else {
            theAttr->cFuncs = static_cast<uint16_t>(mFunctions.size());
            // With 8-byte pointers, an interface of 3 functions gives (7 + 3) * 8 = 80 bytes.
            theAttr->cbSizeVft = static_cast<uint16_t>((kIDispatchSlots + mFunctions.size()) * sizeof(void*));
        }
        *outAttr = theAttr;
        return S_OK;
    }
    void ReleaseTypeAttr(TYPEATTR* inAttr) override { delete inAttr; }

    HRESULT GetFuncDesc(uint32_t inIndex, FUNCDESC** outDesc) override {
        if (HRESULT theResult = ClearTypeOut(outDesc); FAILED(theResult)) return theResult;
        // A class has an empty function list, so every index ends here.
        if (inIndex >= mFunctions.size()) return TYPE_E_ELEMENTNOTFOUND;
        const TypeFunction& theFunction = mFunctions[inIndex];
        auto* theBlock = new (std::nothrow) FuncDescBlock{};
        if (!theBlock) return E_OUTOFMEMORY;
        FUNCDESC& theDesc = theBlock->desc;
        const DispatchCall& theCall = *theFunction.call;
        theDesc.memid = theFunction.member->id;
        theDesc.invkind = theFunction.kind;
        theDesc.cParams = theCall.argCount;
        // With 8-byte pointers, function 0 sits at 7 * 8 = 56 and function 2 at 9 * 8 = 72.
        theDesc.oVft = static_cast<int16_t>((kIDispatchSlots + inIndex) * sizeof(void*));
        // Arguments from requiredCount onwards are optional: with argCount 3 and requiredCount 1,
        // parameters 1 and 2 get PARAMFLAG_FOPT.
        for (uint8_t i = 0; i < theCall.argCount; ++i)
            theBlock->params[i] = TypeParameterOf(theCall.argTypes[i], i >= theCall.requiredCount);
        theDesc.lprgelemdescParam = theBlock->params;
        // A property write is described as returning nothing, whatever its row's resultType says.
        const bool theReturns = theFunction.kind != INVOKE_PROPERTYPUT && theCall.resultType != VT_EMPTY;
        theDesc.elemdescFunc.tdesc.vt = theReturns ? theCall.resultType : VT_VOID;
        *outDesc = &theBlock->desc;
        return S_OK;
    }
    void ReleaseFuncDesc(FUNCDESC* inDesc) override {
        // The FUNCDESC is the first member of its block.
        delete reinterpret_cast<FuncDescBlock*>(inDesc);
    }

    HRESULT GetNames(MEMBERID inMember, BSTR* outNames, uint32_t inMaxNames, uint32_t* outCount) override {
        // outNames may be null only when no names are asked for; such a call still tells whether
        // the member exists.
        if (!outCount || (inMaxNames && !outNames)) return E_POINTER;
        *outCount = 0;
        const DispatchMember* theMember = Member(inMember);
        if (!theMember) return TYPE_E_ELEMENTNOTFOUND;
        if (inMaxNames == 0) return S_OK;
        // The tables name members only: a member's parameters have no names here.
        outNames[0] = AllocBStr(theMember->name);
        if (!outNames[0]) return E_OUTOFMEMORY;
        *outCount = 1;
        return S_OK;
    }

    HRESULT GetRefTypeOfImplType(uint32_t inIndex, HREFTYPE* outRef) override {
        if (!outRef) return E_POINTER;
        // A class has exactly one interface, so 0 is the only valid index, and an interface type
        // has none to give.
        if (mKind != TKIND_COCLASS || inIndex != 0) return TYPE_E_ELEMENTNOTFOUND;
        *outRef = mInterface;
        return S_OK;
    }
    HRESULT GetImplTypeFlags(uint32_t inIndex, int32_t* outFlags) override {
        if (!outFlags) return E_POINTER;
        if (mKind != TKIND_COCLASS || inIndex != 0) return TYPE_E_ELEMENTNOTFOUND;
        *outFlags = IMPLTYPEFLAG_FDEFAULT;
        return S_OK;
    }
    HRESULT GetRefTypeInfo(HREFTYPE inRef, ITypeInfo** outInfo) override {
        return mLibrary.GetTypeInfo(inRef, outInfo);
    }

    HRESULT GetIDsOfNames(LPOLESTR* inNames, uint32_t inCount, MEMBERID* outIds) override {
        // A class has no table, so its lookup runs against an empty one and goes through the same
        // DispatchGetIDsOfNames call as an interface's.
        static constexpr DispatchTable kNoMembers{};
        return DispatchGetIDsOfNames(mTable ? *mTable : kNoMembers, IID_NULL, inNames, inCount, outIds);
    }

    HRESULT GetDocumentation(MEMBERID inMember, BSTR* outName, BSTR* outHelp, uint32_t* outHelpContext,
                             BSTR* outHelpFile) override {
        if (inMember == MEMBERID_NIL) return Document(outName, outHelp, outHelpContext, outHelpFile);
        const DispatchMember* theMember = Member(inMember);
        if (!theMember) return TYPE_E_ELEMENTNOTFOUND;
        return WriteDocumentation(AllocBStr(theMember->name), AllocBStrUtf8(theMember->help), outName, outHelp,
                                  outHelpContext, outHelpFile);
    }

    HRESULT GetContainingTypeLib(ITypeLib** outLib, uint32_t* outIndex) override {
        // The reference is taken only when the library is really handed out; a caller that wants
        // just the index has nothing to release.
        if (outLib) {
            *outLib = &mLibrary;
            mLibrary.AddRef();
        }
        if (outIndex) *outIndex = mIndex;
        return S_OK;
    }

private:
    // Null for a class as well as for an unknown id, which callers turn into
    // TYPE_E_ELEMENTNOTFOUND.
    const DispatchMember* Member(MEMBERID inMember) const {
        return mTable ? FindDispatchMember(*mTable, inMember) : nullptr;
    }

    // Not a counted reference: the library owns its types through mTypes, so it outlives them.
    TypeLibrary& mLibrary;
    uint32_t mIndex;
    TYPEKIND mKind;
    GUID mGuid;
    // A view into the description's text, which must stay in place as long as the library.
    std::string_view mName;
    // An owned string, because an interface's help text is composed in the constructor and exists
    // nowhere else.
    std::string mHelp;
    uint16_t mFlags;
    const DispatchTable* mTable = nullptr;  // an interface's
    uint32_t mInterface = 0;                // a class's: the index of its interface's type
    std::vector<TypeFunction> mFunctions;   // an interface's, in slot order
};

TypeLibrary::TypeLibrary(const TypeLibraryDescription& inDescription, ComModule& inModule)
    : mDescription(inDescription), mModule(inModule) {
    const auto theClasses = inDescription.classes;
    const auto theCount = static_cast<uint32_t>(theClasses.size());
    // Interfaces must come first, so that class i can name its interface by the same index i. With
    // 2 classes, types 0 and 1 are the interfaces, 2 and 3 the classes, and type 3 refers to type
    // 1.
    for (uint32_t i = 0; i < theCount; ++i) mTypes.push_back(std::make_unique<Type>(*this, i, theClasses[i]));
    for (uint32_t i = 0; i < theCount; ++i)
        mTypes.push_back(std::make_unique<Type>(*this, theCount + i, theClasses[i], i));
}

// Defined here because destroying mTypes needs the complete Type, which the header only declares.
TypeLibrary::~TypeLibrary() = default;

HRESULT TypeLibrary::QueryInterface(REFIID inInterface, void** outObject) {
    if (!outObject) return E_POINTER;
    *outObject = nullptr;
    if (inInterface != IID_IUnknown && inInterface != IID_ITypeLib) return E_NOINTERFACE;
    *outObject = static_cast<ITypeLib*>(this);
    AddRef();
    return S_OK;
}

ULONG TypeLibrary::AddRef() {
    // The decision rests on the value this increment returned; reading mRefs again could show
    // another thread's change, and the module lock would be taken twice or not at all.
    const ULONG theRefs = ++mRefs;
    if (theRefs == 1) mModule.Lock();
    return theRefs;
}

ULONG TypeLibrary::Release() {
    const ULONG theRefs = --mRefs;
    if (theRefs == 0) mModule.Unlock();  // the module owns the library: it stays for the next caller
    return theRefs;
}

uint32_t TypeLibrary::GetTypeInfoCount() { return static_cast<uint32_t>(mTypes.size()); }

HRESULT TypeLibrary::GetTypeInfo(uint32_t inIndex, ITypeInfo** outInfo) {
    if (HRESULT theResult = ClearTypeOut(outInfo); FAILED(theResult)) return theResult;
    if (inIndex >= mTypes.size()) return TYPE_E_ELEMENTNOTFOUND;
    *outInfo = mTypes[inIndex].get();
    // Counts on the library on behalf of the type; the caller's Release on the type undoes it.
    AddRef();
    return S_OK;
}

HRESULT TypeLibrary::GetTypeInfoType(uint32_t inIndex, TYPEKIND* outKind) {
    if (!outKind) return E_POINTER;
    if (inIndex >= mTypes.size()) return TYPE_E_ELEMENTNOTFOUND;
    *outKind = mTypes[inIndex]->Kind();
    return S_OK;
}

HRESULT TypeLibrary::GetTypeInfoOfGuid(REFGUID inGuid, ITypeInfo** outInfo) {
    if (HRESULT theResult = ClearTypeOut(outInfo); FAILED(theResult)) return theResult;
    // The first match wins, and interfaces are searched before classes. GetTypeInfo adds the
    // reference for the caller.
    for (uint32_t i = 0; i < mTypes.size(); ++i)
        if (mTypes[i]->Guid() == inGuid) return GetTypeInfo(i, outInfo);
    return TYPE_E_ELEMENTNOTFOUND;
}

HRESULT TypeLibrary::GetLibAttr(TLIBATTR** outAttr) {
    if (HRESULT theResult = ClearTypeOut(outAttr); FAILED(theResult)) return theResult;
    // The system kind and library flags keep the defaults from TLIBATTR: SYS_WIN64 and 0.
    auto* theAttr = new (std::nothrow) TLIBATTR{};
    if (!theAttr) return E_OUTOFMEMORY;
    theAttr->guid = mDescription.libId;
    theAttr->lcid = mDescription.lcid;
    theAttr->wMajorVerNum = mDescription.majorVersion;
    theAttr->wMinorVerNum = mDescription.minorVersion;
    *outAttr = theAttr;
    return S_OK;
}

void TypeLibrary::ReleaseTLibAttr(TLIBATTR* inAttr) { delete inAttr; }

HRESULT TypeLibrary::GetDocumentation(int32_t inIndex, BSTR* outName, BSTR* outHelp, uint32_t* outHelpContext,
                                      BSTR* outHelpFile) {
    // Must be tested before the range check, which rejects negative indexes.
    if (inIndex == -1)
        return WriteDocumentation(AllocBStrUtf8(mDescription.name), AllocBStrUtf8(mDescription.help), outName,
                                  outHelp, outHelpContext, outHelpFile);
    if (inIndex < 0 || static_cast<uint32_t>(inIndex) >= mTypes.size()) return TYPE_E_ELEMENTNOTFOUND;
    return mTypes[static_cast<uint32_t>(inIndex)]->Document(outName, outHelp, outHelpContext, outHelpFile);
}

}  // namespace platform::com
