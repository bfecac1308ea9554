/*
 * Finds a picture's size through IMReader without drawing it. Opening wraps the file or memory
 * block in a stream, which the decoder keeps, and has a new reader go through its bytes; Load then
 * picks one image and turns its rectangle into the decoder's own.
 */
#include "ImportExport/IMDecoder.h"

#include "ImportExport/IMReader.h"
#include "Utilities/Files/FileSource.h"
#include "Utilities/Files/MemSource.h"
#include "Utilities/Params/Keywords.h"
#include "Utilities/Params/Params.h"

IMDecoder::IMDecoder(ErrorList* inErrors, Params* inParams, InfoOnly inInfoOnly)
    : ImageDecoder(inErrors, inParams, int32_t(FileFormat::kNone), inInfoOnly) {}

IMDecoder::~IMDecoder() = default;

// The answer is 1 whatever the reader found; a source without a usable image shows up in Load,
// which returns 0.
int IMDecoder::OpenFile(const char* inPath) {
    auto theFile = std::make_unique<FileSource>();
    theFile->Open(inPath);
    mStream = std::move(theFile);
    mReader = std::make_unique<IMReader>();
    mReader->SetQuickRead(1);  // the size is all this module needs
    mReader->ReadData(mStream->GetData(), int64_t(mStream->GetSize()), nullptr);
    return 1;
}

int IMDecoder::OpenData(const char* inData, int32_t inLength, const char*) {
    // A null pointer or a length of 0 or less becomes an empty source; a negative length cast
    // directly would turn into a huge size.
    mStream = std::make_unique<MemSource>(reinterpret_cast<const uint8_t*>(inData),
                                          inData && inLength > 0 ? uint64_t(inLength) : 0);
    mReader = std::make_unique<IMReader>();
    mReader->SetQuickRead(1);
    mReader->ReadData(mStream->GetData(), int64_t(mStream->GetSize()), nullptr);
    return 1;
}

int IMDecoder::Load(int32_t) {
    // The picture of the "image" parameter sets the rectangles; without one the module cannot serve.
    const _Image* theImage = mReader ? mReader->GetImage(mParams ? mParams->mImage : 1) : nullptr;
    if (!theImage) return 0;
    // Both rectangles are equal, so the base's IsCropped answers 0.
    mCropRect = mRect = IMImageRect(theImage);
    mKnown = 2049;
    return 1;
}
