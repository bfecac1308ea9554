/*
 * Turns packed image samples into a raster the paint layer can use: a one-bit stencil, an alpha
 * plane, raw gray samples with a lookup table, or planes in the device's colours. init must run
 * before read or readString, since it sets the decode ranges and colour keys the row loops use.
 * Both reads wrap their input in Rows and meet in readAll, which checks validity, size and memory
 * before choosing a path. Colour rows go through unpack, decodeRow, the colour chain and toDevice
 * in that order, sharing one set of row planes. The result is attached to mRaster only after every
 * row has been stored.
 */
#include "pssrc/image/ImageReader.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "pssrc/base/JobEnvironment.h"
#include "pssrc/colour/DevClrConvert.h"
#include "pssrc/core/CPSStream.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/device/DevGState.h"
#include "pssrc/filter/DataSources.h"
#include "pssrc/pixel/ScanAl16.h"
#include "pssrc/raster/PageBuffer16.h"
#include "pssrc/raster/PageBuffer8.h"
#include "pssrc/raster/PageBufferBW.h"
#include "pssrc/raster/SampleBuffer.h"

namespace {

bool isDeviceSpace(ClrSpace inSpace) {
    return inSpace == CS_DeviceGray || inSpace == CS_DeviceRGB || inSpace == CS_DeviceCMYK;
}

// Scales 0..65535 to 0..255 with rounding: adding 32767, half the divisor, makes 32768 give
// 8388607 / 65535 = 128 and 65535 give 255. The largest product, 65535 * 255, still fits 32 bits.
uint8_t to8(uint16_t inValue) { return static_cast<uint8_t>((uint32_t{inValue} * 255 + 32767) / 65535); }

}  // namespace

// The image's rows as packed bytes, from one source or one per component (whose rows are interleaved
// here at the image's bits), from streams or memory. Once the data ends every row is zero.
class ImageReader::Rows {
public:
    // Copies the pointers but not the streams, so the streams must outlive this object. Width and
    // bits matter only when there are several sources to interleave.
    Rows(CPSStream* const* inSources, int inCount, int64_t inWidth, int inBits)
        : mSources(inSources, inSources + inCount), mWidth(inWidth), mBits(inBits) {}
    Rows(const uint8_t* inBytes, size_t inLength) : mBytes(inBytes), mLength(inLength) {}

    // One row of inRowBytes into outRow. The job is polled now and then: a long image ends with it.
    void fetch(uint8_t* outRow, size_t inRowBytes) {
        pollJobEvery(mPolls, 15);
        // A short read ends the data for good: no source is asked again, even if it could deliver
        // more later.
        if (mEnded) {
            std::memset(outRow, 0, inRowBytes);
            return;
        }
        if (mSources.size() > 1) {
            fetchSeparate(outRow, inRowBytes);
            return;
        }
        const size_t theRead = readFrom(0, outRow, inRowBytes);
        // A row cut short keeps the bytes that did arrive and is zero from there on.
        if (theRead < inRowBytes) {
            std::memset(outRow + theRead, 0, inRowBytes - theRead);
            mEnded = true;
        }
    }

private:
    // Returns how many bytes were delivered; fewer than inCount means the end. Memory is one run
    // of bytes, so inSource counts only for streams. A null source, or null bytes with no sources,
    // reads as 0 bytes and so as ended data.
    size_t readFrom(size_t inSource, uint8_t* outBytes, size_t inCount) {
        if (mBytes) {
            const size_t theCount = std::min(inCount, mLength - mUsed);
            std::memcpy(outBytes, mBytes + mUsed, theCount);
            mUsed += theCount;
            return theCount;
        }
        CPSStream* theSource = inSource < mSources.size() ? mSources[inSource] : nullptr;
        return theSource ? theSource->readBytes(outBytes, inCount) : 0;
    }

    // A row of each component from its own source, interleaved pixel by pixel.
    void fetchSeparate(uint8_t* outRow, size_t inRowBytes) {
        const size_t theComponentBytes = size_t(rowBytes(mWidth, mBits));
        mComponent.resize(theComponentBytes * mSources.size());
        for (size_t c = 0; c < mSources.size(); ++c) {
            uint8_t* theRow = mComponent.data() + c * theComponentBytes;
            // When one source runs short, the components after it in the same row are not read but
            // zeroed, while those before it keep their data. With three sources and the second
            // ending, the first is kept, the second is kept up to its end and the third is zero.
            const size_t theRead = mEnded ? 0 : readFrom(c, theRow, theComponentBytes);
            if (theRead < theComponentBytes) {
                std::memset(theRow + theRead, 0, theComponentBytes - theRead);
                mEnded = true;
            }
        }
        // The bit loop below only sets bits, so the row has to start out zero; this also clears
        // the padding after the last pixel.
        std::memset(outRow, 0, inRowBytes);
        const int n = static_cast<int>(mSources.size());
        if (mBits == 8) {
            for (int64_t x = 0; x < mWidth; ++x) {
                for (int c = 0; c < n; ++c) outRow[x * n + c] = mComponent[c * theComponentBytes + x];
            }
            return;
        }
        std::vector<BitReader> theReaders(n);
        for (int c = 0; c < n; ++c) theReaders[c].init(mComponent.data() + c * theComponentBytes, theComponentBytes, mBits);
        // Counts output bits from the start of the row, as the woven samples need not begin on a
        // byte. With three components of 4 bits, pixel 1 starts at bit 12: byte 1, where the first
        // bit to set is 0x80 >> 4 = 0x08.
        uint64_t theBit = 0;
        for (int64_t x = 0; x < mWidth; ++x) {
            for (int c = 0; c < n; ++c, theBit += mBits) {
                const uint32_t theValue = theReaders[c].next();
                for (int b = mBits - 1, i = 0; b >= 0; --b, ++i) {
                    if (theValue >> b & 1) outRow[(theBit + i) >> 3] |= static_cast<uint8_t>(0x80 >> ((theBit + i) & 7));
                }
            }
        }
    }

    std::vector<CPSStream*> mSources;
    // Null when the rows come from streams; this is what readFrom goes by.
    const uint8_t* mBytes = nullptr;
    size_t mLength = 0, mUsed = 0;
    int64_t mWidth = 0;
    int mBits = 8;
    bool mEnded = false;
    uint32_t mPolls = 0;
    // Scratch for fetchSeparate, kept between rows so that its storage can be reused.
    Bytes mComponent;
};

// mAlpha is 0 or 1 so that it can be added to mComps as a count of samples per pixel. mComps is
// capped at kMaxComps, the size of the arrays in init.
ImageReader::ImageReader(ImageRaster& ioRaster, const ClrChain& inChain)
    : mRaster(ioRaster),
      mChain(inChain),
      mComps(std::min(ioRaster.sampleComps(), int(kMaxComps))),
      mAlpha(ioRaster.imageFlags & ImageRaster::kInterleavedAlpha ? 1 : 0) {
    mDeviceDef = ClrDef(ClrDef::userClrType(ioRaster.deviceComps), ioRaster.deviceComps);
}

// Works out what each raw sample value means before any row is read. A stencil needs only the
// direction of its Decode: a first value above 0.5, as in 1 0, makes the one bits paint.
void ImageReader::init(const double* inDecode, int inDecodeCount, const int* inKeys, int inKeyCount) {
    const int theBits = mRaster.bits;
    if (mRaster.imageFlags & ImageRaster::kStencil) {
        if (inDecodeCount >= 1 && inDecode[0] > 0.5) mRaster.imageFlags |= ImageRaster::kPaintOnes;
        return;
    }
    // The highest raw sample value: 4095 for 12 bits. A depth outside 1..16 takes that of 8 bits,
    // which keeps the shift in range.
    const int theMax = theBits >= 1 && theBits <= 16 ? (1 << theBits) - 1 : 255;
    if (mRaster.imageFlags & ImageRaster::kAlphaOnly) {
        const bool theGiven = inDecode && inDecodeCount >= 2;
        mDecode[0].init(theGiven ? inDecode[0] : 0, theGiven ? inDecode[1] : 1, 0, 1, theMax);
        return;
    }
    const int m = std::max(mComps, 1);
    double theRanges[2 * kMaxComps];
    // Every component gets 0 to 1 first, so one that defaultRanges leaves alone still has a range.
    for (int i = 0; i < m; ++i) {
        theRanges[2 * i] = 0;
        theRanges[2 * i + 1] = 1;
    }
    mChain.defaultRanges(theBits, m, theRanges);
    for (int i = 0; i < m; ++i) {
        // Each component needs its full pair, else it falls back to its default range. With three
        // components and four Decode values, the first two use theirs and the third its default.
        const bool theGiven = inDecode && 2 * i + 1 < inDecodeCount;
        mDecode[i].init(theGiven ? inDecode[2 * i] : theRanges[2 * i], theGiven ? inDecode[2 * i + 1] : theRanges[2 * i + 1],
                        theRanges[2 * i], theRanges[2 * i + 1], theMax);
    }
    if (mAlpha) {
        // The mask sample masks where it decodes to 1: alpha is its complement.
        const bool theGiven = inDecode && 2 * m + 1 < inDecodeCount;
        // The mask's pair follows the colour pairs and goes in with its ends swapped: 0 1 becomes
        // 1 0, so sample 0 decodes to 1 and the highest sample to 0.
        mDecode[mComps].init(theGiven ? inDecode[2 * m + 1] : 1, theGiven ? inDecode[2 * m] : 0, 0, 1, theMax);
    }
    if ((mRaster.imageFlags & ImageRaster::kColorKey) && inKeys && inKeyCount > 0) {
        mKeyCount = std::min(inKeyCount, int(kMaxKeys));
        for (int i = 0; i < m; ++i) {
            // As many keys as components means one exact value each; another count is read as low
            // and high pairs. For three components, 10 20 30 masks just that colour, while 10 20
            // 30 40 50 60 gives the second component the range 30 to 40. A missing or negative
            // high becomes -1, which no sample can match, so then no pixel is masked.
            const bool thePairs = mKeyCount != m;
            const int theLow = thePairs ? (2 * i < mKeyCount ? inKeys[2 * i] : 0) : inKeys[i];
            const int theHigh = thePairs ? (2 * i + 1 < mKeyCount ? inKeys[2 * i + 1] : -1) : inKeys[i];
            mKeyRange[i][0] = theLow & 0xFFFF;
            mKeyRange[i][1] = theHigh < 0 ? -1 : theHigh & 0xFFFF;
        }
    }
}

PSError ImageReader::read(CPSStream* const* inSources, int inSourceCount, const DevGState* inGState) {
    Rows theRows(inSources, inSourceCount, mRaster.width, mRaster.bits);
    return readAll(theRows, inGState);
}

PSError ImageReader::readString(const uint8_t* inBytes, size_t inLength, const DevGState* inGState) {
    Rows theRows(inBytes, inLength);
    return readAll(theRows, inGState);
}

// The order matters: an empty image succeeds without samples before the size checks, and both size
// checks come before a buffer is created.
PSError ImageReader::readAll(Rows& ioRows, const DevGState* inGState) {
    if (!(mRaster.imageFlags & ImageRaster::kValid)) return PSError::undefinedresult;
    if (mRaster.width == 0 || mRaster.height == 0) return PSError::noerror;
    // Held whole in the device's colours (one byte a component and one of alpha per sample): a size no
    // job can hold is refused before anything is asked of the allocator, one past the job's memory cap
    // as the job's memory error.
    const int64_t theSamples = int64_t{mRaster.width} * mRaster.height;
    const bool theAlphaOnly = mRaster.imageFlags & ImageRaster::kAlphaOnly;
    // Bytes held per pixel. RGB takes 3 + 1 = 4 at eight bits and 2 * (3 + 3) = 12 at sixteen,
    // where there are three planes for shape and alpha; alpha alone takes 1 or 6.
    const int theSampleBytes = !sixteenBit() ? (theAlphaOnly ? 1 : mDeviceDef.ncomp() + 1)
                                             : 2 * ((theAlphaOnly ? 0 : mDeviceDef.ncomp()) + 3);
    // Dividing the limit, rather than multiplying the sample count, keeps the comparison from
    // overflowing.
    if (theSamples > kMaxImageBytes / theSampleBytes) return PSError::limitcheck;
    const int64_t theBytes = theSamples * theSampleBytes;
    // Without a graphics state or context there is no account to check against, and a cap of 0
    // sets no limit.
    if (PSContext* theContext = inGState ? inGState->ctx : nullptr) {
        const MemoryAccount& theAccount = theContext->memory();
        if (theAccount.cap() > 0 && theAccount.used() + theBytes > theAccount.cap()) return PSError::VMerror;
    }
    if (mRaster.imageFlags & ImageRaster::kStencil) return readStencil(ioRows);
    if (mRaster.imageFlags & ImageRaster::kAlphaOnly) {
        return readAlphaImage(ioRows, inGState && (inGState->flags & DevGState::kAlphaIsShape));
    }
    const bool theKeyed = mRaster.imageFlags & ImageRaster::kColorKey;
    // One component of at most 8 bits has at most 256 values, so converting those once replaces
    // converting every pixel. A mask or colour key needs alpha per pixel, which this path does not
    // produce.
    if (mComps == 1 && mRaster.bits <= 8 && !mAlpha && !theKeyed) return readGray(ioRows);
    return readColor(ioRows);
}

PSError ImageReader::readStencil(Rows& ioRows) {
    if (mRaster.bits != 1) return PSError::rangecheck;
    const int theSize[2] = {mRaster.width, mRaster.height};
    auto theBuffer = std::make_unique<PageBufferBW>(theSize, ClrDef(), true);
    if (!theBuffer->valid()) {
        mRaster.imageFlags &= ~ImageRaster::kValid;
        return PSError::ioerror;
    }
    theBuffer->addDirty(0, 0, mRaster.width - 1, mRaster.height - 1);
    const size_t theRowBytes = size_t(rowBytes(mRaster.width, 1));
    for (int y = 0; y < mRaster.height; ++y) ioRows.fetch(theBuffer->row(-1, y), theRowBytes);
    // A set bit in the buffer paints, whereas by default the zero samples are to paint, hence the
    // inversion. It covers the whole buffer, including zeros filled in after the data ended.
    if (!(mRaster.imageFlags & ImageRaster::kPaintOnes)) theBuffer->invertAlpha();
    mRaster.samples = std::move(theBuffer);
    return PSError::noerror;
}

// Chooses the deep buffers, and readAll's memory estimate depends on the same answer. Alpha of
// more than 8 bits is always held deep, but colour only on a 16-bit device: 12-bit colour for an
// 8-bit device goes to PageBuffer8.
bool ImageReader::sixteenBit() const {
    if (mRaster.bits <= 8 || (mRaster.imageFlags & ImageRaster::kStencil)) return false;
    return (mRaster.imageFlags & ImageRaster::kAlphaOnly) || mRaster.deviceBits == 16;
}

template <class Store>
void ImageReader::decodeAlphaRows(Rows& ioRows, uint16_t inFull, Store inStore) {
    std::vector<uint16_t, PoolAllocator<uint16_t>> theTable(size_t(1) << mRaster.bits);
    mDecode[0].table(inFull, theTable.data());
    const size_t theRowBytes = size_t(rowBytes(mRaster.width, mRaster.bits));
    Bytes theBytes(theRowBytes);
    for (int y = 0; y < mRaster.height; ++y) {
        ioRows.fetch(theBytes.data(), theRowBytes);
        BitReader theReader;
        theReader.init(theBytes.data(), theRowBytes, mRaster.bits);
        inStore(y, theReader, theTable.data());
    }
}

// The 8-bit buffer has a single alpha plane, so inAlphaIsShape makes a difference only at sixteen
// bits.
PSError ImageReader::readAlphaImage(Rows& ioRows, bool inAlphaIsShape) {
    if (sixteenBit()) return readAlphaImage16(ioRows, inAlphaIsShape);
    const int theSize[2] = {mRaster.width, mRaster.height};
    auto theBuffer = std::make_unique<PageBuffer8>(theSize, ClrDef());
    if (!(theBuffer->flags & AABuffer::kAllPlanes) || mRaster.bits < 1 || mRaster.bits > 16) {
        mRaster.imageFlags &= ~ImageRaster::kValid;
        return PSError::ioerror;
    }
    theBuffer->erase(nullptr, nullptr, nullptr);
    uint8_t* theAlpha = theBuffer->alphaPlane();
    // 128, not 255, is full alpha in the 8-bit buffer; it corresponds to 0x8000 in the 16-bit one.
    decodeAlphaRows(ioRows, 128, [&](int y, BitReader& ioReader, const uint16_t* inTable) {
        uint8_t* theOut = theAlpha + size_t(y) * size_t(mRaster.width);
        for (int x = 0; x < mRaster.width; ++x) theOut[x] = static_cast<uint8_t>(inTable[ioReader.next()]);
    });
    theBuffer->addDirty(0, 0, mRaster.width - 1, mRaster.height - 1);
    mRaster.samples = std::move(theBuffer);
    return PSError::noerror;
}

PSError ImageReader::readAlphaImage16(Rows& ioRows, bool inAlphaIsShape) {
    const int theSize[2] = {mRaster.width, mRaster.height};
    auto theBuffer = std::make_unique<PageBuffer16>(theSize, ClrDef());
    if (!theBuffer->valid() || mRaster.bits > 16) {
        mRaster.imageFlags &= ~ImageRaster::kValid;
        return PSError::ioerror;
    }
    theBuffer->erase(nullptr, nullptr, nullptr);
    decodeAlphaRows(ioRows, 0x8000, [&](int y, BitReader& ioReader, const uint16_t* inTable) {
        // The row is ensured before its plane pointers are taken.
        theBuffer->ensureRow(y);
        uint16_t *theShape = theBuffer->planeA(y), *theAlpha = theBuffer->planeB(y), *theGroup = theBuffer->planeC(y);
        // Opacity leaves the shape whole; alpha given as shape is both.
        for (int x = 0; x < mRaster.width; ++x) {
            const uint16_t v = inTable[ioReader.next()];
            theAlpha[x] = theGroup[x] = v;
            theShape[x] = inAlphaIsShape ? v : 0x8000;
        }
    });
    theBuffer->addDirty(0, 0, mRaster.width - 1, mRaster.height - 1);
    mRaster.samples = std::move(theBuffer);
    return PSError::noerror;
}

// Keeps the samples raw, at their own depth, and leaves Decode and colour conversion to the lookup
// table. Rows are fetched straight into the plane, with no copy between.
PSError ImageReader::readGray(Rows& ioRows) {
    const int theSize[2] = {mRaster.width, mRaster.height};
    auto theBuffer = std::make_unique<SampleBuffer>(theSize, ClrDef(CS_DeviceGray, 1), mRaster.bits, 0);
    if (!theBuffer->valid()) {
        mRaster.imageFlags &= ~ImageRaster::kValid;
        return PSError::ioerror;
    }
    const size_t theRowBytes = size_t(theBuffer->rowBytesOf());
    for (int y = 0; y < mRaster.height; ++y) ioRows.fetch(theBuffer->plane(0) + size_t(y) * theRowBytes, theRowBytes);
    theBuffer->addDirty(0, 0, mRaster.width - 1, mRaster.height - 1);
    mRaster.samples = std::move(theBuffer);
    buildLookup();
    return PSError::noerror;
}

// Runs each possible sample value through Decode, the colour chain and the device conversion,
// giving one 8-bit table per device component. At 2 bits only entries 0 to 3 are filled; the rest
// stay 0.
void ImageReader::buildLookup() {
    const int theMax = (1 << mRaster.bits) - 1;
    const int theCount = std::min(mDeviceDef.ncomp(), int(ClrLookupRen::kTables));
    std::vector<std::array<uint8_t, ClrLookupRen::kEntries>> theTables(theCount);
    for (auto& theTable : theTables) theTable.fill(0);
    // convert leaves its result in the chain itself, so it works on a copy.
    ClrChain theChain = mChain;
    for (int v = 0; v <= theMax; ++v) {
        const double theValue = mDecode[0].value(v);
        theChain.convert(&theValue);
        const ClrComp& theColour = theChain.converted;
        double theComps[kMaxClrComps] = {};
        const ClrSpace theSpace = mDeviceDef.space();
        // A colour already in the device's space, or in one that is not a device space, is taken
        // component by component; only a different device space needs converting.
        if (theColour.whatSpace() == theSpace || !isDeviceSpace(theColour.whatSpace())) theColour.getcomp(theComps);
        else if (theSpace == CS_DeviceGray) theColour.getgray(theComps);
        else if (theSpace == CS_DeviceRGB) theColour.getrgb(theComps);
        else theColour.getcmyk(theComps);
        for (int c = 0; c < theCount; ++c) {
            // The half rounds to nearest when the cast truncates: 0.5 becomes 127.5 + 0.5 = 128,
            // and 1.0 becomes 255.5, cut to 255.
            const double theLevel = std::clamp(theComps[c], 0.0, 1.0) * 255 + 0.5;
            theTables[c][v] = static_cast<uint8_t>(theLevel);
        }
    }
    auto theLookup = std::make_unique<ClrLookupRen>(mDeviceDef, nullptr);
    for (int c = 0; c < theCount; ++c) theLookup->setTable(c, theTables[c].data());
    mRaster.lookup = std::move(theLookup);
}

// Tells whether the sample bytes already are the device's bytes, so that readColor can skip
// decoding and conversion. A mask, a colour key, an active chain stage, a different space or
// component count, or a Decode without kUnitRanges each rules it out.
bool ImageReader::plainDeviceCopy() const {
    if (mRaster.bits != 8 || mAlpha || (mRaster.imageFlags & ImageRaster::kColorKey)) return false;
    if (mChain.firstActive < ClrChain::kStageSlots) return false;
    const ClrDef& theDef = mChain.colour.mDef;
    if (theDef.space() != mDeviceDef.space() || mComps != mDeviceDef.ncomp()) return false;
    for (int c = 0; c < mComps; ++c) {
        if (!(mDecode[c].flags & SampleDecode::kUnitRanges)) return false;
    }
    return true;
}

template <class Store>
void ImageReader::convertRows(Rows& ioRows, Store inStore) {
    const int theMax = (1 << std::min(mRaster.bits, 16)) - 1;
    mTables.assign(size_t(mComps + mAlpha), {});
    for (int c = 0; c < mComps + mAlpha; ++c) {
        mTables[c].resize(size_t(theMax) + 1);
        // Colour tables run to 0xFFFF and the mask's to 0x8000, the full values of their planes.
        mDecode[c].table(c < mComps ? 0xFFFF : 0x8000, mTables[c].data());
    }
    // The interleaved mask is a stencil at any depth: only the sample that decodes to 0 paints.
    if (mAlpha) {
        // With 8 bits and the default Decode, sample 0 gives 0x8000 and stays, while sample 1
        // already falls short of it and becomes 0.
        for (uint16_t& theAlpha : mTables[mComps]) theAlpha = theAlpha == 0x8000 ? 0x8000 : 0;
    }
    const size_t theRowBytes = size_t(rowBytes(mRaster.width, int64_t{mRaster.bits} * (mComps + mAlpha)));
    Bytes theBytes(theRowBytes);
    // Conversion happens in place, so the row needs planes for its widest stage: CMYK samples for
    // an RGB device need four, though three are stored.
    const int thePlaneCount = std::max({mComps, mChain.maxComp(), mDeviceDef.ncomp()});
    ScanAlClr16 theRow;
    theRow.init(mChain.colour.mDef, mRaster.width, RowAlloc::No);
    ClrDef theRowDef = mChain.colour.mDef;
    theRowDef.def(theRowDef.space(), thePlaneCount);
    ScanAlClr16 theSizing;
    theSizing.init(theRowDef, mRaster.width, RowAlloc::No);
    // reqbytes counts bytes and the block holds 16-bit words; the extra one covers an odd count,
    // as 7 bytes get 4 words. The block must live as long as the rows that use it.
    std::vector<uint16_t, PoolAllocator<uint16_t>> theBlock(theSizing.reqbytes() / 2 + 1);
    theSizing.distmem(reinterpret_cast<uint8_t*>(theBlock.data()));
    for (int y = 0; y < mRaster.height; ++y) {
        ioRows.fetch(theBytes.data(), theRowBytes);
        // Each row starts again from theSizing with the source's colour definition, because
        // toDevice replaces mDef and the next row's samples are in the source space again.
        theRow = theSizing;
        theRow.mDef = mChain.colour.mDef;
        theRow.setcover(0, mRaster.width - 1, y);
        unpack(theBytes.data(), theRow);
        decodeRow(theRow);
        mChain.convertLine16(theRow);
        toDevice(theRow);
        inStore(theRow);
    }
}

PSError ImageReader::readColor(Rows& ioRows) {
    if (sixteenBit()) return readColor16(ioRows);
    const int theSize[2] = {mRaster.width, mRaster.height};
    auto theBuffer = std::make_unique<PageBuffer8>(theSize, mDeviceDef);
    if (!(theBuffer->flags & AABuffer::kAllPlanes) || mComps < 1 || mComps > kMaxComps) {
        mRaster.imageFlags &= ~ImageRaster::kValid;
        return PSError::ioerror;
    }
    theBuffer->erase(nullptr, nullptr, nullptr);
    const int theDeviceComps = mDeviceDef.ncomp();
    uint8_t* theAlpha = theBuffer->alphaPlane();
    uint8_t* thePlanes[PageBuffer8::kMaxPlanes] = {};
    for (int p = 0; p < theDeviceComps; ++p) thePlanes[p] = theBuffer->plane(p);
    const size_t theWidth = size_t(mRaster.width);
    if (plainDeviceCopy()) {
        const size_t theRowBytes = size_t(rowBytes(mRaster.width, int64_t{mRaster.bits} * mComps));
        Bytes theBytes(theRowBytes);
        for (int y = 0; y < mRaster.height; ++y) {
            ioRows.fetch(theBytes.data(), theRowBytes);
            const size_t theOffset = size_t(y) * theWidth;
            // No mask or key gets this far, so the whole row has full alpha.
            std::memset(theAlpha + theOffset, 128, theWidth);
            for (int p = 0; p < mComps; ++p) {
                uint8_t* theOut = thePlanes[p] + theOffset;
                const uint8_t* theIn = theBytes.data() + p;
                for (size_t x = 0; x < theWidth; ++x, theIn += mComps) theOut[x] = *theIn;
            }
        }
    } else {
        convertRows(ioRows, [&](const ScanAlClr16& inRow) {
            const size_t theOffset = size_t(inRow.mY) * theWidth;
            // Brings alpha from the 0x8000 scale to the 128 scale: 0x8000 >> 8 is 128 and 0x4000
            // >> 8 is 64. The minimum holds anything larger at full.
            for (size_t x = 0; x < theWidth; ++x) theAlpha[theOffset + x] = static_cast<uint8_t>(std::min(inRow.mAlpha2[x] >> 8, 128));
            for (int p = 0; p < theDeviceComps; ++p) {
                const uint16_t* theIn = inRow.mPlane[p];
                uint8_t* theOut = thePlanes[p] + theOffset;
                for (size_t x = 0; x < theWidth; ++x) theOut[x] = to8(theIn[x]);
            }
        });
    }
    theBuffer->addDirty(0, 0, mRaster.width - 1, mRaster.height - 1);
    mRaster.samples = std::move(theBuffer);
    return PSError::noerror;
}

PSError ImageReader::readColor16(Rows& ioRows) {
    const int theSize[2] = {mRaster.width, mRaster.height};
    auto theBuffer = std::make_unique<PageBuffer16>(theSize, mDeviceDef);
    if (!theBuffer->valid() || mComps < 1 || mComps > kMaxComps) {
        mRaster.imageFlags &= ~ImageRaster::kValid;
        return PSError::ioerror;
    }
    theBuffer->erase(nullptr, nullptr, nullptr);
    const int theDeviceComps = mDeviceDef.ncomp();
    const size_t theBytes = size_t(mRaster.width) * sizeof(uint16_t);
    convertRows(ioRows, [&](const ScanAlClr16& inRow) {
        const int y = inRow.mY;
        theBuffer->ensureRow(y);
        std::memcpy(theBuffer->planeA(y), inRow.mShape, theBytes);
        std::memcpy(theBuffer->planeB(y), inRow.mAlpha2, theBytes);
        std::memcpy(theBuffer->planeC(y), inRow.mAlpha1, theBytes);
        for (int p = 0; p < theDeviceComps; ++p) std::memcpy(theBuffer->plane(p, y), inRow.mPlane[p], theBytes);
    });
    theBuffer->addDirty(0, 0, mRaster.width - 1, mRaster.height - 1);
    mRaster.samples = std::move(theBuffer);
    return PSError::noerror;
}

// Spreads a packed row into one plane per component, still as raw samples. Without a mask, alpha
// is full at once; with one, mAlpha2 holds the raw mask sample until decodeRow maps it. Depths of
// 8 and 16 without a mask have loops of their own, which need no bit reader.
void ImageReader::unpack(const uint8_t* inBytes, ScanAlClr16& ioRow) {
    const int n = mComps, theBits = mRaster.bits;
    const int theWidth = mRaster.width;
    uint16_t* theAlpha = ioRow.mAlpha2;
    if (theBits == 8 && !mAlpha) {
        for (int c = 0; c < n; ++c) {
            uint16_t* theOut = ioRow.mPlane[c];
            const uint8_t* theIn = inBytes + c;
            for (int x = 0; x < theWidth; ++x, theIn += n) theOut[x] = *theIn;
        }
        std::fill(theAlpha, theAlpha + theWidth, 0x8000);
        return;
    }
    if (theBits == 16 && !mAlpha) {
        for (int c = 0; c < n; ++c) {
            uint16_t* theOut = ioRow.mPlane[c];
            const uint8_t* theIn = inBytes + 2 * c;
            // The high byte comes first: 0x12 0x34 gives 0x1234.
            for (int x = 0; x < theWidth; ++x, theIn += 2 * n) theOut[x] = static_cast<uint16_t>(theIn[0] << 8 | theIn[1]);
        }
        std::fill(theAlpha, theAlpha + theWidth, 0x8000);
        return;
    }
    BitReader theReader;
    theReader.init(inBytes, size_t(rowBytes(theWidth, int64_t{theBits} * (n + mAlpha))), theBits);
    for (int x = 0; x < theWidth; ++x) {
        // In the data the mask sample comes before the pixel's colours, although its table and
        // decode entry come after theirs.
        theAlpha[x] = mAlpha ? static_cast<uint16_t>(theReader.next()) : 0x8000;
        for (int c = 0; c < n; ++c) ioRow.mPlane[c][x] = static_cast<uint16_t>(theReader.next());
    }
}

void ImageReader::decodeRow(ScanAlClr16& ioRow) {
    const int n = mComps, theWidth = mRaster.width;
    if (mAlpha) {
        const uint16_t* theTable = mTables[n].data();
        for (int x = 0; x < theWidth; ++x) ioRow.mAlpha2[x] = theTable[ioRow.mAlpha2[x]];
    }
    // Colour keys are given as raw sample values, so this test must come before the tables below
    // overwrite the samples. A pixel is masked only if every component lies in its range, both
    // ends included.
    if (mKeyCount > 0) {
        for (int x = 0; x < theWidth; ++x) {
            bool theMasked = true;
            for (int c = 0; c < n && theMasked; ++c) {
                const int v = ioRow.mPlane[c][x];
                theMasked = v >= mKeyRange[c][0] && v <= mKeyRange[c][1];
            }
            if (theMasked) ioRow.mAlpha2[x] = 0;
        }
    }
    for (int c = 0; c < n; ++c) {
        const uint16_t* theTable = mTables[c].data();
        uint16_t* thePlane = ioRow.mPlane[c];
        for (int x = 0; x < theWidth; ++x) thePlane[x] = theTable[thePlane[x]];
    }
    // Copied last, so that shape and both alphas agree on what the mask and the key removed.
    std::copy(ioRow.mAlpha2, ioRow.mAlpha2 + theWidth, ioRow.mAlpha1);
    std::copy(ioRow.mAlpha2, ioRow.mAlpha2 + theWidth, ioRow.mShape);
}

// Does the last step when the chain ends in a device space other than the target's. Rows in the
// right space, or in one that is not a device space, pass through unchanged.
void ImageReader::toDevice(ScanAlClr16& ioRow) {
    const ClrSpace theFrom = ioRow.mDef.space(), theTo = mDeviceDef.space();
    if (theFrom == theTo || !isDeviceSpace(theFrom) || !isDeviceSpace(theTo)) return;
    const int theIn = ClrDef::numcomp(theFrom), theOut = mDeviceDef.ncomp();
    for (int x = ioRow.mFirst; x <= ioRow.mLast; ++x) {
        double theComps[4], theResult[4] = {};
        for (int c = 0; c < theIn; ++c) theComps[c] = ioRow.mPlane[c][x] / 65535.0;
        DevClrConvert::convertComps(theFrom, theTo, theComps, theResult);
        // The results overwrite the planes the inputs came from, which is why all components of a
        // pixel are read before any is written. Clamping keeps the cast within 0..65535.
        for (int c = 0; c < theOut; ++c) ioRow.mPlane[c][x] = static_cast<uint16_t>(std::clamp(theResult[c], 0.0, 1.0) * 65535 + 0.5);
    }
    ioRow.mDef = mDeviceDef;
}
