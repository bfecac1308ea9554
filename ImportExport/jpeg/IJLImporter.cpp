/*
 * Decodes one JPEG through the kit, reduced as far as the drawn size allows, and hands the bitmap
 * to the import target. OpenFile and OpenData only record the source; DrawOnto does the work with
 * a KitReader that lives for that one call. The header has to be read first, because the later
 * steps take the size, channel count and Adobe fields from the kit record that ReadHeader fills.
 * The canvas is then sized, the placement worked out, a reduction chosen from it, and the pixels
 * decoded. The reader keeps the first failure text, which DrawOnto reports once at the end.
 */
#include "ImportExport/jpeg/IJLImporter.h"

#include "Graphics/Bitmap.h"
#include "Graphics/BitmapLock.h"
#include "ImportExport/jpeg/JPEGParser.h"
#include "ImportExport/jpeg/PixelRows.h"
#include "ImportExport/ImportTarget.h"
#include "Utilities/Errors/ErrorList.h"
#include "Utilities/Files/FileSource.h"
#include "Utilities/Files/MemSource.h"
#include "Utilities/Params/Params.h"
#include "platform/ijl/IJL.h"
#include "platform/kernel/Win32Error.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace ijl = platform::ijl;

namespace {

constexpr int64_t kReduceAbove = 250000;        // pictures of more pixels may be read reduced
constexpr size_t kMaxPathLength = 259;
constexpr char kUntouched[] = "Nothing much happened";  // what a decoder that wrote nothing leaves

// Rounds up, so a partly filled last block still counts: 1001 at factor 8 gives (1001 + 7) / 8 =
// 126. The sum is made in 64 bits because a value near the int32 limit would overflow when the
// factor is added.
int32_t CeilDiv(int32_t inValue, int32_t inFactor) { return int32_t((int64_t(inValue) + inFactor - 1) / inFactor); }

// The kit's record for one picture, released on every path.
class KitReader {
public:
    KitReader() { mReady = ijl::Init(mProps) == ijl::kOK; }
    ~KitReader() {
        if (mReady) ijl::Free(mProps);
    }
    // A copy would carry mReady along and release the same kit record a second time.
    KitReader(const KitReader&) = delete;
    KitReader& operator=(const KitReader&) = delete;

    // The JPEG's size and components; false with the error text.
    bool ReadHeader(const uint8_t* inData, int32_t inLength, const std::string& inPath) {
        // The constructor cannot return a failure, so a kit that did not initialise is reported
        // here, before the record is used.
        if (!mReady) return Fail(ijl::ErrorText(ijl::kNoMemory));
        if (inData) {
            mProps.jpegBytes = const_cast<uint8_t*>(inData);
            mProps.jpegSize = size_t(inLength);
        } else if (inPath.size() <= kMaxPathLength) {
            // The record keeps only the pointer, so the path must outlive the reader. DrawOnto
            // passes the importer's own mPath, which does.
            mProps.fileName = inPath.c_str();
        }
        // Decode and EmbeddedProfile go back to the same source later, and both choose between
        // memory and file by this flag.
        mFromBuffer = inData != nullptr;
        const ijl::Status theStatus =
            ijl::Read(mProps, mFromBuffer ? ijl::IOMode::kBufferReadParams : ijl::IOMode::kFileReadParams);
        return theStatus == ijl::kOK || Fail(KitText(theStatus));
    }

    // The largest factor whose reduced picture is still larger than the target both ways.
    int32_t ChooseReduction(int32_t inTargetWidth, int32_t inTargetHeight) const {
        const int32_t w = mProps.jpegWidth, h = mProps.jpegHeight;
        int32_t theFactor = 1;
        if (int64_t(w) * h <= kReduceAbove) return theFactor;
        for (int32_t f = 2; f <= 8; f *= 2) {
            // Example: 4000 x 3000 drawn at 900 x 700 passes at 2 (2000 x 1500) and at 4 (1000 x
            // 750), fails at 8 (500 x 375), and so gives 4. At a target width of exactly 1000,
            // factor 4 fails too and the answer is 2.
            if (!(inTargetWidth < CeilDiv(w, f) && inTargetHeight < CeilDiv(h, f))) break;
            theFactor = f;
        }
        return theFactor;
    }

    // Decodes at 1/inFactor into a new 32-bit bitmap; null with the error text. A four-channel picture
    // is read as CMYK (inverted as Adobe's writers store it, or from YCCK) and converted to RGB through
    // its embedded profile, or the call's CMYK profile, into the call's RGB profile.
    std::unique_ptr<Bitmap> Decode(int32_t inFactor, const Params& inParams) {
        const int32_t theWidth = CeilDiv(mProps.jpegWidth, inFactor), theHeight = CeilDiv(mProps.jpegHeight, inFactor);
        const int32_t theChannels = mProps.jpegChannels;
        if (theChannels != 1 && theChannels != 3 && theChannels != 4) return Fail("Cannot render file"), nullptr;
        // Gray pictures are also asked for as three channels, so the copy loop below treats one
        // and three components alike.
        const int32_t theOut = theChannels == 4 ? 4 : 3;
        // Rows are padded to a multiple of four bytes: 5 pixels of 3 bytes take 15, rounded up to
        // 16, which leaves 1 pad byte to tell the kit about.
        const size_t theStride = (size_t(theWidth) * size_t(theOut) + 3) & ~size_t(3);
        std::vector<uint8_t> theRows(theStride * size_t(theHeight));
        mProps.pixels = theRows.data();
        mProps.pixelWidth = theWidth;
        mProps.pixelHeight = theHeight;
        mProps.pixelChannels = theOut;
        mProps.pixelPadBytes = int32_t(theStride - size_t(theWidth) * size_t(theOut));
        mProps.pixelColor = theChannels == 4 ? ijl::ColorCode::kOther : ijl::ColorCode::kBGR;
        // Three components count as YCbCr unless an Adobe marker with transform 0 says they are
        // plain RGB. Four components are passed as kOther on both sides, leaving their colour to
        // ConvertCMYKJPEGRows.
        mProps.jpegColor = theChannels == 1 ? ijl::ColorCode::kGray
                           : theChannels == 4 ? ijl::ColorCode::kOther
                           : mProps.adobeMarker && mProps.adobeTransform == 0 ? ijl::ColorCode::kRGB
                                                                              : ijl::ColorCode::kYCbCr;
        // The scans and rows end at the call's deadline.
        mProps.deadline = inParams.CallDeadline().When();
        // Plants a known text where the first pixels will go, to be looked for after the read.
        // Blocks no larger than the text, such as a 2 x 2 picture of 16 bytes, go without this
        // check.
        if (theRows.size() > sizeof kUntouched) std::memcpy(theRows.data(), kUntouched, sizeof kUntouched);
        if (const ijl::Status theStatus = ijl::Read(mProps, ReadMode(inFactor)); theStatus != ijl::kOK) {
            mTimedOut = theStatus == ijl::kTimedOut;
            return Fail(KitText(theStatus)), nullptr;
        }
        // The kit answered success, yet the planted text still stands, so no pixels were written
        // and the picture is refused.
        if (theRows.size() > sizeof kUntouched && std::memcmp(theRows.data(), kUntouched, sizeof kUntouched) == 0)
            return Fail("Cannot render file"), nullptr;
        if (theChannels == 4) {
            uint32_t theSize = 0;
            const std::unique_ptr<uint8_t[]> theProfile = EmbeddedProfile(theSize);
            const std::string theProblem = ConvertCMYKJPEGRows(theRows.data(), theWidth, theHeight, ptrdiff_t(theStride),
                                                               mProps.adobeTransform, theProfile.get(), theSize, inParams);
            if (!theProblem.empty()) return Fail(theProblem.c_str()), nullptr;
        }

        auto theBitmap = std::make_unique<Bitmap>();
        LockedPixels thePixels;
        // The lock refers to the Bitmap itself, not to the unique_ptr, so moving the pointer out
        // on return leaves the object alive while the lock is destroyed.
        BitmapLock theLock(*theBitmap);
        // The size must be set first, as the pixels that Lock hands out belong to the newly sized
        // bitmap.
        if (theBitmap->SetSize(theWidth, theHeight, 32, nullptr) != 0 || !theLock.Lock(thePixels))
            return Fail("Unable to create bitmap"), nullptr;
        for (int32_t y = 0; y < theHeight; ++y) {
            const uint8_t* theIn = theRows.data() + size_t(y) * theStride;
            uint8_t* theOutRow = thePixels.base + y * thePixels.rowBytes;
            if (theChannels == 4) {  // red, green, blue, opaque
                // The converted rows are in red, green, blue order, so the outer two bytes are
                // swapped. The kit's own rows in the other branch were requested as BGR and are
                // copied straight.
                for (int32_t x = 0; x < theWidth; ++x, theIn += 4, theOutRow += 4)
                    theOutRow[0] = theIn[2], theOutRow[1] = theIn[1], theOutRow[2] = theIn[0], theOutRow[3] = 255;
            } else {
                for (int32_t x = 0; x < theWidth; ++x, theIn += 3, theOutRow += 4)
                    theOutRow[0] = theIn[0], theOutRow[1] = theIn[1], theOutRow[2] = theIn[2], theOutRow[3] = 255;
            }
        }
        return theBitmap;
    }

    int32_t Width() const { return mProps.jpegWidth; }
    int32_t Height() const { return mProps.jpegHeight; }
    // Ends in "." as every kit text is shown.
    std::string ErrorText() const {
        return mError.empty() || mError.back() == '.' ? mError : mError + ".";
    }
    bool HasError() const { return !mError.empty(); }
    bool TimedOut() const { return mTimedOut; }

private:
    // The ICC profile the JPEG's markers carry; null without one.
    std::unique_ptr<uint8_t[]> EmbeddedProfile(uint32_t& outSize) {
        outSize = 0;
        FileSource theFile;
        MemSource theData;
        // Memory is the default source; the file replaces it only once it has really opened. Both
        // objects are locals, so the pointer is good for this call only.
        ByteSource* theSource = &theData;
        if (mFromBuffer)
            theData.SetData(mProps.jpegBytes, mProps.jpegSize);
        else if (mProps.fileName && theFile.Open(mProps.fileName) == 0 && theFile.IsOpen())
            theSource = &theFile;
        else
            return nullptr;
        return ReadJPEGICCProfile(*theSource, outSize);
    }

    bool Fail(const char* inText) {
        // The first text wins, so a later, more general failure cannot hide the cause.
        if (mError.empty()) mError = inText;
        return false;
    }
    const char* KitText(ijl::Status inStatus) const {
        // The kit's message for this very picture is preferred; the general text for the status
        // fills in when it left none.
        return mProps.message[0] ? mProps.message : ijl::ErrorText(inStatus);
    }
    ijl::IOMode ReadMode(int32_t inFactor) const {
        switch (inFactor) {
        case 2: return mFromBuffer ? ijl::IOMode::kBufferReadHalf : ijl::IOMode::kFileReadHalf;
        case 4: return mFromBuffer ? ijl::IOMode::kBufferReadQuarter : ijl::IOMode::kFileReadQuarter;
        case 8: return mFromBuffer ? ijl::IOMode::kBufferReadEighth : ijl::IOMode::kFileReadEighth;
        default: return mFromBuffer ? ijl::IOMode::kBufferReadWhole : ijl::IOMode::kFileReadWhole;
        }
    }

    ijl::Properties mProps;
    bool mReady = false;
    bool mFromBuffer = true;
    bool mTimedOut = false;
    std::string mError;
};

}  // namespace

DecodeStatus IJLImporter::OpenFile(const char* inPath) {
    // Clearing the data matters, because ReadHeader turns to the path only when the data pointer
    // is null.
    mData = nullptr;
    mLength = 0;
    mPath = inPath ? inPath : "";
    return DecodeStatus::Ok;
}

DecodeStatus IJLImporter::OpenData(const void* inData, int32_t inLength) {
    // The bytes are borrowed and must stay valid until DrawOnto is done. A path from an earlier
    // OpenFile may remain, but non-null data takes precedence over it.
    mData = static_cast<const uint8_t*>(inData);
    mLength = inLength;
    return DecodeStatus::Ok;
}

Importer::Placement IJLImporter::DrawOnto(ImportTarget& ioTarget) {
    ErrorList& theErrors = ioTarget.Errors();
    Params& theParams = ioTarget.DrawParams();
    KitReader theReader;
    Placement thePlacement = Placement::kNotDrawn;
    if (theReader.ReadHeader(mData, mLength, mPath)) {
        const int32_t theWidth = theReader.Width(), theHeight = theReader.Height();
        // The canvas has to get its size before the placement is computed, since the aligned
        // rectangle is worked out from the canvas bounds.
        ioTarget.SizeCanvas(theWidth, theHeight, -1);
        if (!theErrors.HasErrors()) {
            const IntRect thePicture{0, 0, theWidth, theHeight};
            IntRect theDest;
            theParams.GetAlignedRect(thePicture, ioTarget.Canvas().GetBounds(), theDest);
            IntRect theSource = theParams.GetSourceRect(thePicture);
            // Maps the whole picture, not just the source crop, through the placement. Its mapped
            // size is what the reduction is judged against.
            const IntRect theTarget =
                theParams.BuildTransform(theDest, thePicture, Params::Inclusive::kNo).TransformRect(thePicture);
            const int32_t theFactor = theReader.ChooseReduction(int32_t(RectWidth(theTarget)), int32_t(RectHeight(theTarget)));
            const int32_t theReducedWidth = CeilDiv(theWidth, theFactor), theReducedHeight = CeilDiv(theHeight, theFactor);
            // The crop was in full-size pixels and must follow the reduction, with the same
            // rounding as the picture size: at factor 4, a right edge of 1001 becomes 251,
            // matching a reduced width of 251.
            if (theFactor > 1)
                theSource = {CeilDiv(theSource.left, theFactor), CeilDiv(theSource.top, theFactor),
                             CeilDiv(theSource.right, theFactor), CeilDiv(theSource.bottom, theFactor)};
            // The limit is tested on the reduced size, so 8000 x 8000 read at factor 8 counts as
            // 1,000,000 pixels.
            if (int64_t(theReducedWidth) * theReducedHeight <= ioTarget.PixelLimit()) {
                ioTarget.SetPlacedRect(theDest);
                if (std::unique_ptr<Bitmap> theBitmap = theReader.Decode(theFactor, theParams)) {
                    ioTarget.Place(*theBitmap, theSource, theDest, {0, 0, theReducedWidth, theReducedHeight});
                    thePlacement = Placement::kDrawn;
                }
            }
        }
    }
    if (theReader.HasError()) theErrors.AddError(("JPEG Error - " + theReader.ErrorText()).c_str());
    // The timeout code is set beside the error text, so a caller can tell a passed deadline from a
    // bad picture.
    if (theReader.TimedOut()) theErrors.mWinError = ERROR_TIMEOUT;
    return thePlacement;
}
