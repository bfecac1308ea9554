#include "platform/kernel/HandleTable.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using platform::kernel::HandleTable;

namespace {

struct Canvas {
    int value = 0;
};
struct Picture {
    std::string name;
};

TEST(HandleTableTest, LooksUpWhatWasInsertedAsItsOwnTypeOnly) {
    HandleTable theTable;
    auto theCanvas = std::make_shared<Canvas>(Canvas{7});
    uint32_t theId = theTable.Insert(theCanvas);
    ASSERT_NE(0u, theId);
    EXPECT_EQ(theCanvas, theTable.Lookup<Canvas>(theId));
    EXPECT_EQ(nullptr, theTable.Lookup<Picture>(theId));  // wrong kind
    EXPECT_EQ(nullptr, theTable.Remove<Picture>(theId));  // and not removable as one
    EXPECT_EQ(theCanvas, theTable.Lookup<Canvas>(theId));
    EXPECT_EQ(nullptr, theTable.Lookup<Canvas>(0));
    EXPECT_EQ(nullptr, theTable.Lookup<Canvas>(theId + 1));  // never issued
    EXPECT_EQ(0u, theTable.Insert(std::shared_ptr<Canvas>()));
}

TEST(HandleTableTest, RemovedIdsStayRefusedAndAreNotReissued) {
    HandleTable theTable;
    uint32_t theFirst = theTable.Insert(std::make_shared<Canvas>());
    ASSERT_NE(nullptr, theTable.Remove<Canvas>(theFirst));
    EXPECT_EQ(nullptr, theTable.Lookup<Canvas>(theFirst));
    EXPECT_EQ(nullptr, theTable.Remove<Canvas>(theFirst));
    uint32_t theSecond = theTable.Insert(std::make_shared<Canvas>());
    EXPECT_NE(theFirst, theSecond);
    EXPECT_EQ(nullptr, theTable.Lookup<Canvas>(theFirst));
    EXPECT_EQ(1u, theTable.Count());
}

TEST(HandleTableTest, ALookedUpObjectOutlivesItsRemoval) {
    HandleTable theTable;
    std::weak_ptr<Picture> theWatch;
    uint32_t theId;
    {
        auto thePicture = std::make_shared<Picture>(Picture{"held"});
        theWatch = thePicture;
        theId = theTable.Insert(std::move(thePicture));
    }
    std::shared_ptr<Picture> theHeld = theTable.Lookup<Picture>(theId);
    theTable.Remove<Picture>(theId);
    ASSERT_FALSE(theWatch.expired());
    EXPECT_EQ("held", theHeld->name);
    theHeld.reset();
    EXPECT_TRUE(theWatch.expired());
}

TEST(HandleTableTest, TheProcessTableIsOneTable) {
    EXPECT_EQ(&HandleTable::Process(), &HandleTable::Process());
    uint32_t theId = HandleTable::Process().Insert(std::make_shared<Canvas>(Canvas{3}));
    ASSERT_NE(0u, theId);
    EXPECT_EQ(3, HandleTable::Process().Remove<Canvas>(theId)->value);
}

// Threads insert, look up and remove at once; each sees only its own objects, intact.
TEST(HandleTableTest, ThreadsShareTheTableSafely) {
    HandleTable theTable;
    std::atomic<int> theFaults{0};
    std::vector<std::thread> theThreads;
    for (int t = 0; t < 8; ++t) {
        theThreads.emplace_back([&, t] {
            std::vector<uint32_t> theIds;
            for (int i = 0; i < 2000; ++i) {
                theIds.push_back(theTable.Insert(std::make_shared<Canvas>(Canvas{t * 10000 + i})));
                if (i % 3 == 0) {
                    uint32_t theId = theIds[theIds.size() / 2];
                    auto theCanvas = theTable.Remove<Canvas>(theId);
                    if (!theCanvas || theTable.Lookup<Canvas>(theId)) ++theFaults;
                    theIds.erase(theIds.begin() + std::ptrdiff_t(theIds.size() / 2));
                }
            }
            for (size_t i = 0; i < theIds.size(); ++i) {
                auto theCanvas = theTable.Lookup<Canvas>(theIds[i]);
                if (!theCanvas || theCanvas->value / 10000 != t) ++theFaults;
            }
        });
    }
    for (auto& theThread : theThreads) theThread.join();
    EXPECT_EQ(0, theFaults.load());
}

}  // namespace
