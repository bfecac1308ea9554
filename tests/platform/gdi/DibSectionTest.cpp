/*
 * Checks how DIB sections are created, described and refused, and how they differ from a plain
 * device bitmap. Two parameterized suites feed CreateDIBSection with good shapes and with bad
 * headers, comparing the reported record or the error code. The mapped tests build a small file,
 * place the pixels at an offset inside it and read the file back to see what was written. Offsets
 * and sizes there are chosen so that one condition fails at a time, which needs care when changing
 * a number.
 */
#include "platform/gdi/Gdi.h"
#include "platform/kernel/Win32Error.h"
#include "tests/platform/gdi/GdiTestDib.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstring>

using namespace gditest;

namespace {

// A shape to create and the row length it must report. stride is in bytes and includes the
// padding.
struct ShapeCase {
    const char* what;
    uint32_t bits;
    int32_t width, height;
    Rows rows;
    int32_t stride;
    uint32_t colors;  // entries of the table made for the DIB
};

void PrintTo(const ShapeCase& inCase, std::ostream* outStream) { *outStream << inCase.what; }

class DibShapeTest : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(DibShapeTest, ReportsItsRecordAndStartsZeroed) {
    const ShapeCase& c = GetParam();
    // Depths above 8 bits have 0 colours here, which gives an empty table.
    std::vector<RGBQUAD> theColors(c.colors, Quad(1, 2, 3));
    void* theBits = nullptr;
    HBITMAP theBitmap = CreateDIBSection(MakeInfo(c.bits, c.width, c.height, c.rows, theColors), &theBits);
    ASSERT_TRUE(theBitmap) << LastError();
    EXPECT_EQ(OBJ_BITMAP, GetObjectType(theBitmap));

    DIBSECTION ds;
    ASSERT_EQ(int32_t(sizeof(DIBSECTION)), GetObject(theBitmap, ds));
    EXPECT_EQ(c.width, ds.dsBm.bmWidth);
    EXPECT_EQ(c.height, ds.dsBm.bmHeight);
    // 5 pixels of 24 bits take 15 bytes and are padded to 16; 3 pixels of 4 bits take 2 bytes and
    // are padded to 4.
    EXPECT_EQ(c.stride, ds.dsBm.bmWidthBytes);
    EXPECT_EQ(c.bits, ds.dsBm.bmBitsPixel);
    EXPECT_EQ(theBits, ds.dsBm.bmBits);
    // The two parts of the record differ: dsBm holds the plain height, while the header keeps the
    // minus sign that marks top-down rows.
    EXPECT_EQ(c.rows == Rows::TopDown ? -c.height : c.height, ds.dsBmih.biHeight);
    EXPECT_EQ(uint32_t(c.stride * c.height), ds.dsBmih.biSizeImage);
    // -1 stands for no file behind the pixels; a mapped section reports its descriptor instead.
    EXPECT_EQ(-1, ds.dshSection);
    // 16-bit pixels use 5 bits a channel and 32-bit pixels 8 bits. The other depths, 24 bits
    // included, report zero masks.
    uint32_t theMasks[3] = {0, 0, 0};
    if (c.bits == 16) theMasks[0] = 0x7C00, theMasks[1] = 0x3E0, theMasks[2] = 0x1F;
    if (c.bits == 32) theMasks[0] = 0xFF0000, theMasks[1] = 0xFF00, theMasks[2] = 0xFF;
    EXPECT_EQ(theMasks[0], ds.dsBitfields[0]);
    EXPECT_EQ(theMasks[1], ds.dsBitfields[1]);
    EXPECT_EQ(theMasks[2], ds.dsBitfields[2]);

    BITMAP bm;
    ASSERT_EQ(int32_t(sizeof(BITMAP)), GetObject(theBitmap, bm));
    EXPECT_EQ(ds.dsBm.bmWidthBytes, bm.bmWidthBytes);

    const uint8_t* p = static_cast<const uint8_t*>(theBits);
    // The range covers the padding bytes as well as the pixels.
    EXPECT_TRUE(std::all_of(p, p + c.stride * c.height, [](uint8_t b) { return b == 0; }));
    EXPECT_TRUE(DeleteObject(theBitmap));
}

// Rows are padded to 4 bytes: a 1-bit row 33 pixels wide takes 8 bytes.
INSTANTIATE_TEST_SUITE_P(EachDepth, DibShapeTest,
                         ::testing::Values(ShapeCase{"1 bit", 1, 33, 2, Rows::TopDown, 8, 2},
                                           ShapeCase{"4 bits", 4, 3, 1, Rows::BottomUp, 4, 16},
                                           ShapeCase{"8 bits", 8, 5, 3, Rows::TopDown, 8, 256},
                                           ShapeCase{"16 bits", 16, 3, 1, Rows::BottomUp, 8, 0},
                                           ShapeCase{"24 bits", 24, 5, 2, Rows::TopDown, 16, 0},
                                           ShapeCase{"32 bits", 32, 3, 2, Rows::BottomUp, 12, 0}));

// A header that must be refused and the last error it must leave.
struct RefusalCase {
    const char* what;
    BITMAPINFOHEADER header;
    uint32_t error;
};

// Sets the three fields that vary most and leaves the rest as BITMAPINFOHEADER starts them; With
// changes the others.
BITMAPINFOHEADER Header(int32_t inWidth, int32_t inHeight, uint16_t inBits) {
    BITMAPINFOHEADER h;
    h.biWidth = inWidth;
    h.biHeight = inHeight;
    h.biBitCount = inBits;
    return h;
}

// Takes the header by value, so the change is made to a copy. The plain function pointer accepts
// lambdas that capture nothing.
BITMAPINFOHEADER With(BITMAPINFOHEADER inHeader, void (*inChange)(BITMAPINFOHEADER&)) {
    inChange(inHeader);
    return inHeader;
}

void PrintTo(const RefusalCase& inCase, std::ostream* outStream) { *outStream << inCase.what; }

class DibRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(DibRefusalTest, IsRefusedBeforeAnythingIsMade) {
    BITMAPINFO theInfo{};
    theInfo.bmiHeader = GetParam().header;
    // Start with a non-null pointer, so that the null check below proves the failed call cleared
    // it.
    void* theBits = &theInfo;
    EXPECT_FALSE(CreateDIBSection(theInfo, &theBits));
    EXPECT_EQ(nullptr, theBits);
    EXPECT_EQ(GetParam().error, LastError());
}

// A malformed header gives ERROR_INVALID_PARAMETER; a well-formed one that is too large gives
// ERROR_NOT_ENOUGH_MEMORY. The size must be computed in more than 32 bits: 65536 x 65536 bytes is
// 2^32, which would wrap to 0. INT32_MIN counts as malformed because its positive counterpart does
// not fit in an int32_t, whereas -INT32_MAX is a legal top-down height.
INSTANTIATE_TEST_SUITE_P(
    BadHeaders, DibRefusalTest,
    ::testing::Values(
        RefusalCase{"no width", Header(0, 5, 32), ERROR_INVALID_PARAMETER},
        RefusalCase{"no height", Header(5, 0, 32), ERROR_INVALID_PARAMETER},
        RefusalCase{"negative width", Header(-5, 5, 32), ERROR_INVALID_PARAMETER},
        RefusalCase{"two bits", Header(5, 5, 2), ERROR_INVALID_PARAMETER},
        RefusalCase{"seven bits", Header(5, 5, 7), ERROR_INVALID_PARAMETER},
        RefusalCase{"two planes", With(Header(5, 5, 8), [](BITMAPINFOHEADER& h) { h.biPlanes = 2; }), ERROR_INVALID_PARAMETER},
        RefusalCase{"bit fields", With(Header(5, 5, 32), [](BITMAPINFOHEADER& h) { h.biCompression = BI_BITFIELDS; }),
                    ERROR_INVALID_PARAMETER},
        RefusalCase{"short header", With(Header(5, 5, 8), [](BITMAPINFOHEADER& h) { h.biSize = 12; }), ERROR_INVALID_PARAMETER},
        // 40 GB, 4 GiB exactly, a row beyond 2^31 bytes, and sides whose product overflows 32 bits.
        RefusalCase{"100000 x 100000 x 32", Header(100000, 100000, 32), ERROR_NOT_ENOUGH_MEMORY},
        RefusalCase{"65536 x 65536 x 8", Header(65536, -65536, 8), ERROR_NOT_ENOUGH_MEMORY},
        RefusalCase{"widest row", Header(INT32_MAX, 1, 32), ERROR_NOT_ENOUGH_MEMORY},
        RefusalCase{"tallest column", Header(1, -INT32_MAX, 32), ERROR_NOT_ENOUGH_MEMORY},
        RefusalCase{"height beyond 2^31 - 1", Header(1, INT32_MIN, 8), ERROR_INVALID_PARAMETER}));

TEST(DibSectionTest, TheColourTableTakesOnlyTheEntriesGiven) {
    TestDib theDib(8, 2, 2, Rows::TopDown, {Quad(10, 20, 30), Quad(40, 50, 60), Quad(70, 80, 90)});
    RGBQUAD theTable[256];
    // 8-bit pixels could address 256 entries, but the count returned is the three that were
    // supplied.
    ASSERT_EQ(3u, GetDIBColorTable(theDib.dc(), 0, 256, theTable));
    EXPECT_EQ(60, theTable[1].rgbBlue);
    EXPECT_EQ(70, theTable[2].rgbRed);
}

// The pixels of a mapped DIB section live in the caller's file at the given offset.
class MappedDibTest : public ::testing::Test {
protected:
    mvtest::TempDir mDir;

    // Creates a file of inSize bytes that starts with a short text and returns a descriptor the
    // caller must close. inSize should be at least 21, the text with its closing zero, or the
    // write makes the file longer.
    int MakeFile(const char* inName, off_t inSize, int inFlags = O_RDWR) {
        std::string thePath = (mDir / inName).string();
        int fd = open(thePath.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(0, ftruncate(fd, inSize));
        const char theHeader[] = "Morvellan DIBSection";
        EXPECT_EQ(ssize_t(sizeof theHeader), pwrite(fd, theHeader, sizeof theHeader, 0));
        // Sizing and filling need write access, so a descriptor with other flags is opened
        // afterwards on the finished file.
        if (inFlags != O_RDWR) {
            close(fd);
            fd = open(thePath.c_str(), inFlags);
        }
        return fd;
    }
};

TEST_F(MappedDibTest, PixelsAreWrittenThroughToTheFile) {
    // 3 x 2 at 24 bits: rows of 12 bytes after a 36-byte header.
    int fd = MakeFile("a.dib", 36 + 24);
    FileSection theSection{fd, 36};
    void* theBits = nullptr;
    HBITMAP theBitmap = CreateDIBSection(MakeInfo(24, 3, 2, Rows::TopDown), &theBits, &theSection);
    ASSERT_TRUE(theBitmap) << LastError();
    close(fd);  // the mapping keeps the pixels

    DIBSECTION ds;
    ASSERT_EQ(int32_t(sizeof ds), GetObject(theBitmap, ds));
    // The record keeps the descriptor's number although it has been closed.
    EXPECT_EQ(fd, ds.dshSection);
    EXPECT_EQ(36u, ds.dsOffset);
    // Touch the first and last of the 24 bytes. With the offset of 36 they are bytes 36 and 59 of
    // the file, the latter being its last.
    static_cast<uint8_t*>(theBits)[0] = 0xAB;
    static_cast<uint8_t*>(theBits)[23] = 0xCD;
    ASSERT_TRUE(DeleteObject(theBitmap));

    std::string theFile = mvtest::ReadFileBytes(mDir / "a.dib");
    ASSERT_EQ(60u, theFile.size());
    // The text before the offset must survive, so the mapping may not shift or clear it.
    EXPECT_EQ(std::string("Morvellan DIBSection"), theFile.substr(0, 20));
    EXPECT_EQ('\xAB', theFile[36]);
    EXPECT_EQ('\xCD', theFile[59]);
}

TEST_F(MappedDibTest, AFileTooShortOrAMisalignedOffsetIsRefused) {
    int fd = MakeFile("b.dib", 36 + 23);  // one byte short of 3 x 2 x 24 bits
    FileSection theSection{fd, 36};
    EXPECT_FALSE(CreateDIBSection(MakeInfo(24, 3, 2, Rows::TopDown), nullptr, &theSection));
    EXPECT_EQ(ERROR_INVALID_PARAMETER, LastError());
    // A 1 x 1 bitmap needs 4 bytes and 34 + 4 lies within the 59-byte file, so alignment is the
    // one thing wrong.
    theSection.offset = 34;  // not a multiple of 4
    EXPECT_FALSE(CreateDIBSection(MakeInfo(8, 1, 1, Rows::TopDown), nullptr, &theSection));
    EXPECT_EQ(ERROR_INVALID_PARAMETER, LastError());
    // This offset is 2^64 - 4, a multiple of 4, so it passes the alignment rule. Adding the 4
    // bytes needed wraps to 0, which a plain comparison with the file size would accept.
    theSection.offset = UINT64_MAX - 3;  // offset + size overflows
    EXPECT_FALSE(CreateDIBSection(MakeInfo(8, 1, 1, Rows::TopDown), nullptr, &theSection));
    EXPECT_EQ(ERROR_INVALID_PARAMETER, LastError());
    close(fd);
    // Back to an offset that fits, so that the closed descriptor is what fails, with an error of
    // its own.
    theSection = FileSection{fd, 36};  // closed
    EXPECT_FALSE(CreateDIBSection(MakeInfo(8, 1, 1, Rows::TopDown), nullptr, &theSection));
    EXPECT_EQ(ERROR_INVALID_HANDLE, LastError());
}

TEST_F(MappedDibTest, AFileOpenForReadingOnlyIsRefused) {
    // 4096 bytes are ample for 36 + 64, which leaves the missing write access as the reason for
    // the refusal.
    int fd = MakeFile("c.dib", 4096, O_RDONLY);
    FileSection theSection{fd, 36};
    EXPECT_FALSE(CreateDIBSection(MakeInfo(32, 4, 4, Rows::TopDown), nullptr, &theSection));
    EXPECT_EQ(ERROR_ACCESS_DENIED, LastError());
    close(fd);
}

TEST(DeviceBitmapTest, IsNotADibSection) {
    // 0xA0 starts with the bits 1 0 1 and 0x40 with 0 1 0. Rows here are padded to 2 bytes, not to
    // 4 as in a DIB.
    const uint8_t theRows[] = {0xA0, 0x00, 0x40, 0x00};  // 3 x 2 at 1 bit, rows of 2 bytes
    HBITMAP theBitmap = CreateBitmap(3, 2, 1, 1, theRows);
    ASSERT_TRUE(theBitmap);
    DIBSECTION ds;
    EXPECT_EQ(int32_t(sizeof(BITMAP)), GetObject(theBitmap, ds));
    // Without a pixel pointer the contents have to be read through a context, as below.
    EXPECT_EQ(nullptr, ds.dsBm.bmBits);
    EXPECT_EQ(3, ds.dsBm.bmWidth);
    EXPECT_EQ(1, ds.dsBm.bmBitsPixel);

    HDC theDC = CreateCompatibleDC(HDC());
    HGDIOBJ theStock = SelectObject(theDC, theBitmap);
    // A set bit reads as white and a clear bit as black in a new context. (1, 1) is the second bit
    // of 0x40.
    EXPECT_EQ(RGB(255, 255, 255), GetPixel(theDC, 0, 0));
    EXPECT_EQ(RGB(0, 0, 0), GetPixel(theDC, 1, 0));
    EXPECT_EQ(RGB(255, 255, 255), GetPixel(theDC, 1, 1));
    RGBQUAD theTable[2];
    EXPECT_EQ(0u, GetDIBColorTable(theDC, 0, 2, theTable));  // no DIB colour table
    // Take the bitmap out of the context so that the delete below can succeed.
    SelectObject(theDC, theStock);
    DeleteDC(theDC);
    EXPECT_TRUE(DeleteObject(theBitmap));
    // Two planes, or 8 bits a pixel, are refused even without any pixel data.
    EXPECT_FALSE(CreateBitmap(3, 2, 2, 1, nullptr));
    EXPECT_FALSE(CreateBitmap(3, 2, 1, 8, nullptr));
}

}  // namespace
