// QTGraphicInfo: the QuickTime picture information module: one record per image of the picture (every
// page of a TIFF) as a graphics importer of the media engine measures it, and the importer's format name.
// It also serves the QuickTime picture decoder (QTIDecoder): OpenForDecoderFile / OpenForDecoderData keep
// an importer, FillDecoder measures the image the decoder asks for and closes it.
//
// Bytes given must outlive the module. An importer is kept only while it measures or serves the decoder.
// One thread.
#pragma once

#include "ImportExport/GraphicInfo.h"
#include "ImportExport/quicktime/QTComponent.h"

#include <memory>
#include <string>

class ByteSource;
class ImageDecoder;

class QTGraphicInfo final : public QTComponent, public GraphicInfo {
public:
    QTGraphicInfo();
    ~QTGraphicInfo() override;

    void Clear() override;
    void SetDeadline(const Deadline& inDeadline) override;
    void SetFile(const char* inPath) override;
    void SetData(const void* inData, int32_t inLength, const char* inType) override;
    // The bytes stand for the file: measured as data named by the path.
    void SetFileBytes(const void* inData, int32_t inLength, const char* inPath) override;
    const char* GetFormatName() override { return mName; }

    void OpenForDecoderFile(const char* inPath);
    void OpenForDecoderData(const void* inData, int32_t inLength, const char* inType);
    // Measures image inIndex (from 0) into the decoder's rectangles, resolution, channels, colour model
    // and format code; false when there is no importer or no such image. Closes the importer.
    bool FillDecoder(ImageDecoder& ioDecoder, int32_t inIndex);

private:
    // Opens the importer over the data: a 'ptr ' record with memory input, else a handle copy.
    void OpenData(const void* inData, int32_t inLength, const char* inType);
    // One record per image of the open importer; all dropped at the first failing call. The count.
    int32_t Fill();
    void CloseImporter();
    bool Took(qt::ComponentResult inResult);

    const bool mMemoryInput;
    std::unique_ptr<ByteSource> mStream;  // a file's bytes with memory input
    qt::Instance mGIC = nullptr;
    qt::Handle mDataHand = nullptr;
    char mName[256] = {};  // the importer's format name
};
