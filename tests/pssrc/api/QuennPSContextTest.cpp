// The exported context interface over PostScript and EPS documents: file information from the DSC
// header (and trailer), pages run one at a time, thumbnails and previews, the
// set-up's checks and the failures a host sees.
#include "pssrc/api/QuennPSContext.h"
#include "tests/pssrc/support/EmbeddedResources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <cstring>

#include "Utilities/Settings/EmbeddedPSResources.h"
#include "pssrc/api/ContextImpl.h"
#include "pssrc/core/PSContext.h"
#include "tests/pssrc/colour/ProfileFolder.h"

namespace {

// The pointer goes straight into the string's own storage, so it holds only while that string
// lives unchanged. A literal such as bytes("shown") makes a temporary that lasts to the end of the
// full expression: enough for one query, not for a document a context goes on reading, which is
// why documents here sit in named strings or in a Doc.
const unsigned char* bytes(const std::string& inText) { return reinterpret_cast<const unsigned char*>(inText.data()); }

// A context over a document held by the caller, with the built-in resource files a host hands over.
struct Doc {
    // The parameter and the member are both near at hand here: bytes(text) means the member,
    // already copied when the context is built, so the document outlives the caller's argument,
    // which is often a temporary.
    explicit Doc(const std::string& inText)
        : text(inText), context(nullptr, bytes(text), text.size(), QPS_BC_None, nullptr, 0) {
        // The resources go in before the first page is asked for; without prolog.ps among them
        // getPage fails, as AJobWithoutThePrologFails shows.
        addResources(context);
    }
    static void addResources(QuennPSContext& ioContext) { addEmbeddedResources(ioContext); }
    // The same service for tests that build a ContextImpl themselves, which they do to pass job
    // limits. They must call it before getPage or measureJobPage.
    static void addResources(ContextImpl& ioContext) {
        // The lambda captures nothing, so it can stand as a plain function pointer; the context
        // travels beside it as an untyped pointer and is cast back to the very type that was
        // passed in.
        GetEmbeddedPSResources(
            [](void* inContext, const QPS_EmbeddedFileMap* inTable, int inCount) {
                static_cast<ContextImpl*>(inContext)->addEmbeddedFiles(inTable, inCount);
                return 1;
            },
            &ioContext);
    }
    // Must stay declared before the context: members are built in this order and destroyed in the
    // reverse one, so the bytes are there before the context gets their address and until after it
    // is gone.
    std::string text;
    QuennPSContext context;
};

// Reads the integer on top of the operand stack, whose value lies 8 bytes into the object; memcpy
// keeps the read free of alignment and aliasing trouble. The object's type is not looked at, so
// the caller must know an integer is there. An empty stack gives -999, a number no document here
// pushes.
int32_t topInt(const QuennPSContext& inContext) {
    QPS_Object theObject{};
    if (!inContext.querystack(0, &theObject)) return -999;
    int32_t theValue;
    std::memcpy(&theValue, theObject.object + 8, sizeof theValue);
    return theValue;
}

// Each page leaves its own number on the operand stack, and showpage takes nothing off it. After
// page n the top is therefore n, which lets a test tell which page ran last.
const char kThreePages[] =
    "%!PS-Adobe-3.0\n"
    "%%Title: three pages\n"
    "%%BoundingBox: 0 0 200 100\n"
    "%%Pages: 3\n"
    "%%DocumentProcessColors: Cyan Magenta Yellow Black\n"
    "%%EndComments\n"
    "%%Page: 1 1\n1 showpage\n"
    "%%Page: 2 2\n2 showpage\n"
    "%%Page: 3 3\n3 showpage\n"
    "%%EOF\n";

TEST(QuennPSContext, DSCHeaderFillsTheFileInformation) {
    Doc theDoc(kThreePages);
    // hitError answers 1 while the context is sound and 0 once it has failed, the reverse of what
    // its name suggests; the checks in this suite all read it that way.
    ASSERT_EQ(theDoc.context.hitError(), 1) << theDoc.context.getErrText();
    QPS_Fileinfo theInfo;
    ASSERT_EQ(theDoc.context.getFileinfo(&theInfo), 1);
    EXPECT_EQ(theInfo.fileType, QPS_FT_PostScript);
    EXPECT_EQ(theInfo.pageCount, 3);
    EXPECT_EQ(theInfo.colorModel, QPS_PT_CMYK);
    EXPECT_EQ(theInfo.page.boxPresent, 1);
    // Boxes are given in inches while the DSC comments count points: 200 points are 200 / 72,
    // about 2.78 inches.
    EXPECT_DOUBLE_EQ(theInfo.page.box[0], 0.0);
    EXPECT_DOUBLE_EQ(theInfo.page.box[2], 200.0 / 72.0);
    EXPECT_DOUBLE_EQ(theInfo.page.box[3], 100.0 / 72.0);
    QPS_Pageinfo thePage;
    // The document has no box of its own for page 2, so the header's box answers, and it does so
    // before any page has run.
    EXPECT_EQ(theDoc.context.getPageinfo(&thePage, 2, "CropBox"), 1);
    EXPECT_DOUBLE_EQ(thePage.box[2], 200.0 / 72.0);
}

TEST(QuennPSContext, PagesRunOneAtATimeThenTheJobEnds) {
    Doc theDoc(kThreePages);
    for (int32_t thePage = 1; thePage <= 3; ++thePage) {
        // Page number 0 asks for the next page: the job runs on to its next showpage and keeps its
        // state between calls. ASSERT stops the loop at the first failure, as later numbers would
        // then mean nothing.
        ASSERT_EQ(theDoc.context.getPage(0), QPS_PageDone) << thePage << theDoc.context.getErrText();
        EXPECT_EQ(topInt(theDoc.context), thePage);
    }
    // After the third showpage only %%EOF is left, so a fourth call runs the job to its end. That
    // is a result of its own and no failure, hence the check of the error flag after it.
    EXPECT_EQ(theDoc.context.getPage(0), QPS_JobDone);
    EXPECT_EQ(theDoc.context.hitError(), 1);

    // Asking for page 2 first renders page 1 and drops it; a page already passed runs the job out.
    Doc theSecond(kThreePages);
    EXPECT_EQ(theSecond.context.getPage(2), QPS_PageDone);
    EXPECT_EQ(topInt(theSecond.context), 2);
    EXPECT_EQ(theSecond.context.getPage(1), QPS_JobDone);
}

TEST(QuennPSContext, HeaderCommentCases) {
    struct Case {
        const char* name;
        std::string text;
        double x1, y1;  // the box's upper corner in inches, or 8.5 by 11 (the default) when not read
        // -1 stands for a count that was not read, which also covers a count of 0.
        int32_t pages;
        int32_t model;
    };
    // Points become inches in the expected values: the CR case's 144 by 72 is 2 by 1, and the
    // default 8.5 by 11 is 612 by 792 points. For a plain document the order is the medium, then
    // the box, then the default; an EPS puts its box first. In the case of a medium without a
    // size, the first has width 0 and the second no height, so neither counts and the default
    // stays.
    const Case kCases[] = {
        {"box and colours at the end, read from the trailer",
         "%!PS-Adobe-3.0\n%%BoundingBox: (atend)\n%%DocumentProcessColors: (atend)\n%%EndComments\n1 pop\n"
         "%%Trailer\n%%BoundingBox: 0 0 200 100\n%%DocumentProcessColors: Black\n%%EOF\n",
         200.0 / 72.0, 100.0 / 72.0, -1, QPS_PT_Gray},
        {"a page count of 0 is not read", "%!PS-Adobe-3.0\n%%Pages: 0\n%%EndComments\n", 8.5, 11.0, -1, QPS_PT_Unset},
        {"an empty box is ignored", "%!PS-Adobe-3.0\n%%BoundingBox: 10 10 10 50\n%%EndComments\n", 8.5, 11.0, -1,
         QPS_PT_Unset},
        {"no PS-Adobe- line: nothing read", "%!PS\n%%BoundingBox: 0 0 72 72\n%%Pages: 2\n", 8.5, 11.0, -1, QPS_PT_Unset},
        {"RGB process colours leave the model", "%!PS-Adobe-3.0\n%%DocumentProcessColors: Red Green\n", 8.5, 11.0, -1,
         QPS_PT_Unset},
        {"CR line ends", "%!PS-Adobe-3.0\r%%BoundingBox: 0 0 144 72\r%%Pages: 4\r", 2.0, 1.0, 4, QPS_PT_Unset},
        {"without a box the medium the defaults name is the page",
         "%!PS-Adobe-3.0\n%%DocumentMedia: Letter 612 792 0 () ()\n%%+ A4 595 842 0 () ()\n%%EndComments\n"
         "%%BeginDefaults\n%%PageMedia: A4\n%%EndDefaults\n",
         595.0 / 72.0, 842.0 / 72.0, -1, QPS_PT_Unset},
        {"without defaults the first medium", "%!PS-Adobe-3.0\n%%DocumentMedia: A5 420 595 0 () ()\n%%+ A4 595 842 0 () ()\n",
         420.0 / 72.0, 595.0 / 72.0, -1, QPS_PT_Unset},
        {"a document's medium wins over its box",
         "%!PS-Adobe-3.0\n%%DocumentMedia: A4 595 842 0 () ()\n%%BoundingBox: 0 0 144 72\n", 595.0 / 72.0, 842.0 / 72.0, -1,
         QPS_PT_Unset},
        {"an EPS keeps its box over the medium",
         "%!PS-Adobe-3.0 EPSF-3.0\n%%DocumentMedia: A4 595 842 0 () ()\n%%BoundingBox: 0 0 144 72\n", 2.0, 1.0, -1,
         QPS_PT_Unset},
        {"an EPS without a box is the medium", "%!PS-Adobe-3.0 EPSF-3.0\n%%DocumentMedia: A5 420 595 0 () ()\n",
         420.0 / 72.0, 595.0 / 72.0, -1, QPS_PT_Unset},
        {"a medium without a size is no page", "%!PS-Adobe-3.0\n%%DocumentMedia: Odd 0 842 0 () ()\n%%+ Half 595\n", 8.5,
         11.0, -1, QPS_PT_Unset},
        {"%%+ continues other comments too",
         "%!PS-Adobe-3.0\n%%DocumentNeededResources: font Times-Roman\n%%+ A4 595 842\n", 8.5, 11.0, -1,
         QPS_PT_Unset},
    };
    // Only the header and trailer are looked at here; no page is run, so the texts need no
    // showpage.
    for (const Case& theCase : kCases) {
        SCOPED_TRACE(theCase.name);
        Doc theDoc(theCase.text);
        QPS_Fileinfo theInfo;
        theDoc.context.getFileinfo(&theInfo);
        EXPECT_DOUBLE_EQ(theInfo.page.box[2], theCase.x1);
        EXPECT_DOUBLE_EQ(theInfo.page.box[3], theCase.y1);
        EXPECT_EQ(theInfo.pageCount, theCase.pages);
        EXPECT_EQ(theInfo.colorModel, theCase.model);
    }
}

TEST(QuennPSContext, BinaryEPSHeaderLimitsTheJobToItsSection) {
    const std::string thePostScript = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 72 144\n%%EndComments\n7 showpage\n";
    // Builds the binary header: four magic bytes, then offset and length, padded with zeros to 30
    // bytes. The tests give 30 as the offset too, so the PostScript begins right behind the
    // header; changing one number means changing the other.
    const auto theHeader = [](uint32_t inOffset, uint32_t inLength) {
        std::string theBytes = "\xC5\xD0\xD3\xC6";
        for (uint32_t theValue : {inOffset, inLength}) {
            // The low byte goes first whatever the machine's own order: an offset of 30 becomes 1E
            // 00 00 00.
            for (int i = 0; i < 4; ++i) theBytes += static_cast<char>((theValue >> (8 * i)) & 0xFF);
        }
        theBytes.resize(30, '\0');
        return theBytes;
    };
    // A section with junk after it, and a file whose offset lies beyond the data.
    Doc theSection(theHeader(30, static_cast<uint32_t>(thePostScript.size())) + thePostScript + "junk junk");
    QPS_Fileinfo theInfo;
    theSection.context.getFileinfo(&theInfo);
    EXPECT_EQ(theInfo.fileType, QPS_FT_EPSBinary);
    EXPECT_DOUBLE_EQ(theInfo.page.box[3], 2.0);
    EXPECT_EQ(theSection.context.getPage(1), QPS_PageDone) << theSection.context.getErrText();
    EXPECT_EQ(topInt(theSection.context), 7);
    // This is where the section's length matters. Had the job read on past it, "junk" would be run
    // as an undefined name, and the result would be a failure instead of the end of the job.
    EXPECT_EQ(theSection.context.getPage(0), QPS_JobDone);
    EXPECT_EQ(theSection.context.hitError(), 1) << theSection.context.getErrText();

    // The offset (four blanks as bytes) lies beyond the data: the job reads everything after the magic.
    Doc theBeyond(std::string("\xC5\xD0\xD3\xC6    ") + "\n" + thePostScript);
    // Four blanks read as an offset are 0x20202020, over 500 million, far past this small
    // document. The job then starts right after the magic, where the blanks and the line end are
    // white space to PostScript, and the 7 is still pushed.
    EXPECT_EQ(theBeyond.context.getPage(1), QPS_PageDone) << theBeyond.context.getErrText();
    EXPECT_EQ(topInt(theBeyond.context), 7);
}

// An Illustrator thumbnail of 3 x 1 pixels: red, red (a run) and blue.
std::string illustratorDocument() {
    // The data begins with a palette of 256 colours of three bytes each, 768 in all; entries not
    // set below stay black.
    std::vector<uint8_t> theData(768, 0);
    theData[0] = 255;       // index 0 red
    theData[3 + 2] = 255;   // index 1 blue
    for (char theChar : std::string("RLE")) theData.push_back(static_cast<uint8_t>(theChar));
    // Here 253 opens a run: 2 pixels of index 0, both red. The 1 after it stands alone as one blue
    // pixel, which makes up the width of 3.
    for (uint8_t theCode : {253, 2, 0, 1}) theData.push_back(theCode);
    std::string theHex;
    static const char kDigits[] = "0123456789ABCDEF";
    for (uint8_t theByte : theData) {
        theHex += kDigits[theByte >> 4];
        theHex += kDigits[theByte & 15];
    }
    std::string theText = "%!PS-Adobe-3.0\n%%Creator: Adobe Illustrator(R) 8.0\n%AI7_Thumbnail: 3 1 8\n%%BeginData: ";
    // The count is of hex digits only, not of the percent signs and line ends added below: 768 + 3
    // + 4 = 775 bytes give 1550 digits.
    theText.append(std::to_string(theHex.size())).append(" Hex Bytes\n");
    // Each line starts with a percent sign, so the interpreter skips the data as comments when the
    // page runs. 1550 digits make 24 full lines of 64 and a last one of 14; append with a position
    // and a length stops at the string's end by itself.
    for (size_t i = 0; i < theHex.size(); i += 64) theText.append("%").append(theHex, i, 64).append("\n");
    theText += "%%EndData\n%%EndComments\n1 showpage\n";
    return theText;
}

TEST(QuennPSContext, IllustratorThumbnailIsReadUntilTheFirstPage) {
    Doc theDoc(illustratorDocument());
    QPS_Fileinfo theInfo;
    theDoc.context.getFileinfo(&theInfo);
    EXPECT_EQ(theInfo.page.thumbnailPresent, 1);
    EXPECT_EQ(theInfo.page.thumbnailWidth, 3);
    EXPECT_EQ(theInfo.page.thumbnailHeight, 1);
    // An Illustrator document without process colours is RGB: the model stays unset.
    EXPECT_EQ(theInfo.colorModel, QPS_PT_Unset);
    // 3 x 1 pixels of three bytes need 9 bytes, so 8 is the largest size that must be refused. The
    // filling of 7 is no value of the expected picture, so a byte left unwritten would show.
    std::vector<uint8_t> thePixels(9, 7);
    EXPECT_EQ(theDoc.context.getThumbnail(thePixels.data(), 8), 0) << "a buffer too small is refused";
    ASSERT_NE(theDoc.context.getThumbnail(thePixels.data(), 9), 0);
    EXPECT_EQ(thePixels, (std::vector<uint8_t>{255, 0, 0, 255, 0, 0, 0, 0, 255}));
    // Running a page ends the thumbnail's life: the same call with the same buffer size, which
    // worked a moment ago, now answers 0. A host has to fetch it before rendering.
    EXPECT_EQ(theDoc.context.getPage(1), QPS_PageDone);
    EXPECT_EQ(theDoc.context.getThumbnail(thePixels.data(), 9), 0);
}

TEST(QuennPSContext, OneBitPreviewBecomesBlackAndWhiteRGB) {
    Doc theDoc("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 8 2\n%%EndComments\n"
               "%%BeginPreview: 8 2 1 2\n% F0\n% 0F\n%%EndPreview\n1 showpage\n");
    QPS_Fileinfo theInfo;
    theDoc.context.getFileinfo(&theInfo);
    EXPECT_NE(theInfo.page.previewPresent, 0);
    EXPECT_EQ(theInfo.page.previewWidth, 8);
    EXPECT_EQ(theInfo.page.previewHeight, 2);
    // 8 x 2 pixels of three bytes: one bit of the preview grows to a whole RGB pixel.
    std::vector<uint8_t> thePixels(48);
    ASSERT_NE(theDoc.context.getPreview(thePixels.data(), 48), 0);
    // A set bit is black in the preview, the opposite of a gray value of 1. The pixel at column x
    // of row y starts at byte 3 * (8 * y + x), so 3 * 15 is the last pixel of row 1, one of the
    // set bits of 0F.
    EXPECT_EQ(thePixels[0], 0);        // row 0: F0, black first
    EXPECT_EQ(thePixels[3 * 4], 255);  // then white
    EXPECT_EQ(thePixels[3 * 8], 255);  // row 1: 0F, white first
    EXPECT_EQ(thePixels[3 * 15], 0);
}

TEST(QuennPSContext, FailuresSetTheErrorFlagWithTheirText) {
    // The constructor does not report the failure itself; the context exists, keeps the error and
    // its text, and answers later page requests with a failure. A host must ask hitError after
    // opening.
    QuennPSContext theMissing(nullptr, "/nonexistent/no.ps", QPS_BC_None, nullptr);
    EXPECT_EQ(theMissing.hitError(), 0);
    EXPECT_STREQ(theMissing.getErrText(), "Cannot open /nonexistent/no.ps for read");
    EXPECT_EQ(theMissing.getPage(1), QPS_Fail);

    // The array holds three bytes with its closing null, but a length of 2 is passed: the length
    // counts, not the terminator.
    const unsigned char kShort[] = "%!";
    QuennPSContext theShort(nullptr, kShort, 2, QPS_BC_None, nullptr, 0);
    EXPECT_EQ(theShort.hitError(), 0);
    EXPECT_STREQ(theShort.getErrText(), "Cannot read mapped file");

    // An unhandled error ends the job: the context fails and renders nothing more.
    Doc theBroken("%!PS-Adobe-3.0\n1 showpage nosuchname 2 showpage\n");
    // The page before the error is still delivered, since the job stops at each showpage and has
    // not yet reached the bad name.
    EXPECT_EQ(theBroken.context.getPage(0), QPS_PageDone);
    EXPECT_EQ(theBroken.context.getPage(0), QPS_Fail);
    EXPECT_EQ(theBroken.context.hitError(), 0);
    EXPECT_NE(std::string(theBroken.context.getErrText()).find("undefined"), std::string::npos)
        << theBroken.context.getErrText();
    // A failed context stays failed: the "2 showpage" behind the error is never reached by asking
    // again.
    EXPECT_EQ(theBroken.context.getPage(0), QPS_Fail);
}

// Each profile setting (RGB, CMYK, gray) takes a setting that names no file, or a file holding a profile
// of its kind; a file that is missing, is no profile or holds another kind is refused, and the setting
// before it stays.
TEST(QuennPSContext, AProfileFileThatCannotStandIsRefused) {
    const std::filesystem::path& theFolder = colourtest::profileFolder();
    ASSERT_FALSE(theFolder.empty());
    // The order must follow the values of the profile kinds, because the loop below uses the kind
    // as the index.
    const std::string theFiles[3] = {(theFolder / "srgb.icc").string(), (theFolder / "jqxcmyk.icc").string(),
                                     (theFolder / "jqxgray.icc").string()};
    // Opened without a document: a profile setting belongs to the platform of the context, so no
    // job is needed to try it. The reference taken below is valid only while this context lives.
    ContextImpl theImpl(nullptr, QPS_BC_None, nullptr);
    ASSERT_NE(theImpl.context(), nullptr);
    const PlatformServices& thePlatform = theImpl.context()->platform();
    for (int theKind : {PlatformServices::kRGBProfile, PlatformServices::kCMYKProfile, PlatformServices::kGrayProfile}) {
        const std::string& theOwn = theFiles[theKind];
        const struct {
            std::string setting;
            // Whether the setting is accepted. The two indices taken modulo 3 pick the other two
            // kinds: for kind 1 they are 2 and 0, so each kind is tried with both wrong profiles.
            bool taken;
        } kCases[] = {{theOwn, true},
                      {theFiles[(theKind + 1) % 3], false},
                      {theFiles[(theKind + 2) % 3], false},
                      {(theFolder / "nosuch.icc").string(), false},
                      {theFolder.string(), false},
                      {"DEVICE", true},
                      {"standard", true},
                      {"", true}};
        for (const auto& theCase : kCases) {
            SCOPED_TRACE(std::to_string(theKind) + " " + theCase.setting);
            // Set afresh before each case, so that a refusal has a known setting to fall back to
            // and a setting accepted in the case before, such as "DEVICE", does not carry over.
            ASSERT_TRUE(theImpl.setProfile(theKind, theOwn.c_str()));
            EXPECT_EQ(theImpl.setProfile(theKind, theCase.setting.c_str()), theCase.taken);
            // An accepted setting is kept letter for letter, upper or lower case and even empty; a
            // refused one leaves the file set just above.
            EXPECT_EQ(thePlatform.profileSetting(theKind), theCase.taken ? theCase.setting : theOwn);
        }
    }
    // The exported calls give the same answers as 1 and 0: each takes its own kind of file and
    // turns down another. The order of the calls differs, so a refusal is seen both before and
    // after an acceptance.
    Doc theDoc("%!PS-Adobe-3.0\n");
    EXPECT_EQ(theDoc.context.setCMYKProfile(theFiles[1].c_str()), 1);
    EXPECT_EQ(theDoc.context.setCMYKProfile(theFiles[0].c_str()), 0);
    EXPECT_EQ(theDoc.context.setRGBProfile(theFiles[1].c_str()), 0);
    EXPECT_EQ(theDoc.context.setRGBProfile(theFiles[0].c_str()), 1);
    EXPECT_EQ(theDoc.context.setGRAYProfile(theFiles[0].c_str()), 0);
    EXPECT_EQ(theDoc.context.setGRAYProfile(theFiles[2].c_str()), 1);
    EXPECT_EQ(theDoc.context.hitError(), 1);  // a refusal is no failure of the context
}

// Every job runs after prolog.ps: a context without it (no embedded files, nothing on the search path)
// renders nothing and says what it missed.
TEST(QuennPSContext, AJobWithoutThePrologFails) {
    const std::string theText = "%!PS-Adobe-3.0\n1 showpage\n";
    // Built directly and not through Doc, whose constructor would hand over the resource files
    // this test must do without.
    QuennPSContext theBare(nullptr, bytes(theText), theText.size(), QPS_BC_None, nullptr, 0);
    EXPECT_EQ(theBare.getPage(1), QPS_Fail);
    EXPECT_STREQ(theBare.getErrText(), "Can't find 'prolog.ps'");
}

// A procedure set loads by its name through the resource map and is begun; a name is never program text.
TEST(QuennPSContext, ProcedureSetsLoadByName) {
    Doc theDoc("%!PS-Adobe-3.0\n");
    // No page has been asked for yet, so loading a set cannot depend on an earlier getPage.
    EXPECT_EQ(theDoc.context.loadprocset(reinterpret_cast<const unsigned char*>("CIDInit")), 1);
    EXPECT_EQ(theDoc.context.loadprocset(reinterpret_cast<const unsigned char*>("_AI")), 0);  // _regproc refuses it
    EXPECT_EQ(theDoc.context.loadprocset(reinterpret_cast<const unsigned char*>("x /ProcSet findresource")), 0);
    EXPECT_EQ(theDoc.context.loadprocset(reinterpret_cast<const unsigned char*>("NoSuchSet")), 0);
}

// A set-up that passes the checks but gives no page geometry (an endless box, axes of no length) fails
// the page when its device is installed; a sound one renders.
TEST(QuennPSContext, APageGeometryThatCannotBeInstalledFailsThePage) {
    struct Case {
        const char* what;
        // A plain function pointer is enough because the cases capture nothing; each changes only
        // what it names in a set-up that otherwise has its defaults.
        void (*set)(QuennPSPageDevSetup&);
        QPS_Stat result;
    };
    // The bad cases slip through the simple checks: an infinite upper edge and one of 1e-320 both
    // still lie above the lower edge of 0. The second is so small that dividing hundreds of pixels
    // by it exceeds the range of a double, so no scale can come of it.
    const Case kCases[] = {
        {"the default set-up", [](QuennPSPageDevSetup&) {}, QPS_PageDone},
        {"850 x 1100 pixels over letter", [](QuennPSPageDevSetup& s) { s.width = 850; s.height = 1100; }, QPS_PageDone},
        {"a page box without end", [](QuennPSPageDevSetup& s) { s.box[2] = INFINITY; }, QPS_Fail},
        {"a box too narrow to scale", [](QuennPSPageDevSetup& s) { s.box[2] = 1e-320; }, QPS_Fail},
        {"no x axis", [](QuennPSPageDevSetup& s) { s.orientation[0] = s.orientation[1] = 0; }, QPS_Fail},
    };
    for (const Case& theCase : kCases) {
        Doc theDoc("%!PS\n1 showpage\n");
        QuennPSPageDevSetup theSetup;
        theCase.set(theSetup);
        // The set-up must be accepted even in the cases that fail: this is what shows that the
        // failure comes from getPage and not from the earlier check.
        ASSERT_EQ(theDoc.context.setPageDeviceInfo(theSetup), 1) << theCase.what;
        EXPECT_EQ(theDoc.context.getPage(1), theCase.result) << theCase.what;
    }
}

TEST(QuennPSContext, ARunawayPageEndsAtTheDeadline) {
    PSJobLimits theLimits;
    theLimits.timeLimit = std::chrono::milliseconds(200);
    ContextImpl theImpl(nullptr, QPS_BC_None, nullptr, &theLimits);
    Doc::addResources(theImpl);
    // The first call ends at showpage and never meets the loop; the second enters it and can end
    // only by the limit.
    const std::string theText = "%!PS\n1 showpage { } loop\n";
    ASSERT_EQ(theImpl.openMemory(bytes(theText), theText.size(), false), 1);
    EXPECT_EQ(theImpl.getPage(0), QPS_PageDone) << "each call has its own time";
    EXPECT_EQ(theImpl.getPage(0), QPS_Fail);
    EXPECT_NE(std::string(theImpl.errorText()).find("timeout"), std::string::npos) << theImpl.errorText();
}

TEST(QuennPSContext, AnotherThreadStopsARunningJob) {
    PSJobLimits theLimits;
    theLimits.timeLimit = std::chrono::milliseconds(20000);  // a stop that is lost fails the test, not hangs it
    ContextImpl theImpl(nullptr, QPS_BC_None, nullptr, &theLimits);
    Doc::addResources(theImpl);
    // The 2 is pushed just before the endless loop, so finding it on the stack afterwards shows
    // that the job really ran on past its page and that the stop did not clear its operands.
    const std::string theText = "%!PS\n1 showpage 2 { } loop\n";
    ASSERT_EQ(theImpl.openMemory(bytes(theText), theText.size(), false), 1);
    // A request while nothing runs is dropped: the page comes.
    EXPECT_EQ(theImpl.stopProcessing(), 1);
    EXPECT_EQ(theImpl.getPage(0), QPS_PageDone);
    // The host's thread asks until the job's call returns (a request before the run starts is dropped).
    for (int theRound = 0; theRound < 2; ++theRound) {
        std::atomic<bool> theDone{false};
        // Calls into the context while the main thread is inside getPage. The flag is atomic
        // because both threads use it, and requests repeat every 5 ms since one sent too early has
        // no effect.
        std::thread theHost([&] {
            while (!theDone.load()) {
                theImpl.stopProcessing();
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        const auto theStart = std::chrono::steady_clock::now();
        const int theResult = theImpl.getPage(0);
        // The flag is set and the thread joined before any check: the thread refers to locals of
        // this round, and destroying a thread that is not joined would end the whole program.
        theDone = true;
        theHost.join();
        EXPECT_EQ(theResult, QPS_JobDone) << theImpl.errorText();
        // Half of the 20 second limit, so a job that was ended by its deadline instead of the stop
        // cannot pass.
        EXPECT_LT(std::chrono::steady_clock::now() - theStart, std::chrono::seconds(10));
        EXPECT_FALSE(theImpl.failed()) << "a stop is no error";
    }
    // The job's state stays for the host to read.
    QPS_Object theObject{};
    ASSERT_EQ(theImpl.queryStack(0, theObject), 1);
    int32_t theValue;
    std::memcpy(&theValue, theObject.object + 8, sizeof theValue);
    EXPECT_EQ(theValue, 2);
}

// measureJobPage: the size a PostScript job asks for before its first mark becomes the page box; an
// EPS, a PDF, a job that asks nothing or asks too late, and a job that fails keep the header's box.
TEST(QuennPSContext, TheJobsPageSizeIsMeasuredBeforeItsFirstMark) {
    // In the case of the last request, a4 comes first, then 300.5 by 200, then the mark; the 10 by
    // 10 after it is too late, so 300.5 by 200 is the answer and the header's 100 by 50 gives way.
    // Where the result is 0 the box stays as the header or the default has it, such as 420 by 595
    // from the medium.
    const struct {
        const char* what;
        std::string text;
        int result;
        double x1, y1;  // the page box's upper corner in points afterwards
        int page;       // what the document's own job gives for its first page then
    } kCases[] = {
        {"a request", "%!PS-Adobe-3.0\n<< /PageSize [595 842] >> setpagedevice (x) print 0 0 1 1 rectfill showpage\n", 1,
         595, 842, QPS_PageDone},
        {"the last request before the mark",
         "%!PS-Adobe-3.0\n%%BoundingBox: 0 0 100 50\na4 << /PageSize [300.5 200] >> setpagedevice 0 0 1 1 rectfill\n"
         "<< /PageSize [10 10] >> setpagedevice showpage\n",
         1, 300.5, 200, QPS_PageDone},
        {"a request after the first page", "%!PS-Adobe-3.0\nshowpage << /PageSize [595 842] >> setpagedevice\n", 0, 612, 792,
         QPS_PageDone},
        {"a request after a mark", "%!PS-Adobe-3.0\n0 0 1 1 rectfill << /PageSize [595 842] >> setpagedevice\n", 0, 612, 792,
         QPS_PageDone},
        {"no request", "%!PS-Adobe-3.0\n%%DocumentMedia: A5 420 595 0 () ()\n0 0 1 1 rectfill showpage\n", 0, 420, 595,
         QPS_PageDone},
        {"an EPS", "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 100 50\n<< /PageSize [595 842] >> setpagedevice\n", 0, 100, 50,
         QPS_JobDone},
        {"a request the job then fails after", "%!PS-Adobe-3.0\n<< /PageSize [595 842] >> setpagedevice nosuchname\n", 1, 595,
         842, QPS_Fail},
        {"a job that fails first", "%!PS-Adobe-3.0\nnosuchname << /PageSize [595 842] >> setpagedevice\n", 0, 612, 792,
         QPS_Fail},
        {"a request no raster can take", "%!PS-Adobe-3.0\n<< /PageSize [1e30 842] >> setpagedevice\n", 0, 612, 792,
         QPS_JobDone},
    };
    for (const auto& theCase : kCases) {
        SCOPED_TRACE(theCase.what);
        Doc theDoc(theCase.text);
        // Must come before getPage in this test, as the page box is compared before the document's
        // own job starts.
        EXPECT_EQ(theDoc.context.measureJobPage(), theCase.result);
        // Holds for the failing jobs as well: an error met while measuring is not carried into the
        // context, so the host can still go on to render.
        EXPECT_EQ(theDoc.context.hitError(), 1) << theDoc.context.getErrText();
        QPS_Fileinfo theInfo;
        theDoc.context.getFileinfo(&theInfo);
        // The box is kept in inches, so it is turned back into points to compare with the sizes
        // the jobs name.
        EXPECT_DOUBLE_EQ(theInfo.page.box[2] * 72, theCase.x1);
        EXPECT_DOUBLE_EQ(theInfo.page.box[3] * 72, theCase.y1);
        // The document's own job has not begun: it runs from its start.
        EXPECT_EQ(theDoc.context.getPage(1), theCase.page);
    }
    // A PDF document has no job to ask.
    const std::string thePDF = "%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\ntrailer << /Root 1 0 R >>\n%%EOF\n";
    QuennPSContext theContext(nullptr, bytes(thePDF), thePDF.size(), QPS_BC_None, nullptr, 1);
    EXPECT_EQ(theContext.measureJobPage(), 0);
}

TEST(QuennPSContext, AnotherThreadStopsTheMeasuringRun) {
    PSJobLimits theLimits;
    theLimits.timeLimit = std::chrono::milliseconds(20000);  // a stop that is lost fails the test, not hangs it
    ContextImpl theImpl(nullptr, QPS_BC_None, nullptr, &theLimits);
    Doc::addResources(theImpl);
    // The job neither asks for a size nor makes a mark, so nothing but a stop or the time limit
    // can end the measuring.
    const std::string theText = "%!PS-Adobe-3.0\n{ } loop\n";
    ASSERT_EQ(theImpl.openMemory(bytes(theText), theText.size(), false), 1);
    std::atomic<bool> theDone{false};
    std::thread theHost([&] {
        while (!theDone.load()) {
            theImpl.stopProcessing();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    const auto theStart = std::chrono::steady_clock::now();
    const int theResult = theImpl.measureJobPage();
    theDone = true;
    theHost.join();
    // No size was asked for before the stop, so nothing was measured; together with the failure
    // flag checked below, a stopped run looks to the host like a job without a request.
    EXPECT_EQ(theResult, 0);
    EXPECT_LT(std::chrono::steady_clock::now() - theStart, std::chrono::seconds(10));
    EXPECT_FALSE(theImpl.failed()) << theImpl.errorText();
}

TEST(QuennPSContext, SetupIsCheckedAndTheDeviceTakesIt) {
    Doc theDoc(kThreePages);
    QuennPSDevSetup theSetup;
    EXPECT_EQ(theSetup.width, 612);
    EXPECT_EQ(theSetup.antiAliasLevel, -1);
    // A box whose right edge equals its left has no width and is refused at once, without waiting
    // for a page.
    theSetup.box[2] = theSetup.box[0];
    EXPECT_EQ(theDoc.context.setDeviceInfo(theSetup), 0);
    // Back to the defaults, so that the next refusal can come only from the line width and not
    // from the box spoiled before.
    theSetup.init();
    theSetup.minLineWidth = 0.0f;
    EXPECT_EQ(theDoc.context.setDeviceInfo(theSetup), 0);
    theSetup.init();
    theSetup.width = 100;
    theSetup.height = 50;
    EXPECT_EQ(theDoc.context.setDeviceInfo(theSetup), 1);
    EXPECT_EQ(theDoc.context.setDelivery(QPS_PT_RGB, 1, 8), 1);
    ASSERT_EQ(theDoc.context.getPage(1), QPS_PageDone);
    // Rows inside the raster are delivered; arguments outside it answer 0 and write nothing.
    std::vector<unsigned char> theRow(3 * 100 + 16, 0xAB);
    EXPECT_EQ(theDoc.context.getScanLine(0, 0, 99, theRow.data()), 1);
    // Columns are inclusive at both ends, and 49 and 99 are the last row and column of the 100 by
    // 50 raster: this asks for the single corner pixel.
    EXPECT_EQ(theDoc.context.getScanLine(49, 99, 99, theRow.data()), 1);
    // One step past each edge, a range that ends before it begins, and extreme numbers. From
    // INT32_MIN to INT32_MAX the width itself does not fit in 32 bits, so the bounds have to be
    // checked before a width is computed from them.
    const int kOutside[][3] = {{50, 0, 99}, {-1, 0, 99}, {0, -1, 99}, {0, 0, 100}, {0, 5, 4}, {INT32_MAX, 0, 0},
                               {0, INT32_MIN, INT32_MAX}};
    for (const auto& c : kOutside) {
        // The successful calls above wrote into this buffer, so it is filled again; one count at
        // the end then covers both the colour and the alpha call.
        std::fill(theRow.begin(), theRow.end(), 0xAB);
        EXPECT_EQ(theDoc.context.getScanLine(c[0], c[1], c[2], theRow.data()), 0) << c[0] << " " << c[1] << " " << c[2];
        EXPECT_EQ(theDoc.context.getAlphaScanLine(c[0], c[1], c[2], theRow.data()), 0);
        EXPECT_EQ(std::count(theRow.begin(), theRow.end(), 0xAB), static_cast<long>(theRow.size()));
    }
}

TEST(QuennPSContext, ProductAndQueries) {
    // After the page the stack holds, from the top down, 1, the revision and the product name:
    // depths 0 to 2. Depth 3 is therefore the first that must be refused.
    Doc theDoc("%!PS\n/shown 5 def product revision\n1 showpage\n");
    // Name and revision are set before the job starts, since the document reads both on its way to
    // the first showpage.
    EXPECT_EQ(theDoc.context.setProductName("Test Product"), 1);
    EXPECT_EQ(theDoc.context.setRevision(42), 1);
    ASSERT_EQ(theDoc.context.getPage(1), QPS_PageDone);
    QPS_Object theObject{};
    EXPECT_EQ(theDoc.context.querystack(0, &theObject), 1);
    EXPECT_EQ(theDoc.context.querystack(3, &theObject), 0);
    EXPECT_EQ(topInt(theDoc.context), 1);
    ASSERT_EQ(theDoc.context.querystack(1, &theObject), 1);
    int32_t theRevision;
    // The value is taken from the same place as in topInt, which reads only depth 0 and so cannot
    // serve here.
    std::memcpy(&theRevision, theObject.object + 8, sizeof theRevision);
    EXPECT_EQ(theRevision, 42);
    EXPECT_EQ(theDoc.context.querydict(bytes("shown"), &theObject), 1);
    EXPECT_EQ(theDoc.context.querydict(bytes("add"), &theObject), 0) << "systemdict is not searched";
}

TEST(QuennPSContext, FileTypes) {
    struct Case {
        const char* head;
        QPS_Filetype type;
    };
    // Four bytes are given and four decide: "%!PS" is PostScript but "%!Ad" is not, so the opening
    // "%!" alone is not enough. Three different binary signatures lead to the same EPS type.
    const Case kCases[] = {{"%!PS", QPS_FT_PostScript}, {"\xC5\xD0\xD3\xC6", QPS_FT_EPSBinary}, {"%PDF", QPS_FT_PDF},
                           {"\x89\xAD\xB2\x90", QPS_FT_EPSBinary}, {"\xCA\xCF\xD4\xCB", QPS_FT_EPSBinary},
                           {"%JTF", QPS_FT_JTF},        {"%!Ad", QPS_FT_Unknown},            {"GIF8", QPS_FT_Unknown}};
    for (const Case& theCase : kCases) EXPECT_EQ(QuennPSContext::fileType(bytes(theCase.head)), theCase.type) << theCase.head;
}

}  // namespace
