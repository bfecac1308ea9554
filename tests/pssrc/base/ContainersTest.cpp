/*
 * Checks a linked list of polymorphic elements and a map from integer indexes to pointers. The
 * list test carries the same few lists through successive operations, so each expectation depends
 * on the steps before it. The map test walks stored entries in both directions and compares
 * addresses, not values.
 */
#include <gtest/gtest.h>

#include <string>

#include "pssrc/base/ElemList.h"
#include "pssrc/base/SparseArray.h"

namespace {

// An element that records its name and whether it was reversed.
class Named : public ListElem {
public:
    explicit Named(std::string inName) : mName(std::move(inName)) {}
    ListElem* dup() override { return new Named(*this); }
    // The mark shows that reversing a list also calls this on its elements, once each.
    void reverse() override { mName = "~" + mName; }
    std::string mName;
};

std::string names(const ElemList& inList) {
    std::string theText;
    for (ListElem* theElement = inList.head; theElement; theElement = theElement->next)
        theText += static_cast<Named*>(theElement)->mName + " ";
    return theText;
}

TEST(ElemList, LinkingCopyingAndReversal) {
    ElemList theList;
    auto* theA = new Named("a");
    auto* theB = new Named("b");
    auto* theC = new Named("c");
    theList.append(theA);
    theList.append(theB);
    theList.append(theC);
    EXPECT_EQ(theList.findPrev(theA), theC);  // the first's predecessor is the last
    EXPECT_EQ(theList.findPrev(theC), theB);

    ElemList theCopy;
    theCopy.copy(theList);
    EXPECT_EQ(names(theCopy), "a b c ");
    theList.reverse();
    EXPECT_EQ(names(theList), "~c ~b ~a ");
    EXPECT_EQ(theList.tail, theA);

    // Unlinking hands the element back, so the test deletes it.
    delete theList.unlink(theA);  // the last: its predecessor becomes the last
    EXPECT_EQ(theList.tail, theB);
    EXPECT_EQ(theList.count, 2);
    // An element on the stack that is in no list: unlink returns it and leaves the count alone.
    Named theStranger("x");
    EXPECT_EQ(theList.unlink(&theStranger), &theStranger);
    EXPECT_EQ(theList.count, 2);

    ElemList theEmpty;
    theList.concat(theEmpty);
    EXPECT_EQ(theList.count, 2);
    // Concatenation moves the elements and empties the source. The unmarked names also show that
    // the copy was untouched by reversing theList.
    theEmpty.concat(theCopy);
    EXPECT_EQ(names(theEmpty), "a b c ");
    EXPECT_EQ(theCopy.count, 0);
    EXPECT_EQ(theCopy.head, nullptr);
    theList.remove(theB);
    EXPECT_EQ(names(theList), "~c ");

    ElemList theSingle;
    theSingle.append(new Named("s"));
    theSingle.reverse();
    EXPECT_EQ(names(theSingle), "~s ");
    delete theSingle.unlink(theSingle.head);
    EXPECT_EQ(theSingle.head, nullptr);
    EXPECT_EQ(theSingle.tail, nullptr);
}

TEST(SparseArray, WalksSkipEmptyTables) {
    SparseArray theMap;
    int theFive = 5, theThreeHundred = 300;
    theMap.put(5, &theFive);
    theMap.put(300, &theThreeHundred);
    // A null value counts as no entry: both walks between 5 and 300 pass over 7.
    theMap.put(7, nullptr);
    int32_t theIndex = -1;
    // Walks look strictly beyond the given index, so -1 finds the first entry.
    EXPECT_EQ(theMap.next(-1, theIndex), &theFive);
    EXPECT_EQ(theIndex, 5);
    EXPECT_EQ(theMap.next(theIndex, theIndex), &theThreeHundred);
    EXPECT_EQ(theIndex, 300);
    EXPECT_EQ(theMap.next(theIndex, theIndex), nullptr);
    EXPECT_EQ(theMap.prev(300, theIndex), &theFive);
    EXPECT_EQ(theMap.prev(5, theIndex), nullptr);
    EXPECT_EQ(theMap.get(7), nullptr);
    EXPECT_EQ(theMap.get(-3), nullptr);
    theMap.clear();
    EXPECT_EQ(theMap.get(5), nullptr);
}

}  // namespace
