/*
 * Keeps a bitmap's pixels in an offscreen QuickTime graphics world and gives access to them as
 * locked memory, as GDI handles of the world's port, and as a target for QuickTime drawing. Create
 * makes the world, Resize updates it and Free disposes it; a null mBuffer stands for no pixels.
 * Copies from a device context pass through DrawImage, which describes the source's DIB bits as an
 * uncompressed image without copying them. DecompressInto then draws that image between BeginDraw
 * and EndDraw, which save and restore the thread's current world.
 */
#include "Graphics/BitmapQT.h"

#include "Graphics/BitmapWN.h"
#include "Graphics/GDIHandle.h"
#include "Graphics/QuickTimeAvailability.h"
#include "Graphics/QuickTimeValues.h"
#include "Utilities/Errors/Assertions.h"
#include "Utilities/Geometry/AffineMatrix.h"
#include "platform/gdi/Gdi.h"
#include "platform/kernel/Win32Error.h"
#include "platform/quicktime/QTErrors.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace gdi = platform::gdi;

#define MV_REPORT(inText) ReportAssertion(__FILE_NAME__, __LINE__, inText)

namespace {

constexpr uint32_t kClipAndDither = qt::kClipPixels | qt::kDitherPixels;

// A QDRect runs top, left, bottom, right, so the height comes before the width: 640 x 480 gives
// {0, 0, 480, 640}. Its sides are 16-bit, and both callers run CheckBitmapSize first.
qt::QDRect WorldRect(int32_t inWidth, int32_t inHeight) {
    return qt::QDRect{0, 0, int16_t(inHeight), int16_t(inWidth)};
}

// The colours a DIB of the depth starts with, as the engine's colour table; null above 8 bits.
std::unique_ptr<qt::ColorTable> DefaultColorTable(int32_t inDepth) {
    platform::gdi::RGBQUAD theEntries[256];
    auto theTable = std::make_unique<qt::ColorTable>();
    theTable->count = int16_t(std::clamp(DefaultColorEntries(inDepth, theEntries), 0, 256));
    if (theTable->count == 0) return nullptr;
    // Each byte is repeated in both halves of the 16-bit channel, so 0x80 becomes 0x8080 and 255
    // reaches the full 65535.
    for (int32_t i = 0; i < theTable->count; ++i)
        theTable->entries[i] = {uint16_t(i), {uint16_t(theEntries[i].rgbRed << 8 | theEntries[i].rgbRed),
                                              uint16_t(theEntries[i].rgbGreen << 8 | theEntries[i].rgbGreen),
                                              uint16_t(theEntries[i].rgbBlue << 8 | theEntries[i].rgbBlue)}};
    return theTable;
}

// A GDI colour entry as the engine's, each channel in the high byte.
qt::ColorTable::Entry QTEntry(int32_t inIndex, const platform::gdi::RGBQUAD& inQuad) {
    return {uint16_t(inIndex), {uint16_t(inQuad.rgbRed << 8), uint16_t(inQuad.rgbGreen << 8), uint16_t(inQuad.rgbBlue << 8)}};
}

}  // namespace

// A missing engine is reported but does not stop construction; Create then answers
// ERROR_INVALID_FUNCTION and no world is made.
BitmapQT::BitmapQT() : mEngine(QuickTimeEngine()) {
    if (mEngine == nullptr) MV_REPORT("QuickTimeEngine()");
}

// The base destructor frees nothing, so the world has to be disposed here, while this class's Free
// can still be called.
BitmapQT::~BitmapQT() { Free(); }

int32_t BitmapQT::GetInfo(int32_t& outDepth, int32_t& outWidth, int32_t& outHeight) {
    outDepth = outWidth = outHeight = 0;
    if (mBuffer == nullptr) return 0;
    qt::QDRect theBounds;
    QT().portBounds(mBuffer, &theBounds);
    // The depth is the value given to Create or Resize, not the pixel map's own size, so a depth
    // code comes back as it was passed in. Width and height are read from the world itself.
    outDepth = mDepth;
    outWidth = theBounds.right - theBounds.left;
    outHeight = theBounds.bottom - theBounds.top;
    return outHeight;
}

int32_t BitmapQT::Create(int32_t inDepth, int32_t inWidth, int32_t inHeight) {
    // Creating over an existing world would lose the only pointer to it, so the caller must Free
    // first or use Resize.
    if (mBuffer != nullptr) {
        MV_REPORT("mBuffer == NULL");
        return ERROR_INVALID_PARAMETER;
    }
    if (mEngine == nullptr) return ERROR_INVALID_FUNCTION;
    if (int32_t theError = CheckBitmapSize(inWidth, inHeight)) return theError;
    // The thread's last-error value is put back after the engine call; the outcome travels only in
    // the return value.
    const int32_t theLastError = GetLastError();
    const qt::QDRect theRect = WorldRect(inWidth, inHeight);
    const auto theTable = DefaultColorTable(inDepth);
    const int32_t theError =
        MacErrorToWinError(QT().newGWorld(&mBuffer, int16_t(inDepth), &theRect, theTable.get(), nullptr, 0));
    SetLastError(theLastError);
    // On failure mDepth keeps its old value; it is recorded only once the world exists.
    if (theError != 0) return theError;
    mDepth = inDepth;
    return 0;
}

int32_t BitmapQT::Resize(int32_t inDepth, int32_t inWidth, int32_t inHeight) {
    if (mBuffer == nullptr) {
        MV_REPORT("mBuffer");
        return ERROR_INVALID_PARAMETER;
    }
    if (int32_t theError = CheckBitmapSize(inWidth, inHeight)) return theError;
    const qt::QDRect theRect = WorldRect(inWidth, inHeight);
    // Clipping keeps the old picture at its scale, cutting it or leaving new room beside it,
    // instead of stretching it to the new size. Dithering is added when the drawing settings ask
    // for it.
    const uint32_t theFlags = mSettings.dither != 0 ? kClipAndDither : qt::kClipPixels;
    const auto theTable = DefaultColorTable(inDepth);
    // The engine gets the address of mBuffer because it may replace the world; handles and pixel
    // addresses fetched before must be fetched again.
    const int32_t theResult = QT().updateGWorld(&mBuffer, int16_t(inDepth), &theRect, theTable.get(), nullptr, theFlags);
    // A result of zero or more is a set of flags telling what changed, not an error. A negative
    // one only marks failure, so the error code itself is asked from qdError.
    if (theResult < 0) return MacErrorToWinError(int16_t(QT().qdError()));
    mDepth = inDepth;
    return 0;
}

// An open drawing bracket or outstanding locks are reported, yet the world is disposed all the
// same. The fields are then reset so that Create can be called again, and a second Free finds no
// world to dispose. The base call also clears the drawing settings, so they must be set anew
// afterwards.
int32_t BitmapQT::Free() {
    if (mBuffer != nullptr) {
        if (mDrawing) MV_REPORT("(!mCurrentPort) && (!mCurrentDev)");
        if (mLocks != 0) MV_REPORT("mLocks == 0");
        QT().disposeGWorld(mBuffer);
    }
    mBuffer = nullptr;
    mDepth = 0;
    mDrawing = false;
    mCurrentPort = nullptr;
    mCurrentDev = nullptr;
    mLocks = 0;
    mHasContent = false;
    return BitmapGN::Free();
}

BitmapGN::HDC BitmapQT::GetHDC() const { return mBuffer == nullptr ? HDC() : QT().portHDC(mBuffer); }

BitmapGN::HBITMAP BitmapQT::GetHBITMAP() const { return mBuffer == nullptr ? HBITMAP() : QT().portHBITMAP(mBuffer); }

uint32_t BitmapQT::GetPixelFormat() {
    if (mBuffer == nullptr) return kPixelFormatUnknown;
    // Answers the bits per pixel, whereas Lock prefers the pixel map's format code when that is
    // not 0.
    return uint32_t(QT().pixMapPixelSize(QT().worldPixMap(mBuffer)));
}

void BitmapQT::BeginDraw() {
    if (mBuffer == nullptr) {
        MV_REPORT("mBuffer");
        return;
    }
    // Brackets do not nest: a second call would overwrite the saved port and device with this
    // world, and the thread's former one could not be restored.
    if (mDrawing) {
        MV_REPORT("(!mCurrentPort) && (!mCurrentDev)");
        return;
    }
    // The thread's world is saved before the switch, and the colours and pen are read after it, so
    // those are this world's own.
    QT().currentGWorld(&mCurrentPort, &mCurrentDev);
    QT().setCurrentGWorld(mBuffer, nullptr);
    QT().foreColor(&mForeColor);
    QT().backColor(&mBackColor);
    QT().penState(&mPenState);
    mDrawing = true;
}

void BitmapQT::EndDraw() {
    if (!mDrawing) return;
    // Pen and colours belong to the current port, so they are restored while this world is still
    // current; switching back first would change the caller's port instead.
    QT().setPenState(&mPenState);
    QT().setBackColor(&mBackColor);
    QT().setForeColor(&mForeColor);
    QT().setCurrentGWorld(mCurrentPort, mCurrentDev);
    mCurrentPort = nullptr;
    mCurrentDev = nullptr;
    mDrawing = false;
}

bool BitmapQT::GetMasks(int32_t outShifts[4], uint32_t outMasks[4]) {
    return DIBSectionMasks(GetHBITMAP(), outShifts, outMasks);
}

bool BitmapQT::Lock(LockedPixels& outPixels) {
    outPixels = LockedPixels();
    if (mBuffer == nullptr) return false;
    const qt::PixMap thePixMap = QT().worldPixMap(mBuffer);
    if (thePixMap == nullptr) {
        MV_REPORT("thePixMap");
        return false;
    }
    // The state is read before locking and kept only for the outermost lock. A nested lock would
    // otherwise record the already locked state, and the last Unlock would restore that.
    const uint32_t theState = QT().pixelsState(thePixMap);
    // A refused lock is not counted, so the caller must not answer it with Unlock.
    if (!QT().lockPixels(thePixMap)) return false;
    if (mLocks == 0) mPixelsState = theState;
    qt::QDRect theBounds;
    QT().portBounds(mBuffer, &theBounds);
    const uint32_t theFormat = QT().pixMapFormat(thePixMap);
    // The address is taken only after the lock, since it holds only while the pixels are locked.
    outPixels.base = static_cast<uint8_t*>(QT().pixBaseAddress(thePixMap));
    outPixels.rowBytes = QT().pixRowBytes(thePixMap);
    outPixels.width = theBounds.right - theBounds.left;
    outPixels.rows = theBounds.bottom - theBounds.top;
    outPixels.pixelSize = QT().pixMapPixelSize(thePixMap);
    outPixels.pixelType = theFormat != 0 ? theFormat : uint32_t(outPixels.pixelSize);
    // The caller can write through the lock, so from here on the pixels count as holding a
    // picture.
    mHasContent = true;
    ++mLocks;
    return true;
}

void BitmapQT::Unlock() {
    // An unmatched call is reported and ignored. This also covers an Unlock after Free, which sets
    // the count to 0, so the null world is not touched.
    if (mLocks <= 0) {
        MV_REPORT("mLocks >= 0");
        return;
    }
    const qt::PixMap thePixMap = QT().worldPixMap(mBuffer);
    QT().unlockPixels(thePixMap);
    // Only the last of several nested locks puts back the state saved by the first.
    if (--mLocks == 0) QT().setPixelsState(thePixMap, mPixelsState);
}

int32_t BitmapQT::BlitFrom(HDC inSource, const RECT& inSourceRect, const RECT& inDestRect) {
    return DrawRectToRect(inSource, inSourceRect, inDestRect);
}

int32_t BitmapQT::BlitFromTransformed(HDC inSource, const RECT& inRect, const XFORM& inTransform) {
    const AffineMatrix theMatrix{inTransform.eM11, inTransform.eM12, inTransform.eM21,
                                 inTransform.eM22, inTransform.eDx, inTransform.eDy};
    return DrawMatrix(inSource, inRect, theMatrix);
}

void BitmapQT::SetColorTable(const RGBQUAD* inEntries, int32_t inCount) {
    if (mBuffer == nullptr || inCount <= 0) return;
    // The colours are held twice, in the DIB section for GDI and in the pixel map for QuickTime;
    // both are updated so that the two draw alike.
    const uint32_t theNum = gdi::SetDIBColorTable(GetHDC(), 0, uint32_t(inCount), inEntries);
    if (theNum != uint32_t(inCount)) MV_REPORT("theNum == inNum");
    qt::ColorTable* theTable = QT().pixMapColorTable(QT().worldPixMap(mBuffer));
    const int32_t theCount = std::min(inCount, 256);
    for (int32_t i = 0; i < theCount; ++i) theTable->entries[i] = QTEntry(i, inEntries[i]);
    // The table can grow but not shrink: setting 16 entries of a 256-entry table leaves the count
    // at 256 and entries 16 to 255 as they were.
    theTable->count = int16_t(std::max<int32_t>(theTable->count, theCount));
    // The entries were edited in place, so the engine has to be told before it relies on anything
    // derived from the old colours.
    QT().colorTableChanged(theTable);
}

int32_t BitmapQT::DrawRectToRect(HDC inSource, const RECT& inSourceRect, const RECT& inDestRect) {
    GDIHandle theSource(inSource);
    const qt::QDRect theFrom = RectToQDRect(inSourceRect), theTo = RectToQDRect(inDestRect);
    qt::Matrix theMatrix;
    // The matrix carries both the scaling and the move: a source of 100 x 50 onto a destination of
    // 200 x 100 doubles each side.
    QT().rectMatrix(&theFrom, &theTo, &theMatrix);
    return DrawImage(inSource, theSource.GetHBM(), inSourceRect, &theMatrix);
}

int32_t BitmapQT::DrawMatrix(HDC inSource, const RECT& inRect, const AffineMatrix& inMatrix) {
    GDIHandle theSource(inSource);
    qt::Matrix theMatrix;
    MatrixToQTMatrix(inMatrix, &theMatrix);
    return DrawImage(inSource, theSource.GetHBM(), inRect, &theMatrix);
}

// Draws the part inRect of the source through the matrix, or unchanged in place when the matrix is
// null. Without a world nothing is drawn and the answer is 0, but a null source is an error even
// then.
int32_t BitmapQT::DrawImage(HDC inSourceDC, HBITMAP inSource, const RECT& inRect, const qt::Matrix* inMatrix) {
    if (!inSource) {
        MV_REPORT("inSrc");
        return ERROR_INVALID_PARAMETER;
    }
    if (mBuffer == nullptr) return 0;
    qt::Matrix theMatrix;
    if (inMatrix != nullptr) theMatrix = *inMatrix;
    else QT().setIdentityMatrix(&theMatrix);
    qt::Handle theDescription = nullptr;
    const void* theData = nullptr;
    // Each failure to describe the source comes back as the memory error, including a bitmap that
    // has no DIB bits to read.
    if (!MakePixMapFromHBITMAP(inSourceDC, inSource, theDescription, theData))
        return MacErrorToWinError(qt::kMemFull);
    qt::ImageDescription theRecord;
    // The record is copied out while the handle is locked, because the memory of an unlocked
    // handle may move.
    std::memcpy(&theRecord, QT().lockHandle(theDescription), sizeof theRecord);
    QT().unlockHandle(theDescription);
    // The rectangle within the picture.
    const qt::QDRect theRect{int16_t(std::max<int32_t>(inRect.top, 0)), int16_t(std::max<int32_t>(inRect.left, 0)),
                             int16_t(std::min<int32_t>(inRect.bottom, theRecord.height)),
                             int16_t(std::min<int32_t>(inRect.right, theRecord.width))};
    int32_t theResult = 0;
    // Clipping leaves the matrix alone, so the remaining part lands where it would have anyway:
    // columns 80 to 120 of a source 100 wide draw as 80 to 100. A rectangle wholly outside draws
    // nothing and counts as success.
    if (theRect.right > theRect.left && theRect.bottom > theRect.top) {
        // A copy from a device context is plain, as on a DIB: the fourth byte of GDI pixels is no alpha
        // that a blend could use. The drawing mode applies where QuickTime draws pictures and movies.
        const int16_t theMode = mSettings.dither != 0 ? qt::kModeDitherCopy : qt::kModeCopy;
        theResult = MacErrorToWinError(int16_t(DecompressInto(theDescription, theData, theRect, theMatrix, theMode)));
    }
    mHasContent = true;
    // Only the description is released; theData points into the source bitmap, which stays its
    // owner's.
    QT().disposeHandle(theDescription);
    return theResult;
}

int32_t BitmapQT::DecompressInto(qt::Handle inDescription, const void* inData, const qt::QDRect& inRect,
                                 const qt::Matrix& inMatrix, int16_t inMode) {
    if (inDescription == nullptr) MV_REPORT("inDesc");
    if (mBuffer == nullptr) MV_REPORT("mBuffer");
    if (inDescription == nullptr || mBuffer == nullptr) return qt::kParamErr;
    const qt::PixMap theDestination = QT().worldPixMap(mBuffer);
    if (theDestination == nullptr) {
        MV_REPORT("dstPixMap");
        return qt::kParamErr;
    }
    const int32_t theLastError = GetLastError();
    // Has to come before setOpColor, which acts on the current port.
    BeginDraw();
    const qt::RGB16 theOpColor{mSettings.opRed, mSettings.opGreen, mSettings.opBlue};
    QT().setOpColor(&theOpColor);
    // A source one pixel wide or high draws too (a stretched line or dot), as GDI copies it.
    const int32_t theResult = QT().decompressImage(inData, inDescription, theDestination, &inRect, &inMatrix, inMode,
                                                   nullptr, qt::kQualityNormal);
    // Runs whether or not the drawing succeeded, so the thread gets its own world back before the
    // error is returned.
    EndDraw();
    SetLastError(theLastError);
    return theResult;
}

// Describes the source's memory in place: outData points into the bitmap, which must therefore
// outlive the drawing. On success the caller disposes the description; on failure there is none to
// dispose.
bool BitmapQT::MakePixMapFromHBITMAP(HDC inSourceDC, HBITMAP inSource, qt::Handle& outDescription, const void*& outData) {
    outDescription = nullptr;
    gdi::DIBSECTION theDIB;
    if (gdi::GetObject(inSource, theDIB) == 0 || theDIB.dsBm.bmBits == nullptr) return false;
    qt::ImageDescription theRecord;
    theRecord.codecType = qt::MakeFourCC("raw ");
    theRecord.spatialQuality = qt::kQualityNormal;
    theRecord.width = int16_t(theDIB.dsBm.bmWidth);
    theRecord.height = int16_t(theDIB.dsBm.bmHeight);
    theRecord.depth = int16_t(theDIB.dsBm.bmBitsPixel);
    // States that no colour table comes with the description yet; MakeQTColorTable adds one for 8
    // bits or fewer.
    theRecord.clutID = -1;
    auto* theBits = static_cast<const uint8_t*>(theDIB.dsBm.bmBits);
    // A positive biHeight means the lowest row is stored first. The data then starts at the last
    // stored row and steps backwards: 4 rows of 16 bytes start at offset 48 with rowBytes -16,
    // visiting 48, 32, 16 and 0.
    const bool theBottomUp = theDIB.dsBmih.biHeight > 0;
    theRecord.rowBytes = theBottomUp ? -theDIB.dsBm.bmWidthBytes : theDIB.dsBm.bmWidthBytes;
    outData = theBottomUp ? theBits + size_t(theDIB.dsBm.bmHeight - 1) * size_t(theDIB.dsBm.bmWidthBytes) : theBits;
    outDescription = QT().newHandle(sizeof theRecord);
    if (outDescription == nullptr) return false;
    std::memcpy(QT().lockHandle(outDescription), &theRecord, sizeof theRecord);
    QT().unlockHandle(outDescription);
    // The result is not looked at: a source without a readable colour table is still drawn, with
    // its description left as it is.
    if (theRecord.depth <= 8) MakeQTColorTable(inSourceDC, outDescription);
    return true;
}

bool BitmapQT::MakeQTColorTable(HDC inSourceDC, qt::Handle ioDescription) {
    RGBQUAD theEntries[256];
    // GDI reads the table of the DIB section selected into the device context, so inSourceDC must
    // be the one that holds the source bitmap.
    const uint32_t theCount = gdi::GetDIBColorTable(inSourceDC, 0, 256, theEntries);
    // Two-entry tables count too: a 1-bit picture's colours are its table's, not black and white.
    if (theCount == 0) return false;
    auto theTable = std::make_unique<qt::ColorTable>();
    theTable->count = int16_t(theCount);
    for (uint32_t i = 0; i < theCount; ++i) theTable->entries[i] = QTEntry(int32_t(i), theEntries[i]);
    return QT().setImageDescriptionColorTable(ioDescription, theTable.get()) == 0;
}
