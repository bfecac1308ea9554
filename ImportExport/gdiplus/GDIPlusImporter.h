// GDIPlusImporter: the GDI+ import module ("GDI", setting GDIPlusImport). It hands the picture's bytes
// to GDI+ (platform/gdiplus, which runs it in a helper process bounded by the call's deadline and pixel
// limit) when they are a BMP, GIF, PNG, JPEG (not CMYK), TIFF or icon, rewritten first where the library
// would misread them (GDIPlusInput.h), selects the page of a multi-page TIFF or the frame of an animated
// GIF that "image" names, measures the picture (the system's own information search first, within the
// call's time left, so that a large picture whose size is known is not decoded to be measured; bytes it
// is not given are not measured at all) and draws it into a bitmap, through
// the drawer's matrix with high-quality interpolation when it places an opaque picture itself.
//
// Constructing one starts GDI+ (StartGDIPlus); the drawer makes one only where GDI+ runs. The data given
// to OpenData must outlive the importer. Life as Importer; one call on one thread.
#pragma once

#include "ImportExport/Importer.h"
#include "ImportExport/PictureSource.h"
#include "ImportExport/gdiplus/GDIPlusInput.h"
#include "Utilities/Errors/ErrorList.h"
#include "platform/gdiplus/GdiPlus.h"

#include <cstdint>
#include <span>
#include <string>

class GDIPlusImporter final : public Importer {
public:
    GDIPlusImporter();

    DecodeStatus OpenFile(const char* inPath) override;
    DecodeStatus OpenData(const void* inData, int32_t inLength) override;
    const char* GetErrorText() override;
    const char* GetRefusalText() override { return mRefusal; }
    IntRect GetNaturalRect() override;
    IntRect GetBounds() override;
    // The source rectangle, given in bounds coordinates, in the picture's pixels.
    IntRect GetSourceRect() override;
    // The whole of an opaque picture drawn in copy mode.
    int CanTransform() override;
    void Draw(Bitmap* inTarget, Params* inParams) override;

    // Pictures of fewer pixels than this are measured by GDI+ even when an information module knows
    // their size (it reads them better).
    void SetMinInfoPixels(int32_t inPixels) { minInfoPixels = inPixels; }

private:
    // The picture of the page asked for, loaded on first need; false with the error recorded.
    bool OpenImage();
    void MakeStream();
    uint32_t Page() const;
    // What GDI+ is handed for the bytes (once made) and the page drawn.
    const GDIPlusInput& Input();
    std::span<const uint8_t> InputBytes();
    void LoadBitmap();
    void Measure();
    void Fail(const char* inText, int32_t inCode);

    ErrorList mError;
    std::string mPath;
    PictureSource mStream;
    bool mHasSource = false;
    bool measured = false;
    IntRect mNatural;
    IntRect mBounds;
    int32_t minInfoPixels = 4000000;
    std::span<const uint8_t> mIStream;  // the bytes GDI+ reads, once made
    bool mStreamMade = false;
    GDIPlusInput mInput;
    bool mInputMade = false;
    const char* mRefusal = nullptr;  // why a limit refused the picture
    platform::gdiplus::Picture mBitmap;
    platform::gdiplus::Status mLastStatus = platform::gdiplus::kOk;
};
