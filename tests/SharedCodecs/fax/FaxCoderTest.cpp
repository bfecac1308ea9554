// The fax decoder against libtiff's coding (tiffcp -c g3, g3:2d, g4, with and without fill bits), the
// encoder against libtiff's decoding and against the decoder over every parameter, the edge cases of
// EOLs, end-of-block codes, damaged rows and uncompressed mode, and damaged data.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "SharedCodecs/fax/FaxDecoder.h"
#include "SharedCodecs/fax/FaxEncoder.h"
#include "tests/support/Oracles.h"
#include "tests/support/TestSupport.h"

namespace {

constexpr char kTiffcp[] = "/usr/bin/tiffcp";

// A bilevel picture: rows of (width + 7) / 8 bytes, 1 = black.
struct Picture {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rows;

    size_t rowBytes() const { return (width + 7) / 8; }
    // The leftmost pixel is the top bit of its byte: x = 10 sets 0x80 >> 2 = 0x20 in byte 1. Bits
    // are only ever added, so shapes may overlap. Callers keep x below the width, which leaves the
    // unused bits at the end of a row at 0 and lets whole rows be compared as bytes.
    void set(uint32_t inX, uint32_t inY) { rows[inY * rowBytes() + inX / 8] |= static_cast<uint8_t>(0x80 >> (inX % 8)); }
};

// Shapes that reach every coding mode: blocks and bars (vertical modes), runs longer than 2560 (the
// shared make-up codes), isolated pixels and a checkerboard (horizontal and pass modes), rows ending
// black, whole black and white rows, and noise.
Picture MakePicture(uint32_t inWidth, uint32_t inHeight, uint32_t inSeed) {
    Picture picture{inWidth, inHeight, {}};
    picture.rows.assign(picture.rowBytes() * inHeight, 0);
    // A small generator of its own makes the same picture from a seed on every platform. The
    // product wraps modulo 2^32 by design, and the shift by 8 drops the low bits, which repeat
    // after short periods in a generator of this kind.
    uint32_t state = inSeed;
    auto next = [&state](uint32_t inRange) {
        state = state * 1103515245u + 12345u;
        return (state >> 8) % inRange;
    };
    for (int block = 0; block < 12; ++block) {
        // The order of the calls to next() decides the picture, so one more call here changes
        // everything drawn after it. The corner always lies inside the picture and the loops clip
        // the far sides; the + 1 in each range keeps next() from dividing by zero when a side is
        // less than 3.
        const uint32_t x0 = next(inWidth), y0 = next(inHeight);
        const uint32_t w = 1 + next(inWidth / 3 + 1), h = 1 + next(inHeight / 3 + 1);
        for (uint32_t y = y0; y < std::min(inHeight, y0 + h); ++y)
            for (uint32_t x = x0; x < std::min(inWidth, x0 + w); ++x) picture.set(x, y);
    }
    for (uint32_t y = 0; y < inHeight; ++y) {
        // Patterns repeat every 16 rows: 3 is the checkerboard, 7 all black, 9 black in its right
        // half up to the edge, 11 noise with about one pixel in five, and 13 a single pixel every
        // 97 columns. The other rows hold only the blocks, so a picture needs at least 14 rows to
        // have every pattern.
        const uint32_t kind = y % 16;
        for (uint32_t x = 0; x < inWidth; ++x) {
            if ((kind == 3 && (x + y) % 2 == 0) || kind == 7 || (kind == 9 && x >= inWidth / 2) ||
                (kind == 11 && next(5) == 0) || (kind == 13 && x % 97 == 0))
                picture.set(x, y);
        }
    }
    return picture;
}

// Low byte first, to match the "II" byte order that MakeTiff declares.
void Put16(std::string& ioOut, uint16_t inValue) {
    ioOut.push_back(static_cast<char>(inValue & 0xFF));
    ioOut.push_back(static_cast<char>(inValue >> 8));
}
void Put32(std::string& ioOut, uint32_t inValue) {
    Put16(ioOut, static_cast<uint16_t>(inValue & 0xFFFF));
    Put16(ioOut, static_cast<uint16_t>(inValue >> 16));
}

// A one-strip bilevel TIFF (white is 0) holding inStrip coded as inCompression (1 none, 3 G3, 4 G4).
std::string MakeTiff(uint32_t inWidth, uint32_t inHeight, uint16_t inCompression, uint32_t inT4Options,
                     const std::vector<uint8_t>& inStrip) {
    struct Entry {
        uint16_t tag, type;
        uint32_t value;
    };
    // TIFF wants its tags in ascending order, which is why 292 is appended last. Type 3 is a
    // 16-bit value and type 4 a 32-bit one. The 0 for tag 273, the strip's offset, is only a
    // placeholder: it depends on how many entries there are and is filled in while writing.
    std::vector<Entry> entries = {{256, 4, inWidth}, {257, 4, inHeight}, {258, 3, 1}, {259, 3, inCompression},
                                  {262, 3, 0},       {273, 4, 0},        {277, 3, 1}, {278, 4, inHeight},
                                  {279, 4, static_cast<uint32_t>(inStrip.size())}};
    if (inCompression == 3) entries.push_back({292, 4, inT4Options});
    // Header, entry count, 12 bytes per entry and the closing link: nine entries put the strip at
    // 8 + 2 + 108 + 4 = 122, and the extra one for G3 moves it to 134. Anything added to the
    // layout has to be counted here too.
    const uint32_t dataOffset = 8 + 2 + 12 * static_cast<uint32_t>(entries.size()) + 4;
    std::string out = "II*";
    // Appended separately because a string assigned from a literal stops at its first zero byte.
    out.push_back('\0');
    Put32(out, 8);
    Put16(out, static_cast<uint16_t>(entries.size()));
    for (const Entry& entry : entries) {
        Put16(out, entry.tag);
        Put16(out, entry.type);
        Put32(out, 1);
        // The value field is four bytes wide whatever the type. A 16-bit value fills the first
        // two, and the other two must still be written or every later entry would shift.
        if (entry.type == 3) {
            Put16(out, static_cast<uint16_t>(entry.value));
            Put16(out, 0);
        } else {
            Put32(out, entry.tag == 273 ? dataOffset : entry.value);
        }
    }
    // A link of 0 says that no further directory follows.
    Put32(out, 0);
    out.append(inStrip.begin(), inStrip.end());
    return out;
}

// The one strip of a little-endian TIFF.
std::vector<uint8_t> StripOf(const std::string& inTiff) {
    // A read past the end gives 0 instead of touching memory outside the string. A cut-off file
    // therefore shows no entries or no strip, and the result is an empty vector that the callers'
    // checks notice.
    auto u16 = [&](size_t inAt) -> uint32_t {
        return inAt + 2 <= inTiff.size() ? static_cast<uint8_t>(inTiff[inAt]) | static_cast<uint8_t>(inTiff[inAt + 1]) << 8 : 0;
    };
    auto u32 = [&](size_t inAt) { return u16(inAt) | u16(inAt + 2) << 16; };
    if (inTiff.compare(0, 2, "II") != 0) return {};
    const uint32_t ifd = u32(4);
    uint32_t offset = 0, count = 0;
    for (uint32_t i = 0; i < u16(ifd); ++i) {
        const size_t entry = ifd + 2 + 12 * i;
        const uint32_t value = u16(entry + 2) == 3 ? u16(entry + 8) : u32(entry + 8);
        // With a count of 1 the value field holds the strip's offset itself. With more strips it
        // would point to a list of offsets, and the bytes taken below would not be the picture.
        EXPECT_TRUE(u16(entry) != 273 || u32(entry + 4) == 1) << "more than one strip";
        if (u16(entry) == 273) offset = value;
        if (u16(entry) == 279) count = value;
    }
    // Added in 64 bits, since two large 32-bit values could wrap round to a small sum and pass the
    // check.
    if (uint64_t{offset} + count > inTiff.size()) return {};
    return {inTiff.begin() + offset, inTiff.begin() + offset + count};
}

// The rows tiffcp makes of a TIFF, with the given -c option.
std::vector<uint8_t> Tiffcp(const mvtest::TempDir& inFolder, const std::string& inTiff, const std::string& inCoding) {
    mvtest::WriteFileBytes(inFolder.path() / "in.tif", inTiff);
    // The huge row count for -r puts the whole picture into one strip, as StripOf requires.
    const auto run = mvtest::RunProgram(kTiffcp, {"-c", inCoding, "-r", "1000000", (inFolder / "in.tif").string(),
                                                  (inFolder / "out.tif").string()}, inFolder.path());
    EXPECT_EQ(0, run.exitCode) << run.err;
    // out.tif stays in the folder, and DecodesTheStripsOfLibtiff reads it back as the input of its
    // next call. Each call overwrites both files, so it has to be read before another conversion
    // is started.
    return StripOf(mvtest::ReadFileBytes(inFolder.path() / "out.tif"));
}

struct Decoded {
    std::vector<uint8_t> rows;
    int32_t count = 0;
    std::string errors;
};

Decoded Decode(const std::vector<uint8_t>& inData, const FaxParams& inParams) {
    // The source is given a pointer to inData, so inData has to stay alive and unchanged until
    // decoding is done; as the caller's vector it does.
    FaxSpanSource source(inData.data(), inData.size());
    FaxDecoder decoder(source, inParams);
    Decoded out;
    std::vector<uint8_t> row(decoder.rowBytes());
    // Every row takes at least one bit of the data.
    const int32_t theBound = static_cast<int32_t>(8 * inData.size());
    // The limit turns a decoder that never stops into a failed test instead of a hang. The <= lets
    // one row beyond the bound be counted, which is what makes EXPECT_LE below fail. A row is
    // added only when decodeRow answers kRow, so a half-decoded last row is left out.
    while (out.count <= theBound && decoder.decodeRow(row.data()) == FaxDecoder::kRow) {
        out.rows.insert(out.rows.end(), row.begin(), row.end());
        ++out.count;
    }
    EXPECT_LE(out.count, theBound);
    out.errors = decoder.errorText();
    return out;
}

std::vector<uint8_t> Encode(const Picture& inPicture, const FaxParams& inParams) {
    FaxEncoder encoder(inParams);
    std::vector<uint8_t> out;
    std::vector<uint8_t> row(inPicture.rowBytes());
    for (uint32_t y = 0; y < inPicture.height; ++y) {
        std::memcpy(row.data(), inPicture.rows.data() + y * row.size(), row.size());
        // The picture has 1 for black, while without BlackIs1 the encoder takes 0 as black. The
        // row is inverted in a copy, so the same shapes are coded whatever the flag, and inPicture
        // stays as it was.
        if (!inParams.has(FaxParams::kBlackIs1))
            for (uint8_t& byte : row) byte = static_cast<uint8_t>(~byte);
        encoder.encodeRow(row.data(), out);
    }
    // Called once, after the last row and before the bytes are used; like encodeRow it appends to
    // out.
    encoder.finish(out);
    return out;
}

FaxParams Params(int32_t inK, uint32_t inFlags, uint32_t inColumns, int32_t inRows = 0) {
    FaxParams params;
    params.K = inK;
    params.flags = inFlags;
    params.columns = inColumns;
    params.rows = inRows;
    return params;
}

// Bits given as text ("0110 1"), spaces ignored, padded with 0 to whole bytes.
std::vector<uint8_t> Bits(const std::string& inText) {
    // The first character becomes the top bit of the first byte, and every eighth bit opens a new
    // zeroed byte: "0110 1" gives 01101000, or 0x68. The padding is part of what the decoder sees,
    // so a case may end with up to seven 0 bits more than its text shows.
    std::vector<uint8_t> bytes;
    int count = 0;
    for (char c : inText) {
        if (c == ' ') continue;
        if (count % 8 == 0) bytes.push_back(0);
        if (c == '1') bytes.back() |= static_cast<uint8_t>(0x80 >> (count % 8));
        ++count;
    }
    return bytes;
}

constexpr uint32_t kEOL = FaxParams::kEndOfLine;
constexpr uint32_t kAlign = FaxParams::kEncodedByteAlign;
constexpr uint32_t kEOB = FaxParams::kEndOfBlock;
constexpr uint32_t kBlack1 = FaxParams::kBlackIs1;

// K and flags tell our decoder what the tiffcp option produced: K is 0 for one-dimensional rows,
// positive where a tag bit picks the coding of each row, and negative for G4. A new option needs
// the K and flags that match it, or the test fails although the decoder is right.
struct TiffCase {
    const char* coding;  // tiffcp's -c
    int32_t K;
    uint32_t flags;
};

class FaxTiffcpTest : public ::testing::TestWithParam<TiffCase> {};

TEST_P(FaxTiffcpTest, DecodesTheStripsOfLibtiff) {
    MV_REQUIRE_ORACLES(kTiffcp);
    const TiffCase& c = GetParam();
    mvtest::TempDir folder;
    // 1728 is the usual fax width, 3001 gives black runs beyond 2560, and 13 leaves three unused
    // bits in each row's last byte.
    for (const uint32_t width : {1728u, 3001u, 13u}) {
        const Picture picture = MakePicture(width, 61, width);
        const std::string plain = MakeTiff(width, picture.height, 1, 0, picture.rows);
        const std::vector<uint8_t> strip = Tiffcp(folder, plain, c.coding);
        ASSERT_FALSE(strip.empty());
        // The truth: tiffcp's own rows of its coded file.
        const std::vector<uint8_t> truth = Tiffcp(folder, mvtest::ReadFileBytes(folder.path() / "out.tif"), "none");
        // Checked before our decoder runs: if tiffcp, MakeTiff or StripOf spoils the picture, the
        // test stops here, and a failure below is down to the decoder or the parameters given to
        // it.
        ASSERT_EQ(picture.rows, truth) << c.coding << " width " << width;
        // With Rows, and without: the data then end by themselves (G4: at its end-of-block code).
        for (const int32_t rows : {static_cast<int32_t>(picture.height), 0}) {
            // kBlack1 is added because the strips have 1 for black, as the picture does. Without
            // it every byte would come out inverted.
            const Decoded decoded = Decode(strip, Params(c.K, c.flags | kBlack1, width, rows));
            EXPECT_EQ(static_cast<int32_t>(picture.height), decoded.count) << c.coding << " width " << width;
            EXPECT_TRUE(decoded.rows == truth) << c.coding << " width " << width << " Rows " << rows;
            EXPECT_EQ("", decoded.errors);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Codings, FaxTiffcpTest,
                         ::testing::Values(TiffCase{"g3", 0, kEOL | kEOB}, TiffCase{"g3:fill", 0, kEOL | kAlign | kEOB},
                                           TiffCase{"g3:2d", 4, kEOL | kEOB}, TiffCase{"g3:2d:fill", 4, kEOL | kAlign | kEOB},
                                           TiffCase{"g4", -1, kEOB}),
                         [](const auto& info) {
                             std::string name = info.param.coding;
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so "g3:2d:fill" becomes "g3_2d_fill".
                             for (char& ch : name)
                                 if (ch == ':') ch = '_';
                             return name;
                         });

// The encoder's codes as libtiff reads them: G4, and G3 with EOLs in 1-D, 2-D and byte-aligned form.
TEST(FaxEncoderTest, LibtiffDecodesWhatItEncodes) {
    MV_REQUIRE_ORACLES(kTiffcp);
    mvtest::TempDir folder;
    // Each t4Options value has to describe what K and the flags make the encoder write: bit 0
    // announces two-dimensional rows and bit 2 fill bits before the EOLs, so K 3 with byte
    // alignment needs 1 + 4 = 5. libtiff goes by these bits, and a mismatch would look like an
    // encoder error.
    const struct {
        int32_t K;
        uint32_t flags;
        uint16_t compression;
        uint32_t t4Options;
    } kCases[] = {{-1, kEOB, 4, 0}, {0, kEOL, 3, 0}, {2, kEOL, 3, 1}, {3, kEOL | kAlign, 3, 5}};
    for (const auto& c : kCases) {
        // 2900 columns make the all-black rows longer than 2560, so the encoder has to join
        // several codes for one run.
        const Picture picture = MakePicture(2900, 40, 7);
        const std::vector<uint8_t> coded = Encode(picture, Params(c.K, c.flags | kBlack1, picture.width));
        const std::vector<uint8_t> rows = Tiffcp(folder, MakeTiff(picture.width, picture.height, c.compression, c.t4Options, coded), "none");
        EXPECT_TRUE(rows == picture.rows) << "K " << c.K << " flags " << c.flags;
    }
}

// Every combination of K, BlackIs1, EncodedByteAlign, EndOfLine and EndOfBlock decodes to its rows.
TEST(FaxEncoderTest, RoundTripsEveryParameter) {
    const Picture picture = MakePicture(300, 37, 3);
    for (const int32_t k : {-1, 0, 1, 3})
        for (uint32_t flags = 0; flags < 32; flags += 2) {  // every flag but Uncompressed
            // No row count is passed, so the decoder must find the end by itself even where
            // EndOfBlock is clear. The exact count expected below also shows that the fill bits of
            // the last byte are not taken for another row.
            const FaxParams params = Params(k, flags, picture.width);
            const Decoded decoded = Decode(Encode(picture, params), params);
            // The encoder was given inverted rows when BlackIs1 is clear, so the truth is inverted
            // in the same way. 300 columns leave four unused bits per row; the inversion makes
            // them 1, and the decoder has to write them so too, because whole bytes are compared.
            std::vector<uint8_t> expected = picture.rows;
            if (!params.has(FaxParams::kBlackIs1))
                for (uint8_t& byte : expected) byte = static_cast<uint8_t>(~byte);
            EXPECT_EQ(static_cast<int32_t>(picture.height), decoded.count) << "K " << k << " flags " << flags;
            EXPECT_TRUE(decoded.rows == expected) << "K " << k << " flags " << flags;
        }
}

struct BitsCase {
    const char* name;
    int32_t K;
    uint32_t flags;
    uint32_t columns;
    int32_t rows;
    const char* bits;
    // Eight columns make one byte per row, so the number of bytes is also the number of rows
    // expected. The 16-column case expects none, as its only row is incomplete.
    std::vector<uint8_t> expected;  // the rows, one byte each
    const char* error;              // a message expected in the error text, or ""
};

class FaxBitsTest : public ::testing::TestWithParam<BitsCase> {};

TEST_P(FaxBitsTest, Decodes) {
    const BitsCase& c = GetParam();
    // For example "001 0111 0010" is horizontal mode with a white run of 2 and a black run of 6,
    // 00111111 or 0x3F with BlackIs1 and 0xC0 without. The bits left in the byte are zeros and
    // must add neither a row nor an error.
    const Decoded decoded = Decode(Bits(c.bits), Params(c.K, c.flags, c.columns, c.rows));
    EXPECT_EQ(c.expected, decoded.rows);
    // A message only has to occur somewhere in the error text, but a case with none demands that
    // the text be empty, so an unexpected complaint fails even when the rows are right.
    if (*c.error) {
        EXPECT_NE(std::string::npos, decoded.errors.find(c.error)) << decoded.errors;
    } else {
        EXPECT_EQ("", decoded.errors);
    }
}

// H = horizontal mode; white 0 = 00110101, white 2 = 0111, white 8 = 10011; black 6 = 0010, black 8 = 000101.
INSTANTIATE_TEST_SUITE_P(
    Cases, FaxBitsTest,
    ::testing::Values(
        BitsCase{"BlackIs1ClearInvertsTheRows", -1, kEOB, 8, 0, "001 0111 0010", {0xC0}, ""},
        BitsCase{"BlackIs1SetKeepsThem", -1, kEOB | kBlack1, 8, 0, "001 0111 0010", {0x3F}, ""},
        BitsCase{"EndOfBlockEndsTheDataBeforeMoreRows", -1, kEOB | kBlack1, 8, 0,
                 "001 00110101 000101 000000000001 000000000001 1 1", {0xFF}, ""},
        BitsCase{"EOLWithoutEndOfLineOrEndOfBlockIsABadRow", -1, kBlack1, 8, 2,
                 "001 00110101 000101 000000000001 1", {0xFF, 0x00}, "Bad 2D code word at scanline 1"},
        BitsCase{"RowsEndTheDataBeforeMoreRows", -1, kEOB | kBlack1, 8, 2, "001 00110101 000101 1 1 1 1", {0xFF, 0xFF}, ""},
        BitsCase{"ADamagedRowIsDecodedAgainFromTheNextEOL", 0, kEOL | kEOB | kBlack1, 8, 0,
                 "000000000001 0111 0010 000000000001 000000001 000000000001 00110101 000101",
                 {0x3F, 0xFF}, "Bad code word at scanline 1"},
        BitsCase{"RTCEndsG3Data", 0, kEOL | kEOB | kBlack1, 8, 0,
                 "000000000001 0111 0010 000000000001 000000000001 000000000001 0111 0010", {0x3F}, ""},
        BitsCase{"TagBitsChooseTheCoding", 2, kEOL | kEOB | kBlack1, 8, 0,
                 "000000000001 1 0111 0010 000000000001 0 1 1 000000000001 0 010 1", {0x3F, 0x3F, 0x7F}, ""},
        BitsCase{"ByteAlignedRowsSkipTheRestOfTheirByte", -1, kAlign | kEOB | kBlack1, 8, 0,
                 "001 0111 0010 00000 1 1 000000", {0x3F, 0x3F}, ""},
        BitsCase{"ACodeThatIsNoneTakesABitPerRow", -1, kBlack1, 8, 0, "00000001", {0, 0},
                 "Bad 2D code word at scanline 1"},
        BitsCase{"UncompressedModePixels", -1, kEOB | kBlack1, 8, 0, "0000001111 1 01 000001 0000001 0", {0xA0}, ""},
        BitsCase{"DataEndingInsideARow", -1, kEOB | kBlack1, 16, 0, "001 0111 0010", {}, "Premature EOF"}),
    [](const auto& info) { return std::string(info.param.name); });

// Cut and bit-flipped data end with fewer or damaged rows: no fault, no endless decoding.
TEST(FaxDecoderTest, DamagedDataEndsTheRows) {
    const Picture picture = MakePicture(500, 30, 11);
    for (const int32_t k : {-1, 0, 2}) {
        const uint32_t flags = (k >= 0 ? kEOL : 0) | kEOB;
        const std::vector<uint8_t> coded = Encode(picture, Params(k, flags, picture.width));
        // About forty cuts spread over the data, beginning with no data at all. The 1 + keeps the
        // step above zero for short data, where the loop would otherwise never move on. A cut may
        // lose rows but must not invent any.
        for (size_t cut = 0; cut < coded.size(); cut += 1 + coded.size() / 40) {
            const std::vector<uint8_t> part(coded.begin(), coded.begin() + static_cast<std::ptrdiff_t>(cut));
            EXPECT_LE(Decode(part, Params(k, flags, picture.width)).count, static_cast<int32_t>(picture.height));
        }
        // 37 has no factor in common with 8, so the flips reach all eight bit positions of a byte
        // without trying every bit.
        for (size_t bit = 0; bit < coded.size() * 8; bit += 37) {
            std::vector<uint8_t> flipped = coded;
            flipped[bit / 8] ^= static_cast<uint8_t>(0x80 >> (bit % 8));
            // The rows are not compared, since a flipped bit may lawfully give other rows. What
            // counts is that decoding ends, which Decode checks with its own bound. The second
            // call turns the EndOfLine flag over, so the damaged data is also read by a decoder
            // expecting the other layout.
            Decode(flipped, Params(k, flags, picture.width));
            Decode(flipped, Params(k, flags ^ kEOL, picture.width));
        }
    }
    // A megabyte of zero bits is one long run of fill: no EOL, no row.
    EXPECT_EQ(0, Decode(std::vector<uint8_t>(1 << 20, 0), Params(0, kEOL | kEOB, 1728)).count);
}

}  // namespace
