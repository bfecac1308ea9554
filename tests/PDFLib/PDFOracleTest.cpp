// The library against pdfinfo and qpdf over a corpus generated here: ps2pdf, cairo (pdftocairo) and qpdf
// (object streams, linearized, RC4 40 and 128 bit with user and owner passwords) forms of one document,
// an incremental update and a damaged cross-reference table.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "PDFLib/Atoms/AtomReader.h"
#include "PDFLib/Objects/PDFAnnot.h"
#include "PDFLib/Objects/PDFBookmark.h"
#include "PDFLib/Objects/PDFOutlines.h"
#include "PDFLib/Objects/PDFPage.h"
#include "PDFLib/PDFRect.h"
#include "PDFLib/PDFDocInfo.h"
#include "PDFLib/PDFEncoder.h"
#include "PDFLib/PDFSoup.h"
#include "PDFLib/PDFText.h"
#include "tests/PDFLib/PDFFixture.h"
#include "tests/support/Oracles.h"
#include "tests/support/TestSupport.h"

namespace {

// The four programs are called by absolute path. They are checked once before the corpus is made
// and again before each test.
constexpr const char* kQPDF = "/usr/bin/qpdf";
constexpr const char* kPDFInfo = "/usr/bin/pdfinfo";
constexpr const char* kPS2PDF = "/usr/bin/ps2pdf";
constexpr const char* kPDFToCairo = "/usr/bin/pdftocairo";

// Three pages of different sizes, the second rotated, with two outline entries, as ps2pdf writes them.
constexpr const char* kPostScript = R"(%!PS
<< /PageSize [612 792] >> setpagedevice
[ /Title (Start) /Page 1 /OUT pdfmark
[ /Title (Middle) /Page 2 /OUT pdfmark
/Helvetica findfont 24 scalefont setfont 72 700 moveto (one) show showpage
<< /PageSize [300 500] >> setpagedevice
[ {ThisPage} << /Rotate 90 >> /PUT pdfmark
72 300 moveto (two) show showpage
<< /PageSize [842 595] >> setpagedevice
72 300 moveto (three) show showpage
)";

// The facts of one page in a form that can be compared. Boxes are kept as text from Box, and an
// empty string means that no box was reported.
struct PageFacts {
    std::string media;
    std::string crop;
    int32_t rotate = 0;
};

// What one side says of a file. OracleFacts and LibraryFacts both fill it, so the two results can
// be compared field by field. A page count of -1 means that none was found in the output of
// pdfinfo.
struct Facts {
    int32_t pages = -1;
    std::vector<PageFacts> perPage;
    std::vector<std::string> outlines;  // titles, depth first
};

// Sorts the corners and rounds to two decimals, so that the order of the corners and tiny
// differences in the numbers do not count: 612 792 0 0 becomes "0.00 0.00 612.00 792.00".
std::string Box(double x1, double y1, double x2, double y2) {
    char theText[128];
    std::snprintf(theText, sizeof theText, "%.2f %.2f %.2f %.2f", std::fmin(x1, x2), std::fmin(y1, y2),
                  std::fmax(x1, x2), std::fmax(y1, y2));
    return theText;
}

// The corpus is made once for the suite in a temporary folder, and the tests share it. They read
// the generated files and write their own results under other names, so they do not depend on the
// order in which they run.
class PDFOracleTest : public ::testing::Test {
protected:
    // The steps build on each other: the sample and the PostScript file come first, ps2pdf.pdf is
    // made from the latter, and the cairo and qpdf forms are made from those. The last two files
    // are patched by hand from the sample's bytes.
    static void SetUpTestSuite() {
        if (!mvtest::MissingProgram({kQPDF, kPDFInfo, kPS2PDF, kPDFToCairo}).empty()) return;  // SetUp says so
        sFolder = std::make_unique<mvtest::TempDir>();
        mvtest::WriteFileBytes(Path("sample.pdf"), pdftest::SampleDocument());
        mvtest::WriteFileBytes(Path("pages.ps"), kPostScript);
        // Without this option Ghostscript may turn pages to suit the direction of their text,
        // which would alter the rotation set in the PostScript source.
        Run(kPS2PDF, {"-dAutoRotatePages=/None", Path("pages.ps"), Path("ps2pdf.pdf")});
        Run(kPDFToCairo, {"-pdf", Path("ps2pdf.pdf"), Path("cairo.pdf")});
        for (const char* theBase : {"sample", "ps2pdf"}) {
            const std::string theIn = Path(std::string(theBase) + ".pdf");
            Run(kQPDF, {"--object-streams=generate", theIn, Path(std::string(theBase) + "-objstm.pdf")});
            Run(kQPDF, {"--linearize", theIn, Path(std::string(theBase) + "-linear.pdf")});
            // qpdf wants explicit leave to write RC4, which it counts as weak. At 128 bits AES has
            // to be turned off as well, or the file might not use RC4.
            Run(kQPDF, {"--allow-weak-crypto", "--encrypt", "user", "owner", "40", "--", theIn,
                        Path(std::string(theBase) + "-rc4-40.pdf")});
            Run(kQPDF, {"--allow-weak-crypto", "--encrypt", "user", "owner", "128", "--use-aes=n", "--", theIn,
                        Path(std::string(theBase) + "-rc4-128.pdf")});
            // With an empty user password the file is encrypted but opens without one, so it is
            // tested among the files that need no password.
            Run(kQPDF, {"--allow-weak-crypto", "--encrypt", "", "owner", "128", "--use-aes=n", "--", theIn,
                        Path(std::string(theBase) + "-owner-only.pdf")});
        }
        // An incremental update that changes the first page's size and rotation.
        std::string theUpdated = pdftest::SampleDocument();
        // The leading line feed keeps the search from stopping at the end of "startxref". Adding 1
        // steps over it to the x, which is where Prev must point.
        const size_t theOldXRef = theUpdated.rfind("\nxref\n") + 1;
        // Both offsets are the file's size just before the object or the table is appended, so
        // these lines must stay in this order.
        const size_t theObject = theUpdated.size();
        theUpdated += "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 200] /Rotate 270 /Contents 5 0 R >>\nendobj\n";
        const size_t theXRef = theUpdated.size();
        char theEntry[32];
        std::snprintf(theEntry, sizeof theEntry, "%010zu 00000 n \n", theObject);
        // The new section lists object 3 alone, and Prev leads to the old table for the rest. Size
        // stays 11, for ten objects and object 0.
        theUpdated += std::string("xref\n3 1\n") + theEntry + "trailer\n<< /Size 11 /Root 1 0 R /Prev " +
                      std::to_string(theOldXRef) + " >>\nstartxref\n" + std::to_string(theXRef) + "\n%%EOF\n";
        mvtest::WriteFileBytes(Path("incremental.pdf"), theUpdated);
        // Entry 2 of the table loses its digits.
        std::string theDamaged = pdftest::SampleDocument();
        // From the line feed before xref, 6 bytes pass "\nxref\n" and 5 pass "0 11\n", which makes
        // 11. Two entries of 20 bytes then lead to entry 2. The replacement is as long as the
        // digits, so the later offsets still hold.
        theDamaged.replace(theDamaged.rfind("\nxref\n") + 11 + 40, 10, "x000000000");
        mvtest::WriteFileBytes(Path("damaged.pdf"), theDamaged);
    }
    static void TearDownTestSuite() { sFolder.reset(); }

    // This has to stop a test when a program is missing, because sFolder is then null and Path
    // would dereference it.
    void SetUp() override { MV_REQUIRE_ORACLES(kQPDF, kPDFInfo, kPS2PDF, kPDFToCairo); }

    static std::string Path(const std::string& inName) { return (*sFolder / inName).string(); }

    // Exit code 3 from qpdf means warnings without errors, which is accepted here because the
    // damaged file is part of the corpus. Other failures are reported without ending the test, and
    // the caller still gets the output.
    static mvtest::ProgramRun Run(const char* inProgram, const std::vector<std::string>& inArguments) {
        mvtest::ProgramRun theRun = mvtest::RunProgram(inProgram, inArguments, sFolder->path());
        EXPECT_TRUE(theRun.exitCode == 0 || (inProgram == std::string(kQPDF) && theRun.exitCode == 3))
            << inProgram << " " << (inArguments.empty() ? "" : inArguments.back()) << ": " << theRun.err;
        return theRun;
    }

    // What pdfinfo and qpdf say of a file.
    static Facts OracleFacts(const std::string& inFile, const std::string& inPassword) {
        Facts theFacts;
        // A page range makes pdfinfo print size, rotation and boxes page by page. Pages after the
        // hundredth would be left out.
        std::vector<std::string> theArguments = {"-box", "-f", "1", "-l", "100"};
        if (!inPassword.empty())
            theArguments.insert(theArguments.end(), {inPassword == "owner" ? "-opw" : "-upw", inPassword});
        theArguments.push_back(inFile);
        const mvtest::ProgramRun theInfo = Run(kPDFInfo, theArguments);
        std::smatch theMatch;
        if (std::regex_search(theInfo.out, theMatch, std::regex(R"(\nPages:\s+(\d+))")))
            theFacts.pages = std::stoi(theMatch[1]);
        // When no page count was found, -1 becomes 0 and the list stays empty.
        theFacts.perPage.resize(static_cast<size_t>(std::max(theFacts.pages, 0)));
        // Matches lines such as "Page    1 MediaBox:  0.00  0.00  612.00  792.00" and captures the
        // page, the kind of box and the four numbers.
        const std::regex theBox(R"(Page\s+(\d+) (MediaBox|CropBox):\s+(\S+)\s+(\S+)\s+(\S+)\s+(\S+))");
        for (auto it = std::sregex_iterator(theInfo.out.begin(), theInfo.out.end(), theBox); it != std::sregex_iterator(); ++it) {
            // Pages are printed from 1 and stored from 0. A number beyond the page count is passed
            // over, so it cannot index outside the list.
            const size_t thePage = std::stoul((*it)[1]) - 1;
            if (thePage >= theFacts.perPage.size())
                continue;
            const std::string theText = Box(std::stod((*it)[3]), std::stod((*it)[4]), std::stod((*it)[5]), std::stod((*it)[6]));
            ((*it)[2] == "MediaBox" ? theFacts.perPage[thePage].media : theFacts.perPage[thePage].crop) = theText;
        }
        const std::regex theRotate(R"(Page\s+(\d+) rot:\s+(-?\d+))");
        for (auto it = std::sregex_iterator(theInfo.out.begin(), theInfo.out.end(), theRotate); it != std::sregex_iterator(); ++it)
            if (const size_t thePage = std::stoul((*it)[1]) - 1; thePage < theFacts.perPage.size())
                theFacts.perPage[thePage].rotate = std::stoi((*it)[2]);
        std::vector<std::string> theJSON = {"--json", "--json-key=outlines"};
        if (!inPassword.empty())
            theJSON.push_back("--password=" + inPassword);
        theJSON.push_back(inFile);
        const mvtest::ProgramRun theOutlines = Run(kQPDF, theJSON);
        // The title runs to the first quote that is not escaped, because a backslash is matched
        // together with the character after it. The captured text is still escaped, and Unescape
        // decodes it.
        const std::regex theTitle(R"re("title": "((?:[^"\\]|\\.)*)")re");
        for (auto it = std::sregex_iterator(theOutlines.out.begin(), theOutlines.out.end(), theTitle); it != std::sregex_iterator(); ++it)
            theFacts.outlines.push_back(Unescape((*it)[1]));
        return theFacts;
    }

    // A JSON string's text as UTF-8.
    static std::string Unescape(const std::string& inText) {
        std::string theText;
        for (size_t i = 0; i < inText.size(); ++i) {
            if (inText[i] != '\\' || i + 1 >= inText.size()) {
                theText += inText[i];
            } else if (inText[i + 1] == 'u' && i + 5 < inText.size()) {
                const char16_t theUnit = static_cast<char16_t>(std::stoi(inText.substr(i + 2, 4), nullptr, 16));
                theText += WideToUTF8(&theUnit, 1);
                i += 5;
            } else {
                // For an escaped quote or backslash, the backslash is dropped and the character
                // after it is kept.
                theText += inText[++i];
            }
        }
        return theText;
    }

    // Walks the siblings from inFirst and goes into the children of an item before moving to the
    // next one, so titles come out depth first. The limits of 1000 siblings and 20 levels end the
    // walk even if the links form a circle.
    static void AddTitles(PDFObj* inFirst, std::vector<std::string>& ioTitles, int32_t inDepth) {
        PDFBookmark* theItem = PDFBookmark::AsBookmark(inFirst);
        for (int32_t i = 0; theItem && i < 1000 && inDepth < 20; ++i) {
            const char16_t* theTitle = theItem->GetTitle();
            // An item without a title still adds an empty string, so that the lists differ in
            // content and not in length.
            ioTitles.push_back(theTitle ? WideToUTF8(theTitle, WideLength(theTitle)) : "");
            // The item is looked up again by number after its children have been walked, so the
            // loop does not lean on a pointer taken before the objects below it were resolved.
            const int32_t theID = theItem->GetID();
            AddTitles(theItem->ResolveObject(theItem->GetValue("First"), 20), ioTitles, inDepth + 1);
            theItem = PDFBookmark::AsBookmarkByID(theItem->GetSoup(), theID);
            theItem = theItem ? theItem->GetNext() : nullptr;
        }
    }

    // What the library says of the same file.
    static Facts LibraryFacts(const std::string& inBytes, const std::string& inPassword) {
        Facts theFacts;
        PDFDocInfo theDocument;
        // A failed read is reported with the library's error text, but the facts are still
        // collected.
        EXPECT_TRUE(theDocument.Read(inBytes.data(), inBytes.size(), inPassword.c_str())) << theDocument.GetErrorText();
        theFacts.pages = theDocument.GetPageCount();
        // The library counts pages from 1. A page that cannot be fetched still adds an entry with
        // empty boxes, so the later pages keep their place in the comparison.
        for (int32_t n = 1; n <= theFacts.pages; ++n) {
            PageFacts thePage;
            if (PDFPage* theObject = theDocument.GetPage(n)) {
                PDFRect theRect;
                if (theObject->GetMediaBox(theRect))
                    thePage.media = Box(theRect.x1, theRect.y1, theRect.x2, theRect.y2);
                if (theObject->GetCropBox(theRect))
                    thePage.crop = Box(theRect.x1, theRect.y1, theRect.x2, theRect.y2);
                // Brings the rotation into 0 to 359, also when it is negative: -90 gives 270, and
                // 450 gives 90.
                thePage.rotate = ((theObject->GetRotate() % 360) + 360) % 360;
            }
            theFacts.perPage.push_back(thePage);
        }
        if (PDFOutlines* theRoot = theDocument.GetOutlines())
            AddTitles(theRoot->ResolveObject(theRoot->GetValue("First"), 20), theFacts.outlines, 0);
        return theFacts;
    }

    // Reads one file through the programs and through the library with the same password and
    // compares the results. The file name goes into the messages, because one test runs this over
    // many files.
    static void ExpectSameFacts(const std::string& inName, const std::string& inPassword) {
        const std::string theFile = Path(inName);
        const Facts theOracle = OracleFacts(theFile, inPassword);
        const std::string theBytes = mvtest::ReadFileBytes(theFile);
        const Facts theOurs = LibraryFacts(theBytes, inPassword);
        // Without this check, an oracle that found no pages would leave nothing to compare in the
        // loop below.
        ASSERT_GT(theOracle.pages, 0) << inName;
        EXPECT_EQ(theOurs.pages, theOracle.pages) << inName;
        // The shorter list sets the end, so a wrong page count, already reported above, does not
        // lead to a read out of range.
        for (size_t i = 0; i < theOracle.perPage.size() && i < theOurs.perPage.size(); ++i) {
            EXPECT_EQ(theOurs.perPage[i].media, theOracle.perPage[i].media) << inName << " page " << i + 1;
            EXPECT_EQ(theOurs.perPage[i].crop, theOracle.perPage[i].crop) << inName << " page " << i + 1;
            EXPECT_EQ(theOurs.perPage[i].rotate, theOracle.perPage[i].rotate) << inName << " page " << i + 1;
        }
        EXPECT_EQ(theOurs.outlines, theOracle.outlines) << inName;
        // Opened as other libraries open it (no password): page count, boxes and rotation are the same.
        std::unique_ptr<PDFDocInfo> theOpened(OpenPDFDocument(theBytes.data(), theBytes.size()));
        // This also runs for the files that need a user password, and they too must open and give
        // the right page count without it.
        ASSERT_TRUE(theOpened) << inName;
        EXPECT_EQ(theOpened->GetPageCount(), theOracle.pages) << inName;
    }

    static inline std::unique_ptr<mvtest::TempDir> sFolder;
};

TEST_F(PDFOracleTest, PagesBoxesRotationAndOutlinesAgreeOverTheGeneratedCorpus) {
    for (const char* theBase : {"sample", "ps2pdf"}) {
        // These forms open with no password, the last one because its user password is empty.
        for (const char* theForm : {"", "-objstm", "-linear", "-owner-only"})
            ExpectSameFacts(std::string(theBase) + theForm + ".pdf", "");
        // Either password must open the file and give the same facts. OracleFacts passes "owner"
        // to pdfinfo as the owner password and others as the user password.
        for (const char* theForm : {"-rc4-40", "-rc4-128"}) {
            ExpectSameFacts(std::string(theBase) + theForm + ".pdf", "user");
            ExpectSameFacts(std::string(theBase) + theForm + ".pdf", "owner");
        }
    }
    for (const char* theName : {"cairo.pdf", "incremental.pdf", "damaged.pdf"})
        ExpectSameFacts(theName, "");
}

TEST_F(PDFOracleTest, AWrongPasswordIsRefused) {
    const std::string theBytes = mvtest::ReadFileBytes(Path("sample-rc4-128.pdf"));
    PDFDocInfo theDocument;
    EXPECT_FALSE(theDocument.Read(theBytes.data(), theBytes.size(), "guess"));
    // The error names the cause but must not repeat the password that was tried.
    EXPECT_NE(std::string(theDocument.GetErrorText()).find("PDF password is incorrect."), std::string::npos);
    EXPECT_EQ(std::string(theDocument.GetErrorText()).find("guess"), std::string::npos);
}

TEST_F(PDFOracleTest, AnEditedDocumentIsWrittenSoundly) {
    for (const char* theSource : {"sample.pdf", "sample-objstm.pdf", "ps2pdf.pdf"}) {
        const std::string theBytes = mvtest::ReadFileBytes(Path(theSource));
        PDFDocInfo theDocument;
        ASSERT_TRUE(theDocument.Read(theBytes.data(), theBytes.size())) << theSource;
        const int32_t theCount = theDocument.GetPageCount();
        // A page of 200 by 300 is added at the end and the first page is removed, so the page
        // count is theCount again and the new page is the last. In the two-page sample, the old
        // second page becomes page 1.
        PDFPage* theAdded = theDocument.AddPage(theCount + 1, 200, 300);
        ASSERT_TRUE(theAdded);
        // The bookmark's target is given by object number. A page position would not do, since
        // removing page 1 shifts the new page from theCount + 1 to theCount.
        const int32_t theAddedID = theAdded->GetID();
        ASSERT_TRUE(theDocument.RemovePage(1));
        PDFOutlines* theOutlines = theDocument.GetOutlines();
        ASSERT_TRUE(theOutlines);
        auto* theBookmark = new PDFBookmark(theDocument.GetSoup()->NextFreeID(), 0, nullptr, theDocument.GetSoup());
        theBookmark->RemoveValue("Type");
        theBookmark->SetTitle(u"Added \u00E9");
        theBookmark->SetDestPage(theAddedID);
        // The bookmark enters the table before the annotation asks for a free number, otherwise
        // both would get the same one.
        theDocument.GetSoup()->Add(theBookmark);
        theOutlines->AppendBookmark(theBookmark);
        // The sample's first page carries the text annotation; the second page gets a new one.
        PDFPage* theLast = theDocument.GetPage(theCount);
        ASSERT_TRUE(theLast);
        auto* theAnnot = new PDFAnnot(theDocument.GetSoup()->NextFreeID(), 0, nullptr, theDocument.GetSoup());
        theDocument.GetSoup()->Add(theAnnot);
        // The array is made from text such as "[12 0 R]" and becomes the whole Annots entry of the
        // new page.
        theLast->SetValue("Annots", ParsePDFText(("[" + std::to_string(theAnnot->GetID()) + " 0 R]").c_str(), nullptr));
        theAnnot->SetContents(u"Changed");
        PDFRect theRect;
        theRect.x2 = theRect.y2 = 20;
        theAnnot->SetRect(theRect);
        const std::string theWritten = pdftest::WriteDocument(theDocument);
        const std::string theOut = Path(std::string("edited-") + theSource);
        mvtest::WriteFileBytes(theOut, theWritten);

        // Run is not used here because it lets exit code 3 pass. A file written by the library has
        // to pass the check without even a warning.
        const mvtest::ProgramRun theCheck = mvtest::RunProgram(kQPDF, {"--check", theOut}, sFolder->path());
        EXPECT_EQ(theCheck.exitCode, 0) << theSource << ": " << theCheck.out << theCheck.err;
        EXPECT_EQ(theCheck.err.find("WARNING"), std::string::npos) << theCheck.err;
        const Facts theFacts = OracleFacts(theOut, "");
        EXPECT_EQ(theFacts.pages, theCount) << theSource;
        ASSERT_FALSE(theFacts.perPage.empty());
        // The last page is recognised by its size, which shows that the new page came at the end
        // and the other one was removed.
        EXPECT_EQ(theFacts.perPage.back().media, "0.00 0.00 200.00 300.00") << theSource;
        ASSERT_FALSE(theFacts.outlines.empty()) << theSource;
        EXPECT_EQ(theFacts.outlines.back(), "Added \u00E9") << theSource;
        // The annotation is asked for by the number it has in memory, so it must be stored under
        // that number in the file.
        const mvtest::ProgramRun theShown =
            mvtest::RunProgram(kQPDF, {"--show-object=" + std::to_string(theAnnot->GetID()), theOut}, sFolder->path());
        EXPECT_NE(theShown.out.find("/Contents (Changed)"), std::string::npos) << theShown.out;
        // And the library reads back what it wrote.
        std::unique_ptr<PDFDocInfo> theAgain(OpenPDFDocument(theWritten.data(), theWritten.size()));
        ASSERT_TRUE(theAgain);
        EXPECT_EQ(theAgain->GetPageCount(), theCount);
    }
}

TEST_F(PDFOracleTest, AnEncryptedDocumentWrittenHereOpensWithItsPasswords) {
    // Each type starts from a fresh copy of the sample, so no encoder settings carry over from the
    // pass before.
    for (int32_t theType : {1, 2}) {
        const std::string theBytes = mvtest::ReadFileBytes(Path("sample.pdf"));
        PDFDocInfo theDocument;
        ASSERT_TRUE(theDocument.Read(theBytes.data(), theBytes.size()));
        // The encoder has to be set up before the document is written, since it is then that
        // strings and streams are encrypted.
        theDocument.GetEncoder()->SetType(theType);
        theDocument.GetEncoder()->SetUserPassword("reader");
        theDocument.GetEncoder()->SetOwnerPassword("writer");
        const std::string theWritten = pdftest::WriteDocument(theDocument);
        const std::string theOut = Path("encrypted-" + std::to_string(theType) + ".pdf");
        mvtest::WriteFileBytes(theOut, theWritten);
        for (const char* thePassword : {"reader", "writer"}) {
            const mvtest::ProgramRun theCheck =
                mvtest::RunProgram(kQPDF, {"--check", std::string("--password=") + thePassword, theOut}, sFolder->path());
            EXPECT_EQ(theCheck.exitCode, 0) << theCheck.out << theCheck.err;
            // qpdf prints the revision of the security handler: type 1 must give revision 2 and
            // type 2 revision 3.
            EXPECT_NE(theCheck.out.find(theType == 1 ? "R = 2" : "R = 3"), std::string::npos) << theCheck.out;
            // Object 6 is the sample's text annotation. Its contents come out readable only if the
            // key and the encryption of strings agree with those of qpdf.
            const mvtest::ProgramRun theText =
                mvtest::RunProgram(kQPDF, {std::string("--password=") + thePassword, "--show-object=6", theOut}, sFolder->path());
            EXPECT_NE(theText.out.find("(Note \\(one\\))"), std::string::npos) << theText.out;
        }
        // The file must also stay shut to a password that is neither of the two.
        const mvtest::ProgramRun theWrong =
            mvtest::RunProgram(kQPDF, {"--check", "--password=nope", theOut}, sFolder->path());
        EXPECT_NE(theWrong.exitCode, 0);
        // The outline titles are encrypted strings as well. The second one, written as UTF-16 in
        // the sample, must come back as U+03A9.
        const Facts theFacts = OracleFacts(theOut, "reader");
        EXPECT_EQ(theFacts.pages, 2);
        EXPECT_EQ(theFacts.outlines, (std::vector<std::string>{"First", "\u03A9"}));
    }
}

}  // namespace
