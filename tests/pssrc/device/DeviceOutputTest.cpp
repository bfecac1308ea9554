// The null device's page flags, and a device's life: kept by its holders, freed by the last drop.
#include <gtest/gtest.h>

#include "pssrc/device/DeviceOutput.h"

namespace {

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
    EXPECT_EQ(theDevice.pagesShown, 0);
    theDevice.flags |= DeviceOutput::kMarked;
    theDevice.flushpage();
    theDevice.flushpage();
    EXPECT_EQ(theDevice.pagesShown, 1);
    EXPECT_EQ(theDevice.flags & (DeviceOutput::kMarked | DeviceOutput::kShown), DeviceOutput::kShown);
    // Two showpages without painting count two pages and leave the page shown.
    theDevice.showpage();
    EXPECT_EQ(theDevice.pagesShown, 2);
    EXPECT_TRUE(theDevice.markedOrShown());
    theDevice.erasepage();
    EXPECT_FALSE(theDevice.markedOrShown());
}

TEST(DeviceOutput, LivesWhileKept) {
    int theAlive = 0;
    Ref<DeviceOutput> theContexts(new Tracked(theAlive));
    {
        const Ref<DeviceOutput> theRun = theContexts;  // a page run keeps the device it paints into
        theContexts = new Tracked(theAlive);           // the context makes another
        EXPECT_EQ(theAlive, 2);
        EXPECT_EQ(theRun->holders(), 1);
    }
    EXPECT_EQ(theAlive, 1);
    theContexts.reset();
    EXPECT_EQ(theAlive, 0);
}

}  // namespace
