#include "platform/gdiplus/GdiPlus.h"

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace platform::gdiplus {

namespace {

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
constexpr int32_t kHighQualityInterpolation = 2;

struct StartupInput {
    uint32_t version = 1;
    void* debugCallback = nullptr;
    int32_t suppressBackgroundThread = 0;
    int32_t suppressExternalCodecs = 0;
};

// The byte source of a load: the library reads through callbacks that carry no context, and reads
// everything within the load call, so the thread's own cursor serves them.
struct Cursor {
    std::span<const uint8_t> bytes;
    size_t position = 0;
};
thread_local Cursor* tCursor = nullptr;

extern "C" {
int CursorHeader(uint8_t* outBuffer, int inLength) {
    if (!tCursor || !outBuffer || inLength <= 0) return 0;
    const size_t theCount = std::min(size_t(inLength), tCursor->bytes.size() - tCursor->position);
    std::memcpy(outBuffer, tCursor->bytes.data() + tCursor->position, theCount);
    return int(theCount);
}
int CursorBytes(uint8_t* outBuffer, int inLength, int inPeek) {
    const int theCount = CursorHeader(outBuffer, inLength);
    if (!inPeek && tCursor) tCursor->position += size_t(theCount);
    return theCount;
}
int CursorPut(uint8_t*, int) { return -1; }
long CursorSeek(int inOffset, int inWhence) {
    if (!tCursor) return -1;
    const int64_t theBase = inWhence == SEEK_SET ? 0
                            : inWhence == SEEK_CUR ? int64_t(tCursor->position)
                            : inWhence == SEEK_END ? int64_t(tCursor->bytes.size())
                                                   : -1;
    const int64_t thePosition = theBase + inOffset;
    if (theBase < 0 || thePosition < 0 || thePosition > int64_t(tCursor->bytes.size())) return -1;
    tCursor->position = size_t(thePosition);
    return long(thePosition);
}
void CursorClose() {}
long CursorSize() { return tCursor ? long(tCursor->bytes.size()) : 0; }
}

// The entries this module calls, looked up once.
struct Api {
    int (*Startup)(uintptr_t*, const StartupInput*, void*);
    int (*LoadFromDelegates)(void*, void*, void*, void*, void*, void*, void**);
    int (*DisposeImage)(void*);
    int (*GetRawFormat)(void*, Guid*);
    int (*GetFrameCount)(void*, const Guid*, uint32_t*);
    int (*SelectActiveFrame)(void*, const Guid*, uint32_t);
    int (*GetWidth)(void*, uint32_t*);
    int (*GetHeight)(void*, uint32_t*);
    int (*GetHorizontalResolution)(void*, float*);
    int (*GetVerticalResolution)(void*, float*);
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
    outEntry = reinterpret_cast<F>(dlsym(inLibrary, inName));
    return outEntry != nullptr;
}

// Loads and starts the library file; false (and nothing kept but the loaded file) when it fails.
bool Open(const char* inFile, Api& outApi) {
    void* theLibrary = dlopen(inFile, RTLD_NOW | RTLD_LOCAL);
    if (!theLibrary) return false;
    Api& a = outApi;
    const bool theFound =
        Find(theLibrary, "GdiplusStartup", a.Startup) &&
        Find(theLibrary, "GdipLoadImageFromDelegate_linux", a.LoadFromDelegates) &&
        Find(theLibrary, "GdipDisposeImage", a.DisposeImage) &&
        Find(theLibrary, "GdipGetImageRawFormat", a.GetRawFormat) &&
        Find(theLibrary, "GdipImageGetFrameCount", a.GetFrameCount) &&
        Find(theLibrary, "GdipImageSelectActiveFrame", a.SelectActiveFrame) &&
        Find(theLibrary, "GdipGetImageWidth", a.GetWidth) && Find(theLibrary, "GdipGetImageHeight", a.GetHeight) &&
        Find(theLibrary, "GdipGetImageHorizontalResolution", a.GetHorizontalResolution) &&
        Find(theLibrary, "GdipGetImageVerticalResolution", a.GetVerticalResolution) &&
        Find(theLibrary, "GdipCreateBitmapFromScan0", a.CreateBitmapFromScan0) &&
        Find(theLibrary, "GdipGetImageGraphicsContext", a.GetImageGraphicsContext) &&
        Find(theLibrary, "GdipDeleteGraphics", a.DeleteGraphics) &&
        Find(theLibrary, "GdipCreateMatrix2", a.CreateMatrix) && Find(theLibrary, "GdipDeleteMatrix", a.DeleteMatrix) &&
        Find(theLibrary, "GdipSetWorldTransform", a.SetWorldTransform) &&
        Find(theLibrary, "GdipSetInterpolationMode", a.SetInterpolationMode) &&
        Find(theLibrary, "GdipDrawImageRectI", a.DrawImageRectI);
    uintptr_t theToken = 0;
    const StartupInput theInput;
    if (!theFound || a.Startup(&theToken, &theInput, nullptr) != kOk) {
        dlclose(theLibrary);
        return false;
    }
    return true;
}

std::mutex gStartLock;
Api gApi;
std::atomic<bool> gStarted = false;

// The running library's entries, or null.
const Api* Running() { return gStarted.load(std::memory_order_acquire) ? &gApi : nullptr; }

bool Finite(const Matrix& inMatrix) {
    for (const float theValue : {inMatrix.a, inMatrix.b, inMatrix.c, inMatrix.d, inMatrix.tx, inMatrix.ty})
        if (!std::isfinite(theValue)) return false;
    return true;
}

// What an entry answers about the image; 0 without the library or an image.
template <class T>
T Ask(void* inImage, int (*Api::*inEntry)(void*, T*)) {
    T theValue{};
    if (const Api* a = Running(); a && inImage) (a->*inEntry)(inImage, &theValue);
    return theValue;
}

const Guid& DimensionGuid(FrameDimension inDimension) {
    return inDimension == FrameDimension::kPage ? kPageDimension : kTimeDimension;
}

// Draws onto 32-bit pixels that run top-down with a positive step, as the library addresses them.
Status DrawTopDown(const Api& a, void* inImage, uint8_t* ioPixels, int32_t inStride, int32_t inWidth,
                   int32_t inHeight, const Matrix* inMatrix, int32_t inDrawWidth, int32_t inDrawHeight) {
    void* theTarget = nullptr;
    Status theStatus = a.CreateBitmapFromScan0(inWidth, inHeight, inStride, kPremultipliedARGB, ioPixels, &theTarget);
    if (theStatus != kOk) return theStatus;
    void* theGraphics = nullptr;
    theStatus = a.GetImageGraphicsContext(theTarget, &theGraphics);
    if (theStatus == kOk && inMatrix) {
        void* theMatrix = nullptr;
        theStatus = a.CreateMatrix(inMatrix->a, inMatrix->b, inMatrix->c, inMatrix->d, inMatrix->tx, inMatrix->ty,
                                   &theMatrix);
        if (theStatus == kOk) {
            theStatus = a.SetWorldTransform(theGraphics, theMatrix);
            a.DeleteMatrix(theMatrix);
        }
        if (theStatus == kOk) theStatus = a.SetInterpolationMode(theGraphics, kHighQualityInterpolation);
    }
    if (theStatus == kOk) theStatus = a.DrawImageRectI(theGraphics, inImage, 0, 0, inDrawWidth, inDrawHeight);
    if (theGraphics) a.DeleteGraphics(theGraphics);  // the pixels are written by now
    a.DisposeImage(theTarget);                          // the pixels stay ours
    return theStatus;
}

}  // namespace

bool Start() {
    if (Running()) return true;
    const std::lock_guard theLock(gStartLock);
    if (Running()) return true;
    const char* theFile = std::getenv("MORVELLAN_GDIPLUS");
    if (!Open(theFile && *theFile ? theFile : "libgdiplus.so.0", gApi)) return false;
    gStarted.store(true, std::memory_order_release);
    return true;
}

bool CanStart(const char* inFile) {
    Api theApi{};
    return inFile && Open(inFile, theApi);
}

Picture::~Picture() { Clear(); }

void Picture::Clear() {
    if (mImage)
        if (const Api* a = Running()) a->DisposeImage(mImage);
    mImage = nullptr;
}

Status Picture::Load(std::span<const uint8_t> inBytes) {
    Clear();
    const Api* a = Running();
    if (!a) return kNotStarted;
    if (inBytes.empty() || inBytes.size() > size_t(INT32_MAX)) return kInvalidParameter;
    Cursor theCursor{inBytes, 0};
    tCursor = &theCursor;
    void* theImage = nullptr;
    const Status theStatus = a->LoadFromDelegates(reinterpret_cast<void*>(&CursorHeader), reinterpret_cast<void*>(&CursorBytes),
                                                  reinterpret_cast<void*>(&CursorPut), reinterpret_cast<void*>(&CursorSeek),
                                                  reinterpret_cast<void*>(&CursorClose), reinterpret_cast<void*>(&CursorSize),
                                                  &theImage);
    tCursor = nullptr;
    if (theStatus != kOk) {
        if (theImage) a->DisposeImage(theImage);
        return theStatus;
    }
    mImage = theImage;
    return theImage ? kOk : kOutOfMemory;
}

RawFormat Picture::Format() const {
    const Api* a = Running();
    Guid theFormat{};
    if (!a || !mImage || a->GetRawFormat(mImage, &theFormat) != kOk) return RawFormat::kOther;
    return theFormat == kTIFFFormat ? RawFormat::kTIFF : theFormat == kGIFFormat ? RawFormat::kGIF : RawFormat::kOther;
}

Status Picture::FrameCount(FrameDimension inDimension, uint32_t& outCount) const {
    outCount = 0;
    const Api* a = Running();
    if (!a) return kNotStarted;
    if (!mImage) return kInvalidParameter;
    return a->GetFrameCount(mImage, &DimensionGuid(inDimension), &outCount);
}

Status Picture::SelectFrame(FrameDimension inDimension, uint32_t inIndex) {
    uint32_t theCount = 0;
    if (const Status theStatus = FrameCount(inDimension, theCount); theStatus != kOk) return theStatus;
    if (inIndex >= theCount) return kInvalidParameter;
    // FrameCount answered, so the library runs (and once started it stays).
    return Running()->SelectActiveFrame(mImage, &DimensionGuid(inDimension), inIndex);
}

uint32_t Picture::Width() const { return Ask(mImage, &Api::GetWidth); }
uint32_t Picture::Height() const { return Ask(mImage, &Api::GetHeight); }
float Picture::HorizontalResolution() const { return Ask(mImage, &Api::GetHorizontalResolution); }
float Picture::VerticalResolution() const { return Ask(mImage, &Api::GetVerticalResolution); }

Status Picture::DrawInto(const Surface& inSurface, const Matrix* inMatrix, int32_t inWidth, int32_t inHeight) const {
    const Api* a = Running();
    if (!a) return kNotStarted;
    const int64_t theRowBytes = int64_t(inSurface.width) * 4;
    if (!mImage || !inSurface.pixels || inSurface.width <= 0 || inSurface.height <= 0 || theRowBytes > INT32_MAX ||
        std::abs(inSurface.rowBytes) < theRowBytes || inSurface.rowBytes % 4 != 0 || inWidth <= 0 || inHeight <= 0 ||
        (inMatrix && !Finite(*inMatrix)))
        return kInvalidParameter;
    if (inSurface.rowBytes > 0 && inSurface.rowBytes <= INT32_MAX)
        return DrawTopDown(*a, mImage, inSurface.pixels, int32_t(inSurface.rowBytes), inSurface.width,
                           inSurface.height, inMatrix, inWidth, inHeight);
    // Rows stored bottom-up are drawn through a top-down copy.
    std::vector<uint8_t> theCopy;
    try {
        theCopy.resize(size_t(theRowBytes) * size_t(inSurface.height));
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    }
    const auto RowOf = [&inSurface](int32_t inY) { return inSurface.pixels + inY * inSurface.rowBytes; };
    for (int32_t y = 0; y < inSurface.height; ++y)
        std::memcpy(theCopy.data() + size_t(y) * size_t(theRowBytes), RowOf(y), size_t(theRowBytes));
    const Status theStatus = DrawTopDown(*a, mImage, theCopy.data(), int32_t(theRowBytes), inSurface.width,
                                         inSurface.height, inMatrix, inWidth, inHeight);
    if (theStatus == kOk)
        for (int32_t y = 0; y < inSurface.height; ++y)
            std::memcpy(RowOf(y), theCopy.data() + size_t(y) * size_t(theRowBytes), size_t(theRowBytes));
    return theStatus;
}

}  // namespace platform::gdiplus
