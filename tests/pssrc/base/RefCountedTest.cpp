// Counted objects live while some holder keeps them: copies keep, moves hand over, the last drop
// deletes.
#include <gtest/gtest.h>

#include <utility>

#include "pssrc/base/RefCounted.h"

namespace {

class Tracked : public RefCounted {
public:
    explicit Tracked(int& ioAlive) : mAlive(ioAlive) { ++mAlive; }
    ~Tracked() override { --mAlive; }

private:
    int& mAlive;
};

TEST(RefCounted, TheLastDropDeletes) {
    int theAlive = 0;
    {
        auto theFirst = makeRef<Tracked>(theAlive);
        EXPECT_EQ(theFirst->holders(), 1);
        EXPECT_FALSE(theFirst->isShared());
        {
            const Ref<Tracked> theCopy = theFirst;
            EXPECT_EQ(theFirst->holders(), 2);
            EXPECT_TRUE(theCopy->isShared());
        }
        EXPECT_EQ(theFirst->holders(), 1);
        Ref<Tracked> theMoved = std::move(theFirst);
        EXPECT_FALSE(theFirst);
        EXPECT_EQ(theMoved->holders(), 1);
        EXPECT_EQ(theAlive, 1);
        // Reassigning drops the old object and keeps the new one.
        theMoved = new Tracked(theAlive);
        EXPECT_EQ(theAlive, 1);
        theMoved->keep();  // a holder outside any Ref
        Tracked* const theRaw = theMoved.get();
        theMoved.reset();
        EXPECT_EQ(theAlive, 1);
        theRaw->drop();
    }
    EXPECT_EQ(theAlive, 0);
}

TEST(RefCounted, ACopyStartsWithoutHolders) {
    struct Plain : RefCounted {};
    const auto theOriginal = makeRef<Plain>();
    const Ref<Plain> theSecond = theOriginal;
    const auto theCopy = makeRef<Plain>(*theOriginal);
    EXPECT_EQ(theCopy->holders(), 1);
    EXPECT_EQ(theOriginal->holders(), 2);
}

}  // namespace
