/*
 * Reads a picture's bytes at most once and hands out spans over them. Picture calls IsMacBinary,
 * which calls Read, so asking for the picture triggers the whole chain; two flags keep the read
 * and the MacBinary check from being repeated.
 */
#include "ImportExport/PictureSource.h"

#include "ImportExport/MacBinary.h"
#include "Utilities/Files/FileSource.h"

#include <algorithm>
#include <climits>
#include <strings.h>
#include <utility>

// Defined here, where FileSource is a complete type, because the unique_ptr must be able to delete
// it.
PictureSource::PictureSource() = default;
PictureSource::~PictureSource() = default;
PictureSource::PictureSource(PictureSource&&) noexcept = default;
PictureSource& PictureSource::operator=(PictureSource&&) noexcept = default;

PictureSource PictureSource::FromPath(std::string inPath) {
    PictureSource theSource;
    theSource.mPath = std::move(inPath);
    theSource.mIsPath = true;
    return theSource;
}

PictureSource PictureSource::FromBytes(const uint8_t* inData, int32_t inLength) {
    PictureSource theSource;
    if (inData && inLength > 0) theSource.mWhole = {inData, size_t(inLength)};
    return theSource;
}

bool PictureSource::IsWebAddress() const {
    if (!mIsPath) return false;
    for (const char* thePrefix : {"http://", "ftp://", "rtsp://"})
        if (strncasecmp(mPath.c_str(), thePrefix, std::char_traits<char>::length(thePrefix)) == 0) return true;
    return false;
}

bool PictureSource::Read() {
    if (!mIsPath) return true;
    if (IsWebAddress()) return false;
    if (!mTriedRead) {
        // Set before the attempt, so a file that failed to open is not tried again; mWhole then
        // stays empty.
        mTriedRead = true;
        mFile = std::make_unique<FileSource>();
        if (mFile->Open(mPath.c_str()) == 0 && mFile->IsOpen() && mFile->GetData())
            mWhole = {mFile->GetData(), size_t(mFile->GetSize())};
    }
    return !mWhole.empty();
}

const char* PictureSource::ReadErrorText() const { return mFile ? mFile->GetErrorText() : ""; }

int32_t PictureSource::ReadWinError() const { return mFile ? mFile->GetWinError() : 0; }

bool PictureSource::IsMacBinary() {
    if (!mMacBinaryKnown) {
        Read();
        mMacBinaryKnown = true;
        // The view reads at most 2 GB, as the decoders do.
        const MacBinary theView(mWhole.data(), int32_t(std::min<size_t>(mWhole.size(), INT32_MAX)));
        mMacBinary = theView.IsValid();
        // IsValid has checked that the fork lies within the bytes, which subspan requires: a fork
        // of 1000 bytes gives bytes 128 to 1127.
        mPicture = mMacBinary ? mWhole.subspan(MacBinary::kHeaderSize, theView.DataForkLength()) : mWhole;
    }
    return mMacBinary;
}

std::span<const uint8_t> PictureSource::Picture() {
    IsMacBinary();
    return mPicture;
}
