// Uncompressed ('raw ') pixels drawn into a pixel map, and the extensions of image descriptions: a
// description handle holds the ImageDescription and then its extensions as atoms (Atoms.cpp's form).
#include "platform/quicktime/engine/EngineCalls.h"

#include <algorithm>
#include <cstring>

namespace qt::engine {

namespace {

// SetImageDescriptionColorTable stores the table under this type and DecompressImage looks it up
// by it, so both must keep using the same one.
constexpr FourCC kColorTableExtension = MakeFourCC("clut");

// Copies the header out with memcpy, since the bytes in a handle need not be aligned for an
// ImageDescription. A null or short handle gives false and leaves outDescription untouched.
bool ReadDescription(Handle inDescription, ImageDescription& outDescription) {
    if (inDescription == nullptr || inDescription->bytes.size() < sizeof(ImageDescription)) return false;
    std::memcpy(&outDescription, inDescription->bytes.data(), sizeof outDescription);
    return true;
}

// The extensions as an atom container of their own (a copy).
bool ExtensionsOf(Handle inDescription, HandleRec& outExtensions) {
    ImageDescription theDescription;
    if (!ReadDescription(inDescription, theDescription)) return false;
    // Everything behind the fixed header counts as extensions, so a handle of exactly
    // sizeof(ImageDescription) bytes gives an empty container rather than a failure.
    const size_t theStart = sizeof(ImageDescription);
    outExtensions.bytes.assign(inDescription->bytes.begin() + ptrdiff_t(theStart), inDescription->bytes.end());
    return true;
}

}  // namespace

OSErr ImageDescriptionExtension(Handle inDescription, Handle* outData, FourCC inType, int32_t inIndex) {
    if (outData == nullptr) return kParamErr;
    *outData = nullptr;
    HandleRec theExtensions;
    if (!ExtensionsOf(inDescription, theExtensions)) return kBadImageDescription;
    int32_t theSeen = 0;
    // theAtom is both where the walk goes on from and where the next atom is put; 0 starts it at
    // the first child, and a 0 coming back ends it.
    for (Atom theAtom = 0;;) {
        if (NextChildAtom(&theExtensions, theAtom, &theAtom) != kNoErr || theAtom == 0) return kAtomNotFound;
        FourCC theType = 0;
        AtomType(&theExtensions, theAtom, &theType);
        // Only atoms of the wanted type are counted, so inIndex is 1-based within that type: in a
        // list 'clut', 'abcd', 'clut', index 2 stops at the third atom. An index of 0 or less
        // matches nothing and ends in kAtomNotFound.
        if (theType != inType || ++theSeen != inIndex) continue;
        int32_t theSize = 0;
        // The first call passes no buffer and asks for the size alone, so that the handle can be
        // made to fit before the second call fills it.
        AtomData(&theExtensions, theAtom, nullptr, 0, &theSize);
        Handle theData = NewHandle(theSize);
        if (theData == nullptr) return kMemFull;
        AtomData(&theExtensions, theAtom, theData->bytes.data(), theSize, nullptr);
        *outData = theData;
        return kNoErr;
    }
}

// The atom is appended to a copy of the extensions, and the description is written only after that
// has worked, so a failed append leaves it as it was.
bool AddImageDescriptionExtension(Handle ioDescription, FourCC inType, const void* inData, uint32_t inSize) {
    HandleRec theExtensions;
    if (!ExtensionsOf(ioDescription, theExtensions)) return false;
    if (!AppendAtom(&theExtensions, inType, inData, inSize)) return false;
    try {
        // Cut back to the bare header first; the copy holds the old atoms as well as the new one,
        // and keeping the old bytes would double them.
        ioDescription->bytes.resize(sizeof(ImageDescription));
        ioDescription->bytes.insert(ioDescription->bytes.end(), theExtensions.bytes.begin(), theExtensions.bytes.end());
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

OSErr SetImageDescriptionColorTable(Handle inDescription, const ColorTable* inTable) {
    if (inTable == nullptr) return kParamErr;
    ImageDescription theDescription;
    if (!ReadDescription(inDescription, theDescription)) return kBadImageDescription;
    // The extension goes in before clutID changes, so a failure here does not leave a header that
    // announces a table. Adding it keeps the header's bytes, so the copy read above is still right
    // to write back.
    if (!AddImageDescriptionExtension(inDescription, kColorTableExtension, inTable, sizeof(ColorTable))) return kMemFull;
    theDescription.clutID = -1;
    std::memcpy(inDescription->bytes.data(), &theDescription, sizeof theDescription);
    return kNoErr;
}

OSErr DecompressImage(const void* inData, Handle inDescription, PixMap inDestination, const QDRect* inSourceRect,
                      const Matrix* inMatrix, int16_t inMode, Region inMask, int32_t) {
    ImageDescription theDescription;
    if (inData == nullptr || inDestination == nullptr || !ReadDescription(inDescription, theDescription))
        return kParamErr;
    if (theDescription.codecType != MakeFourCC("raw ")) return kCantFindHandler;
    const int32_t theWidth = theDescription.width, theHeight = theDescription.height;
    // 40 stands for 8-bit gray, whose pixels are read here as ordinary 8-bit indexes.
    const int16_t theDepth = theDescription.depth == 40 ? 8 : theDescription.depth;
    if (theWidth < 1 || theHeight < 1) return kBadImageDescription;
    if (theDepth != 1 && theDepth != 4 && theDepth != 8 && theDepth != 16 && theDepth != 24 && theDepth != 32)
        return kBadImageDescription;
    // A row's bits rounded up to whole bytes: 10 pixels of 24 bits need 30 bytes, 5 pixels of 1
    // bit need 1.
    const int32_t theMinRow = int32_t((int64_t(theWidth) * theDepth + 7) / 8);
    int32_t theRowBytes = theDescription.rowBytes;
    // Without a stated row size, rows are taken as padded to a multiple of 4 bytes: 30 becomes 32.
    if (theRowBytes == 0) theRowBytes = (theMinRow + 3) & ~3;
    // Row bytes may be negative, but their magnitude must cover a whole row: for a minimum of 30,
    // values from -29 to 29 are refused.
    if (theRowBytes > -theMinRow && theRowBytes < theMinRow) return kBadImageDescription;

    // The source as a pixel map of its own, read through the same pixel access as a destination.
    PixMapRec theSourceMap;
    theSourceMap.base = static_cast<uint8_t*>(const_cast<void*>(inData));
    theSourceMap.rowBytes = theRowBytes;
    theSourceMap.pixelSize = theDepth;
    theSourceMap.bounds = QDRect{0, 0, int16_t(theHeight), int16_t(theWidth)};
    if (theDepth <= 8) {
        Handle theTable = nullptr;
        if (ImageDescriptionExtension(inDescription, &theTable, kColorTableExtension, 1) == kNoErr &&
            theTable->bytes.size() >= sizeof(ColorTable))
            std::memcpy(&theSourceMap.table, theTable->bytes.data(), sizeof(ColorTable));
        DisposeHandle(theTable);
        // The count may come from the description's own data, so it is held to what the depth can
        // index: at most 16 colours for 4 bits, 256 for 8.
        theSourceMap.table.count = int16_t(std::clamp<int>(theSourceMap.table.count, 0, 1 << theDepth));
    }
    std::vector<uint8_t> theBGRA;
    const OSErr theError = PixelsToBGRA(theSourceMap, theBGRA);
    if (theError != kNoErr) return theError;
    // Pixels of fewer than 32 bits have no fourth byte: a copy writes 0 there, as between GDI depths.
    if (theDepth != 32)
        for (size_t i = 3; i < theBGRA.size(); i += 4) theBGRA[i] = 0;
    // The converted rows are packed at 4 bytes a pixel, hence the stride. The struct only points
    // into theBGRA, which has to stay alive and unresized until DrawPixels returns.
    const SourcePixels theSource{theBGRA.data(), theWidth, theHeight, ptrdiff_t(theWidth) * 4, theDepth == 32};
    const QDRect theRect = inSourceRect != nullptr ? *inSourceRect : theSourceMap.bounds;
    return DrawPixels(theSource, theRect, inMatrix, inMode, CurrentOpColor(), *inDestination,
                      inMask != nullptr ? &inMask->box : nullptr);
}

}  // namespace qt::engine
