// The JBIG2Decode filter against jbig2dec on embedded streams split from JBIG2 files (globals apart)
// and on an MMR-coded page made here; a page cut short, a stream without a page, and a source read
// from its start.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "SharedCodecs/fax/FaxEncoder.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/core/StringDataSource.h"
#include "pssrc/filter/FilterFactory.h"
#include "tests/support/Oracles.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

constexpr char kJbig2dec[] = "/usr/bin/jbig2dec";

fs::path fixtures() { return fs::path(MV_SOURCE_DIR) / "tests/SharedCodecs/jbig2/fixtures"; }

uint32_t bigEndian(const std::string& inBytes, size_t inAt, int inCount) {
    uint32_t theValue = 0;
    for (int i = 0; i < inCount; ++i) theValue = (theValue << 8) | static_cast<uint8_t>(inBytes.at(inAt + static_cast<size_t>(i)));
    return theValue;
}

// The segments of a sequential JBIG2 file, as PDF embeds them: the global ones (page 0) and the page's
// (the end-of-file segment dropped). Empty when the file is not sequential with known lengths.
struct Streams {
    std::string globals;
    std::string page;
};

Streams split(const std::string& inFile) {
    Streams theStreams;
    const uint8_t theFlags = static_cast<uint8_t>(inFile.at(8));
    if ((theFlags & 1) == 0) return {};
    size_t theAt = 9 + ((theFlags & 2) ? 0 : 4);
    while (theAt < inFile.size()) {
        const size_t theStart = theAt;
        const uint32_t theNumber = bigEndian(inFile, theAt, 4);
        const uint8_t theSegmentFlags = static_cast<uint8_t>(inFile.at(theAt + 4));
        theAt += 5;
        uint32_t theReferred = static_cast<uint8_t>(inFile.at(theAt)) >> 5;
        if (theReferred == 7) {
            theReferred = bigEndian(inFile, theAt, 4) & 0x1FFFFFFF;
            theAt += 4 + (theReferred + 8) / 8;
        } else {
            theAt += 1;
        }
        theAt += theReferred * (theNumber <= 256 ? 1 : theNumber <= 65536 ? 2 : 4);
        const int thePageBytes = (theSegmentFlags & 0x40) ? 4 : 1;
        const uint32_t thePage = bigEndian(inFile, theAt, thePageBytes);
        theAt += static_cast<size_t>(thePageBytes);
        const uint32_t theLength = bigEndian(inFile, theAt, 4);
        theAt += 4;
        if (theLength == 0xFFFFFFFF) return {};
        theAt += theLength;
        if ((theSegmentFlags & 0x3F) == 51) continue;  // end of file
        (thePage == 0 ? theStreams.globals : theStreams.page) += inFile.substr(theStart, theAt - theStart);
    }
    return theStreams;
}

// What the filter serves over the page stream, with the globals given as a file object.
std::string filtered(PSContext& ioContext, const std::string& inPage, const std::string& inGlobals, size_t inSkip = 0) {
    StringDataSource theGlobals(ioContext, reinterpret_cast<const uint8_t*>(inGlobals.data()), inGlobals.size(),
                                StreamMode::Read, ExtLink::No);
    StringDataSource thePage(ioContext, reinterpret_cast<const uint8_t*>(inPage.data()), inPage.size(),
                             StreamMode::Read, ExtLink::No);
    for (size_t i = 0; i < inSkip; ++i) thePage.getChar();
    FilterArgs theArgs(thePage);
    theArgs.link = ExtLink::No;
    if (!inGlobals.empty()) {
        EXPECT_EQ(PSError::noerror, PSObject::newDict(ioContext, 1, theArgs.params));
        PSObject theFile = PSObject::makeOfType(OT_FILE);
        theFile.mValue.stream = &theGlobals;
        theArgs.params.dictPutByName(ioContext, "JBIG2Globals", theFile);
    }
    CPSStream* theFilter = nullptr;
    EXPECT_EQ(PSError::noerror, findFilterKind("JBIG2Decode", false)->make(theArgs, theFilter));
    const std::unique_ptr<CPSStream> theOwned(theFilter);
    std::string theOut;
    for (int theByte; (theByte = theFilter->getChar()) >= 0;) theOut.push_back(static_cast<char>(theByte));
    return theOut;
}

// jbig2dec's page of the embedded streams, inverted into the filter's 0 = black.
std::string oracle(const std::string& inPage, const std::string& inGlobals) {
    mvtest::TempDir theFolder;
    std::vector<std::string> theArguments = {"-q", "-e", "-t", "pbm", "-o", (theFolder / "out.pbm").string()};
    if (!inGlobals.empty()) {
        mvtest::WriteFileBytes(theFolder / "globals", inGlobals);
        theArguments.push_back((theFolder / "globals").string());
    }
    mvtest::WriteFileBytes(theFolder / "page", inPage);
    theArguments.push_back((theFolder / "page").string());
    const auto theRun = mvtest::RunProgram(kJbig2dec, theArguments, theFolder.path());
    EXPECT_EQ(0, theRun.exitCode) << theRun.err;
    std::string thePbm = mvtest::ReadFileBytes(theFolder / "out.pbm");
    // "P4\n<width> <height>\n" then the rows.
    size_t theAt = 0;
    for (int theLines = 0; theLines < 2 && theAt != std::string::npos; ++theLines) theAt = thePbm.find('\n', theAt) + 1;
    if (theAt == 0 || theAt > thePbm.size()) return {};
    std::string theRows = thePbm.substr(theAt);
    for (char& theByte : theRows) theByte = static_cast<char>(~theByte);
    return theRows;
}

class JBIG2FilterCorpusTest : public ::testing::TestWithParam<const char*> {};

TEST_P(JBIG2FilterCorpusTest, ServesThePageJbig2decDecodes) {
    MV_REQUIRE_ORACLES(kJbig2dec);
    const Streams theStreams = split(mvtest::ReadFileBytes(fixtures() / (std::string(GetParam()) + ".jbig2")));
    ASSERT_FALSE(theStreams.page.empty());
    PSContext theContext;
    const std::string theExpected = oracle(theStreams.page, theStreams.globals);
    ASSERT_FALSE(theExpected.empty());
    EXPECT_TRUE(filtered(theContext, theStreams.page, theStreams.globals) == theExpected);
    // The source is read from its start, wherever it stood when the filter was made.
    EXPECT_TRUE(filtered(theContext, theStreams.page, theStreams.globals, 7) == theExpected);
}

// Globals in a stream of their own; symbols, halftones and MMR coding; striped pages.
INSTANTIATE_TEST_SUITE_P(Corpus, JBIG2FilterCorpusTest,
                         ::testing::Values("bitmap-symbol-global", "bitmap-halftone-global", "bitmap-halftone-10bpp-mmr",
                                           "bitmap-symbol-symhuff-texthuff", "bitmap-customat-tpgdon", "bitmap-stripe"),
                         [](const auto& inInfo) {
                             std::string theName = inInfo.param;
                             for (char& theChar : theName)
                                 if (theChar == '-') theChar = '_';
                             return theName;
                         });

void putNumber(std::string& ioOut, uint32_t inValue, int inBytes) {
    for (int i = inBytes - 1; i >= 0; --i) ioOut.push_back(static_cast<char>(inValue >> (8 * i)));
}

// A page of one immediate generic region coded with MMR (the fax encoder's G4, 1 = black).
std::string mmrPage(uint32_t inWidth, uint32_t inHeight) {
    FaxParams theParams;
    theParams.K = -1;
    theParams.columns = inWidth;
    theParams.flags = FaxParams::kBlackIs1;
    FaxEncoder theEncoder(theParams);
    std::vector<uint8_t> theCoded;
    std::vector<uint8_t> theRow((inWidth + 7) / 8);
    for (uint32_t y = 0; y < inHeight; ++y) {
        for (uint32_t x = 0; x < inWidth; ++x)
            if ((x / 9 + y / 5) % 3 == 0 || x == y) theRow[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
            else theRow[x / 8] &= static_cast<uint8_t>(~(0x80 >> (x % 8)));
        theEncoder.encodeRow(theRow.data(), theCoded);
    }
    theEncoder.finish(theCoded);
    std::string theOut;
    auto header = [&](uint32_t inNumber, uint8_t inType, uint32_t inLength) {
        putNumber(theOut, inNumber, 4);
        theOut.push_back(static_cast<char>(inType));
        theOut.push_back('\0');  // no referred segments
        theOut.push_back('\1');  // page 1
        putNumber(theOut, inLength, 4);
    };
    header(0, 48, 19);  // page information
    putNumber(theOut, inWidth, 4);
    putNumber(theOut, inHeight, 4);
    putNumber(theOut, 0, 8);   // resolution
    theOut.push_back('\0');    // flags
    putNumber(theOut, 0, 2);   // striping
    header(1, 38, 18 + static_cast<uint32_t>(theCoded.size()));  // immediate lossless generic region
    putNumber(theOut, inWidth, 4);
    putNumber(theOut, inHeight, 4);
    putNumber(theOut, 0, 8);   // at 0, 0
    theOut.push_back('\0');    // combination operator
    theOut.push_back('\1');    // MMR
    theOut.append(theCoded.begin(), theCoded.end());
    header(2, 49, 0);  // end of page
    return theOut;
}

TEST(JBIG2Filter, MMRPageAsJbig2decDecodesIt) {
    MV_REQUIRE_ORACLES(kJbig2dec);
    PSContext theContext;
    const std::string thePage = mmrPage(203, 61);
    const std::string theExpected = oracle(thePage, "");
    ASSERT_EQ(theExpected.size(), 26u * 61);
    EXPECT_TRUE(filtered(theContext, thePage, "") == theExpected);
}

TEST(JBIG2Filter, PageCutShortIsServedAsFarAsItWasDecoded) {
    PSContext theContext;
    const std::string thePage = mmrPage(203, 61);
    const std::string theWhole = filtered(theContext, thePage, "");
    for (size_t theCut = 0; theCut < thePage.size(); theCut += 5) {
        const std::string theServed = filtered(theContext, thePage.substr(0, theCut), "");
        // Before the page information there is no page; after it, the whole page, decoded or white.
        EXPECT_TRUE(theServed.empty() || theServed.size() == theWhole.size()) << theCut;
    }
    // Globals alone make no page: no bytes.
    const Streams theStreams = split(mvtest::ReadFileBytes(fixtures() / "bitmap-symbol-global.jbig2"));
    EXPECT_EQ("", filtered(theContext, theStreams.globals, ""));
}

}  // namespace
