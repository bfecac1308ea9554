// Graphics worlds: pixels with their pixel map, over a DIB section of our GDI layer (made here or
// given) or over a caller's memory, and the calling thread's current world with its colours and pen.
#include "platform/quicktime/engine/EngineCalls.h"

#include "platform/gdi/Gdi.h"

#include <algorithm>
#include <cstddef>

#include <cstring>

namespace qt::engine {

namespace gdi = platform::gdi;

namespace {

// Records the result in the calling thread's state and passes it through, so a function can record
// and return in one statement. Success is recorded too and replaces an earlier error.
OSErr SetQDError(OSErr inError) {
    State().qdError = inError;
    return inError;
}

// Depth 40 is 8-bit gray: its pixels take 8 bits, and only the depth and format fields tell it
// from plain 8.
int16_t BitsOfDepth(int16_t inDepth) { return inDepth == 40 ? 8 : inDepth; }

// Entry 0 is black and entry 255 white, the reverse of the default ramp in MakeDIB. Repeating the
// byte fills all 16 bits: 0x80 becomes 0x8080 and 255 becomes 65535.
void GrayRamp(ColorTable& outTable) {
    outTable.count = 256;
    for (int i = 0; i < 256; ++i) {
        const uint16_t theValue = uint16_t(i << 8 | i);
        outTable.entries[i] = {uint16_t(i), {theValue, theValue, theValue}};
    }
}

// The DIB's colour table into the pixel map.
void ReadColorTable(GWorldRec& ioWorld) {
    // The count drops to 0 first, so a world of more than 8 bits, or one without a device context,
    // ends with an empty table. The seed moves on only when entries were really read.
    ColorTable& theTable = ioWorld.pixMap.table;
    theTable.count = 0;
    if (ioWorld.pixMap.pixelSize > 8 || !ioWorld.dc) return;
    gdi::RGBQUAD theEntries[256];
    const uint32_t theCount = gdi::GetDIBColorTable(ioWorld.dc, 0, 256, theEntries);
    for (uint32_t i = 0; i < theCount; ++i)
        theTable.entries[i] = {uint16_t(i), {uint16_t(theEntries[i].rgbRed << 8 | theEntries[i].rgbRed),
                                             uint16_t(theEntries[i].rgbGreen << 8 | theEntries[i].rgbGreen),
                                             uint16_t(theEntries[i].rgbBlue << 8 | theEntries[i].rgbBlue)}};
    theTable.count = int16_t(theCount);
    ++theTable.seed;
}

// The pixel map of a DIB section; false when the bitmap is not one.
bool DescribeBitmap(GWorldRec& ioWorld) {
    gdi::DIBSECTION theSection;
    // The size GetObject answers tells a DIB section from an ordinary bitmap, whose pixels have no
    // address to hand out.
    if (gdi::GetObject(ioWorld.bitmap, theSection) != int32_t(sizeof(gdi::DIBSECTION)) || theSection.dsBm.bmBits == nullptr)
        return false;
    PixMapRec& thePixMap = ioWorld.pixMap;
    const int32_t theHeight = theSection.dsBm.bmHeight;
    const int32_t theRow = theSection.dsBm.bmWidthBytes;
    uint8_t* theBits = static_cast<uint8_t*>(theSection.dsBm.bmBits);
    const bool theTopDown = theSection.dsBmih.biHeight < 0;
    // Row y is found at base + y * rowBytes in both layouts. A bottom-up DIB has its top row last
    // in memory, so base points there and rowBytes is negative: with 3 rows of 8 bytes, base is
    // the first byte plus 16 and rowBytes is -8.
    thePixMap.base = theTopDown ? theBits : theBits + size_t(theHeight - 1) * size_t(theRow);
    thePixMap.rowBytes = theTopDown ? theRow : -theRow;
    thePixMap.pixelSize = int16_t(theSection.dsBm.bmBitsPixel);
    thePixMap.format = 0;
    thePixMap.bounds = QDRect{0, 0, int16_t(theHeight), int16_t(theSection.dsBm.bmWidth)};
    // ColorTableChanged goes back through this pointer to the device context, so it has to name
    // the record that finally holds the pixel map. UpdateGWorld sets it again after its move for
    // that reason.
    thePixMap.world = &ioWorld;
    ReadColorTable(ioWorld);
    return true;
}

// A new DIB section selected into a new memory context.
OSErr MakeDIB(int16_t inDepth, const QDRect& inBounds, const ColorTable* inTable, GWorldRec& ioWorld) {
    // On failure ioWorld is left untouched and no GDI object remains. On success the world owns
    // both the context and the bitmap, and ReleaseGdi gives them back.
    const int16_t theBits = BitsOfDepth(inDepth);
    const int32_t theWidth = inBounds.right - inBounds.left, theHeight = inBounds.bottom - inBounds.top;
    if (theWidth < 1 || theHeight < 1) return kParamErr;
    if (!SizeAllowed(theWidth, theHeight)) return kMemFull;
    auto theInfo = std::make_unique<gdi::BITMAPINFO>();
    theInfo->bmiHeader.biWidth = theWidth;
    // A negative height asks for a top-down DIB, so DescribeBitmap finds the first row at the
    // start of the pixels and a positive rowBytes.
    theInfo->bmiHeader.biHeight = -theHeight;
    theInfo->bmiHeader.biBitCount = uint16_t(theBits);
    if (theBits <= 8) {
        ColorTable theRamp;
        const ColorTable* theSource = inTable;
        // The ramp stands in only for gray worlds without a table of their own. A given table wins
        // even at depth 40.
        if (theSource == nullptr && inDepth == 40) GrayRamp(theRamp), theSource = &theRamp;
        const int theCount = 1 << theBits;
        for (int i = 0; i < theCount; ++i) {
            gdi::RGBQUAD& theEntry = theInfo->bmiColors[i];
            if (theSource != nullptr) {
                // Entries the table does not fill stay black.
                if (i < theSource->count)
                    theEntry = {uint8_t(theSource->entries[i].rgb.blue >> 8), uint8_t(theSource->entries[i].rgb.green >> 8),
                                uint8_t(theSource->entries[i].rgb.red >> 8), 0};
            } else {
                // With 16 colours the step is 17: entry 0 is 255, entry 1 is 238 and entry 15 is
                // 0. With 2 colours this gives white, then black.
                const uint8_t theGray = uint8_t(255 - i * 255 / (theCount - 1));  // white first, as the default tables
                theEntry = {theGray, theGray, theGray, 0};
            }
        }
    }
    void* theBitsPointer = nullptr;
    const gdi::HBITMAP theBitmap = gdi::CreateDIBSection(*theInfo, &theBitsPointer);
    if (!theBitmap) return gdi::LastError() == 8 ? kMemFull : kParamErr;
    const gdi::HDC theDC = gdi::CreateCompatibleDC(gdi::HDC());
    if (!theDC) {
        // Nothing else refers to the bitmap yet, so it would leak if it were not deleted here.
        gdi::DeleteObject(theBitmap);
        return kMemFull;
    }
    // The bitmap that was in the context before is kept, because ReleaseGdi has to select it again
    // before it can delete ours.
    ioWorld.oldBitmap = gdi::SelectObject(theDC, theBitmap);
    ioWorld.dc = theDC;
    ioWorld.bitmap = theBitmap;
    ioWorld.ownsGdi = true;
    ioWorld.depth = inDepth;
    // Comes after dc and bitmap are set: it reads the bitmap for the layout and the context for
    // the colour table.
    DescribeBitmap(ioWorld);
    // DescribeBitmap sees just 8 bits per pixel and sets format 0, so gray has to be marked after
    // it.
    if (inDepth == 40) ioWorld.pixMap.format = 40;  // 8-bit gray
    return kNoErr;
}

// Does nothing for a world over a caller's pixels or bitmap. Clearing ownsGdi makes a second call
// harmless, though the dc and bitmap fields keep their old values.
void ReleaseGdi(GWorldRec& ioWorld) {
    if (!ioWorld.ownsGdi) return;
    // GDI does not delete a bitmap that is still selected into a context, so the old one goes back
    // first, then the context goes, then the bitmap.
    gdi::SelectObject(ioWorld.dc, ioWorld.oldBitmap);
    gdi::DeleteDC(ioWorld.dc);
    gdi::DeleteObject(ioWorld.bitmap);
    ioWorld.ownsGdi = false;
}

// Refuses empty and inverted rectangles as well as null, so the width and height computed from the
// bounds afterwards are at least 1.
bool ValidBounds(const QDRect* inBounds) {
    return inBounds != nullptr && inBounds->right > inBounds->left && inBounds->bottom > inBounds->top;
}

}  // namespace

// Makes a world that owns its pixels. Only the size of the bounds counts: the pixel map starts at
// 0, 0 wherever the rectangle lay. *outWorld is null after every failure, and the result is also
// left for QDError.
OSErr NewGWorld(GWorld* outWorld, int16_t inDepth, const QDRect* inBounds, const ColorTable* inTable, Device,
                uint32_t) {
    if (outWorld == nullptr) return SetQDError(kParamErr);
    *outWorld = nullptr;
    if (!ValidBounds(inBounds)) return SetQDError(kParamErr);
    // Depth 0 means 32 here, but the world's present depth in UpdateGWorld.
    if (inDepth == 0) inDepth = 32;
    if (inDepth != 1 && inDepth != 4 && inDepth != 8 && inDepth != 16 && inDepth != 24 && inDepth != 32 && inDepth != 40)
        return SetQDError(kParamErr);
    auto theWorld = std::make_unique<GWorldRec>();
    const OSErr theError = MakeDIB(inDepth, *inBounds, inTable, *theWorld);
    if (theError != kNoErr) return SetQDError(theError);
    *outWorld = theWorld.release();
    return SetQDError(kNoErr);
}

// Wraps the caller's memory without copying it, so that memory has to outlive the world. There is
// no device context: PortHDC answers an empty one and UpdateGWorld refuses such a world.
OSErr NewGWorldFromPixels(GWorld* outWorld, FourCC inFormat, const QDRect* inBounds, const ColorTable* inTable,
                          Device, uint32_t, void* inBase, int32_t inRowBytes) {
    if (outWorld == nullptr) return SetQDError(kParamErr);
    *outWorld = nullptr;
    const int16_t theSize = PixelSizeOfFormat(inFormat);
    if (!ValidBounds(inBounds) || inBase == nullptr || theSize == 0) return SetQDError(kParamErr);
    const int64_t theWidth = inBounds->right - inBounds->left;
    // A row has to hold its pixels rounded up to whole bytes: 10 pixels of 1 bit need (10 + 7) / 8
    // = 2 bytes. The 64-bit width keeps the product from overflowing, and a negative rowBytes
    // always fails the test.
    if (inRowBytes < (theWidth * theSize + 7) / 8) return SetQDError(kParamErr);
    auto theWorld = std::make_unique<GWorldRec>();
    PixMapRec& thePixMap = theWorld->pixMap;
    thePixMap.base = static_cast<uint8_t*>(inBase);
    thePixMap.rowBytes = inRowBytes;
    thePixMap.pixelSize = theSize;
    // Values up to 40 are plain depths, which pixelSize already tells, so only four-character
    // codes are kept as a format.
    thePixMap.format = inFormat > 40 ? inFormat : 0;
    thePixMap.bounds = QDRect{0, 0, int16_t(inBounds->bottom - inBounds->top), int16_t(theWidth)};
    thePixMap.world = theWorld.get();
    if (inTable != nullptr) thePixMap.table = *inTable;
    theWorld->depth = theSize;
    *outWorld = theWorld.release();
    return SetQDError(kNoErr);
}

// Borrows the bitmap and context: unlike MakeDIB, this does not set ownsGdi. The bitmap has to be
// a DIB section, and the colour table is read through inDC, so for 8 bits or fewer the bitmap
// should already be selected there.
OSErr NewGWorldFromBitmap(GWorld* outWorld, gdi::HBITMAP inBitmap, gdi::HDC inDC, const ColorTable*, Device, uint32_t) {
    if (outWorld == nullptr) return SetQDError(kParamErr);
    *outWorld = nullptr;
    auto theWorld = std::make_unique<GWorldRec>();
    theWorld->bitmap = inBitmap;
    theWorld->dc = inDC;
    if (!DescribeBitmap(*theWorld)) return SetQDError(kParamErr);
    theWorld->depth = theWorld->pixMap.pixelSize;
    *outWorld = theWorld.release();
    return SetQDError(kNoErr);
}

// Answers 1 when the pixels were replaced and an error code otherwise, so a caller has to compare
// with more than zero. Pixel addresses and contexts taken from the world earlier are no longer its
// own after a 1.
int32_t UpdateGWorld(GWorld* ioWorld, int16_t inDepth, const QDRect* inBounds, const ColorTable* inTable, Device,
                     uint32_t inFlags) {
    if (ioWorld == nullptr || *ioWorld == nullptr || !ValidBounds(inBounds)) return SetQDError(kParamErr);
    GWorldRec& theOld = **ioWorld;
    if (!theOld.dc) return SetQDError(kFeatureUnsupported);  // pixels of the caller's are not ours to replace
    // Uses the depth field and not pixelSize, which would turn a gray world of depth 40 into a
    // plain one of 8.
    if (inDepth == 0) inDepth = theOld.depth;
    auto theNew = std::make_unique<GWorldRec>();
    // The new DIB is complete before the old one is touched, so after a failure the world still
    // has its old pixels.
    const OSErr theError = MakeDIB(inDepth, *inBounds, inTable, *theNew);
    if (theError != kNoErr) return SetQDError(theError);
    if (inFlags & kClipPixels) {
        // Only the part both sizes share is copied, from the top left corner: 100 x 50 updated to
        // 80 x 60 copies 80 x 50. The old bounds start at 0, so right and bottom are its width and
        // height. This has to run before ReleaseGdi takes the source context.
        const int32_t theWidth = std::min<int32_t>(theOld.pixMap.bounds.right, inBounds->right - inBounds->left);
        const int32_t theHeight = std::min<int32_t>(theOld.pixMap.bounds.bottom, inBounds->bottom - inBounds->top);
        gdi::BitBlt(theNew->dc, 0, 0, theWidth, theHeight, theOld.dc, 0, 0, 0x00CC0020);
    }
    // The world keeps its identity: the new pixels move into the old record.
    ReleaseGdi(theOld);
    // The move below overwrites the whole record, so the colours and the pen are carried into the
    // new one first.
    theNew->foreColor = theOld.foreColor, theNew->backColor = theOld.backColor;
    theNew->opColor = theOld.opColor, theNew->pen = theOld.pen;
    theOld = std::move(*theNew);
    // MakeDIB pointed this at the temporary record, which goes away when the function returns.
    theOld.pixMap.world = &theOld;
    SetQDError(kNoErr);
    return 1;  // the pixels were made anew
}

void DisposeGWorld(GWorld inWorld) {
    if (inWorld == nullptr) return;
    // State() belongs to the calling thread, so this clears that thread's current world and no
    // other's. Without it, the next colour or pen call would reach into the deleted record.
    if (State().currentWorld == inWorld) State().currentWorld = nullptr;
    ReleaseGdi(*inWorld);
    delete inWorld;
}

void CurrentGWorld(GWorld* outWorld, Device* outDevice) {
    if (outWorld != nullptr) *outWorld = State().currentWorld;
    if (outDevice != nullptr) *outDevice = nullptr;
}

void SetCurrentGWorld(GWorld inWorld, Device) { State().currentWorld = inWorld; }

gdi::HDC PortHDC(GWorld inWorld) { return inWorld == nullptr ? gdi::HDC() : inWorld->dc; }
gdi::HBITMAP PortHBITMAP(GWorld inWorld) { return inWorld == nullptr ? gdi::HBITMAP() : inWorld->bitmap; }

void PortBounds(GWorld inWorld, QDRect* outBounds) {
    if (outBounds != nullptr) *outBounds = inWorld == nullptr ? QDRect{} : inWorld->pixMap.bounds;
}

namespace {

// The current world's colours, or the thread's when there is none.
template <class Member>
auto& CurrentOf(Member GWorldRec::*inWorldMember, Member ThreadState::*inThreadMember) {
    GWorld theWorld = State().currentWorld;
    return theWorld != nullptr ? theWorld->*inWorldMember : State().*inThreadMember;
}

}  // namespace

void ForeColor(RGB16* outColor) {
    if (outColor != nullptr) *outColor = CurrentOf(&GWorldRec::foreColor, &ThreadState::foreColor);
}
void SetForeColor(const RGB16* inColor) {
    if (inColor != nullptr) CurrentOf(&GWorldRec::foreColor, &ThreadState::foreColor) = *inColor;
}
void BackColor(RGB16* outColor) {
    if (outColor != nullptr) *outColor = CurrentOf(&GWorldRec::backColor, &ThreadState::backColor);
}
void SetBackColor(const RGB16* inColor) {
    if (inColor != nullptr) CurrentOf(&GWorldRec::backColor, &ThreadState::backColor) = *inColor;
}
void GetPenState(PenState* outState) {
    if (outState != nullptr) *outState = CurrentOf(&GWorldRec::pen, &ThreadState::pen);
}
void SetPenState(const PenState* inState) {
    if (inState != nullptr) CurrentOf(&GWorldRec::pen, &ThreadState::pen) = *inState;
}
void SetOpColor(const RGB16* inColor) {
    if (inColor != nullptr) CurrentOf(&GWorldRec::opColor, &ThreadState::opColor) = *inColor;
}
RGB16 CurrentOpColor() { return CurrentOf(&GWorldRec::opColor, &ThreadState::opColor); }

PixMap WorldPixMap(GWorld inWorld) { return inWorld == nullptr ? nullptr : &inWorld->pixMap; }

uint32_t PixelsState(PixMap inPixMap) { return inPixMap == nullptr ? 0 : inPixMap->state; }
void SetPixelsState(PixMap inPixMap, uint32_t inState) {
    if (inPixMap != nullptr) inPixMap->state = inState;
}

// Pixels never move here; a lock only counts.
bool LockPixels(PixMap inPixMap) {
    if (inPixMap == nullptr || inPixMap->base == nullptr) return false;
    ++inPixMap->locks;
    inPixMap->state |= kPixelsLocked;
    return true;
}

void UnlockPixels(PixMap inPixMap) {
    // An unlock without a lock is ignored, which keeps the count from going below zero.
    if (inPixMap == nullptr || inPixMap->locks == 0) return;
    if (--inPixMap->locks == 0) inPixMap->state &= ~kPixelsLocked;
}

void* PixBaseAddress(PixMap inPixMap) { return inPixMap == nullptr ? nullptr : inPixMap->base; }
int32_t PixRowBytes(PixMap inPixMap) { return inPixMap == nullptr ? 0 : inPixMap->rowBytes; }
int16_t PixMapPixelSize(PixMap inPixMap) { return inPixMap == nullptr ? 0 : inPixMap->pixelSize; }
FourCC PixMapFormat(PixMap inPixMap) { return inPixMap == nullptr ? 0 : inPixMap->format; }

// Takes either a plain depth or a four-character code. 0 means the format is unknown, and
// NewGWorldFromPixels refuses it on that answer.
int16_t PixelSizeOfFormat(FourCC inFormat) {
    switch (inFormat) {
        case 1: case 2: case 4: case 8: case 16: case 24: case 32: return int16_t(inFormat);
        case 40: return 8;
        default: break;
    }
    if (inFormat == MakeFourCC("cmyk") || inFormat == MakeFourCC("BGRA") || inFormat == MakeFourCC("ARGB") ||
        inFormat == MakeFourCC("RGBA"))
        return 32;
    if (inFormat == MakeFourCC("L555") || inFormat == MakeFourCC("b16g")) return 16;
    if (inFormat == MakeFourCC("24BG")) return 24;
    return 0;
}

ColorTable* PixMapColorTable(PixMap inPixMap) { return inPixMap == nullptr ? nullptr : &inPixMap->table; }

// To be called after entries of a table were changed in place. The table has to be the one inside
// a PixMapRec, such as PixMapColorTable answers, because the record is found by stepping back from
// the table's address.
void ColorTableChanged(ColorTable* inTable) {
    if (inTable == nullptr) return;
    ++inTable->seed;
    // A pixel map's table also goes to its DIB, so GDI draws with the same colours.
    auto* thePixMap = reinterpret_cast<PixMapRec*>(reinterpret_cast<uint8_t*>(inTable) - offsetof(PixMapRec, table));
    GWorldRec* theWorld = thePixMap->world;
    // The back pointer has to lead to this same table, and a world over a caller's memory has no
    // DIB to update.
    if (theWorld == nullptr || &theWorld->pixMap.table != inTable || !theWorld->dc) return;
    gdi::RGBQUAD theEntries[256];
    // The clamp keeps a count set by the caller within the 256 entries of the array. Only the high
    // byte of each colour reaches the DIB, so 0x80FF arrives as 0x80.
    const int theCount = std::clamp<int>(inTable->count, 0, 256);
    for (int i = 0; i < theCount; ++i)
        theEntries[i] = {uint8_t(inTable->entries[i].rgb.blue >> 8), uint8_t(inTable->entries[i].rgb.green >> 8),
                         uint8_t(inTable->entries[i].rgb.red >> 8), 0};
    gdi::SetDIBColorTable(theWorld->dc, 0, uint32_t(theCount), theEntries);
}

OSErr QDError() { return State().qdError; }

}  // namespace qt::engine
