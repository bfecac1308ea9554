// Whole files: every page kept in order, and a file cut short keeps the pages completed before the cut.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/SharedCodecs/jbig2/JBIG2TestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

std::string AnnexH() {
    return mvtest::ReadFileBytes(std::filesystem::path(MV_SOURCE_DIR) / "tests/SharedCodecs/jbig2/fixtures/annex-h.jbig2");
}

// The offset just after the n-th end-of-page segment header (end-of-page segments carry no data).
size_t AfterEndOfPage(const std::string& inBytes, int inCount) {
    // An end-of-page header: 4-byte number, type 49, no referred segments, 1-byte page, length 0.
    for (size_t at = 0; at + 11 <= inBytes.size(); ++at)
        if (inBytes[at + 4] == '\x31' && inBytes[at + 5] == '\0' && inBytes.compare(at + 7, 4, std::string(4, '\0')) == 0 &&
            --inCount == 0)
            return at + 11;
    return std::string::npos;
}

TEST(JB2DocumentTest, KeepsEveryPageInOrder) {
    const jbig2test::Decoded decoded = jbig2test::DecodeFile(AnnexH());
    ASSERT_EQ(0, decoded.fault);
    ASSERT_EQ(3u, decoded.pages().size());
    EXPECT_EQ(64u, decoded.pages()[0]->Width());
    EXPECT_EQ(56u, decoded.pages()[0]->Height());
    EXPECT_NE(decoded.pages()[0]->Pixels(), decoded.pages()[2]->Pixels());
}

TEST(JB2DocumentTest, FileCutBetweenSegmentsKeepsTheCompletedPages) {
    const std::string bytes = AnnexH();
    const size_t cut = AfterEndOfPage(bytes, 2);
    ASSERT_NE(std::string::npos, cut);
    const jbig2test::Decoded decoded = jbig2test::DecodeFile(bytes.substr(0, cut));
    EXPECT_EQ(0, decoded.fault);
    EXPECT_EQ(2u, decoded.pages().size());
}

TEST(JB2DocumentTest, FileCutInsideASegmentIsTheEndOfDataWithTheEarlierPages) {
    const std::string bytes = AnnexH();
    const size_t cut = AfterEndOfPage(bytes, 1);
    ASSERT_NE(std::string::npos, cut);
    const jbig2test::Decoded decoded = jbig2test::DecodeFile(bytes.substr(0, cut + 20));
    EXPECT_EQ(kJBIG2EndOfData, decoded.fault);
    EXPECT_EQ(1u, decoded.pages().size());
}

TEST(JB2DocumentTest, OtherDataIsNotJBIG2) {
    EXPECT_EQ(JB2Document::kNotJBIG2, jbig2test::DecodeFile("GIF89a").fault);
    EXPECT_EQ(JB2Document::kNotJBIG2, jbig2test::DecodeFile("").fault);
}

}  // namespace
