#include "Utilities/Files/MacResFork.h"
#include "tests/Utilities/Files/MacForkFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using macfork::Bytes;
using macfork::BuildFork;
using macfork::Get32;
using macfork::Put32;
using macfork::Resource;

constexpr uint32_t kPICT = 0x50494354;  // 'PICT'
constexpr uint32_t kICON = 0x49434F4E;  // 'ICON'

const std::vector<Resource> kTwoTypes = {
    {kICON, 128, "icon bits"}, {kPICT, 255, "other picture"}, {kPICT, 256, "the preview"}};

// Exactly sized heap copies, so that the address sanitizer sees every read past the end.
std::unique_ptr<uint8_t[]> Exact(const Bytes& inBytes, size_t inLength) {
    auto theCopy = std::make_unique<uint8_t[]>(std::max<size_t>(inLength, 1));
    std::memcpy(theCopy.get(), inBytes.data(), inLength);
    return theCopy;
}

std::string Look(const Bytes& inFork, uint32_t inType, int16_t inId) {
    const uint8_t* theData = reinterpret_cast<const uint8_t*>(1);
    uint32_t theLength = 99;
    auto theCopy = Exact(inFork, inFork.size());
    MacResFork theView(theCopy.get(), inFork.size());
    if (!theView.Lookup(inType, inId, theData, theLength)) {
        EXPECT_EQ(nullptr, theData);
        EXPECT_EQ(0u, theLength);
        return "<none>";
    }
    return std::string(reinterpret_cast<const char*>(theData), theLength);
}

TEST(MacResFork, LooksResourcesUpByTypeAndIdentifier) {
    Bytes theFork = BuildFork(kTwoTypes);
    EXPECT_TRUE(MacResFork(theFork.data(), theFork.size()).IsValid());
    EXPECT_EQ("the preview", Look(theFork, kPICT, 256));
    EXPECT_EQ("icon bits", Look(theFork, kICON, 128));
    EXPECT_EQ("<none>", Look(theFork, kPICT, 257));
    EXPECT_EQ("<none>", Look(theFork, 0x54455854, 256));
}

TEST(MacResFork, ValidityWantsDataAndMapToEndTheForkExactly) {
    Bytes theFork = BuildFork(kTwoTypes);
    Bytes theShort = theFork;
    Put32(theShort, 12, Get32(theFork, 12) - 1);
    EXPECT_FALSE(MacResFork(theShort.data(), theShort.size()).IsValid());  // map one byte short of the end
    Bytes theOverlap = theFork;
    Put32(theOverlap, 8, Get32(theFork, 8) + 1);
    EXPECT_FALSE(MacResFork(theOverlap.data(), theOverlap.size()).IsValid());  // data runs into the map
    EXPECT_FALSE(MacResFork(theFork.data(), 15).IsValid());
    EXPECT_FALSE(MacResFork(nullptr, 100).IsValid());
}

TEST(MacResFork, AResourceWhoseLengthPassesTheEndIsNotFound) {
    Bytes theFork = BuildFork(kTwoTypes);
    Bytes theLong = theFork;
    // The preview's length word sits after the first two resources' data.
    const size_t theAt = 16 + 4 + 9 + 4 + 13;
    Put32(theLong, theAt, static_cast<uint32_t>(theFork.size()));
    EXPECT_EQ("<none>", Look(theLong, kPICT, 256));
    Put32(theLong, theAt, 0xFFFFFFFF);
    EXPECT_EQ("<none>", Look(theLong, kPICT, 256));
    EXPECT_EQ("other picture", Look(theLong, kPICT, 255));
}

TEST(MacResFork, TruncatedAndDamagedForksAreReadWithinTheirBytes) {
    Bytes theFork = BuildFork(kTwoTypes);
    for (size_t theLength = 0; theLength <= theFork.size(); ++theLength) {
        auto theCopy = Exact(theFork, theLength);
        MacResFork theView(theCopy.get(), theLength);
        EXPECT_EQ(theLength == theFork.size(), theView.IsValid()) << theLength;
        const uint8_t* theData;
        uint32_t theSize;
        theView.Lookup(kPICT, 256, theData, theSize);
        FindMacBinaryResFork(theCopy.get(), theLength);
    }
    std::mt19937 theRandom(3);
    for (int theRound = 0; theRound < 20000; ++theRound) {
        Bytes theDamaged = theFork;
        for (int k = 0; k < 3; ++k) theDamaged[theRandom() % theDamaged.size()] = static_cast<uint8_t>(theRandom());
        auto theCopy = Exact(theDamaged, theDamaged.size());
        const uint8_t* theData;
        uint32_t theSize;
        if (MacResFork(theCopy.get(), theDamaged.size()).Lookup(kPICT, 256, theData, theSize)) {
            ASSERT_GE(theData, theCopy.get());
            ASSERT_LE(theData + theSize, theCopy.get() + theDamaged.size());
        }
    }
}

Bytes MacBinary(const Bytes& inFork, size_t inDataLength, bool inPadded, size_t inForkLengthClaimed) {
    // The header, the data fork (padded to 128 bytes or not) and the resource fork, each in its place.
    const size_t theForkStart = 128 + (inPadded ? (inDataLength + 127) / 128 * 128 : inDataLength);
    Bytes theFile(theForkStart + inFork.size(), 0);
    Put32(theFile, 83, static_cast<uint32_t>(inDataLength));
    Put32(theFile, 87, static_cast<uint32_t>(inForkLengthClaimed));
    std::fill_n(theFile.begin() + 128, inDataLength, 'd');
    std::copy(inFork.begin(), inFork.end(), theFile.begin() + std::ptrdiff_t(theForkStart));
    return theFile;
}

TEST(MacResFork, FindsTheForkInMacBinaryPaddedOrNot) {
    Bytes theFork = BuildFork(kTwoTypes);
    for (bool thePadded : {true, false}) {
        Bytes theFile = MacBinary(theFork, 300, thePadded, theFork.size());
        auto theCopy = Exact(theFile, theFile.size());
        const uint8_t* theFound = FindMacBinaryResFork(theCopy.get(), theFile.size());
        ASSERT_NE(nullptr, theFound) << thePadded;
        EXPECT_EQ(theCopy.get() + theFile.size() - theFork.size(), theFound);
        EXPECT_EQ("the preview", Look(Bytes(theFound, theFound + theFork.size()), kPICT, 256));
    }
}

TEST(MacResFork, MacBinaryThatClaimsMoreThanItHoldsIsRefused) {
    Bytes theFork = BuildFork(kTwoTypes);
    Bytes theDataTooLong = MacBinary(theFork, 300, true, theFork.size());
    Put32(theDataTooLong, 83, 0x7FFFFFFF);
    Bytes theForkCut = MacBinary(theFork, 300, true, theFork.size());
    theForkCut.pop_back();
    const struct {
        const char* what;
        Bytes file;
    } kCases[] = {
        {"a header cut short", Bytes(100, 0)},
        {"a data fork longer than the file", theDataTooLong},
        {"a resource fork cut short", theForkCut},
        {"a fork length beyond the file", MacBinary(theFork, 300, true, theFork.size() + 64)},
        {"a fork length of four gigabytes", MacBinary(theFork, 300, true, 0xFFFFFFFF)},
    };
    for (const auto& theCase : kCases) {
        auto theCopy = Exact(theCase.file, theCase.file.size());
        EXPECT_EQ(nullptr, FindMacBinaryResFork(theCopy.get(), theCase.file.size())) << theCase.what;
    }
}

}  // namespace
