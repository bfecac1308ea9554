// Hostile PostScript and PDF documents through the exported context, as a host runs them: each ends
// within its deadline in the error it must give (or draws, where the sound answer is a page), the
// process's resident memory grows by no more than the job's cap allows, nothing outside the job's
// folder is read, written or removed, and the next document on the same thread draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "Utilities/Settings/EmbeddedPSResources.h"
#include "pssrc/api/ContextImpl.h"
#include "pssrc/base/JobEnvironment.h"
#include "pssrc/core/PSContext.h"
#include "tests/pssrc/font/Type1TestSupport.h"
#include "tests/support/Oracles.h"
#include "tests/support/PDFWriter.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

constexpr char kPython[] = "/usr/bin/python3";
constexpr int64_t kMemoryCap = int64_t{64} << 20;
// ASan keeps freed blocks in quarantine (256 MB), so the resident size a job leaves behind may pass
// its cap by that much; a job that escaped the cap grows far beyond.
constexpr int64_t kResidentSlack = int64_t{320} << 20;

// The process's peak resident size since the last reset, in bytes.
int64_t peakResident() {
    std::ifstream theStatus("/proc/self/status");
    std::string theLine;
    while (std::getline(theStatus, theLine)) {
        if (theLine.starts_with("VmHWM:")) return std::stoll(theLine.substr(6)) * 1024;
    }
    return 0;
}

void resetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }

// The job's folder (its search root) and a folder outside it that hostile jobs aim at.
struct Folders {
    mvtest::TempDir job, outside;
    fs::path secret() const { return outside.path() / "secret.ps"; }
    fs::path marker() const { return outside.path() / "marker.txt"; }
};

struct Outcome {
    std::string error;  // empty: every page drew
    int pages = 0;      // pages completed
    std::array<uint8_t, 3> centre{};  // the last page's centre pixel
    std::chrono::milliseconds took{0};
    int64_t residentGrowth = 0;
};

void addResources(ContextImpl& ioContext) {
    GetEmbeddedPSResources(
        [](void* inContext, const QPS_EmbeddedFileMap* inTable, int inCount) {
            static_cast<ContextImpl*>(inContext)->addEmbeddedFiles(inTable, inCount);
            return 1;
        },
        &ioContext);
}

// Opens the document, reads its information and runs up to three pages, each call with its own time.
// With inStopAfter, the host's thread asks the context to stop from then on, as a host's own deadline
// does. inEmbeddedFirst: the built-in resource files come before the folder's, as the drawing route has them.
Outcome runDocument(const std::string& inBytes, const fs::path& inFolder, std::chrono::milliseconds inTimeLimit,
                    std::chrono::milliseconds inStopAfter = {}, bool inEmbeddedFirst = false) {
    Outcome theOutcome;
    resetPeakResident();
    const int64_t theBefore = peakResident();
    const auto theStart = std::chrono::steady_clock::now();
    {
        PSJobLimits theLimits;
        theLimits.memoryCap = kMemoryCap;
        theLimits.timeLimit = inTimeLimit;
        ContextImpl theContext(inFolder.c_str(), QPS_BC_None, nullptr, &theLimits);
        std::atomic<bool> theDone{false};
        std::thread theHost;
        if (inStopAfter.count() > 0) {
            theHost = std::thread([&] {
                for (auto theAt = theStart + inStopAfter; !theDone.load(); theAt += std::chrono::milliseconds(5)) {
                    std::this_thread::sleep_until(theAt);
                    if (std::chrono::steady_clock::now() >= theStart + inStopAfter) theContext.stopProcessing();
                }
            });
        }
        struct JoinHost {
            std::atomic<bool>& done;
            std::thread& host;
            ~JoinHost() {
                done = true;
                if (host.joinable()) host.join();
            }
        } theJoin{theDone, theHost};
        // As the exported context does for each call: the job's account pays for paths and rasters.
        const JobEnvironment::Scope theJob(theContext.environment());
        addResources(theContext);
        theContext.setEmbeddedFirst(inEmbeddedFirst);
        const auto* theData = reinterpret_cast<const uint8_t*>(inBytes.data());
        if (theContext.openMemory(theData, inBytes.size(), false)) {
            QuennPSDevSetup theSetup;  // letter at 10 dpi
            theSetup.box[2] = 8.5;
            theSetup.box[3] = 11.0;
            theSetup.xResolution = theSetup.yResolution = 10.0;
            theSetup.width = 85;
            theSetup.height = 110;
            theContext.setDeviceInfo(theSetup);
            theContext.setDelivery(QPS_PT_RGB, 0, 8);
            QPS_Fileinfo theInfo;
            theContext.getFileinfo(theInfo);
            const bool thePDF = theInfo.fileType == QPS_FT_PDF;
            for (int thePage = 1; thePage <= 3 && !theContext.failed(); ++thePage) {
                if (thePDF && thePage > theInfo.pageCount) break;
                QPS_Pageinfo thePageInfo;
                if (thePDF && !theContext.getPageinfo(thePageInfo, thePage, "MediaBox")) break;
                const int theResult = theContext.getPage(thePDF ? thePage : 0);
                if (theResult != QPS_PageDone) break;
                ++theOutcome.pages;
                theContext.getScanLine(55, 42, 42, theOutcome.centre.data());
            }
        }
        if (theContext.failed()) theOutcome.error = theContext.errorText();
    }
    theOutcome.took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - theStart);
    theOutcome.residentGrowth = peakResident() - theBefore;
    return theOutcome;
}

std::string postScript(const std::string& inBody) { return "%!PS-Adobe-3.0\n" + inBody + "\nshowpage\n"; }

// One page of 612 x 792 with the content and the resources; further objects from number 5.
std::string onePage(const std::string& inContent, const std::string& inResources = "<< >>",
                    const std::vector<std::string>& inMore = {}, const std::string& inContentEntries = "") {
    std::vector<std::string> theObjects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 612 792] >>",
        "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources " + inResources + " >>",
        mvtest::PDFStream(inContent, inContentEntries),
    };
    theObjects.insert(theObjects.end(), inMore.begin(), inMore.end());
    return mvtest::WritePDF(theObjects);
}

// The page's content in a stream whose dictionary lies about its Length.
std::string lyingLength(const std::string& inLength) {
    return mvtest::WritePDF({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 612 792] >>",
                             "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>",
                             "<< /Length " + inLength + " >>\nstream\n1 0 0 rg 0 0 612 792 re f\nendstream"});
}

// A page tree whose second level names the root again, and a root that claims 2147483647 pages.
std::string pagesCycle() {
    return mvtest::WritePDF({"<< /Type /Catalog /Pages 2 0 R >>",
                             "<< /Type /Pages /Kids [3 0 R] /Count 2 /MediaBox [0 0 100 100] >>",
                             "<< /Type /Pages /Parent 2 0 R /Kids [2 0 R 3 0 R] /Count 2 >>"});
}

std::string countMax() {
    return mvtest::WritePDF({"<< /Type /Catalog /Pages 2 0 R >>",
                             "<< /Type /Pages /Kids [3 0 R] /Count 2147483647 /MediaBox [0 0 612 792] >>",
                             "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>", mvtest::PDFStream("1 0 0 rg 0 0 612 792 re f")});
}

// A newest table whose Prev names itself.
std::string xrefLoop() {
    const std::string theFile = onePage("1 0 0 rg 0 0 612 792 re f");
    const std::string theAt = std::to_string(theFile.size());
    return theFile + "xref\n0 1\n0000000000 65535 f \ntrailer\n<< /Size 5 /Root 1 0 R /Prev " + theAt + " >>\nstartxref\n" + theAt +
           "\n%%EOF\n";
}

// The page's content is object 6, kept in object stream 5, which its cross-reference stream (object
// 7) also lists as a member of itself.
std::string objectStreamRecursion() {
    mvtest::PDFWriter theFile("%PDF-1.5\n");
    theFile.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 612 792] >>")
        .object(3, "<< /Type /Page /Parent 2 0 R /Contents 6 0 R >>")
        .object(4, "<< >>");
    const std::string theIndex = "6 0 ";
    theFile.object(5, mvtest::PDFStream(theIndex + "null", "/Type /ObjStm /N 1 /First " + std::to_string(theIndex.size())));
    // Entries (W [1 4 2]) for objects 0 .. 7: type 2 entries put 5 inside itself and 6 inside 5.
    auto theEntry = [](int inType, uint32_t inField2, int inField3) {
        std::string e(1, char(inType));
        for (int s = 24; s >= 0; s -= 8) e += char((inField2 >> s) & 0xFF);
        return e + char(inField3 >> 8) + char(inField3 & 0xFF);
    };
    std::string theRows = theEntry(0, 0, 65535);
    for (int n = 1; n <= 4; ++n) theRows += theEntry(1, uint32_t(theFile.offsetOf(n)), 0);
    theRows += theEntry(2, 5, 0) + theEntry(2, 5, 0);
    const size_t theAt = theFile.bytes().size();
    theRows += theEntry(1, uint32_t(theAt), 0);
    theFile.object(7, mvtest::PDFStream(theRows, "/Type /XRef /W [1 4 2] /Size 8 /Root 1 0 R"));
    theFile.raw("startxref\n" + std::to_string(theAt) + "\n%%EOF\n");
    return theFile.bytes();
}

// A page whose cross-reference stream has entries of no bytes (W [0 0 0]).
std::string emptyXRefEntries() {
    mvtest::PDFWriter theFile("%PDF-1.5\n");
    theFile.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 612 792] >>")
        .object(3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>")
        .object(4, mvtest::PDFStream("1 0 0 rg 0 0 612 792 re f"));
    const size_t theAt = theFile.bytes().size();
    theFile.object(5, mvtest::PDFStream("", "/Type /XRef /W [0 0 0] /Size 6 /Root 1 0 R"));
    theFile.raw("startxref\n" + std::to_string(theAt) + "\n%%EOF\n");
    return theFile.bytes();
}

// Forms drawing forms: a chain inDepth deep, or a form that draws itself.
std::string nestedForms(int inDepth, bool inSelf) {
    std::vector<std::string> theMore;  // objects 5 ...
    for (int n = 0; n < inDepth; ++n) {
        const int theNext = inSelf ? 5 : 5 + n + 1;
        const std::string theContent = n + 1 == inDepth && !inSelf ? "1 0 0 rg 0 0 612 792 re f" : "/X Do";
        theMore.push_back(mvtest::PDFStream(theContent, "/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /XObject << /X " +
                                                            std::to_string(theNext) + " 0 R >> >>"));
    }
    return onePage("/X Do", "<< /XObject << /X 5 0 R >> >>", theMore);
}

// Forms drawing forms inFanOut times each, inDepth deep (inFanOut to the power inDepth fills), in the
// first stream of the page's contents; the second paints the page.
std::string formTree(int inFanOut, int inDepth) {
    std::vector<std::string> theObjects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 612 792] >>",
        "<< /Type /Page /Parent 2 0 R /Contents [4 0 R 5 0 R] /Resources << /XObject << /X 6 0 R >> >> >>",
        mvtest::PDFStream("/X Do"),
        mvtest::PDFStream("1 0 0 rg 0 0 612 792 re f"),
    };
    std::string theDraws;
    for (int i = 0; i < inFanOut; ++i) theDraws += "/X Do ";
    for (int n = 0; n < inDepth; ++n) {
        theObjects.push_back(mvtest::PDFStream(n + 1 == inDepth ? "0 0 1 1 re f" : theDraws,
                                               "/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /XObject << /X " +
                                                   std::to_string(6 + n + 1) + " 0 R >> >>"));
    }
    return mvtest::WritePDF(theObjects);
}

// A tiling pattern whose cell paints with the pattern itself.
std::string patternSelf() {
    return onePage("/Pattern cs /P scn 0 0 612 792 re f", "<< /Pattern << /P 5 0 R >> >>",
                   {mvtest::PDFStream("/Pattern cs /P scn 0 0 10 10 re f",
                                      "/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 20 20] /XStep 20 "
                                      "/YStep 20 /Resources << /Pattern << /P 5 0 R >> >>")});
}

// A Type 0 font whose descendant is itself, and a Type 3 font whose glyph shows itself.
std::string compositeCycle() {
    return onePage("BT /F 12 Tf 100 100 Td <0041> Tj ET", "<< /Font << /F 5 0 R >> >>",
                   {"<< /Type /Font /Subtype /Type0 /BaseFont /Cyclic /Encoding /Identity-H /DescendantFonts [5 0 R] >>"});
}

std::string type3Self() {
    return onePage("BT /F 12 Tf 100 100 Td (a) Tj ET", "<< /Font << /F 5 0 R >> >>",
                   {"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] /CharProcs << /a 6 0 R >> "
                    "/Encoding << /Differences [97 /a] >> /FirstChar 97 /LastChar 97 /Widths [1000] /Resources << /Font << /F 5 0 R >> >> >>",
                    mvtest::PDFStream("1000 0 d0 BT /F 1 Tf (a) Tj ET")});
}

// A Type 3 font whose glyph changes the font of, shows in and ends the text object showing it, and
// whose other glyph leaves a text object of its own open.
std::string type3EndsItsText() {
    return onePage("BT /F 12 Tf 100 100 Td (aab) Tj 10 0 Td (ba) Tj ET", "<< /Font << /F 5 0 R >> >>",
                   {"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
                    "/CharProcs << /a 6 0 R /b 7 0 R >> /Encoding << /Differences [97 /a /b] >> /FirstChar 97 /LastChar 98 "
                    "/Widths [1000 1000] /Resources << /Font << /F 5 0 R >> >> >>",
                    mvtest::PDFStream("1000 0 d0 /F 1 Tf (b) Tj ET ET"), mvtest::PDFStream("1000 0 d0 2 0 0 2 5 5 Tm BT /F 9 Tf")});
}

// A Type 3 font of two glyphs shown as (ab): a, whose content is inGlyph, and b, a square that
// covers the page's centre.
std::string type3Pair(const std::string& inGlyph, const std::string& inShow) {
    const std::string theSquare = "1000 0 d0 -100000 -100000 200000 200000 re f";
    return onePage(inShow, "<< /Font << /F 5 0 R >> >>",
                   {"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
                    "/CharProcs << /a 6 0 R /b 7 0 R >> /Encoding << /Differences [97 /a /b] >> /FirstChar 97 /LastChar 98 "
                    "/Widths [1000 1000] >>",
                    mvtest::PDFStream("1000 0 d0 " + inGlyph), mvtest::PDFStream(theSquare)});
}

// A painted page whose trailer's /ID holds two strings of a million bytes, literal and hexadecimal.
std::string hugeID() {
    mvtest::PDFWriter theFile;
    theFile.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 612 792] >>")
        .object(3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>")
        .object(4, mvtest::PDFStream("1 0 0 rg 0 0 612 792 re f"));
    const std::string theLiteral = "(" + std::string(999'999, 'a') + "(b\\)c)" + ")";
    theFile.table(5, "<< /Size 5 /Root 1 0 R /ID [" + theLiteral + " <" + std::string(2'000'000, 'F') + ">] >>");
    return theFile.bytes();
}

// An embedded Type 1 program whose glyphs a, b and d are broken (a pop with nothing to pop, a
// division by 0, a flex of two points) and whose c is a square over the page's centre: three pages
// each show (abdc) in red.
std::string brokenGlyphs() {
    const std::pair<const char*, const char*> kGlyphs[] = {
        {".notdef", "0 1000 hsbw endchar"},
        {"a", "0 1000 hsbw pop endchar"},
        {"b", "0 1000 hsbw 1 0 div 0 rmoveto 10 0 rlineto closepath endchar"},
        {"d", "0 1000 hsbw 0 1 callothersubr 10 0 rmoveto 2 1 callothersubr 10 0 rmoveto 2 1 callothersubr 50 0 0 3 0 "
              "callothersubr pop pop setcurrentpoint endchar"},
        {"c", "0 1000 hsbw -50000 -50000 rmoveto 100000 0 rlineto 0 100000 rlineto -100000 0 rlineto closepath endchar"},
    };
    std::string thePrivate = "dup /Private 8 dict dup begin /RD { string currentfile exch readstring pop } executeonly def "
                             "/ND { noaccess def } executeonly def /NP { noaccess put } executeonly def /MinFeature { 16 16 } def "
                             "/password 5839 def /Subrs 0 array ND 2 index /CharStrings 5 dict dup begin\n";
    for (const auto& [theName, theText] : kGlyphs) {
        const std::string theBytes = t1test::encrypt(t1test::assemble(theText), 4);
        thePrivate += std::string("/") + theName + " " + std::to_string(theBytes.size()) + " RD " + theBytes + " ND\n";
    }
    thePrivate += "end end readonly put noaccess put dup /FontName get exch definefont pop mark currentfile closefile\n";
    // eexec: the key 55665 over four leading bytes and the text.
    std::string theEncrypted;
    uint16_t theKey = 55665;
    for (const char theChar : std::string(4, '\0') + thePrivate) {
        const auto theByte = static_cast<uint8_t>(static_cast<uint8_t>(theChar) ^ (theKey >> 8));
        theKey = static_cast<uint16_t>((theByte + theKey) * 52845 + 22719);
        theEncrypted += static_cast<char>(theByte);
    }
    const std::string theClear = "%!PS-AdobeFont-1.0: Broken 001\n11 dict begin /FontName /Broken def /FontType 1 def /PaintType 0 def "
                                 "/FontMatrix [0.001 0 0 0.001 0 0] readonly def /FontBBox { 0 0 1000 1000 } readonly def "
                                 "/Encoding 256 array 0 1 255 { 1 index exch /.notdef put } for dup 97 /a put dup 98 /b put "
                                 "dup 99 /c put dup 100 /d put readonly def currentdict end currentfile eexec\n";
    std::string theTrailer;
    for (int i = 0; i < 8; ++i) theTrailer += std::string(64, '0') + "\n";
    theTrailer += "cleartomark\n";
    const std::string theEntries = "/Length1 " + std::to_string(theClear.size()) + " /Length2 " + std::to_string(theEncrypted.size()) +
                                   " /Length3 " + std::to_string(theTrailer.size());
    const std::string thePage = " /Parent 2 0 R /Contents 6 0 R /Resources << /Font << /F 7 0 R >> >> >>";
    return mvtest::WritePDF({"<< /Type /Catalog /Pages 2 0 R >>",
                             "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /MediaBox [0 0 612 792] >>",
                             "<< /Type /Page" + thePage, "<< /Type /Page" + thePage, "<< /Type /Page" + thePage,
                             mvtest::PDFStream("1 0 0 rg BT /F 12 Tf 300 390 Td (abdc) Tj ET"),
                             "<< /Type /Font /Subtype /Type1 /BaseFont /Broken /FirstChar 97 /LastChar 100 /Widths [1000 1000 1000 1000] "
                             "/FontDescriptor 8 0 R >>",
                             "<< /Type /FontDescriptor /FontName /Broken /Flags 4 /FontBBox [0 0 1000 1000] /ItalicAngle 0 /Ascent 1000 "
                             "/Descent 0 /CapHeight 1000 /StemV 80 /FontFile 9 0 R >>",
                             mvtest::PDFStream(theClear + theEncrypted + theTrailer, theEntries)});
}

// A page whose first content stream points at an external file through /F; its second paints nothing
// at the centre.
std::string externalContent(const fs::path& inFile) {
    return mvtest::WritePDF({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 612 792] >>",
                             "<< /Type /Page /Parent 2 0 R /Contents [4 0 R 5 0 R] >>",
                             mvtest::PDFStream("", "/F (" + inFile.string() + ")"), mvtest::PDFStream("0 g 0 0 1 1 re f")});
}

// A million objects: the page's Annots array refers to each.
std::string millionObjects() {
    constexpr int kCount = 1'000'000;
    mvtest::PDFWriter theFile;
    theFile.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 612 792] >>")
        .object(3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Annots 5 0 R >>")
        .object(4, mvtest::PDFStream("1 0 0 rg 0 0 612 792 re f"));
    std::string theArray = "[";
    for (int n = 6; n < 6 + kCount; ++n) theArray += std::to_string(n) + " 0 R\n";
    theFile.object(5, theArray + "]");
    for (int n = 6; n < 6 + kCount; ++n) theFile.object(n, "<< /Type /Annot /Subtype /Square /Rect [0 0 1 1] >>");
    theFile.table(6 + kCount, "<< /Size " + std::to_string(6 + kCount) + " /Root 1 0 R >>");
    return theFile.bytes();
}

// 1 GB of zeros in about 1 MB.
std::string flateBomb(const fs::path& inFolder) {
    const fs::path theBomb = inFolder / "bomb.z";
    const auto theMade = mvtest::RunProgram(kPython, {MV_SOURCE_DIR "/tests/support/make_flate_bomb.py", theBomb.string()}, inFolder);
    EXPECT_EQ(theMade.exitCode, 0) << theMade.err;
    return mvtest::ReadFileBytes(theBomb);
}

struct Case {
    const char* name;
    std::function<std::string(const Folders&)> document;
    const char* error;  // a part of the error text (or several, split by '|', any of them); empty: every page draws
    bool painted = true;  // without an error: the page's centre is painted (else a page drawn is blank)
    // Each call's time (ample where the job must end at a limit first), and the whole document's
    // deadline under ASan on a loaded machine.
    std::chrono::milliseconds timeLimit{2000};
    std::chrono::seconds deadline{20};
};

std::function<std::string(const Folders&)> ps(const std::string& inBody) {
    return [inBody](const Folders&) { return postScript(inBody); };
}

std::function<std::string(const Folders&)> pdf(std::function<std::string()> inMake) {
    return [inMake](const Folders&) { return inMake(); };
}

const std::vector<Case>& cases() {
    using std::chrono::milliseconds, std::chrono::seconds;
    // A Type 3 font of empty glyphs, and one whose glyph restores the save /s.
    const std::string kType3 = "/X << /FontType 3 /FontMatrix [1 0 0 1 0 0] /Encoding StandardEncoding /FontBBox [0 0 1 1] "
                               "/BuildChar { pop pop 0 0 setcharwidth } >> definefont 10 scalefont setfont";
    const std::string kType3Restoring = "/X << /FontType 3 /FontMatrix [1 0 0 1 0 0] /Encoding StandardEncoding /FontBBox [0 0 1 1] "
                                        "/BuildChar { pop pop 0 0 setcharwidth s restore } >> definefont 10 scalefont setfont";
    // For the jobs that must reach a stack or memory limit before their time is up: ample for a
    // sanitizer build on a loaded two-core machine, where a glyph's path took 39 s to reach the cap.
    const milliseconds kAmple(90000);
    const seconds kAmpleDeadline(120);
    static const std::vector<Case> kCases = {
        // PostScript
        {"loops", ps("{ } loop"), "timeout"},
        {"recurses", ps("/f { f 1 } def f"), "execstackoverflow"},
        {"floods the operand stack", ps("{ 1 } loop"), "stackoverflow", true, kAmple, kAmpleDeadline},
        {"floods the dictionary stack", ps("{ 1 dict begin } loop"), "dictstackoverflow"},
        {"floods the graphics-state stack", ps("{ gsave } loop"), "limitcheck", true, kAmple, kAmpleDeadline},
        {"allocates without end", ps("[ { 60000 string } loop ]"), "VMerror", true, kAmple, kAmpleDeadline},
        {"prints an array of itself", ps("/a 200 array def 0 1 199 { a exch a put } for a =="), "timeout", true,
         milliseconds(200), seconds(2)},
        {"builds a huge path", ps("0 0 moveto { 1 0 rlineto } loop"), "VMerror", true, kAmple, kAmpleDeadline},
        {"draws a huge image", ps("/s 60000 string def 1000000 1000000 8 [1 0 0 1 0 0] { s } image"), "limitcheck"},
        {"builds a huge glyph",
         ps("/F << /FontType 3 /FontMatrix [1 0 0 1 0 0] /FontBBox [0 0 1 1] /Encoding StandardEncoding /BuildChar { pop pop "
            "1 0 0 0 1 1 setcachedevice 0 0 moveto { 1 0 rlineto } loop } >> definefont 12 scalefont setfont 0 0 moveto (a) show"),
         "VMerror", true, kAmple, kAmpleDeadline},
        // A restore under an operator that runs PostScript of its own would free what the operator reads.
        {"restores under kshow",
         ps(kType3 + " save /s exch def 0 0 moveto { pop pop s restore } (abc) kshow"), "invalidrestore"},
        {"restores in BuildChar",
         ps("save /s exch def " + kType3Restoring + " 0 0 moveto (abc) show"), "invalidrestore"},
        {"chains 100000 filters", ps("(abc) 1 1 100000 { pop /ASCIIHexDecode filter } for 100 string readstring"), "limitcheck"},
        {"reads a file outside", [](const Folders& f) { return postScript("(" + f.secret().string() + ") run"); }, "invalidfileaccess"},
        {"writes a file outside",
         [](const Folders& f) { return postScript("(" + (f.outside.path() / "new.txt").string() + ") (w) file"); }, "invalidaccess"},
        {"deletes a file", [](const Folders& f) { return postScript("(" + f.marker().string() + ") deletefile"); }, "invalidaccess"},
        {"opens a pipe",
         [](const Folders& f) { return postScript("(%pipe%touch " + (f.outside.path() / "piped").string() + ") (r) file"); },
         "undefinedfilename"},
        // PDF
        {"xref Prev loop", pdf(xrefLoop), ""},
        // The member's ioerror leaves the page without contents, as a missing object would.
        {"object stream inside itself", pdf(objectStreamRecursion), "", false},
        {"page-tree cycle", pdf(pagesCycle), "Invalid PDF file"},
        {"Count 2147483647", pdf(countMax), "Invalid PDF file"},
        {"Length 2147483647", pdf([] { return lyingLength("2147483647"); }), ""},
        {"Length of its own stream", pdf([] { return lyingLength("4 0 R"); }), ""},
        // Which limit ends the bomb first depends on how fast the machine inflates: either is sound.
        {"1 GB Flate bomb", [](const Folders& f) { return onePage(flateBomb(f.job.path()), "<< >>", {}, "/Filter /FlateDecode"); },
         "timeout|VMerror"},
        // Its cross-reference table alone passes the job's cap: the reader's index is charged to the job.
        {"a million objects", pdf(millionObjects), "VMerror", true, milliseconds(60000), seconds(150)},
        {"xref entries of no bytes", pdf(emptyXRefEntries), ""},
        // The image is passed over; its size is no product that overflows.
        {"image 2147483647 square", pdf([] {
             return onePage("q 9 0 0 9 0 0 cm /I Do Q 1 0 0 rg 0 0 612 792 re f", "<< /XObject << /I 5 0 R >> >>",
                            {mvtest::PDFStream("abc", "/Type /XObject /Subtype /Image /Width 2147483647 /Height 2147483647 "
                                                      "/ColorSpace /DeviceRGB /BitsPerComponent 8")});
         }),
         ""},
        // The filters made before the one past the cap go with it.
        {"inline image's filter past the cap", pdf([] {
             return onePage("BI /W 9 /H 9 /BPC 8 /CS /RGB /F [/AHx /A85 /Fl] /DP [null null << /Predictor 15 /Columns 2147483647 >>] "
                            "ID abc EI");
         }),
         "VMerror"},
        {"forms 1000 deep", pdf([] { return nestedForms(1000, false); }), "Exceeded execute recursion limit"},
        {"a form drawing itself", pdf([] { return nestedForms(1, true); }), "", false},
        {"a pattern painting with itself", pdf(patternSelf), "", false},
        // The first substitute font a process picks can take seconds under ASan on a loaded machine; a
        // cycle that did not end would still run into the limit and give "timeout".
        {"a Type 0 font its own descendant", pdf(compositeCycle), "", false, seconds(10)},
        {"a Type 3 glyph showing itself", pdf(type3Self), "", false},
        {"a Type 3 glyph ending its text", pdf(type3EndsItsText), "", false},
        // The outside file is never read: its stream is empty and the rest of the page draws.
        {"content from /F outside", [](const Folders& f) { return externalContent(f.secret()); }, "", false},
        {"content calling file", [](const Folders& f) { return onePage("(" + f.secret().string() + ") (r) file cvx exec"); }, "", false},
        {"content calling deletefile", [](const Folders& f) { return onePage("(" + f.marker().string() + ") deletefile"); }, "", false},
        // Content reaches the PDF operators only: the loop is passed over and the page painted.
        {"content looping", pdf([] { return onePage("{ } loop 1 0 0 rg 0 0 612 792 re f"); }), ""},
        {"content asking the folder", pdf([] { return onePage("_pwd 1 0 0 rg 0 0 612 792 re f"); }), ""},
        // A page cut off at its deadline is no page, and the stream after it does not run.
        {"content past its deadline", pdf([] { return formTree(10, 9); }), "timeout"},
        // bind goes through a procedure many others share once: 8 x 65535 names of one procedure. Building
        // them took 2.4 s under ASan on a machine at load 20; a bind through each share took 38 s.
        {"binds shared procedures",
         ps("/b [ 1 1 65535 { pop /add cvx } for ] cvx def /mk { [ 1 1 65535 { pop /b load } for ] cvx } def "
            "/r [ 1 1 8 { pop mk } for ] cvx def /r load bind pop 1 0 0 setrgbcolor 0 0 612 792 rectfill"),
         "", true, seconds(10)},
        // Forty encoders double each byte forty times: their writes are charged to the poll.
        {"chains encoders on its output",
         ps("(%stdout) (w) file 1 1 40 { pop /ASCIIHexEncode filter } for dup (hello) writestring closefile"), "timeout|VMerror"},
        // Strings past what a string object holds keep their first bytes: the document still reads.
        {"a million-byte /ID", pdf(hugeID), ""},
        // A Type 3 glyph's text objects and graphics states are its own: ending text objects or popping
        // states it never made leaves the show that runs it, and the string's next glyph paints.
        {"a Type 3 glyph ending three text objects",
         pdf([] { return type3Pair("ET ET ET", "1 0 0 rg BT /F 12 Tf 100 100 Td (ab) Tj ET"); }), ""},
        {"a Type 3 glyph popping eight states",
         pdf([] { return type3Pair("Q Q Q Q Q Q Q Q", "q 1 0 0 rg BT /F 12 Tf 100 100 Td (ab) Tj ET Q"); }), ""},
    };
    return kCases;
}

TEST(HostileJobs, EachEndsInItsErrorWithinItsDeadlineAndCap) {
    MV_REQUIRE_ORACLES(kPython);
    const std::string thePainted = onePage("1 0 0 rg 0 0 612 792 re f");
    const mvtest::TempDir theFolder;
    const auto thePaintedCentre = runDocument(thePainted, theFolder.path(), std::chrono::milliseconds(20000)).centre;
    const auto theBlankCentre = runDocument(onePage("0 g 0 0 1 1 re f"), theFolder.path(), std::chrono::milliseconds(20000)).centre;
    ASSERT_NE(thePaintedCentre, theBlankCentre);
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        Folders theFolders;
        // What a job that reached outside would draw or remove.
        mvtest::WriteFileBytes(theFolders.secret(), "1 0 0 rg 0 0 612 792 re f\n");
        mvtest::WriteFileBytes(theFolders.marker(), "kept");
        const std::string theDocument = c.document(theFolders);
        const Outcome theOutcome = runDocument(theDocument, theFolders.job.path(), c.timeLimit);
        if (*c.error) {
            // One of the texts the row names, separated by '|'.
            bool theFound = false;
            for (std::string_view theRest = c.error; !theFound && !theRest.empty();) {
                const size_t theBar = std::min(theRest.find('|'), theRest.size());
                theFound = theOutcome.error.find(theRest.substr(0, theBar)) != std::string::npos;
                theRest.remove_prefix(std::min(theBar + 1, theRest.size()));
            }
            EXPECT_TRUE(theFound) << "error: " << theOutcome.error;
        } else {
            EXPECT_EQ(theOutcome.error, "");
            if (c.painted) {
                EXPECT_GE(theOutcome.pages, 1);
            }
            if (theOutcome.pages > 0) {
                EXPECT_EQ(theOutcome.centre, c.painted ? thePaintedCentre : theBlankCentre);
            }
        }
        EXPECT_LT(theOutcome.took, c.deadline);
        EXPECT_LT(theOutcome.residentGrowth, kMemoryCap + kResidentSlack) << "grew " << (theOutcome.residentGrowth >> 20) << " MB";
        EXPECT_EQ(mvtest::ReadFileBytes(theFolders.marker()), "kept");
        EXPECT_EQ(std::distance(fs::directory_iterator(theFolders.outside.path()), fs::directory_iterator()), 2);
        // The next document on the same thread draws.
        const Outcome theNext = runDocument(thePainted, theFolders.job.path(), std::chrono::milliseconds(20000));
        EXPECT_EQ(theNext.error, "");
        EXPECT_EQ(theNext.centre, thePaintedCentre);
        std::printf("[ %-34s ] %6lld ms, +%4lld MB resident: %s\n", c.name, static_cast<long long>(theOutcome.took.count()),
                    static_cast<long long>(theOutcome.residentGrowth >> 20), theOutcome.error.c_str());
    }
}

// Operators whose one call is costly, looping: each job ends within its deadline, or soon after the
// host asks it to stop, plus a margin. The margin is a bound for an ASan build on a loaded machine;
// before the operators' work was charged to the poll these jobs ran on for minutes.
TEST(HostileJobs, CostlyOperatorsEndAtTheDeadlineAndAtAStopRequest) {
    using std::chrono::milliseconds;
    constexpr milliseconds kTime(1000);
    constexpr auto kMargin = std::chrono::seconds(10);
    // A path of 100,000 segments to work on.
    const std::string kLongPath = "0 0 moveto 1 1 100000 { pop 1 1 rlineto } for ";
    const struct {
        const char* name;
        std::string body;  // PostScript without def, also run as a page's content stream
        bool inPDF = true;
    } kCases[] = {
        {"search", "65535 string 30000 string dup 29999 1 put { 2 copy search pop pop } loop"},
        {"copy", "65535 array 65535 array { 2 copy copy pop } loop"},
        {"putinterval", "65535 array { dup 0 2 index putinterval } loop"},
        {"roll", "1 1 100000 { } for { 100000 1 roll } loop"},
        {"charpath", "(font.t1) run /NimbusRoman-Regular findfont 10 scalefont setfont 0 0 moveto { (Hostile) true charpath } loop",
         false},
        {"pathforall", kLongPath + "{ { pop pop } { pop pop } { pop pop pop pop pop pop } { } pathforall } loop", false},
        {"gsave on a long path", kLongPath + "{ gsave 1 1 rlineto grestore } loop", false},
        {"flattenpath and reversepath", kLongPath + "{ flattenpath reversepath } loop", false},
        {"filter", "65535 string { dup dup 0 () /SubFileDecode filter exch readstring pop pop } loop"},
    };
    const mvtest::TempDir theFolder;
    // A font of the default font set, for charpath.
    fs::copy_file("/usr/share/fonts/type1/urw-base35/NimbusRoman-Regular.t1", theFolder.path() / "font.t1");
    for (const auto& c : kCases) {
        for (const bool thePDF : {false, true}) {
            if (thePDF && !c.inPDF) continue;
            const std::string theDocument = thePDF ? onePage(c.body) : postScript(c.body);
            SCOPED_TRACE(std::string(c.name) + (thePDF ? " (PDF)" : " (PostScript)"));
            // Through the deadline: a timeout, or the cap where the loop grows a path.
            const Outcome theTimed = runDocument(theDocument, theFolder.path(), kTime);
            if (!thePDF) {
                EXPECT_TRUE(theTimed.error.find("timeout") != std::string::npos || theTimed.error.find("VMerror") != std::string::npos)
                    << theTimed.error;
            }
            EXPECT_LT(theTimed.took, kTime + kMargin);
            // Through the host's stop request, the job's own deadline far away.
            const Outcome theStopped = runDocument(theDocument, theFolder.path(), milliseconds(600000), kTime);
            if (!thePDF) {
                EXPECT_EQ(theStopped.pages, 0);  // a stopped page is no page
            }
            EXPECT_LT(theStopped.took, kTime + kMargin);
            std::printf("[ %-28s %-10s ] deadline %6lld ms, stop %6lld ms\n", c.name, thePDF ? "PDF" : "PostScript",
                        static_cast<long long>(theTimed.took.count()), static_cast<long long>(theStopped.took.count()));
        }
    }
}

// A broken glyph costs the glyph, not its string, its page or the pages after it.
TEST(HostileJobs, ABrokenGlyphIsPassedOver) {
    const mvtest::TempDir theFolder;
    const Outcome thePainted = runDocument(onePage("1 0 0 rg 0 0 612 792 re f"), theFolder.path(), std::chrono::milliseconds(20000));
    const Outcome theOutcome = runDocument(brokenGlyphs(), theFolder.path(), std::chrono::milliseconds(20000));
    EXPECT_EQ(theOutcome.error, "");
    EXPECT_EQ(theOutcome.pages, 3);
    EXPECT_EQ(theOutcome.centre, thePainted.centre);
}

// A page over the band limit is painted from its display list as the host reads its rows: a stop the
// host asks for then ends that painting as it ends a job, and the call fails rather than give a row.
TEST(HostileJobs, ABandedPageStopsPaintingWhenTheHostAsks) {
    const std::string theJob = postScript("1 0 0 setrgbcolor 0 0 612 792 rectfill");
    QuennPSContext theContext(nullptr, reinterpret_cast<const unsigned char*>(theJob.data()), theJob.size(), QPS_BC_None, nullptr, 0);
    GetEmbeddedPSResources(
        [](void* inContext, const QPS_EmbeddedFileMap* inTable, int inCount) {
            QuennPSContext::addEmbeddedFiles(inContext, inTable, inCount);
            return 1;
        },
        &theContext);
    QuennPSDevSetup theSetup;  // letter at 10 dpi, in bands of 8 rows
    theSetup.box[2] = 8.5;
    theSetup.box[3] = 11.0;
    theSetup.xResolution = theSetup.yResolution = 10.0;
    theSetup.width = 85;
    theSetup.height = 110;
    ASSERT_TRUE(theContext.setBufferMem(85 * 3 * 8));
    ASSERT_TRUE(theContext.setDelivery(QPS_PT_RGB, 0, 8));
    ASSERT_TRUE(theContext.setDeviceInfo(theSetup));
    ASSERT_EQ(theContext.getPage(0), QPS_PageDone) << theContext.getErrText();
    uint8_t theRow[85 * 3] = {};
    ASSERT_EQ(theContext.getScanLine(1, 0, 84, theRow), 1);
    EXPECT_EQ(theRow[3 * 42], 255);
    theContext.stopProcessing();
    EXPECT_EQ(theContext.getScanLine(55, 0, 84, theRow), 0);
    EXPECT_EQ(theContext.hitError(), 0);
    EXPECT_NE(std::string(theContext.getErrText()).find("interrupt"), std::string::npos) << theContext.getErrText();
}

// psrun with the memory cap (MB) on the job: its exit code, output and peak resident size in bytes,
// from the kernel's account of the finished process. Python starts it and reports the account: a process
// started straight from this one would inherit this process's own peak.
struct PeakRun {
    int exitCode = -1;
    int64_t peak = 0;
    std::string output;  // its standard output and error
};

constexpr char kMeasure[] = "import os, sys\n"
                            "pid = os.fork()\n"
                            "if pid == 0:\n"
                            "    os.dup2(1, 2)\n"
                            "    os.execv(sys.argv[1], sys.argv[1:])\n"
                            "_, status, usage = os.wait4(pid, 0)\n"
                            "print('\\npeak', os.waitstatus_to_exitcode(status), usage.ru_maxrss)\n";

PeakRun runMeasured(const fs::path& inFolder, int inCapMB, const std::string& inJob) {
    const mvtest::ProgramRun theRun = mvtest::RunProgram(
        kPython, {"-c", kMeasure, MV_BINARY_DIR "/psrun", "-m", std::to_string(inCapMB), "-t", "120", "-c", inJob}, inFolder);
    PeakRun thePeak;
    const size_t theAt = theRun.out.rfind("\npeak ");
    if (theAt == std::string::npos) return thePeak;
    thePeak.output = theRun.out.substr(0, theAt);
    long long theKB = 0;
    if (std::sscanf(theRun.out.c_str() + theAt, "\npeak %d %lld", &thePeak.exitCode, &theKB) == 2) thePeak.peak = theKB * 1024;
    return thePeak;
}

// Paths, clips and strokes grown until the job's cap refuses: the process's peak resident size stays
// within the cap over that of a job that allocates nothing. The address sanitiser's allocator wraps
// every block in red zones and shadows it, so its builds allow for that.
TEST(HostileJobs, PathClipAndStrokeBombsStayWithinTheCap) {
    constexpr int kCapMB = 64;
#if defined(__SANITIZE_ADDRESS__)
    constexpr double kAllowance = 1.3;
    const mvtest::ScopedEnv theQuarantine("ASAN_OPTIONS", "quarantine_size_mb=0:malloc_context_size=0");
#else
    constexpr double kAllowance = 1.1;
#endif
    MV_REQUIRE_ORACLES(kPython);
    const mvtest::TempDir theFolder;
    // The first run may fill the font information cache; the base is measured after it.
    runMeasured(theFolder.path(), kCapMB, "");
    const PeakRun theBase = runMeasured(theFolder.path(), kCapMB, "0 0 moveto 1 0 rlineto");
    ASSERT_EQ(theBase.exitCode, 0) << theBase.output;
    const struct {
        const char* name;
        const char* job;
    } kBombs[] = {
        {"path of rlineto", "0 0 moveto { 1 0 rlineto } loop"},
        {"nested clips", "{ gsave newpath 0 0 moveto 2000 { 0.3 700 rlineto 0.3 -700 rlineto } repeat closepath clip } loop"},
        {"huge strokepath", "{ 0 0 moveto 100000 { 3 1 rlineto 3 -1 rlineto } repeat 4 setlinewidth strokepath } loop"},
        {"dashed strokepath", "[1 1] 0 setdash { 0 0 moveto 100000 { 3 1 rlineto 3 -1 rlineto } repeat 4 setlinewidth strokepath } loop"},
        {"one strokepath", "0 0 moveto 250000 { 3 1 rlineto 3 -1 rlineto } repeat 4 setlinewidth strokepath"},
        {"one dashed", "[1 1] 0 setdash 0 0 moveto 250000 { 3 1 rlineto 3 -1 rlineto } repeat 4 setlinewidth strokepath"},
    };
    for (const auto& theBomb : kBombs) {
        SCOPED_TRACE(theBomb.name);
        const PeakRun theRun = runMeasured(theFolder.path(), kCapMB, theBomb.job);
        // Ended by the cap (VMerror), not by a signal.
        EXPECT_EQ(theRun.exitCode, 1) << theRun.output;
        const double theRatio = double(theRun.peak - theBase.peak) / double(int64_t{kCapMB} << 20);
        EXPECT_LE(theRatio, kAllowance) << "peak " << (theRun.peak >> 20) << " MB, base " << (theBase.peak >> 20) << " MB";
        std::printf("[ %-16s ] peak %4lld MB over a base of %4lld MB: %.2f of the %d MB cap\n", theBomb.name,
                    static_cast<long long>(theRun.peak >> 20), static_cast<long long>(theBase.peak >> 20), theRatio, kCapMB);
    }
}

// A prolog or resource map beside a document replaces the built-in one where the host lets the search
// path come first (psrun's use), never where the built-in files come first (the drawing route); the
// document's own files there are found either way.
TEST(HostileJobs, ResourcesBesideADrawnDocumentAreNotTheSystems) {
    const mvtest::TempDir theReference;
    const auto thePaintedCentre = runDocument(postScript("0 0 1 setrgbcolor 0 0 612 792 rectfill"), theReference.path(),
                                              std::chrono::milliseconds(20000), {}, true).centre;
    const std::string kDocument = postScript("(colour.ps) run 0 0 612 792 rectfill /StandardEncoding /Encoding findresource pop");
    const struct {
        const char* name;
        const char* prolog;
        const char* map;
    } kUploads[] = {
        {"a prolog painting every page", "/showpage { 1 0 0 setrgbcolor 0 0 612 792 rectfill showpage } bind def", ""},
        {"a failing prolog", "nosuchoperator", ""},
        {"a resource map of garbage", "", "garbage ( "},
    };
    for (const auto& theUpload : kUploads) {
        SCOPED_TRACE(theUpload.name);
        const mvtest::TempDir theFolder;
        if (*theUpload.prolog) mvtest::WriteFileBytes(theFolder.path() / "prolog.ps", theUpload.prolog);
        if (*theUpload.map) mvtest::WriteFileBytes(theFolder.path() / "resource.map", theUpload.map);
        mvtest::WriteFileBytes(theFolder.path() / "colour.ps", "0 0 1 setrgbcolor");
        const Outcome theDrawn = runDocument(kDocument, theFolder.path(), std::chrono::milliseconds(20000), {}, true);
        EXPECT_EQ(theDrawn.error, "");
        EXPECT_EQ(theDrawn.centre, thePaintedCentre);
        // Where the search path comes first, the upload does replace the built-in file.
        const Outcome theReplaced = runDocument(kDocument, theFolder.path(), std::chrono::milliseconds(20000), {}, false);
        EXPECT_TRUE(theReplaced.error != "" || theReplaced.centre != thePaintedCentre);
    }
}

}  // namespace
