// Files from anyone, drawn as a server draws them: truncated and corrupted versions of every kind of
// picture the canvas reads, and pictures claiming huge sizes, go through DrawData; each is drawn or
// refused with an error text (never a crash or a hang), and the canvas draws the next request as if
// nothing had happened.
#include "tests/COM_Object/ScriptCalls.h"
#include "tests/support/Oracles.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using scriptcalls::Call;
using scriptcalls::CallFailure;
using scriptcalls::Create;
using scriptcalls::Value;

struct Sample {
    std::string name;
    std::string bytes;
};

// The ways a file arrives broken: cut at several lengths, and bytes overwritten at fixed pseudo-random
// places (the same every run).
std::vector<Sample> Broken(const Sample& inSample) {
    std::vector<Sample> theBroken;
    const size_t n = inSample.bytes.size();
    for (size_t theLength : {size_t(0), size_t(1), size_t(2), size_t(16), n / 4, n / 2, n - n / 8, n - 1})
        if (theLength < n) theBroken.push_back({inSample.name + " cut at " + std::to_string(theLength), inSample.bytes.substr(0, theLength)});
    std::mt19937 theRandom(20261214);
    for (int i = 0; i < 24; ++i) {
        Sample theCorrupt{inSample.name + " corrupted #" + std::to_string(i), inSample.bytes};
        const int theBytes = 1 + i % 4;
        for (int b = 0; b < theBytes; ++b) theCorrupt.bytes[theRandom() % n] = char(theRandom());
        theBroken.push_back(std::move(theCorrupt));
    }
    return theBroken;
}

// A baseline JPEG header (SOI, DQT, SOF0, DHT, SOS) claiming inWidth x inHeight, with a few bytes of scan.
std::string JPEGClaiming(uint16_t inWidth, uint16_t inHeight) {
    std::string j = "\xFF\xD8";
    j += std::string("\xFF\xDB\x00\x43\x00", 5) + std::string(64, '\x01');
    j += std::string("\xFF\xC0\x00\x0B\x08", 5);
    j += char(inHeight >> 8), j += char(inHeight & 0xFF), j += char(inWidth >> 8), j += char(inWidth & 0xFF);
    j += std::string("\x01\x01\x11\x00", 4);
    j += std::string("\xFF\xC4\x00\x14\x00\x01", 6) + std::string(15, '\0') + std::string("\x00", 1);
    j += std::string("\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00", 10) + std::string(32, '\0') + "\xFF\xD9";
    return j;
}

// A JBIG2 file (sequential organisation, one page) whose page information claims inWidth x inHeight.
std::string JBIG2Claiming(uint32_t inWidth, uint32_t inHeight) {
    std::string j = "\x97\x4A\x42\x32\x0D\x0A\x1A\x0A";
    j += std::string("\x01\x00\x00\x00\x01", 5);              // sequential, one page
    j += std::string("\x00\x00\x00\x00\x30\x00\x01", 7);      // segment 0: page information, page 1
    j += std::string("\x00\x00\x00\x13", 4);                  // 19 bytes of data
    for (uint32_t v : {inWidth, inHeight, 72u, 72u})
        for (int s = 24; s >= 0; s -= 8) j += char((v >> s) & 0xFF);
    j += std::string("\x00\x00\x00", 3);
    return j;
}

// A Photoshop document (RGB, 8 bits, raw data) whose header claims inWidth x inHeight, with no pixels.
std::string PSDClaiming(uint32_t inWidth, uint32_t inHeight) {
    std::string p = "8BPS";
    p += std::string("\x00\x01\x00\x00\x00\x00\x00\x00\x00\x03", 10);  // version 1, reserved, 3 channels
    for (uint32_t v : {inHeight, inWidth})
        for (int s = 24; s >= 0; s -= 8) p += char((v >> s) & 0xFF);
    p += std::string("\x00\x08\x00\x03", 4);                  // 8 bits, RGB
    p += std::string(12, '\0') + std::string("\x00\x00", 2);    // no colour data, resources, layers; raw
    return p;
}

// Draws the bytes on a fresh canvas: "" when drawn, else the error text (which must not be empty).
std::string Draw(const std::string& inBytes) {
    auto theCanvas = Create("Morvellan6.Canvas");
    std::vector<Value> theArguments;
    theArguments.push_back(Value::Bytes(inBytes));
    theArguments.emplace_back(std::string(""));
    theArguments.emplace_back(std::string("width=64"));
    try {
        Call(theCanvas.get(), u"DrawData", std::move(theArguments));
        return "";
    } catch (const CallFailure& theFailure) {
        return theFailure.text;
    }
}

class HostileInput : public testing::Test {
protected:
    void SetUp() override {
        MV_REQUIRE_ORACLES(mvtest::kConvert);
        auto theRun = mvtest::RunProgram(mvtest::kConvert, {"-size", "96x64", "plasma:", "-quality", "85", "jpg:-"},
                                         mFolder.path());
        ASSERT_EQ(theRun.exitCode, 0) << theRun.err;
        mJPEG = theRun.out;
        mSamples.push_back({"JPEG", mJPEG});
        mSamples.push_back({"JBIG2", mvtest::ReadFileBytes(fs::path(MV_SOURCE_DIR) /
                                                           "tests/SharedCodecs/jbig2/fixtures/bitmap-symbol-textrefine-customat.jbig2")});
    }
    mvtest::TempDir mFolder;
    std::string mJPEG;
    std::vector<Sample> mSamples;
};

TEST_F(HostileInput, BrokenFilesAreDrawnOrRefusedWithAnErrorText) {
    for (const Sample& theSample : mSamples) {
        ASSERT_EQ(Draw(theSample.bytes), "") << theSample.name;
        for (const Sample& theBroken : Broken(theSample)) {
            const std::string theError = Draw(theBroken.bytes);
            // A refusal names its cause: more than the member's own "DrawData failed".
            if (!theError.empty()) {
                EXPECT_NE(theError.find("failed: "), std::string::npos) << theBroken.name << ": " << theError;
            }
        }
        EXPECT_EQ(Draw(theSample.bytes), "") << theSample.name << " after its broken versions";
    }
}

TEST_F(HostileInput, PicturesClaimingHugeSizesAreRefused) {
    const Sample kClaims[] = {
        {"JPEG of 65535 x 65535", JPEGClaiming(65535, 65535)},
        {"JBIG2 page of 4294967294 x 4294967294", JBIG2Claiming(0xFFFFFFFE, 0xFFFFFFFE)},
        {"JBIG2 page of 1000000 x 1000000", JBIG2Claiming(1000000, 1000000)},
        {"PSD of 262149 x 15875", PSDClaiming(262149, 15875)},
        {"PSD of 300000 x 300000", PSDClaiming(300000, 300000)},
    };
    for (const Sample& theClaim : kClaims) {
        const std::string theError = Draw(theClaim.bytes);
        EXPECT_NE(theError, "") << theClaim.name << " was drawn";
    }
    EXPECT_EQ(Draw(mJPEG), "") << "the next request";
}

}  // namespace
