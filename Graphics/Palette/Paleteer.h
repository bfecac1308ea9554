// Colour tables for colour reduction: one of the nine palette kinds (PaletteType), and an empty 8-bit
// DIB section of the source's size that carries the table (its pixels are filled by a Ditherer).
//
// The source bitmap is borrowed: the caller keeps it alive while the Paleteer uses it. The memory
// device context and the DIB section made by CreateDIB are owned and deleted with the Paleteer. One
// thread at a time.
#pragma once

#include "Utilities/Params/Keywords.h"
#include "platform/gdi/GdiHandles.h"
#include "platform/gdi/GdiRecords.h"

#include <cstdint>
#include <span>
#include <string>

// A full colour table: 256 entries of blue, green, red, 0.
using ColorTable = std::span<platform::gdi::RGBQUAD, 256>;

class Paleteer {
public:
    Paleteer() = default;
    virtual ~Paleteer();
    Paleteer(const Paleteer&) = delete;
    Paleteer& operator=(const Paleteer&) = delete;

    // A 32-bit (or 16- or 24-bit) DIB section, read by the adaptive and exact kinds.
    virtual void SetSource(platform::gdi::HBITMAP inSource);
    // The number of colours of the uniform, grayscale, adaptive and exact kinds (default 216).
    virtual void SetNumColors(int32_t inNumColors);
    // A PaletteType value (default adaptive).
    virtual void SetType(int32_t inType);
    // The palette file of kFile: raw red, green, blue byte triples (UTF-16 path).
    virtual void SetPaletteFile(const char16_t* inPath);

    // Builds the table and an empty 8-bit DIB section of the source's size carrying it; answers the
    // entries read back from that DIB, 0 when no table or DIB could be made.
    virtual int32_t Reduce(ColorTable outColors);
    virtual platform::gdi::HBITMAP GetHBITMAP() { return mHBM; }
    virtual platform::gdi::HDC GetHDC() { return mHDC; }
    // Zeroes the table, fills it for the kind and answers the number of entries (0 for none).
    virtual int32_t GetColorTable(ColorTable outColors);
    // Makes the memory DC and a bottom-up 8-bit DIB section of the given size whose colour table is
    // GetColorTable's, the header and table written into ioInfo. Made once; false when it cannot be made.
    virtual bool CreateDIB(platform::gdi::BITMAPINFO& ioInfo, int32_t inWidth, int32_t inHeight);

private:
    int32_t ReadPaletteFile(ColorTable outColors) const;

    int32_t mType = int32_t(PaletteType::kAdaptive);
    platform::gdi::HBITMAP mSrc;
    int32_t mNumColors = 216;
    platform::gdi::HDC mHDC;
    platform::gdi::HBITMAP mHBM;
    std::u16string mPaletteFile;
};
