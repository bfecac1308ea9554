/*
 * Drives FilChan, a byte channel that keeps its contents in blocks from a MemBlockStore, and
 * compares it with known data and with a plain vector. The store's mode changes the rules: in the
 * graphics mode a seek past the length extends the channel, Printf writes and a failed allocation
 * is reported, while in the interpreter's mode the seek is refused, Printf writes nothing and no
 * assertion is raised. Rationed allocators force failures in the middle of a write to show which
 * bytes survive. Allocator, store and channel are declared in that order, so the channel is
 * destroyed first.
 */
#include "Utilities/Channels/FilChan.h"
#include "Utilities/Channels/MemBlockStore.h"
#include "tests/Utilities/Errors/EventFileFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <dlfcn.h>
#include <random>
#include <string>
#include <vector>

namespace {

// The generator gives the same bytes for the same seed on every platform, so a failure can be
// repeated.
std::vector<uint8_t> Pattern(size_t inCount, uint32_t inSeed = 1) {
    std::vector<uint8_t> theBytes(inCount);
    std::mt19937 theRandom(inSeed);
    for (auto& theByte : theBytes) theByte = static_cast<uint8_t>(theRandom());
    return theBytes;
}

std::vector<uint8_t> ReadAll(FilChan& ioChannel) {
    // Asks for 16 bytes more than Length() reports, so a channel that delivers too much yields a
    // longer vector and fails the comparison. The channel is left standing at its end.
    std::vector<uint8_t> theBytes(static_cast<size_t>(ioChannel.Length()) + 16);
    EXPECT_TRUE(ioChannel.Rewind());
    theBytes.resize(ioChannel.Read(theBytes.data(), theBytes.size()));
    return theBytes;
}

// The storage size covers the channel object, 8 further bytes and whole blocks, so removing the
// first two leaves a multiple of the block size. For 5000 bytes in blocks of 2048 the result is 3.
int64_t Blocks(const FilChan& inChannel) {
    return (inChannel.GetStorageSize() - 8 - static_cast<int64_t>(sizeof(FilChan))) /
           static_cast<int64_t>(MemBlockStore::BlockBytes());
}

// Hands out a fixed number of blocks, then fails (or throws, as the interpreter's pool does).
class RationedAllocator final : public BlockAllocator {
public:
    enum class OnExhaustion { ReturnNull, Throw };
    RationedAllocator(int inBlocks, OnExhaustion inMode) : mLeft(inBlocks), mMode(inMode) {}
    void* Allocate(size_t inBytes) override {
        if (mLeft == 0) {
            // Callers can tell this exception only by its type, const char*, since the pointer
            // itself is null.
            if (mMode == OnExhaustion::Throw) throw static_cast<const char*>(nullptr);
            return nullptr;
        }
        --mLeft;
        // A new HeapBlockAllocator serves each call, so this relies on a block being freeable
        // through another instance than the one that allocated it.
        return HeapBlockAllocator().Allocate(inBytes);
    }
    void Free(void* inBlock) override { HeapBlockAllocator().Free(inBlock); }
    // Allocations still allowed. Free does not raise it, so it limits the total over the
    // allocator's life and not the blocks in use at one time.
    int mLeft;
    OnExhaustion mMode;
};

// Global because the hook is a plain function without a context argument through which a test
// could pass its own list.
std::vector<std::string> gAssertions;
void RecordAssertion(const char*, int32_t, const char* inExpression) { gAssertions.push_back(inExpression); }

// Records the block stores' assertions for one scope.
class RecordedAssertions {
public:
    // Installs the hook and keeps the one it replaces for the destructor, then empties the list so
    // that entries from an earlier test do not count.
    RecordedAssertions() : mPrevious(SetBlockStoreAssertionHook(&RecordAssertion)) { gAssertions.clear(); }
    ~RecordedAssertions() { SetBlockStoreAssertionHook(mPrevious); }

private:
    BlockStoreAssertionHook mPrevious;
};

TEST(FilChan, FiveThousandBytesTakeThreeBlocksAndReadBackFromAnyBlock) {
    MemBlockStore theStore;
    auto theChannel = NewFilChan(&theStore);
    auto theData = Pattern(5000);
    ASSERT_EQ(5000u, theChannel->Write(theData.data(), theData.size()));
    EXPECT_EQ(5000, theChannel->Length());
    EXPECT_TRUE(theChannel->AtEnd());
    EXPECT_EQ(3, Blocks(*theChannel));

    // 4096 is the first byte of the third block. Only 5000 - 4096 = 904 bytes follow, so the
    // request for 1000 comes back short.
    ASSERT_TRUE(theChannel->Seek(4096, SeekOrigin::Start));
    std::vector<uint8_t> theTail(1000);
    ASSERT_EQ(904u, theChannel->Read(theTail.data(), theTail.size()));
    EXPECT_EQ(0, std::memcmp(theTail.data(), theData.data() + 4096, 904));
    EXPECT_EQ(theData, ReadAll(*theChannel));
}

TEST(FilChan, SeekOriginsCountFromStartPositionAndBackFromTheLength) {
    MemBlockStore theStore;
    auto theChannel = NewFilChan(&theStore);
    auto theData = Pattern(100);
    theChannel->Write(theData.data(), theData.size());
    // An offset from the end counts backwards when positive: 100 - 10 = 90.
    ASSERT_TRUE(theChannel->Seek(10, SeekOrigin::End));
    EXPECT_EQ(90, theChannel->Tell());
    ASSERT_TRUE(theChannel->Seek(-30, SeekOrigin::Current));
    EXPECT_EQ(60, theChannel->Tell());
    // Both this seek (60 - 61) and the next (100 - 101) would land at -1. They are refused and the
    // position stays at 60.
    EXPECT_FALSE(theChannel->Seek(-61, SeekOrigin::Current));
    EXPECT_FALSE(theChannel->Seek(101, SeekOrigin::End));
    EXPECT_EQ(60, theChannel->Tell());
    // GetSize moves the channel to its end as a side effect, as Tell shows afterwards; Length
    // leaves the position alone.
    EXPECT_EQ(100, theChannel->GetSize());
    EXPECT_EQ(100, theChannel->Tell());
}

TEST(FilChan, SeekPastTheLengthExtendsWithZerosOnlyInTheGraphicsMode) {
    MemBlockStore theGraphics(ChannelMode::Graphics);
    auto theChannel = NewFilChan(&theGraphics);
    ASSERT_TRUE(theChannel->Seek(10, SeekOrigin::Start));
    EXPECT_EQ(10, theChannel->Length());
    EXPECT_EQ(std::vector<uint8_t>(10, 0), ReadAll(*theChannel));

    // Extending across block boundaries keeps what was written before.
    auto theData = Pattern(3000);
    ASSERT_TRUE(theChannel->Rewind());
    theChannel->Write(theData.data(), theData.size());
    // Goes back to 0 first, so that the seek to 7000 has to pass over the 3000 written bytes
    // before it adds zeros.
    ASSERT_TRUE(theChannel->Seek(0, SeekOrigin::Start));
    ASSERT_TRUE(theChannel->Seek(7000, SeekOrigin::Start));
    auto theAll = ReadAll(*theChannel);
    ASSERT_EQ(7000u, theAll.size());
    EXPECT_TRUE(std::equal(theData.begin(), theData.end(), theAll.begin()));
    EXPECT_TRUE(std::all_of(theAll.begin() + 3000, theAll.end(), [](uint8_t b) { return b == 0; }));

    // The growth is bounded: no seek fills memory up to an arbitrary 64-bit target.
    EXPECT_FALSE(theChannel->Seek(INT64_MAX, SeekOrigin::Start));
    // One byte more than the growth allowed beyond the present length of 7000; the refusal must
    // not change the length.
    EXPECT_FALSE(theChannel->Seek(7000 + FilChan::kMaxSeekGrowth + 1, SeekOrigin::Start));
    EXPECT_EQ(7000, theChannel->Length());
    // Counting from the end is backwards, so a negative offset goes beyond the length, here by
    // exactly the permitted growth.
    ASSERT_TRUE(theChannel->Seek(-FilChan::kMaxSeekGrowth, SeekOrigin::End)) << "up to the bound, from any origin";
    EXPECT_EQ(7000 + FilChan::kMaxSeekGrowth, theChannel->Length());

    MemBlockStore theInterpreter(ChannelMode::Interpreter);
    auto theOther = NewFilChan(&theInterpreter);
    theOther->Write("abc", 3);
    EXPECT_FALSE(theOther->Seek(10, SeekOrigin::Start));
    EXPECT_EQ(3, theOther->Length());
    EXPECT_EQ(3, theOther->Tell());
    // A seek to exactly the length needs no growth, so this mode accepts it too.
    EXPECT_TRUE(theOther->Seek(3, SeekOrigin::Start));
}

TEST(FilChan, AWriteAfterAFullBlockAndGetSizeStartsANewBlock) {
    MemBlockStore theStore;
    auto theChannel = NewFilChan(&theStore);
    auto theData = Pattern(2049);
    // 2048 bytes fill one block exactly; byte 2049 is kept back for the write that must open the
    // second.
    theChannel->Write(theData.data(), 2048);
    EXPECT_EQ(2048, theChannel->GetSize());
    // Back to the start and to the end again: the channel stands at the end of the full last block.
    theChannel->Rewind();
    EXPECT_EQ(2048, theChannel->GetSize());
    ASSERT_EQ(1u, theChannel->Write(theData.data() + 2048, 1));
    EXPECT_EQ(2049, theChannel->Length());
    EXPECT_EQ(theData, ReadAll(*theChannel));
}

TEST(FilChan, ReadingAtTheEndNeverLosesAnUnflushedPage) {
    MemBlockStore theStore;
    auto theChannel = NewFilChan(&theStore);
    auto theData = Pattern(4096);
    theChannel->Write(theData.data(), theData.size());
    uint8_t theByte;
    // The position is on a block boundary with nothing left to read. The comparison below shows
    // that the attempt did not cost the bytes written last.
    EXPECT_EQ(0u, theChannel->Read(&theByte, 1));
    EXPECT_EQ(theData, ReadAll(*theChannel));
}

// Random writes, seeks and reads against a plain byte vector, in both modes.
TEST(FilChan, BehavesLikeAByteVectorUnderRandomOperations) {
    for (ChannelMode theMode : {ChannelMode::Graphics, ChannelMode::Interpreter}) {
        MemBlockStore theStore(theMode);
        auto theChannel = NewFilChan(&theStore);
        std::vector<uint8_t> theModel;
        // Never exceeds theModel.size(), because a write or an accepted seek enlarges the model
        // first. The unsigned subtraction in the read case therefore cannot wrap.
        size_t thePosition = 0;
        std::mt19937 theRandom(7);
        for (int theStep = 0; theStep < 3000; ++theStep) {
            switch (theRandom() % 3) {
                case 0: {
                    auto theData = Pattern(theRandom() % 5000, theStep);
                    ASSERT_EQ(theData.size(), theChannel->Write(theData.data(), theData.size()));
                    // The model only grows here; a write that ends inside the existing bytes
                    // overwrites them and leaves the length alone.
                    if (theModel.size() < thePosition + theData.size()) theModel.resize(thePosition + theData.size());
                    std::copy(theData.begin(), theData.end(), theModel.begin() + thePosition);
                    thePosition += theData.size();
                    break;
                }
                case 1: {
                    // Targets reach up to 2999 bytes past the length, and the added 3000 keeps the
                    // divisor above zero while the model is empty.
                    size_t theTarget = theRandom() % (theModel.size() + 3000);
                    bool theBeyond = theTarget > theModel.size();
                    bool theResult = theChannel->Seek(static_cast<int64_t>(theTarget), SeekOrigin::Start);
                    if (theBeyond && theMode == ChannelMode::Interpreter) {
                        ASSERT_FALSE(theResult);
                        // Leaves only the switch, so the checks after it still confirm that a
                        // refused seek changed neither position nor length.
                        break;
                    }
                    ASSERT_TRUE(theResult);
                    if (theBeyond) theModel.resize(theTarget, 0);
                    thePosition = theTarget;
                    break;
                }
                default: {
                    std::vector<uint8_t> theBuffer(theRandom() % 5000);
                    size_t theExpected = std::min(theBuffer.size(), theModel.size() - thePosition);
                    ASSERT_EQ(theExpected, theChannel->Read(theBuffer.data(), theBuffer.size()));
                    ASSERT_TRUE(std::equal(theBuffer.begin(), theBuffer.begin() + theExpected,
                                           theModel.begin() + thePosition));
                    thePosition += theExpected;
                }
            }
            ASSERT_EQ(static_cast<int64_t>(thePosition), theChannel->Tell());
            ASSERT_EQ(static_cast<int64_t>(theModel.size()), theChannel->Length());
        }
        EXPECT_EQ(theModel, ReadAll(*theChannel));
    }
}

TEST(FilChan, AWriteWhoseBlockCannotBeAllocatedAnswersTheBytesStored) {
    RecordedAssertions theRecord;
    RationedAllocator theAllocator(2, RationedAllocator::OnExhaustion::ReturnNull);
    MemBlockStore theStore(ChannelMode::Graphics, &theAllocator);
    auto theChannel = NewFilChan(&theStore);
    auto theData = Pattern(5000);
    // The page flushes into the first block, the second block takes the next page, the third fails.
    EXPECT_EQ(4096u, theChannel->Write(theData.data(), theData.size()));
    EXPECT_EQ(4096, theChannel->Tell());
    EXPECT_EQ(4096, theChannel->Length());
    EXPECT_EQ(std::vector<std::string>{"newblk != NULL"}, gAssertions);
    // Both blocks are used up, so growing from 4096 to 6000 fails like the write did. The
    // assertion list is compared before this seek, which asks for storage again.
    EXPECT_FALSE(theChannel->Seek(6000, SeekOrigin::Start));
    std::vector<uint8_t> theStored(theData.begin(), theData.begin() + 4096);
    EXPECT_EQ(theStored, ReadAll(*theChannel));
}

TEST(FilChan, TheInterpretersModeReportsNoAssertionAndSurvivesAThrowingAllocator) {
    RecordedAssertions theRecord;
    RationedAllocator theAllocator(1, RationedAllocator::OnExhaustion::Throw);
    MemBlockStore theStore(ChannelMode::Interpreter, &theAllocator);
    auto theChannel = NewFilChan(&theStore);
    auto theData = Pattern(3000);
    // The exception passes through Write, so no count is returned. Length and Tell have to show
    // the 2048 bytes that were taken before the second block was asked for.
    EXPECT_THROW(theChannel->Write(theData.data(), theData.size()), const char*);
    EXPECT_EQ(2048, theChannel->Length());
    EXPECT_EQ(2048, theChannel->Tell());
    std::vector<uint8_t> theStored(theData.begin(), theData.begin() + 2048);
    EXPECT_EQ(theStored, ReadAll(*theChannel));
    // The recording hook is installed here too, so an empty list means that no assertion was
    // raised.
    EXPECT_TRUE(gAssertions.empty());
}

using FilChanEvents = EventFileFixture;

// Without a hook of its own, the graphics library's store reports through the event log.
TEST_F(FilChanEvents, TheGraphicsLibraryReportsABlockItCouldNotAllocate) {
    RationedAllocator theAllocator(0, RationedAllocator::OnExhaustion::ReturnNull);
    MemBlockStore theStore(ChannelMode::Graphics, &theAllocator);
    auto theChannel = NewFilChan(&theStore);
    auto theData = Pattern(3000);
    // Even with no block to be had the first 2048 bytes count as written; the failure shows in the
    // short count and in the log.
    EXPECT_EQ(2048u, theChannel->Write(theData.data(), theData.size()));
    // The search stops before the line number, so that edits to the store's source do not break
    // this test.
    EXPECT_NE(std::string::npos, Events().find("Assertion Failed in MemBlockStore.cpp line ")) << Events();
    EXPECT_NE(std::string::npos, Events().find(" (newblk != NULL)")) << Events();
}

TEST(FilChan, FormattedOutputInTheGraphicsModeOnly) {
    MemBlockStore theGraphics(ChannelMode::Graphics);
    auto theChannel = NewFilChan(&theGraphics);
    // "42 1.50 text" has 12 characters. The joined text checked below shows that no terminating
    // zero is stored between the pieces.
    EXPECT_EQ(12, theChannel->Printf("%d %.2f %s", 42, 1.5, "text"));
    EXPECT_EQ(3, theChannel->PutString("abc"));
    EXPECT_TRUE(theChannel->PutChar('!'));
    auto theAll = ReadAll(*theChannel);
    EXPECT_EQ("42 1.50 textabc!", std::string(theAll.begin(), theAll.end()));

    MemBlockStore theInterpreter(ChannelMode::Interpreter);
    auto theOther = NewFilChan(&theInterpreter);
    EXPECT_EQ(0, theOther->Printf("%d", 42));
    EXPECT_EQ(0, theOther->Length());
}

TEST(FilChan, ReleasedBlocksLeaveNoPositionUntilTheNextSeekAndCloseDetaches) {
    MemBlockStore theStore;
    auto theChannel = NewFilChan(&theStore);
    auto theData = Pattern(5000);
    theChannel->Write(theData.data(), theData.size());
    theChannel->ReleaseBlocks();
    EXPECT_EQ(-1, theChannel->Tell());
    EXPECT_EQ(0, theChannel->Length());
    // Without a position a write stores nothing and answers 0; the Rewind that follows gives the
    // channel a position again.
    EXPECT_EQ(0u, theChannel->Write("x", 1));
    ASSERT_TRUE(theChannel->Rewind());
    EXPECT_EQ(1u, theChannel->Write("x", 1));
    EXPECT_EQ(1, theChannel->Length());

    EXPECT_EQ(FilChan::AttachResult::AlreadyAttached, theChannel->Attach(&theStore));
    // The first Close detaches the store and answers 0, the second finds nothing attached and
    // answers 1. Attach was tried before this, while the store was still in place.
    EXPECT_EQ(0, theChannel->Close());
    EXPECT_EQ(1, theChannel->Close());
    EXPECT_FALSE(theChannel->IsOpen());
    EXPECT_EQ(0u, theChannel->Write("x", 1));
    EXPECT_EQ(FilChan::AttachResult::NoStore, theChannel->Attach(nullptr));
    EXPECT_EQ(nullptr, NewFilChan(nullptr));
}

// The channel is one source compiled into both libraries: each keeps its copy private, so neither
// exports it and neither can bind to the other's.
TEST(FilChan, EachLibraryKeepsItsChannelPrivate) {
    for (const char* theLibrary : {"libMorvellan6.so", "libMorvellan6PSCE.so"}) {
        std::string thePath = std::string(MV_BINARY_DIR) + "/" + theLibrary;
        // RTLD_LOCAL keeps each library's symbols out of the global scope, and RTLD_NOW makes the
        // load fail at once if a function cannot be resolved.
        void* theHandle = dlopen(thePath.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(nullptr, theHandle) << dlerror();
        // The mangled names spell NewFilChan(BlockStore*) and FilChan::Write(const void*, unsigned
        // long). They must be changed along with those signatures, because a name that no longer
        // exists is not found either.
        EXPECT_EQ(nullptr, dlsym(theHandle, "_Z10NewFilChanP10BlockStore")) << theLibrary;
        EXPECT_EQ(nullptr, dlsym(theHandle, "_ZN7FilChan5WriteEPKvm")) << theLibrary;
        dlclose(theHandle);
    }
}

}  // namespace
