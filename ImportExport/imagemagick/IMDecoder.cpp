#include "ImportExport/imagemagick/IMDecoder.h"

#include "ImportExport/imagemagick/IMReader.h"
#include "Utilities/Files/FileSource.h"
#include "Utilities/Files/MemSource.h"
#include "Utilities/Params/Keywords.h"
#include "Utilities/Params/Params.h"

#include <string>

namespace {

// The file-format code of what ImageMagick read, for the formats that have one. A TIFF gets none: its
// code tells the draw operation's import loop that the TIFF decoder identified the file.
FileFormat FormatOf(const std::string& inMagick) {
    static constexpr struct {
        const char* magick;
        FileFormat format;
    } kFormats[] = {{"JPEG", FileFormat::kJPEG}, {"PNG", FileFormat::kPNG}, {"BMP", FileFormat::kBMP},
                    {"BMP3", FileFormat::kBMP}, {"GIF", FileFormat::kGIF}, {"PSD", FileFormat::kPSD},
                    {"JP2", FileFormat::kJP2}};
    for (const auto& theFormat : kFormats)
        if (inMagick == theFormat.magick) return theFormat.format;
    return FileFormat::kNone;
}

}  // namespace

IMDecoder::IMDecoder(ErrorList* inErrors, Params* inParams, InfoOnly inInfoOnly)
    : ImageDecoder(inErrors, inParams, int32_t(FileFormat::kNone), inInfoOnly) {}

IMDecoder::~IMDecoder() = default;

DecodeStatus IMDecoder::OpenFile(const char* inPath) {
    auto theFile = std::make_unique<FileSource>();
    theFile->Open(inPath);
    mStream = std::move(theFile);
    mReader = std::make_unique<IMReader>();
    if (mParams) mReader->SetDeadline(mParams->CallDeadline());
    mReader->SetQuickRead(1);  // the size is all this module needs
    mReader->ReadData(mStream->GetData(), int64_t(mStream->GetSize()), nullptr);
    return DecodeStatus::Ok;
}

DecodeStatus IMDecoder::OpenData(const char* inData, int32_t inLength, const char*) {
    mStream = std::make_unique<MemSource>(reinterpret_cast<const uint8_t*>(inData),
                                          inData && inLength > 0 ? uint64_t(inLength) : 0);
    mReader = std::make_unique<IMReader>();
    if (mParams) mReader->SetDeadline(mParams->CallDeadline());
    mReader->SetQuickRead(1);
    mReader->ReadData(mStream->GetData(), int64_t(mStream->GetSize()), nullptr);
    return DecodeStatus::Ok;
}

DecodeStatus IMDecoder::Load(int32_t) {
    // The picture of the "image" parameter sets the rectangles; without one the module cannot serve.
    const _Image* theImage = mReader ? mReader->GetImage(mParams ? mParams->mImage : 1) : nullptr;
    if (!theImage) return DecodeStatus::Failed;
    mCropRect = mRect = IMImageRect(theImage);
    mFormat = int32_t(FormatOf(mReader->GetFormat()));
    mKnown = 2049;
    return DecodeStatus::Ok;
}
