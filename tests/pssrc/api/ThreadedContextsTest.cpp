// Contexts on threads, as a server runs them: eight contexts on eight threads each render a different
// PostScript, EPS or PDF document while another thread stops a ninth context's endless job, and every
// page equals the page rendered with no other thread running; one context driven by several threads in
// turn renders the same pages. scripts/tsan.sh runs these under ThreadSanitizer.
#include "pssrc/api/QuennPSContext.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/pssrc/support/EmbeddedResources.h"
#include "tests/support/PDFWriter.h"

namespace {

// The raster matches the 150 x 120 point page of the test documents, so at 72 dpi one point covers
// one pixel.
constexpr int kWidth = 150;
constexpr int kHeight = 120;

// A fragment without showpage, for callers to finish. It sets no colour, so the text takes the
// caller's current one: black in multiPage(), red in eps().
const char kText[] =
    "/Times-Roman findfont 14 scalefont setfont 10 90 moveto (Eight at once) show\n"
    "/Helvetica-Bold findfont 20 scalefont setfont 10 60 moveto (PDF & PS) show\n";

// The pages differ in number, colour and bar width, so a repeated or swapped page fails the
// comparison. Page 3 has red 0.9 and a bar 120 wide, which ends at x = 125, inside the page.
std::string multiPage() {
    std::string theFile = "%!PS-Adobe-3.0\n%%BoundingBox: 0 0 150 120\n%%Pages: 3\n%%EndComments\n";
    for (int p = 1; p <= 3; ++p) {
        theFile += "%%Page: " + std::to_string(p) + " " + std::to_string(p) + "\n" + std::to_string(0.3 * p) +
                   " 0.2 0.5 setrgbcolor 5 5 " + std::to_string(40 * p) + " 30 rectfill 0 setgray\n" + kText + "showpage\n";
    }
    return theFile + "%%EOF\n";
}

// This program ends without showpage, yet the first test still demands a page from it.
std::string eps() {
    return std::string("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 150 120\n%%EndComments\n") +
           "0 0.5 1 setrgbcolor 4 setlinewidth 75 60 40 0 360 arc stroke [6 3] 0 setdash 1 0 0 setrgbcolor "
           "10 10 moveto 140 110 lineto stroke\n" +
           kText;
}

// The image procedure supplies all 16 x 16 = 256 samples in one call, sample i being 7 * i modulo
// 256: i = 40 gives 280 and 255 = 24. The grestore drops both the circular clip and the 150 x 120
// scale, so the closing frame is drawn in points and unclipped.
std::string imageAndClip() {
    return std::string("%!PS-Adobe-3.0\n%%BoundingBox: 0 0 150 120\n%%EndComments\n") +
           "gsave 75 60 50 0 360 arc clip 150 120 scale 16 16 8 [16 0 0 16 0 0] "
           "{ 256 string 0 1 255 { 1 index exch dup 7 mul 255 and put } for } image grestore\n"
           "0 setgray 2 setlinewidth 10 10 130 100 rectstroke showpage\n";
}

// PaintProc first pops the pattern dictionary it is handed. The shading runs from x = 20 to 130,
// but shfill fills the whole clip, so rectclip confines it to x = 40 to 110, well inside the
// gradient.
std::string pattern() {
    return std::string("%!PS-Adobe-3.0\n%%BoundingBox: 0 0 150 120\n%%EndComments\n") +
           "<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 12 12] /XStep 12 /YStep 12 "
           "/PaintProc { pop 0.8 0.2 0.2 setrgbcolor 0 0 6 6 rectfill 0 0 1 setrgbcolor 6 6 3 0 360 arc fill } >> "
           "matrix makepattern setpattern 5 5 140 110 rectfill\n"
           "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [20 0 130 0] /Function << /FunctionType 2 /Domain [0 1] "
           "/C0 [1 1 0] /C1 [0 0.4 0.2] /N 1 >> >> 40 30 70 60 rectclip shfill showpage\n";
}

// References follow list order with the first entry as object 1, so an entry inserted in the
// middle means renumbering those after it. Both pages inherit their MediaBox from the Pages node.
std::string pdfPages() {
    const std::string theContent1 = "0.9 0.6 0.1 rg 10 10 130 40 re f 0 g 3 w 10 60 m 140 110 l S BT /F1 18 Tf 10 80 Td (Page one) Tj ET";
    // The form is drawn at half size from (20, 20), so its 150 x 120 box covers (20, 20) to (95,
    // 80). Q restores the full scale before the line is stroked.
    const std::string theContent2 = "q 0.5 0 0 0.5 20 20 cm /X Do Q 0 0 1 RG 6 w 75 60 m 120 60 l S";
    return mvtest::WritePDF({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 150 120] >>",
        "<< /Type /Page /Parent 2 0 R /Contents 5 0 R /Resources << /Font << /F1 7 0 R >> >> >>",
        "<< /Type /Page /Parent 2 0 R /Contents 6 0 R /Resources << /XObject << /X 8 0 R >> >> >>",
        mvtest::PDFStream(theContent1),
        mvtest::PDFStream(theContent2),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        mvtest::PDFStream("0 0.6 0.3 rg 0 0 150 120 re f 1 g 20 20 100 60 re f", "/Type /XObject /Subtype /Form /BBox [0 0 150 120]"),
    });
}

// Glyph widths of 800 under the 0.001 font matrix at size 30 advance 0.8 * 30 = 24 points, so the
// four glyphs start at x = 10, 34, 58 and 82. The d0 procedures set no colour and take the blue of
// the page.
std::string pdfType3() {
    return mvtest::WritePDF({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 150 120] /Contents 4 0 R /Resources << /Font << /T 5 0 R >> >> >>",
        mvtest::PDFStream("0.2 0.2 0.8 rg BT /T 30 Tf 10 40 Td (abab) Tj ET"),
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] /CharProcs << /a 6 0 R /b 7 0 R >> "
        "/Encoding << /Differences [97 /a /b] >> /FirstChar 97 /LastChar 98 /Widths [800 800] >>",
        mvtest::PDFStream("800 0 d0 0 0 700 700 re f"),
        mvtest::PDFStream("800 0 d0 350 350 m 700 350 l 350 700 l h f"),
    });
}

// Red is painted before /H takes effect and stays opaque. The blue at alpha 0.5 blends to (0.5, 0,
// 0.5) over the red and (0.5, 0.5, 1) over white.
std::string pdfTransparency() {
    return mvtest::WritePDF({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 150 120] /Contents 4 0 R /Resources << /ExtGState << /H << /ca 0.5 >> >> >> >>",
        mvtest::PDFStream("1 0 0 rg 10 10 80 80 re f /H gs 0 0 1 rg 50 30 80 80 re f"),
    });
}

// Widths cycle through 1 to 4 while the grey rises from 0 to 11/12. For i = 11 the path is 4 wide
// and runs from (137, 5) to (35, 115) and back to the centre.
std::string strokes() {
    std::string theFile = "%!PS-Adobe-3.0\n%%BoundingBox: 0 0 150 120\n%%EndComments\n1 setlinejoin 1 setlinecap\n";
    for (int i = 0; i < 12; ++i) {
        theFile += std::to_string(i / 12.0) + " setgray " + std::to_string(1 + i % 4) + " setlinewidth " + std::to_string(5 + 12 * i) +
                   " 5 moveto " + std::to_string(145 - 10 * i) + " 115 lineto 75 60 lineto stroke\n";
    }
    return theFile + kText + "showpage\n";
}

struct Document {
    const char* name;
    std::string bytes;
};

// Built once, on the first call, and constant afterwards, so the rendering threads can read it
// without a lock.
const std::vector<Document>& documents() {
    static const std::vector<Document> kDocuments = {
        {"three PostScript pages", multiPage()}, {"EPS", eps()},          {"image and clip", imageAndClip()},
        {"pattern and shading", pattern()},      {"PDF pages", pdfPages()}, {"PDF Type 3 font", pdfType3()},
        {"PDF transparency", pdfTransparency()}, {"strokes", strokes()},
    };
    return kDocuments;
}

// A context over a copy of the document (read in place), rendering RGB at 72 dpi on a 150 x 120 raster.
struct Doc {
    explicit Doc(const std::string& inBytes)
        : bytes(inBytes), context(nullptr, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), QPS_BC_None, nullptr, 0) {
        addEmbeddedResources(context);
        QuennPSDevSetup theSetup;
        // Raster size over 72, here 2.083 and 1.667, so that box times resolution gives back 150 x
        // 120.
        theSetup.box[2] = kWidth / 72.0;
        theSetup.box[3] = kHeight / 72.0;
        theSetup.xResolution = theSetup.yResolution = 72.0;
        theSetup.width = kWidth;
        theSetup.height = kHeight;
        context.setDeviceInfo(theSetup);
        context.setDelivery(QPS_PT_RGB, 0, 8);
        QPS_Fileinfo theInfo;
        context.getFileinfo(&theInfo);
        pdf = theInfo.fileType == QPS_FT_PDF;
        pageCount = theInfo.pageCount;
    }
    // The next page's pixels, or the error text when it could not be rendered; empty at the job's end.
    std::string page(int inNumber) {
        // A PDF page is asked for by number; for PostScript 0 is passed and the job simply runs on
        // to its next page.
        const int theResult = context.getPage(pdf ? inNumber : 0);
        if (theResult == QPS_JobDone) return "";
        if (theResult != QPS_PageDone) return std::string("failed: ") + context.getErrText();
        // Three bytes per pixel, as setDelivery() asked for: 150 * 120 * 3 = 54000 bytes, with row
        // y starting at y * 450.
        std::string thePixels(size_t(kWidth) * kHeight * 3, '\0');
        for (int y = 0; y < kHeight; ++y) {
            context.getScanLine(y, 0, kWidth - 1, reinterpret_cast<unsigned char*>(&thePixels[size_t(y) * kWidth * 3]));
        }
        return thePixels;
    }
    // A PDF stops at its page count. PostScript ends when page() returns the empty string.
    bool more(int inNumber) const { return !pdf || inNumber <= pageCount; }

    // Must stay declared before context: members are initialised in this order and destroyed in
    // reverse, so the bytes outlive the context that points into them.
    const std::string bytes;
    QuennPSContext context;
    bool pdf = false;
    int pageCount = 0;
};

// Every page of the document, each call made by the given runner (the calling thread by default).
std::vector<std::string> pages(const std::string& inBytes,
                               const std::function<void(const std::function<void()>&)>& inRun = [](const auto& f) { f(); }) {
    std::vector<std::string> thePages;
    // The context is made and destroyed on the calling thread; just the page() calls go through
    // inRun.
    Doc theDoc(inBytes);
    // The limit of ten ends the loop even for a job that keeps failing, since error texts are
    // stored like pages.
    for (int n = 1; theDoc.more(n) && n <= 10; ++n) {
        std::string thePage;
        // The lambda refers to locals, so inRun must finish the call before it returns.
        inRun([&] { thePage = theDoc.page(n); });
        if (thePage.empty()) break;
        thePages.push_back(std::move(thePage));
    }
    return thePages;
}

TEST(ThreadedContexts, EightAtOnceRenderWhatOneRendersAloneWhileAnotherIsStopped) {
    const std::vector<Document>& theDocuments = documents();
    std::vector<std::vector<std::string>> theAlone;
    for (const Document& theDocument : theDocuments) {
        // The reference pages are rendered before any thread starts. The ASSERTs here may leave
        // the test early, which would terminate the program once unjoined threads existed.
        theAlone.push_back(pages(theDocument.bytes));
        ASSERT_FALSE(theAlone.back().empty()) << theDocument.name;
        for (const std::string& thePage : theAlone.back()) {
            ASSERT_EQ(thePage.rfind("failed:", 0), std::string::npos) << theDocument.name << ": " << thePage;
            // A page whose bytes all equal the first one counts as blank. Reading thePage[0] is
            // valid because pages() stores no empty string.
            ASSERT_NE(thePage.find_first_not_of(thePage[0]), std::string::npos) << theDocument.name << ": a blank page";
        }
    }

    // Sized up front so that each thread writes its own element and the vector never reallocates
    // under them.
    std::vector<std::vector<std::string>> theTogether(theDocuments.size());
    std::vector<std::thread> theThreads;
    for (size_t d = 0; d < theDocuments.size(); ++d) {
        theThreads.emplace_back([&, d] { theTogether[d] = pages(theDocuments[d].bytes); });
    }
    // A ninth context whose job never ends, stopped from this thread while the eight render.
    Doc theEndless("%!PS\n{ 1 pop } loop\n");
    std::atomic<bool> theStopped{false};
    // A plain int is enough, because it is read after theJob has been joined; theStopped is polled
    // during the run and has to be atomic.
    int theEndlessResult = QPS_Fail;
    std::thread theJob([&] {
        theEndlessResult = theEndless.context.getPage(0);
        theStopped = true;
    });
    const auto theStart = std::chrono::steady_clock::now();
    while (!theStopped && std::chrono::steady_clock::now() - theStart < std::chrono::seconds(60)) {
        // Repeated because an early call may come before theJob has entered getPage().
        theEndless.context.stopProcessing();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    theJob.join();
    for (std::thread& theThread : theThreads) theThread.join();
    // A stopped job is expected to report a normal end, not a failure.
    EXPECT_EQ(theEndlessResult, QPS_JobDone) << theEndless.context.getErrText();
    for (size_t d = 0; d < theDocuments.size(); ++d) {
        SCOPED_TRACE(theDocuments[d].name);
        ASSERT_EQ(theTogether[d].size(), theAlone[d].size());
        // Comparing inside EXPECT_TRUE keeps 54000 bytes of pixels out of a failure message.
        for (size_t p = 0; p < theAlone[d].size(); ++p) EXPECT_TRUE(theTogether[d][p] == theAlone[d][p]) << "page " << p + 1;
    }
}

TEST(ThreadedContexts, OneContextDrivenByThreadsInTurnRendersTheSamePages) {
    for (const std::string& theDocument : {multiPage(), pdfPages()}) {
        const std::vector<std::string> theAlone = pages(theDocument);
        // At least two pages are needed for the context to pass from one thread to another.
        ASSERT_GE(theAlone.size(), 2u);
        // Each call on a new thread, one after the other.
        const std::vector<std::string> theInTurn = pages(theDocument, [](const std::function<void()>& inCall) {
            std::thread theThread(inCall);
            // Joining before returning keeps the calls from overlapping and makes one thread's
            // writes visible to the next, so the context needs no lock.
            theThread.join();
        });
        ASSERT_EQ(theInTurn.size(), theAlone.size());
        for (size_t p = 0; p < theAlone.size(); ++p) EXPECT_TRUE(theInTurn[p] == theAlone[p]) << "page " << p + 1;
    }
}

}  // namespace
