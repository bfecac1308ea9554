// QTImporter: the QuickTime picture module ("QTI") of the drawing operation. It draws, through a graphics
// importer of the media engine, the pictures the library's own decoders do not read (Targa, SGI, JPEG 2000
// ...). The importer is opened on the first size or drawing query: over the caller's bytes ('ptr ' record)
// when memory input is on (QTMemoryIP, default 1), else over a copy in an engine handle or the named file.
// RGB pictures are drawn straight into the target through the drawer's matrix; CMYK pictures are drawn as
// CMYK and converted with the ICC profiles of the parameters, then copied; a profile the parameters name
// that cannot be read or is not of its kind fails such a drawing with a message naming it (GetErrorText).
//
// The caller's bytes must outlive the module. Errors are the engine's code (GetQTError) or a Windows code
// (GetWinError); after the first, every step does nothing. Life as Importer; one thread.
#pragma once

#include "ImportExport/Importer.h"
#include "ImportExport/quicktime/QTComponent.h"

#include <memory>
#include <string>

class ByteSource;

class QTImporter final : public QTComponent, public Importer {
public:
    QTImporter();
    ~QTImporter() override;

    DecodeStatus OpenFile(const char* inPath) override;
    DecodeStatus OpenData(const void* inData, int32_t inLength) override;
    // Takes the picture's type (the "type" parameter, else the source's file name) and its number ("image")
    // from the draw, bounds the engine's decoding by the time-out, then leaves the placing
    // to the drawer.
    Placement DrawOnto(ImportTarget& ioTarget) override;
    void SetType(const std::string& inType) { mType = inType; }
    void SetPage(int32_t inPage) { mPage = inPage; }

    int32_t GetQTError() override { return osErr; }
    int32_t GetWinError() override { return winErr; }
    // The message naming a profile of the call that a CMYK picture cannot be drawn through; null otherwise.
    const char* GetErrorText() override { return mProfileProblem.empty() ? nullptr : mProfileProblem.c_str(); }
    IntRect GetNaturalRect() override;
    // The natural rectangle turned by the picture's own orientation.
    IntRect GetBounds() override;
    // The source rectangle (given in bounds coordinates) in the picture's own coordinates.
    IntRect GetSourceRect() override;
    int16_t GetDepth() override;
    int DrawsAllPixels() override;
    int CanTransform() override { return 1; }
    const char* GetRefusalText() override { return EngineRefusal(); }
    // Draws into the target through the matrix when one was set; a target without pixels is first sized
    // to the natural rectangle at 32 bits.
    void Draw(Bitmap* inTarget, Params* inParams) override;

private:
    void OpenImporter();
    void DrawRGB(Bitmap& ioTarget, const qt::QDRect& inSource, int32_t inMode, const Params& inParams);
    void DrawCMYK(Bitmap& ioTarget, const qt::QDRect& inSource, int32_t inMode, const Params& inParams);
    // Keeps the engine error when inResult is one; true when it is 0.
    bool Took(qt::ComponentResult inResult);

    const bool mMemoryInput;
    std::string mFilePath;
    std::string mType;
    int32_t mPage = 1;
    std::unique_ptr<ByteSource> mStream;  // the bytes the importer reads with memory input
    const uint8_t* mData = nullptr;
    int32_t mLength = 0;
    qt::Instance mGIC = nullptr;
    qt::Handle mDesc = nullptr;
    qt::Handle mDataHand = nullptr;    // a copy of the data without memory input
    qt::Handle mRecordHand = nullptr;  // the 'ptr ' record with memory input
    std::string mProfileProblem;
    IntRect mNatRect;
    IntRect mDisplayRect;
    bool mHasDefaultMatrix = false;
    qt::Matrix mInverseDefault;
};
