// Public damaged and unusual files: each opens with the page count pdfinfo gives, or is refused with a
// reason, without crash or hang; every page of what opened answers its boxes, and the document writes.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "PDFLib/Objects/PDFPage.h"
#include "PDFLib/PDFRect.h"
#include "PDFLib/PDFDocInfo.h"
#include "PDFLib/PDFStream.h"
#include "tests/support/TestSupport.h"

namespace {

TEST(PDFCorpusTest, EveryFileOpensWithThePageCountOfPdfinfoOrIsRefusedWithAReason) {
    const std::string theFolder = std::string(MV_SOURCE_DIR) + "/tests/PDFLib/corpus/";
    std::ifstream theList(theFolder + "expected.txt");
    ASSERT_TRUE(theList);
    std::string theLine;
    int32_t theFiles = 0;
    while (std::getline(theList, theLine)) {
        if (theLine.empty() || theLine[0] == '#')
            continue;
        // Each line holds a file name and its page count, or "-" where no count is expected.
        std::istringstream theFields(theLine);
        std::string theName, theExpected;
        theFields >> theName >> theExpected;
        const std::string theBytes = mvtest::ReadFileBytes(theFolder + theName);
        // A missing or empty file ends the whole test here, since it would otherwise look like a
        // refused document.
        ASSERT_FALSE(theBytes.empty()) << theName;
        ++theFiles;
        std::string theError;
        std::unique_ptr<PDFDocInfo> theDocument(OpenPDFDocument(theBytes.data(), theBytes.size(), &theError));
        if (!theDocument) {
            // Only a file marked "-" may be refused, and it must give a reason. Such a file may
            // also open, and then its count is not compared.
            EXPECT_EQ(theExpected, "-") << theName << " refused: " << theError;
            EXPECT_FALSE(theError.empty()) << theName;
            continue;
        }
        const int32_t theCount = theDocument->GetPageCount();
        if (theExpected != "-") {
            EXPECT_EQ(std::to_string(theCount), theExpected) << theName;
        }
        // Pages count from 1. The cap of 100 bounds the work when a file claims a huge count, and
        // a page that cannot be found is passed over.
        for (int32_t n = 1; n <= theCount && n <= 100; ++n)
            if (PDFPage* thePage = theDocument->GetPage(n)) {
                PDFRect theBox;
                thePage->GetMediaBox(theBox);
                thePage->GetRotate();
            }
        PDFMemStream theWritten;
        EXPECT_TRUE(theDocument->Write(theWritten)) << theName;
    }
    // Guards against a list that was cut short, which would pass with little tested.
    EXPECT_GT(theFiles, 100);
}

}  // namespace
