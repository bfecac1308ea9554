/*
 * Checks DIBs whose pixels live in a mapped temporary file, both through BitmapWN and through
 * CreateMappedDIB and FreeMappedDIB directly. The "MappedBitmap" setting turns the file on for
 * BitmapWN; without it, or when no file can be made, the pixels are in memory. A DIB's dshSection
 * tells the two apart: it is the file's descriptor, or -1 for memory. The tests read the file
 * through that descriptor and then check that it is closed together with the DIB.
 */
#include "Graphics/MappedDIB.h"

#include "Graphics/BitmapWN.h"
#include "Utilities/Settings/Settings.h"
#include "platform/gdi/Gdi.h"
#include "tests/Utilities/Errors/EventFileFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace gdi = platform::gdi;

namespace {

class MappedDIBTest : public EventFileFixture {
protected:
    // Base classes are constructed before members, so mDir already exists when TMPDIR is pointed
    // at it.
    mvtest::ScopedEnv mTemp{"TMPDIR", mDir.path().string()};

    static gdi::DIBSECTION Section(const BitmapWN& inBitmap) {
        gdi::DIBSECTION theDIB;
        EXPECT_EQ(int32_t(sizeof theDIB), gdi::GetObject(inBitmap.GetHBITMAP(), theDIB));
        return theDIB;
    }

    // Files left in the library's temporary folder.
    size_t TempFiles() const {
        // If the folder was never made, the iterator sets theError instead of throwing and the
        // count stays 0.
        std::error_code theError;
        size_t theCount = 0;
        for (auto it = std::filesystem::directory_iterator(mDir / "Morvellan", theError);
             !theError && it != std::filesystem::directory_iterator(); ++it)
            ++theCount;
        return theCount;
    }
};

TEST_F(MappedDIBTest, PixelsFollowTheHeaderInATemporaryFile) {
    ASSERT_EQ(0, WritePrefLong("MappedBitmap", 1));
    BitmapWN theBM;
    ASSERT_EQ(0, theBM.Create(32, 3, 2));
    gdi::DIBSECTION theDIB = Section(theBM);
    int theFile = theDIB.dshSection;
    ASSERT_GE(theFile, 0);
    // The header is 28 bytes of signature, 20 characters padded with 8 zeros, followed by two
    // 4-byte handles: 28 + 8 = 36.
    EXPECT_EQ(36u, theDIB.dsOffset);

    char theHeader[36];
    ASSERT_EQ(36, pread(theFile, theHeader, 36, 0));
    EXPECT_EQ(0, std::memcmp(theHeader, "Morvellan DIBSection\0\0\0\0\0\0\0\0", 28));
    int32_t theHandles[2];
    std::memcpy(theHandles, theHeader + 28, 8);
    EXPECT_EQ(theFile, theHandles[0]);
    EXPECT_EQ(theFile, theHandles[1]);
    struct stat theStat;
    ASSERT_EQ(0, fstat(theFile, &theStat));
    // A row of three 32-bit pixels takes 12 bytes and the file has 64 more for each row, so its
    // size is 36 + 2 * 76 = 188.
    EXPECT_EQ(36 + 2 * (3 * 4 + 64), theStat.st_size);
    EXPECT_EQ(0u, TempFiles());  // the name is gone at once; the file lives with the DIB

    LockedPixels thePixels;
    ASSERT_TRUE(theBM.Lock(thePixels));
    std::memcpy(thePixels.base + thePixels.rowBytes, "\x11\x22\x33\x44", 4);
    theBM.Unlock();
    char thePixel[4];
    // Offset 48 is the first pixel of the second row. Reading it back through the descriptor shows
    // that writes to the mapped memory reach the file.
    ASSERT_EQ(4, pread(theFile, thePixel, 4, 36 + 12));
    EXPECT_EQ(0, std::memcmp(thePixel, "\x11\x22\x33\x44", 4));

    theBM.Free();
    // F_GETFD fails with -1 on a descriptor that isn't open.
    EXPECT_EQ(-1, fcntl(theFile, F_GETFD));  // closed with the DIB
    EXPECT_EQ("", Events());
}

TEST_F(MappedDIBTest, ResizingAMappedBitmapKeepsItsPixels) {
    ASSERT_EQ(0, WritePrefLong("MappedBitmap", 1));
    BitmapWN theBM;
    ASSERT_EQ(0, theBM.Create(1, 33, 2));
    int theOldFile = Section(theBM).dshSection;
    LockedPixels thePixels;
    ASSERT_TRUE(theBM.Lock(thePixels));
    // 33 one-bit pixels need 5 bytes, rounded up to a multiple of 4. The new width of 40 gives 8
    // as well.
    EXPECT_EQ(8, thePixels.rowBytes);
    thePixels.base[0] = 0x80;
    theBM.Unlock();
    ASSERT_EQ(0, theBM.Resize(1, 40, 3));
    // Resizing moves the pixels to another file, so the old descriptor has to be closed and the
    // set bit carried over.
    EXPECT_EQ(-1, fcntl(theOldFile, F_GETFD));
    ASSERT_GE(Section(theBM).dshSection, 0);
    ASSERT_TRUE(theBM.Lock(thePixels));
    EXPECT_EQ(0x80, thePixels.base[0]);
    theBM.Unlock();
}

TEST_F(MappedDIBTest, OffMeansMemory) {
    BitmapWN theBM;
    ASSERT_EQ(0, theBM.Create(32, 3, 2));
    EXPECT_EQ(-1, Section(theBM).dshSection);
    EXPECT_EQ(0u, TempFiles());
}

TEST_F(MappedDIBTest, WithoutAUsableTemporaryFolderThePixelsGoToMemory) {
    ASSERT_EQ(0, WritePrefLong("MappedBitmap", 1));
    mvtest::ScopedEnv theNoTemp("TMPDIR", "/proc");  // no file can be made there, whoever asks
    BitmapWN theBM;
    ASSERT_EQ(0, theBM.Create(32, 3, 2));
    EXPECT_EQ(-1, Section(theBM).dshSection);
}

TEST_F(MappedDIBTest, ABitmapInUseIsNotFreed) {
    void* theBits = nullptr;
    gdi::BITMAPINFO theInfo{};
    theInfo.bmiHeader.biWidth = 4;
    theInfo.bmiHeader.biHeight = -4;
    theInfo.bmiHeader.biBitCount = 8;
    gdi::HBITMAP theBitmap = CreateMappedDIB(theInfo, &theBits);
    ASSERT_TRUE(theBitmap);
    ASSERT_NE(nullptr, theBits);
    gdi::DIBSECTION theDIB;
    ASSERT_EQ(int32_t(sizeof theDIB), gdi::GetObject(theBitmap, theDIB));
    gdi::HDC theDC = gdi::CreateCompatibleDC(gdi::HDC());
    gdi::HGDIOBJ theStock = gdi::SelectObject(theDC, theBitmap);
    // A refused free must leave the DIB whole, its file included, so that the call can be repeated
    // once the bitmap is deselected.
    EXPECT_FALSE(FreeMappedDIB(theBitmap));
    EXPECT_NE(-1, fcntl(theDIB.dshSection, F_GETFD));  // still open with its DIB
    gdi::SelectObject(theDC, theStock);
    gdi::DeleteDC(theDC);
    EXPECT_TRUE(FreeMappedDIB(theBitmap));
    EXPECT_EQ(-1, fcntl(theDIB.dshSection, F_GETFD));
}

TEST_F(MappedDIBTest, RefusesABitCountOutsideOneTo32) {
    gdi::BITMAPINFO theInfo{};
    theInfo.bmiHeader.biWidth = 4;
    theInfo.bmiHeader.biHeight = 4;
    theInfo.bmiHeader.biBitCount = 40;
    EXPECT_FALSE(CreateMappedDIB(theInfo, nullptr));
    EXPECT_NE(std::string::npos, Events().find("theBitCount"));
    // The refusal must not leave a temporary file behind.
    EXPECT_EQ(0u, TempFiles());
}

}  // namespace
