/*
 * Exercises save, restore, reclaim and the memory cap of a PostScript context's virtual memory.
 * The tests build arrays, dictionaries and strings through PSObject, open levels with save, change
 * the objects, then call restore with the number of the level that is to stay open. They compare
 * contents, levels and the byte count of the context's memory account before and after. Each test
 * makes its own PSContext, so no levels, operands or memory use carry over from one to the next.
 */
#include "pssrc/core/VMemory.h"

#include <gtest/gtest.h>

#include "pssrc/core/PSContext.h"
#include "tests/pssrc/core/ScanText.h"

namespace {

PSObject name(PSContext& ioContext, const char* inText) {
    PSObject theName;
    theName.makeName(ioContext, inText, TextStorage::Copy);
    return theName;
}

// A failed get is recorded as a test failure but does not stop the test, and the value returned
// then is whatever a default PSObject holds.
int32_t intAt(const PSObject& inArray, int32_t inIndex) {
    PSObject theValue;
    EXPECT_EQ(inArray.get(inIndex, theValue), PSError::noerror);
    return theValue.mValue.i;
}

// A missing key gives -999, a value no test here stores, so a lost pair shows up as a plain
// mismatch in the caller's comparison.
int32_t intIn(const PSObject& inDict, const PSObject& inKey) {
    PSObject theValue;
    return inDict.dictGet(inKey, theValue) == PSError::noerror ? theValue.mValue.i : -999;
}

TEST(VMemory, NestedRestoresBringBackArraysAndDictionariesLevelByLevel) {
    PSContext theContext;
    VMemory& theVM = theContext.localVM();
    PSObject theArray, theDict;
    ASSERT_EQ(PSObject::newArray(theContext, 3, theArray), PSError::noerror);
    ASSERT_EQ(PSObject::newDict(theContext, 2, theDict), PSError::noerror);
    const PSObject theA = name(theContext, "a"), theB = name(theContext, "b"), theC = name(theContext, "c");
    theArray.put(theContext, 0, PSObject::makeInt(10));
    theDict.dictPut(theContext, theA, PSObject::makeInt(1));
    // Taken after the array, dictionary and names exist, so the count covers just what must
    // outlive both levels; the last check of the test compares against it exactly.
    const int64_t theBaseBytes = theContext.memory().used();

    ASSERT_TRUE(theVM.save());  // level 1
    theArray.put(theContext, 0, PSObject::makeInt(11));
    theDict.dictPut(theContext, theA, PSObject::makeInt(2));
    theDict.dictPut(theContext, theB, PSObject::makeInt(20));

    ASSERT_TRUE(theVM.save());  // level 2
    theArray.put(theContext, 0, PSObject::makeInt(12));
    theArray.put(theContext, 2, PSObject::makeInt(32));
    // The third key goes into a dictionary made for two pairs, so the later restore has to bring
    // back the former capacity as well as the pairs.
    theDict.dictPut(theContext, theC, PSObject::makeInt(30));  // grows the dictionary past its capacity
    theDict.dictUndef(theContext, theA);
    PSObject theNewer;
    ASSERT_EQ(PSObject::newArray(theContext, 100, theNewer), PSError::noerror);
    EXPECT_EQ(theNewer.saveLevel(), 2);

    // Undoes level 2 and leaves level 1 open: element 0 goes from 12 back to 11, the removed key a
    // returns with 2, and c disappears.
    theVM.restore(1);
    EXPECT_EQ(intAt(theArray, 0), 11);
    // Element 2 was first written in level 2, so undoing that level returns it to the null it had
    // as a new array.
    EXPECT_EQ(theArray.mValue.elems[2].type(), OT_NULL);
    EXPECT_EQ(theDict.dictLength(), 2);
    EXPECT_EQ(theDict.dictCapacity(), 2);
    EXPECT_EQ(intIn(theDict, theA), 2);
    EXPECT_EQ(intIn(theDict, theB), 20);

    // Undoes level 1 too. Key b was added after the first save, so one pair remains, and element 0
    // is back at 10.
    theVM.restore(0);
    EXPECT_EQ(intAt(theArray, 0), 10);
    EXPECT_EQ(theDict.dictLength(), 1);
    EXPECT_EQ(intIn(theDict, theA), 1);
    EXPECT_EQ(theVM.topLevel(), 0);
    // Everything the levels held (newer blocks, saved copies) went back to the account.
    EXPECT_EQ(theContext.memory().used(), theBaseBytes);
}

TEST(VMemory, CppReadersAndWritersLeaveWhatRestoreBringsBack) {
    // The C++ helpers operators use: readers leave elements as they are (the array may be read-only,
    // global or kept for restore); writers let the VM keep the old pairs.
    PSContext theContext;
    VMemory& theVM = theContext.localVM();
    const PSObject theNumbers[] = {PSObject::makeInt(1), PSObject::makeReal(2.75f), PSObject::makeInt(-3)};
    PSObject theArray, theDict;
    ASSERT_EQ(PSObject::newArrayFrom(theContext, theNumbers, 3, theArray), PSError::noerror);
    theArray.setAccess(Access::ReadOnly);
    ASSERT_EQ(PSObject::newDict(theContext, 4, theDict), PSError::noerror);
    const PSObject theA = name(theContext, "a"), theB = name(theContext, "b"), theM = name(theContext, "m");
    theDict.dictPut(theContext, theA, PSObject::makeInt(1));
    theDict.dictPut(theContext, theB, PSObject::makeInt(2));
    theDict.dictPut(theContext, theM, theArray);

    ASSERT_TRUE(theVM.save());
    double theReals[3];
    int32_t theInts[3];
    int32_t theOne = 0, theCount = 0;
    // Conversions go into the caller's buffers: 2.75 reads as 2 through getInts and getIntAt,
    // while the element itself must stay a real, as checked below.
    EXPECT_EQ(theArray.getReals(theReals, 3), PSError::noerror);
    EXPECT_EQ(theArray.getInts(theInts, 3), PSError::noerror);
    EXPECT_EQ(theArray.getIntAt(1, theOne), PSError::noerror);
    EXPECT_EQ(theDict.dictGetReals(theM, theReals, 3, theCount), PSError::noerror);
    EXPECT_EQ(theReals[0], 1.0);
    EXPECT_EQ(theReals[1], 2.75);
    EXPECT_EQ(theInts[1], 2);
    EXPECT_EQ(theInts[2], -3);
    EXPECT_EQ(theOne, 2);
    EXPECT_TRUE(theArray.mValue.elems[0].isInt());
    EXPECT_TRUE(theArray.mValue.elems[1].isReal());
    EXPECT_EQ(theArray.mValue.elems[1].mValue.r, 2.75f);
    // These writers replace values after the save, so the VM must have kept the pairs 1 and 2 for
    // the restore to bring back.
    theDict.dictPutInt(theContext, theA, 10);
    theDict.dictPutReal(theContext, theB, 20.5);
    theVM.restore(0);

    EXPECT_EQ(intIn(theDict, theA), 1);
    EXPECT_EQ(intIn(theDict, theB), 2);
    EXPECT_TRUE(theArray.mValue.elems[0].isInt());
    EXPECT_EQ(theArray.mValue.elems[1].mValue.r, 2.75f);
}

TEST(VMemory, StringBytesAreNotSaveTrackedButNewerStringsGo) {
    // As in Ghostscript, `save s 0 88 put restore` keeps the changed byte: string storage is not
    // save-tracked. Strings made after the save go with the restore.
    PSContext theContext;
    const PSObject theString = PSObject::newStringFrom(theContext, "abc", 3);
    const int64_t theBefore = theContext.memory().used();
    ASSERT_TRUE(theContext.localVM().save());
    // The temporary PSObject shares its bytes with theString, which is why the change to X is
    // visible through theString at the end.
    PSObject(theString).put(theContext, 0, PSObject::makeInt('X'));
    // The result is dropped at once, yet its storage stays on the account until the restore, as
    // the next check shows.
    PSObject::newStringFrom(theContext, "newer", 5);
    EXPECT_GT(theContext.memory().used(), theBefore);
    theContext.localVM().restore(0);
    EXPECT_EQ(pstest::printed(theContext, theString, kPrintText), "Xbc");
    EXPECT_EQ(theContext.memory().used(), theBefore);
}

TEST(VMemory, NineteenNestedSavesAreAcceptedTheTwentiethRefused) {
    PSContext theContext;
    for (int i = 1; i <= 19; ++i) ASSERT_TRUE(theContext.localVM().save()) << i;
    // The refusal is a false return, and the level count stays at 19, so one restore(0) can still
    // close them all.
    EXPECT_FALSE(theContext.localVM().save());
    EXPECT_EQ(theContext.localVM().topLevel(), 19);
    theContext.localVM().restore(0);
    EXPECT_EQ(theContext.localVM().topLevel(), 0);
}

// A document's font is made with an older level while a page's save is open; the font program it
// runs may save and restore (a Type 1 program already defined does), which must leave new objects
// going with the older level rather than with the page's, whose restore would take them.
TEST(VMemory, RestoreBringsBackTheAllocationLevelOfTheSave) {
    PSContext theContext;
    VMemory& theVM = theContext.localVM();
    ASSERT_TRUE(theVM.save());  // the page, level 1
    theVM.setAllocationLevel(0);
    // The save moves the allocation level to its own new level, 2, whatever it was before; the 0
    // set above is what restore(1) must bring back, not the level still open.
    ASSERT_TRUE(theVM.save());  // the font program's, level 2
    EXPECT_EQ(theVM.allocationLevel(), 2);
    theVM.restore(1);
    EXPECT_EQ(theVM.allocationLevel(), 0);
    // The same round with 1 in force shows that restore returns the remembered level and does not
    // simply reset it to 0.
    theVM.setAllocationLevel(1);
    ASSERT_TRUE(theVM.save());
    theVM.restore(1);
    EXPECT_EQ(theVM.allocationLevel(), 1);
    theVM.restore(0);
    EXPECT_EQ(theVM.allocationLevel(), 0);
}

TEST(VMemory, RestoreBringsBackTheUserParametersOfTheSave) {
    PSContext theContext;
    VMemory& theVM = theContext.localVM();
    ASSERT_TRUE(theVM.save());
    ASSERT_EQ(theVM.userParams().set(theContext.systemName(kName_MaxFormItem), 1500), PSError::noerror);
    // An unknown name is reported as undefined, and the parameter set just before keeps its 1500.
    EXPECT_EQ(theVM.userParams().set(name(theContext, "NoSuchParam"), 1), PSError::undefined);
    EXPECT_EQ(theVM.userParams().maxFormItem, 1500);
    theVM.restore(0);
    EXPECT_EQ(theVM.userParams().maxFormItem, 1000);

    PSObject theDict;
    ASSERT_EQ(theVM.userParams().toDict(theContext, theDict), PSError::noerror);
    // Only the first entry spells out std::pair; the braced ones after it take their type from it.
    for (const auto& [theKey, theValue] : {std::pair{kName_MaxFontItem, 26000}, {kName_MinFontCompress, 12000},
                                           {kName_VMReclaim, -2}, {kName_VMThreshold, 3145728}, {kName_MaxLocalVM, 65535}}) {
        EXPECT_EQ(intIn(theDict, theContext.systemName(theKey)), theValue);
    }
    PSObject theIdioms;
    ASSERT_EQ(theDict.dictGet(theContext.systemName(kName_IdiomRecognition), theIdioms), PSError::noerror);
    EXPECT_TRUE(theIdioms.isBool() && theIdioms.mValue.i == 1);

    // A real is truncated on its way in.
    PSObject theSettings;
    ASSERT_EQ(PSObject::newDict(theContext, 1, theSettings), PSError::noerror);
    theSettings.dictPut(theContext, theContext.systemName(kName_MaxFormItem), PSObject::makeReal(1500.7));
    ASSERT_EQ(theVM.userParams().setFromDict(theContext, theSettings), PSError::noerror);
    EXPECT_EQ(theVM.userParams().maxFormItem, 1500);
    // Anything but a dictionary is refused with typecheck.
    EXPECT_EQ(theVM.userParams().setFromDict(theContext, PSObject::makeInt(1)), PSError::typecheck);
}

TEST(VMemory, ReclaimFreesWhatNoMarkReached) {
    PSContext theContext;
    PSObject theKept, theInner, theDropped;
    ASSERT_EQ(PSObject::newArray(theContext, 1, theKept), PSError::noerror);
    ASSERT_EQ(PSObject::newArray(theContext, 1, theInner), PSError::noerror);
    ASSERT_EQ(PSObject::newArray(theContext, 1000, theDropped), PSError::noerror);
    theKept.put(theContext, 0, theInner);
    const int64_t theWithAll = theContext.memory().used();
    // The operand stack is the root here: theKept is reached from it and theInner through theKept.
    // The C++ variable theDropped does not keep its array alive, so it must not be used after the
    // reclaim.
    theContext.operands().push(theKept);
    theContext.reclaim();
    // The difference is exactly one block header and its 1000 elements, so neither surviving array
    // lost anything.
    EXPECT_EQ(theWithAll - theContext.memory().used(), static_cast<int64_t>(sizeof(VMBlock) + 1000 * sizeof(PSObject)));
    // The survivors are unmarked again and still usable.
    PSObject theValue;
    ASSERT_EQ(theKept.get(0, theValue), PSError::noerror);
    EXPECT_TRUE(theValue.equals(theInner));
    EXPECT_EQ(theInner.block()->mFlags & kBlockMarked, 0);
}

TEST(VMemory, MarkingAChainAMillionDeepUsesNoNativeRecursion) {
    PSContext theContext;
    PSObject theHead;
    ASSERT_EQ(PSObject::newArray(theContext, 1, theHead), PSError::noerror);
    // theTail refers to the same array as theHead, so the first put links the chain onto the head;
    // each later put extends it, ending with 1,000,001 arrays.
    PSObject theTail = theHead;
    for (int i = 0; i < 1'000'000; ++i) {
        PSObject theNext;
        ASSERT_EQ(PSObject::newArray(theContext, 1, theNext), PSError::noerror);
        theTail.put(theContext, 0, theNext);
        theTail = theNext;
    }
    // Pushing the head alone makes marking follow every link to reach the last array. The byte
    // count is unchanged only if none of them was missed.
    theContext.operands().push(theHead);
    const int64_t theBefore = theContext.memory().used();
    theContext.reclaim();
    EXPECT_EQ(theContext.memory().used(), theBefore);
}

TEST(VMemory, WhatARestoreWouldBringBackSurvivesReclaim) {
    PSContext theContext;
    PSObject theOuter, theInner;
    ASSERT_EQ(PSObject::newArray(theContext, 1, theOuter), PSError::noerror);
    ASSERT_EQ(PSObject::newArray(theContext, 1, theInner), PSError::noerror);
    theInner.put(theContext, 0, PSObject::makeInt(77));
    theOuter.put(theContext, 0, theInner);
    theContext.operands().push(theOuter);
    ASSERT_TRUE(theContext.localVM().save());
    theOuter.put(theContext, 0, PSObject());  // only the saved copy still names the inner array
    // Marking has to go through the copy kept for the open save. Otherwise the inner array would
    // be freed, and restore would put back a reference to storage that is gone.
    theContext.reclaim();
    theContext.localVM().restore(0);
    PSObject theBack, theValue;
    ASSERT_EQ(theOuter.get(0, theBack), PSError::noerror);
    ASSERT_EQ(theBack.get(0, theValue), PSError::noerror);
    EXPECT_EQ(theValue.mValue.i, 77);
}

TEST(VMemory, TheMemoryCapEndsAJobWithVMerror) {
    PSJobLimits theLimits;
    theLimits.memoryCap = 4 << 20;
    PSContext theContext(theLimits);
    PSObject theArray;
    try {
        // The returned status is ignored because the cap arrives as a PSException. The loop asks
        // for 60 million elements in all, far beyond 4 MiB, so reaching FAIL means the cap was not
        // applied.
        for (int i = 0; i < 1000; ++i) PSObject::newArray(theContext, 60000, theArray);
        FAIL() << "the cap did not stop the job";
    } catch (const PSException& inError) {
        EXPECT_EQ(inError.code, PSError::VMerror);
    }
    // The request that hit the cap must not be left on the account, so use stays within the limit
    // even after the failure.
    EXPECT_LE(theContext.memory().used(), theLimits.memoryCap);
}

}  // namespace
