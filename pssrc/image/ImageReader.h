// Reads an image's samples, once and in full, into its ImageRaster: stencils into a one-bit alpha
// plane, soft masks into an 8-bit alpha plane (a 16-bit buffer beyond 8 bits), one-component images of
// at most 8 bits packed with a lookup of their few colours, every other image as rows unpacked to 16
// bits, decoded (Decode), colour-keyed or given their interleaved alpha, converted through the fill
// colour chain into the device's colours and stored at 8 bits (at 16 beyond 8 bits for a 16-bit
// device).
//
// A temporary of one read: made, initialised and used within one operator call. The raster and the
// chain are borrowed and must outlive it. Data that ends early leaves the rest of the image zero.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "pssrc/base/MemoryPool.h"
#include "pssrc/colour/ClrChain.h"
#include "pssrc/core/PSError.h"
#include "pssrc/image/SampleDecode.h"
#include "pssrc/raster/ImageRaster.h"

class CPSStream;
class DevGState;
class ScanAlClr16;

class ImageReader {
public:
    static constexpr int kMaxComps = 32;
    static constexpr int kMaxKeys = 64;
    static constexpr int64_t kMaxImageBytes = int64_t{1} << 36;

    ImageReader(ImageRaster& ioRaster, const ClrChain& inChain);

    // inDecode holds inDecodeCount numbers: a pair per colour component, then the interleaved alpha's
    // pair; missing pairs take the colour space's defaults (0 1 for alpha). inKeys are the colour-key
    // values (n: one value per component; 2n: a range per component), raw sample units.
    void init(const double* inDecode, int inDecodeCount, const int* inKeys, int inKeyCount);
    // The samples from the sources: one source with every component, or one per component (each giving
    // whole rows of its own component). noerror; limitcheck for an image too large to hold; ioerror
    // when the sample buffer cannot be had.
    PSError read(CPSStream* const* inSources, int inSourceCount, const DevGState* inGState);
    // The same from bytes in memory: at most inLength are read.
    PSError readString(const uint8_t* inBytes, size_t inLength, const DevGState* inGState);

    // Bytes of one row of one source: (width x bits per pixel + 7) / 8.
    static int64_t rowBytes(int64_t inWidth, int64_t inBitsPerPixel) { return (inWidth * inBitsPerPixel + 7) / 8; }

private:
    using Bytes = std::vector<uint8_t, PoolAllocator<uint8_t>>;
    class Rows;

    PSError readAll(Rows& ioRows, const DevGState* inGState);
    PSError readStencil(Rows& ioRows);
    PSError readGray(Rows& ioRows);
    // Opacity samples (a soft mask): alpha 0..128 of an 8-bit buffer without components; samples of
    // more than 8 bits keep them in a 16-bit buffer, its shape plane the samples too when they are
    // shape (inAlphaIsShape), else full.
    PSError readAlphaImage(Rows& ioRows, bool inAlphaIsShape);
    PSError readAlphaImage16(Rows& ioRows, bool inAlphaIsShape);
    // Each packed alpha row in turn: inStore(y, reader over the row, table of the decoded samples,
    // full scale inFull).
    template <class Store>
    void decodeAlphaRows(Rows& ioRows, uint16_t inFull, Store inStore);
    // Whether the samples are kept at 16 bits: alpha-only images of more than 8 bits, and colour
    // images of more than 8 bits for a 16-bit device.
    bool sixteenBit() const;
    PSError readColor(Rows& ioRows);
    // Colour samples of more than 8 bits for a 16-bit device, kept at 16 bits.
    PSError readColor16(Rows& ioRows);
    // Every row unpacked, decoded, masked and converted into the device's colours, handed to inStore
    // (a row of 16-bit device components and alpha).
    template <class Store>
    void convertRows(Rows& ioRows, Store inStore);
    void buildLookup();
    // The pixels of one packed row into ioRow's planes (raw samples), alpha planes set.
    void unpack(const uint8_t* inBytes, ScanAlClr16& ioRow);
    // The unpacked row decoded and, when colour-keyed, masked.
    void decodeRow(ScanAlClr16& ioRow);
    // ioRow converted into the device's colours (a chain that ends elsewhere is finished by the device
    // formulas).
    void toDevice(ScanAlClr16& ioRow);
    bool plainDeviceCopy() const;

    ImageRaster& mRaster;
    ClrChain mChain;
    int mComps;      // colour components per pixel (0 for stencils)
    int mAlpha;      // 1 with an interleaved alpha sample
    int mKeyCount = 0;
    SampleDecode mDecode[kMaxComps + 1];
    int mKeyRange[kMaxComps][2] = {};
    ClrDef mDeviceDef;
    std::vector<std::vector<uint16_t, PoolAllocator<uint16_t>>> mTables;  // decode tables per sample
};
