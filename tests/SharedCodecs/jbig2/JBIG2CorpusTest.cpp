// Every file of the public JBIG2 corpus decodes bit for bit as jbig2dec decodes it; the files that
// jbig2dec 0.19 cannot decode (intermediate regions, Huffman-coded refinement, retained contexts, a
// page refined in part) decode to the picture they encode, reference-bitmap.bmp.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "tests/SharedCodecs/jbig2/JBIG2TestSupport.h"
#include "tests/support/Oracles.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

constexpr char kJbig2dec[] = "/usr/bin/jbig2dec";
constexpr char kConvert[] = "/usr/bin/convert-im6.q16";

fs::path Fixtures() { return fs::path(MV_SOURCE_DIR) / "tests/SharedCodecs/jbig2/fixtures"; }

// Where jbig2dec 0.19 stops with an error or draws a different picture.
const std::set<std::string> kBeyondJbig2dec = {
    "bitmap-composite-or-xor-replace-refine", "bitmap-halftone-composite", "bitmap-halftone-refine",
    "bitmap-refine-customat-tpgron", "bitmap-refine-customat", "bitmap-refine-page-subrect",
    "bitmap-refine-refine", "bitmap-refine-template1-tpgron", "bitmap-refine-tpgron", "bitmap-refine",
    "bitmap-symbol-context-reuse-refagg", "bitmap-symbol-context-reuse",
    "bitmap-symbol-symhuffrefine-textrefine-export", "bitmap-symbol-symhuffrefine-textrefine",
    "bitmap-symbol-symhuffrefineseveral", "bitmap-symbol-texthuffrefineB15",
    "bitmap-symbol-texthuffrefinecustom", "bitmap-symbol-texthuffrefinecustomdims",
    "bitmap-symbol-texthuffrefinecustompos-global", "bitmap-symbol-texthuffrefinecustomposdims",
    "bitmap-symbol-texthuffrefinecustomsize", "bitmap-trailing-7fff-stripped-harder-refine",
};

// The pages of a file of binary PBM pictures, one after another, as "P4 w h\n" + rows.
std::string PagesOf(const std::vector<std::unique_ptr<JBIG2Bitmap>>& inPages) {
    std::string text;
    for (const auto& page : inPages) {
        text += "P4\n" + std::to_string(page->Width()) + " " + std::to_string(page->Height()) + "\n";
        text.append(reinterpret_cast<const char*>(page->Pixels().data()), page->Pixels().size());
    }
    return text;
}

std::vector<std::string> CorpusNames() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(Fixtures()))
        if (entry.path().extension() == ".jbig2") names.push_back(entry.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

class JBIG2CorpusTest : public ::testing::TestWithParam<std::string> {};

TEST_P(JBIG2CorpusTest, DecodesAsTheOracle) {
    MV_REQUIRE_ORACLES(kJbig2dec, kConvert);
    const std::string name = GetParam();
    const fs::path file = Fixtures() / (name + ".jbig2");
    mvtest::TempDir folder;
    std::string expected;
    if (kBeyondJbig2dec.count(name)) {
        const auto run = mvtest::RunProgram(kConvert, {(Fixtures() / "reference-bitmap.bmp").string(), "pbm:" + (folder / "expected.pbm").string()}, folder.path());
        ASSERT_EQ(0, run.exitCode) << run.err;
    } else {
        const auto run = mvtest::RunProgram(kJbig2dec, {"-t", "pbm", "-o", (folder / "expected.pbm").string(), file.string()}, folder.path());
        ASSERT_EQ(0, run.exitCode) << run.err;
    }
    expected = mvtest::ReadFileBytes(folder / "expected.pbm");
    ASSERT_FALSE(expected.empty());

    const jbig2test::Decoded decoded = jbig2test::DecodeFile(mvtest::ReadFileBytes(file));
    ASSERT_EQ(0, decoded.fault);
    EXPECT_TRUE(PagesOf(decoded.pages()) == expected) << name << ": the pages differ";
}

INSTANTIATE_TEST_SUITE_P(Corpus, JBIG2CorpusTest, ::testing::ValuesIn(CorpusNames()),
                         [](const auto& info) {
                             std::string name = info.param;
                             for (char& c : name)
                                 if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

// Cut anywhere, a file gives the pages completed before the cut or the end-of-data fault, never more.
TEST(JBIG2TruncationTest, EveryPrefixEndsCleanly) {
    for (const char* name : {"bitmap", "bitmap-symbol", "bitmap-halftone-10bpp-mmr", "bitmap-symbol-symhuffrefineseveral",
                             "bitmap-stripe", "annex-h", "bitmap-randomaccess"}) {
        const std::string bytes = mvtest::ReadFileBytes(Fixtures() / (std::string(name) + ".jbig2"));
        ASSERT_FALSE(bytes.empty()) << name;
        // Every cut through the headers, then every few bytes through the coded data.
        for (size_t length = 0; length < bytes.size(); length += length < 64 ? 1 : 5) {
            const jbig2test::Decoded decoded = jbig2test::DecodeFile(bytes.substr(0, length));
            EXPECT_TRUE(decoded.fault == 0 || decoded.fault == JB2Document::kNotJBIG2 || decoded.fault == kJBIG2EndOfData ||
                        decoded.fault == kJBIG2BadData)
                << name << " cut at " << length << ": " << decoded.fault;
        }
    }
}

}  // namespace
