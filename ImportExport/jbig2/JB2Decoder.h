// JB2Decoder: decodes JBIG2 files and data ("JB2", extensions jb2 and jbig2) with the library's own
// JBIG2 decoder. Load decodes the whole file once and keeps every completed page; the page chosen by
// the "image" parameter (1-based) is delivered as opaque black and white RGB rows. Pages larger than
// the MaxSize setting allows are refused by the decoder before they are allocated. Ownership and
// threads as ImageDecoder says; the data handed to OpenData must outlive the decoder.
#pragma once

#include "ImportExport/ImageDecoder.h"

#include <memory>

class JB2ByteReader;
class JB2Document;
class JBIG2Bitmap;

class JB2Decoder : public ImageDecoder {
public:
    JB2Decoder(ErrorList* inErrors, Params* inParams, InfoOnly inInfoOnly);
    ~JB2Decoder() override;

    // Both answer Ok; an unreadable file fails at its first read, in Load.
    DecodeStatus OpenFile(const char* inPath) override;
    DecodeStatus OpenData(const char* inData, int32_t inLength, const char* inType) override;
    // The first call decodes: Failed without a message for data that is no JBIG2 file or a missing
    // page; Failed with "Error %d while decoding JBIG2\n" for a fault (1: the data ends inside a
    // segment). Later calls answer Ok.
    DecodeStatus Load(int32_t inArgument) override;
    RowFlow FillRowClr8(ScanAlClr8& ioRow) override;
    int CanDraw() override { return 1; }
    int GetInfo(ImageInfo* outInfo, int32_t inPage) override;
    DecoderType GetType() override { return DecoderType::kJB2; }

private:
    const JBIG2Bitmap* Page(int32_t inIndex) const;

    std::unique_ptr<JB2ByteReader> mReader;
    std::unique_ptr<JB2Document> mDocument;
    int32_t mChosenPage = 0;
    bool mHeaderRead = false;
};
