/*
 * Checks how PDF data is parsed, repaired and refused, using small documents built in memory. The
 * tests work at two levels: ReaderError runs the reader by itself and gives its error text, while
 * Open goes through OpenPDFDocument, which can also rebuild a damaged file by scanning it.
 * BuildPDF numbers its objects from 1 in list order and writes a matching cross-reference table; a
 * test then edits or extends those bytes. Edits in front of the table must keep the file's length,
 * or the recorded offsets no longer fit.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "PDFLib/Atoms/DictAtom.h"
#include "PDFLib/Objects/PDFPage.h"
#include "PDFLib/Objects/PDFPages.h"
#include "PDFLib/PDFEncoder.h"
#include "PDFLib/PDFRect.h"
#include "PDFLib/PDFDocInfo.h"
#include "PDFLib/PDFReader.h"
#include "PDFLib/PDFSoup.h"
#include "PDFLib/PDFStream.h"
#include "tests/PDFLib/PDFFixture.h"

namespace {

using pdftest::BuildPDF;

// Parses with the reader alone (no rebuilding); answers the error text or "".
std::string ReaderError(const std::string& inFile, PDFReader& ioReader) {
    // The stream reads inFile's bytes in place, so the reader must not be asked for objects once
    // that string is gone. Several callers pass a temporary and afterwards use just the returned
    // text.
    auto* theStream = new PDFMemStream;
    theStream->SetData(inFile.data(), static_cast<int64_t>(inFile.size()));
    const char* theError = ioReader.Parse(theStream, "");
    return theError ? theError : "";
}

// A document with the bytes it reads in place, which must outlive it.
struct Opened {
    // Held by pointer so that the characters keep their address when an Opened is moved; a short
    // string stores them inside itself and would take them along. Declared before document because
    // members are destroyed in reverse order, so the document goes first.
    std::unique_ptr<std::string> bytes;
    std::unique_ptr<PDFDocInfo> document;
    explicit operator bool() const { return document != nullptr; }
    PDFDocInfo* operator->() const { return document.get(); }
};

// Copies inFile, so a temporary may be passed. When the data is refused the result tests false and
// outError, if given, holds the reason.
Opened Open(const std::string& inFile, std::string* outError = nullptr) {
    Opened theOpened{std::make_unique<std::string>(inFile), nullptr};
    theOpened.document.reset(OpenPDFDocument(theOpened.bytes->data(), theOpened.bytes->size(), outError));
    return theOpened;
}

// These three refer to each other by number, so they must be passed to BuildPDF first and in this
// order: catalog 1, page tree 2, page 3.
const std::string kCatalog = "<< /Type /Catalog /Pages 2 0 R >>";
const std::string kPages = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
const std::string kPage = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] >>";

TEST(PDFReaderTest, StructuralErrorsQuoteWhereTheyWereFound) {
    PDFReader theFirst;
    // The 301 spaces push the end marker further from the end than the reader looks for it. rfind
    // with position 0 can match at the very start alone, so this is a starts-with check that
    // leaves the rest of the message open.
    EXPECT_EQ(ReaderError(BuildPDF({kCatalog, kPages, kPage}) + std::string(301, ' '), theFirst).rfind(
                  "Unable to find EOF at end of PDF.", 0), 0u);
    std::string theNineDigits = BuildPDF({kCatalog, kPages, kPage});
    // The table's two heading lines take 9 bytes and each entry takes 20, so this skips entry 0
    // and lands on the offset of object 1.
    const size_t theEntry = theNineDigits.find("xref\n0 4\n") + 9 + 20;
    ASSERT_EQ(theNineDigits.substr(theEntry, 10), "0000000015");
    // Nine digits and a space fill the same ten bytes, so everything behind the entry stays where
    // it was and the digit count is the one thing wrong.
    theNineDigits.replace(theEntry, 10, "000000015 ");
    PDFReader theSecond;
    const std::string theError = ReaderError(theNineDigits, theSecond);
    EXPECT_EQ(theError.rfind("Length of offset in xref table is incorrect. Error at \"", 0), 0u) << theError;
    // The caret in the quoted text stands right after the ninth digit, where the tenth was
    // expected.
    EXPECT_NE(theError.find("000000015^"), std::string::npos) << theError;
}

TEST(PDFReaderTest, HeaderDigitGivesTheVersion) {
    // A character that is no digit does not fail the parse; the version then reads as 4.
    for (const auto& [theHeader, theVersion] : {std::pair{'7', 7}, std::pair{'x', 4}}) {
        std::string theFile = BuildPDF({kCatalog, kPages, kPage});
        // Index 7 is the minor version digit, the last character of a header such as "%PDF-1.4".
        theFile[7] = theHeader;
        PDFReader theReader;
        EXPECT_EQ(ReaderError(theFile, theReader), "");
        EXPECT_EQ(theReader.GetVersion(), theVersion);
    }
}

TEST(PDFReaderTest, IncrementalUpdatesReadTheNewestObjectAndTrailer) {
    std::string theFile = BuildPDF({kCatalog, kPages, kPage});
    const size_t theFirstXRef = theFile.find("xref\n0 4");
    const size_t theOffset = theFile.size();
    // A second object 3, appended behind the first file's end marker. The old one stays in the
    // file, so only the order in which the tables are read decides which of the two counts.
    theFile += "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 50 60] /Rotate 180 >>\nendobj\n";
    const size_t theXRef = theFile.size();
    char theLine[64];
    // Ten digits, a space, five digits, a space, the letter n, a space and a line feed make the 20
    // bytes an entry must have.
    std::snprintf(theLine, sizeof theLine, "%010zu 00000 n \n", theOffset);
    // The new table lists object 3 alone. Objects 1 and 2 are reached through Prev, which holds
    // the offset of the first table.
    theFile += "xref\n3 1\n" + std::string(theLine) + "trailer\n<< /Size 4 /Root 1 0 R /Prev " +
               std::to_string(theFirstXRef) + " /Info 9 0 R >>\nstartxref\n" + std::to_string(theXRef) + "\n%%EOF\n";
    auto theDocument = Open(theFile);
    ASSERT_TRUE(theDocument);
    PDFPage* thePage = theDocument->GetPage(1);
    ASSERT_TRUE(thePage);
    EXPECT_EQ(thePage->GetRotate(), 180);
    PDFRect theBox;
    ASSERT_TRUE(thePage->GetMediaBox(theBox));
    // The old page would give 200 here.
    EXPECT_EQ(theBox.x2, 50);
    // Looks just for the entry in the newest trailer; the file has no object 9 behind it.
    EXPECT_NE(theDocument->GetSoup()->GetTrailer()->GetValue("Info"), nullptr);
}

TEST(PDFReaderTest, APrevChainThatLoopsEnds) {
    std::string theFile = BuildPDF({kCatalog, kPages, kPage});
    const size_t theXRef = theFile.find("xref\n0 4");
    const size_t theTrailer = theFile.find("/Root 1 0 R");
    // The trailer now names its own table as the previous one, so a reader that follows Prev
    // without remembering where it has been would go round for ever. The insertion lies behind the
    // table, so theXRef and the object offsets stay right.
    theFile.insert(theTrailer, "/Prev " + std::to_string(theXRef) + " ");
    const size_t theStart = theFile.rfind("startxref\n") + 10;
    theFile.replace(theStart, theFile.find('\n', theStart) - theStart, std::to_string(theXRef));
    PDFReader theReader;
    EXPECT_EQ(ReaderError(theFile, theReader), "");
    auto theDocument = Open(theFile);  // the document rebuilds such a file by scanning it
    ASSERT_TRUE(theDocument);
    EXPECT_EQ(theDocument->GetPageCount(), 1);
}

// Writes bytes as a PDF hexadecimal string, two digits per byte: 0A FF becomes "<0AFF>". This way
// binary key values can stand in the dictionary text without escaping.
std::string Hex(const uint8_t* inBytes, size_t inLength) {
    std::string theText = "<";
    for (size_t i = 0; i < inLength; ++i) {
        char theDigits[3];
        std::snprintf(theDigits, sizeof theDigits, "%02X", inBytes[i]);
        theText += theDigits;
    }
    return theText + ">";
}

TEST(PDFReaderTest, TwoEncryptionDictionariesAreRefused) {
    PDFEncoder theWriter;
    theWriter.SetType(1);
    theWriter.SetOwnerPassword("owner");
    theWriter.Setup();
    // The P, O and U values read below come from the encoder after this call, so the type and the
    // owner password have to be set before it.
    theWriter.MakeValues();
    const std::string theEncrypt = "<< /Filter /Standard /V 1 /R 2 /Length 40 /P " + std::to_string(theWriter.GetP()) +
                                   " /O " + Hex(theWriter.GetO(), 32) + " /U " + Hex(theWriter.GetU(), 32) + " >>";
    // Objects 4 and 5 hold the same dictionary text. The updates below therefore differ in the
    // reference alone, which shows that the reader compares object numbers and not contents.
    const std::string theFile = BuildPDF({kCatalog, kPages, kPage, theEncrypt, theEncrypt}, "/Encrypt 4 0 R");
    PDFReader theSingle;
    EXPECT_EQ(ReaderError(theFile, theSingle), "");
    // An update that repeats the Encrypt entry is sound; one that names another dictionary is not.
    const auto update = [&](const char* inEncrypt) {
        // The table has six entries, the free entry 0 and objects 1 to 5. The appended update has
        // an empty section "0 0", so it changes nothing but the trailer, and it starts at the old
        // file size, which is what its startxref gives.
        const size_t theXRef = theFile.find("xref\n0 6");
        return theFile + "xref\n0 0\ntrailer\n<< /Size 6 /Root 1 0 R /Encrypt " + inEncrypt + " /Prev " +
               std::to_string(theXRef) + " >>\nstartxref\n" + std::to_string(theFile.size()) + "\n%%EOF\n";
    };
    PDFReader theRepeated;
    EXPECT_EQ(ReaderError(update("4 0 R"), theRepeated), "");
    PDFReader theReader;
    const std::string theError = ReaderError(update("5 0 R"), theReader);
    EXPECT_EQ(theError.rfind("PDF contains more than one encryption dictionary.", 0), 0u) << theError;
    PDFReader theIgnoring;
    // Has to be set before the file is parsed, since the clash of dictionaries is reported during
    // Parse.
    theIgnoring.IgnoreEncryption();
    EXPECT_EQ(ReaderError(update("5 0 R"), theIgnoring), "");
}

TEST(PDFReaderTest, ObjectsReadLazilyTurnIntoTheirClasses) {
    const std::string theFile = BuildPDF({kCatalog, kPages, kPage, "<< /Type /page >>",
                                          "<< /Type /Page /Length 1 >>\nstream\nx\nendstream", "<< /Subtype /Squiggly >>"});
    auto theDocument = Open(theFile);
    ASSERT_TRUE(theDocument);
    PDFSoup* theSoup = theDocument->GetSoup();
    EXPECT_EQ(theSoup->Get(3)->GetTypeTag(), PDFTag("page"));
    // Type names are matched with their case: "/page" does not make a page.
    EXPECT_EQ(theSoup->Get(4)->GetTypeTag(), PDFTag("plac"));
    // Having stream data outweighs the dictionary's Type, which says Page here.
    EXPECT_EQ(theSoup->Get(5)->GetTypeTag(), PDFTag("strm"));
    // A Subtype is enough for an annotation; this dictionary has no Type.
    EXPECT_EQ(theSoup->Get(6)->GetTypeTag(), PDFTag("anno"));
    EXPECT_EQ(theSoup->Get(6)->GetVersion(), 4);
    EXPECT_EQ(theSoup->Get(6)->Describe(), "Item 6 Type 'anno'");
}

TEST(PDFReaderTest, AnOffsetPointingAtAnotherObjectReadsAsNull) {
    std::string theFile = BuildPDF({kCatalog, kPages, kPage, "(four)", "(five)"});
    const size_t theTable = theFile.find("xref\n0 6");
    size_t theLine = theTable + 9 + 20 * 4;  // "xref\n0 6\n", then entries 0..3
    const std::string theFourOffset = theFile.substr(theLine, 10);
    // Entry 5 now holds the offset of object 4. The number found there is 4 and not 5, so object 5
    // reads as null, while object 4 is still found through its own entry. A rebuild by scanning
    // would have found "(five)", so the table was used as it stands.
    theFile.replace(theLine + 20, 10, theFourOffset);
    auto theDocument = Open(theFile);
    ASSERT_TRUE(theDocument);
    EXPECT_EQ(theDocument->GetSoup()->Get(5)->GetAtom()->GetType(), kNullAtom);
    EXPECT_EQ(theDocument->GetSoup()->Get(4)->GetAtom()->GetType(), kStringAtom);
}

TEST(PDFReaderTest, AStreamWhoseLengthNamesItselfStillReads) {
    // Object 4 gives its own number as its length, so finding the length asks for the object that
    // is just being read. The reader has to break that circle and still recognise a stream.
    const std::string theFile = BuildPDF({kCatalog, kPages, kPage, "<< /Length 4 0 R >>\nstream\nabc\nendstream"});
    auto theDocument = Open(theFile);
    ASSERT_TRUE(theDocument);
    EXPECT_EQ(theDocument->GetSoup()->Get(4)->GetTypeTag(), PDFTag("strm"));
}

TEST(PDFDocumentTest, JunkAroundThePDFIsTrimmedAndNoted) {
    const std::string thePDF = BuildPDF({kCatalog, kPages, kPage});
    // Puts text in front of the header and behind the end marker, as when a PDF is cut out of a
    // mail. The offsets in the table count from the PDF header, so they fit only after the leading
    // text is dropped.
    const std::string theMail = "From: someone\r\n\r\n" + thePDF + "\r\n--boundary--\r\nmore trailing text\r\n";
    auto theDocument = Open(theMail);
    ASSERT_TRUE(theDocument);
    EXPECT_TRUE(theDocument->HadJunk());
    EXPECT_EQ(theDocument->GetSourceLength(), thePDF.size() + 1);  // "%%EOF", its line feed and one more byte
    EXPECT_EQ(theDocument->GetPageCount(), 1);
    std::string theCRLF = thePDF;
    // A marker followed by both a carriage return and a line feed ends one byte later than thePDF
    // does. That is still a proper ending and must not count as junk.
    theCRLF.replace(theCRLF.size() - 1, 1, "\r\n");
    auto theClean = Open(theCRLF);
    ASSERT_TRUE(theClean);
    EXPECT_FALSE(theClean->HadJunk());
}

TEST(PDFDocumentTest, DataThatIsNoPDFIsRefusedWithAReason) {
    // Each case gets past the checks before its own: the second has 105 bytes and an end marker
    // but no header, the third has length and header but no marker. The first lacks a marker too,
    // yet the length is what gets reported.
    const struct {
        std::string data;
        const char* reason;
    } kCases[] = {{"%PDF-1.4", "The data is too short to be a PDF document."},
                  {std::string(100, 'x') + "%%EOF", "The data holds no PDF header."},
                  {"%PDF-1.4\n" + std::string(100, 'x'), "The data holds no end-of-file marker."}};
    for (const auto& theCase : kCases) {
        std::string theError;
        EXPECT_FALSE(Open(theCase.data, &theError));
        EXPECT_EQ(theError, theCase.reason);
    }
    std::string theError;
    // Header and end marker are there, so the simple checks pass, but there is no table, and a
    // scan finds no catalog to rebuild from. Some reason must be given; its wording is left open.
    EXPECT_FALSE(Open("%PDF-1.4\n1 0 obj\n(nothing here)\nendobj\n%%EOF\n", &theError));
    EXPECT_FALSE(theError.empty());
}

TEST(PDFDocumentTest, ACatalogWithoutPagesHasNoPages) {
    auto theDocument = Open(BuildPDF({"<< /Type /Catalog >>", "(filler)"}));
    ASSERT_TRUE(theDocument);
    EXPECT_EQ(theDocument->GetPageCount(), 0);
    // Page numbers start at 1, so this asks for the first page.
    EXPECT_EQ(theDocument->GetPage(1), nullptr);
}

TEST(PDFDocumentTest, HostilePageTreesEndQuickly) {
    // Kids that lead back to the node itself, and a tree whose every node names the same child twice
    // with a Count that never lets the search skip it.
    auto theCycle = Open(BuildPDF({kCatalog, "<< /Type /Pages /Kids [2 0 R 3 0 R] /Count 5 >>", kPage}));
    ASSERT_TRUE(theCycle);
    // Count promises five pages, but once the loop back to object 2 is left out, object 3 is the
    // only page there is.
    EXPECT_EQ(theCycle->GetPage(2), nullptr);
    EXPECT_EQ(theCycle->GetPages()->GetPageIndex(3), 0);

    std::vector<std::string> theObjects = {kCatalog};
    // Round 0 makes object 2 with child 3, round 59 makes object 61 with child 62, the empty node
    // added after the loop. Sixty levels of two kids give 2^60 paths to that node, so a search
    // that follows each path would not finish.
    for (int i = 0; i < 60; ++i) {
        const std::string theChild = std::to_string(i + 3) + " 0 R";
        theObjects.push_back("<< /Type /Pages /Kids [" + theChild + " " + theChild + "] /Count 2000000000 >>");
    }
    theObjects.push_back("<< /Type /Pages /Kids [] /Count 0 >>");
    auto theBomb = Open(BuildPDF(theObjects));
    ASSERT_TRUE(theBomb);
    // The clock starts after opening, so the limit covers just the two searches.
    const auto theStart = std::chrono::steady_clock::now();
    EXPECT_EQ(theBomb->GetPage(7), nullptr);
    EXPECT_EQ(theBomb->GetPages()->GetPageIndex(5), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - theStart, std::chrono::seconds(20));
}

TEST(PDFDocumentTest, APageWithoutBoxesInheritsThemAndRotationIsKeptAsStored) {
    auto theDocument = Open(BuildPDF({kCatalog, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 612 792] /Rotate -90 >>",
                                      "<< /Type /Page /Parent 2 0 R >>"}));
    ASSERT_TRUE(theDocument);
    PDFPage* thePage = theDocument->GetPage(1);
    ASSERT_TRUE(thePage);
    PDFRect theBox;
    ASSERT_TRUE(thePage->GetMediaBox(theBox));
    EXPECT_EQ(theBox.GetText(), "0 0 612 792");
    // The value comes from the parent node and is not turned into the equivalent 270.
    EXPECT_EQ(thePage->GetRotate(), -90);
    // Neither the page nor its parent has a CropBox, so the inherited media box is the answer.
    ASSERT_TRUE(thePage->GetCropBox(theBox));
    EXPECT_EQ(theBox.GetText(), "0 0 612 792");
}

TEST(PDFDocumentTest, ADamagedCrossReferenceTableIsRebuiltByScanning) {
    std::string theFile = BuildPDF({kCatalog, kPages, kPage});
    const size_t theTable = theFile.find("xref\n0 4");
    // Spoils the first digit of object 1's offset and keeps the entry's ten bytes. The reader by
    // itself must report this; Open must recover by finding the objects in the file.
    theFile.replace(theTable + 9 + 20, 10, "x000000000");
    PDFReader theReader;
    EXPECT_NE(ReaderError(theFile, theReader), "");
    auto theDocument = Open(theFile);
    ASSERT_TRUE(theDocument);
    EXPECT_EQ(theDocument->GetPageCount(), 1);
}

}  // namespace
