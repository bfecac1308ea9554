// DNGDecoder: a TIFFDecoder ("DNG") that accepts only DNG files and delivers one of their directories:
// "image" 1 the first directory (normally a preview), "image" k >= 2 sub-directory k - 1. It does no raw
// (mosaic) processing. Files without a DNG version, whose first directory is not at offset 8 or that
// have no sub-directories are refused silently, so the factory moves on. Ownership and threads as
// TIFFDecoder says.
#pragma once

#include "ImportExport/tiff/TIFFDecoder.h"

#include <array>

class DNGDecoder : public TIFFDecoder {
public:
    static constexpr int kMaxSubDirectories = 10;

    DNGDecoder(ErrorList* inErrors, Params* inParams, InfoOnly inInfoOnly);

    // Failed when the DNGImport setting (DNGInfo for an information-only decoder) is off.
    DecodeStatus OpenFile(const char* inPath) override;
    DecodeStatus OpenData(const char* inData, int32_t inLength, const char* inType) override;
    // Page inPage (from 0) as the "image" parameter counts them, less one.
    int GetInfo(ImageInfo* outInfo, int32_t inPage) override;
    DecoderType GetType() override { return DecoderType::kDNG; }

protected:
    bool SelectPage() override;

private:
    bool Enabled() const;

    std::array<uint64_t, kMaxSubDirectories> mDirOffsets{};
};
