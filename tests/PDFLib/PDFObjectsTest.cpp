/*
 * Builds small object tables from PDF text and checks the object classes on them without reading a
 * whole file. A test lists the object bodies, picks objects by number, calls their methods and
 * compares property text, reference numbers and counts. The order of the bodies matters, because
 * references such as "2 0 R" inside them rely on the numbers handed out by position. Changes go
 * through the shared table, so an edit made on one object is often checked on another.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "PDFLib/Atoms/AtomReader.h"
#include "PDFLib/Atoms/ArrayAtom.h"
#include "PDFLib/Atoms/DictAtom.h"
#include "PDFLib/Objects/PDFBookmark.h"
#include "PDFLib/Objects/PDFCatalog.h"
#include "PDFLib/Objects/PDFEmpty.h"
#include "PDFLib/Objects/PDFGeneric.h"
#include "PDFLib/Objects/PDFOutlines.h"
#include "PDFLib/Objects/PDFPage.h"
#include "PDFLib/Objects/PDFPages.h"
#include "PDFLib/PDFSoup.h"
#include "PDFLib/PDFStream.h"
#include "tests/support/CommaLocale.h"

namespace {

// A soup of objects made from PDF text, numbered from 1, each converted to its class.
class SoupOf {
public:
    // The parsed atom first sits in a generic placeholder on the stack, and Convert picks the
    // class from it. When Convert returns null, the atom is taken out of the placeholder, which
    // dies at the end of the pass, and goes into a lasting PDFGeneric with the same number.
    // Objects are added in order, so a body can refer to a later one that is not in the table yet.
    explicit SoupOf(std::initializer_list<const char*> inValues) {
        int32_t theID = 1;
        for (const char* theValue : inValues) {
            PDFGeneric thePlaceholder(theID, 0, ParsePDFText(theValue, &mSoup), PDFTag("plac"), &mSoup);
            PDFObj* theConverted = thePlaceholder.Convert();
            mSoup.Add(theConverted ? theConverted : new PDFGeneric(theID, 0, thePlaceholder.TakeAtom(), PDFTag("plac"), &mSoup));
            ++theID;
        }
    }
    PDFObj* operator[](int32_t inID) { return mSoup.Get(inID); }
    PDFSoup& soup() { return mSoup; }

private:
    PDFSoup mSoup;
};

// The property is written to a memory stream, so one that does not exist comes back as an empty
// string.
std::string Query(PDFObj* inObj, const char* inName) {
    PDFMemStream theSink;
    inObj->GetProperty(inName, theSink);
    return std::string(reinterpret_cast<const char*>(theSink.GetData()), static_cast<size_t>(theSink.GetLength()));
}

std::string Text(PDFObj* inObj) {
    std::string theText;
    return inObj->GetAtom()->GetText(theText);
}

TEST(PDFObjTest, QueriesFollowPaths) {
    SoupOf theSoup{"<< /Type /Pages /Kids [2 0 R 3 0 R] /Count 2 >>", "<< /Type /Page /MediaBox [612 792 0 0] >>",
                   "<< /Type /Page >>"};
    PDFObj* thePage = theSoup[2];
    EXPECT_EQ(Query(thePage, "type"), "page");
    EXPECT_EQ(thePage->Describe(), "Item 2 Type 'page'");
    // The corners are stored as 612 792 0 0, and the rect form puts the lower left one first.
    EXPECT_EQ(Query(thePage, "/MediaBox:rect"), "0 0 612 792");
    // Array indexes count from 0, so [1] is the second kid, object 3. An index past the end gives
    // nothing.
    EXPECT_EQ(Query(theSoup[1], "/Kids[1]:ref"), "3");
    EXPECT_EQ(Query(theSoup[1], "/Kids:count"), "2");
    EXPECT_EQ(Query(theSoup[1], "/Kids[9]:ref"), "");
    // A query passes through the reference to object 2. Without the rect form the array is read as
    // stored, so element 2 is 0 and not 612.
    EXPECT_EQ(Query(theSoup[1], "/Kids[0]/MediaBox[2]"), "0");
    // Page numbers count from 1, unlike array indexes, and the answer is the page's object number.
    EXPECT_EQ(Query(theSoup[1], "page 2"), "3");
}

TEST(PDFObjTest, ChangesMakeContainersButDoNotPassReferences) {
    SoupOf theSoup{"<< /A 2 0 R >>", "<< >>"};
    PDFObj* theObj = theSoup[1];
    theObj->SetProperty("/Info/Title:text", u"Hello");
    EXPECT_EQ(Query(theObj, "/Info/Title"), "(Hello)");
    // A is a reference, and setting a value stops there, unlike a query. Object 2 may be shared by
    // others, and it must stay empty.
    theObj->SetProperty("/A/B:num", u"5");
    EXPECT_EQ(Text(theSoup[2]), "<<\r\n>>");
    theObj->SetProperty("/List[0]:name", u"/X");
    EXPECT_EQ(Query(theObj, "/List"), "[ /X ]");
    // Only the title goes. The Info dictionary made for it stays, now empty.
    theObj->SetProperty("/Info/Title:del", u"");
    EXPECT_EQ(Query(theObj, "/Info"), "<<\r\n>>");
    theObj->SetProperty("value", u"42");  // a number does not replace a dictionary
    EXPECT_TRUE(Atom::IsDict(theObj->GetAtom()));
}

TEST(PDFObjTest, RectanglesAreReadAndWrittenInTheCLocaleWhateverTheHosts) {
    mvtest::ScopedCommaLocale theLocale;
    MV_REQUIRE_COMMA_LOCALE(theLocale);
    SoupOf theSoup{"<< /Type /Page >>"};
    PDFObj* thePage = theSoup[1];
    thePage->SetProperty("/MediaBox:rect", u"0 0.25 612.5 792");
    EXPECT_EQ(Query(thePage, "/MediaBox:rect"), "0 0.25 612.5 792");
    EXPECT_EQ(Query(thePage, "/MediaBox"), "[ 0 0.25 612.5 792 ]");
}

TEST(PDFObjTest, FreeingAdvancesTheGenerationOnce) {
    SoupOf theSoup{"<< >>"};
    PDFObj* theObj = theSoup[1];
    // The first call frees the object and returns 1, the second finds it free and returns 0. The
    // generation therefore goes from 0 to 1 and not to 2, as the entry below shows.
    EXPECT_EQ(theObj->Free(), 1);
    EXPECT_EQ(theObj->Free(), 0);
    PDFMemStream theLine;
    theObj->WriteXRefEntry(theLine);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(theLine.GetData()), 20), "0000000000 00001 f\r\n");
    PDFMemStream theHead;
    // Object 0 heads the free list, and its generation is fixed at 65535.
    PDFEmpty(0).WriteXRefEntry(theHead);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(theHead.GetData()), 20), "0000000000 65535 f\r\n");
}

TEST(PDFObjTest, ReferenceChainsResolveToTheirDepth) {
    SoupOf theSoup{"2 0 R", "3 0 R", "(end)", "1 0 R"};
    RefAtom theStart(1, 0);
    // The start refers to object 1, which holds a reference to 2, which holds one to 3, where the
    // string ends the chain. With a depth of 1 the result is object 1 itself, although it still
    // holds a reference.
    EXPECT_EQ(theSoup[1]->ResolveObject(&theStart, 20)->GetID(), 3);
    EXPECT_EQ(theSoup[1]->ResolveObject(&theStart, 1)->GetID(), 1);
    RefAtom theLoop(4, 0);
    EXPECT_NE(theSoup[1]->ResolveObject(&theLoop, 20), nullptr);  // a loop ends at the depth
}

TEST(PDFObjTest, PageTreeWalksStopAtTwentyLevelsAndAtCycles) {
    // The root is its own only kid, so a walk that merely followed Kids would not end.
    SoupOf theSoup{"<< /Type /Pages /Kids [1 0 R] >>"};
    RefAtom theRoot(1, 0);
    EXPECT_EQ(theSoup[1]->StartPageTreeWalk([](PDFObj*, void*, bool, int32_t*) {}, nullptr, &theRoot), 1);
}

TEST(PDFSoupTest, NumbersAndGrowth) {
    PDFSoup theSoup;
    theSoup.Add(new PDFEmpty(2000));
    // The count is the highest number plus one, not the number of objects added: a single object
    // 2000 gives 2001.
    EXPECT_EQ(theSoup.GetCount(), 2001);
    EXPECT_EQ(theSoup.Get(2001), nullptr);
    PDFSoup theGaps;
    for (int32_t theID : {0, 1, 3})
        theGaps.Add(new PDFEmpty(theID));
    // The lowest gap is handed out first. Once 2 is filled, the next free number is past the end.
    EXPECT_EQ(theGaps.NextFreeID(), 2);
    theGaps.Add(new PDFEmpty(2));
    EXPECT_EQ(theGaps.NextFreeID(), 4);
    EXPECT_EQ(theGaps.FindTyped(1, PDFTag("cata")), nullptr);
}

TEST(PDFPagesTest, InsertingAPageRaisesEveryCountOnTheWay) {
    SoupOf theSoup{"<< /Type /Pages /Kids [2 0 R] /Count 3 >>",
                   "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /Parent 1 0 R >>",
                   "<< /Type /Page /Parent 2 0 R >>", "<< /Type /Page /Parent 2 0 R >>", "<< /Type /Page /Parent 2 0 R >>",
                   "<< /Type /Page /Parent 2 0 R >>"};
    auto* theRoot = static_cast<PDFPages*>(theSoup[1]);
    int32_t theIndex = -1;
    // Pages count from 1 through the whole tree, while theIndex is the position in the Kids of the
    // direct parent, from 0. The third page is object 5, at index 2 in object 2.
    Atom* theThird = theRoot->GetPageRef(3, &theIndex);
    ASSERT_TRUE(Atom::IsRef(theThird));
    EXPECT_EQ(static_cast<RefAtom*>(theThird)->GetID(), 5);
    EXPECT_EQ(theIndex, 2);
    // Object 6 goes in as page 1. It lands in the lower node beside the old first page, so that
    // node's Count and the root's both go from 3 to 4. The order is now 6, 3, 4, 5, which makes
    // object 4 the third page.
    theRoot->InsertPage(6, 0, 1);
    EXPECT_EQ(theRoot->GetCount(), 4);
    EXPECT_EQ(theSoup[2]->GetInt("Count"), 4);
    EXPECT_EQ(static_cast<RefAtom*>(theRoot->GetPageRef(1, nullptr))->GetID(), 6);
    EXPECT_EQ(theRoot->GetPageIndex(4), 3);
    static_cast<PDFPage*>(theSoup[3])->Delete();
    EXPECT_EQ(theRoot->GetCount(), 3);
    EXPECT_EQ(theRoot->GetPageIndex(5), 3);  // the dead kid is dropped when its parent is looked up
}

TEST(PDFCatalogTest, VersionIsTakenAndFieldNamesJoinTheirParents) {
    SoupOf theSoup{"<< /Type /Catalog /Version /1.6 /AcroForm << /Fields [2 0 R] >> >>", "<< /T (a) /Kids [3 0 R] >>",
                   "<< /T (b) /Kids [4 0 R] /Parent 2 0 R >>", "<< /T (c) /Parent 3 0 R >>"};
    auto* theCatalog = static_cast<PDFCatalog*>(theSoup[1]);
    EXPECT_EQ(theCatalog->GetVersion(), 6);
    // The version is moved out of the dictionary into the catalog object: /1.6 is kept as 6, and
    // the entry is gone.
    EXPECT_EQ(theCatalog->GetValue("Version"), nullptr);
    // Only the end of the chain counts as a field. Objects 2 and 3 just lend their names to object
    // 4, which gives a.b.c.
    EXPECT_EQ(Query(theCatalog, "field count"), "1");
    EXPECT_EQ(Query(theCatalog, "field names"), "a.b.c");
    EXPECT_EQ(Query(theCatalog, "field a.b.c"), "4");
}

TEST(PDFBookmarkTest, ItemsLinkAndCount) {
    SoupOf theSoup{"<< /Type /Outlines >>"};
    auto* theRoot = static_cast<PDFOutlines*>(theSoup[1]);
    PDFSoup& theTable = theSoup.soup();
    // The item must be in the table before the next call, or NextFreeID would hand out the same
    // number again.
    const auto make = [&](const char16_t* inTitle) {
        auto* theItem = new PDFBookmark(theTable.NextFreeID(), 0, nullptr, &theTable);
        theItem->SetTitle(inTitle);
        theTable.Add(theItem);
        return theItem;
    };
    PDFBookmark* theFirst = make(u"one");
    theRoot->AppendBookmark(theFirst);
    PDFBookmark* theThird = make(u"three");
    theRoot->AppendBookmark(theThird);
    PDFBookmark* theSecond = make(u"two");
    // The third item is already last, so this insertion has to relink both neighbours: Prev of the
    // third moves from the first item to the second, while Last of the root stays.
    theFirst->InsertAfterMe(theSecond);
    EXPECT_EQ(theRoot->GetRefID("First"), theFirst->GetID());
    EXPECT_EQ(theRoot->GetRefID("Last"), theThird->GetID());
    EXPECT_EQ(theThird->GetRefID("Prev"), theSecond->GetID());
    EXPECT_EQ(theRoot->FindBookmarkByTitle(u"three"), theThird);
    // A child of a closed item (Count -2) makes its Count -3.
    theSecond->SetInt("Count", -2);
    theSecond->AppendChild(make(u"child"));
    EXPECT_EQ(theSecond->GetInt("Count"), -3);
    // Deleting every top-level item empties the root.
    for (PDFBookmark* theItem : {theFirst, theSecond, theThird})
        theItem->Delete();
    EXPECT_EQ(theRoot->GetValue("First"), nullptr);
    EXPECT_EQ(theRoot->GetValue("Last"), nullptr);
}

}  // namespace
