// The SWF export: the movie's records read back by a small SWF reader of the test's own, and its
// picture decoded by djpeg.
#include "tests/Operations/ExportTestSupport.h"

#include "platform/com/SafeArray.h"
#include "platform/com/Variant.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace exporttest;

namespace {

// Reads SWF fields: bit fields most significant bit first, integers little-endian.
class SwfReader {
public:
    explicit SwfReader(const std::string& inBytes, size_t inStart = 0) : mBytes(inBytes), mPos(inStart) {}
    uint32_t UB(int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i) {
            if (mBit == 0) mCurrent = uint8_t(mBytes.at(mPos++)), mBit = 8;
            v = v << 1 | ((mCurrent >> --mBit) & 1);
        }
        return v;
    }
    int32_t SB(int n) {
        uint32_t v = UB(n);
        return n > 0 && (v >> (n - 1)) & 1 ? int32_t(v | ~((1u << n) - 1)) : int32_t(v);
    }
    void Align() { mBit = 0; }
    uint32_t U8() { return Align(), uint8_t(mBytes.at(mPos++)); }
    uint32_t U16() { return U8() | U8() << 8; }
    uint32_t U32() { return U16() | U16() << 16; }
    std::vector<int32_t> Rect() {
        Align();
        int n = int(UB(5));
        std::vector<int32_t> r{SB(n), SB(n), SB(n), SB(n)};
        Align();
        return r;
    }
    // The scale of a matrix (no rotation, no translation expected).
    std::pair<double, double> Matrix() {
        Align();
        std::pair<double, double> theScale{1, 1};
        if (UB(1)) {
            int n = int(UB(5));
            theScale = {SB(n) / 65536.0, SB(n) / 65536.0};
        }
        EXPECT_EQ(UB(1), 0u);  // no rotation
        int t = int(UB(5));
        EXPECT_EQ(t, 0);       // no translation
        Align();
        return theScale;
    }
    size_t Pos() const { return mPos; }
    void Seek(size_t inPos) { mPos = inPos, mBit = 0; }

private:
    const std::string& mBytes;
    size_t mPos;
    uint8_t mCurrent = 0;
    int mBit = 0;
};

struct Tag {
    uint32_t code;
    std::string body;
};

TEST(FlashExportTest, AOneFrameMovieOfTheCanvasAsAJPEGFill) {
    mvtest::TempDir theDir;
    auto theCanvas = MakeCanvas(100, 50);
    ASSERT_EQ(theCanvas->SaveAs((theDir / "m.swf").string(), ""), 0) << ErrorText(*theCanvas);
    const std::string theFile = mvtest::ReadFileBytes(theDir / "m.swf");

    SwfReader r(theFile, 3);
    ASSERT_EQ(theFile.substr(0, 3), "FWS");
    EXPECT_EQ(r.U8(), 4u);  // version
    EXPECT_EQ(r.U32(), theFile.size());
    EXPECT_EQ(r.Rect(), (std::vector<int32_t>{0, 2000, 0, 1000}));
    EXPECT_EQ(r.U16(), 12u << 8);  // 12 frames per second
    EXPECT_EQ(r.U16(), 1u);
    std::vector<Tag> theTags;
    while (r.Pos() < theFile.size()) {
        uint32_t theHeader = r.U16(), theLength = theHeader & 0x3F;
        if (theLength == 0x3F) theLength = r.U32();
        theTags.push_back({theHeader >> 6, theFile.substr(r.Pos(), theLength)});
        r.Seek(r.Pos() + theLength);
    }
    ASSERT_EQ(theTags.size(), 5u);
    const uint32_t kOrder[] = {21, 2, 26, 1, 0};
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(theTags[i].code, kOrder[i]);

    // DefineBitsJPEG2, character 1: FF D9 FF D8, the JPEG stream, FF D9.
    const std::string& theBits = theTags[0].body;
    SwfReader b(theBits);
    EXPECT_EQ(b.U16(), 1u);
    EXPECT_EQ(theBits.substr(2, 4), "\xFF\xD9\xFF\xD8");
    EXPECT_EQ(theBits.substr(theBits.size() - 2), "\xFF\xD9");
    mvtest::WriteFileBytes(theDir / "picture.jpg", theBits.substr(6, theBits.size() - 8));

    // DefineShape, character 2: the frame's bounds, two clipped bitmap fills, four edges.
    SwfReader s(theTags[1].body);
    EXPECT_EQ(s.U16(), 2u);
    EXPECT_EQ(s.Rect(), (std::vector<int32_t>{0, 2000, 0, 1000}));
    ASSERT_EQ(s.U8(), 2u);
    const std::pair<uint32_t, double> kFills[] = {{65535, 10.0}, {1, 20.0}};
    for (const auto& [theId, theScale] : kFills) {
        EXPECT_EQ(s.U8(), 0x41u);
        EXPECT_EQ(s.U16(), theId);
        EXPECT_EQ(s.Matrix(), std::make_pair(theScale, theScale));
    }
    EXPECT_EQ(s.U8(), 0u);  // no line styles
    const int theFillBits = int(s.UB(4)), theLineBits = int(s.UB(4));
    auto StyleChange = [&] {
        EXPECT_EQ(s.UB(1), 0u);           // not an edge
        EXPECT_EQ(s.UB(5), 0b01101u);     // a line style, fill style 1 and a move
        int n = int(s.UB(5));
        EXPECT_EQ(s.SB(n), 2000);
        EXPECT_EQ(s.SB(n), 1000);
        EXPECT_EQ(s.UB(theFillBits), 2u);
        EXPECT_EQ(s.UB(theLineBits), 0u);
    };
    StyleChange();
    const std::pair<int32_t, int32_t> kEdges[] = {{-2000, 0}, {0, -1000}, {2000, 0}, {0, 1000}};
    for (const auto& [dx, dy] : kEdges) {
        EXPECT_EQ(s.UB(2), 0b11u);  // a straight edge
        int n = int(s.UB(4)) + 2;
        ASSERT_EQ(s.UB(1), 0u);     // horizontal or vertical
        const bool theVertical = s.UB(1) == 1;
        EXPECT_EQ(theVertical, dx == 0);
        EXPECT_EQ(s.SB(n), theVertical ? dy : dx);
    }
    StyleChange();
    EXPECT_EQ(s.UB(6), 0u);  // end of shape

    // PlaceObject2 of character 2 at depth 10, nothing else.
    EXPECT_EQ(theTags[2].body, std::string("\x02\x0A\x00\x02\x00", 5));
    EXPECT_TRUE(theTags[3].body.empty());
    EXPECT_TRUE(theTags[4].body.empty());

    MV_REQUIRE_ORACLES(kDJpeg);
    mvtest::ProgramRun theRun =
        mvtest::RunProgram(kDJpeg, {"-ppm", "-outfile", (theDir / "picture.ppm").string(), (theDir / "picture.jpg").string()}, theDir.path());
    ASSERT_EQ(theRun.exitCode, 0) << theRun.err;
    const Picture thePicture = ReadPPM(theDir / "picture.ppm");
    ASSERT_EQ(thePicture.width, 100);
    ASSERT_EQ(thePicture.height, 50);
    EXPECT_LE(MaxDifference(thePicture, 8), 40);  // the edge at x = 50 rings through its 16-pixel block
}

TEST(FlashExportTest, ATinyCanvasMakesAWholeMovie) {
    auto theCanvas = MakeCanvas(1, 1);
    VARIANT theData;
    VariantInit(&theData);
    ASSERT_EQ(theCanvas->GetAs("application/x-shockwave-flash", "", &theData), 0) << ErrorText(*theCanvas);
    const std::string theBytes(static_cast<const char*>(theData.parray->pvData), theData.parray->rgsabound[0].cElements);
    VariantClear(&theData);
    SwfReader r(theBytes, 4);
    EXPECT_EQ(r.U32(), theBytes.size());
    EXPECT_EQ(r.Rect(), (std::vector<int32_t>{0, 20, 0, 20}));
}

}  // namespace
