// The module exports: class factories, aggregation, the lock count and the attach and detach hooks.
#include "COM_Object/Module.h"

#include "COM_Object/Canvas.h"
#include "COM_Object/XColor.h"
#include "COM_Object/XPoint.h"
#include "COM_Object/XRect.h"
#include "Utilities/Threads/ThreadStore.h"
#include "platform/com/ClassFactory.h"
#include "tests/COM_Object/AutomationTestSupport.h"
#include "tests/Utilities/Errors/EventFileFixture.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

using platform::com::ComPtr;

namespace {

class ModuleTest : public EventFileFixture {
protected:
    ComPtr<IClassFactory> Factory(const CLSID& inClass) {
        ComPtr<IClassFactory> theFactory;
        EXPECT_EQ(DllGetClassObject(inClass, IID_IClassFactory, theFactory.putVoid()), S_OK);
        return theFactory;
    }
};

// An outer object that records the interfaces its inner object asks it for.
class Outer final : public IUnknown {
public:
    HRESULT QueryInterface(REFIID inInterface, void** outObject) override {
        mAsked = inInterface;
        *outObject = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++mRefs; }
    ULONG Release() override { return --mRefs; }
    GUID mAsked;
    ULONG mRefs = 1;
};

TEST_F(ModuleTest, CreatableClassesHaveOneCachedFactoryEach) {
    for (const CLSID& theClass : {Canvas::kClassId, XColor::kClassId, XRect::kClassId, XPoint::kClassId}) {
        ComPtr<IClassFactory> theFirst = Factory(theClass);
        ComPtr<IClassFactory> theSecond = Factory(theClass);
        ASSERT_TRUE(theFirst);
        EXPECT_EQ(theFirst.get(), theSecond.get());
    }
    EXPECT_NE(Factory(XColor::kClassId).get(), Factory(XRect::kClassId).get());
}

TEST_F(ModuleTest, OtherClassesAreNotAvailable) {
    const CLSID kXTextInfo{0x5A84E5BA, 0x4D85, 0x44AF, {0xA2, 0x2F, 0x5E, 0xF0, 0xCE, 0x71, 0x30, 0xDD}};
    for (const CLSID& theClass : {kXTextInfo, IXColor::kIID, GUID_NULL}) {
        void* theObject = this;
        EXPECT_EQ(DllGetClassObject(theClass, IID_IClassFactory, &theObject), CLASS_E_CLASSNOTAVAILABLE);
        EXPECT_EQ(theObject, nullptr);
    }
    EXPECT_EQ(DllGetClassObject(XColor::kClassId, IID_IClassFactory, nullptr), E_POINTER);
    void* theObject = this;
    EXPECT_EQ(DllGetClassObject(XColor::kClassId, IID_IDispatch, &theObject), E_NOINTERFACE);
    EXPECT_EQ(theObject, nullptr);
}

TEST_F(ModuleTest, AggregationOnlyThroughIUnknown) {
    ComPtr<IClassFactory> theFactory = Factory(XColor::kClassId);
    Outer theOuter;

    void* theObject = this;
    EXPECT_EQ(theFactory->CreateInstance(&theOuter, IXColor::kIID, &theObject), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(theObject, nullptr);
    EXPECT_EQ(theFactory->CreateInstance(nullptr, IXColor::kIID, nullptr), E_POINTER);

    ComPtr<IUnknown> theInner;
    ASSERT_EQ(theFactory->CreateInstance(&theOuter, IID_IUnknown, theInner.putVoid()), S_OK);
    // The inner object answers its own interfaces; they delegate their IUnknown to the outer object.
    ComPtr<IXColor> theColor = theInner.As<IXColor>();
    ASSERT_TRUE(theColor);
    const ULONG theOuterRefs = theOuter.mRefs;
    void* theOther = nullptr;
    EXPECT_EQ(theColor->QueryInterface(IID_IDispatch, &theOther), E_NOINTERFACE);
    EXPECT_EQ(theOuter.mAsked, IID_IDispatch);
    EXPECT_EQ(theOuter.mRefs, theOuterRefs);
    theColor.detach();  // its reference belongs to the outer object, which counts on its own
}

TEST_F(ModuleTest, TheLibraryStaysWhileObjectsOrLocksAreAlive) {
    ASSERT_EQ(DllCanUnloadNow(), S_OK);
    ComPtr<IClassFactory> theFactory = Factory(XRect::kClassId);
    ComPtr<IXRect> theRect;
    ASSERT_EQ(theFactory->CreateInstance(nullptr, IXRect::kIID, theRect.putVoid()), S_OK);
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
    theRect.reset();
    EXPECT_EQ(DllCanUnloadNow(), S_OK);

    EXPECT_EQ(theFactory->LockServer(1), S_OK);
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
    EXPECT_EQ(theFactory->LockServer(0), S_OK);
    EXPECT_EQ(DllCanUnloadNow(), S_OK);
}

TEST_F(ModuleTest, AttachAndDetachPrepareAndFreeTheThreadBlocks) {
    // Detaching shuts the picture library down, which unloads the format modules an earlier test may have
    // loaded. The HEIF module's video decoder library makes a block when it loads and never frees it:
    // unloaded, the block looks leaked and its stack cannot be named, so no suppression can match it. Kept
    // resident (if it is loaded at all), its block stays reachable.
    dlopen("libde265.so.0", RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    EXPECT_EQ(DllModuleAttach(), 1);
    ThreadBlock* theBlock = GetThreadBlock();
    ASSERT_NE(theBlock, nullptr);
    DllModuleDetach();
    EXPECT_NE(GetThreadBlock(), nullptr);  // a later use starts afresh
}

}  // namespace
