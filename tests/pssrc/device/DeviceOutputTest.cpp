// The null device's answers and page flags, and a device's life: kept by its holders, freed by the
// last drop.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "pssrc/base/JobEnvironment.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/device/CachedItem.h"
#include "pssrc/device/DeviceOutput.h"
#include "pssrc/geom/QPSMatrix.h"
#include "pssrc/geom/SubPath.h"
#include "pssrc/pixel/ClrComp.h"
#include "pssrc/raster/ClipNode.h"
#include "tests/pssrc/support/RecordingDevice.h"

namespace {

// Counts live devices in an int owned by the test, so a test can see exactly when the last
// holder's drop frees one.
class Tracked : public DeviceOutput {
public:
    explicit Tracked(int& ioAlive) : DeviceOutput("Tracked", nullptr, ClrDef()), mAlive(ioAlive) { ++mAlive; }
    ~Tracked() override { --mAlive; }

private:
    int& mAlive;
};

TEST(DeviceOutput, PagesAreMarkedShownAndErased) {
    DeviceOutput theDevice("null", nullptr, ClrDef());
    // flushpage shows a marked page once, and neither an unmarked nor a shown one.
    theDevice.flushpage();
    // Nothing has set kMarked yet, so the flush above must not count a page.
    EXPECT_EQ(theDevice.pagesShown, 0);
    theDevice.flags |= DeviceOutput::kMarked;
    theDevice.flushpage();
    theDevice.flushpage();
    // The first flush counts the page and swaps kMarked for kShown; the second finds no mark and
    // leaves the count at 1.
    EXPECT_EQ(theDevice.pagesShown, 1);
    EXPECT_EQ(theDevice.flags & (DeviceOutput::kMarked | DeviceOutput::kShown), DeviceOutput::kShown);
    // Two showpages without painting count two pages and leave the page shown.
    theDevice.showpage();
    // Unlike flushpage, showpage counts a page that carries no mark, so the total goes from 1 to
    // 2.
    EXPECT_EQ(theDevice.pagesShown, 2);
    EXPECT_TRUE(theDevice.markedOrShown());
    theDevice.erasepage();
    EXPECT_FALSE(theDevice.markedOrShown());
}

// A clip object of its own kind, for the clip answers.
class TestClip : public ClipNode {
public:
    // The clip only needs an identity to compare pointers against. It has no state of its own, so
    // clone can return a fresh one.
    TestClip() : ClipNode(nullptr, kPathList) {}
    std::unique_ptr<ClipNode> clone() const override { return std::make_unique<TestClip>(); }
};

// Each row makes one call on the same device, then checks both its answer and the text it left in
// the context. The rows share the device, path and buffers through reference captures, so these
// must be declared before the table and outlive it.
TEST(DeviceOutput, TheNullDeviceAnswersEveryCall) {
    PSContext theContext;
    const JobEnvironment::Scope theJob(theContext.environment());
    DeviceOutput theDevice("null", &theContext, ClrDef(CS_DeviceRGB));
    const auto theClip = makeRef<ClipNode, TestClip>();
    SubPath thePath(&theContext, QPSPnt(0, 0), QPSPnt(10, 10));
    const ClrComp theColour;
    int32_t theRange[2] = {0, 9}, theOther[2] = {0, 0};
    uint8_t theRow[64] = {};
    // Answers of different types are folded into one long: pointers become 1 or 0 for set or null,
    // and void calls return a fixed 0 or the device's flags afterwards.
    struct Case {
        const char* what;
        std::function<long()> call;
        long answer;
        const char* stubbed;  // the operation the STUBBED line names, or null for a silent call
    };
    // The getDefaultMatrix row packs two results as answer * 10 + identity, so 1 means the call
    // returned 0 and a and d are both 1. Its matrix starts as zeros, so the device must have
    // written them. The fill and stroke rows read the flags and expect 0, which holds only while
    // no earlier row sets a flag.
    const Case kCases[] = {
        {"open", [&] { return long(theDevice.open(QPSMatrix(MATINIT_Ident))); }, 0, nullptr},
        {"initclip", [&] { return long(theDevice.initclip().get() != nullptr); }, 0, nullptr},
        {"clip keeps the current clip", [&] { return long(theDevice.clip(thePath, theClip.get(), nullptr, false).get() == theClip.get()); }, 1, nullptr},
        {"getScanLine into a buffer", [&] { return long(theDevice.getScanLine(0, theRange, nullptr, theRow)); }, 0, nullptr},
        {"getScanLine of the device", [&] { return long(theDevice.getScanLine(0) != nullptr); }, 0, nullptr},
        {"getAlphaScanLine", [&] { return long(theDevice.getAlphaScanLine(0, theRange, theRow)); }, 0, nullptr},
        {"getRenderLimits", [&] { return long(theDevice.getRenderLimits(theRange, theOther)); }, 0, nullptr},
        {"nextBand", [&] { int32_t theBand[4] = {}; return long(theDevice.nextBand(theBand)); }, 0, nullptr},
        {"newCacheDevice", [&] { return long(theDevice.newCacheDevice(CharMetrics(), ClrDef(), 0, 1000).get() != nullptr); }, 0, nullptr},
        {"detachRaster", [&] { return long(theDevice.detachRaster().get() != nullptr); }, 0, nullptr},
        {"getclippath", [&] { return long(theDevice.getclippath(theClip.get(), thePath)); }, 0, nullptr},
        {"getDefaultMatrix is the identity", [&] { QPSMatrix theM(MATINIT_Zero); return long(theDevice.getDefaultMatrix(theM) * 10 + (theM.a == 1 && theM.d == 1)); }, 1, nullptr},
        {"getClrDef", [&] { ClrDef theDef; theDevice.getClrDef(theDef); return long(theDef.ncomp()); }, 3, nullptr},
        {"bitsPerComponent without a page device", [&] { return long(theDevice.bitsPerComponent()); }, 8, nullptr},
        {"getCC", [&] { return long(theDevice.getCC() != nullptr); }, 0, "DeviceOutput::getCC()"},
        {"pushTrStack", [&] { return long(theDevice.pushTrStack(0x20, nullptr)); }, -1, "DeviceOutput::pushTrStack()"},
        {"popTrStack", [&] { theDevice.popTrStack(nullptr, nullptr, nullptr, nullptr, 0); return 0L; }, 0, "DeviceOutput::popTrStack()"},
        {"popSMask", [&] { return long(theDevice.popSMask()); }, -1, "DeviceOutput::popSMask()"},
        {"recycleSMask", [&] { theDevice.recycleSMask(3); return 0L; }, 0, "DeviceOutput::recycleSMask()"},
        {"fill paints nothing", [&] { theDevice.fill(thePath, 0, theColour, nullptr); return long(theDevice.flags); }, 0, nullptr},
        {"stroke paints nothing", [&] { theDevice.stroke(thePath, QPSMatrix(MATINIT_Ident), 0, theColour, nullptr); return long(theDevice.flags); }, 0, nullptr},
    };
    for (const Case& theCase : kCases) {
        EXPECT_EQ(theCase.call(), theCase.answer) << theCase.what;
        // Taking the output after every call also empties it. Otherwise the line from recycleSMask
        // would still be there when the silent fill row expects an empty string.
        const std::string theOutput = theContext.takeOutput();
        if (theCase.stubbed) {
            // The source line number is copied from the output itself, so the test doesn't break
            // when DeviceOutput.cpp shifts. The last colon is used because the operation name
            // holds colons too. If there is no colon, rfind + 1 wraps to 0 and the whole output is
            // appended to the prefix, which cannot match.
            EXPECT_EQ(theOutput, std::string("STUBBED ") + theCase.stubbed + " pssrc/device/DeviceOutput.cpp:" +
                                     theOutput.substr(theOutput.rfind(':') + 1))
                << theCase.what;
            // The comparison above accepts any tail after the last colon, so the closing newline
            // needs its own check.
            EXPECT_EQ(theOutput.back(), '\n') << theCase.what;
        } else {
            EXPECT_EQ(theOutput, "") << theCase.what;
        }
    }
}

// Covers the four combinations of kMarked and kShown, with a fresh device for each so that no
// count or flag carries over. Only marked without shown counts a page; with both set, kShown holds
// the flush back and the mark stays.
TEST(DeviceOutput, FlushpageShowsAMarkedUnshownPageOnce) {
    struct Case {
        const char* what;
        int flags;
        int pages;   // pages shown after flushpage
        int after;   // the page flags after it
    };
    // Also serves as the mask for the result, so other flag bits don't affect the comparison.
    constexpr int kBoth = DeviceOutput::kMarked | DeviceOutput::kShown;
    const Case kCases[] = {
        {"unmarked", 0, 0, 0},
        {"marked", DeviceOutput::kMarked, 1, DeviceOutput::kShown},
        {"shown", DeviceOutput::kShown, 0, DeviceOutput::kShown},
        {"marked again after showing", kBoth, 0, kBoth},
    };
    for (const Case& theCase : kCases) {
        DeviceOutput theDevice("null", nullptr, ClrDef());
        theDevice.flags = theCase.flags;
        theDevice.flushpage();
        EXPECT_EQ(theDevice.pagesShown, theCase.pages) << theCase.what;
        EXPECT_EQ(theDevice.flags & kBoth, theCase.after) << theCase.what;
    }
}

TEST(DeviceOutput, SettingsAndTheEndPageAnswer) {
    DeviceOutput theDevice("null", nullptr, ClrDef());
    theDevice.setAlphaPlane(1);
    EXPECT_TRUE(theDevice.flags & DeviceOutput::kAlphaPlane);
    theDevice.setAlphaPlane(0);
    EXPECT_FALSE(theDevice.flags & DeviceOutput::kAlphaPlane);
    // An EndPage answer of 0 (false, or a real such as 0.7 truncated) keeps the page from delivery.
    theDevice.flags = DeviceOutput::kMarked;
    // A nonzero answer leaves the mark in place, while 0 removes it, so a later flushpage would
    // find nothing to show.
    theDevice.answerEndPage(1);
    EXPECT_EQ(theDevice.flags, DeviceOutput::kMarked);
    theDevice.answerEndPage(0);
    EXPECT_EQ(theDevice.flags, 0);
    theDevice.showpage();
    EXPECT_EQ(theDevice.endPageReason, 0);
    // Erasing with a colour must clear the page flags just as the form without arguments does.
    theDevice.erasepage(ClrComp());
    EXPECT_FALSE(theDevice.markedOrShown());
}

// rectclip turns two opposite corners into a path and hands it to the device's own clip, which the
// recording device logs. That device returns no clip object, hence the empty result.
TEST(DeviceOutput, RectclipClipsByAClosedEvenOddRectangle) {
    PSContext theContext;
    const auto theDevice = makeRef<RecordingDevice>(&theContext);
    const QPSPnt theRect[2] = {QPSPnt(10, 20), QPSPnt(30, 50)};
    const Ref<ClipNode> theClip = theDevice->rectclip(theContext, theRect, nullptr, nullptr);
    EXPECT_FALSE(theClip);
    // Stops the test here if nothing was recorded, since calls[0] below would then be out of
    // range.
    ASSERT_EQ(theDevice->calls.size(), 1u);
    const RecordingDevice::Call& theCall = theDevice->calls[0];
    EXPECT_EQ(theCall.kind, RecordingDevice::Kind::Clip);
    // The 1 is the even-odd choice as clip records it; a fill records its flag bits instead, so
    // kEvenOdd shows up as 8 there.
    EXPECT_EQ(theCall.flags, 1);
    EXPECT_TRUE(theCall.path->isClosed());
    EXPECT_EQ(theDevice->describe(), "clip 1 [] 10 20 30 50\n");
}

// Soft masks are numbered from 0 in the order their groups are pushed: 0x1 yields -1 and uses no
// number, then 0x20 gets 0 and 0x40 gets 1. popSMask answers 1, the latest number.
TEST(DeviceOutput, TheRecordingDeviceMarksPagesAndNumbersSoftMasks) {
    PSContext theContext;
    const auto theDevice = makeRef<RecordingDevice>(&theContext);
    SubPath thePath(&theContext, QPSPnt(0, 0), QPSPnt(4, 2));
    ClrComp theGray;
    theGray.initonly(ClrDef(CS_DeviceGray), ClrBlend());
    theGray.set(0.5, 0);
    theDevice->fill(thePath, DeviceOutput::kEvenOdd, theGray, nullptr);
    EXPECT_EQ(theDevice->pushTrStack(0x1, nullptr), -1);  // a plain group makes no soft mask
    EXPECT_EQ(theDevice->pushTrStack(0x20, nullptr), 0);
    EXPECT_EQ(theDevice->pushTrStack(0x40, nullptr), 1);
    theDevice->popTrStack(nullptr, nullptr, nullptr, nullptr, 1);
    EXPECT_EQ(theDevice->popSMask(), 1);
    theDevice->showpage();
    // Each line gives the call, its flags in decimal, the colour in brackets and, where there is a
    // path, its box. So 0x20 and 0x40 read as 32 and 64.
    EXPECT_EQ(theDevice->describe(),
              "fill 8 [0.5] 0 0 4 2\npushgroup 1 []\npushgroup 32 []\npushgroup 64 []\npopgroup 0 []\n"
              "popsmask 0 []\nshowpage 0 []\n");
    ASSERT_EQ(theDevice->callsOf(RecordingDevice::Kind::ShowPage).size(), 1u);
    // The fill came before showpage, so the recorded call must see the page as marked.
    EXPECT_TRUE(theDevice->callsOf(RecordingDevice::Kind::ShowPage)[0]->marked);
    EXPECT_EQ(theDevice->pagesShown, 1);
}

TEST(DeviceOutput, LivesWhileKept) {
    int theAlive = 0;
    auto theContexts = makeRef<DeviceOutput, Tracked>(theAlive);
    {
        const Ref<DeviceOutput> theRun = theContexts;  // a page run keeps the device it paints into
        // Assigning the raw pointer makes theContexts a holder of the new device and drops its
        // hold on the first. The first stays alive through theRun alone, so two devices exist and
        // its count is 1.
        theContexts = new Tracked(theAlive);           // the context makes another
        EXPECT_EQ(theAlive, 2);
        EXPECT_EQ(theRun->holders(), 1);
    }
    // Leaving the block destroyed theRun, the first device's last holder; only the replacement
    // remains.
    EXPECT_EQ(theAlive, 1);
    theContexts.reset();
    EXPECT_EQ(theAlive, 0);
}

}  // namespace
