/*
 * Builds bitmap objects and describes their pixels to the rest of the module. Both factories put
 * the requested shape through ComputeDibLayout before allocating, store the header and layout, and
 * then call MapPixels, which sizes its mapping from that stored layout. Error codes travel as
 * return values with 0 for success; a factory that meets another code returns null and leaves the
 * code in outError. Shape and mapping stay fixed once a factory has returned, so the view, record
 * and overlap queries just read them, and the destructor gives the mapping back.
 */
#include "platform/gdi/GdiBitmap.h"

#include "platform/kernel/Win32Error.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::gdi {
namespace {

bool IsDibDepth(uint32_t inBitCount) {
    switch (inBitCount) {
    case 1: case 4: case 8: case 16: case 24: case 32: return true;
    default: return false;
    }
}

// Codes not listed, such as EINVAL, become ERROR_INVALID_PARAMETER, so a failed mmap never turns
// into 0, which callers read as success.
uint32_t MapErrno(int inErrno) {
    switch (inErrno) {
    case ENOMEM:
    case EOVERFLOW: return ERROR_NOT_ENOUGH_MEMORY;
    case EACCES:
    case EPERM: return ERROR_ACCESS_DENIED;
    case EBADF: return ERROR_INVALID_HANDLE;
    default: return ERROR_INVALID_PARAMETER;
    }
}

}  // namespace

// Expects a row count that is already positive. outLayout is written only on success.
uint32_t ComputeDibLayout(int64_t inWidth, int64_t inHeight, uint32_t inBitCount, DibLayout& outLayout) {
    if (inWidth < 1 || inHeight < 1 || inWidth > INT32_MAX || inHeight > INT32_MAX) return ERROR_INVALID_PARAMETER;
    // Rounds the row's bits up to whole 32-bit words: 3 pixels of 24 bits are 72 bits, (72 + 31) /
    // 32 = 3 words, 12 bytes.
    uint64_t theStride = (uint64_t(inWidth) * inBitCount + 31) / 32 * 4;  // below 2^37
    // Has to come before the multiplication: with stride and height both below 2^31 the product
    // cannot wrap. FillRecord also relies on this limit when it narrows the stride to int32_t.
    if (theStride > uint64_t(INT32_MAX)) return ERROR_NOT_ENOUGH_MEMORY;
    uint64_t theBytes = theStride * uint64_t(inHeight);  // below 2^62
    if (theBytes > kMaxDibBytes) return ERROR_NOT_ENOUGH_MEMORY;
    outLayout.stride = uint32_t(theStride);
    outLayout.imageBytes = theBytes;
    return ERROR_SUCCESS;
}

std::shared_ptr<GdiBitmap> GdiBitmap::CreateDibSection(const BITMAPINFO& inInfo, const FileSection* inSection,
                                                       uint32_t& outError) {
    const BITMAPINFOHEADER& theHeader = inInfo.bmiHeader;
    outError = ERROR_INVALID_PARAMETER;
    if (theHeader.biSize < sizeof(BITMAPINFOHEADER) || theHeader.biPlanes != 1 ||
        !IsDibDepth(theHeader.biBitCount) || theHeader.biCompression != BI_RGB)
        return nullptr;
    DibLayout theLayout;
    // Widened before negating, because -2^31 has no positive counterpart in 32 bits. Here it
    // becomes 2147483648, which ComputeDibLayout refuses as above INT32_MAX.
    int64_t theRows = theHeader.biHeight < 0 ? -int64_t(theHeader.biHeight) : int64_t(theHeader.biHeight);
    if ((outError = ComputeDibLayout(theHeader.biWidth, theRows, theHeader.biBitCount, theLayout)) != 0)
        return nullptr;

    auto theBitmap = std::make_shared<GdiBitmap>(Passkey{}, Stock::No);
    theBitmap->mIsDibSection = true;
    theBitmap->mHeader = theHeader;
    // The caller's biSize may be larger, but only the BITMAPINFOHEADER fields were copied, so the
    // stored size is set to match them.
    theBitmap->mHeader.biSize = sizeof(BITMAPINFOHEADER);
    theBitmap->mHeader.biSizeImage = uint32_t(theLayout.imageBytes);
    theBitmap->mLayout = theLayout;
    theBitmap->mWidth = theHeader.biWidth;
    theBitmap->mHeight = int32_t(theRows);
    theBitmap->mTopDown = theHeader.biHeight < 0;
    if (theHeader.biBitCount <= 8) {
        uint32_t theFull = 1u << theHeader.biBitCount;
        // At 4 bits the full table has 16 entries: biClrUsed 0 gives 16, 10 gives 10 and 300 is
        // cut to 16. inInfo.bmiColors must hold that many, since they are all read below.
        theBitmap->mColorCount = theHeader.biClrUsed != 0 ? std::min(theHeader.biClrUsed, theFull) : theFull;
        std::copy_n(inInfo.bmiColors, theBitmap->mColorCount, theBitmap->mColors.begin());
    }
    if ((outError = theBitmap->MapPixels(inSection)) != 0) return nullptr;
    return theBitmap;
}

std::shared_ptr<GdiBitmap> GdiBitmap::CreateDeviceBitmap(int32_t inWidth, int32_t inHeight, uint32_t inBitCount,
                                                         const void* inBits, Stock inStock, uint32_t& outError) {
    outError = ERROR_INVALID_PARAMETER;
    if (inBitCount != 1 && inBitCount != 16 && inBitCount != 24 && inBitCount != 32) return nullptr;
    DibLayout theLayout;
    if ((outError = ComputeDibLayout(inWidth, inHeight, inBitCount, theLayout)) != 0) return nullptr;

    auto theBitmap = std::make_shared<GdiBitmap>(Passkey{}, inStock);
    theBitmap->mHeader.biWidth = inWidth;
    // A negative height marks the rows as top-down, in agreement with mTopDown, which keeps its
    // default of true, and with the row order of inBits.
    theBitmap->mHeader.biHeight = -inHeight;
    theBitmap->mHeader.biBitCount = uint16_t(inBitCount);
    theBitmap->mHeader.biSizeImage = uint32_t(theLayout.imageBytes);
    theBitmap->mLayout = theLayout;
    theBitmap->mWidth = inWidth;
    theBitmap->mHeight = inHeight;
    if (inBitCount == 1) {
        theBitmap->mColorCount = 2;
        // Entry 0 keeps its zeroed value, black, so a 0 bit is black and a 1 bit white.
        theBitmap->mColors[1] = RGBQUAD{255, 255, 255, 0};
    }
    if ((outError = theBitmap->MapPixels(nullptr)) != 0) return nullptr;
    if (inBits != nullptr) {
        // Source rows are padded to 2 bytes, stored rows to 4. Three 16-bit pixels take 6 bytes in
        // the source and 8 here, so each row is copied separately and the last 2 bytes stay zero.
        size_t theSourceStride = (size_t(inWidth) * inBitCount + 15) / 16 * 2;
        const uint8_t* theSource = static_cast<const uint8_t*>(inBits);
        for (int32_t y = 0; y < inHeight; ++y)
            std::memcpy(theBitmap->mBits + size_t(y) * theLayout.stride, theSource + size_t(y) * theSourceStride,
                        theSourceStride);
    }
    return theBitmap;
}

// Needs mLayout filled in first. The mapping members are set only after mmap succeeds, so on
// failure mMapBase stays null and the destructor unmaps nothing.
uint32_t GdiBitmap::MapPixels(const FileSection* inSection) {
    if (inSection == nullptr) {
        // A new bitmap's pixels are written whole (its first painting or copy): its pages are had in one step
        // rather than a fault each, which costs far more (most on a virtual machine).
        void* theMemory = mmap(nullptr, mLayout.imageBytes, PROT_READ | PROT_WRITE,
                               MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
        if (theMemory == MAP_FAILED) return MapErrno(errno);
        mMapBase = mBits = static_cast<uint8_t*>(theMemory);
        mMapLength = mLayout.imageBytes;
        return ERROR_SUCCESS;
    }
    // Written as a subtraction so that the check itself cannot wrap. Once it passes, offset +
    // imageBytes fits in 63 bits, which the sums below and in SharesPixelsWith depend on.
    if (inSection->offset % 4 != 0 || inSection->offset > uint64_t(INT64_MAX) - mLayout.imageBytes)
        return ERROR_INVALID_PARAMETER;
    struct stat theStat;
    if (fstat(inSection->fd, &theStat) != 0) return ERROR_INVALID_HANDLE;
    // The file must hold every pixel: a mapping past its end would fault when touched.
    if (theStat.st_size < 0 || uint64_t(theStat.st_size) < inSection->offset + mLayout.imageBytes)
        return ERROR_INVALID_PARAMETER;
    uint64_t thePage = uint64_t(sysconf(_SC_PAGESIZE));
    // mmap takes only page-aligned file offsets, so the mapping starts at the page boundary below.
    // With 4096-byte pages and offset 5000 it starts at 4096, is 904 bytes longer than the image,
    // and mBits points 904 bytes into it.
    uint64_t theStart = inSection->offset / thePage * thePage;
    size_t theLength = size_t(inSection->offset - theStart + mLayout.imageBytes);
    void* theMemory = mmap(nullptr, theLength, PROT_READ | PROT_WRITE, MAP_SHARED, inSection->fd, off_t(theStart));
    if (theMemory == MAP_FAILED) return MapErrno(errno);
    mMapBase = static_cast<uint8_t*>(theMemory);
    mMapLength = theLength;
    mBits = mMapBase + (inSection->offset - theStart);
    mSectionFd = inSection->fd;
    mSectionOffset = inSection->offset;
    // Device and inode identify the file itself, so two sections opened through different
    // descriptors can still be recognised as one file.
    mFileDevice = uint64_t(theStat.st_dev);
    mFileInode = uint64_t(theStat.st_ino);
    return ERROR_SUCCESS;
}

GdiBitmap::~GdiBitmap() {
    // Unmaps from mMapBase, not mBits, which may lie partway into the first page.
    if (mMapBase != nullptr) munmap(mMapBase, mMapLength);
}

bool GdiBitmap::SharesPixelsWith(const GdiBitmap& inOther) const {
    if (this == &inOther) return true;
    auto theBegin = reinterpret_cast<uintptr_t>(mBits), theOtherBegin = reinterpret_cast<uintptr_t>(inOther.mBits);
    if (theBegin < theOtherBegin + inOther.mLayout.imageBytes && theOtherBegin < theBegin + mLayout.imageBytes)
        return true;
    // Two mappings of one file can sit at unrelated addresses, so the file ranges are compared
    // too. Images of 8192 bytes at offsets 0 and 4096 overlap, since 0 < 12288 and 4096 < 8192.
    return mSectionFd >= 0 && inOther.mSectionFd >= 0 && mFileDevice == inOther.mFileDevice &&
           mFileInode == inOther.mFileInode &&
           mSectionOffset < inOther.mSectionOffset + inOther.mLayout.imageBytes &&
           inOther.mSectionOffset < mSectionOffset + mLayout.imageBytes;
}

PixelView GdiBitmap::View() const {
    PixelView theView;
    ptrdiff_t theStride = ptrdiff_t(mLayout.stride);
    // In a bottom-up bitmap the top row is last in memory. With 3 rows of 8 bytes, top is mBits +
    // 16 and a step of -8 visits offsets 16, 8 and 0.
    theView.top = mTopDown ? mBits : mBits + (mHeight - 1) * theStride;
    theView.step = mTopDown ? theStride : -theStride;
    theView.width = mWidth;
    theView.height = mHeight;
    theView.bitCount = mHeader.biBitCount;
    return theView;
}

void GdiBitmap::FillRecord(BITMAP& outRecord) const {
    outRecord.bmType = 0;
    outRecord.bmWidth = mWidth;
    outRecord.bmHeight = mHeight;
    outRecord.bmWidthBytes = int32_t(mLayout.stride);
    outRecord.bmPlanes = 1;
    outRecord.bmBitsPixel = mHeader.biBitCount;
    outRecord.bmBits = mIsDibSection ? mBits : nullptr;
}

void GdiBitmap::FillRecord(DIBSECTION& outRecord) const {
    FillRecord(outRecord.dsBm);
    // biHeight keeps its sign here and so tells the row order, while bmHeight is positive for both
    // orders.
    outRecord.dsBmih = mHeader;
    outRecord.dsBitfields[0] = outRecord.dsBitfields[1] = outRecord.dsBitfields[2] = 0;
    if (mHeader.biBitCount == 16) {
        outRecord.dsBitfields[0] = 0x7C00;
        outRecord.dsBitfields[1] = 0x03E0;
        outRecord.dsBitfields[2] = 0x001F;
    } else if (mHeader.biBitCount == 32) {
        outRecord.dsBitfields[0] = 0xFF0000;
        outRecord.dsBitfields[1] = 0x00FF00;
        outRecord.dsBitfields[2] = 0x0000FF;
    }
    outRecord.dshSection = mSectionFd;
    outRecord.dsOffset = mSectionOffset;
}

}  // namespace platform::gdi
