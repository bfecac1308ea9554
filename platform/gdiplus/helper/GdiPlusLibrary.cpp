/*
 * Loads libgdiplus at run time, looks up its flat entries in one global table and wraps a single
 * image of it. StartLibrary must succeed first: the table is used only behind the flag it sets.
 * Load then hands the bytes over through callbacks that read a cursor of the calling thread, after
 * which a frame can be selected and its size, format and pixels asked for. ReadPixels copies the
 * decoded rows out, while DrawInto lets the library draw straight into the caller's memory.
 */
#include "platform/gdiplus/helper/GdiPlusLibrary.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace platform::gdiplus {

namespace {

// Passed to and filled in by the library, so the order and widths of the fields must stay as they
// are.
struct Guid {
    uint32_t data1;
    uint16_t data2, data3;
    uint8_t data4[8];
    friend bool operator==(const Guid&, const Guid&) = default;
};

constexpr Guid kTIFFFormat{0xB96B3CB1, 0x0728, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
constexpr Guid kGIFFormat{0xB96B3CB0, 0x0728, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
constexpr Guid kPageDimension{0x7462DC86, 0x6180, 0x4C7E, {0x8E, 0x3F, 0xEE, 0x73, 0x33, 0xA7, 0xA4, 0x83}};
// The library names the time dimension so, and finds no frames under any other name.
constexpr Guid kTimeDimension{0x6AEDBD6D, 0x3FB5, 0x418A, {0x83, 0xA6, 0x7F, 0x45, 0x22, 0x9D, 0xC8, 0x72}};

constexpr int32_t kPremultipliedARGB = 0xE200B;  // 32 bits, bytes B, G, R, A
constexpr int32_t kARGB = 0x26200A;              // the same with straight alpha
// Pixel format flags: indexed, with alpha, with premultiplied alpha.
constexpr int32_t kIndexedFlag = 0x10000, kAlphaFlag = 0x40000, kPremultipliedFlag = 0x80000;
constexpr uint32_t kReadMode = 1;
constexpr int32_t kBitmapType = 1;

// The library keeps fields of its own after the public ones of a lock's record: room is left for them.
struct LockedData {
    uint32_t width, height;
    // Bytes from one row to the next below it; negative when the rows are stored bottom-up.
    int32_t stride;
    int32_t format;
    void* scan0;
    uintptr_t reserved;
    uint8_t libraryPart[512];
};
struct LockRect {
    int32_t x, y, width, height;
};
constexpr int32_t kHighQualityInterpolation = 2;

struct StartupInput {
    uint32_t version = 1;
    void* debugCallback = nullptr;
    // Zero leaves the background thread to the library, which is what allows Open to pass no
    // output record to the startup call.
    int32_t suppressBackgroundThread = 0;
    int32_t suppressExternalCodecs = 0;
};

// The byte source of a load: the library reads through callbacks that carry no context, and reads
// everything within the load call, so the thread's own cursor serves them.
struct Cursor {
    std::span<const uint8_t> bytes;
    // Never beyond the end of the bytes: CursorSeek refuses such a place and the reads stop there,
    // so the subtraction in CursorHeader can't wrap.
    size_t position = 0;
};
// Set only while Load runs; outside it the callbacks find null and report no data or failure.
thread_local Cursor* tCursor = nullptr;

extern "C" {
// Copies from the current position without moving it, and gives fewer bytes near the end: with 10
// bytes and the position at 8, a request for 4 returns 2.
int CursorHeader(uint8_t* outBuffer, int inLength) {
    if (!tCursor || !outBuffer || inLength <= 0) return 0;
    const size_t theCount = std::min(size_t(inLength), tCursor->bytes.size() - tCursor->position);
    std::memcpy(outBuffer, tCursor->bytes.data() + tCursor->position, theCount);
    return int(theCount);
}
// The same copy, after which the position moves by what was really copied, unless the library only
// peeks.
int CursorBytes(uint8_t* outBuffer, int inLength, int inPeek) {
    const int theCount = CursorHeader(outBuffer, inLength);
    if (!inPeek && tCursor) tCursor->position += size_t(theCount);
    return theCount;
}
// The source is read-only, so a write is refused.
int CursorPut(uint8_t*, int) { return -1; }
// Returns the new position, or -1 with the old one kept. In 100 bytes, -10 from the end gives 90,
// and 20 more from there gives 110, which is refused; 100 itself, the end, is allowed.
long CursorSeek(int inOffset, int inWhence) {
    if (!tCursor) return -1;
    const int64_t theBase = inWhence == SEEK_SET ? 0
                            : inWhence == SEEK_CUR ? int64_t(tCursor->position)
                            : inWhence == SEEK_END ? int64_t(tCursor->bytes.size())
                                                   : -1;
    // Summed in 64 bits so that the offset can't overflow. The base is checked as well, since an
    // unknown origin's -1 plus an offset of 1 would pass as 0.
    const int64_t thePosition = theBase + inOffset;
    if (theBase < 0 || thePosition < 0 || thePosition > int64_t(tCursor->bytes.size())) return -1;
    tCursor->position = size_t(thePosition);
    return long(thePosition);
}
// Nothing to release: the cursor lives on Load's stack and the bytes are the caller's.
void CursorClose() {}
long CursorSize() { return tCursor ? long(tCursor->bytes.size()) : 0; }
}

// The entries the helper calls, looked up once.
struct Api {
    // The symbols are cast to these types unchecked, so each signature must match the library's
    // own, down to the width of its integers.
    int (*Startup)(uintptr_t*, const StartupInput*, void*);
    int (*LoadFromDelegates)(void*, void*, void*, void*, void*, void*, void**);
    int (*DisposeImage)(void*);
    int (*GetRawFormat)(void*, Guid*);
    int (*GetPixelFormat)(void*, int32_t*);
    int (*GetImageType)(void*, int32_t*);
    int (*GetFrameCount)(void*, const Guid*, uint32_t*);
    int (*SelectActiveFrame)(void*, const Guid*, uint32_t);
    int (*GetWidth)(void*, uint32_t*);
    int (*GetHeight)(void*, uint32_t*);
    int (*GetHorizontalResolution)(void*, float*);
    int (*GetVerticalResolution)(void*, float*);
    int (*LockBits)(void*, const LockRect*, uint32_t, int32_t, LockedData*);
    int (*UnlockBits)(void*, LockedData*);
    int (*CreateBitmapFromScan0)(int, int, int, int, uint8_t*, void**);
    int (*GetImageGraphicsContext)(void*, void**);
    int (*DeleteGraphics)(void*);
    int (*CreateMatrix)(float, float, float, float, float, float, void**);
    int (*DeleteMatrix)(void*);
    int (*SetWorldTransform)(void*, void*);
    int (*SetInterpolationMode)(void*, int);
    int (*DrawImageRectI)(void*, void*, int, int, int, int);
};

template <class F>
bool Find(void* inLibrary, const char* inName, F& outEntry) {
    // The type comes from the table's field, so name and signature are paired at the call.
    outEntry = reinterpret_cast<F>(dlsym(inLibrary, inName));
    return outEntry != nullptr;
}

// A failed Open can leave entries here that point into a library already closed, which is why
// gStarted and not a null check decides whether they may be called.
Api gApi;
bool gStarted = false;

// Loads and starts the library file; false when it fails.
bool Open(const char* inFile, Api& outApi) {
    // Binding everything now makes a library with unresolved functions fail here and not in the
    // middle of a picture; its symbols stay out of other libraries' lookups.
    void* theLibrary = dlopen(inFile, RTLD_NOW | RTLD_LOCAL);
    if (!theLibrary) return false;
    Api& a = outApi;
    // Stops at the first missing entry: a library without all of them is not started.
    const bool theFound =
        Find(theLibrary, "GdiplusStartup", a.Startup) &&
        Find(theLibrary, "GdipLoadImageFromDelegate_linux", a.LoadFromDelegates) &&
        Find(theLibrary, "GdipDisposeImage", a.DisposeImage) &&
        Find(theLibrary, "GdipGetImageRawFormat", a.GetRawFormat) &&
        Find(theLibrary, "GdipGetImagePixelFormat", a.GetPixelFormat) &&
        Find(theLibrary, "GdipGetImageType", a.GetImageType) &&
        Find(theLibrary, "GdipImageGetFrameCount", a.GetFrameCount) &&
        Find(theLibrary, "GdipImageSelectActiveFrame", a.SelectActiveFrame) &&
        Find(theLibrary, "GdipGetImageWidth", a.GetWidth) && Find(theLibrary, "GdipGetImageHeight", a.GetHeight) &&
        Find(theLibrary, "GdipGetImageHorizontalResolution", a.GetHorizontalResolution) &&
        Find(theLibrary, "GdipGetImageVerticalResolution", a.GetVerticalResolution) &&
        Find(theLibrary, "GdipBitmapLockBits", a.LockBits) && Find(theLibrary, "GdipBitmapUnlockBits", a.UnlockBits) &&
        Find(theLibrary, "GdipCreateBitmapFromScan0", a.CreateBitmapFromScan0) &&
        Find(theLibrary, "GdipGetImageGraphicsContext", a.GetImageGraphicsContext) &&
        Find(theLibrary, "GdipDeleteGraphics", a.DeleteGraphics) &&
        Find(theLibrary, "GdipCreateMatrix2", a.CreateMatrix) && Find(theLibrary, "GdipDeleteMatrix", a.DeleteMatrix) &&
        Find(theLibrary, "GdipSetWorldTransform", a.SetWorldTransform) &&
        Find(theLibrary, "GdipSetInterpolationMode", a.SetInterpolationMode) &&
        Find(theLibrary, "GdipDrawImageRectI", a.DrawImageRectI);
    // The token is not kept, as the library is never shut down; after a success its handle stays
    // open for the life of the process.
    uintptr_t theToken = 0;
    const StartupInput theInput;
    if (!theFound || a.Startup(&theToken, &theInput, nullptr) != kOk) {
        dlclose(theLibrary);
        return false;
    }
    return true;
}

// What an entry answers about the image; 0 without the library or an image.
template <class T>
T Ask(void* inImage, int (*Api::*inEntry)(void*, T*)) {
    // The entry's status is dropped: a call that fails without writing leaves the zero set here.
    T theValue{};
    if (gStarted && inImage) (gApi.*inEntry)(inImage, &theValue);
    return theValue;
}

const Guid& DimensionGuid(FrameDimension inDimension) {
    return inDimension == FrameDimension::kPage ? kPageDimension : kTimeDimension;
}

}  // namespace

// Returns at once after a success, while a failure is tried afresh at the next call, reading the
// variable again. An empty variable counts as unset.
bool StartLibrary() {
    if (gStarted) return true;
    const char* theFile = std::getenv("MORVELLAN_GDIPLUS");
    gStarted = Open(theFile && *theFile ? theFile : "libgdiplus.so.0", gApi);
    return gStarted;
}

LibraryImage::~LibraryImage() {
    if (mImage && gStarted) gApi.DisposeImage(mImage);
}

// Works once per object: a second load would lose the first image, so it is refused, as are empty
// input and sizes beyond the int the callbacks count in.
Status LibraryImage::Load(std::span<const uint8_t> inBytes) {
    if (!gStarted) return kNotStarted;
    if (mImage || inBytes.empty() || inBytes.size() > size_t(INT32_MAX)) return kInvalidParameter;
    Cursor theCursor{inBytes, 0};
    tCursor = &theCursor;
    const Status theStatus = gApi.LoadFromDelegates(
        reinterpret_cast<void*>(&CursorHeader), reinterpret_cast<void*>(&CursorBytes), reinterpret_cast<void*>(&CursorPut),
        reinterpret_cast<void*>(&CursorSeek), reinterpret_cast<void*>(&CursorClose), reinterpret_cast<void*>(&CursorSize),
        &mImage);
    // The cursor is about to go out of scope, so no pointer to it may remain.
    tCursor = nullptr;
    if (theStatus != kOk) return theStatus;
    // Success without an image still counts as a failure.
    return mImage ? kOk : kOutOfMemory;
}

// A failed query also gives kOther, for which the helper program accepts frame 0 only.
RawFormat LibraryImage::Format() const {
    Guid theFormat{};
    if (!gStarted || !mImage || gApi.GetRawFormat(mImage, &theFormat) != kOk) return RawFormat::kOther;
    return theFormat == kTIFFFormat ? RawFormat::kTIFF : theFormat == kGIFFormat ? RawFormat::kGIF : RawFormat::kOther;
}

// The index is 0-based: three pages allow 0 to 2. Sizes and pixels are to be read after this,
// since they follow the selected frame.
Status LibraryImage::SelectFrame(FrameDimension inDimension, uint32_t inIndex) {
    if (!gStarted || !mImage) return kInvalidParameter;
    uint32_t theCount = 0;
    if (const Status theStatus = gApi.GetFrameCount(mImage, &DimensionGuid(inDimension), &theCount); theStatus != kOk)
        return theStatus;
    if (inIndex >= theCount) return kInvalidParameter;
    return gApi.SelectActiveFrame(mImage, &DimensionGuid(inDimension), inIndex);
}

uint32_t LibraryImage::Width() const { return Ask(mImage, &Api::GetWidth); }
uint32_t LibraryImage::Height() const { return Ask(mImage, &Api::GetHeight); }
float LibraryImage::HorizontalResolution() const { return Ask(mImage, &Api::GetHorizontalResolution); }
float LibraryImage::VerticalResolution() const { return Ask(mImage, &Api::GetVerticalResolution); }

bool LibraryImage::IsBitmap() const { return Ask(mImage, &Api::GetImageType) == kBitmapType; }

// Indexed formats count because a palette's colours may have alpha. Straight 32-bit 0x26200A
// contains the flag 0x40000 and gives true; plain 24-bit RGB, 0x21808, has none of the three and
// gives false.
bool LibraryImage::MayHaveAlpha() const {
    return (Ask(mImage, &Api::GetPixelFormat) & (kIndexedFlag | kAlphaFlag | kPremultipliedFlag)) != 0;
}

// The caller provides width x height x 4 bytes, filled top row first without gaps between rows.
Status LibraryImage::ReadPixels(uint8_t* outPixels) const {
    // Only a bitmap has pixels to lock.
    if (!gStarted || !mImage || !outPixels || !IsBitmap()) return kInvalidParameter;
    const uint32_t theWidth = Width(), theHeight = Height();
    // These bounds keep the signed casts below and four bytes per pixel within 32 bits.
    if (theWidth == 0 || theHeight == 0 || theWidth > INT32_MAX / 4 || theHeight > INT32_MAX) return kInvalidParameter;
    const LockRect theRect{0, 0, int32_t(theWidth), int32_t(theHeight)};
    LockedData theData{};
    if (const Status theStatus = gApi.LockBits(mImage, &theRect, kReadMode, kARGB, &theData); theStatus != kOk)
        return theStatus;
    Status theStatus = kOk;
    const size_t theRowBytes = size_t(theWidth) * 4;
    // The record is checked before any copy, as a short stride would make rows overlap. At width 3
    // a row is 12 bytes; with a stride of 16, row 2 is read at byte 32 and written at 24.
    if (!theData.scan0 || theData.width != theWidth || theData.height != theHeight ||
        size_t(std::abs(int64_t(theData.stride))) < theRowBytes)
        theStatus = kInvalidParameter;
    else
        for (uint32_t y = 0; y < theHeight; ++y)
            std::memcpy(outPixels + y * theRowBytes, static_cast<const uint8_t*>(theData.scan0) + ptrdiff_t(y) * theData.stride,
                        theRowBytes);
    // Every successful lock is undone, also when its record was refused.
    gApi.UnlockBits(mImage, &theData);
    return theStatus;
}

// Wraps the caller's premultiplied pixels in a temporary bitmap and blends the image over what
// they hold. After the first failure the later drawing steps are skipped, but what was created is
// still released.
Status LibraryImage::DrawInto(uint8_t* ioPixels, int32_t inWidth, int32_t inHeight, const Matrix& inMatrix,
                              int32_t inDrawWidth, int32_t inDrawHeight) const {
    if (!gStarted || !mImage || !ioPixels || inWidth <= 0 || inHeight <= 0 || inWidth > INT32_MAX / 4) return kInvalidParameter;
    const Api& a = gApi;
    void* theTarget = nullptr;
    // The width check above keeps this stride within an int: the widest allowed, 536870911, gives
    // 2147483644.
    Status theStatus = a.CreateBitmapFromScan0(inWidth, inHeight, inWidth * 4, kPremultipliedARGB, ioPixels, &theTarget);
    if (theStatus != kOk) return theStatus;
    void* theGraphics = nullptr;
    theStatus = a.GetImageGraphicsContext(theTarget, &theGraphics);
    void* theMatrix = nullptr;
    if (theStatus == kOk)
        theStatus = a.CreateMatrix(inMatrix.a, inMatrix.b, inMatrix.c, inMatrix.d, inMatrix.tx, inMatrix.ty, &theMatrix);
    if (theStatus == kOk) {
        theStatus = a.SetWorldTransform(theGraphics, theMatrix);
        // The graphics has taken its own copy of the transform, so the matrix can go whether or
        // not setting it worked.
        a.DeleteMatrix(theMatrix);
    }
    if (theStatus == kOk) theStatus = a.SetInterpolationMode(theGraphics, kHighQualityInterpolation);
    if (theStatus == kOk) theStatus = a.DrawImageRectI(theGraphics, mImage, 0, 0, inDrawWidth, inDrawHeight);
    // Goes before the bitmap it draws on.
    if (theGraphics) a.DeleteGraphics(theGraphics);  // the pixels are written by now
    a.DisposeImage(theTarget);                          // the pixels stay the caller's
    return theStatus;
}

}  // namespace platform::gdiplus
