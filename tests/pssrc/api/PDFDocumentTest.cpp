// The PDF document reader through the exported context: page count, boxes and rotation beside
// pdfinfo -box on generated fixtures (make_pdf_fixtures.py) and a few files of qpdf's test suite,
// the header search, passwords and restrictions, pages without contents, and hostile files that must
// fail cleanly.
#include "pssrc/api/QuennPSContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Utilities/Settings/EmbeddedPSResources.h"
#include "pssrc/api/ContextImpl.h"
#include "pssrc/api/PDFDocument.h"
#include "pssrc/base/JobEnvironment.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/pixel/QPSPicType.h"
#include "tests/Operations/ExportTestSupport.h"
#include "tests/pssrc/support/EmbeddedResources.h"
#include "tests/pssrc/support/GrayPages.h"
#include "tests/support/Oracles.h"
#include "tests/support/PDFWriter.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

constexpr char kPdfinfo[] = "/usr/bin/pdfinfo";
constexpr char kQpdf[] = "/usr/bin/qpdf";
constexpr char kGs[] = "/usr/bin/gs";
constexpr char kPsrun[] = MV_BINARY_DIR "/psrun";
const fs::path kCorpus = MV_SOURCE_DIR "/tests/pssrc/api/pdf";
const fs::path kEncrypted = MV_SOURCE_DIR "/tests/pssrc/pdf/encrypted";

// The outcome decides which test takes a fixture: "ok" goes to the comparison with pdfinfo,
// "error" to HostileFilesFailCleanly. Any other word is passed over by both.
struct Fixture {
    std::string name, password, outcome;
};

// The generated fixtures, made once for the whole program.
const fs::path& fixtureFolder() {
    // Both statics are set up on the first call and live until the program ends, so the tests
    // share one folder and the script runs once. The expectation below is outside the lambda, so a
    // failed script is reported in every test that asks for the folder, not just in the first.
    static mvtest::TempDir theFolder;
    static const bool theMade = [] {
        const auto theRun = mvtest::RunProgram(
            exporttest::kPython, {MV_SOURCE_DIR "/tests/pssrc/api/make_pdf_fixtures.py", theFolder.path().string()}, theFolder.path());
        return theRun.exitCode == 0;
    }();
    EXPECT_TRUE(theMade) << "make_pdf_fixtures.py failed";
    return theFolder.path();
}

std::vector<Fixture> fixtures() {
    std::vector<Fixture> theList;
    std::ifstream theManifest(fixtureFolder() / "manifest.txt");
    Fixture theFixture;
    while (theManifest >> theFixture.name >> theFixture.password >> theFixture.outcome) {
        // Fields are read with >>, which cannot yield an empty string, so the manifest writes "-"
        // for no password.
        if (theFixture.password == "-") theFixture.password.clear();
        theList.push_back(theFixture);
    }
    return theList;
}

struct PageFacts {
    int rotation = 0;
    double media[4] = {};
    double crop[4] = {};
};

struct DocumentFacts {
    // Stays -1 until a Pages line has been read, which makes the range checks in pdfinfoFacts
    // reject page lines and expectAgreesWithPdfinfo stop when pdfinfo printed nothing usable.
    int pages = -1;
    std::vector<PageFacts> page;  // from page 1
};

// What pdfinfo -box says of every page.
DocumentFacts pdfinfoFacts(const fs::path& inFile, const std::string& inPassword, const fs::path& inFolder) {
    DocumentFacts theFacts;
    // Without a page range pdfinfo describes just the first page. The end is set far past the
    // fixtures' page counts, and pdfinfo cuts it down to the last page.
    std::vector<std::string> theArguments = {"-box", "-f", "1", "-l", "100000"};
    if (!inPassword.empty()) theArguments.insert(theArguments.end(), {"-upw", inPassword});
    theArguments.push_back(inFile.string());
    const auto theRun = mvtest::RunProgram(kPdfinfo, theArguments, inFolder);
    std::istringstream theLines(theRun.out);
    std::string theLine;
    while (std::getline(theLines, theLine)) {
        int thePage = 0;
        char theKind[16] = {};
        double b[4];
        // The Pages line sizes the vector that the page lines write into, so it has to come before
        // them, as it does in pdfinfo's output. A blank in a sscanf format matches a run of
        // blanks, so the column padding does not matter.
        if (std::sscanf(theLine.c_str(), "Pages: %d", &theFacts.pages) == 1) {
            theFacts.page.resize(theFacts.pages);
        } else if (std::sscanf(theLine.c_str(), "Page %d %15[A-Za-z]: %lf %lf %lf %lf", &thePage, theKind, &b[0], &b[1], &b[2],
                               &b[3]) == 6 &&
                   thePage >= 1 && thePage <= theFacts.pages) {
            // Boxes other than these two are read and dropped.
            double* theBox = std::string(theKind) == "MediaBox" ? theFacts.page[thePage - 1].media
                             : std::string(theKind) == "CropBox" ? theFacts.page[thePage - 1].crop
                                                                  : nullptr;
            if (theBox) std::copy(b, b + 4, theBox);
        }
        int theRotation = 0;
        if (std::sscanf(theLine.c_str(), "Page %d rot: %d", &thePage, &theRotation) == 2 && thePage >= 1 &&
            thePage <= theFacts.pages)
            theFacts.page[thePage - 1].rotation = theRotation;
    }
    return theFacts;
}

// A context over a file, with the built-in resources and the password (owner first, then user).
struct Opened {
    explicit Opened(const fs::path& inFile, const std::string& inPassword = {})
        : context(nullptr, inFile.c_str(), QPS_BC_None, nullptr) {
        addEmbeddedResources(context);
        // A zero from setOwnerPassword means it was not accepted as the owner password, and only
        // then is it tried as the user password. An empty string sets no password at all, so a
        // test cannot use it to pass an empty one explicitly.
        if (!inPassword.empty() && !context.setOwnerPassword(inPassword.c_str())) context.setUserPassword(inPassword.c_str());
        // Read after the password, since what it reports, such as the restrictions, depends on
        // whether the password was accepted.
        context.getFileinfo(&info);
    }
    // hitError gives nonzero while the context is in order and 0 after an error, so the test is
    // the opposite of what the name suggests.
    bool good() { return context.hitError() != 0; }
    QuennPSContext context;
    QPS_Fileinfo info;
};

// Our page count, MediaBox, CropBox (where the page has one) and rotation (mod 360) against pdfinfo's.
void expectAgreesWithPdfinfo(const fs::path& inFile, const std::string& inPassword, const fs::path& inFolder) {
    SCOPED_TRACE(inFile.filename().string());
    const DocumentFacts theTheirs = pdfinfoFacts(inFile, inPassword, inFolder);
    // An ASSERT here leaves only this helper, so the calling loop goes on with the next file. The
    // check also keeps two failed readings from passing as agreement.
    ASSERT_GT(theTheirs.pages, 0) << "pdfinfo read no pages";
    Opened theOurs(inFile, inPassword);
    ASSERT_TRUE(theOurs.good()) << theOurs.context.getErrText();
    EXPECT_EQ(theOurs.info.fileType, QPS_FT_PDF);
    // Must be an ASSERT: the loop below indexes pdfinfo's pages and asks the context for the same
    // numbers.
    ASSERT_EQ(theOurs.info.pageCount, theTheirs.pages);
    for (int p = 1; p <= theTheirs.pages; ++p) {
        SCOPED_TRACE("page " + std::to_string(p));
        const PageFacts& theFacts = theTheirs.page[p - 1];
        QPS_Pageinfo thePage;
        ASSERT_EQ(theOurs.context.getPageinfo(&thePage, p, "MediaBox"), 1) << theOurs.context.getErrText();
        // The context may report a full turn or more, while pdfinfo reduces the angle: 450 here is
        // 90 there.
        EXPECT_EQ(thePage.rotation % 360, theFacts.rotation);
        ASSERT_EQ(thePage.boxPresent, 1);
        // Boxes come back in inches and pdfinfo prints points, hence the 72: a width of 612 points
        // is 8.5 here. The tolerance covers pdfinfo's rounding to two decimals.
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(thePage.box[i] * 72, theFacts.media[i], 0.01) << "MediaBox " << i;
        // The call succeeds with 1 even if the page has no such box, and boxPresent tells the two
        // cases apart. pdfinfo prints a CropBox in either case, falling back to the MediaBox, so
        // the comparison is made only when the page has its own.
        ASSERT_EQ(theOurs.context.getPageinfo(&thePage, p, "CropBox"), 1);
        if (thePage.boxPresent) {
            for (int i = 0; i < 4; ++i) EXPECT_NEAR(thePage.box[i] * 72, theFacts.crop[i], 0.01) << "CropBox " << i;
        }
    }
}

TEST(PDFDocument, GeneratedFixturesAgreeWithPdfinfo) {
    MV_REQUIRE_ORACLES(kPdfinfo, kQpdf);
    for (const Fixture& theFixture : fixtures()) {
        if (theFixture.outcome == "ok") expectAgreesWithPdfinfo(fixtureFolder() / theFixture.name, theFixture.password, fixtureFolder());
    }
}

TEST(PDFDocument, CorpusFilesAgreeWithPdfinfo) {
    MV_REQUIRE_ORACLES(kPdfinfo);
    // Only a working folder for the pdfinfo runs; the corpus itself is read in place.
    mvtest::TempDir theFolder;
    for (const auto& theFile : fs::directory_iterator(kCorpus)) {
        // The one file of the set with a user password.
        const std::string thePassword = theFile.path().filename() == "aes-256-view.pdf" ? "view" : "";
        if (theFile.path().extension() == ".pdf") expectAgreesWithPdfinfo(theFile.path(), thePassword, theFolder.path());
    }
}

TEST(PDFDocument, PinsRotationVersionAndThePageWithoutContents) {
    MV_REQUIRE_ORACLES(kQpdf);
    Opened theDoc(fixtureFolder() / "pages.pdf");
    ASSERT_TRUE(theDoc.good()) << theDoc.context.getErrText();
    EXPECT_EQ(theDoc.info.pdfVersion, 14);
    EXPECT_EQ(theDoc.info.restrictions, 0);
    QPS_Pageinfo thePage;
    // -90 inherited from the middle node; 450 is kept as it stands.
    const std::map<int, int> kRotations = {{1, 270}, {2, 450}, {3, 0}, {4, 180}, {5, 0}};
    // Negative angles are brought up by a turn, -90 + 360 = 270, but larger ones are not brought
    // down. expectAgreesWithPdfinfo takes the remainder for this reason and so cannot pin the raw
    // values; this table does.
    for (const auto& [theNumber, theRotation] : kRotations) {
        ASSERT_EQ(theDoc.context.getPageinfo(&thePage, theNumber, "MediaBox"), 1);
        EXPECT_EQ(thePage.rotation, theRotation) << "page " << theNumber;
        EXPECT_EQ(thePage.transparency, 0);
    }
    // Page numbers run from 1 to 5 in this file, and a number outside that range yields 0.
    EXPECT_EQ(theDoc.context.getPageinfo(&thePage, 6, "MediaBox"), 0);
    EXPECT_EQ(theDoc.context.getPageinfo(&thePage, 0, "MediaBox"), 0);
    // Page 3 has no Contents: no page is emitted, and the document goes on.
    EXPECT_EQ(theDoc.context.getPage(3), QPS_Ok) << theDoc.context.getErrText();
    // Asking for a page past the last one is the normal end of a job, not a failure: the status is
    // QPS_JobDone, and the context is still good afterwards, even after the two refused
    // getPageinfo calls.
    EXPECT_EQ(theDoc.context.getPage(6), QPS_JobDone);
    EXPECT_TRUE(theDoc.good());
}

TEST(PDFDocument, FindsTheHeaderInTheFirstBytes) {
    struct Case {
        size_t junk;
        int64_t found;
    };
    // A leading percent sign, junk before the header, and the last place the header is looked for.
    for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{100, 100}, Case{1995, 1995}, Case{1996, -1}}) {
        // With one byte of junk the data starts "%%PDF-", so the search must take up again at the
        // second percent sign instead of giving up after the first mismatch. The expected result
        // is the offset of the header, equal to the junk's length. At 1995 the five bytes of
        // "%PDF-" end exactly at 2000; one byte further on, the result is -1.
        std::string theBytes(c.junk, c.junk == 1 ? '%' : 'x');
        theBytes += "%PDF-1.3\n";
        EXPECT_EQ(PDFDocument::findHeader(reinterpret_cast<const uint8_t*>(theBytes.data()), theBytes.size()), c.found)
            << c.junk;
    }
    // The same search seen through a whole open: the page count shows that the objects are still
    // found when the header is not at the start.
    Opened theDoc(fixtureFolder() / "junk-header.pdf");
    ASSERT_TRUE(theDoc.good()) << theDoc.context.getErrText();
    EXPECT_EQ(theDoc.info.fileType, QPS_FT_PDF);
    EXPECT_EQ(theDoc.info.pageCount, 5);
}

TEST(PDFDocument, PasswordsOpenPagesAndClearRestrictions) {
    struct Case {
        const char* file;
        const char* password;  // null: none given
        int restrictions;      // after the password
        const char* pageError; // null: the page renders
    };
    // A wrong password leaves the same state as none: restrictions 3 and a page that fails. A
    // restricted file that opens without a password still renders, with 1 or 2 reported, and the
    // owner password brings the value to 0. "owner " with its trailing blank must fail, which
    // shows that passwords are not trimmed.
    const Case kCases[] = {
        {"rc4-40.pdf", nullptr, 3, "PDF password is incorrect."},
        {"rc4-40.pdf", "wrong", 3, "PDF password is incorrect."},
        {"rc4-40.pdf", "user", 0, nullptr},
        {"rc4-40.pdf", "owner", 0, nullptr},
        {"rc4-40-noprint.pdf", nullptr, 1, nullptr},
        {"rc4-40-noprint.pdf", "owner", 0, nullptr},
        {"rc4-128-nocopy.pdf", nullptr, 2, nullptr},
        {"rc4-128.pdf", "user", 0, nullptr},
        {"aes-128.pdf", "user", 0, nullptr},
        {"aes-128.pdf", "wrong", 3, "PDF password is incorrect."},
        {"aes-128-clearmeta.pdf", nullptr, 0, nullptr},
        {"aes-256.pdf", nullptr, 3, "PDF password is incorrect."},
        {"aes-256.pdf", "owner ", 3, "PDF password is incorrect."},
        {"aes-256.pdf", "user", 0, nullptr},
        {"aes-256.pdf", "owner", 0, nullptr},
        {"aes-256-r5.pdf", "user", 0, nullptr},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.file) + " " + (c.password ? c.password : "(none)"));
        Opened theDoc(kEncrypted / c.file, c.password ? c.password : "");
        // Even with a wrong password the context is good here, since these documents can be opened
        // and the refusal comes with the page. Files whose page tree is itself encrypted behave
        // otherwise; see the next test.
        ASSERT_TRUE(theDoc.good()) << theDoc.context.getErrText();
        theDoc.context.getFileinfo(&theDoc.info);
        EXPECT_EQ(theDoc.info.restrictions, c.restrictions);
        const int theStatus = theDoc.context.getPage(1);
        if (c.pageError) {
            EXPECT_EQ(theStatus, QPS_Fail);
            EXPECT_STREQ(theDoc.context.getErrText(), c.pageError);
        } else {
            EXPECT_NE(theStatus, QPS_Fail) << theDoc.context.getErrText();
        }
    }
}

// AES-256 with the catalog and page tree inside encrypted object streams: without the password the
// document cannot open and says why; the password given afterwards opens it.
TEST(PDFDocument, AnEncryptedPageTreeOpensWithItsPassword) {
    // "owner" is a wrong password for the first file, whose owner password is "owner256", so that
    // row must end like the one without a password.
    const struct {
        fs::path file;
        const char* password;  // empty: none given
        bool opens;
    } kCases[] = {
        {fixtureFolder() / "aes-256-objstm.pdf", "", false},
        {fixtureFolder() / "aes-256-objstm.pdf", "owner", false},
        {fixtureFolder() / "aes-256-objstm.pdf", "owner256", true},
        {fixtureFolder() / "aes-256-objstm.pdf", "userobjstm", true},
        {kCorpus / "aes-256-object-streams.pdf", "", true},  // the empty user password
        {kCorpus / "aes-256-object-streams.pdf", "master", true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.file.filename().string() + " " + c.password);
        Opened theDoc(c.file, c.password);
        EXPECT_EQ(theDoc.good(), c.opens) << theDoc.context.getErrText();
        if (!c.opens) {
            EXPECT_STREQ(theDoc.context.getErrText(), "PDF password is incorrect.");
            // Asking for a page of a document that did not open must give a failure status, not
            // QPS_JobDone.
            EXPECT_EQ(theDoc.context.getPage(1), QPS_Fail);
            continue;
        }
        theDoc.context.getFileinfo(&theDoc.info);
        EXPECT_GT(theDoc.info.pageCount, 0);
        EXPECT_NE(theDoc.context.getPage(1), QPS_Fail) << theDoc.context.getErrText();
    }
}

TEST(PDFDocument, HostileFilesFailCleanly) {
    MV_REQUIRE_ORACLES(kQpdf);
    for (const Fixture& theFixture : fixtures()) {
        if (theFixture.outcome != "error") continue;
        SCOPED_TRACE(theFixture.name);
        Opened theDoc(fixtureFolder() / theFixture.name);
        // A broken file may be refused at opening, when the page's box is asked for, or when the
        // page is drawn; any of the three counts. The loop stops at the first failure, so the
        // error text checked below is the one that failure left.
        bool theFailed = !theDoc.good();
        for (int p = 1; !theFailed && p <= theDoc.info.pageCount; ++p) {
            QPS_Pageinfo thePage;
            theFailed = theDoc.context.getPageinfo(&thePage, p, "MediaBox") == 0 || theDoc.context.getPage(p) == QPS_Fail;
        }
        EXPECT_TRUE(theFailed);
        EXPECT_STRNE(theDoc.context.getErrText(), "");
    }
}

// RunLengthDecode data of inCount spaces, then inTail.
std::string runLengthSpaces(size_t inCount, const std::string& inTail) {
    std::string theData;
    // In RunLengthDecode a length byte above 128 repeats the next byte 257 minus that many times,
    // so 0x81 (129) stands for 128 spaces, the longest run.
    for (; inCount >= 128; inCount -= 128) theData += "\x81 ";
    // A run of one cannot be written, as 257 - 1 does not fit a byte, so a remainder of 1 becomes
    // 2 spaces. For 300 spaces the loop writes two runs of 128, and the remaining 44 get the
    // length byte 213.
    if (inCount > 0) theData += std::string(1, static_cast<char>(257 - std::max<size_t>(inCount, 2))) + " ";
    // A length byte from 0 to 127 copies that many bytes plus one, so inTail must hold 1 to 128
    // bytes. The 16 bytes of theSquare give 15. The closing 0x80 marks the end of the data.
    theData += static_cast<char>(inTail.size() - 1);
    return theData + inTail + "\x80";
}

// Pages whose contents, read whole, hold more than the job's memory cap together: each page's streams
// go once it is drawn, so every page draws. Page 1 draws from one stream, page 2 from an array of two,
// page 3 from page 1's stream again, the rest each from its own.
TEST(PDFDocument, PagesWhoseContentsTogetherPassTheCapEachDraw) {
    // The distinct contents come to 56 MiB decoded: 8 for page 1, two halves of 4 for page 2,
    // nothing new for page 3 and 8 for each of the other five. That is over the cap of 40 MiB,
    // while a single page needs only 8. If streams were kept, a later page would run out. Changing
    // either constant or the cap has to keep that relation.
    constexpr int kPages = 8;
    constexpr size_t kContentBytes = size_t(8) << 20;
    PSJobLimits theLimits;
    theLimits.memoryCap = int64_t{40} << 20;
    const std::string theSquare = "\n0 0 72 72 re f\n";
    // The square comes after the spaces, so it is drawn only if the stream is decoded to its end.
    // Each stream takes little room in the file, as 128 spaces shrink to two bytes.
    const auto theStream = [&](size_t inSpaces) {
        return mvtest::PDFStream(runLengthSpaces(inSpaces, theSquare), "/Filter /RunLengthDecode");
    };
    // 1 catalog, 2 pages node, 3..10 pages, 11.. contents.
    std::vector<std::string> theObjects = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
    std::string theKids;
    // The number of the next contents object, 11 at first. It must advance in step with
    // theContents, because those streams are appended after the pages in this same order. Page 1
    // gets 11, page 2 gets 12 and 13, and pages 4 to 8 get 14 to 18.
    int theNext = 3 + kPages;
    std::vector<std::string> theContents;
    for (int p = 0; p < kPages; ++p) {
        std::string theRef;
        if (p == 1) {
            theRef = std::string("[") + std::to_string(theNext) + " 0 R " + std::to_string(theNext + 1) + " 0 R]";
            theContents.push_back(theStream(kContentBytes / 2));
            theContents.push_back(theStream(kContentBytes / 2));
            theNext += 2;
        } else if (p == 2) {
            // Object 11 is page 1's stream. By now it has been used and released, so page 3 shows
            // that a released stream can be read again.
            theRef = std::to_string(3 + kPages) + " 0 R";
        } else {
            theRef = std::to_string(theNext++) + " 0 R";
            theContents.push_back(theStream(kContentBytes));
        }
        theKids += std::to_string(3 + p) + " 0 R ";
        theObjects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 144 144] /Contents " + theRef + " >>");
    }
    theObjects[1] = "<< /Type /Pages /Kids [" + theKids + "] /Count " + std::to_string(kPages) + " >>";
    theObjects.insert(theObjects.end(), theContents.begin(), theContents.end());
    const std::string theFile = mvtest::WritePDF(theObjects);

    // The implementation class is used directly because its constructor takes the limits. theFile
    // is declared earlier and so outlives the context that reads its bytes.
    ContextImpl theContext(nullptr, QPS_BC_None, nullptr, &theLimits);
    // Made from the context's environment, so it is declared after the context and goes before it.
    const JobEnvironment::Scope theJob(theContext.environment());
    GetEmbeddedPSResources(
        [](void* inContext, const QPS_EmbeddedFileMap* inTable, int inCount) {
            static_cast<ContextImpl*>(inContext)->addEmbeddedFiles(inTable, inCount);
            return 1;
        },
        &theContext);
    ASSERT_EQ(theContext.openMemory(reinterpret_cast<const uint8_t*>(theFile.data()), theFile.size(), false), 1);
    QuennPSDevSetup theSetup;  // 2 x 2 inches at 10 dpi
    // Two inches are the 144 points of the MediaBox, and at 10 dpi they make the 20 pixels given
    // below. The three settings have to agree.
    theSetup.box[2] = theSetup.box[3] = 2.0;
    theSetup.xResolution = theSetup.yResolution = 10.0;
    theSetup.width = theSetup.height = 20;
    theContext.setDeviceInfo(theSetup);
    theContext.setDelivery(QPS_PT_Gray, 0, 8);
    for (int p = 1; p <= kPages; ++p) {
        ASSERT_EQ(theContext.getPage(p), QPS_PageDone) << "page " << p << ": " << theContext.errorText();
        // Starts out white, so a call that wrote nothing would fail the check below.
        uint8_t theCorner = 255;
        // The square covers the lower left inch of the page, which is columns 0 to 9 and rows 10
        // to 19 counted from the top. Row 18, column 2 lies well inside it, away from its edges.
        ASSERT_EQ(theContext.getScanLine(18, 2, 2, &theCorner), 1);
        EXPECT_EQ(theCorner, 0) << "page " << p << ": the square after the contents' spaces";
    }
}

// Every page through psrun beside Ghostscript at 72 dpi (gray, anti-aliased; pages sized by their
// MediaBox and turned by their Rotate on both sides).
TEST(PDFDocument, PagesRenderAsGhostscriptDoes) {
    MV_REQUIRE_ORACLES(kGs, kQpdf);
    struct Case {
        fs::path file;
        std::string password;
    };
    const Case kCases[] = {
        {fixtureFolder() / "pages.pdf", ""},       {fixtureFolder() / "objstm.pdf", ""},
        {fixtureFolder() / "hybrid.pdf", ""},      {fixtureFolder() / "broken-offsets.pdf", ""},
        {fixtureFolder() / "rc4-128.pdf", "user128"}, {kCorpus / "11-pages.pdf", ""},
        {fixtureFolder() / "annotations.pdf", ""}, {kCorpus / "rotated.pdf", ""},
        {fixtureFolder() / "appearances.pdf", ""}, {kCorpus / "bad-trailer.pdf", ""},
        {kCorpus / "no-length.pdf", ""},           {fixtureFolder() / "user-unit.pdf", ""},
        {kCorpus / "bad-object-header.pdf", ""},   {kCorpus / "no-space-object-stream.pdf", ""},
        // CropBoxes inside the MediaBox-sized page, strokes centred on them; annotation appearances
        // that paint past their BBox; a form whose BBox edges lie on pixel boundaries.
        {kCorpus / "boxes-flattened.pdf", ""},     {kCorpus / "manual-appearances.pdf", ""},
        {kCorpus / "fx-overlay-64.pdf", ""},
        // AES: revision 4 (metadata clear, or kept clear by its own Crypt filter), revision 6, a page tree
        // inside encrypted object streams, and a revision-6 file of another writer. (Revision 5 is left to
        // the password tests: Ghostscript 10.0 crashes on it.)
        {fixtureFolder() / "aes-128.pdf", "useraes"}, {fixtureFolder() / "aes-128-clearmeta.pdf", ""},
        {fixtureFolder() / "aes-256.pdf", "owner256"}, {fixtureFolder() / "aes-256-objstm.pdf", "userobjstm"},
        {kCorpus / "V4-aes-clearmeta.pdf", ""},   {kCorpus / "metadata-crypt-filter.pdf", ""},
        {kCorpus / "aes-256-view.pdf", "view"},
    };
    mvtest::TempDir theFolder;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.file.filename().string());
        // The stem names the output of both programs in one shared folder, so a new case needs a
        // stem of its own. Otherwise pages left by an earlier case could be taken for its pages.
        const std::string theTag = c.file.stem().string();
        std::vector<std::string> theOurs = {"-r", "72", "-d", "gray", "-o", (theFolder / ("ours-" + theTag)).string()};
        // The two alpha settings turn on Ghostscript's anti-aliasing for text and graphics, and
        // UseFastColor keeps ICC profiles out of the conversion of device colors. Both bring its
        // grays nearer to psrun's. The %d is replaced by the page number, from 1.
        std::vector<std::string> theGs = {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pnggray", "-r72", "-dUseFastColor",
                                          "-dTextAlphaBits=4", "-dGraphicsAlphaBits=4",
                                          "-sOutputFile=" + (theFolder / ("gs-" + theTag + "-%d.png")).string()};
        if (!c.password.empty()) {
            theOurs.insert(theOurs.end(), {"--password", c.password});
            theGs.push_back("-sPDFPassword=" + c.password);
        }
        // The file goes last, since Ghostscript handles its arguments in order and a password
        // after the file would come too late.
        theOurs.push_back(c.file.string());
        theGs.push_back(c.file.string());
        const auto theOurRun = mvtest::RunProgram(kPsrun, theOurs, theFolder.path());
        // Unlike in expectAgreesWithPdfinfo, an ASSERT here ends the whole test, so the remaining
        // files are not compared.
        ASSERT_EQ(theOurRun.exitCode, 0) << theOurRun.err;
        const auto theGsRun = mvtest::RunProgram(kGs, theGs, theFolder.path());
        ASSERT_EQ(theGsRun.exitCode, 0) << theGsRun.err;
        int thePages = 0;
        // The page count is not known beforehand: the loop runs until a numbered image cannot be
        // read. With 11 pages on both sides, page 12 is absent from both, the expectation holds
        // and the loop ends with thePages at 11. If one side has more pages, the expectation fails
        // at the first page the other lacks.
        for (int p = 1;; ++p, ++thePages) {
            pstest::GrayPage theMine, theTheirs;
            const bool theHaveMine = pstest::readGrayPng(theFolder / ("ours-" + theTag + "-" + std::to_string(p) + ".png"), theMine);
            const bool theHaveTheirs = pstest::readGrayPng(theFolder / ("gs-" + theTag + "-" + std::to_string(p) + ".png"), theTheirs);
            EXPECT_EQ(theHaveMine, theHaveTheirs) << "page " << p;
            if (!theHaveMine || !theHaveTheirs) break;
            // The images are compared pixel by pixel, so their sizes must match first.
            ASSERT_EQ(theMine.width, theTheirs.width) << "page " << p;
            ASSERT_EQ(theMine.height, theTheirs.height) << "page " << p;
            // Two rasterizers do not smooth edges alike, so equality is not asked for. With the
            // usual peak of 255, 30 dB is a root mean square difference of about 8 gray levels.
            EXPECT_GE(pstest::grayPsnr(theMine, theTheirs), 30.0) << "page " << p;
        }
        // Guards against a pass with nothing compared, as when neither program's first page could
        // be read.
        EXPECT_GT(thePages, 0);
    }
}

}  // namespace
