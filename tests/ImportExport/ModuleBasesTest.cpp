// The importer and exporter bases: their defaults and setters.
#include "ImportExport/Exporter.h"
#include "ImportExport/Importer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class NullExporter : public Exporter {
public:
    int32_t Write() override { return 0; }
};

class NullImporter : public Importer {
public:
    DecodeStatus OpenFile(const char*) override { return DecodeStatus::Ok; }
    DecodeStatus OpenData(const void*, int32_t) override { return DecodeStatus::Ok; }
    // A rectangle of unequal sides, so the GetBounds check below shows that the bounds come from
    // here with width and height in order.
    IntRect GetNaturalRect() override { return {0, 0, 5, 6}; }
    void Draw(Bitmap*, Params*) override {}
};

TEST(ExporterTest, DepthFromColourCount) {
    NullExporter theExporter;
    EXPECT_EQ(32, theExporter.depth);
    // The depth is the number of bits that count the colours, 256 being 2 to the 8th, except that
    // 16777216, 2 to the 24th, gives 32.
    const std::pair<int32_t, int32_t> kCases[] = {{2, 1}, {16, 4}, {256, 8}, {65536, 16}, {16777216, 32}};
    for (auto [theColors, theDepth] : kCases) {
        theExporter.SetDepth(theColors);
        EXPECT_EQ(theDepth, theExporter.depth) << theColors << " colours";
    }
}

TEST(ExporterTest, PathTooLongIsKeptOutButStillMeansFile) {
    NullExporter theExporter;
    theExporter.SetPath("/tmp/a.png");
    EXPECT_STREQ("/tmp/a.png", theExporter.path);
    // The refused path must leave the earlier one whole, neither cut short nor emptied, and toFile
    // still at 1.
    theExporter.SetPath(std::string(260, 'x').c_str());
    EXPECT_STREQ("/tmp/a.png", theExporter.path);
    EXPECT_EQ(1, theExporter.toFile);
    // No line here sets the quality, so 512 is what a new exporter has.
    EXPECT_EQ(512, theExporter.quality);
}

TEST(ImporterTest, Defaults) {
    NullImporter theImporter;
    EXPECT_EQ(0, theImporter.hasMatrix);
    EXPECT_TRUE(theImporter.matrix.IsIdentity());
    EXPECT_EQ((IntRect{0, 0, 5, 6}), theImporter.GetBounds());
    EXPECT_EQ(32, theImporter.GetDepth());
    EXPECT_EQ(1, theImporter.DrawsAllPixels());
    AffineMatrix theMatrix;
    theMatrix.Translate(3, 4);
    theImporter.SetMatrix(theMatrix);
    // The flag was 0 while the matrix was the identity; setting a matrix raises it.
    EXPECT_EQ(1, theImporter.hasMatrix);
}

}  // namespace
