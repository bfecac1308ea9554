// IPTC dataset keys, the dataset walk, Photoshop resources and the blocks built from items.
#include "Graphics/Metadata/IPTCUtils.h"
#include "Utilities/Files/MemSource.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace {

// Checks the IPTC code byte by byte: keys and character set marks are parsed, dataset blocks are
// walked and built, and Photoshop resources are found, replaced and wrapped. Expected blocks are
// spelled out by hand as strings, which Bytes turns into vectors for the calls and comparisons.
// Walk gathers what the enumeration reports, so that a block from BuildIPTCBlock can be read back
// and compared dataset by dataset. Many literals hold zero bytes, hence the explicit lengths given
// to std::string: without them the text would end at the first zero. The tests share no state.
std::vector<uint8_t> Bytes(const std::string& inText) { return {inText.begin(), inText.end()}; }

struct DataSet {
    int32_t record, dataSet;
    std::string name, value;
    friend bool operator==(const DataSet&, const DataSet&) = default;
};

// Runs EnumIPTCDataSets over the block and returns its result next to the datasets it reported,
// since a walk that ends badly may still have delivered some.
std::pair<int32_t, std::vector<DataSet>> Walk(const std::vector<uint8_t>& inBlock) {
    std::vector<DataSet> theSets;
    MemSource theSource(inBlock.data(), inBlock.size());
    const int32_t theResult = EnumIPTCDataSets(theSource, [&](int32_t r, int32_t d, const char* n, const uint8_t* p, uint32_t l) {
        // The value is copied by its length, so zero bytes inside it survive and nothing points
        // into the block afterwards.
        theSets.push_back({r, d, n, std::string(reinterpret_cast<const char*>(p), l)});
    });
    return {theResult, theSets};
}

TEST(IPTCUtils, DataSetKeys) {
    struct Case {
        std::string key;
        bool parsed;
        int32_t record, dataSet;
        std::string name;
    };
    // Names match without regard to case, while the name handed back has the table's spelling. The
    // refused numbers are ones that would wrap onto real datasets: 376 - 256 = 120 and 346 - 256 =
    // 90 in one byte, and 4294967416 - 2^32 = 120 in 32 bits.
    const Case kCases[] = {
        {"2:25", true, 2, 25, "Keyword"},   {"keyword", true, 2, 25, "Keyword"}, {"Caption", true, 2, 120, "Caption"},
        {"2:120", true, 2, 120, "Caption"}, {"1:90", true, 1, 90, ""},           {"2:255", true, 2, 255, ""},
        {"9:0", true, 9, 0, ""},            {"2:0", true, 2, 0, "Record Version"},
        // A record and a dataset are one byte each: beyond them a key would write another dataset.
        {"2:256", false, 0, 0, ""},         {"2:376", false, 0, 0, ""},          {"1:346", false, 0, 0, ""},
        {"2:999", false, 0, 0, ""},         {"2:-1", false, 0, 0, ""},           {"0:5", false, 0, 0, ""},
        {"2:4294967416", false, 0, 0, ""},
        {"Foo", false, 0, 0, ""},           {"12:5", false, 0, 0, ""},           {"", false, 0, 0, ""},
        {"9:", false, 0, 0, ""},
    };
    for (const Case& theCase : kCases) {
        SCOPED_TRACE(theCase.key);
        // The outputs start with values no case expects, so a refused key has to reset them to 0,
        // 0 and an empty name rather than leave them alone.
        int32_t theRecord = -1, theDataSet = -1;
        std::string theName = "x";
        EXPECT_EQ(ParseIPTCField(theCase.key, theRecord, theDataSet, theName), theCase.parsed);
        EXPECT_EQ(std::tie(theRecord, theDataSet, theName), std::tie(theCase.record, theCase.dataSet, theCase.name));
    }
}

TEST(IPTCUtils, CharacterSetDeclarations) {
    using K = IPTCCharset;
    // The numbers are Windows code pages: 28590 + n stands for ISO 8859-n, so 28595 is ISO 8859-5,
    // and 20127 is US-ASCII. ASCII next to one other set gives that set, and a UTF-8 mark wins
    // over a set declared before it.
    const struct {
        std::string value;
        IPTCCharset charset;
    } kCases[] = {
        {"\x1B%G", {K::kUtf8}},
        {"\x1B%/I", {K::kUtf8}},
        {"\x1B.A", {K::kSingleByte, 28591}},
        {"\x1B-A", {K::kSingleByte, 28591}},
        {"\x1B-L", {K::kSingleByte, 28595}},
        {"\x1B-B", {K::kSingleByte, 28592}},
        {"\x1B-b", {K::kSingleByte, 28605}},
        {"\x1B(B\x1B-F", {K::kSingleByte, 28597}},  // ASCII in G0, Greek in G1
        {"\x1B(B", {K::kSingleByte, 20127}},
        {"\x1B-A\x1B%G", {K::kUtf8}},
        {"\x1B$B", {K::kUnknown}},                  // JIS X 0208
        {"\x1B-Z", {K::kUnknown}},                  // no ISO 8859 set
        {"\x1B-A\x1B-L", {K::kUnknown}},           // two sets at once
        {"\x1B-", {K::kUnknown}},                   // cut short
        {"\x1B", {K::kUnknown}},
        {"UTF8", {K::kUnknown}},
        {"", {K::kUnknown}},
    };
    for (const auto& theCase : kCases) {
        SCOPED_TRACE(theCase.value);
        EXPECT_EQ(ReadIPTCCharset(Bytes(theCase.value)), theCase.charset);
    }
    EXPECT_TRUE(IsIPTCTextDataSet(2, 120));
    EXPECT_TRUE(IsIPTCTextDataSet(2, 25));
    EXPECT_TRUE(IsIPTCTextDataSet(1, 100));
    // Not text, so not to be converted with the declared character set: 2:0 is a binary version
    // number and 1:90 holds the character set declaration itself.
    EXPECT_FALSE(IsIPTCTextDataSet(2, 0));
    EXPECT_FALSE(IsIPTCTextDataSet(2, 202));
    EXPECT_FALSE(IsIPTCTextDataSet(1, 90));
    EXPECT_FALSE(IsIPTCTextDataSet(7, 10));
}

TEST(IPTCUtils, TheWalkDeliversDataSetsAndTellsHowItEnded) {
    // The first dataset takes 5 header bytes and 5 of text, the second 5 and 3: 18 bytes, with the
    // boundary at offset 10.
    const std::string kTwo = std::string("\x1C\x02\x78\x00\x05Hello\x1C\x02\x19\x00\x03one", 18);
    auto [theResult, theSets] = Walk(Bytes(kTwo));
    EXPECT_EQ(theResult, 2);
    EXPECT_EQ(theSets, (std::vector<DataSet>{{2, 120, "Caption", "Hello"}, {2, 25, "Keyword", "one"}}));
    std::tie(theResult, theSets) = Walk(Bytes(kTwo + std::string(1, '\0')));  // a pad byte after the datasets
    // -1 tells that the walk met something other than a dataset, not that it found none: both are
    // delivered before it.
    EXPECT_EQ(theResult, -1);
    EXPECT_EQ(theSets.size(), 2u);
    std::tie(theResult, theSets) = Walk(Bytes(std::string("\0\0", 2) + kTwo));  // bytes before the first are skipped
    EXPECT_EQ(theResult, 2);
    // An extended length of no or more than four bytes stops the walk with 0; one of one to four reads.
    for (const char* theField : {"\x80\x00", "\x80\x05"}) {
        // With the top bit of the length field set, the other 15 bits count the length bytes that
        // follow: here none, then five.
        std::tie(theResult, theSets) = Walk(Bytes(std::string("\x1C\x02\x78", 3) + std::string(theField, 2) + "abc"));
        EXPECT_EQ(theResult, 0);
        EXPECT_TRUE(theSets.empty());
    }
    // Two length bytes, 00 03, give a value of 3 bytes. The literal is split before abc because
    // those letters are hex digits and would be taken into the \x03 escape.
    std::tie(theResult, theSets) = Walk(Bytes(std::string("\x1C\x02\x78\x80\x02\x00\x03" "abc", 10)));
    EXPECT_EQ(theResult, 1);
    EXPECT_EQ(theSets, (std::vector<DataSet>{{2, 120, "Caption", "abc"}}));
    std::tie(theResult, theSets) = Walk(Bytes(std::string("\x1C\x02\x78\x80\x04\x00\x00\x00\x04" "abc", 12)));
    EXPECT_EQ(theResult, -1);  // the value runs past the end
    // Every cut from 1 to 17 bytes leaves a dataset unfinished, except the one at 10, which falls
    // between the two and is a good block of one dataset.
    for (size_t theCut = 1; theCut < kTwo.size(); ++theCut) {
        const std::vector<uint8_t> theShort = Bytes(kTwo.substr(0, theCut));
        std::tie(theResult, theSets) = Walk(theShort);
        EXPECT_EQ(theResult, theCut == 10 ? 1 : -1) << theCut;
    }
}

TEST(IPTCUtils, FindsAResourceAfterOneOfOddSize) {
    std::string theBlock = "junk";
    theBlock += std::string("8BIM\x03\xED\x00\x00\x00\x00\x00\x03" "abc\0", 16);  // odd data, padded
    // The name is a length byte and 7 letters, 8 bytes in all, so it needs no pad byte before the
    // size.
    theBlock += std::string("8BIM\x04\x04\x07" "Caption" "\x00\x00\x00\x02" "xy", 20);
    MemSource theSource(reinterpret_cast<const uint8_t*>(theBlock.data()), theBlock.size());
    MemSource theResource;
    // The result is the number of resources ahead of the match: 1 here, as the leading junk does
    // not count. An id that is absent gives the number of all resources, 2, and an emptied output,
    // even though theResource still held the last match.
    EXPECT_EQ(FindPhotoshopResource(theSource, kIPTCResourceId, theResource), 1);
    ASSERT_EQ(theResource.GetSize(), 2u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(theResource.GetData()), 2), "xy");
    EXPECT_EQ(FindPhotoshopResource(theSource, 0x0BB0, theResource), 2);
    EXPECT_EQ(theResource.GetSize(), 0u);
    // A resource whose data runs past the block gives what is there.
    const std::string theCut = theBlock.substr(0, theBlock.size() - 1);
    MemSource theCutSource(reinterpret_cast<const uint8_t*>(theCut.data()), theCut.size());
    FindPhotoshopResource(theCutSource, kIPTCResourceId, theResource);
    EXPECT_EQ(theResource.GetSize(), 1u);
}

TEST(IPTCUtils, ResolutionResource) {
    // Each resolution is a 16.16 fixed-point number, the horizontal one at offset 0 and the
    // vertical one at offset 8. 0x00480000 is 72, while 0x0048FFFF is just under 73 and must be
    // rounded, not cut to 72.
    const std::string theData("\x00\x48\x00\x00\x00\x01\x00\x01\x00\x48\xFF\xFF\x00\x01\x00\x01", 16);
    MemSource theSource(reinterpret_cast<const uint8_t*>(theData.data()), theData.size());
    double theH = 0, theV = 0;
    ReadPhotoshopResolution(theSource, theH, theV);
    EXPECT_EQ(theH, 72.0);
    EXPECT_EQ(theV, 73.0);
    // These 4 bytes would read as 300, but a resource too short for both values leaves the outputs
    // as the call before set them.
    MemSource theShort(reinterpret_cast<const uint8_t*>("\x01\x2C\0\0"), 4);
    ReadPhotoshopResolution(theShort, theH, theV);
    EXPECT_EQ(theH, 72.0);
}

TEST(IPTCUtils, BuildsRecordsInOrderWithTheirVersionDataSets) {
    const std::string kCaption = "Hi", kObject = "x";
    // The items come out of record order on purpose. Record 1 must be written before record 2,
    // each opened by a version dataset with the value 4 that the builder supplies itself, which is
    // why the caller's 2:0 is dropped.
    const IPTCItemView theItems[] = {
        {2, 120, reinterpret_cast<const uint8_t*>(kCaption.data()), kCaption.size()},
        {1, 90, reinterpret_cast<const uint8_t*>(kObject.data()), kObject.size()},
        {2, 0, nullptr, 0},                                              // version: left out
        {101, 5, reinterpret_cast<const uint8_t*>(kObject.data()), 1},  // beyond record 100
    };
    const std::vector<uint8_t> theBlock = BuildIPTCBlock(theItems);
    EXPECT_EQ(theBlock, Bytes(std::string("\x1C\x01\x00\x00\x02\x00\x04" "\x1C\x01\x5A\x00\x01x"
                                          "\x1C\x02\x00\x00\x02\x00\x04" "\x1C\x02\x78\x00\x02Hi", 27)));
    auto [theResult, theSets] = Walk(theBlock);
    EXPECT_EQ(theResult, 4);
    EXPECT_EQ(theSets[3], (DataSet{2, 120, "Caption", "Hi"}));
    // No items means no version datasets either.
    EXPECT_TRUE(BuildIPTCBlock({}).empty());
}

TEST(IPTCUtils, LongValuesTakeTheExtendedFormAndReadBack) {
    struct Case {
        size_t length;
        std::string field;  // the length field written
    };
    // A standard length has 15 bits, as the top bit marks the extended form. So 32768 already
    // takes 80 04 and four length bytes, and so does 65000, although it would fit 16 bits.
    const Case kCases[] = {
        {32766, std::string("\x7F\xFE", 2)},
        {32767, std::string("\x7F\xFF", 2)},  // the longest standard value
        {32768, std::string("\x80\x04\x00\x00\x80\x00", 6)},
        {65000, std::string("\x80\x04\x00\x00\xFD\xE8", 6)},
        {70000, std::string("\x80\x04\x00\x01\x11\x70", 6)},
    };
    for (const Case& theCase : kCases) {
        SCOPED_TRACE(theCase.length);
        std::string theValue(theCase.length, 'v');
        // A different last byte shows that the value's true end was written and read.
        theValue.back() = 'e';
        const IPTCItemView theItems[] = {
            {2, 120, reinterpret_cast<const uint8_t*>(theValue.data()), theValue.size()},
            {2, 25, reinterpret_cast<const uint8_t*>("k"), 1},
        };
        const std::vector<uint8_t> theBlock = BuildIPTCBlock(theItems);
        // The first 7 bytes are the record's version dataset. The 3 bytes of marker, record and
        // dataset come next, then the length field.
        EXPECT_EQ(std::string(theBlock.begin() + 7, theBlock.begin() + 10 + long(theCase.field.size())),
                  "\x1C\x02\x78" + theCase.field);
        auto [theResult, theSets] = Walk(theBlock);
        EXPECT_EQ(theResult, 3);
        ASSERT_EQ(theSets.size(), 3u);
        // EXPECT_TRUE keeps a failure from printing values of up to 70000 bytes, as EXPECT_EQ
        // would.
        EXPECT_TRUE(theSets[1] == (DataSet{2, 120, "Caption", theValue}));
        EXPECT_EQ(theSets[2], (DataSet{2, 25, "Keyword", "k"}));
    }
}

TEST(IPTCUtils, ReplacingTheIPTCResourceKeepsEveryOtherByte) {
    const std::string kResolution("8BIM\x03\xED\x00\x00\x00\x00\x00\x10" "0123456789abcdef", 28);
    const std::string kOldIPTC("8BIM\x04\x04\x00\x00\x00\x00\x00\x08\x1C\x02\x78\x00\x03Old", 20);
    const std::string kPath("8BIM\x07\xD0\x05Path1\x00\x00\x00\x03pth\x00", 20);  // odd data and its pad
    const std::string kPlugin("8BIM\x0F\xA0\x00\x00\x00\x00\x00\x02pl", 14);
    // The size field says 3, the length without the pad byte that follows the data.
    const std::string kNew("8BIM\x04\x04\x07" "Caption" "\x00\x00\x00\x03new\x00", 22);
    struct Case {
        const char* what;
        std::string block, expected;
    };
    // The new resource takes the place of the first old one, and its name replaces the old empty
    // one. In the last case 12 header bytes and 3 of 8 data bytes are left of the old resource,
    // and that remnant must go as a whole.
    const Case kCases[] = {
        {"in the middle", kResolution + kOldIPTC + kPath + kPlugin, kResolution + kNew + kPath + kPlugin},
        {"last, after an odd resource", kPath + kOldIPTC, kPath + kNew},
        {"absent: goes first", kResolution + kPath, kNew + kResolution + kPath},
        {"twice: the second goes", kOldIPTC + kPlugin + kOldIPTC + kPath, kNew + kPlugin + kPath},
        {"bytes between resources stay", kResolution + "zz" + kOldIPTC + "y" + kPath, kResolution + "zz" + kNew + "y" + kPath},
        {"empty block", "", kNew},
        {"cut in its data", kPath + kOldIPTC.substr(0, 15), kPath + kNew},
    };
    for (const Case& theCase : kCases) {
        SCOPED_TRACE(theCase.what);
        EXPECT_EQ(ReplacePhotoshopResource(Bytes(theCase.block), kIPTCResourceId, "Caption", Bytes("new")),
                  Bytes(theCase.expected));
    }
}

TEST(IPTCUtils, BuildsAOneResourcePayload) {
    const std::vector<uint8_t> theData = Bytes("abc");
    EXPECT_EQ(BuildPhotoshopResource(kIPTCResourceId, "Caption", theData),
              Bytes(std::string("Photoshop 3.0\0" "8BIM\x04\x04\x07" "Caption" "\x00\x00\x00\x03" "abc\0", 36)));
    // An empty name still takes two bytes, a zero length and a pad, to keep the field even: 14 + 4
    // + 2 + 2 + 4 = 26.
    EXPECT_EQ(BuildPhotoshopResource(0x0404, "", {}), Bytes(std::string("Photoshop 3.0\0" "8BIM\x04\x04\0\0" "\0\0\0\0", 26)));
}

}  // namespace
