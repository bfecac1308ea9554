/*
 * Decodes PSD documents, either the merged picture (page 0) or one layer (page n for layer n).
 * Opening builds a PSDDocument over the stream's bytes; Load parses it and records the size, the
 * colour model and, in mPlaneOf, where each file channel goes. drawdownstream needs a successful
 * Load: it puts conversion stages in front of the sink and runs DecodeRows, which finds the
 * channels' rows, unpacks them and pushes them line by line into the first stage.
 */
#include "ImportExport/psd/PSDDecoder.h"

#include "ImportExport/ImageInfo.h"
#include "ImportExport/psd/PSDDocument.h"
#include "ScanFilters/ClrTableFilter8.h"
#include "ScanFilters/Depth16To8Filter.h"
#include "ScanFilters/ICCFilter.h"
#include "ScanFilters/LabToRGBFilter.h"
#include "Utilities/Files/FileSource.h"
#include "Utilities/Files/MemSource.h"
#include "Utilities/Params/Keywords.h"
#include "Utilities/Params/Params.h"
#include "pssrc/pixel/ScanAl.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr uint64_t kMaxOnePiece = uint64_t(1) << 30;  // the most the one-piece retry may unpack

// PackBits into inCount bytes (zeroed first). With the check, a run that would pass the end fails the
// row; without it, decoding stops there. Input that ends early ends the row.
bool UnpackBits(const uint8_t* inData, uint64_t inLength, uint8_t* outRow, uint64_t inCount, bool inCheck) {
    std::memset(outRow, 0, size_t(inCount));
    uint64_t i = 0, o = 0;
    while (o < inCount && i < inLength) {
        const uint32_t h = inData[i++];
        // PackBits defines header 128 as no operation.
        if (h == 128) continue;
        // Headers below 128 announce h + 1 literal bytes, those above 128 one byte repeated 257 -
        // h times: 2 means three literals, 254 means three copies.
        const uint64_t n = h < 128 ? h + 1 : 257 - h;
        if (o + n > inCount) {
            if (inCheck) return false;
        }
        const uint64_t theTake = std::min(n, inCount - o);
        if (h < 128) {
            // The copy is limited by both buffers, yet i advances by the full n: passing inLength
            // that way ends the loop, and the rest of the row stays zero.
            const uint64_t theCopy = std::min(theTake, inLength - i);
            std::memcpy(outRow + o, inData + i, size_t(theCopy));
            i += n;
        } else {
            if (i >= inLength) break;
            std::memset(outRow + o, inData[i++], size_t(theTake));
        }
        o += theTake;
    }
    return true;
}

uint32_t BigEndian16(const uint8_t* inBytes) { return uint32_t(inBytes[0]) << 8 | inBytes[1]; }

}  // namespace

// Where one channel's rows lie: PackBits rows at their offsets, or raw rows one after another.
struct PSDDecoder::Plane {
    int32_t dest = -2;             // colour plane, -1 alpha, -2 not delivered
    bool packBits = false;
    uint64_t start = 0;            // raw: row 0; PackBits: the data after the counts
    std::vector<uint64_t> rows;    // PackBits: offset of each row, and the end after the last
};

PSDDecoder::PSDDecoder(ErrorList* inErrors, Params* inParams, InfoOnly inInfoOnly)
    : ImageDecoder(inErrors, inParams, int32_t(FileFormat::kNone), inInfoOnly) {}

PSDDecoder::~PSDDecoder() = default;

// The document reads from the stream's bytes, so the old one is dropped before its stream is
// replaced. A stream without data gives a document of length 0 and still Ok here; judging the
// bytes is left to Load.
DecodeStatus PSDDecoder::OpenFile(const char* inPath) {
    mPSD.reset();
    auto theFile = std::make_unique<FileSource>();
    theFile->Open(inPath);
    mStream = std::move(theFile);
    mPSD = std::make_unique<PSDDocument>(mStream->GetData(), mStream->GetData() ? mStream->GetSize() : 0);
    return DecodeStatus::Ok;
}

DecodeStatus PSDDecoder::OpenData(const char* inData, int32_t inLength, const char*) {
    mPSD.reset();
    const auto* theData = reinterpret_cast<const uint8_t*>(inData);
    mStream = std::make_unique<MemSource>(theData, theData && inLength > 0 ? uint64_t(inLength) : 0);
    mPSD = std::make_unique<PSDDocument>(mStream->GetData(), mStream->GetSize());
    return DecodeStatus::Ok;
}

// mImage counts from 1: 1 gives page 0, the merged picture, and 3 gives page 2, the second layer.
int32_t PSDDecoder::Page() const { return mParams ? mParams->mImage - 1 : 0; }

// Parses once; the flags keep the outcome, so a later call repeats the first answer. kLoadResult
// is set only at the very end, and drawdownstream relies on it.
DecodeStatus PSDDecoder::Load(int32_t) {
    if (mFlags & kLoaded) return (mFlags & kLoadResult) ? DecodeStatus::Ok : DecodeStatus::Failed;
    mFlags |= kLoaded;
    if (!mPSD) return DecodeStatus::Failed;
    const PSDDocument::Result theResult = mPSD->Read();
    if (theResult == PSDDocument::Result::kNotPSD) {
        ReportError("Not .PSD format");
        return DecodeStatus::Failed;
    }
    mFormat = int32_t(FileFormat::kPSD);
    // A bad resource block is reported but does not fail the load by itself.
    if (mPSD->mBadResource) ReportError("PSDDecoder: image resource block has unknown signature.");
    if (theResult != PSDDocument::Result::kOK) return DecodeStatus::Failed;
    const PSDDocument& d = *mPSD;
    if (d.mResX > 0 && d.mResY > 0) mResX = d.mResX, mResY = d.mResY;
    mMetadata = {d.mIPTC, d.mIPTCSize};
    mColorProfile = {d.mProfile, d.mProfileSize};
    mBitsPerChannel = int16_t(d.mDepth);
    mPageCount = int32_t(d.mLayers.size()) + 1;
    int32_t theColors = 1;
    // The file's mode fixes the colour model and the number of colour planes; a mode not listed
    // fails the load. CMYK files hold their values inverted, which DecodeRows undoes when
    // mInvertCMYK is set.
    switch (d.mMode) {
    case 0: case 1: mColorModel = CS_DeviceGray; break;
    case 2: mColorModel = CS_Indexed; break;
    case 3: mColorModel = CS_DeviceRGB, theColors = 3; break;
    case 4: mColorModel = CS_DeviceCMYK, theColors = 4, mInvertCMYK = true; break;
    case 9: mColorModel = CS_Lab, theColors = 3; break;
    default: return DecodeStatus::Failed;
    }
    mChannels = int16_t(theColors);
    mPlaneOf.fill(-2);
    const int32_t thePage = Page();
    if (thePage >= 1) {
        if (thePage > int32_t(d.mLayers.size())) return DecodeStatus::Failed;
        const PSDDocument::Layer& theLayer = d.mLayers[size_t(thePage - 1)];
        for (size_t i = 0; i < theLayer.channels.size(); ++i) {
            const int16_t theId = theLayer.channels[i].id;
            // Only the transparency channel (-1) goes to alpha: the masks (-2 and below) have a
            // rectangle of their own.
            if (theId == -1) mPlaneOf[i] = -1, mAlphaFlags |= 1;
            else if (theId >= 0 && theId < theColors) mPlaneOf[i] = int8_t(theId);
        }
        // mRect is the layer's place in the document; mCropRect has the same size moved to the
        // origin, and DecodeRows takes its width and height from it.
        mRect = {theLayer.left, theLayer.top, theLayer.right, theLayer.bottom};
        mCropRect = {0, 0, theLayer.right - theLayer.left, theLayer.bottom - theLayer.top};
        mPlaneCount = int32_t(theLayer.channels.size());
    } else {
        mCropRect = mRect = {0, 0, d.mWidth, d.mHeight};
        // The first channels are the colours in order and the next one, if present, is alpha. An
        // RGB file with five channels gets planes 0, 1, 2 and -1, so mPlaneCount is 4 and the
        // fifth is not decoded.
        for (int32_t i = 0; i < std::min(theColors, d.mChannels); ++i) mPlaneOf[size_t(i)] = int8_t(i);
        mPlaneCount = std::min(theColors, d.mChannels);
        if (d.mChannels > theColors) mPlaneOf[size_t(theColors)] = -1, mAlphaFlags |= 1, ++mPlaneCount;
    }
    mKnown |= kSizeKnown;
    mFlags |= kLoadResult;
    return DecodeStatus::Ok;
}

// Gives the rectangle of the page asked for, which need not be the page loaded. Pages below 1 mean
// the merged picture; 0 is answered for a page past the last layer.
int PSDDecoder::GetInfo(ImageInfo* outInfo, int32_t inPage) {
    ImageDecoder::GetInfo(outInfo, inPage);
    outInfo->hasICC = mColorProfile.data ? 1 : 0;
    if (!mPSD || inPage < 1) {
        outInfo->rect = mPSD ? IntRect{0, 0, mPSD->mWidth, mPSD->mHeight} : mCropRect;
        return 1;
    }
    if (size_t(inPage) > mPSD->mLayers.size()) return 0;
    const PSDDocument::Layer& theLayer = mPSD->mLayers[size_t(inPage - 1)];
    outInfo->rect = {theLayer.left, theLayer.top, theLayer.right, theLayer.bottom};
    return 1;
}

RowFlow PSDDecoder::drawdownstream() {
    if (!(mFlags & kLoadResult) || (mFlags & kInfoOnly) || !mPSD) return RowFlow::Stop;
    const int32_t theDepth = mPSD->mDepth;
    // Mode 0 and depths other than 8 and 16 do not stop Load, so the size can still be asked for,
    // but they are not drawn.
    if ((theDepth != 8 && theDepth != 16) || mPSD->mMode == 0) return RowFlow::Stop;
    if (mColorModel == CS_Indexed && (theDepth != 8 || !mPSD->mColorTable)) return RowFlow::Stop;
    ScanFilter* const theSink = GetDownstream();
    if (!theSink) return RowFlow::Stop;
    const int32_t w = RectWidth(mCropRect);
    const Params* p = mParams;
    const char* theRGB = p ? p->mICCRgb.c_str() : "standard";
    const char* theCMYK = p ? p->mICCCMYK.c_str() : "standard";
    const int32_t theIntent = p ? p->mRenderingIntent : 0;
    const int theBits = theDepth;

    // The stages in front of the sink, owned by this call.
    std::unique_ptr<Depth16To8Filter> theTo8;
    std::unique_ptr<ICCFilter> theICC;
    std::unique_ptr<LabToRGBFilter> theLab;
    std::unique_ptr<ClrTableFilter8> theTable;
    // The chain is built backwards from the sink, each stage taking the one after it. Rows
    // therefore pass the colour stage first and the 16-to-8 stage last, so colour is converted at
    // full depth.
    ScanFilter* theNext = theSink;
    if (theBits == 16) {
        theTo8 = std::make_unique<Depth16To8Filter>(theNext);
        const bool theGray = mColorModel == CS_DeviceGray;
        if (!theTo8->SetOutput(theGray ? ClrDef(CS_DeviceGray, 1) : ClrDef(CS_DeviceRGB, 3), w)) return RowFlow::Stop;
        theNext = theTo8.get();
    }
    // A profile the call names that cannot stand fails the drawing, naming it.
    auto theNamedProfileFailed = [&] {
        if (theICC->GetErrorText().empty()) return false;
        ReportParamsError(theICC->GetErrorText().c_str());
        return true;
    };
    // For RGB the conversion is optional: it needs an embedded profile and parameters, and if it
    // cannot be set up without a named profile being at fault, the rows go on unconverted.
    if (mColorModel == CS_DeviceRGB && mColorProfile.data && p) {
        theICC = std::make_unique<ICCFilter>(theNext);
        if (theICC->InitEmbedded(mColorProfile.data, mColorProfile.size, CS_DeviceRGB, theRGB, theIntent, theBits) &&
            (theBits == 16 ? theICC->SetWidth16(w) : theICC->SetWidth8(w)))
            theNext = theICC.get();
        else if (theNamedProfileFailed())
            return RowFlow::Stop;
    } else if (mColorModel == CS_DeviceCMYK) {
        // CMYK has to be converted, with or without an embedded profile, so any failure to set the
        // stage up stops the drawing.
        theICC = std::make_unique<ICCFilter>(theNext);
        if (!theICC->InitCMYK(mColorProfile.data, mColorProfile.size, theRGB, theCMYK, theIntent, theBits) ||
            !(theBits == 16 ? theICC->SetWidth16(w) : theICC->SetWidth8(w))) {
            theNamedProfileFailed();
            return RowFlow::Stop;
        }
        theNext = theICC.get();
    } else if (mColorModel == CS_Lab) {
        theLab = std::make_unique<LabToRGBFilter>(theNext);
        if (!(theBits == 16 ? theLab->SetWidth16(w) : theLab->SetWidth8(w))) return RowFlow::Stop;
        theNext = theLab.get();
    } else if (mColorModel == CS_Indexed) {
        theTable = std::make_unique<ClrTableFilter8>(theNext);
        if (!theTable->SetOutput(ClrDef(CS_DeviceRGB, 3), w)) return RowFlow::Stop;
        // The table is planar, 256 bytes per component: green's entry 5 is at 256 + 5 = 261.
        for (int c = 0; c < 3; ++c) theTable->SetTable(c, mPSD->mColorTable + 256 * c);
        theNext = theTable.get();
    }
    // DecodeRows sends to whatever is downstream. The sink is put back afterwards because the
    // stages die with this call and must not stay linked.
    SetDownstream(theNext);
    const bool theResult = DecodeRows(Page());
    SetDownstream(theSink);
    return ContinueIf(theResult);
}

// Works in two passes: first it notes where the wanted channels' rows start, then it builds and
// sends the rows. False comes from an empty rectangle, an unknown compression, a count table or
// layer channel reaching past the data, a retry that is too large, or a downstream Stop; merged
// rows whose data runs short come out zero.
bool PSDDecoder::DecodeRows(int32_t inPage) {
    const PSDDocument& d = *mPSD;
    const uint8_t* theData = d.mData;
    const uint64_t theSize = d.mSize;
    const int32_t w = RectWidth(mCropRect), h = RectHeight(mCropRect);
    if (w <= 0 || h <= 0) return false;
    const uint64_t theBytes = d.mDepth == 16 ? 2 : 1;
    const uint64_t theRowBytes = uint64_t(w) * theBytes;
    const bool theComposite = inPage < 1;

    // Where each channel's rows lie; every offset is checked against the data.
    std::vector<Plane> thePlanes;
    auto theCounts = [&](Plane& ioPlane, uint64_t inCounts, uint64_t inRows, uint64_t inChannelStart) {
        // inRows counts at inCounts; the rows of this channel start after inChannelStart rows of earlier ones.
        ioPlane.packBits = true;
        ioPlane.rows.resize(size_t(inRows) + 1);
        // Running sum of the row lengths: start 100 with counts 10 and 12 gives 100, 110, 122, so
        // row y lies between entries y and y + 1.
        uint64_t theAt = ioPlane.start;
        for (uint64_t y = 0; y <= inRows; ++y) {
            ioPlane.rows[size_t(y)] = theAt;
            if (y < inRows) theAt += BigEndian16(theData + inCounts + 2 * (inChannelStart + y));
        }
    };
    try {
        if (theComposite) {
            const uint64_t theAt = d.mImageDataStart;
            if (theAt + 2 > theSize) return false;
            const uint32_t theCompression = BigEndian16(theData + theAt);
            if (theCompression > 1) return false;
            const uint64_t theFileChannels = uint64_t(d.mChannels);
            if (theCompression == 1) {
                // The table holds a 16-bit count for every row of every file channel, also those
                // not decoded: 5 channels of 100 rows take 1000 bytes before the first packed row.
                const uint64_t theTable = 2 * theFileChannels * uint64_t(h);
                if (theTable > theSize - theAt - 2) return false;
                uint64_t theStart = theAt + 2 + theTable;
                for (int32_t c = 0; c < mPlaneCount; ++c) {
                    Plane thePlane;
                    thePlane.dest = mPlaneOf[size_t(c)];
                    thePlane.start = theStart;
                    theCounts(thePlane, theAt + 2, uint64_t(h), uint64_t(c) * uint64_t(h));
                    theStart = thePlane.rows.back();
                    thePlanes.push_back(std::move(thePlane));
                }
            } else {
                for (int32_t c = 0; c < mPlaneCount; ++c) {
                    Plane thePlane;
                    thePlane.dest = mPlaneOf[size_t(c)];
                    thePlane.start = theAt + 2 + uint64_t(c) * uint64_t(h) * theRowBytes;
                    thePlanes.push_back(std::move(thePlane));
                }
            }
        } else {
            uint64_t theAt = d.mLayerDataStart;
            // A layer's position is found by adding up the channel lengths of the layers before
            // it, so those lengths matter even though the layers are not drawn.
            for (int32_t i = 0; i < inPage - 1; ++i)
                for (const PSDDocument::Channel& theChannel : d.mLayers[size_t(i)].channels) theAt += theChannel.length;
            const PSDDocument::Layer& theLayer = d.mLayers[size_t(inPage - 1)];
            for (size_t i = 0; i < theLayer.channels.size(); ++i) {
                const uint64_t theLength = theLayer.channels[i].length;
                if (theAt > theSize || theLength > theSize - theAt) return false;
                Plane thePlane;
                thePlane.dest = mPlaneOf[i];
                // Each layer channel carries its own compression word. Channels not delivered,
                // such as masks, are left out of thePlanes, but their length still counts towards
                // the next position.
                if (thePlane.dest != -2) {
                    if (theLength < 2) return false;
                    const uint32_t theCompression = BigEndian16(theData + theAt);
                    if (theCompression > 1) return false;
                    thePlane.start = theAt + 2;
                    if (theCompression == 1) {
                        if (2 * uint64_t(h) > theLength - 2) return false;
                        thePlane.start = theAt + 2 + 2 * uint64_t(h);
                        theCounts(thePlane, theAt + 2, uint64_t(h), 0);
                    }
                    thePlanes.push_back(std::move(thePlane));
                }
                theAt += theLength;
            }
        }
    } catch (const std::bad_alloc&) {
        return false;
    }

    // The rows: colour at its maximum for a layer (a missing channel shows white), alpha opaque.
    const bool theSixteen = theBytes == 2;
    const int32_t theColors = mChannels;
    const ClrDef theDef(mColorModel == CS_Indexed ? CS_Indexed : mColorModel, theColors);
    ScanAlClr8 theRow8;
    ScanAlClr16 theRow16;
    if (theSixteen)
        theRow16.init(theDef, w, RowAlloc::Yes);
    else
        theRow8.init(theDef, w, RowAlloc::Yes);
    std::vector<uint8_t> theScratch(static_cast<size_t>(theRowBytes));
    std::vector<uint8_t> theOnePiece;  // the composite's PackBits data unpacked whole, after a row failed
    const bool theCompositeRLE = theComposite && !thePlanes.empty() && thePlanes[0].packBits;

    // One channel's row into the scratch; false when a PackBits row overruns.
    auto theFetch = [&](const Plane& inPlane, int32_t y) -> bool {
        if (!theOnePiece.empty()) {
            // The index comes from the element's address, so inPlane must be an element of
            // thePlanes itself and not a copy. The unpacked block is ordered by channel, then row.
            const size_t theIndex = size_t(&inPlane - thePlanes.data());
            std::memcpy(theScratch.data(), theOnePiece.data() + (uint64_t(theIndex) * uint64_t(h) + uint64_t(y)) * theRowBytes,
                        size_t(theRowBytes));
            return true;
        }
        if (inPlane.packBits) {
            const uint64_t theFrom = inPlane.rows[size_t(y)], theTo = inPlane.rows[size_t(y) + 1];
            // Offsets summed from the counts may point past the data: the length is cut to what
            // remains, and the missing part of the row comes out zero.
            const uint64_t theLength = theFrom >= theSize ? 0 : std::min(theTo - theFrom, theSize - theFrom);
            return UnpackBits(theData + std::min(theFrom, theSize), theLength, theScratch.data(), theRowBytes, true);
        }
        std::fill(theScratch.begin(), theScratch.end(), 0);
        const uint64_t theFrom = inPlane.start + uint64_t(y) * theRowBytes;
        if (theFrom < theSize)
            std::memcpy(theScratch.data(), theData + theFrom, size_t(std::min(theRowBytes, theSize - theFrom)));
        return true;
    };

    if (Begin(w, 0, h - 1) == RowFlow::Stop) return false;
    ScanFilter* theNext = GetDownstream();
    for (int32_t y = 0; y < h; ++y) {
        // The planes are refilled for each row, since a channel that is absent or cannot be
        // unpacked leaves its fill value showing.
        if (theSixteen) {
            for (int32_t c = 0; c < theColors; ++c) std::fill_n(theRow16.mPlane[c], w, uint16_t(theComposite ? 0 : 0xFFFF));
            for (uint16_t* a : {theRow16.mShape, theRow16.mAlpha1, theRow16.mAlpha2}) std::fill_n(a, w, uint16_t(0x8000));
        } else {
            for (int32_t c = 0; c < theColors; ++c) std::memset(theRow8.mPlane[c], theComposite ? 0 : 255, size_t(w));
            std::memset(theRow8.mData, 128, size_t(w));
        }
        bool theRowFailed = false;
        for (const Plane& thePlane : thePlanes) {
            // In a layer or a 16-bit picture a failed channel is skipped for this row; an 8-bit
            // merged picture abandons the row and is unpacked again below.
            if (!theFetch(thePlane, y)) {
                theRowFailed = true;
                if (theSixteen || !theCompositeRLE) continue;  // the row keeps what was unpacked
                break;
            }
            const bool theAlpha = thePlane.dest == -1;
            for (int32_t x = 0; x < w; ++x) {
                if (theSixteen) {
                    uint32_t v = BigEndian16(theScratch.data() + 2 * x);
                    if (theAlpha) {
                        const auto a = uint16_t((v + 1) >> 1);  // 0..0x8000, v / 2 taken upward
                        theRow16.mShape[x] = theRow16.mAlpha1[x] = theRow16.mAlpha2[x] = a;
                    } else {
                        theRow16.mPlane[thePlane.dest][x] = uint16_t(mInvertCMYK ? 65535 - v : v);
                    }
                } else {
                    // Alpha is brought to 0..128, rounded upward: 255 gives 128 and 1 gives 1, so
                    // only 0 becomes fully transparent.
                    const uint32_t v = theScratch[size_t(x)];
                    if (theAlpha)
                        theRow8.mData[x] = uint8_t((v + 1) >> 1);
                    else
                        theRow8.mPlane[thePlane.dest][x] = uint8_t(mInvertCMYK ? 255 - v : v);
                }
            }
        }
        if (theRowFailed && !theSixteen && theCompositeRLE && theOnePiece.empty()) {
            // The row counts do not fit the data: unpack the channels in one piece and start again.
            const uint64_t theWhole = uint64_t(thePlanes.size()) * uint64_t(h) * theRowBytes;
            if (theWhole > kMaxOnePiece) return false;
            try {
                theOnePiece.resize(size_t(theWhole));
            } catch (const std::bad_alloc&) {
                return false;
            }
            const uint64_t theFrom = thePlanes[0].start;
            // Unchecked, so a run may cross row and channel borders, and one passing the total is
            // cut there. thePlanes[0].start is the first byte after the count table.
            UnpackBits(theData + theFrom, theSize - theFrom, theOnePiece.data(), theWhole, false);
            // The loop's increment turns -1 into row 0. Rows already delivered are sent again from
            // the top, and since theOnePiece is now filled, theFetch cannot fail a second time.
            y = -1;
            continue;
        }
        if (theSixteen) {
            theRow16.setcover(0, w - 1, y);
            if (theNext->PutRowClr16(&theRow16) == RowFlow::Stop) return false;
        } else {
            theRow8.setcover(0, w - 1, y);
            if (theNext->PutRowClr8(&theRow8) == RowFlow::Stop) return false;
        }
    }
    return true;
}
